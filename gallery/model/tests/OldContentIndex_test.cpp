// Import of an earlier generation's folder tree into categories.
#include "gallery/model/OldContentIndex.h"

#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

namespace
{

// Converts through QString, so the returned std::string is UTF-8.
std::string str(const wchar_t* text)
{
    return QString::fromWCharArray(text).toStdString();
}

// The import target is the first activity of the first organization of a collection made with no
// files, whose manifest path points into content.
class OldContentIndexTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        collection = galtest::MakeCollection(0);
        content = sandbox.root() + "/content";
        ASSERT_TRUE(vxtest::makeDirs(content));
        collection->SetManifestPath(
            QString::fromStdString(content + "/imsmanifest.xml").toStdWString().c_str());
        parent = collection->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0);
        old = sandbox.root() + "/old";
    }
    void TearDown() override { galtest::FreeCollection(collection); }

    // The index read is galleryindex.xml under top, while the folder tree walked is always old.
    HRESULT Import(const std::string& top)
    {
        return ImportOldContentIndex(parent,
                                     CVeltraFilePath(QString::fromStdString(top + "/galleryindex.xml")),
                                     CVeltraDirectoryPath(QString::fromStdString(old)), nullptr);
    }

    CGalleryManifest* collection = nullptr;
    CGalleryActivity* parent = nullptr;
    std::string content;
    std::string old;
};

TEST_F(OldContentIndexTest, PlatformFoldersImportNothing)
{
    EXPECT_EQ(ImportOldContentIndex(
                  parent, CVeltraFilePath(GetGalleryIndexFolder().GetString() + L"/galleryindex.xml"),
                  GetGalleryIndexFilesFolder(), nullptr),
              S_OK);
    // Neither child categories nor files are added.
    EXPECT_EQ(parent->GetChildActivities()->GetCount(), 0u);
    EXPECT_EQ(parent->GetFiles()->GetCount(), 0u);
}

TEST_F(OldContentIndexTest, DottedFoldersBecomeNestedCategories)
{
    ASSERT_TRUE(vxtest::makeDirs(old + "/alpha.1/beta.2"));
    ASSERT_TRUE(vxtest::makeDirs(old + "/plain/gamma.3")); // no "." in plain: skipped with all below
    // Taken before the import so the first category's creation time can be bounded from below.
    const time_t before = time(nullptr);
    ASSERT_EQ(Import(old), S_OK);
    ASSERT_EQ(parent->GetChildActivities()->GetCount(), 1u);
    CGalleryActivity* alpha = parent->GetChildActivities()->GetAt(0);
    ASSERT_EQ(alpha->GetChildActivities()->GetCount(), 1u);
    CGalleryActivity* beta = alpha->GetChildActivities()->GetAt(0);
    // Titles keep the whole folder name, dot and suffix included, under the en language.
    EXPECT_EQ(str(alpha->metadata->GetTitles()->Get(L"en")), "alpha.1");
    EXPECT_EQ(str(beta->metadata->GetTitles()->Get(L"en")), "beta.2");
    EXPECT_EQ(beta->GetParent(), alpha);
    EXPECT_EQ(beta->GetOrganization(), parent->GetOrganization());
    CAtlString today;
    GalleryFormatCurrentTime(today, false);
    // The version is today's formatted current time, and a nested category's creation time is one
    // second after its parent's.
    EXPECT_EQ(str(alpha->metadata->GetVersion()), str(today));
    EXPECT_GE(alpha->metadata->GetCreationTime(), before);
    EXPECT_EQ(beta->metadata->GetCreationTime(), alpha->metadata->GetCreationTime() + 1);
    // rfind at position 0 tests that the identifier begins with cat/.
    EXPECT_EQ(str(alpha->metadata->GetIdentifier()).rfind("cat/", 0), 0u);
}

TEST_F(OldContentIndexTest, RecordsWithoutConverterYieldNoItemsAndLeaveNoFiles)
{
    ASSERT_TRUE(vxtest::makeDirs(old + "/sub.folder"));
    FILE* f = fopen((old + "/picture.png").c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    f = fopen((old + "/galleryindex.xml").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("<content><items><record name=\"Missing\" file=\"gone.png\"/><record name=\"NoFile\"/>"
          "<record name=\"Pic\" file=\"picture.png\"/>"
          "</items></content>",
          f);
    fclose(f);
    // The import succeeds although none of the three records, missing file, no file attribute or
    // present file, becomes an item.
    ASSERT_EQ(Import(old), S_OK);
    EXPECT_EQ(parent->GetFiles()->GetCount(), 0u);
    // Sub-folders are still walked after the index.
    EXPECT_EQ(parent->GetChildActivities()->GetCount(), 1u);
    // The name reserved for the package is given back.
    EXPECT_FALSE(vxtest::readFile(content + "/picture.galleryitem").has_value());
}

TEST_F(OldContentIndexTest, MalformedIndexEndsTheImport)
{
    ASSERT_TRUE(vxtest::makeDirs(old));
    FILE* f = fopen((old + "/galleryindex.xml").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("<content><items>", f);
    fclose(f);
    // An index cut off after its opening tags fails the whole import.
    EXPECT_TRUE(FAILED(Import(old)));
}

} // namespace
