// Adding and removing repositories of a running gallery, reading the
// collections found below them, and the registered-collection lookup over
// the gallery's own list.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/model/startup/GalleryRepositories.h"
#include "gallery/model/startup/RegisteredCollectionLookup.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "gallery/model/tests/GalleryTestFactory.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

namespace
{

// Turns gallery text into std::string so that gtest prints both sides of a failed comparison.
std::string str(const CAtlString& text)
{
    return QString(text).toStdString();
}

// Keeps every notification in order: the event code, and the node count, or 0 when no array comes.
class Recorder : public IGalleryObserver
{
public:
    void OnGalleryChanged(int event, const CGalleryNodeArray* nodes) override
    {
        events.push_back(event);
        counts.push_back(nodes ? nodes->GetCount() : 0);
    }
    std::vector<int> events;
    std::vector<size_t> counts;
};

// The observer is added after the started gallery is up and removed before it is torn down, so it
// records only what the test body causes.
class RepositoryEditingTest : public galtest::StartedGalleryTest
{
protected:
    void SetUp() override
    {
        galtest::StartedGalleryTest::SetUp();
        CGallery::AddObserver(&recorder);
    }
    void TearDown() override
    {
        CGallery::RemoveObserver(&recorder);
        galtest::StartedGalleryTest::TearDown();
    }

    // The Repositories preference as stored; the first test expects two listings of one folder
    // joined by "|".
    static CAtlString Listed()
    {
        int status = 0;
        return RegistryReadString(RegistryRootUser, CGalleryExtensionInfo::PreferencesPath, L"Repositories",
                                  L"", status, CGalleryExtensionInfo::PreferenceFile);
    }
    CVeltraDirectoryPath Folder(const std::string& rel) const
    {
        return CVeltraDirectoryPath(QString::fromStdString(sandbox.root() + "/" + rel));
    }
    // An ASSERT failure here returns only from this helper; the in-memory collection is freed once
    // it is saved.
    void WriteCollection(const std::string& rel)
    {
        ASSERT_TRUE(vxtest::makeDirs(sandbox.root() + "/" + rel));
        CGalleryManifest* m = galtest::MakeCollection(1);
        ASSERT_EQ(m->Save(QString::fromStdString(sandbox.root() + "/" + rel + "/imsmanifest.xml")
                              .toStdWString()
                              .c_str(),
                          false),
                  S_OK);
        galtest::FreeCollection(m);
    }

    Recorder recorder;
};

// Adding one folder twice gives two listings, two repository nodes and two event-1 notices;
// removing it once drops a single listing and node, with one event 2 carrying one node.
TEST_F(RepositoryEditingTest, AddReadsCollectionsAndRemoveTakesOnlyTheFirstListing)
{
    WriteCollection("repo/Maths");
    const CVeltraDirectoryPath repo = Folder("repo");
    // The guard is held across every call that reads or changes the gallery's repository list.
    CGalleryLockGuard lock;
    ASSERT_EQ(AddRepository(repo), S_OK);
    ASSERT_EQ(AddRepository(repo), S_OK);
    EXPECT_EQ(str(Listed()), str(repo.GetString() + L"|" + repo.GetString()));
    ASSERT_EQ(CGallery::GetRepositories()->GetCount(), 2u);
    // The collection below was read, not only listed.
    CGalleryManifest* maths = CGallery::GetRepositories()->GetAt(0)->GetManifests()->GetAt(0);
    ASSERT_NE(maths, nullptr);
    EXPECT_EQ(str(maths->metadata->GetIdentifier()), "collection");
    EXPECT_EQ(recorder.events, (std::vector<int>{1, 1}));

    ASSERT_EQ(RemoveRepository(repo), S_OK);
    EXPECT_EQ(str(Listed()), str(repo.GetString()));
    EXPECT_EQ(CGallery::GetRepositories()->GetCount(), 1u);
    EXPECT_EQ(recorder.events, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(recorder.counts.back(), 1u);
}

// The manifest holds only "<manifest", which cannot be parsed; by default that makes CreateNode
// fail for the whole folder and leave node null.
TEST_F(RepositoryEditingTest, BrokenCollectionFailsTheRepositoryByDefault)
{
    ASSERT_TRUE(vxtest::makeDirs(sandbox.root() + "/repo/Broken"));
    FILE* f = fopen((sandbox.root() + "/repo/Broken/imsmanifest.xml").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("<manifest", f);
    fclose(f);
    CGalleryFolder* node = nullptr;
    EXPECT_TRUE(FAILED(CGalleryFolder::CreateNode(Folder("repo"), &node)));
    EXPECT_EQ(node, nullptr);
}

// The lookup without a list searches the gallery's manifests: the registered name matches
// regardless of case, but only once the manifest at that path is in the list.
TEST_F(RepositoryEditingTest, RegisteredLookupUsesTheGalleryList)
{
    WriteCollection("team");
    const std::string xml = sandbox.root() + "/team/imsmanifest.xml";
    CGalleryRegistryEntry entry;
    entry.Group = CGalleryExtensionInfo::DediVozadirExtensionType;
    entry.Name = L"TeamShare";
    entry.ImsManifestXml = QString::fromStdString(xml);
    ASSERT_EQ(SaveGalleryRegistryEntry(entry), S_OK);

    CGalleryManifest* team = nullptr;
    CGalleryManifest::Create(&team);
    // Opened from the same path that was registered, so its manifest path matches the entry.
    ASSERT_EQ(team->Open(QString::fromStdString(xml).toStdWString().c_str(), nullptr, false), S_OK);
    CGalleryLockGuard lock;
    EXPECT_EQ(FindRegisteredCollectionManifest(L"http://teamshare/item"), CGallery::GetMyContentManifest());
    ASSERT_EQ(CGallery::GetManifests()->Add(team), S_OK);
    EXPECT_EQ(FindRegisteredCollectionManifest(L"http://teamshare/item"), team);
    // An empty identifier still gives My Content.
    EXPECT_EQ(FindRegisteredCollectionManifest(L""), CGallery::GetMyContentManifest());
}

} // namespace
