// Editing the loaded collections: drops, deletes, new categories, changed
// collections, hostile hrefs, export, new collections and the My Content
// folder.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryEditing.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/tests/GalleryManifestHelpers.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/model/tests/GalleryTestFactory.h"
#include "gallery/model/tests/GalleryTestText.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <pwd.h>

#include <sys/stat.h>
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

// One observer notification: the event code and the nodes it carried.
struct Event
{
    int event;
    std::vector<CGalleryNode*> nodes;
};

class Recorder : public IGalleryObserver
{
public:
    // A null node array is recorded as an empty list. The pointers are copied out so tests can
    // inspect them after the call returns.
    void OnGalleryChanged(int event, const CGalleryNodeArray* nodes) override
    {
        Event e{event, {}};
        if (nodes)
            for (CGalleryNode* n : *nodes)
                e.nodes.push_back(n);
        events.push_back(e);
    }
    std::vector<Event> events;
};

// A search whose results the test names.
class ResultSearch : public galtest::LoggingFactory::Search
{
public:
    using Search::Search;
    // Appends the preset results without clearing out first.
    void GetResults(CAtlArray<CGalleryNode*>& out) const override
    {
        for (CGalleryNode* n : results)
            out.Add(n);
    }
    std::vector<CGalleryNode*> results;
};

class SearchFactory : public galtest::LoggingFactory
{
public:
    explicit SearchFactory(galtest::EventLog& events) : LoggingFactory(events), m_events(events) {}
    // Keeps a pointer to the search it hands out so tests can plant results. It stays null until
    // the gallery calls this, so a test must not use it before that has happened.
    HRESULT CreateSearchResults(IGallerySearchResults** out) override
    {
        search = new ResultSearch(m_events);
        *out = search;
        return S_OK;
    }
    ResultSearch* search = nullptr;

private:
    // Held by reference, so the log must outlive the factory. The fixture declares log before
    // factory, so log is constructed first.
    galtest::EventLog& m_events;
};

class EditingTest : public vxtest::SandboxTest
{
protected:
    // The factory is installed before Initialize so the gallery builds its services from it. The
    // recorder is attached last, so setup edits produce no recorded events.
    void SetUp() override
    {
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        GallerySetServicesFactory(&factory);
        ASSERT_EQ(CGallery::Initialize(false), S_OK);
        one = AddCollection("one", 2);
        two = AddCollection("two", 1);
        CGallery::AddObserver(&recorder);
    }
    // Undoes SetUp in reverse order: detach the observer, release the gallery, then remove the
    // factory.
    void TearDown() override
    {
        CGallery::RemoveObserver(&recorder);
        CGallery::Release();
        GallerySetServicesFactory(nullptr);
    }

    // A team collection saved in root/<name> with items item0.png, ... on disk.
    CGalleryManifest* AddCollection(const std::string& name, int items)
    {
        // Identifiers are "<name>" for the manifest and "org-<name>" for its organization. Item
        // files hold "<name> item <i>", so a copy can be traced back to its source collection.
        CGalleryManifest* m = galtest::MakeCollection(items);
        m->metadata->SetIdentifier(wide(name).c_str());
        m->GetOrganizations()->GetAt(0)->metadata->SetIdentifier(wide("org-" + name).c_str());
        const std::string folder = sandbox.root() + "/gallery/" + name;
        vxtest::makeDirs(folder);
        for (int i = 0; i < items; ++i)
            write(folder + "/item" + std::to_string(i) + ".png", name + " item " + std::to_string(i));
        // The manifest path must be set before SaveInPlace, which writes the manifest beside the
        // item files.
        m->SetManifestPath(wide(folder + "/imsmanifest.xml").c_str());
        EXPECT_EQ(m->SaveInPlace(), S_OK);
        CGallery::GetManifests()->Add(m);
        return m;
    }
    static void write(const std::string& path, const std::string& content)
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }
    static CGalleryActivity* category(CGalleryManifest* m)
    {
        // First category of the first organization; assumes the collection has both.
        return m->GetOrganizations()->GetAt(0)->GetActivities()->GetAt(0);
    }
    static std::string folderOf(CGalleryManifest* m)
    {
        CVeltraDirectoryPath folder;
        m->GetContentDirectory(folder);
        return folder.GetStringA().GetString();
    }
    // The file tree below the sandbox, with contents.
    std::map<std::string, std::string> snapshot() const
    {
        // Keys are full paths below the sandbox, so they compare directly with folderOf results.
        std::map<std::string, std::string> out;
        for (const auto& [path, what] : vxtest::listTree(sandbox.root()))
            out[sandbox.root() + "/" + path] = what;
        return out;
    }
    static void makeStale(CGalleryManifest* m)
    {
        // Sets the manifest file's times 10 seconds past the timestamp recorded in the model, so
        // the file on disk no longer matches what was loaded.
        const time_t later = *m->GetTimeStamp()->value + 10;
        struct utimbuf times = {later, later};
        utime(CAtlStringA(CVeltraFilePath(m->GetManifestPath()).GetStringA()).GetString(), &times);
    }

    galtest::EventLog log;
    SearchFactory factory{log};
    Recorder recorder;
    CGalleryManifest* one = nullptr;
    CGalleryManifest* two = nullptr;
};

