// Reading manifests: a written tree reads back with every field, the
// reading rules on hand-written documents, structural failures and cancel.
#include "gallery/model/ManifestReader.h"

#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/ManifestWriter.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Owns a manifest for one test and reads XML text into it; the destructor cleans up the tree
// before destroying the manifest.
struct Collection
{
    CGalleryManifest* m = nullptr;
    Collection() { CGalleryManifest::Create(&m); }
    ~Collection()
    {
        m->Cleanup();
        CGalleryManifest::Destroy(&m);
    }
    HRESULT Read(const std::string& xml, IGalleryManifestOpenObserver* observer = nullptr)
    {
        // The text is handed over as a pointer and byte count taken from the string.
        return GalleryReadManifestXmlText(m, xml.data(), static_cast<unsigned>(xml.size()), observer);
    }
};

// Sets every metadata field, with markup characters in the version and title and a non-Latin
// title, so a round trip tests escaping and encoding as well as presence.
void Fill(CGalleryMetadata* md, const wchar_t* id)
{
    md->SetIdentifier(id);
    md->SetVersion(L"<2 & up>");
    md->SetSortOverride(L"sort");
    md->SetFormat(L"image/png");
    md->SetCreationTime(1204243200);
    md->SetOriginalId(L"orig");
    md->SetShowInLanguages(L"fr;de");
    md->SetHideInLanguages(L"en-GB");
    md->GetTitles()->Append(L"en", L"Cat & Dog");
    md->GetTitles()->Append(L"zh-CN", L"\u732b");
    md->GetKeywords()->Append(L"en", L"pets");
    md->GetMinimumVersions()->Add(L"unix", L"9.5");
    md->GetMaximumVersions()->Add(L"unix", L"12");
}

// Joins all fields into one string, so a single comparison covers a whole record and a failure
// shows which field differs; versions are read for unix only.
std::wstring Describe(const CGalleryMetadata* md)
{
    std::wstring out = std::wstring(md->GetIdentifier()) + L"|" + md->GetVersion() + L"|" +
                       md->GetSortOverride() + L"|" + md->GetOriginalId() + L"|" + md->GetShowInLanguages() +
                       L"|" + md->GetHideInLanguages() + L"|" + std::to_wstring(md->GetCreationTime());
    for (int i = 0; i < md->GetTitles()->GetCount(); ++i)
        out +=
            L"|t:" + std::wstring(md->GetTitles()->GetLanguageAt(i)) + L"=" + md->GetTitles()->GetTextAt(i);
    for (int i = 0; i < md->GetKeywords()->GetCount(); ++i)
        out += L"|k:" + std::wstring(md->GetKeywords()->GetTextAt(i));
    out += L"|min:" + std::wstring(md->GetMinimumVersions()->Get(L"unix"));
    out += L"|max:" + std::wstring(md->GetMaximumVersions()->Get(L"unix"));
    return out;
}

