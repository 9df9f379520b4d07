// Installing, updating, removing and rebuilding collections in a sandbox
// gallery, and hostile collections and records that must not reach outside
// the gallery or cost the user a file.
#include "gallery/model/GalleryCacheFile.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/InstalledCollections.h"
#include "platform/files/HeldFolder.h"
#include "testing/LinkRacer.h"
#include "testing/Sandbox.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

std::wstring Wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

struct Item
{
    std::wstring org, cat, id, href, title;
    std::string content; // written to the collection folder unless empty
};

// The collection's tree built in memory from its items (organizations and
// categories by identifier, in order of first use).
CGalleryManifest* BuildTree(const std::wstring& id, const std::vector<Item>& items)
{
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    m->metadata->SetIdentifier(id.c_str());
    m->metadata->SetVersion(L"1");
    for (const Item& it : items)
    {
        CGalleryOrganization* org = m->organizations->FindByIdentifier(it.org.c_str());
        if (!org)
        {
            CGalleryOrganization::Create(&org);
            org->metadata->SetIdentifier(it.org.c_str());
            org->manifest = m;
            m->organizations->Add(org);
        }
        CGalleryActivity* cat = org->activities->FindByIdentifier(it.cat.c_str());
        if (!cat)
        {
            CGalleryActivity::Create(&cat);
            cat->metadata->SetIdentifier(it.cat.c_str());
            cat->metadata->titles->Set(L"en", it.cat.c_str());
            cat->organization = org;
            org->activities->Add(cat);
        }
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        f->metadata->SetIdentifier(it.id.c_str());
        f->metadata->titles->Set(L"en", (it.title.empty() ? it.id : it.title).c_str());
        f->SetHref(it.href.c_str());
        f->activity = cat;
        cat->files->Add(f);
    }
    return m;
}

void Free(CGalleryManifest*& m)
{
    if (!m)
        return;
    m->Cleanup();
    CGalleryManifest::Destroy(&m);
}

CGalleryManifest* Open(const std::string& path)
{
    CGalleryManifest* m = nullptr;
    CGalleryManifest::Create(&m);
    EXPECT_EQ(m->Open(Wide(path).c_str(), nullptr, false), S_OK) << path;
    return m;
}

// Every entry below root (links not followed), by its full path.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& [path, what] : vxtest::listTree(root))
        entries[root + "/" + path] = what;
    return entries;
}

// Titles, identifiers and hrefs of a tree, one line per node.
std::string Describe(const CGalleryManifest* m)
{
    std::string out;
    auto narrow = [](const wchar_t* w)
    { return std::string(CAtlStringA(CAtlString(w ? w : L"")).GetString()); };
    for (size_t i = 0; i < m->organizations->GetCount(); ++i)
    {
        const CGalleryOrganization* o = m->organizations->GetAt(i);
        out += "org " + narrow(o->metadata->GetIdentifier()) + "\n";
        for (size_t j = 0; j < o->activities->GetCount(); ++j)
        {
            const CGalleryActivity* a = o->activities->GetAt(j);
            out += " cat " + narrow(a->metadata->GetIdentifier()) + "\n";
            for (size_t k = 0; k < a->files->GetCount(); ++k)
            {
                const CGalleryFile* f = a->files->GetAt(k);
                out += "  " + narrow(f->metadata->GetIdentifier()) + " " + narrow(f->GetHref()) + " " +
                       narrow(f->metadata->titles->Get(L"en")) + "\n";
            }
        }
    }
    return out;
}

class CollectionInstall : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        GalleryCacheCompleteSignature();
        gallery = sandbox.root() + "/gallery";
        vxtest::makeDirs(gallery);
        CGalleryManifest* empty = BuildTree(L"gallery", {});
        empty->SetManifestPath(Wide(gallery + "/imsmanifest.xml").c_str());
        ASSERT_EQ(empty->SaveInPlace(), S_OK);
        Free(empty);
        g = Open(gallery + "/imsmanifest.xml");
    }
    void TearDown() override { Free(g); }

    // A collection folder with its manifest and item files.
    std::string MakeCollection(const std::string& name, const std::wstring& id,
                               const std::vector<Item>& items)
    {
        const std::string folder = sandbox.root() + "/" + name;
        vxtest::makeDirs(folder);
        for (const Item& it : items)
            if (!it.content.empty())
            {
                const std::string path = folder + "/" + std::string(it.href.begin(), it.href.end());
                vxtest::makeDirs(fs::path(path).parent_path().string());
                std::ofstream(path) << it.content;
            }
        CGalleryManifest* m = BuildTree(id, items);
        const std::string xml = folder + "/imsmanifest.xml";
        EXPECT_EQ(m->Save(Wide(xml).c_str(), false), S_OK);
        Free(m);
        return xml;
    }

    HRESULT Install(const std::string& xml)
    {
        CGalleryManifest* c = Open(xml);
        const HRESULT hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
        EXPECT_EQ(c == nullptr, SUCCEEDED(hr));
        Free(c);
        if (SUCCEEDED(hr))
            EXPECT_EQ(g->SaveInPlace(), S_OK);
        return hr;
    }

    HRESULT Uninstall(const std::wstring& id)
    {
        CVeltraFilePath record;
        CVeltraDirectoryPath content;
        g->GetContentDirectory(content);
        CGalleryInstalledManifest::GetRecordPath(record, id.c_str(), content);
        CGalleryManifest* r = Open(record.GetStringA().GetString());
        const HRESULT hr = CGalleryInstalledManifest::Uninstall(g, &r);
        Free(r);
        return hr;
    }

    std::string RecordPath(const std::wstring& id)
    {
        return gallery + "/Uninstall/" +
               CAtlStringA(CGalleryInstalledManifest::GetRecordFileName(id.c_str())).GetString();
    }

    // The gallery as saved, reopened.
    std::string Saved()
    {
        CGalleryManifest* m = Open(gallery + "/imsmanifest.xml");
        const std::string text = Describe(m);
        Free(m);
        return text;
    }

    std::string gallery;
    CGalleryManifest* g = nullptr;
};