TEST_F(EditingTest, DropMovesWithinACollectionAndCopiesAcrossUnderAFreeName)
{
    CGalleryActivity* sub = nullptr;
    // Creating a category sends exactly one NodesAdded event; it is cleared so later counts start
    // at zero.
    ASSERT_EQ(CGallery::CreateCategory(node(category(one)), &sub), S_OK);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetParent(), category(one));
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].event, GalleryEventNodesAdded);
    recorder.events.clear();

    // Same collection: the node moves, no file is written.
    const auto before = snapshot();
    CGalleryFile* item0 = category(one)->GetFiles()->GetAt(0);
    CGalleryNodeArray drop;
    drop.Add(node(item0));
    ASSERT_EQ(CGallery::DropNodes(drop, sub), S_OK);
    EXPECT_EQ(item0->GetActivity(), sub);
    EXPECT_EQ(category(one)->GetFiles()->GetCount(), 1u);
    auto after = snapshot();
    // The manifest and any path containing ".cache" are allowed to change. Every other file must
    // match the earlier snapshot, proving that a move copies no files.
    after.erase(folderOf(one) + "/imsmanifest.xml");
    auto expected = before;
    expected.erase(folderOf(one) + "/imsmanifest.xml");
    for (auto it = after.begin(); it != after.end();)
        it = it->first.find(".cache") != std::string::npos ? after.erase(it) : std::next(it);
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.find(".cache") != std::string::npos ? expected.erase(it) : std::next(it);
    EXPECT_EQ(after, expected);

    // Another collection: copied under a free name, the source untouched.
    CGalleryFile* foreign = category(two)->GetFiles()->GetAt(0); // item0.png, like one's
    drop.RemoveAll();
    drop.Add(node(foreign));
    recorder.events.clear();
    ASSERT_EQ(CGallery::DropNodes(drop, sub), S_OK);
    ASSERT_EQ(recorder.events.size(), 1u);
    ASSERT_EQ(recorder.events[0].nodes.size(), 1u);
    // The single node of the event is the new file, read back as a CGalleryFile.
    CGalleryFile* copy = reinterpret_cast<CGalleryFile*>(recorder.events[0].nodes[0]);
    EXPECT_NE(str(copy->GetHref()), "item0.png");
    // The copy's file holds collection two's content, while one's own item0.png keeps "one item
    // 0", so nothing was overwritten.
    EXPECT_EQ(vxtest::readFile(folderOf(one) + "/" + str(copy->GetHref())), std::string("two item 0"));
    EXPECT_EQ(vxtest::readFile(folderOf(one) + "/item0.png"), std::string("one item 0"));
    EXPECT_EQ(foreign->GetActivity(), category(two));
    // The copy's identifier is the target category's identifier, a slash and the new href.
    EXPECT_EQ(str(copy->metadata->GetIdentifier()),
              str(sub->metadata->GetIdentifier()) + "/" + str(copy->GetHref()));

    // The written manifest names the moved and the copied item.
    const std::string xml = vxtest::readFile(folderOf(one) + "/imsmanifest.xml").value_or("");
    EXPECT_NE(xml.find(str(copy->GetHref())), std::string::npos);

    // A category dropped below itself stays where it is.
    drop.RemoveAll();
    drop.Add(node(category(one)));
    // Dropping a category onto its own child still returns S_OK but changes nothing.
    ASSERT_EQ(CGallery::DropNodes(drop, sub), S_OK);
    EXPECT_EQ(category(one)->GetParent(), nullptr);
    EXPECT_EQ(sub->GetParent(), category(one));
}

