// Item classification by MIME type and the import of files into a category.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryItemFormats.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "gallery/model/tests/GalleryTestFactory.h"
#include "gallery/model/tests/GalleryTestText.h"
#include "platform/archive/ZipHelpers.h"
#include "testing/Sandbox.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <utime.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using galtest::node;
using galtest::str;
using galtest::wide;

// One row of the classification table: a MIME text and the value each CGalleryFormatInfo field
// must take for it.
struct Expected
{
    const wchar_t* mime;
    int itemType, contentType, linkType, category, flash, sound;
};

// Parameters after ';' are read as name=value pairs, and each one adjusts a single field. The rows
// pin down how they combine, so a new parameter rule needs a new row here.
TEST(GalleryFormatInfo, ClassifiesMimeTypesAndParameters)
{
    const Expected table[] = {
        {L"image/png", 1, 0, 0, 2, 0, 0},
        {L"image/xml+svg;x-veltrasoft-pagora-page=background", 2, 1, 0, 2, 0, 0},
        {L"application/x-veltrasoft-galleryitem;x-original-type=image/"
         L"xml+svg;x-veltrasoft-pagora-page=template",
         4, 2, 0, 4, 0, 0},
        // Without the original type the page rule does not apply.
        {L"application/x-veltrasoft-galleryitem;x-veltrasoft-pagora-page=template", 1, 0, 0, 2, 0, 0},
        {L"audio/mpeg;x-veltrasoft-pagora-sound=yes", 3, 0, 0, 3, 0, 1},
        {L"audio/mpeg", 1, 0, 0, 3, 0, 0},
        // Category 5 is kept although the sound parameter comes later.
        {L"image/png;x-veltrasoft-gallery-lessonactivity=yes;x-veltrasoft-pagora-sound=1", 1, 0, 0, 5, 0, 1},
        {L"application/x-shockwave-flash;x-veltrasoft-pagora-animation=yes", 1, 0, 0, 3, 1, 0},
        {L"image/png;x-veltrasoft-gallery-website=yes", 1, 0, 0, 6, 0, 0},
        {L"video/mpeg;x-veltrasoft-gallery-website=yes", 1, 3, 0, 3, 0, 0},
        {L"flv-application/octet-stream", 1, 3, 0, 3, 0, 0},
        {L"application/x-veltrasoft-pagora", 1, 4, 0, 4, 0, 0},
        {L"image/png;x-veltrasoft-pagora-link=web", 1, 0, 2, 2, 0, 0},
        {L"image/png;x-veltrasoft-pagora-link=other", 1, 0, 0, 2, 0, 0},
        // A parameter without "=" is skipped.
        {L"image/png;x-veltrasoft-pagora-link", 1, 0, 0, 2, 0, 0},
        {L"imagepng", 0, 0, 0, 0, 0, 0},
        {L"", 0, 0, 0, 0, 0, 0},
    };
    for (const Expected& e : table)
    {
        // Each row builds a fresh info, so no state carries over between rows.
        const CGalleryFormatInfo info(e.mime);
        EXPECT_EQ(info.m_nItemType, e.itemType) << str(e.mime);
        EXPECT_EQ(info.m_nContentType, e.contentType) << str(e.mime);
        EXPECT_EQ(info.m_nLinkType, e.linkType) << str(e.mime);
        EXPECT_EQ(info.m_nCategory, e.category) << str(e.mime);
        EXPECT_EQ(info.m_bFlash, e.flash) << str(e.mime);
        EXPECT_EQ(info.m_bSound, e.sound) << str(e.mime);
    }
}

// An item package: a ZIP holding metadata.xml with the given format (none:
// no metadata.xml at all).
std::string MakeItem(const vxtest::TempDir& dir, const std::string& name, const char* format)
{
    // The staging folder is named after the item, so several items made in one TempDir do not
    // overwrite each other's metadata.
    const std::string staging = dir.path() + "/staging-" + name;
    // With no format the only file written is other.xml, which gives a ZIP with no metadata.xml at
    // all.
    const std::string metadata =
        format
            ? std::string("<lom:lom xmlns:lom=\"http://ltsc.ieee.org/xsd/LOM\"><lom:technical><lom:format>") +
                  format + "</lom:format></lom:technical></lom:lom>"
            : std::string("<other/>");
    const std::string file =
        dir.write("staging-" + name + (format ? "/metadata.xml" : "/other.xml"), metadata);
    const std::string package = dir.path() + "/" + name;
    // Only the one staged file is zipped, and the package lands directly under the temp folder
    // with the item's name.
    EXPECT_TRUE(ZipFile(CVeltraFilePath(wide(file).c_str()), CVeltraFilePath(wide(package).c_str())));
    return package;
}