TEST_F(CollectionInstall, InstallUpdateAndRemove)
{
    std::ofstream(gallery + "/notes.txt") << "the user's own";
    const std::string a = MakeCollection("A", L"A",
                                         {{L"org", L"cat", L"a1", L"a1.png", L"", "a1"},
                                          {L"org", L"cat", L"a2", L"sub/a2.png", L"", "a2"},
                                          {L"org", L"cat", L"shared", L"shared.png", L"", "s"}});
    CGalleryManifest* c = Open(a);
    CGalleryActivity* first = nullptr;
    ASSERT_EQ(CGalleryInstalledManifest::Install(g, &c, &first), S_OK);
    EXPECT_EQ(c, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->metadata->GetIdentifier(), L"cat");
    ASSERT_EQ(g->SaveInPlace(), S_OK);
    EXPECT_EQ(vxtest::readFile(gallery + "/sub/a2.png"), "a2");         // sub-folder hrefs keep their folder
    EXPECT_EQ(vxtest::readFile(RecordPath(L"A")), vxtest::readFile(a)); // a byte copy of the manifest
    CGalleryActivity* galleryCat = g->organizations->GetAt(0)->activities->GetAt(0);
    CGalleryFile* a1 = galleryCat->files->FindByIdentifier(L"a1");

    // The update renames a1's file and title, drops a2, adds a3.
    const std::string a2nd = MakeCollection("A2", L"A",
                                            {{L"org", L"cat", L"a1", L"a1b.png", L"new title", "a1b"},
                                             {L"org", L"cat", L"a3", L"a3.png", L"", "a3"},
                                             {L"org", L"cat", L"shared", L"shared.png", L"", "s"}});
    EXPECT_EQ(Install(a2nd), kGalleryInstallReplacedRecord);
    EXPECT_EQ(galleryCat->files->FindByIdentifier(L"a1"), a1) << "a matched item keeps the gallery's node";
    EXPECT_EQ(Saved(), "org org\n cat cat\n  a1 a1b.png new title\n  a2 sub/a2.png a2\n"
                       "  shared shared.png shared\n  a3 a3.png a3\n");

    // B shares the category and one file with A, and brings its own organization.
    const std::string b = MakeCollection(
        "B", L"B",
        {{L"org", L"cat", L"b1", L"shared.png", L"", "s"}, {L"orgB", L"catB", L"b2", L"b2.png", L"", "b2"}});
    EXPECT_EQ(Install(b), S_OK);

    // Removing A (its latest record) takes only what that record lists; a
    // file B still names stays.
    ASSERT_EQ(Uninstall(L"A"), S_OK);
    // a2, dropped by the update, is in no record: it stays.
    EXPECT_EQ(Saved(),
              "org org\n cat cat\n  a2 sub/a2.png a2\n  b1 shared.png b1\norg orgB\n cat catB\n  b2 b2.png "
              "b2\n");
    EXPECT_FALSE(fs::exists(gallery + "/a1b.png"));
    EXPECT_FALSE(fs::exists(gallery + "/a3.png"));
    EXPECT_TRUE(fs::exists(gallery + "/shared.png"));
    EXPECT_TRUE(fs::exists(gallery + "/sub/a2.png"));
    EXPECT_FALSE(fs::exists(RecordPath(L"A")));

    // Removing B empties its own organization.
    ASSERT_EQ(Uninstall(L"B"), S_OK);
    EXPECT_EQ(Saved(), "org org\n cat cat\n  a2 sub/a2.png a2\n");
    EXPECT_FALSE(fs::exists(gallery + "/shared.png"));
    EXPECT_FALSE(fs::exists(gallery + "/b2.png"));
    EXPECT_EQ(vxtest::readFile(gallery + "/notes.txt"), "the user's own");
}

int g_fileOperations = 0;

void CountFileOperation()
{
    ++g_fileOperations;
}

// Enough items for the copies to run on several threads: every file arrives
// whole, in its sub-folder, with the hook called once per file (then once for
// the record), and no temp file is left beside them.
TEST_F(CollectionInstall, ManyItemsCopiedWholeOncePerFile)
{
    std::vector<Item> items;
    for (int i = 0; i < 120; ++i)
    {
        const std::wstring n = std::to_wstring(i);
        const std::wstring href = (i % 3 ? L"" : L"d" + std::to_wstring(i % 4) + L"/") + L"f" + n + L".png";
        items.push_back({L"org", L"cat" + std::to_wstring(i / 50), L"i" + n, href, L"",
                         std::string(1000 + i * 37, char('a' + i % 26))});
    }
    const std::string xml = MakeCollection("Many", L"Many", items);
    CGalleryManifest* c = Open(xml);
    g_fileOperations = 0;
    GallerySetFileOperationHook(CountFileOperation);
    const HRESULT hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
    GallerySetFileOperationHook(nullptr);
    Free(c);
    ASSERT_EQ(hr, S_OK);
    EXPECT_EQ(g_fileOperations, 121);
    for (const Item& it : items)
        EXPECT_EQ(vxtest::readFile(gallery + "/" + std::string(it.href.begin(), it.href.end())), it.content);
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(gallery))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, items.size() + 2) << "the items, the gallery's manifest and the record";
}

TEST_F(CollectionInstall, RemovalKeepsAFileStillReachable)
{
    const std::string a = MakeCollection("A", L"A", {{L"org", L"cat", L"a1", L"a1.png", L"", "a1"}});
    ASSERT_EQ(Install(a), S_OK);
    // The same item node is also listed in a second category of the gallery.
    CGalleryOrganization* org = g->organizations->GetAt(0);
    CGalleryActivity* other = nullptr;
    CGalleryActivity::Create(&other);
    other->metadata->SetIdentifier(L"other");
    other->organization = org;
    org->activities->Add(other);
    other->files->Add(org->activities->GetAt(0)->files->GetAt(0));
    GalleryFileList removed;
    CGalleryManifest* r = Open(RecordPath(L"A"));
    ASSERT_EQ(g->RemoveCollectionContent(r, &removed), S_OK);
    ASSERT_EQ(removed->GetCount(), 1u);
    g->DeleteRemovedFiles(removed, false);
    EXPECT_TRUE(fs::exists(gallery + "/a1.png"));
    Free(r);
}