TEST_F(EditingTest, CategoryCopyAcrossCollectionsCopiesItsTree)
{
    CGalleryActivity* sub = nullptr;
    ASSERT_EQ(CGallery::CreateCategory(node(category(two)), &sub), S_OK);
    CGalleryNodeArray drop;
    drop.Add(node(category(two)));
    // Category two holds one file and the new sub-category, so the copy under one's category must
    // carry both, with the child moved into one's organization.
    ASSERT_EQ(CGallery::DropNodes(drop, category(one)), S_OK);
    CGalleryActivityList* children = category(one)->GetChildActivities();
    ASSERT_EQ(children->GetCount(), 1u);
    CGalleryActivity* copied = children->GetAt(0);
    EXPECT_EQ(copied->GetFiles()->GetCount(), 1u);
    ASSERT_EQ(copied->GetChildActivities()->GetCount(), 1u);
    EXPECT_EQ(copied->GetChildActivities()->GetAt(0)->GetOrganization(), category(one)->GetOrganization());
    // The source keeps its own category.
    EXPECT_EQ(category(two)->GetChildActivities()->GetAt(0), sub);
}

TEST_F(EditingTest, ChangedCollectionOnDiskIsNotTouched)
{
    makeStale(one);
    const auto before = snapshot();
    CGalleryActivity* sub = nullptr;
    // With the manifest stale, each edit returns E_ABORT and leaves the out pointer null.
    EXPECT_EQ(CGallery::CreateCategory(node(category(one)), &sub), E_ABORT);
    EXPECT_EQ(sub, nullptr);
    CGalleryNodeArray nodes;
    nodes.Add(node(category(one)->GetFiles()->GetAt(0)));
    EXPECT_EQ(CGallery::DeleteNodes(nodes), E_ABORT);
    CGalleryNodeArray drop;
    drop.Add(node(category(two)->GetFiles()->GetAt(0)));
    EXPECT_EQ(CGallery::DropNodes(drop, category(one)), E_ABORT);
    // Nothing on disk, in the model or among the events changed after the aborted edits.
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(category(one)->GetFiles()->GetCount(), 2u);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(EditingTest, DeleteKeepsSharedAndUserFilesAndNeverLeavesTheGallery)
{
    const std::string content = folderOf(one);
    const std::string outside = sandbox.root() + "/outside";
    vxtest::makeDirs(outside);
    write(outside + "/precious.txt", "user data");
    write(content + "/mine.txt", "a file of the user's own");
    // A linked folder another user planted: root follows none of those
    // (an ordinary user's run follows its own links by rule, so the case
    // needs root and a second user).
    symlink(outside.c_str(), (content + "/linked").c_str());
    // othersLink is true only when running as root, a "nobody" account exists and the link's owner
    // could be changed. Otherwise the linked/ href is skipped.
    const passwd* nobody = getpwnam("nobody");
    const bool othersLink = geteuid() == 0 && nobody &&
                            lchown((content + "/linked").c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
    // A link inside the content folder that points at the outside file, used by the last delete.
    symlink((outside + "/precious.txt").c_str(), (content + "/alias.png").c_str());

    CGalleryActivity* cat = category(one);
    CGalleryFile* item0 = cat->GetFiles()->GetAt(0);
    CGalleryFile* item1 = cat->GetFiles()->GetAt(1);
    // Both items now name item0.png, so deleting one of them must keep the file.
    item1->SetHref(L"item0.png"); // shares item0's file
    struct Hostile
    {
        const wchar_t* href;
    } hostile[] = {{L"../outside/precious.txt"}, {L"linked/precious.txt"}, {L"/etc/passwd"}, {L""}};
    std::vector<CGalleryFile*> hostileFiles;
    for (const Hostile& h : hostile)
    {
        // rfind with start 0 is a prefix test for "linked/".
        if (!othersLink && std::wstring(h.href).rfind(L"linked/", 0) == 0)
            continue;
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        f->SetHref(h.href);
        f->SetActivity(cat);
        cat->GetFiles()->Add(f);
        hostileFiles.push_back(f);
    }
    // Saved so the manifest on disk lists the added items before any delete.
    ASSERT_EQ(one->SaveInPlace(), S_OK);

    CGalleryNodeArray nodes;
    nodes.Add(node(item0));
    ASSERT_EQ(CGallery::DeleteNodes(nodes), S_OK);
    EXPECT_TRUE(vxtest::readFile(content + "/item0.png")) << "still named by item1";

    nodes.RemoveAll();
    nodes.Add(node(item1));
    for (CGalleryFile* f : hostileFiles)
        nodes.Add(node(f));
    // With item1 deleted, no item names item0.png any more, so that file goes. The outside file
    // and the unlisted mine.txt stay, and the category ends up empty.
    ASSERT_EQ(CGallery::DeleteNodes(nodes), S_OK);
    EXPECT_FALSE(vxtest::readFile(content + "/item0.png"));
    EXPECT_EQ(vxtest::readFile(outside + "/precious.txt"), std::string("user data"));
    EXPECT_EQ(vxtest::readFile(content + "/mine.txt"), std::string("a file of the user's own"));
    EXPECT_EQ(cat->GetFiles()->GetCount(), 0u);

    // A deleted item whose file is a link: the link goes, never its target.
    CGalleryFile* alias = nullptr;
    CGalleryFile::Create(&alias);
    alias->SetHref(L"alias.png");
    alias->SetActivity(cat);
    cat->GetFiles()->Add(alias);
    nodes.RemoveAll();
    nodes.Add(node(alias));
    ASSERT_EQ(CGallery::DeleteNodes(nodes), S_OK);
    struct stat st
    {
    };
    // lstat does not follow links, so failing here shows the link itself was removed, while the
    // next check shows its target survived.
    EXPECT_NE(lstat((content + "/alias.png").c_str(), &st), 0);
    EXPECT_EQ(vxtest::readFile(outside + "/precious.txt"), std::string("user data"));
}

TEST_F(EditingTest, DeleteWhileASearchShowsTheItemRestartsTheSearch)
{
    CGalleryActivity* cat = category(two);
    CGalleryFile* item = cat->GetFiles()->GetAt(0);
    // The search result is a file inside the category about to be deleted.
    factory.search->results.push_back(node(item));
    CGalleryNodeArray nodes;
    nodes.Add(node(cat)); // an ancestor of the result
    ASSERT_EQ(CGallery::DeleteNodes(nodes), S_OK);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].event, GalleryEventNodesRemoved);
    // One NodesRemoved event carries two nodes, the search's own node first. The caller's array
    // still holds only the one node it passed.
    ASSERT_EQ(recorder.events[0].nodes.size(), 2u);
    EXPECT_EQ(recorder.events[0].nodes[0], factory.search->GetNode());
    EXPECT_EQ(nodes.GetCount(), 1u);
    EXPECT_EQ(two->GetOrganizations()->GetAt(0)->GetActivities()->GetCount(), 0u);
    EXPECT_FALSE(vxtest::readFile(folderOf(two) + "/item0.png"));
}

