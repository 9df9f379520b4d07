// The gallery object's life: start-up without content, reference counting,
// the release order of its service objects, start-up with content and the
// integrity check that may only delete caches.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryInitialize.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "gallery/model/tests/GalleryTestFactory.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"
#include "testing/TreeListing.h"

#include <QString>

#include <gtest/gtest.h>

namespace
{

// Converts wide gallery strings through Qt so paths and titles compare as std::string and print
// readably in failure messages.
std::string str(const wchar_t* text)
{
    return QString::fromWCharArray(text).toStdString();
}

// Logs events with whether My Content existed when they came.
class EventRecorder : public IGalleryObserver
{
public:
    explicit EventRecorder(galtest::EventLog& log) : m_log(log) {}
    // Writes each change as "event N" into the same log the factory writes to, so tests can check
    // gallery events against service events in a single ordered list.
    void OnGalleryChanged(int event, const CGalleryNodeArray*) override
    {
        m_log.Add("event " + std::to_string(event));
    }

private:
    galtest::EventLog& m_log;
};

class GalleryObjectTest : public vxtest::SandboxTest
{
protected:
    // The store and factory are set and the observer is added before any test calls Initialize.
    // Every test releases the gallery itself; TearDown only undoes these three steps.
    void SetUp() override
    {
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        GallerySetServicesFactory(&factory);
        CGallery::AddObserver(&recorder);
    }
    void TearDown() override
    {
        CGallery::RemoveObserver(&recorder);
        GallerySetServicesFactory(nullptr);
    }

    // Returns what was logged after the first occurrence of the marker, or the whole log when the
    // marker never appears.
    std::vector<std::string> EventsAfter(const std::string& marker)
    {
        std::vector<std::string> all = log.Events();
        auto it = std::find(all.begin(), all.end(), marker);
        return it == all.end() ? all : std::vector<std::string>(it + 1, all.end());
    }

    // The log is declared before the factory and recorder, which both keep references to it.
    galtest::EventLog log;
    galtest::LoggingFactory factory{log};
    EventRecorder recorder{log};
};

// Without a factory, Initialize fails with E_UNEXPECTED and leaves no thread, My Content or
// display resources. Because that call took no reference, the single Release after the later
// successful start tears everything down.
TEST_F(GalleryObjectTest, WithoutFactoryNothingIsCreated)
{
    GallerySetServicesFactory(nullptr);
    EXPECT_EQ(CGallery::Initialize(false), E_UNEXPECTED);
    EXPECT_EQ(CGallery::GetInitializeThread(), nullptr);
    EXPECT_EQ(CGallery::GetMyContentManifest(), nullptr);
    EXPECT_FALSE(CGallery::GetDisplayResources());
    // No reference was taken: a later start-up is the first one.
    GallerySetServicesFactory(&factory);
    ASSERT_EQ(CGallery::Initialize(false), S_OK);
    EXPECT_NE(CGallery::GetMyContentManifest(), nullptr);
    CGallery::Release();
    EXPECT_EQ(CGallery::GetMyContentManifest(), nullptr);
}

// A start without content is synchronous and writes nothing: the sandbox listing, time stamps
// included, is identical afterwards, and the start thread is already done with S_OK. My Content
// exists only in memory, as one organization holding one activity, both titled "My Content". No
// walker runs.
TEST_F(GalleryObjectTest, StartWithoutContentWritesNothingAndBuildsMyContentInMemory)
{
    const auto before = vxtest::listTree(sandbox.root(), vxtest::TreeDetail::Stamp);

    ASSERT_EQ(CGallery::Initialize(false), S_OK);
    EXPECT_EQ(CGallery::GetInitializeThread()->GetResult(), S_OK);
    EXPECT_TRUE(CGallery::GetInitializeThread()->IsDone());
    EXPECT_EQ(vxtest::listTree(sandbox.root(), vxtest::TreeDetail::Stamp), before);

    CGalleryManifest* myContent = CGallery::GetMyContentManifest();
    ASSERT_NE(myContent, nullptr);
    EXPECT_EQ(str(myContent->GetManifestPath()), str(GetMyContentManifestPath().GetString()));
    EXPECT_EQ(str(myContent->metadata->GetIdentifier()), str(GalleryMyContentManifestId()));
    ASSERT_EQ(myContent->GetOrganizations()->GetCount(), 1u);
    CGalleryOrganization* organization = CGallery::GetMyContentOrganization();
    CGalleryActivity* activity = CGallery::GetMyContentActivity();
    ASSERT_EQ(myContent->GetOrganizations()->GetAt(0), organization);
    ASSERT_EQ(organization->GetActivities()->GetCount(), 1u);
    EXPECT_EQ(organization->GetActivities()->GetAt(0), activity);
    EXPECT_EQ(str(organization->metadata->GetTitles()->Get(L"en")), "My Content");
    EXPECT_EQ(str(activity->metadata->GetTitles()->Get(L"en")), "My Content");
    EXPECT_EQ(activity->GetOrganization(), organization);
    EXPECT_EQ(CGallery::GetMultiproc(), nullptr);
    EXPECT_NE(CGallery::GetSearchResults(), nullptr);
    EXPECT_NE(CGallery::GetOnlineResources(), nullptr);
    EXPECT_TRUE(CGallery::GetSearchHistory());
    EXPECT_STREQ(CGallery::GetLanguage(), L"en");
    // Event 4 came before Initialize returned.
    const std::vector<std::string> events = log.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "event 4"), events.end());

    CGallery::Release();
}

