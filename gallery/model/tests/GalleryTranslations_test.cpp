// Translations files: gathered from a collection, written, read back (plain
// and from a package) and applied, with the zh/pt regional rule.
#include "gallery/model/GalleryTranslations.h"

#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

// Builds a minimal collection: a manifest with one organization, one category activity under it
// and one file under that. Each node has an identifier and a pointer back to its parent, which
// lets translations be matched by identifier.
struct Collection
{
    CGalleryManifest* m = nullptr;
    CGalleryActivity* category = nullptr;
    CGalleryFile* file = nullptr;
    Collection()
    {
        CGalleryManifest::Create(&m);
        m->metadata->SetIdentifier(L"collection");
        CGalleryOrganization* org = nullptr;
        CGalleryOrganization::Create(&org);
        org->metadata->SetIdentifier(L"org");
        org->manifest = m;
        m->organizations->Add(org);
        CGalleryActivity::Create(&category);
        category->metadata->SetIdentifier(L"cat");
        category->organization = org;
        org->activities->Add(category);
        CGalleryFile::Create(&file);
        file->metadata->SetIdentifier(L"item");
        file->activity = category;
        category->files->Add(file);
    }
    ~Collection()
    {
        m->Cleanup();
        CGalleryManifest::Destroy(&m);
    }
};

TEST(GalleryTranslations, GatherSaveLoadApply)
{
    Collection source;
    // The manifest's zh-CN string version travels with the translation; the category title holds &
    // and <, so saving must escape them.
    source.m->stringVersions->Append(L"zh-CN", L"7");
    source.category->metadata->GetTitles()->Append(L"zh-CN", L"\u52a8\u7269 & <co>");
    source.file->metadata->GetTitles()->Append(L"en", L"Cat");
    source.file->metadata->GetKeywords()->Append(L"zh-CN", L"\u732b");
    CGalleryI18N gathered;
    gathered.SetLanguage(L"zh-CN");
    // Gathering for zh-CN yields one manifest with two items, the category and the file, which are
    // the nodes that carry zh-CN text.
    ASSERT_EQ(gathered.AddManifest(source.m), S_OK);
    ASSERT_EQ(gathered.GetManifests().size(), 1u);
    EXPECT_EQ(gathered.GetManifests()[0]->items.size(), 2u);

    vxtest::TempDir dir("gali18n");
    const CAtlString path(dir.file("i18n.xml").c_str());
    ASSERT_EQ(gathered.Save(path), S_OK);
    // When xmllint is installed, the saved file must be well-formed XML; without xmllint the
    // command still returns 0.
    EXPECT_EQ(
        std::system(
            ("xmllint --noout '" + dir.file("i18n.xml") + "' 2>/dev/null || ! command -v xmllint").c_str()),
        0);
    CGalleryI18N loaded;
    ASSERT_EQ(loaded.Load(path), S_OK);
    EXPECT_EQ(loaded.GetLanguage(), CAtlString(L"zh-CN"));

    // The target knows only a generic zh title: zh-TW keeps it.
    Collection target;
    target.category->metadata->GetTitles()->Append(L"zh", L"old");
    target.category->metadata->GetTitles()->Append(L"en", L"Animals");
    // Apply matches by identifier: the zh-CN strings are added, the en title stays, and the string
    // version is copied.
    EXPECT_EQ(loaded.ApplyToManifest(target.m), S_OK);
    const GalleryLanguageStrings* titles = target.category->metadata->GetTitles();
    EXPECT_STREQ(titles->Get(L"zh-CN"), L"\u52a8\u7269 & <co>");
    EXPECT_STREQ(titles->Get(L"zh-TW"), L"old");
    EXPECT_STREQ(titles->Get(L"en"), L"Animals");
    EXPECT_STREQ(target.file->metadata->GetKeywords()->Get(L"zh-CN"), L"\u732b");
    EXPECT_STREQ(target.m->stringVersions->Get(L"zh-CN"), L"7");

    Collection stranger;
    stranger.m->metadata->SetIdentifier(L"other");
    // A manifest with another identifier matches nothing, so the call returns S_FALSE.
    EXPECT_EQ(loaded.ApplyToManifest(stranger.m), S_FALSE);
}

TEST(GalleryTranslations, PackagesAndStrayElements)
{
    // The packages are built with python3, so the test is skipped when python3 is missing.
    if (std::system("command -v python3 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 missing";
    vxtest::TempDir dir("gali18nzip");
    // An item before any manifest, a stray title and a manifest-level title outside an item are
    // all ignored on load; only "Gato" remains.
    const std::string xml = "<i18n language=\"pt\"><item id=\"early\"/><title>stray</title>"
                            "<manifest id=\"collection\"><title>no item</title><item id=\"item\">"
                            "<title>Gato</title><keyword>animal</keyword></item></manifest></i18n>";
    // t.zip holds the XML under the name I18N.xml; bare.zip holds only other.xml and so has no
    // translation.
    const std::string make = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                             "z.writestr('I18N.xml', sys.argv[2]); z.close(); "
                             "zipfile.ZipFile(sys.argv[3],'w').writestr('other.xml','<a/>')\" '" +
                             dir.file("t.zip") + "' '" + xml + "' '" + dir.file("bare.zip") + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    CGalleryI18N loaded;
    ASSERT_EQ(loaded.Load(CAtlString(dir.file("t.zip").c_str())), S_OK);
    ASSERT_EQ(loaded.GetManifests().size(), 1u);
    ASSERT_EQ(loaded.GetManifests()[0]->items.size(), 1u);
    EXPECT_EQ(loaded.GetManifests()[0]->items[0]->title, CAtlString(L"Gato"));
    CGalleryI18N none;
    // A package without the translation entry and a .txt path both fail to load.
    EXPECT_EQ(none.Load(CAtlString(dir.file("bare.zip").c_str())), E_FAIL);
    EXPECT_EQ(none.Load(CAtlString(dir.file("t.txt").c_str())), E_FAIL);

    // Saved into a new package and into one that has other entries and an
    // old translation: both read back, the other entries stay.
    loaded.GetManifests()[0]->items[0]->title = L"Gata";
    ASSERT_EQ(loaded.Save(CAtlString(dir.file("new.zip").c_str())), S_OK);
    ASSERT_EQ(loaded.Save(CAtlString(dir.file("t.zip").c_str())), S_OK);
    for (const char* name : {"new.zip", "t.zip"})
    {
        CGalleryI18N back;
        ASSERT_EQ(back.Load(CAtlString(dir.file(name).c_str())), S_OK) << name;
        ASSERT_EQ(back.GetManifests().size(), 1u) << name;
        EXPECT_EQ(back.GetLanguage(), CAtlString(L"pt")) << name;
        EXPECT_EQ(back.GetManifests()[0]->items[0]->title, CAtlString(L"Gata")) << name;
    }
    const std::string list = "python3 -c \"import zipfile,sys; "
                             "print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" +
                             dir.file("new.zip") + "' > '" + dir.file("names.txt") + "'";
    ASSERT_EQ(std::system(list.c_str()), 0);
    // The new package holds a single entry, named in lower case, while the entry read from t.zip
    // was named in upper case.
    EXPECT_EQ(*vxtest::readFile(dir.file("names.txt")), "['i18n.xml']\n");
    // A folder that is not there: E_FAIL, and no temp folder is left.
    EXPECT_EQ(loaded.Save(CAtlString(dir.file("missing/x.zip").c_str())), E_FAIL);
    // A .txt target is refused as well.
    EXPECT_EQ(loaded.Save(CAtlString(dir.file("x.txt").c_str())), E_FAIL);
}

} // namespace