// The path constructor opens the package and classifies the format in its metadata.xml. The result
// matches what the MIME-string constructor gives for the same text.
TEST(GalleryFormatInfo, ReadsTheFormatOfAPackage)
{
    vxtest::Sandbox sandbox;
    vxtest::TempDir dir;
    const CGalleryFormatInfo background(CVeltraFilePath(
        wide(MakeItem(dir, "bg.galleryitem", "image/xml+svg;x-veltrasoft-pagora-page=background")).c_str()));
    EXPECT_EQ(background.m_nItemType, 2);
    EXPECT_EQ(background.m_nContentType, 1);
    // No metadata.xml, or no file at all: an ordinary item.
    for (const std::string& path : {MakeItem(dir, "plain.galleryitem", nullptr), dir.path() + "/missing"})
    {
        // A package without metadata.xml and a path with no file behave alike: item type 1 in
        // category 2, the same result as plain "image/png".
        const CGalleryFormatInfo plain(CVeltraFilePath(wide(path).c_str()));
        EXPECT_EQ(plain.m_nItemType, 1);
        EXPECT_EQ(plain.m_nCategory, 2);
    }
}

// Observer that keeps every change event the gallery sends while a test runs.
class Recorder : public IGalleryObserver
{
public:
    // The gallery may pass null or an empty array; then only the event is kept.
    void OnGalleryChanged(int event, const CGalleryNodeArray* nodes) override
    {
        events.push_back(event);
        if (nodes && nodes->GetCount())
            firstNodes.push_back((*nodes)[0]);
    }
    std::vector<int> events;
    // The first node of each notification that carried any nodes, in arrival order.
    std::vector<CGalleryNode*> firstNodes;
};

class ImportTest : public galtest::StartedGalleryTest
{
protected:
    // Each test gets a started gallery holding one saved collection of one category in a real
    // content folder, so imports have a folder and a manifest to write.
    void SetUp() override
    {
        galtest::StartedGalleryTest::SetUp();
        collection = galtest::MakeCollection(1);
        content = sandbox.root() + "/gallery/one";
        vxtest::makeDirs(content);
        collection->SetManifestPath(wide(content + "/imsmanifest.xml").c_str());
        ASSERT_EQ(collection->SaveInPlace(), S_OK);
        // Registering the collection with CGallery lets the import save it and report changes to
        // it.
        CGallery::GetManifests()->Add(collection);
        // The recorder is attached last, so only notifications from the test body are collected.
        CGallery::AddObserver(&recorder);
    }
    void TearDown() override
    {
        // The recorder is detached before the base class tears down the started gallery.
        CGallery::RemoveObserver(&recorder);
        galtest::StartedGalleryTest::TearDown();
    }
    CGalleryActivity* target() const
    {
        // This is the single category made by MakeCollection(1). It already holds one file, which
        // is why counts after an import are one higher.
        return collection->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0);
    }
    static CAtlArray<CVeltraFilePath> paths(std::initializer_list<std::string> list)
    {
        CAtlArray<CVeltraFilePath> out;
        for (const std::string& p : list)
            out.Add(CVeltraFilePath(wide(p).c_str()));
        return out;
    }

    vxtest::TempDir dir;
    CGalleryManifest* collection = nullptr;
    std::string content;
    Recorder recorder;
};

// An empty list gives S_FALSE. A file with an unknown extension makes the call return E_FAIL and
// comes back in refused, and no notification is sent.
TEST_F(ImportTest, RefusesUnknownFilesAndAnswersFalseForNothing)
{
    CAtlArray<CVeltraFilePath> refused;
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({}), refused, true), S_FALSE);
    const std::string text = dir.write("notes.txt", "hello");
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({text}), refused, true), E_FAIL);
    ASSERT_EQ(refused.GetCount(), 1u);
    EXPECT_EQ(str(refused[0].GetString()), text);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ImportTest, ItemIsCopiedUnderAFreeNameAndNamed)
{
    const std::string item = MakeItem(dir, "frog.galleryitem", "image/png");
    // A file of that name is already in the content folder.
    FILE* f = fopen((content + "/frog.galleryitem").c_str(), "wb");
    fputs("the user's", f);
    fclose(f);
    // A link to an item is refused: it could bring in any file.
    const std::string link = dir.path() + "/link.galleryitem";
    // The link points at a valid item, so it is refused only because it is a link.
    symlink(item.c_str(), link.c_str());

    CAtlArray<CVeltraFilePath> refused;
    // The valid item is still imported; E_FAIL only reports that at least one path was refused.
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({item, link}), refused, true), E_FAIL);
    ASSERT_EQ(refused.GetCount(), 1u);
    EXPECT_EQ(str(refused[0].GetString()), link);
    ASSERT_EQ(target()->GetFiles()->GetCount(), 2u);
    CGalleryFile* imported = target()->GetFiles()->GetAt(1);
    const std::string href = str(imported->GetHref());
    // The name is already taken in the content folder, so the import picks another href, and the
    // user's file keeps its bytes.
    EXPECT_NE(href, "frog.galleryitem");
    EXPECT_EQ(vxtest::readFile(content + "/frog.galleryitem"), std::string("the user's"));
    EXPECT_TRUE(vxtest::readFile(content + "/" + href));
    EXPECT_EQ(str(imported->metadata->GetIdentifier()).rfind("cat/file://", 0), 0u)
        << str(imported->metadata->GetIdentifier());
    // The title is the href without its 12-character ".galleryitem" extension.
    EXPECT_EQ(str(imported->metadata->GetTitles()->Get(nullptr)), href.substr(0, href.size() - 12));
    EXPECT_EQ(str(imported->metadata->GetFormat()), "image/png");
    // Saved, and announced once.
    EXPECT_NE(vxtest::readFile(content + "/imsmanifest.xml").value_or("").find(href), std::string::npos);
    // The whole call sends one NodesAdded event.
    EXPECT_EQ(recorder.events, std::vector<int>{GalleryEventNodesAdded});
}