// Initialize counts references. After two starts, the first Release keeps everything alive, and
// the second frees the services in the logged order: history, online (joined, then freed), search,
// display. A further Release with no reference left logs nothing.
TEST_F(GalleryObjectTest, LastReleaseTearsDownInOrder)
{
    ASSERT_EQ(CGallery::Initialize(false), S_OK);
    ASSERT_EQ(CGallery::Initialize(false), S_OK);
    log.Add("first release");
    CGallery::Release();
    EXPECT_NE(CGallery::GetMyContentManifest(), nullptr);
    EXPECT_NE(CGallery::GetSearchResults(), nullptr);
    log.Add("second release");
    CGallery::Release();
    EXPECT_EQ(CGallery::GetMyContentManifest(), nullptr);
    EXPECT_EQ(CGallery::GetMyContentActivity(), nullptr);
    EXPECT_EQ(CGallery::GetManifests(), nullptr);
    EXPECT_EQ(CGallery::GetRepositories(), nullptr);
    EXPECT_EQ(CGallery::GetSearchResults(), nullptr);
    EXPECT_EQ(EventsAfter("first release"),
              (std::vector<std::string>{"second release", "history freed", "online joined", "online freed",
                                        "search released", "display freed"}));
    // A release without a reference does nothing.
    log.Clear();
    CGallery::Release();
    EXPECT_TRUE(log.Events().empty());
}

// When the online service fails, Initialize still returns S_OK; the failure shows only on the
// start thread, as E_OUTOFMEMORY and not done. Event 4 is never sent, search results stay null,
// and Release still frees the history object that was made.
TEST_F(GalleryObjectTest, FailedCreationSuppressesEventFourAndReleaseFreesWhatWasMade)
{
    factory.failOnline = true;
    ASSERT_EQ(CGallery::Initialize(false), S_OK); // the start itself succeeded
    EXPECT_EQ(CGallery::GetInitializeThread()->GetResult(), E_OUTOFMEMORY);
    EXPECT_FALSE(CGallery::GetInitializeThread()->IsDone());
    const std::vector<std::string> events = log.Events();
    EXPECT_EQ(std::find(events.begin(), events.end(), "event 4"), events.end());
    EXPECT_EQ(CGallery::GetSearchResults(), nullptr);
    CGallery::Release();
    const std::vector<std::string> after = log.Events();
    EXPECT_NE(std::find(after.begin(), after.end(), "history freed"), after.end());
}