TEST(ManifestReader, AWrittenTreeReadsBackWithEveryField)
{
    Collection source;
    Fill(source.m->metadata, L"collection");
    // An empty French entry checks that an empty value is written and read back rather than
    // dropped.
    source.m->stringVersions->Append(L"en", L"3");
    source.m->stringVersions->Append(L"fr", L"");
    CGalleryOrganization* org = nullptr;
    CGalleryOrganization::Create(&org);
    Fill(org->metadata, L"org");
    org->SetReadOnly(true);
    // Back pointers are set by hand here; the reader must rebuild them, as the checks on manifest,
    // parent and activity show.
    org->manifest = source.m;
    source.m->organizations->Add(org);
    CGalleryActivity* top = nullptr;
    CGalleryActivity::Create(&top);
    Fill(top->metadata, L"top");
    top->organization = org;
    org->activities->Add(top);
    CGalleryActivity* child = nullptr;
    CGalleryActivity::Create(&child);
    child->metadata->SetIdentifier(L"child");
    child->parent = top;
    child->organization = org;
    top->children->Add(child);
    CGalleryFile* file = nullptr;
    CGalleryFile::Create(&file);
    Fill(file->metadata, L"file");
    // A space and an ampersand in the href check that attribute values are escaped and restored.
    file->SetHref(L"dir/a b&c.png");
    file->activity = child;
    child->files->Add(file);

    Collection read;
    // The tree is written to text with the helper and read back into a separate manifest.
    ASSERT_EQ(read.Read(galtest::WriteManifestText(source.m)), S_OK);
    EXPECT_EQ(Describe(read.m->metadata), Describe(source.m->metadata));
    EXPECT_STREQ(read.m->stringVersions->Get(L"en"), L"3");
    EXPECT_EQ(read.m->stringVersions->GetCount(), 2);
    // Order is kept: the second entry is fr, and its empty text survives.
    EXPECT_STREQ(read.m->stringVersions->GetTextAt(1), L"");
    ASSERT_EQ(read.m->organizations->count, 1u);
    CGalleryOrganization* o = read.m->organizations->data[0];
    EXPECT_TRUE(o->readOnly);
    EXPECT_EQ(o->manifest, read.m);
    EXPECT_EQ(Describe(o->metadata), Describe(org->metadata));
    ASSERT_EQ(o->activities->count, 1u);
    CGalleryActivity* t = o->activities->data[0];
    EXPECT_EQ(Describe(t->metadata), Describe(top->metadata));
    ASSERT_EQ(t->children->count, 1u);
    CGalleryActivity* c = t->children->data[0];
    EXPECT_EQ(c->parent, t);
    EXPECT_STREQ(c->metadata->GetIdentifier(), L"child");
    ASSERT_EQ(c->files->count, 1u);
    EXPECT_STREQ(c->files->data[0]->href, L"dir/a b&c.png");
    EXPECT_EQ(c->files->data[0]->activity, c);
    EXPECT_EQ(Describe(c->files->data[0]->metadata), Describe(file->metadata));
    EXPECT_STREQ(c->files->data[0]->metadata->GetFormat(), L"image/png");
}

// Opens an organization whose readonly attribute is True, plus a category item; kTail closes both
// and supplies resource r1 for file items to point to.
const char kHead[] =
    "<manifest><organizations><organization identifier=\"o\" veltragallery:readonly=\"True\">"
    "<title>Org</title><item identifier=\"cat\"><title>Cats</title>";
const char kTail[] = "<metadata/></item><metadata/></organization></organizations>"
                     "<resources><resource identifier=\"r1\" href=\"a.png\"/></resources></manifest>";

TEST(ManifestReader, ReadingRules)
{
    Collection c;
    // The first file item carries two identifiers, a title with no language and another with a
    // non-ASCII language attribute, a sort key with fr before en, and a creation date with month
    // 13.
    const std::string xml =
        std::string(kHead) +
        "<item identifier=\"f1\" identifierref=\"r1\"><title> Tabby </title><metadata><lom:lom><lom:general>"
        "<lom:identifier><lom:entry>first</lom:entry></lom:identifier>"
        "<lom:identifier><lom:entry>second</lom:entry></lom:identifier>"
        "<lom:title><lom:string>Tabby cat</lom:string><lom:string "
        "language=\"\xEF\xBB\xBF\">Tabby</lom:string>"
        "</lom:title><gallery:sortkey><lom:string language=\"fr\">b</lom:string>"
        "<lom:string language=\"en\">a</lom:string></gallery:sortkey></lom:general><lom:lifeCycle>"
        "<veltragallery:creationdatetime>2008-13-01T00:00:00</veltragallery:creationdatetime>"
        "</lom:lifeCycle></lom:lom></metadata></item>"
        "<item identifier=\"f2\" identifierref=\"r1\"><title>Plain</title><metadata/></item>" +
        kTail;
    ASSERT_EQ(c.Read(xml), S_OK);
    CGalleryOrganization* o = c.m->organizations->data[0];
    EXPECT_FALSE(o->readOnly) << "True is not true";
    CGalleryActivity* cat = o->activities->data[0];
    ASSERT_EQ(cat->files->count, 2u);
    const CGalleryMetadata* first = cat->files->data[0]->metadata;
    // Of two lom identifiers, the first is kept.
    EXPECT_STREQ(first->GetIdentifier(), L"first");
    EXPECT_EQ(first->GetTitles()->GetCount(), 1) << "the second en string replaces the first";
    // Both title strings land under en, and the later one, Tabby, is kept.
    EXPECT_STREQ(first->GetTitles()->Get(L"en"), L"Tabby");
    // The en sort key is taken even though fr comes first.
    EXPECT_STREQ(first->GetSortOverride(), L"a");
    // An impossible date leaves the creation time at 0 instead of failing the read.
    EXPECT_EQ(first->GetCreationTime(), 0);
    // identifierref r1 resolves to the resource's href.
    EXPECT_STREQ(cat->files->data[0]->href, L"a.png");
    EXPECT_STREQ(cat->files->data[1]->href, L"a.png") << "two items share a resource";
    // With empty metadata, the item's own title becomes its en title.
    EXPECT_STREQ(cat->files->data[1]->metadata->GetTitles()->Get(L"en"), L"Plain");
}

