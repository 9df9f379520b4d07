// The collection walker keeps the loaded trees in step with the disk; the
// browse worker collects items across collections. Both run here on a gallery
// started without content, with trees and folders made by the tests.
#include "gallery/model/CollectionWalker.h"
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryFolder.h"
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

#include <QString>

#include <condition_variable>
#include <gtest/gtest.h>
#include <sys/time.h>

namespace
{

std::wstring W(const std::string& s)
{
    return QString::fromStdString(s).toStdWString();
}

std::string str(const wchar_t* text)
{
    return QString::fromWCharArray(text).toStdString();
}

class EventRecorder : public IGalleryObserver
{
public:
    explicit EventRecorder(galtest::EventLog& log) : m_log(log) {}
    // The probe thread must take the gallery lock while the event is being delivered; its IsLocked
    // result is ANDed into m_unlocked, so a single failed probe keeps it false for the whole test,
    // and joining before logging puts the event line after the probe.
    void OnGalleryChanged(int event, const CGalleryNodeArray*) override
    {
        // Observers run without the gallery lock: another thread may take it.
        std::thread probe(
            [this]
            {
                CGalleryLockGuard lock;
                m_unlocked = m_unlocked && lock.IsLocked();
            });
        probe.join();
        m_log.Add("event " + std::to_string(event));
    }
    // Starts true and is only ever cleared; tests read it after the events they care about.
    bool m_unlocked = true;

private:
    galtest::EventLog& m_log;
};

class WalkerTest : public galtest::StartedGalleryTest
{
protected:
    // The recorder is added only after the base setup has started the gallery.
    void SetUp() override
    {
        galtest::StartedGalleryTest::SetUp();
        CGallery::AddObserver(&recorder);
    }
    // Removed before the base teardown runs, so events raised while the gallery shuts down never
    // reach it.
    void TearDown() override
    {
        CGallery::RemoveObserver(&recorder);
        galtest::StartedGalleryTest::TearDown();
    }

    // Root of the test repository, a folder below the sandbox root that the tests fill with
    // collection folders.
    std::string repo() const { return sandbox.root() + "/repo"; }

    // A collection whose items carry the prefix in their identifiers.
    static CGalleryManifest* Collection(const std::wstring& prefix, int items)
    {
        // Only the files of the first activity of the first organization are renamed; with prefix
        // "maths" and 2 items they become "maths-item0" and "maths-item1", each also used as its
        // English title.
        CGalleryManifest* m = galtest::MakeCollection(items);
        CGalleryFileArray* files = m->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0)->GetFiles();
        for (size_t i = 0; i < files->GetCount(); ++i)
        {
            const std::wstring id = prefix + L"-item" + std::to_wstring(i);
            files->GetAt(i)->metadata->SetIdentifier(id.c_str());
            files->GetAt(i)->metadata->GetTitles()->Set(L"en", id.c_str());
        }
        return m;
    }

    // Writes the collection as imsmanifest.xml in a newly made folder and then frees the in-memory
    // copy, so only the disk holds it; a failed ASSERT here returns from this helper alone, not
    // from the test.
    void WriteCollection(const std::string& folder, const std::wstring& prefix, int items = 1)
    {
        ASSERT_TRUE(vxtest::makeDirs(folder));
        CGalleryManifest* m = Collection(prefix, items);
        ASSERT_EQ(m->Save(W(folder + "/imsmanifest.xml").c_str(), false), S_OK);
        galtest::FreeCollection(m);
    }

    // Sets both access and modification time to one minute past now, so the rewritten file reads
    // as newer than at load even if both writes fall in the same clock second.
    static void MakeNewer(const std::string& file)
    {
        timeval times[2];
        gettimeofday(&times[0], nullptr);
        times[0].tv_sec += 60;
        times[1] = times[0];
        ASSERT_EQ(utimes(file.c_str(), times), 0);
    }