TEST_F(ImportTest, ChangedTargetCollectionAborts)
{
    // The manifest file is dated 10 seconds after the collection's own timestamp, so the copy on
    // disk looks newer than the one in memory.
    const time_t later = *collection->GetTimeStamp()->value + 10;
    struct utimbuf times = {later, later};
    utime((content + "/imsmanifest.xml").c_str(), &times);
    CAtlArray<CVeltraFilePath> refused;
    // The import stops before touching the category: it returns E_ABORT and the category still
    // holds only its original file.
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({MakeItem(dir, "a.pagora", "image/png")}), refused, true),
              E_ABORT);
    EXPECT_EQ(target()->GetFiles()->GetCount(), 1u);
}

TEST_F(ImportTest, PackageForMyContentIsCopiedAndRememberedWhenQuiet)
{
    // A collection package: a folder with a manifest and one item, zipped.
    CGalleryManifest* package = galtest::MakeCollection(1);
    package->metadata->SetIdentifier(L"http://example.invalid/package");
    const std::string folder = dir.path() + "/package";
    vxtest::makeDirs(folder);
    dir.write("package/item0.png", "package item");
    ASSERT_EQ(package->Save(wide(folder + "/imsmanifest.xml").c_str(), false), S_OK);
    galtest::FreeCollection(package);
    const std::string archive = dir.path() + "/pack.gallery";
    ASSERT_TRUE(
        ZipFolder(CVeltraDirectoryPath(wide(folder).c_str()), CVeltraFilePath(wide(archive).c_str())));

    EXPECT_EQ(CGallery::GetLastWalkManifest(), nullptr);
    CAtlArray<CVeltraFilePath> refused;
    // A .gallery archive becomes a new child activity of My Content. With notify false, that
    // activity is remembered as the last walk manifest instead of being announced.
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({archive}), refused, false), S_OK);
    EXPECT_EQ(refused.GetCount(), 0u);
    CGalleryActivity* myContent = CGallery::GetMyContentActivity();
    ASSERT_EQ(myContent->GetChildActivities()->GetCount(), 1u);
    CGalleryActivity* copied = myContent->GetChildActivities()->GetAt(0);
    EXPECT_EQ(CGallery::GetLastWalkManifest(), node(copied));
    ASSERT_EQ(copied->GetFiles()->GetCount(), 1u);
    CVeltraFilePath itemPath;
    // The item is read back from the copied location, which shows the archive's file was
    // extracted.
    copied->GetFiles()->GetAt(0)->GetFilePath(itemPath);
    EXPECT_EQ(vxtest::readFile(itemPath.GetStringA().GetString()), std::string("package item"));
    EXPECT_TRUE(recorder.events.empty());

    // With notification the copy is announced instead of remembered.
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({archive}), refused, true), S_OK);
    // Notifying clears the remembered node. Each import adds its own copy, so there are now two
    // children.
    EXPECT_EQ(CGallery::GetLastWalkManifest(), nullptr);
    ASSERT_EQ(recorder.events, std::vector<int>{GalleryEventNodesAdded});
    EXPECT_EQ(myContent->GetChildActivities()->GetCount(), 2u);
}

