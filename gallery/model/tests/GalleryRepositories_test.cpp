// Repository folder trees: which folders become collections, which become
// child nodes, and how failures end the build.
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/model/startup/GalleryRepositories.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QString>

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

std::string str(const CAtlString& s)
{
    return QString(s).toStdString();
}

// These tests look at the shape of the tree: collections are listed by path
// without reading their (empty) manifest files.
HRESULT ListOnly(CGalleryManifest*, const CVeltraFilePath&)
{
    return S_OK;
}

class GalleryRepositoriesTest : public vxtest::SandboxTest
{
protected:
    // Every test builds with ListOnly, so the empty manifest files are never parsed.
    void SetUp() override { CGalleryFolder::SetCollectionOpener(&ListOnly); }
    void TearDown() override
    {
        // The opener is reset so that later tests do not use this fixture's function.
        CGalleryFolder::SetCollectionOpener(nullptr);
        if (node)
        {
            // The tree is cleared before the root is released through its address.
            node->Clear();
            CGalleryFolder::Release(&node);
        }
    }

    std::string repo() const { return sandbox.root() + "/repo"; }

    // A collection folder: a folder with an (empty) manifest file.
    void collection(const std::string& rel) const
    {
        // An empty rel makes the repository folder itself a collection.
        ASSERT_TRUE(vxtest::makeDirs(repo() + "/" + rel));
        FILE* f = fopen((repo() + "/" + rel + "/imsmanifest.xml").c_str(), "w");
        ASSERT_TRUE(f);
        fclose(f);
    }
    void folder(const std::string& rel) const { ASSERT_TRUE(vxtest::makeDirs(repo() + "/" + rel)); }

    // CreateNode writes into node, which must still be null at that point; a non-null pointer is
    // refused.
    HRESULT build()
    {
        return CGalleryFolder::CreateNode(CVeltraDirectoryPath(QString::fromStdString(repo())), &node);
    }

    // Manifest paths relative to the repository.
    std::vector<std::string> collections(const CGalleryFolder* f) const
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < f->GetManifests()->GetCount(); ++i)
            out.push_back(QString::fromWCharArray(f->GetManifests()->GetAt(i)->GetManifestPath())
                              .toStdString()
                              .substr(repo().size() + 1));
        return out;
    }

    CGalleryFolder* node = nullptr;
};

using Paths = std::vector<std::string>;

// A folder holding a manifest is listed as a collection of its parent and is not searched further,
// so Nested is never found. CVS and folders whose names start with a dot are skipped. A folder
// without a manifest becomes a child node even when it is empty. Children and collections come out
// ordered by name.
TEST_F(GalleryRepositoriesTest, SubFoldersBecomeCollectionsOrChildren)
{
    collection("Maths");
    collection("Science/Biology");
    collection("Science/Chemistry");
    collection("Science/Chemistry/Nested"); // inside a collection: not found
    collection("CVS");
    collection(".hidden");
    collection("NoDot"); // any other name is visited
    folder("Empty");

    ASSERT_EQ(S_OK, build());
    ASSERT_TRUE(node);
    EXPECT_EQ(nullptr, node->GetParent());
    EXPECT_EQ((Paths{"Maths/imsmanifest.xml", "NoDot/imsmanifest.xml"}), collections(node));
    ASSERT_EQ(2u, node->GetSubFolders()->GetCount());
    const CGalleryFolder* empty = node->GetSubFolders()->GetAt(0);
    const CGalleryFolder* science = node->GetSubFolders()->GetAt(1);
    EXPECT_EQ(repo() + "/Empty", str(empty->GetPath().GetString()));
    EXPECT_EQ(Paths{}, collections(empty));
    EXPECT_EQ(node, science->GetParent());
    EXPECT_EQ((Paths{"Science/Biology/imsmanifest.xml", "Science/Chemistry/imsmanifest.xml"}),
              collections(science));
    EXPECT_EQ(0u, science->GetSubFolders()->GetCount());
    EXPECT_TRUE(CGalleryFolder::IsValid(node, true));
    EXPECT_TRUE(CGalleryFolderArray::IsValid(node->GetSubFolders(), true));
}

// When the repository itself holds a manifest, it is the only collection and Sub is never visited.
TEST_F(GalleryRepositoriesTest, RepositoryThatIsACollectionHasNoChildren)
{
    collection("");
    collection("Sub");
    ASSERT_EQ(S_OK, build());
    EXPECT_EQ((Paths{"imsmanifest.xml"}), collections(node));
    EXPECT_EQ(0u, node->GetSubFolders()->GetCount());
}