TEST_F(EditingTest, CopyRefusesSourcesOutsideTheirCollection)
{
    const std::string outside = sandbox.root() + "/outside";
    vxtest::makeDirs(outside);
    write(outside + "/secret.png", "secret");
    symlink((outside + "/secret.png").c_str(), (folderOf(two) + "/link.png").c_str());
    CGalleryActivity* cat = category(two);
    // A path climbing out of the sandbox collection, a link to a file outside it, and a file that
    // does not exist. The same file entry is reused, with only its href changed each time.
    for (const wchar_t* href : {L"../../outside/secret.png", L"link.png", L"missing.png"})
    {
        CGalleryFile* f = cat->GetFiles()->GetAt(0);
        f->SetHref(href);
        const auto before = snapshot();
        CGalleryNodeArray made;
        // Each copy returns E_FAIL, makes no nodes and leaves the tree unchanged.
        EXPECT_EQ(CGallery::CopyFileToActivity(f, category(one), made), E_FAIL) << str(href);
        EXPECT_EQ(made.GetCount(), 0u);
        EXPECT_EQ(snapshot(), before) << str(href);
    }
}

TEST_F(EditingTest, ExportWritesLentNodesAndLeavesTheirTrees)
{
    const std::string path = sandbox.root() + "/export.xml";
    CGalleryNodeArray nodes;
    // An empty node array cannot be exported and returns E_FAIL.
    EXPECT_EQ(CGallery::ExportNodes(nodes, CVeltraFilePath(wide(path).c_str())), E_FAIL);
    nodes.Add(node(category(one)));
    nodes.Add(node(category(two)->GetFiles()->GetAt(0)));
    ASSERT_EQ(CGallery::ExportNodes(nodes, CVeltraFilePath(wide(path).c_str())), S_OK);
    const std::string xml = vxtest::readFile(path).value_or("");
    // item1.png comes from category one's second file, so the category's files are written out
    // too.
    EXPECT_NE(xml.find("item1.png"), std::string::npos);
    EXPECT_NE(xml.find("uniqueid?type=manifest"), std::string::npos);
    // Exporting leaves each node in its own tree: the category has no parent and the file stays in
    // category two.
    EXPECT_EQ(category(one)->GetParent(), nullptr);
    EXPECT_EQ(category(one)->GetFiles()->GetCount(), 2u);
    EXPECT_EQ(category(two)->GetFiles()->GetAt(0)->GetActivity(), category(two));

    CGalleryManifest* reread = nullptr;
    CGalleryManifest::Create(&reread);
    // The written file opens as a manifest with exactly one organization.
    ASSERT_EQ(reread->Open(wide(path).c_str(), nullptr, false), S_OK);
    EXPECT_EQ(reread->GetOrganizations()->GetCount(), 1u);
    galtest::FreeCollection(reread);
}