    // Opens a collection the way the gallery does.
    static CGalleryManifest* Open(const std::string& xml)
    {
        CGalleryManifest* m = nullptr;
        CGalleryManifest::Create(&m);
        EXPECT_EQ(m->Open(W(xml).c_str(), nullptr, true), S_OK);
        return m;
    }

    // For each manifest, the name of the directory holding its file, in the folder's own order:
    // ".../repo/Art/imsmanifest.xml" gives "Art".
    std::vector<std::string> CollectionNames(const CGalleryFolder* folder) const
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < folder->GetManifests()->GetCount(); ++i)
            out.push_back(str(CVeltraFilePath(folder->GetManifests()->GetAt(i)->GetManifestPath())
                                  .GetDirectory()
                                  .GetName()));
        return out;
    }
    // Last path component of each subfolder, in the folder's order.
    std::vector<std::string> FolderNames(const CGalleryFolder* folder) const
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < folder->GetSubFolders()->GetCount(); ++i)
            out.push_back(str(folder->GetSubFolders()->GetAt(i)->GetPath().GetName()));
        return out;
    }

    // Bound to the log of the base fixture, so recorder events and the gallery's own log lines
    // interleave in one sequence.
    EventRecorder recorder{log};
    // One walker per test; only the tests that call Start run it as a thread, the rest call its
    // refresh steps directly.
    CGalleryMultiproc walker;
};

using Names = std::vector<std::string>;

TEST_F(WalkerTest, FolderVisitAddsNewCollectionsAndFoldersSkipsCvsAndDropsVanished)
{
    WriteCollection(repo() + "/Maths", L"maths");
    ASSERT_TRUE(vxtest::makeDirs(repo() + "/Science"));
    CGalleryFolder* root = nullptr;
    ASSERT_EQ(CGalleryFolder::CreateNode(CVeltraDirectoryPath(QString::fromStdString(repo())), &root), S_OK);
    ASSERT_EQ(CGallery::GetRepositories()->Add(root), S_OK);

    // The lock is held for the rest of the test, so the EXPECT on m_unlocked passes only if the
    // walker lets other threads take it while it notifies.
    CGalleryLockGuard lock;
    // The tree was just built from the disk by CreateNode, so the first refresh finds no change
    // and returns false.
    EXPECT_FALSE(walker.RefreshFolder(root)); // nothing changed yet

    WriteCollection(repo() + "/Art", L"art");
    // CVS holds a valid collection, yet the expected names below leave it out.
    WriteCollection(repo() + "/CVS", L"cvs");
    ASSERT_TRUE(vxtest::makeDirs(repo() + "/History/Ancient"));
    log.Clear();
    EXPECT_TRUE(walker.RefreshFolder(root));
    // New entries are appended after the kept ones rather than sorted: Art follows Maths although
    // it sorts first.
    EXPECT_EQ(CollectionNames(root), (Names{"Maths", "Art"}));
    // History is added in the same refresh together with its nested Ancient folder.
    EXPECT_EQ(FolderNames(root), (Names{"Science", "History"}));
    CGalleryFolder* history = root->GetSubFolders()->GetAt(1);
    EXPECT_EQ(history->GetParent(), root);
    EXPECT_EQ(FolderNames(history), (Names{"Ancient"}));
    // One refresh gives exactly two rounds of "search started" followed by event 2, in this order.
    EXPECT_EQ(log.Events(),
              (std::vector<std::string>{"search started", "event 2", "search started", "event 2"}));
    EXPECT_TRUE(recorder.m_unlocked);

    // Removing one collection and one folder drops both from the tree while the rest keep their
    // order.
    ASSERT_TRUE(vxtest::removeTree(repo() + "/Maths"));
    ASSERT_TRUE(vxtest::removeTree(repo() + "/Science"));
    EXPECT_TRUE(walker.RefreshFolder(root));
    EXPECT_EQ(CollectionNames(root), (Names{"Art"}));
    EXPECT_EQ(FolderNames(root), (Names{"History"}));

    // A vanished repository leaves the gallery's list.
    ASSERT_TRUE(vxtest::removeTree(repo()));
    // Even the vanished root counts as a change; afterwards root is no longer used.
    EXPECT_TRUE(walker.RefreshFolder(root));
    EXPECT_EQ(CGallery::GetRepositories()->GetCount(), 0u);
}