TEST_F(CollectionInstall, FindMatchingActivity)
{
    const std::string a = MakeCollection("A", L"A", {{L"org", L"cat", L"a1", L"a1.png", L"", "a1"}});
    ASSERT_EQ(Install(a), S_OK);
    CGalleryManifest* c = Open(a);
    CGalleryActivity* theirs = c->organizations->GetAt(0)->activities->GetAt(0);
    EXPECT_EQ(g->FindMatchingActivity(theirs), g->organizations->GetAt(0)->activities->GetAt(0));
    c->organizations->GetAt(0)->metadata->SetIdentifier(L"elsewhere");
    EXPECT_EQ(g->FindMatchingActivity(theirs), nullptr);
    EXPECT_EQ(g->FindMatchingActivity(nullptr), nullptr);
    Free(c);
}

TEST_F(CollectionInstall, Rebuild)
{
    std::ofstream(gallery + "/notes.txt") << "the user's own";
    const std::string a = MakeCollection(
        "A", L"A",
        {{L"org", L"cat", L"a1", L"a1.png", L"", "a1"}, {L"org", L"cat", L"a2", L"a2.png", L"", "a2"}});
    const std::string b = MakeCollection(
        "B", L"B",
        {{L"org", L"cat", L"b1", L"b1.png", L"", "b1"}, {L"org", L"cat", L"a1", L"a1.png", L"", "a1"}});
    ASSERT_EQ(Install(a), S_OK);
    ASSERT_EQ(Install(b), S_OK);
    // A record that cannot be read stops the rebuild with nothing changed.
    const std::string garbage = gallery + "/Uninstall/imsmanifest_broken.xml";
    std::ofstream(garbage) << "not a manifest";
    const auto before = Snapshot(gallery);
    EXPECT_TRUE(FAILED(g->RebuildFromInstalledRecords()));
    EXPECT_EQ(Snapshot(gallery), before);
    fs::remove(garbage);

    // B's record gone and a2's file lost: the rebuild keeps A's items that
    // still have files, deletes b1.png, keeps the file A still names.
    fs::remove(RecordPath(L"B"));
    fs::remove(gallery + "/a2.png");
    ASSERT_EQ(g->RebuildFromInstalledRecords(), S_OK);
    EXPECT_FALSE(g->IsModified());
    EXPECT_EQ(Describe(g), "org org\n cat cat\n  a1 a1.png a1\n");
    EXPECT_EQ(Saved(), Describe(g));
    EXPECT_FALSE(fs::exists(gallery + "/b1.png"));
    EXPECT_TRUE(fs::exists(gallery + "/a1.png"));
    EXPECT_EQ(vxtest::readFile(gallery + "/notes.txt"), "the user's own");

    // No records: no organizations; only files items named go.
    fs::remove(RecordPath(L"A"));
    ASSERT_EQ(g->RebuildFromInstalledRecords(), S_OK);
    EXPECT_EQ(Saved(), "");
    EXPECT_FALSE(fs::exists(gallery + "/a1.png"));
    EXPECT_TRUE(fs::exists(gallery + "/notes.txt"));
    EXPECT_TRUE(fs::exists(gallery + "/imsmanifest.xml"));
}

TEST_F(CollectionInstall, RebuildMergesOrganizationsOfTwoRecords)
{
    const std::string a = MakeCollection("A", L"A", {{L"org", L"cat", L"a1", L"a1.png", L"", "a1"}});
    const std::string b = MakeCollection("B", L"B", {{L"org", L"cat2", L"b1", L"b1.png", L"", "b1"}});
    ASSERT_EQ(Install(a), S_OK);
    ASSERT_EQ(Install(b), S_OK);
    // The gallery's tree in memory lost track of B; the rebuild restores it.
    CGalleryActivityList* cats = g->organizations->GetAt(0)->activities;
    CGalleryActivity* cat2 = cats->GetAt(1);
    cats->RemoveAt(1);
    cat2->DestroyTree();
    CGalleryActivity::Destroy(&cat2);
    ASSERT_EQ(g->RebuildFromInstalledRecords(), S_OK);
    const std::string tree = Describe(g);
    EXPECT_NE(tree.find("cat cat\n  a1 a1.png a1\n"), std::string::npos) << tree;
    EXPECT_NE(tree.find("cat cat2\n  b1 b1.png b1\n"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("org org", 1), std::string::npos) << "one organization";
    EXPECT_TRUE(fs::exists(gallery + "/b1.png"));
}

// A link in the gallery that another user planted (owned by "nobody" when
// the test runs as root, so root refuses it); false when no such link can
// be made (an ordinary user's run follows its own links by rule).
bool plantOthersLink(const std::string& target, const std::string& path)
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        return false;
    return symlink(target.c_str(), path.c_str()) == 0 &&
           lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}