// A collection package of one category with one item, zipped from a folder.
std::string MakePackage(const vxtest::TempDir& dir, const std::string& name, const wchar_t* identifier,
                        const wchar_t* href)
{
    // The identifiers are fixed so the installed category can be found as "cat-pack". The href
    // goes into the single file entry, which lets a caller point it outside the package.
    CGalleryManifest* package = galtest::MakeCollection(1);
    package->metadata->SetIdentifier(identifier);
    package->GetOrganizations()->GetAt(0)->metadata->SetIdentifier(L"org-pack");
    CGalleryActivity* cat = package->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0);
    cat->metadata->SetIdentifier(L"cat-pack");
    cat->GetFiles()->GetAt(0)->SetHref(href);
    const std::string folder = dir.path() + "/" + name;
    vxtest::makeDirs(folder);
    dir.write(name + "/packitem.png", "package item");
    EXPECT_EQ(package->Save(wide(folder + "/imsmanifest.xml").c_str(), false), S_OK);
    galtest::FreeCollection(package);
    const std::string archive = dir.path() + "/" + name + ".gallery";
    EXPECT_TRUE(
        ZipFolder(CVeltraDirectoryPath(wide(folder).c_str()), CVeltraFilePath(wide(archive).c_str())));
    return archive;
}

TEST_F(ImportTest, PackageForARegisteredCollectionIsInstalledThereAndHostileOnesAreRefused)
{
    CGalleryRegistryEntry entry;
    entry.Group = CGalleryExtensionInfo::DediVozadirExtensionType;
    entry.Name = L"teamhost";
    entry.ImsManifestXml = CAtlString(wide(content + "/imsmanifest.xml").c_str());
    entry.Enabled = true;
    // The registry entry points at the test collection's manifest, which makes that collection the
    // install target.
    ASSERT_EQ(SaveGalleryRegistryEntry(entry), S_OK);

    // An href that climbs out of the package: refused, the gallery untouched.
    const std::string outside = sandbox.root() + "/outside.png";
    FILE* f = fopen(outside.c_str(), "wb");
    fputs("user data", f);
    fclose(f);
    // Names and contents (the collection is saved again, unchanged).
    auto contents = [this] { return vxtest::listTree(sandbox.root() + "/gallery"); };
    const auto before = contents();
    CAtlArray<CVeltraFilePath> refused;
    // The href "../../outside.png" climbs out of the package folder.
    const std::string hostile = MakePackage(dir, "hostile", L"http://teamhost/hostile", L"../../outside.png");
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({hostile}), refused, false), E_FAIL);
    // Names and contents of the whole gallery tree are compared, showing that the refused import
    // changed nothing.
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(vxtest::readFile(outside), std::string("user data"));
    EXPECT_EQ(collection->GetOrganizations()->GetCount(), 1u);

    refused.RemoveAll();
    const std::string good = MakePackage(dir, "good", L"http://teamhost/good", L"packitem.png");
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({good}), refused, false), S_OK);
    // The installed category becomes the last walk manifest, as My Content's copy does in the
    // quiet case.
    CGalleryNode* first = CGallery::GetLastWalkManifest();
    ASSERT_TRUE(first);
    EXPECT_EQ(str(CGalleryNode::GetIdentifier(first)), "cat-pack");
    EXPECT_EQ(CGalleryNode::GetManifest(first), collection);
    // The item lands in the registered collection's own content folder.
    EXPECT_EQ(vxtest::readFile(content + "/packitem.png"), std::string("package item"));
    EXPECT_NE(vxtest::readFile(content + "/imsmanifest.xml").value_or("").find("cat-pack"),
              std::string::npos);
    // My Content got nothing.
    EXPECT_EQ(CGallery::GetMyContentActivity()->GetChildActivities()->GetCount(), 0u);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(ImportTest, ExtensionsAreMatchedWithoutCaseAndTheOldIndexImportsIntoMyContent)
{
    CAtlArray<CVeltraFilePath> refused;
    const std::string toad = MakeItem(dir, "Toad.PAGORA", "application/x-veltrasoft-pagora");
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({toad}), refused, false), S_OK);
    EXPECT_EQ(refused.GetCount(), 0u);
    // The capitalised extension still matched, and the href keeps the file's own case.
    EXPECT_EQ(str(target()->GetFiles()->GetAt(1)->GetHref()), "Toad.PAGORA");
    recorder.events.clear();
    recorder.firstNodes.clear();

    // The file itself is not read: the index of the earlier version's folder is.
    // This platform keeps no earlier index, so nothing comes in, but My
    // Content is saved and announced.
    EXPECT_EQ(CGallery::ImportFiles(target(), paths({dir.path() + "/GalleryIndex.XML"}), refused, true),
              S_OK);
    EXPECT_EQ(refused.GetCount(), 0u);
    EXPECT_TRUE(CVeltraFilePath(CGallery::GetMyContentManifest()->GetManifestPath()).Exists());
    EXPECT_EQ(recorder.events, std::vector<int>{GalleryEventNodesAdded});
    // The announcement carries the My Content activity as its first node.
    EXPECT_EQ(recorder.firstNodes, std::vector<CGalleryNode*>{node(CGallery::GetMyContentActivity())});
}

} // namespace