TEST_F(EditingTest, NewCollectionFromFilesIsWrittenButNotLoaded)
{
    const std::string folder = sandbox.root() + "/new";
    vxtest::makeDirs(folder);
    CAtlArray<CVeltraFilePath> files;
    // Only the path is listed; no such file is created on disk.
    files.Add(CVeltraFilePath(wide(folder + "/a.galleryitem").c_str()));
    const size_t loaded = CGallery::GetManifests()->GetCount();
    ASSERT_EQ(CGallery::CreateCollectionFromFiles(CVeltraDirectoryPath(wide(folder).c_str()), files,
                                                  CAtlString(L"Frogs")),
              S_OK);
    // The new manifest is written into the folder but is not added to the loaded list.
    EXPECT_EQ(CGallery::GetManifests()->GetCount(), loaded);
    const std::string xml = vxtest::readFile(folder + "/imsmanifest.xml").value_or("");
    EXPECT_NE(xml.find("a.galleryitem"), std::string::npos);
    EXPECT_NE(xml.find("Frogs"), std::string::npos);
}

TEST_F(EditingTest, MyContentFolderIsCreatedRecordedAndReplaced)
{
    const std::string folder = sandbox.root() + "/elsewhere/My Stuff";
    // The folder does not exist beforehand; setting it creates the folder and writes a manifest
    // there.
    ASSERT_EQ(CGallery::SetMyContentFolder(CVeltraDirectoryPath(wide(folder).c_str())), S_OK);
    EXPECT_TRUE(vxtest::readFile(folder + "/imsmanifest.xml"));
    CGalleryActivity* activity = CGallery::GetMyContentActivity();
    ASSERT_TRUE(activity);
    EXPECT_EQ(str(CGallery::GetMyContentManifest()->GetManifestPath()), folder + "/imsmanifest.xml");
    int status = 0;
    // The manifest path is also stored under DefaultManifest in the user registry root.
    EXPECT_EQ(str(RegistryReadString(RegistryRootUser, GalleryKeyPath, L"DefaultManifest", L"", status,
                                     GalleryProductName)),
              folder + "/imsmanifest.xml");
    ASSERT_EQ(recorder.events.size(), 1u);
    // One NodeReplaced event for the My Content category.
    EXPECT_EQ(recorder.events[0].event, GalleryEventNodeReplaced);
    EXPECT_EQ(recorder.events[0].nodes[0], node(activity));

    // Opening it again keeps its category (found by identifier).
    CGalleryActivity* sub = nullptr;
    ASSERT_EQ(CGallery::CreateCategory(node(activity), &sub), S_OK);
    ASSERT_EQ(CGallery::SetMyContentFolder(CVeltraDirectoryPath(wide(folder).c_str())), S_OK);
    EXPECT_EQ(CGallery::GetMyContentActivity()->GetChildActivities()->GetCount(), 1u);
}

TEST_F(EditingTest, ReloadReplacesATeamCollectionFromDisk)
{
    {
        // Reloads run while this guard is alive; the scope releases it before the results are
        // checked.
        CGalleryLockGuard lock;
        // A null manifest is refused and returns false.
        EXPECT_FALSE(CGallery::ReloadManifest(nullptr));
        EXPECT_TRUE(CGallery::ReloadManifest(two));
    }
    // The reloaded collection is a new object at index 1, the position of two, which was added
    // second, with the identifier read back from disk.
    CGalleryManifest* fresh = CGallery::GetManifests()->GetAt(1);
    EXPECT_NE(fresh, two);
    EXPECT_EQ(str(fresh->metadata->GetIdentifier()), "two");
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(recorder.events[0].event, GalleryEventManifestReopened);
}

} // namespace