// Collections and records that try to reach outside the gallery: nothing
// outside it is written or deleted, nothing the user had is lost.
TEST_F(CollectionInstall, HostileCollectionsAndRecords)
{
    const std::string outside = sandbox.root() + "/outside";
    vxtest::makeDirs(outside);
    std::ofstream(outside + "/victim.txt") << "precious";
    std::ofstream(gallery + "/notes.txt") << "the user's own";
    const bool othersLinks = plantOthersLink(outside, gallery + "/linked");
    const std::string evil = sandbox.root() + "/evil";
    vxtest::makeDirs(evil);
    std::ofstream(evil + "/ok.png") << "ok";
    // The collection's own links, planted by another user as well: the
    // copy source is read under the same rule as the gallery.
    plantOthersLink(outside + "/victim.txt", evil + "/link.png");
    plantOthersLink(outside, evil + "/dirlink");

    const struct
    {
        const char* what;
        std::wstring href;
    } hrefs[] = {
        {"absolute", Wide(outside + "/victim.txt")},
        {"climbing", L"../outside/victim.txt"},
        {"backslashes", L"..\\outside\\victim.txt"},
        {"a link in the collection", L"link.png"},
        {"through a linked folder of the collection", L"dirlink/victim.txt"},
        {"into a linked folder of the gallery", L"linked/new.png"},
        {"empty", L""},
    };
    // Everything but the gallery (and the per-user cache and temp folders,
    // and the manifest the test rewrites), plus the user's file.
    auto outsideGallery = [&]
    {
        auto all = Snapshot(sandbox.root());
        for (auto it = all.begin(); it != all.end();)
        {
            const std::string& p = it->first;
            const bool skip = (p.rfind(gallery + "/", 0) == 0 && p != gallery + "/notes.txt") ||
                              p.rfind(sandbox.home(), 0) == 0 || p.rfind(sandbox.tmp(), 0) == 0 ||
                              p == evil + "/imsmanifest.xml";
            it = skip ? all.erase(it) : std::next(it);
        }
        return all;
    };
    const std::string a = MakeCollection("A", L"A", {{L"org", L"cat", L"a1", L"a1.png", L"", "a1"}});
    const auto before = outsideGallery();
    for (const auto& h : hrefs)
    {
        const std::wstring href = h.href;
        if (!othersLinks &&
            (href.rfind(L"linked/", 0) == 0 || href.rfind(L"dirlink/", 0) == 0 || href == L"link.png"))
            continue;
        CGalleryManifest* c =
            BuildTree(L"E", {{L"org", L"cat", L"good", L"ok.png"}, {L"org", L"cat", L"bad", h.href}});
        c->SetManifestPath(Wide(evil + "/imsmanifest.xml").c_str());
        EXPECT_EQ(c->Save(Wide(evil + "/imsmanifest.xml").c_str(), false), S_OK);
        const std::string galleryBefore = Describe(g);
        const HRESULT hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
        EXPECT_EQ(hr, E_INVALIDARG) << h.what;
        EXPECT_EQ(Describe(g), galleryBefore) << h.what;
        EXPECT_FALSE(fs::exists(gallery + "/ok.png")) << h.what << ": nothing copied";
        EXPECT_FALSE(fs::exists(RecordPath(L"E"))) << h.what;
        Free(c);
    }

    // A record (and a gallery) naming files outside: removal deletes none.
    ASSERT_EQ(Install(a), S_OK);
    for (const auto& h : hrefs)
    {
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        f->metadata->SetIdentifier(L"bad");
        f->SetHref(h.href.c_str());
        CGalleryActivity* cat = g->organizations->GetAt(0)->activities->GetAt(0);
        f->activity = cat;
        cat->files->Add(f);
    }
    ASSERT_EQ(g->SaveInPlace(), S_OK);
    CGalleryManifest* hostileRecord = BuildTree(L"A", {{L"org", L"cat", L"a1", L"a1.png"}});
    for (const auto& h : hrefs)
    {
        CGalleryFile* f = nullptr;
        CGalleryFile::Create(&f);
        f->metadata->SetIdentifier(L"bad");
        f->SetHref(h.href.c_str());
        CGalleryActivity* cat = hostileRecord->organizations->GetAt(0)->activities->GetAt(0);
        f->activity = cat;
        cat->files->Add(f);
    }
    ASSERT_EQ(hostileRecord->Save(Wide(RecordPath(L"A")).c_str(), false), S_OK);
    Free(hostileRecord);
    EXPECT_EQ(Uninstall(L"A"), S_OK);
    EXPECT_FALSE(fs::exists(gallery + "/a1.png"));

    // A rebuild from a hostile record deletes nothing outside either.
    CGalleryManifest* again = BuildTree(L"A", {{L"org", L"cat", L"x", L"../outside/victim.txt"},
                                               {L"org", L"cat", L"y", L"linked/victim.txt"}});
    ASSERT_EQ(again->Save(Wide(RecordPath(L"A")).c_str(), false), S_OK);
    Free(again);
    EXPECT_EQ(g->RebuildFromInstalledRecords(), S_OK);

    // A collection whose folder is the gallery copies nothing onto itself.
    std::ofstream(gallery + "/own.png") << "own";
    CGalleryManifest* self = BuildTree(L"S", {{L"orgS", L"catS", L"own", L"own.png"}});
    self->SetManifestPath(Wide(gallery + "/self.xml").c_str());
    ASSERT_EQ(self->Save(Wide(gallery + "/self.xml").c_str(), false), S_OK);
    ASSERT_EQ(CGalleryInstalledManifest::Install(g, &self, nullptr), S_OK);
    EXPECT_EQ(vxtest::readFile(gallery + "/own.png"), "own");

    // A linked "Uninstall" folder another user planted: no record
    // written, removed or read there.
    fs::remove_all(gallery + "/Uninstall");
    if (plantOthersLink(outside, gallery + "/Uninstall"))
    {
        CGalleryManifest* c = Open(a);
        EXPECT_TRUE(FAILED(CGalleryInstalledManifest::Install(g, &c, nullptr)));
        Free(c);
        EXPECT_TRUE(FAILED(g->RebuildFromInstalledRecords()));
    }

    EXPECT_EQ(outsideGallery(), before);
    EXPECT_EQ(vxtest::readFile(gallery + "/notes.txt"), "the user's own");
}