// A registered collection and the user's own content on disk.
class GalleryContentStartTest : public GalleryObjectTest
{
protected:
    // Per-user gallery folder under the sandbox home, where My Content and cache files are kept.
    std::string gallery() const
    {
        return sandbox.home() + "/.Veltra Technologies Inc/Veltra Didir Software/Gallery";
    }

    void WriteCollection(const std::string& folder, CGalleryManifest* m)
    {
        // An ASSERT inside this void helper ends only the helper, so the calling test carries on
        // after a failed write.
        ASSERT_TRUE(vxtest::makeDirs(folder));
        ASSERT_EQ(m->Save(QString::fromStdString(folder + "/imsmanifest.xml").toStdWString().c_str(), false),
                  S_OK);
    }

    // Saves one enabled registry entry pointing at a manifest file, which a background start then
    // reads.
    void Register(const wchar_t* group, const wchar_t* name, const std::string& manifest)
    {
        CGalleryRegistryEntry entry;
        entry.Group = group;
        entry.Name = name;
        entry.ImsManifestXml = QString::fromStdString(manifest);
        entry.Enabled = true;
        ASSERT_EQ(SaveGalleryRegistryEntry(entry), S_OK);
    }
};

// TEAM loads as a Manifest with identifier "collection", and GONE, whose file is missing, becomes
// an UnavailableManifest placeholder. The list holds exactly these two. My Content was missing, so
// it is built and written to disk, and the walker runs until Release cancels and joins it.
TEST_F(GalleryContentStartTest, OpensRegisteredCollectionsAndPlaceholdersThenWalks)
{
    CGalleryManifest* team = galtest::MakeCollection(2);
    WriteCollection(sandbox.root() + "/team", team);
    galtest::FreeCollection(team);
    Register(L"DediVozadir", L"TEAM", sandbox.root() + "/team/imsmanifest.xml");
    Register(L"DediVozadir", L"GONE", sandbox.root() + "/gone/imsmanifest.xml");
    Register(L"PersonalDediVozadir", L"MINE", sandbox.root() + "/mine/imsmanifest.xml");

    ASSERT_EQ(CGallery::Initialize(true), S_OK);
    CGallery::GetInitializeThread()->Join();
    EXPECT_EQ(CGallery::GetInitializeThread()->GetResult(), S_OK);
    {
        CGalleryLockGuard lock;
        CGalleryManifestList* list = CGallery::GetManifests();
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 2u);
        EXPECT_EQ(list->GetAt(0)->kind, GalleryNodeKind::Manifest);
        EXPECT_EQ(str(list->GetAt(0)->metadata->GetIdentifier()), "collection");
        EXPECT_EQ(list->GetAt(1)->kind, GalleryNodeKind::UnavailableManifest);
        // My Content was missing: made, saved, and its folder created.
        EXPECT_TRUE(vxtest::readFile(gallery() + "/My Content/imsmanifest.xml").has_value());
        EXPECT_NE(CGallery::GetMyContentActivity(), nullptr);
    }
    EXPECT_NE(CGallery::GetMultiproc(), nullptr);
    CGallery::Release(); // cancels and joins the walker
    EXPECT_EQ(CGallery::GetMultiproc(), nullptr);
}

// Holding the gallery lock makes the background job wait, so Cancel lands before it can do any
// work. The result is E_FAIL, the thread is not done, no walker is started and no event 4 is sent.
TEST_F(GalleryContentStartTest, CancelledStartSendsNoEventAndStartsNoWalker)
{
    CGalleryManifest* team = galtest::MakeCollection(1);
    WriteCollection(sandbox.root() + "/team", team);
    galtest::FreeCollection(team);
    Register(L"DediVozadir", L"TEAM", sandbox.root() + "/team/imsmanifest.xml");

    // The job waits for the lock this thread holds; it is cancelled before
    // it gets it.
    ASSERT_EQ(LockGallery(), S_OK);
    ASSERT_EQ(CGallery::Initialize(true), S_OK);
    CGallery::GetInitializeThread()->Cancel();
    UnlockGallery();
    CGallery::GetInitializeThread()->Join();
    EXPECT_EQ(CGallery::GetInitializeThread()->GetResult(), E_FAIL);
    EXPECT_FALSE(CGallery::GetInitializeThread()->IsDone());
    EXPECT_EQ(CGallery::GetMultiproc(), nullptr);
    const std::vector<std::string> events = log.Events();
    EXPECT_EQ(std::find(events.begin(), events.end(), "event 4"), events.end());
    CGallery::Release();
}