TEST_F(WalkerTest, ChangedCollectionIsReopenedInPlace)
{
    const std::string xml = sandbox.root() + "/team/imsmanifest.xml";
    WriteCollection(sandbox.root() + "/team", L"old");
    CGalleryManifest* loaded = Open(xml);
    CGalleryLockGuard lock;
    ASSERT_EQ(CGallery::GetManifests()->Add(loaded), S_OK);
    // Just opened from the disk, so the refresh reports no change.
    EXPECT_FALSE(walker.RefreshCollection(loaded)); // current

    // Rewrites the same file with two items, "new-item0" and "new-item1".
    WriteCollection(sandbox.root() + "/team", L"new", 2);
    MakeNewer(xml);
    log.Clear();
    EXPECT_TRUE(walker.RefreshCollection(loaded));
    // Read at index 0; the count check that follows shows the reopened collection replaced the old
    // one in place rather than being added next to it.
    CGalleryManifest* now = CGallery::GetManifests()->GetAt(0);
    ASSERT_EQ(CGallery::GetManifests()->GetCount(), 1u);
    EXPECT_NE(CGallery::FindNodeById(L"new-item1", 1), nullptr);
    EXPECT_EQ(CGallery::FindNodeById(L"old-item0", 1), nullptr);
    // Exactly one event, number 11, for the reopen.
    EXPECT_EQ(log.Events(), std::vector<std::string>{"event 11"});
    EXPECT_TRUE(now->IsCurrent());
}

TEST_F(WalkerTest, RegisteredCollectionBecomesPlaceholderAndComesBack)
{
    const std::string folder = sandbox.root() + "/team";
    const std::string xml = folder + "/imsmanifest.xml";
    WriteCollection(folder, L"team");
    // The registry entry points at the same imsmanifest.xml that is loaded below.
    CGalleryRegistryEntry entry;
    entry.Group = CGalleryExtensionInfo::DediVozadirExtensionType;
    entry.Name = L"TEAM";
    entry.ImsManifestXml = QString::fromStdString(xml);
    ASSERT_EQ(SaveGalleryRegistryEntry(entry), S_OK);

    CGalleryLockGuard lock;
    ASSERT_EQ(CGallery::GetManifests()->Add(Open(xml)), S_OK);
    EXPECT_FALSE(walker.CheckRegisteredCollections());

    // Renaming the folder makes the registered path missing; the collection stays in the list as a
    // placeholder of kind UnavailableManifest.
    ASSERT_EQ(rename(folder.c_str(), (folder + ".away").c_str()), 0);
    EXPECT_TRUE(walker.CheckRegisteredCollections());
    ASSERT_EQ(CGallery::GetManifests()->GetCount(), 1u);
    EXPECT_EQ(CGallery::GetManifests()->GetAt(0)->kind, GalleryNodeKind::UnavailableManifest);

    // Once the folder is back, the placeholder turns into a full manifest again and its items can
    // be found.
    ASSERT_EQ(rename((folder + ".away").c_str(), folder.c_str()), 0);
    EXPECT_TRUE(walker.CheckRegisteredCollections());
    EXPECT_EQ(CGallery::GetManifests()->GetAt(0)->kind, GalleryNodeKind::Manifest);
    EXPECT_NE(CGallery::FindNodeById(L"team-item0", 1), nullptr);
}