// Neither link is followed. Loop points back at the repository, and Linked points at a real
// collection. Only the real folder A becomes a child.
TEST_F(GalleryRepositoriesTest, SymlinkLoopIsNotFollowed)
{
    collection("A/Inner");
    ASSERT_EQ(0, symlink((repo()).c_str(), (repo() + "/A/Loop").c_str()));
    ASSERT_EQ(0, symlink((repo() + "/A/Inner").c_str(), (repo() + "/Linked").c_str()));
    ASSERT_EQ(S_OK, build());
    EXPECT_EQ(Paths{}, collections(node));
    ASSERT_EQ(1u, node->GetSubFolders()->GetCount());
    EXPECT_EQ((Paths{"A/Inner/imsmanifest.xml"}), collections(node->GetSubFolders()->GetAt(0)));
}

HRESULT FailOnBroken(CGalleryManifest*, const CVeltraFilePath& file)
{
    // Only paths that contain /Broken/ fail, which lets Good open normally.
    return str(file.GetString()).find("/Broken/") != std::string::npos ? E_OUTOFMEMORY : S_OK;
}

TEST_F(GalleryRepositoriesTest, CollectionThatCannotBeOpenedFailsTheWholeBuild)
{
    collection("Good");
    collection("Deep/Broken");
    CGalleryFolder::SetCollectionOpener(&FailOnBroken);
    // One collection that fails deep in the tree fails the whole build with the opener's own
    // error. node stays null, so nothing half-built is handed out.
    EXPECT_EQ(E_OUTOFMEMORY, build());
    EXPECT_EQ(nullptr, node);
}

TEST_F(GalleryRepositoriesTest, CreateNodeRefusesAnOccupiedOrMissingOutPointer)
{
    folder("");
    // The fixture's address serves only as a non-null value in the out pointer.
    CGalleryFolder* occupied = reinterpret_cast<CGalleryFolder*>(this);
    EXPECT_EQ(E_INVALIDARG,
              CGalleryFolder::CreateNode(CVeltraDirectoryPath(QString::fromStdString(repo())), &occupied));
    EXPECT_EQ(E_INVALIDARG,
              CGalleryFolder::CreateNode(CVeltraDirectoryPath(QString::fromStdString(repo())), nullptr));
}

TEST_F(GalleryRepositoriesTest, ValidityChecks)
{
    EXPECT_FALSE(CGalleryFolder::IsValid(nullptr, false));
    EXPECT_FALSE(CGalleryFolderArray::IsValid(nullptr, false));
    collection("Sub/Col");
    folder("Sub/Plain");
    ASSERT_EQ(S_OK, build());
    // Sub holds a collection, Col, and a plain folder, so Sub becomes the root's first child.
    CGalleryFolder* sub = node->GetSubFolders()->GetAt(0);
    ASSERT_TRUE(sub);
    // A node of another kind anywhere below makes the deep check fail.
    sub->kind = GalleryNodeKind::Manifest;
    // The shallow check looks only at the root. The deep check also walks the subfolders and fails
    // on a node whose kind is not Repository.
    EXPECT_TRUE(CGalleryFolder::IsValid(node, false));
    EXPECT_FALSE(CGalleryFolder::IsValid(node, true));
    sub->kind = GalleryNodeKind::Repository;
    EXPECT_TRUE(CGalleryFolder::IsValid(node, true));
}

// The Repositories preference holds paths separated by |. Paths that do not exist are dropped,
// while duplicates and existing files such as AFile are kept. Backslashes become slashes and
// trailing separators are removed. An empty value gives an empty list and S_OK.
TEST_F(GalleryRepositoriesTest, ListedFoldersThatExistAreLoaded)
{
    RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
    folder("One");
    ASSERT_TRUE(vxtest::makeDirs(repo() + "/Two"));
    FILE* f = fopen((repo() + "/AFile").c_str(), "w");
    ASSERT_TRUE(f);
    fclose(f);
    const struct
    {
        std::string value;
        Paths folders;
    } cases[] = {
        {"", {}},
        {repo() + "/Missing|" + repo() + "/One", {repo() + "/One"}},
        {repo() + "/One|" + repo() + "/One/", {repo() + "/One", repo() + "/One"}},
        {repo() + "\\Two\\|" + repo() + "/AFile", {repo() + "/Two", repo() + "/AFile"}},
    };
    for (const auto& c : cases)
    {
        // Each case overwrites the same preference, so every load sees only that case's value.
        ASSERT_EQ(0, RegistryWriteString(RegistryRootUser, CGalleryExtensionInfo::PreferencesPath,
                                         CAtlString(L"Repositories"),
                                         CAtlString(QString::fromStdString(c.value)),
                                         CGalleryExtensionInfo::PreferenceFile));
        CAtlArray<CVeltraDirectoryPath> folders;
        ASSERT_EQ(S_OK, LoadRepositories(folders));
        Paths got;
        for (const CVeltraDirectoryPath& p : folders)
            got.push_back(str(p.GetString()));
        EXPECT_EQ(c.folders, got) << c.value;
    }
}

} // namespace