// Five rounds confirm that a Release straight after a background start stops the job each time and
// leaves no thread, walker or manifest list behind for the next round.
TEST_F(GalleryContentStartTest, ReleaseRightAfterABackgroundStartStopsEverything)
{
    CGalleryManifest* team = galtest::MakeCollection(3);
    WriteCollection(sandbox.root() + "/team", team);
    galtest::FreeCollection(team);
    Register(L"DediVozadir", L"TEAM", sandbox.root() + "/team/imsmanifest.xml");
    for (int round = 0; round < 5; ++round)
    {
        ASSERT_EQ(CGallery::Initialize(true), S_OK);
        CGallery::Release();
        EXPECT_EQ(CGallery::GetMultiproc(), nullptr);
        EXPECT_EQ(CGallery::GetInitializeThread(), nullptr);
        EXPECT_EQ(CGallery::GetManifests(), nullptr);
    }
}

// The per-user folder holds My Content with one item, plus a stale cache file. The team
// collection's XML is written intact, and only its cache copy, saved after the creation time is
// changed, holds the broken record.
TEST_F(GalleryContentStartTest, IntegrityFailureDeletesOnlyCaches)
{
    // The user's own content and caches in the per-user gallery folder.
    CGalleryManifest* mine = galtest::MakeCollection(1);
    WriteCollection(gallery() + "/My Content", mine);
    galtest::FreeCollection(mine);
    const std::string item = gallery() + "/My Content/item0.png";
    FILE* f = fopen(item.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("picture", f);
    fclose(f);
    const std::string staleCache = gallery() + "/old_00000000.cache";
    f = fopen(staleCache.c_str(), "w");
    fclose(f);

    // A registered collection whose cache holds a broken record: it loads,
    // then fails the deep check.
    const std::string teamXml = sandbox.root() + "/team/imsmanifest.xml";
    CGalleryManifest* team = galtest::MakeCollection(1);
    WriteCollection(sandbox.root() + "/team", team);
    team->SetManifestPath(QString::fromStdString(teamXml).toStdWString().c_str());
    team->GetOrganizations()->GetAt(0)->metadata->creationTime = static_cast<int32_t>(0xFFFFFFFF);
    CVeltraFilePath cache;
    GalleryGetCacheFilePath(cache, CVeltraFilePath(QString::fromStdString(teamXml)));
    ASSERT_EQ(team->Save(cache.GetString(), false), S_OK);
    galtest::FreeCollection(team);
    Register(L"DediVozadir", L"TEAM", teamXml);

    // The failed deep check aborts the start with E_FAIL and no manifests or walker. Both cache
    // files are deleted, while the user's item and the My Content manifest survive untouched.
    ASSERT_EQ(CGallery::Initialize(true), S_OK);
    CGallery::GetInitializeThread()->Join();
    EXPECT_EQ(CGallery::GetInitializeThread()->GetResult(), E_FAIL);
    EXPECT_EQ(CGallery::GetManifests(), nullptr);
    EXPECT_EQ(CGallery::GetMultiproc(), nullptr);
    EXPECT_FALSE(vxtest::readFile(staleCache).has_value());
    EXPECT_FALSE(vxtest::readFile(str(cache.GetString())).has_value());
    EXPECT_EQ(vxtest::readFile(item).value_or(""), "picture");
    EXPECT_TRUE(vxtest::readFile(gallery() + "/My Content/imsmanifest.xml").has_value());
    CGallery::Release();
}

} // namespace