TEST_F(WalkerTest, CancelEndsThePauseAtOnce)
{
    std::mutex mutex;
    std::condition_variable paused;
    bool inPause = false;
    // Replaces the walker's pause: it logs the requested seconds cut to an integer, signals that
    // the pause has begun and then waits for a cancel; its return value reports whether a cancel
    // ended it.
    walker.SetPauseFunction(
        [&](CGalleryThreadBase& thread, double seconds)
        {
            log.Add("pause " + std::to_string(static_cast<int>(seconds)));
            {
                std::lock_guard<std::mutex> guard(mutex);
                inPause = true;
            }
            paused.notify_all();
            // Far longer than any test may take: only the cancel ends it.
            const bool cancelled = thread.WaitForCancel(600);
            log.Add(cancelled ? "pause cut by cancel" : "pause ran out");
            return cancelled;
        });
    log.Clear();
    ASSERT_EQ(walker.Start(false), S_OK);
    {
        std::unique_lock<std::mutex> guard(mutex);
        // Waiting until the pause has begun makes the cancel land inside it rather than before it;
        // the predicate covers a notify sent before this wait starts.
        paused.wait(guard, [&] { return inPause; });
    }
    log.Add("cancel");
    walker.Cancel();
    walker.Join();
    EXPECT_EQ(walker.GetResult(), E_ABORT);
    // The walker first asks for a 15-second pause, and "pause cut by cancel" after "cancel" shows
    // the wait ended on the cancel, not on its 600-second limit.
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"pause 15", "cancel", "pause cut by cancel"}));
}

TEST_F(WalkerTest, ReleaseStopsARunningWalker)
{
    // Release joins the walker the gallery started; here one started by hand
    // is destroyed while it waits in its (real) pause.
    auto* running = new CGalleryMultiproc();
    ASSERT_EQ(running->Start(false), S_OK);
    // The test passes only if deleting the started walker returns; a walker left running would
    // keep the test from finishing.
    delete running;
    SUCCEED();
}

// ---------------------------------------------------------------------------

class BrowseTest : public WalkerTest
{
protected:
    // Builds the collection in memory only, with a manifest path under a folder named after the
    // prefix that is never written; the collection's title is taken from that folder name.
    void AddTeam(const std::wstring& prefix, int items)
    {
        CGalleryManifest* m = Collection(prefix, items);
        const std::wstring path = W(sandbox.root()) + L"/" + prefix + L"/imsmanifest.xml";
        m->SetManifestPath(path.c_str());
        ASSERT_EQ(CGallery::GetManifests()->Add(m), S_OK);
    }
    // First activity of the first organization of the collection at the given list index.
    static CGalleryActivity* Category(size_t collection)
    {
        return CGallery::GetManifests()
            ->GetAt(collection)
            ->GetOrganizations()
            ->GetAt(0)
            ->GetActivities()
            ->GetAt(0);
    }
    static std::vector<std::string> Ids(const CAtlArray<CGalleryNode*>& nodes)
    {
        std::vector<std::string> out;
        for (CGalleryNode* node : nodes)
            out.push_back(str(CGalleryNode::GetIdentifier(node)));
        return out;
    }
};

TEST_F(BrowseTest, CategoryMergesSameIdentifierCategoriesOfAllCollections)
{
    AddTeam(L"b", 2);
    AddTeam(L"a", 1);
    CAtlArray<CGalleryNode*> items;
    // MakeCollection gives both collections the same category identifier, so browsing b's category
    // also returns a's item, and the result is sorted with "a-item0" ahead of b's items although b
    // was added first.
    ASSERT_EQ(CGallery::Browse(reinterpret_cast<CGalleryNode*>(Category(0)), &items), S_OK);
    EXPECT_EQ(Ids(items), (std::vector<std::string>{"a-item0", "b-item0", "b-item1"}));

    // A collection: its own items only, titled by its folder.
    CGalleryBrowseThread worker(reinterpret_cast<CGalleryNode*>(CGallery::GetManifests()->GetAt(0)), false);
    worker.Start(true);
    EXPECT_EQ(worker.GetResult(), S_OK);
    EXPECT_EQ(Ids(worker.GetResults()), (std::vector<std::string>{"b-item0", "b-item1"}));
    EXPECT_EQ(str(worker.GetTitle()), "b");
}