// Observer that records the last progress share and returns E_ABORT on its third call, which ends
// the read.
struct Cancel : IGalleryManifestOpenObserver
{
    int calls = 0;
    float last = -1;
    HRESULT OnManifestOpenProgress(float share) override
    {
        last = share;
        return ++calls == 3 ? E_ABORT : S_OK;
    }
};

TEST(ManifestReader, StructuralFaultsFailAndCancelStops)
{
    const std::string good =
        std::string(kHead) + "<item identifier=\"f\" identifierref=\"r1\"><metadata/></item>" + kTail;
    // Each case breaks one structural rule and must fail with E_FAIL, while good, built from the
    // same head and tail, reads.
    struct Case
    {
        const char* name;
        std::string xml;
    } cases[] = {
        {"item outside an organization", "<manifest><item identifier=\"a\"><metadata/></item></manifest>"},
        {"file item outside a category", "<manifest><organization identifier=\"o\"><item identifier=\"f\" "
                                         "identifierref=\"r\"><metadata/></item>"
                                         "<metadata/></organization></manifest>"},
        {"dangling identifierref",
         std::string(kHead) + "<item identifier=\"f\" identifierref=\"nothing\"><metadata/></item>" + kTail},
        {"unclosed metadata",
         std::string(kHead) + "<item identifier=\"f\" identifierref=\"r1\"></item>" + kTail},
        {"empty identifier",
         std::string(kHead) + "<item identifier=\"\" identifierref=\"r1\"><metadata/></item>" + kTail},
        {"lom:title outside metadata", "<manifest><lom:title/></manifest>"},
        {"organization inside an organization", "<manifest><organization identifier=\"o\"><organization "
                                                "identifier=\"p\"/></organization></manifest>"},
    };
    for (const Case& c : cases)
    {
        // A separate manifest per case, so no case can pass or fail because of state left by an
        // earlier one.
        Collection col;
        EXPECT_EQ(col.Read(c.xml), E_FAIL) << c.name;
    }
    Collection ok;
    EXPECT_EQ(ok.Read(good), S_OK);

    Collection cancelled;
    Cancel observer;
    EXPECT_EQ(cancelled.Read(good, &observer), E_ABORT);
    EXPECT_EQ(observer.calls, 3);
    // The share at the abort lies strictly between 0 and 1, so progress is reported during the
    // read and not only at its ends.
    EXPECT_GT(observer.last, 0.0f);
    EXPECT_LT(observer.last, 1.0f);
    EXPECT_EQ(cancelled.m->organizations->count, 1u) << "the partial tree stays for the caller";
}

} // namespace