// Root installs from a folder collection another user owns while that user
// swaps every item for a link to a file in a folder only root may enter,
// and back, in a loop: each item is checked and read through one
// descriptor below the held collection folder, so no gallery file ever
// holds the root-only text; a run either installs the real items or fails.
TEST_F(CollectionInstall, ItemsSwappedForLinksDuringTheCopyAreNeverFollowedByRoot)
{
    const passwd* user = vxtest::OtherUser();
    if (!user)
        GTEST_SKIP() << "needs root and a second user (\"nobody\")";
    const vxtest::SharedFolder folderForAll("vx-copy-source");
    ASSERT_NE(folderForAll.path(), "");
    const std::string shared = folderForAll.path();
    const std::string secret = shared + "/rootonly/secret.txt";
    vxtest::makeDirs(shared + "/rootonly");
    ASSERT_EQ(chmod((shared + "/rootonly").c_str(), 0700), 0);
    std::ofstream(secret) << "root only";
    ASSERT_EQ(chmod(secret.c_str(), 0644), 0);

    const std::string folder = shared + "/C";
    vxtest::makeDirs(folder);
    std::vector<Item> items;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < 60; ++i)
    {
        const std::wstring name = L"i" + std::to_wstring(i) + L".png";
        items.push_back({L"org", L"cat", L"id" + std::to_wstring(i), name, L"", ""});
        const std::string path = folder + "/" + std::string(name.begin(), name.end());
        std::ofstream(path) << "item " << i;
        ASSERT_EQ(symlink(secret.c_str(), (path + ".link").c_str()), 0);
        pairs.emplace_back(path, path + ".link");
    }
    CGalleryManifest* m = BuildTree(L"C", items);
    const std::string xml = folder + "/imsmanifest.xml";
    ASSERT_EQ(m->Save(Wide(xml).c_str(), false), S_OK);
    Free(m);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(lchown(entry.path().c_str(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(lchown(folder.c_str(), user->pw_uid, user->pw_gid), 0);

    // Early rounds keep the links up long, later ones let copies get going.
    const unsigned timings[][2] = {{2000, 1000}, {500, 3000}, {100, 5000}};
    int installed = 0;
    for (const auto& timing : timings)
    {
        CGalleryManifest* c = Open(xml);
        vxtest::LinkRacer racer(*user, pairs, timing[0], timing[1]);
        ASSERT_TRUE(racer.Start());
        const HRESULT hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
        racer.Stop();
        Free(c);
        for (const auto& [path, what] : Snapshot(gallery))
            EXPECT_EQ(what.find("root only"), std::string::npos) << path;
        if (FAILED(hr))
            continue;
        ++installed;
        ASSERT_EQ(g->SaveInPlace(), S_OK);
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(vxtest::readFile(gallery + "/i" + std::to_string(i) + ".png").value_or(""),
                      "item " + std::to_string(i));
    }
    std::printf("%d of 3 installs succeeded while the items were swapped\n", installed);

    // Once the first item is being copied, every item becomes the other
    // user's link: the install fails, nothing of the root-only file lands.
    static std::vector<std::pair<std::string, std::string>>* swapAtFirstCopy;
    swapAtFirstCopy = &pairs;
    GallerySetFileOperationHook(
        []
        {
            if (!swapAtFirstCopy)
                return;
            for (const auto& [item, link] : *swapAtFirstCopy)
                rename(link.c_str(), item.c_str());
            swapAtFirstCopy = nullptr;
        });
    CGalleryManifest* c = Open(xml);
    const HRESULT hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
    GallerySetFileOperationHook(nullptr);
    Free(c);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(swapAtFirstCopy, nullptr) << "the copy started";
    for (const auto& [path, what] : Snapshot(gallery))
        EXPECT_EQ(what.find("root only"), std::string::npos) << path;
}

// A user's folder collection that its user changes while root installs it:
// after its items were checked and its manifest opened, once the copy of the
// collection began (before the first item's copy) or just before the
// changed item's own copy. Only an unchanged collection is installed. An item
// (or the manifest, which the record copies) that is not, when copied, the
// file checked as it was checked fails the install, which names it and
// leaves nothing of the collection: no item file, no record, the gallery's
// manifest and tree as they were. Run as root, the collection is another
// user's, in a folder of theirs.
TEST_F(CollectionInstall, FilesChangedBetweenTheirCheckAndTheirCopyFailTheInstall)
{
    const passwd* user = vxtest::OtherUser();
    const vxtest::SharedFolder folderForAll("vx-changing-source");
    const std::string folder = (user ? folderForAll.path() : sandbox.root()) + "/Changing";
    ASSERT_NE(folder, "/Changing");
    const std::string a(64 << 10, 'a'), b(64 << 10, 'b');
    vxtest::makeDirs(folder);
    CGalleryManifest* m = BuildTree(
        L"G", {{L"org", L"cat", L"a", L"a.png", L"", ""}, {L"org", L"cat", L"b", L"b.png", L"", ""}});
    ASSERT_EQ(m->Save(Wide(folder + "/imsmanifest.xml").c_str(), false), S_OK);
    Free(m);
    const std::string manifest = vxtest::readFile(folder + "/imsmanifest.xml").value_or("");
    ASSERT_FALSE(manifest.empty());
    // The collection as it is checked, before each case.
    const auto restore = [&]
    {
        for (const auto& [name, text] :
             {std::pair{"/a.png", a}, std::pair{"/b.png", b}, std::pair{"/imsmanifest.xml", manifest}})
        {
            fs::remove(folder + name);
            std::ofstream(folder + name) << text;
        }
        if (user)
        {
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                ASSERT_EQ(lchown(entry.path().c_str(), user->pw_uid, user->pw_gid), 0);
            ASSERT_EQ(lchown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
        }
    };
    // Saved the way editors and sync tools save: a new file renamed over
    // the name.
    const auto renamedOver = [](const std::string& path, size_t size)
    {
        std::ofstream(path + ".new") << std::string(size, 'n');
        ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
    };
    const auto rewritten = [](const std::string& path, size_t size)
    { std::ofstream(path, std::ios::trunc) << std::string(size, 'r'); };
    const std::string item = folder + "/b.png";

    static std::function<void()> change;
    static int changeAt; // the file operation of the install that changes the collection: 1, 2, ...
    static int operations;
    const struct
    {
        const char* name;
        int at; // 1: once the copy began (a.png's copy); 2: just before b.png's copy
        std::function<void()> change;
        std::string changed; // the file the install names; empty: installed
    } cases[] = {
        {"unchanged", 1, [] {}, ""},
        {"appended to", 1, [&] { std::ofstream(item, std::ios::app) << std::string(1 << 20, 'g'); }, item},
        {"replaced by a larger file renamed over its name", 2, [&] { renamedOver(item, 96 << 10); }, item},
        {"replaced by a smaller file renamed over its name", 2, [&] { renamedOver(item, 32 << 10); }, item},
        {"rewritten in place larger", 1, [&] { rewritten(item, 96 << 10); }, item},
        {"rewritten in place smaller", 2, [&] { rewritten(item, 32 << 10); }, item},
        {"replaced by a FIFO", 1,
         [&] { ASSERT_EQ(unlink(item.c_str()) == 0 && mkfifo(item.c_str(), 0644) == 0, true); }, item},
        {"removed", 2, [&] { ASSERT_EQ(unlink(item.c_str()), 0); }, item},
        {"the manifest appended to", 1,
         [&] { std::ofstream(folder + "/imsmanifest.xml", std::ios::app) << "<!-- more -->"; },
         folder + "/imsmanifest.xml"},
    };
    vxtest::makeDirs(gallery + "/Uninstall");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        restore();
        const std::map<std::string, std::string> before = Snapshot(gallery);
        const std::string tree = Describe(g);
        CGalleryManifest* collection = Open(folder + "/imsmanifest.xml");
        change = c.change;
        changeAt = c.at;
        operations = 0;
        GallerySetFileOperationHook(
            []
            {
                if (++operations == changeAt && change)
                    std::exchange(change, nullptr)();
            });
        GalleryTakeChangedFile();
        const HRESULT hr = CGalleryInstalledManifest::Install(g, &collection, nullptr);
        GallerySetFileOperationHook(nullptr);
        Free(collection);
        EXPECT_EQ(change, nullptr) << "the copy started";
        EXPECT_EQ(std::string(CAtlStringA(GalleryTakeChangedFile()).GetString()), c.changed);
        if (c.changed.empty())
        {
            EXPECT_EQ(hr, S_OK);
            EXPECT_TRUE(vxtest::readFile(gallery + "/a.png") == a);
            EXPECT_TRUE(vxtest::readFile(gallery + "/b.png") == b);
            EXPECT_TRUE(vxtest::readFile(RecordPath(L"G")) == manifest);
            ASSERT_EQ(Uninstall(L"G"), S_OK);
            ASSERT_EQ(g->SaveInPlace(), S_OK);
            continue;
        }
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(Snapshot(gallery), before) << "something of the collection stayed";
        EXPECT_EQ(Describe(g), tree);
    }
    fs::remove(item);
}

// A collection folder of another user's whose manifest file that user
// swaps for a link to a root-only manifest (another collection, with a
// root-only item): before root opens the folder through its hold, or after
// the open and before the install reads the manifest's bytes for the
// record. Root refuses the link both times; nothing of the root-only
// manifest reaches the gallery or its records.
TEST_F(CollectionInstall, AManifestSwappedForAnotherUsersLinkIsNeverReadByRoot)
{
    const passwd* user = vxtest::OtherUser();
    if (!user)
        GTEST_SKIP() << "needs root and a second user (\"nobody\")";
    const vxtest::SharedFolder folderForAll("vx-copy-manifest");
    ASSERT_NE(folderForAll.path(), "");
    const std::string shared = folderForAll.path(), rootOnly = shared + "/rootonly", folder = shared + "/C";
    vxtest::makeDirs(rootOnly);
    ASSERT_EQ(chmod(rootOnly.c_str(), 0700), 0);
    std::ofstream(rootOnly + "/r.png") << "root only";
    CGalleryManifest* secret = BuildTree(L"R", {{L"org", L"cat", L"r", L"r.png", L"root only", ""}});
    ASSERT_EQ(secret->Save(Wide(rootOnly + "/imsmanifest.xml").c_str(), false), S_OK);
    Free(secret);
    ASSERT_EQ(chmod((rootOnly + "/imsmanifest.xml").c_str(), 0644), 0);
    vxtest::makeDirs(folder);
    std::ofstream(folder + "/a.png") << "a";
    CGalleryManifest* m = BuildTree(L"C", {{L"org", L"cat", L"a", L"a.png", L"", ""}});
    const std::string xml = folder + "/imsmanifest.xml", link = xml + ".link";
    ASSERT_EQ(m->Save(Wide(xml).c_str(), false), S_OK);
    Free(m);
    ASSERT_EQ(symlink((rootOnly + "/imsmanifest.xml").c_str(), link.c_str()), 0);
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        ASSERT_EQ(lchown(entry.path().c_str(), user->pw_uid, user->pw_gid), 0);
    ASSERT_EQ(lchown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
    const auto swap = [&]
    { ASSERT_EQ(renameat2(AT_FDCWD, xml.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0); };

    for (const bool beforeOpen : {true, false})
    {
        SCOPED_TRACE(beforeOpen ? "swapped before the open" : "swapped before the install");
        const std::shared_ptr<CHeldFolder> source =
            CHeldFolder::Hold(CVeltraDirectoryPath(Wide(folder).c_str()));
        ASSERT_TRUE(source);
        if (beforeOpen)
            swap();
        CGalleryManifest* c = nullptr;
        CGalleryManifest::Create(&c);
        const HRESULT opened = c->Open(Wide(folder).c_str(), nullptr, false, source.get());
        EXPECT_EQ(opened == S_OK, !beforeOpen);
        if (!beforeOpen)
            swap();
        if (opened == S_OK)
            EXPECT_EQ(CGalleryInstalledManifest::Install(g, &c, nullptr, nullptr, source.get()),
                      E_INVALIDARG);
        Free(c);
        swap();
        for (const auto& [path, what] : Snapshot(gallery))
            EXPECT_EQ(what.find("root only"), std::string::npos) << path;
        EXPECT_FALSE(vxtest::readFile(RecordPath(L"C")).has_value());
        EXPECT_FALSE(vxtest::readFile(RecordPath(L"R")).has_value());
    }
    // The real manifest back in place: the same hold installs it.
    const std::shared_ptr<CHeldFolder> source = CHeldFolder::Hold(CVeltraDirectoryPath(Wide(folder).c_str()));
    CGalleryManifest* c = nullptr;
    CGalleryManifest::Create(&c);
    ASSERT_EQ(c->Open(Wide(folder).c_str(), nullptr, false, source.get()), S_OK);
    EXPECT_EQ(CGalleryInstalledManifest::Install(g, &c, nullptr, nullptr, source.get()), S_OK);
    Free(c);
    EXPECT_EQ(vxtest::readFile(RecordPath(L"C")), vxtest::readFile(xml));
    EXPECT_EQ(vxtest::readFile(gallery + "/a.png").value_or(""), "a");
}

// An ordinary user's gallery whose "Uninstall" folder and a content folder
// were moved elsewhere and linked back: that user installs, updates and
// removes a collection through the links (an ordinary user's run follows
// links); root refuses the same links, which another user owns.
TEST_F(CollectionInstall, AUsersLinkedFoldersWorkForThatUserAndNotForRoot)
{
    const passwd* user = vxtest::OtherUser();
    if (!user)
        GTEST_SKIP() << "needs root and a second user (\"nobody\")";
    const vxtest::SharedFolder folderForAll("vx-linked-gallery");
    ASSERT_NE(folderForAll.path(), "");
    const std::string shared = folderForAll.path();
    const std::string own = shared + "/G", moved = shared + "/moved";
    const std::string recordName =
        CAtlStringA(CGalleryInstalledManifest::GetRecordFileName(L"C")).GetString();
    vxtest::makeDirs(own);
    vxtest::makeDirs(shared + "/home");
    vxtest::makeDirs(moved + "/Uninstall");
    vxtest::makeDirs(moved + "/media");
    ASSERT_EQ(symlink((moved + "/Uninstall").c_str(), (own + "/Uninstall").c_str()), 0);
    ASSERT_EQ(symlink((moved + "/media").c_str(), (own + "/media").c_str()), 0);
    CGalleryManifest* empty = BuildTree(L"gallery", {});
    empty->SetManifestPath(Wide(own + "/imsmanifest.xml").c_str());
    ASSERT_EQ(empty->SaveInPlace(), S_OK);
    Free(empty);
    // Two versions of a collection with an item in the linked folder.
    for (const char* version : {"1", "2"})
    {
        const std::string folder = shared + "/C" + version;
        vxtest::makeDirs(folder + "/media");
        std::ofstream(folder + "/media/a.png") << "a" << version;
        std::ofstream(folder + "/b.png") << "b" << version;
        CGalleryManifest* m = BuildTree(L"C", {{L"org", L"cat", L"a", L"media/a.png", L"", ""},
                                               {L"org", L"cat", L"b", L"b.png", L"", ""}});
        ASSERT_EQ(m->Save(Wide(folder + "/imsmanifest.xml").c_str(), false), S_OK);
        Free(m);
    }
    for (const auto& entry : fs::recursive_directory_iterator(shared))
        ASSERT_EQ(lchown(entry.path().c_str(), user->pw_uid, user->pw_gid), 0);

    // Each step as the user, in a child: 0 when every call succeeded.
    const auto asUser = [&](const std::function<bool(CGalleryManifest*)>& step)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)
                _exit(2);
            // The user's own home for the gallery's cache files.
            for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"})
                setenv(name, (shared + "/home").c_str(), 1);
            CGalleryManifest* gallery = nullptr;
            CGalleryManifest::Create(&gallery);
            if (gallery->Open(Wide(own + "/imsmanifest.xml").c_str(), nullptr, false) != S_OK)
                _exit(3);
            _exit(step(gallery) && SUCCEEDED(gallery->SaveInPlace()) ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const auto install = [&](const char* version)
    {
        return [&shared, version](CGalleryManifest* gallery) -> bool
        {
            CGalleryManifest* c = nullptr;
            CGalleryManifest::Create(&c);
            const std::string xml = shared + "/C" + version + "/imsmanifest.xml";
            const bool installed = c->Open(Wide(xml).c_str(), nullptr, false) == S_OK &&
                                   SUCCEEDED(CGalleryInstalledManifest::Install(gallery, &c, nullptr));
            // A refused collection stays the caller's.
            Free(c);
            return installed;
        };
    };
    EXPECT_EQ(asUser(install("1")), 0);
    EXPECT_EQ(vxtest::readFile(moved + "/media/a.png").value_or(""), "a1");
    EXPECT_EQ(vxtest::readFile(own + "/b.png").value_or(""), "b1");
    EXPECT_EQ(fs::is_regular_file(moved + "/Uninstall/" + recordName), true);
    EXPECT_EQ(asUser(install("2")), 0);
    EXPECT_EQ(vxtest::readFile(moved + "/media/a.png").value_or(""), "a2");
    EXPECT_EQ(asUser(
                  [&](CGalleryManifest* gallery)
                  {
                      CGalleryManifest* record = nullptr;
                      CGalleryManifest::Create(&record);
                      const std::string path = own + "/Uninstall/" + recordName;
                      return record->Open(Wide(path).c_str(), nullptr, false) == S_OK &&
                             SUCCEEDED(CGalleryInstalledManifest::Uninstall(gallery, &record));
                  }),
              0);
    EXPECT_FALSE(fs::exists(moved + "/media/a.png"));
    EXPECT_FALSE(fs::exists(own + "/b.png"));
    EXPECT_FALSE(fs::exists(moved + "/Uninstall/" + recordName));

    // Root: the user's links are refused; nothing is written through them.
    CGalleryManifest* gallery = Open(own + "/imsmanifest.xml");
    EXPECT_TRUE(install("1")(gallery) == false);
    Free(gallery);
    EXPECT_EQ(vxtest::listTree(moved).size(), 2u) << "only the two folders";
}

int g_operationsLeft = 0;

void KillAtOperation()
{
    if (--g_operationsLeft == 0)
        raise(SIGKILL);
}

// install, uninstall and rebuild each killed at 20 points (after the N-th
// file operation, or after a random delay): the gallery's manifest always
// opens and names only items whose files are there, every record reads
// whole, and running the action again reaches the uninterrupted result.
class CollectionInstallKill : public CollectionInstall
{
protected:
    // A fresh gallery in its own folder, prepared for the action.
    void Reset(const std::string& folder, const std::string& action)
    {
        Free(g);
        gallery = folder;
        vxtest::makeDirs(gallery);
        CGalleryManifest* empty = BuildTree(L"gallery", {});
        empty->SetManifestPath(Wide(gallery + "/imsmanifest.xml").c_str());
        ASSERT_EQ(empty->SaveInPlace(), S_OK);
        Free(empty);
        g = Open(gallery + "/imsmanifest.xml");
        std::ofstream(gallery + "/notes.txt") << "the user's own";
        if (action != "install")
        {
            ASSERT_EQ(Install(a), S_OK);
            ASSERT_EQ(Install(b), S_OK);
        }
        if (action == "rebuild")
            fs::remove(RecordPath(L"B"));
    }

    HRESULT Run(const std::string& action)
    {
        if (action == "install")
        {
            CGalleryManifest* c = Open(a);
            HRESULT hr = CGalleryInstalledManifest::Install(g, &c, nullptr);
            Free(c);
            return SUCCEEDED(hr) ? g->SaveInPlace() : hr;
        }
        if (action == "uninstall")
            return fs::exists(RecordPath(L"A")) ? Uninstall(L"A") : S_OK; // the record goes last
        return g->RebuildFromInstalledRecords();
    }

    // The saved tree and every file of the gallery but temp files.
    std::string State()
    {
        std::string state = Saved();
        for (const auto& [path, content] : Snapshot(gallery))
        {
            const std::string name = fs::path(path).filename().string();
            if (name[0] == '.' || name.find(".tmp") != std::string::npos || name == "imsmanifest.xml")
                continue;
            state += path.substr(gallery.size()) + "=" + content + "\n";
        }
        return state;
    }

    void CheckWhole(const std::string& what)
    {
        CGalleryManifest* m = nullptr;
        CGalleryManifest::Create(&m);
        ASSERT_EQ(m->Open(Wide(gallery + "/imsmanifest.xml").c_str(), nullptr, false), S_OK) << what;
        std::set<std::wstring> hrefs;
        GalleryCollectHrefs(m, hrefs);
        for (const std::wstring& href : hrefs)
            EXPECT_TRUE(fs::exists(gallery + "/" + std::string(href.begin(), href.end())))
                << what << ": the manifest names a missing item";
        Free(m);
        if (fs::exists(gallery + "/Uninstall"))
            for (const auto& e : fs::directory_iterator(gallery + "/Uninstall"))
            {
                const std::string name = e.path().filename().string();
                if (name.rfind("imsmanifest", 0) != 0 || e.path().extension() != ".xml")
                    continue;
                CGalleryInstalledManifest record;
                EXPECT_EQ(record.Load(CVeltraFilePath(CAtlString(e.path().string().c_str()))), S_OK)
                    << what << ": " << name;
            }
        EXPECT_EQ(vxtest::readFile(gallery + "/notes.txt"), "the user's own") << what;
    }

    std::string a, b;
};

TEST_F(CollectionInstallKill, KillAtAnyPoint)
{
    a = MakeCollection("A", L"A",
                       {{L"org", L"cat", L"a1", L"a1.png", L"", "a1"},
                        {L"org", L"cat", L"a2", L"sub/a2.png", L"", "a2"},
                        {L"org", L"cat", L"shared", L"shared.png", L"", "s"},
                        {L"org", L"catA", L"a3", L"a3.png", L"", "a3"}});
    b = MakeCollection("B", L"B",
                       {{L"org", L"cat", L"b1", L"b1.png", L"", "b1"},
                        {L"org", L"cat", L"shared", L"shared.png", L"", "s"},
                        {L"orgB", L"catB", L"b2", L"b2.png", L"", "b2"}});
    std::mt19937 random(2112);
    int killed = 0;
    for (const std::string action : {"install", "uninstall", "rebuild"})
    {
        Reset(sandbox.root() + "/" + action + "-reference", action);
        ASSERT_TRUE(SUCCEEDED(Run(action))) << action;
        const std::string expected = State();
        for (int n = 0; n < 20; ++n)
        {
            const std::string what = action + " killed at point " + std::to_string(n);
            Reset(sandbox.root() + "/" + action + std::to_string(n), action);
            const bool byHook = n < 10;
            const pid_t pid = fork();
            if (pid == 0)
            {
                if (byHook)
                {
                    g_operationsLeft = n + 1;
                    GallerySetFileOperationHook(KillAtOperation);
                }
                Run(action);
                _exit(0);
            }
            if (!byHook)
            {
                usleep(std::uniform_int_distribution<int>(0, 4000)(random));
                kill(pid, SIGKILL);
            }
            int status = 0;
            waitpid(pid, &status, 0);
            killed += WIFSIGNALED(status) ? 1 : 0;
            CheckWhole(what);
            Free(g);
            g = Open(gallery + "/imsmanifest.xml");
            EXPECT_TRUE(SUCCEEDED(Run(action))) << what;
            EXPECT_EQ(State(), expected) << what;
        }
    }
    EXPECT_GE(killed, 30) << "most runs must be stopped part-way";
}

} // namespace