TEST_F(BrowseTest, ChunkingSortsPerCategoryInsteadOfAsAWhole)
{
    // Category "cat" with items z1 and a1 and a sub-category with m1.
    CGalleryManifest* m = galtest::MakeCollection(0);
    CGalleryActivity* cat = m->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0);
    // The sub-category is linked to its parent, to the same organization and to the parent's child
    // list.
    CGalleryActivity* sub = nullptr;
    CGalleryActivity::Create(&sub);
    sub->metadata->SetIdentifier(L"sub");
    sub->SetParent(cat);
    sub->SetOrganization(cat->GetOrganization());
    cat->GetChildActivities()->Add(sub);
    // z1 and a1 go into cat and m1 into sub, each titled by its identifier.
    for (auto [activity, id] :
         {std::pair<CGalleryActivity*, const wchar_t*>{cat, L"z1"}, {cat, L"a1"}, {sub, L"m1"}})
    {
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        f->metadata->SetIdentifier(id);
        f->metadata->GetTitles()->Set(L"en", id);
        f->SetActivity(activity);
        activity->GetFiles()->Add(f);
    }
    m->SetManifestPath(L"/srv/chunks/imsmanifest.xml");
    ASSERT_EQ(CGallery::GetManifests()->Add(m), S_OK);

    CAtlArray<CGalleryNode*> items;
    ASSERT_EQ(CGallery::Browse(reinterpret_cast<CGalleryNode*>(cat), &items), S_OK);
    // Without chunking, the items of cat and of its sub-category are sorted as one list, so m1
    // lands between a1 and z1.
    EXPECT_EQ(Ids(items), (std::vector<std::string>{"a1", "m1", "z1"}));

    // The setting is read when the gallery starts.
    ASSERT_EQ(
        RegistryWriteInteger(RegistryRootMachine, GalleryKeyPath, L"BrowseChunking", 1, GalleryProductName),
        0);
    // m is taken off the list before Release and added again after the restart.
    CGallery::GetManifests()->RemoveAt(0);
    CGallery::Release();
    ASSERT_EQ(CGallery::Initialize(false), S_OK);
    ASSERT_TRUE(CGallery::IsBrowseChunking());
    ASSERT_EQ(CGallery::GetManifests()->Add(m), S_OK);
    items.RemoveAll();
    ASSERT_EQ(CGallery::Browse(reinterpret_cast<CGalleryNode*>(cat), &items), S_OK);
    // With chunking each category is sorted on its own: cat's a1 and z1 first, then sub's m1.
    EXPECT_EQ(Ids(items), (std::vector<std::string>{"a1", "z1", "m1"}));
}

TEST_F(BrowseTest, RefusedNodesAndBackgroundBrowse)
{
    CAtlArray<CGalleryNode*> items;
    EXPECT_EQ(CGallery::Browse(nullptr, &items), E_INVALIDARG);
    // The search results node is refused like a null node.
    EXPECT_EQ(CGallery::Browse(CGallery::GetSearchResults()->GetNode(), &items), E_INVALIDARG);

    AddTeam(L"a", 1);
    log.Clear();
    // With no output array, Browse returns at once and leaves the work to a background thread,
    // which GetBrowseThread hands out.
    ASSERT_EQ(CGallery::Browse(reinterpret_cast<CGalleryNode*>(Category(0)), nullptr), S_OK);
    CGalleryBrowseThread* background = CGallery::GetBrowseThread();
    ASSERT_NE(background, nullptr);
    background->Join();
    EXPECT_EQ(Ids(background->GetResults()), std::vector<std::string>{"a-item0"});
    // The background browse raises event 9 once.
    EXPECT_EQ(log.Events(), std::vector<std::string>{"event 9"});
    CGallery::StopBrowseThread();
    // StopBrowseThread clears the pointer GetBrowseThread returns.
    EXPECT_EQ(CGallery::GetBrowseThread(), nullptr);
}

} // namespace
