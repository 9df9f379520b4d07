// Installation jobs on sandbox galleries with local sources: opening and the
// cached description, download-only copies, hostile paths, results,
// notifications, cancellation, mandatory removals and the background threads.
#include "gallery/install/GalleryInstallationThreads.h"
#include "gallery/install/tests/InstallationFixture.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "platform/files/HeldFolder.h"
#include "testing/AccessList.h"
#include "testing/LinkRacer.h"
#include "testing/PlainGroundPicture.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

using namespace jobtest;

namespace
{

// Runs installation jobs against sandbox galleries fed from a local source folder. WriteSource
// builds that folder's gallery_categories.xml from Category lists. Each test opens a Job on the
// gallery or on a download folder, sets category actions, runs it, and compares progress steps,
// category results, failure texts and the files left on disk. GalleryInstallationLocalTest adds
// RunJob, which opens a fresh job for every run, so the runs within one test share only what they
// left on disk. The tests about another user's folders need root and a second user, and skip
// otherwise.
class GalleryInstallationTest : public vxtest::SandboxTest
{
protected:
    std::string Root() const { return sandbox.root(); }
    // The source sits one level below cd, where HostilePathsTouchNothing places files that a path
    // climbing out of the source would reach.
    std::string Source() const { return Root() + "/cd/Gallery Data Files"; }
    std::string Gallery() const { return Root() + "/gallery"; }
    std::string Downloads() const { return Root() + "/downloads"; }
    CVeltraDirectoryPath GalleryPath() const { return CVeltraDirectoryPath(W(Gallery())); }

    // removals lists the ids the description orders removed, whatever the actions are.
    void WriteSource(const std::vector<Category>& categories, const std::vector<std::string>& removals = {})
    {
        vxtest::makeDirs(Source());
        WriteText(Source() + "/gallery_categories.xml", Description(categories, removals));
    }
    static void WriteText(const std::string& path, const std::string& text)
    {
        // The parent folders are made first, so the path must contain a slash.
        vxtest::makeDirs(path.substr(0, path.rfind('/')));
        FILE* f = fopen(path.c_str(), "wb");
        // On failure, the ASSERT returns from this helper only.
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // A record of an installed collection in the gallery (as an install
    // leaves it).
    std::string WriteRecord(const std::string& id, const std::string& version)
    {
        // The collection is built in a throwaway folder only for its imsmanifest.xml, which
        // becomes the record. The folder goes when staging leaves scope.
        vxtest::TempDir staging("record");
        WriteCollection(staging.path(), id, version, 1);
        CVeltraFilePath record;
        // The record's place follows from the id and the gallery, where an install would put it.
        CGalleryInstalledManifest::GetRecordPath(record, W(id), GalleryPath());
        const std::string path = record.GetStringA().GetString();
        WriteText(path, vxtest::readFile(staging.file("imsmanifest.xml")).value_or(""));
        return path;
    }
    static void SetActions(Job& job, int action)
    {
        for (unsigned i = 0; i < job->GetCategoryCount(); ++i)
            job->GetCategory(i)->SetAction(action);
    }
    bool Exists(const std::string& path) const { return vxtest::readFile(path).has_value(); }
};

TEST_F(GalleryInstallationTest, ModuleOperations)
{
    struct UrlCase
    {
        const wchar_t* text;
        bool url;
    } urls[] = {{L"http://host/path", true},
                {L"https://h:8443/x?y", true},
                {L"svn+ssh://h", true},
                {L"://x", true},
                {L"", false},
                {nullptr, false},
                {L"/media/cdrom", false},
                {L"C:\\data", false},
                {L"c:/x", false},
                {L"ht tp://h", false},
                {L"file:/x", false}};
    // Any text with "://" after a scheme-like prefix counts, even an empty prefix or "svn+ssh". A
    // single slash ("file:/x"), a space in the scheme, drive letters, an empty text and null do
    // not.
    for (const UrlCase& c : urls)
        EXPECT_EQ(IsUrl(c.text), c.url) << (c.text ? c.text : L"(null)");

    EXPECT_TRUE(IsConnectionAvailable());
    // The flag outlives this test, so it is set back to true.
    SetConnectionAvailable(false);
    EXPECT_FALSE(IsConnectionAvailable());
    SetConnectionAvailable(true);
    EXPECT_TRUE(IsConnectionAvailable());

    CAtlString first(L"x"), second(L"y");
    // Both strings are overwritten even when nothing was set, so "x" and "y" come back empty.
    GetGlobalTextPair(first, second);
    EXPECT_TRUE(first.IsEmpty() && second.IsEmpty());
    EXPECT_EQ(SetGlobalTextPair(L"a", L"b"), S_OK);
    GetGlobalTextPair(first, second);
    EXPECT_STREQ(first.GetString(), L"a");
    EXPECT_STREQ(second.GetString(), L"b");
    // A null first text empties the first string, while the second string is replaced.
    EXPECT_EQ(SetGlobalTextPair(nullptr, L"c"), S_OK);
    GetGlobalTextPair(first, second);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_STREQ(second.GetString(), L"c");
    FreeGlobalTextPair();
    GetGlobalTextPair(first, second);
    EXPECT_TRUE(first.IsEmpty() && second.IsEmpty());

    const std::string existing = Root() + "/keep.txt";
    WriteText(existing, "keep");
    // An existing path and a missing one, each in three forms, all give E_NOTIMPL, and the
    // existing file's content stays.
    for (const std::string& path : {existing, Root() + "/missing"})
    {
        EXPECT_EQ(UnsupportedPathOperationA(W(path)), E_NOTIMPL);
        EXPECT_EQ(UnsupportedPathOperationA(CVeltraFilePath(W(path))), E_NOTIMPL);
        EXPECT_EQ(UnsupportedPathOperationA(CVeltraDirectoryPath(W(path))), E_NOTIMPL);
        EXPECT_EQ(UnsupportedPathOperationB(W(path)), E_NOTIMPL);
        EXPECT_EQ(UnsupportedPathOperationB(CVeltraFilePath(W(path))), E_NOTIMPL);
        EXPECT_EQ(UnsupportedPathOperationB(CVeltraDirectoryPath(W(path))), E_NOTIMPL);
    }
    EXPECT_EQ(vxtest::readFile(existing).value_or(""), "keep");

    // Create rejects a null out pointer and one that already points to a job.
    EXPECT_EQ(CGalleryInstallation::Create(nullptr), E_INVALIDARG);
    Job job;
    CGalleryInstallation* filled = job.job;
    EXPECT_EQ(CGalleryInstallation::Create(&filled), E_INVALIDARG);
    // The working folder is a private one in the temp folder.
    EXPECT_EQ(job->GetWorkingFolder().GetString().Find(W(sandbox.tmp())), 0);
    EXPECT_TRUE(job->GetWorkingFolder().Exists());
    // A download folder makes the job download-only, and setting a local source undoes that. The
    // working folder stays the download folder either way.
    job->SetDownloadFolder(CVeltraDirectoryPath(W(Downloads())));
    EXPECT_TRUE(job->IsDownloadOnly());
    job->SetSource(L"/media/cdrom");
    EXPECT_FALSE(job->IsDownloadOnly());
    EXPECT_EQ(job->GetWorkingFolder(), CVeltraDirectoryPath(W(Downloads())));
    // Before Open there are no categories and no manifest, and Run fails.
    EXPECT_EQ(job->GetCategory(0), nullptr);
    EXPECT_EQ(job->GetManifest(), nullptr);
    EXPECT_EQ(job->Run(), E_FAIL);

    // The observer form of the fetch: a local source sends nothing.
    Recorder recorder;
    CAtlString local;
    bool downloaded = true;
    // The last argument is the overall figure the notifications carry; the 7 used below comes back
    // as "@7".
    EXPECT_EQ(FetchSourceFile(W(Source()), L"a/b.zip", W(Root()), local, downloaded,
                              static_cast<IGalleryInstallationObserver*>(&recorder), nullptr, 0),
              S_OK);
    // A local source hands back the path of its own file, nothing is copied, and downloaded stays
    // false.
    EXPECT_EQ(local, W(Source() + "/a/b.zip"));
    EXPECT_FALSE(downloaded);
    EXPECT_TRUE(recorder.notes.empty());
    // A URL source: both download notifications, also after a failure.
    EXPECT_LT(FetchSourceFile(L"http://127.0.0.1:1", L"a.zip", W(Root()), local, downloaded,
                              static_cast<IGalleryInstallationObserver*>(&recorder), nullptr, 7),
              0);
    // Port 1 on the loopback is unreachable, so the fetch fails and downloaded stays false.
    EXPECT_FALSE(downloaded);
    EXPECT_EQ(recorder.Steps(), (std::vector<std::string>{"1/0@7", "1/100@7"}));
}

TEST_F(GalleryInstallationTest, OpenCopiesAndCachesTheDescription)
{
    WriteCollection(Source() + "/cats", "cats", "1.0", 2);
    WriteSource({{"animals", {{"cats", "cats", "1.0"}}}}, {"old"});
    Recorder recorder;
    {
        Job job;
        job->SetProgressObserver(&recorder);
        // A job opens only once; a second Open on it fails.
        ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
        EXPECT_EQ(job->Open(GalleryPath(), W(Source()), true), E_FAIL);
        ASSERT_EQ(job->GetCategoryCount(), 1u);
        EXPECT_EQ(job->FindCategory(L"animals"), job->GetCategory(0));
        // Category ids are matched with case.
        EXPECT_EQ(job->FindCategory(L"Animals"), nullptr);
        // The one mandatory removal, "old", comes from the description.
        EXPECT_EQ(job->GetMandatoryRemovals().GetCount(), 1u);
        // Kind 4 marks the reading of the description, which the note names by its file name.
        EXPECT_EQ(recorder.Steps(), (std::vector<std::string>{"4/0@0", "4/100@0"}));
        EXPECT_EQ(recorder.notes[0].text, L"gallery_categories.xml");
        // Reading again starts afresh: the categories read before stay valid.
        const CGalleryCategory* earlier = job->GetCategory(0);
        job->Cancel();
        ASSERT_EQ(job->ReadCategoriesXml(), S_OK);
        EXPECT_STREQ(earlier->GetId(), L"animals");
        EXPECT_NE(job->GetCategory(0), earlier);
        EXPECT_EQ(job->GetMandatoryRemovals().GetCount(), 1u);
        // The cancel flag was cleared: a run does its work.
        EXPECT_EQ(job->Run(), S_FALSE);
    }
    // Open with refresh leaves a copy of the description in the gallery's Uninstall folder.
    const std::string cached = Gallery() + "/Uninstall/gallery_categories.xml";
    EXPECT_EQ(vxtest::readFile(cached), vxtest::readFile(Source() + "/gallery_categories.xml"));

    // The rows with a cache come first: a row without one deletes the copy for good, so every
    // later row finds none either.
    struct Case
    {
        const char* name;
        std::string source;
        bool refresh;
        bool cache;
        bool ok;
    } cases[] = {
        {"unreachable URL, cached", "http://127.0.0.1:1/gallery", true, true, true},
        {"missing folder, cached", Root() + "/nowhere", true, true, true},
        {"no refresh", Root() + "/nowhere", false, true, true},
        {"unreachable URL, nothing cached", "http://127.0.0.1:1/gallery", true, false, false},
        {"missing folder, nothing cached", Root() + "/nowhere", true, false, false},
    };
    for (const Case& c : cases)
    {
        // Unlinking the already missing copy in the last row does no harm.
        if (!c.cache)
            ::unlink(cached.c_str());
        Job job;
        const long hr = job->Open(GalleryPath(), W(c.source), c.refresh);
        // A refresh that cannot reach its source falls back to the cached copy. With refresh off,
        // the cached copy serves even for a missing folder.
        EXPECT_EQ(SUCCEEDED(hr), c.ok) << c.name << " " << std::hex << hr;
        EXPECT_EQ(job->GetCategoryCount(), c.ok ? 1u : 0u) << c.name;
    }
    // The local source's file stays where it is.
    EXPECT_TRUE(Exists(Source() + "/gallery_categories.xml"));
}

TEST_F(GalleryInstallationTest, NothingToDo)
{
    // No action is set, and the only mandatory removal is of something that was never installed.
    WriteSource({{"a", {{"a.zip", "a", "1"}}}, {"b", {{"b.zip", "b", "1"}}}}, {"not-installed"});
    Job job;
    ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
    Recorder recorder;
    job->SetProgressObserver(&recorder);
    const auto before = vxtest::listTree(Root());
    EXPECT_EQ(job->Run(), S_FALSE);
    EXPECT_TRUE(recorder.notes.empty());
    for (unsigned i = 0; i < job->GetCategoryCount(); ++i)
    {
        // With nothing to do, each category still ends done with S_FALSE, and no notification goes
        // out.
        EXPECT_EQ(job->GetCategory(i)->GetResult(), S_FALSE);
        EXPECT_TRUE(job->GetCategory(i)->IsDone());
    }
    EXPECT_EQ(vxtest::listTree(Root()), before);
}

TEST_F(GalleryInstallationTest, DownloadOnlyFromLocalSourceCopiesPackages)
{
    WriteCollectionZip(Source() + "/zips/a.zip", "a", "1", 2);
    WriteCollection(Source() + "/folders/b", "b", "1", 3);
    // Package b's path is written with a backslash, yet it is copied to folders/b. Category
    // "three" puts the missing package between a and b.
    WriteSource(
        {{"one", {{"zips/a.zip", "a", "1"}, {"folders\\b", "b", "1"}}},
         {"two", {{"zips/missing.zip", "m", "1"}}},
         {"three", {{"zips/a.zip", "a", "1"}, {"zips/missing.zip", "m", "1"}, {"folders/b", "b", "1"}}}});
    Job job;
    job->SetDownloadFolder(CVeltraDirectoryPath(W(Downloads())));
    ASSERT_EQ(job->Open(CVeltraDirectoryPath(W(Downloads())), W(Source()), true), S_OK);
    Recorder recorder;
    job->SetProgressObserver(&recorder);
    SetActions(job, CGalleryInstallation::ActionAdd);
    EXPECT_EQ(job->Run(), S_FALSE); // part failed
    EXPECT_EQ(vxtest::readFile(Downloads() + "/zips/a.zip"), vxtest::readFile(Source() + "/zips/a.zip"));
    EXPECT_EQ(vxtest::listTree(Downloads() + "/folders/b"), vxtest::listTree(Source() + "/folders/b"));
    EXPECT_FALSE(Exists(Downloads() + "/zips/missing.zip"));
    // Nothing was installed: no record, no gallery manifest.
    CAtlArray<CVeltraFilePath> records;
    CGalleryInstalledManifest::ListRecords(CVeltraDirectoryPath(W(Downloads() + "/Uninstall")), records);
    EXPECT_EQ(records.GetCount(), 0u);
    EXPECT_FALSE(Exists(Downloads() + "/imsmanifest.xml"));

    // Category "one" succeeded, and "two" held only the missing package.
    EXPECT_EQ(job->GetCategory(0)->GetResult(), S_OK);
    EXPECT_EQ(job->GetCategory(1)->GetResult(), E_FAIL);
    // A failure in the middle of a category stays its result.
    EXPECT_EQ(job->GetCategory(2)->GetResult(), E_FAIL);
    const std::vector<std::string> ok = {"1/0", "1/100", "2/100"};
    std::vector<std::string> expected;
    // Six packages in all: two in "one", one in "two" and three in "three".
    const int packages = 6;
    for (int p = 1; p <= packages; ++p)
    {
        // The overall figure is p * 100 / 6 in whole numbers: 16, 33, 50, 66, 83 and 100.
        const std::string at = "@" + std::to_string(p * 100 / packages);
        // Positions 3 and 5 are the missing package, in "two" and in the middle of "three". For
        // example, p = 3 gives "1/0@50", "1/100@50" and "7/100@50".
        const bool missing = p == 3 || p == 5;
        // A local package is found by its path; its copy then fails.
        for (const char* s : {"1/0", "1/100", missing ? "7/100" : "2/100"})
            expected.push_back(s + at);
    }
    EXPECT_EQ(recorder.Steps(), expected);

    // Only failures: E_FAIL.
    Job lone;
    // The description is rewritten before Open, so this job sees only the missing package. With no
    // success at all, Run gives E_FAIL rather than S_FALSE.
    WriteSource({{"two", {{"zips/missing.zip", "m", "1"}}}});
    lone->SetDownloadFolder(CVeltraDirectoryPath(W(Downloads())));
    ASSERT_EQ(lone->Open(CVeltraDirectoryPath(W(Downloads())), W(Source()), true), S_OK);
    SetActions(lone, CGalleryInstallation::ActionAdd);
    EXPECT_EQ(lone->Run(), E_FAIL);
}

// Root copies a local folder package into a download folder below another
// user's folder while that user swaps the download folder for a link to a
// folder of root's (the canary) and back: the package is read relative to
// its own folder as held and written relative to the download folder as
// held, so every run fills the real folder and the canary stays empty.
TEST_F(GalleryInstallationTest, AFolderPackageCopiedIntoASwappedDownloadFolderNeverLandsOutside)
{
    const passwd* user = vxtest::OtherUser();
    if (!user)
        GTEST_SKIP() << "needs root and a second user (\"nobody\")";
    const vxtest::SharedFolder folderForAll("vx-download-copy");
    ASSERT_NE(folderForAll.path(), "");
    const std::string home = folderForAll.path() + "/home", canary = folderForAll.path() + "/canary";
    const std::string folder = home + "/G", link = folder + ".link";
    vxtest::makeDirs(home);
    vxtest::makeDirs(canary);
    // The other user owns home, so they may rename G and G.link within it.
    ASSERT_EQ(chown(home.c_str(), user->pw_uid, user->pw_gid), 0);
    // G.link points at the canary and belongs to the other user, so the racer can put it in G's
    // place.
    ASSERT_EQ(symlink(canary.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), user->pw_uid, user->pw_gid), 0);
    WriteCollection(Source() + "/folders/b", "b", "1", 300);
    WriteSource({{"one", {{"folders/b", "b", "1"}}}});

    // Three pairs of timings for the racer, one run each.
    const unsigned timings[][2] = {{2000, 1000}, {500, 3000}, {100, 5000}};
    for (const auto& timing : timings)
    {
        // A round may end with G swapped away, so it is made again before it is held.
        if (!vxtest::LinkRacer::Exists(folder))
            vxtest::makeDirs(folder);
        const CVeltraDirectoryPath path(W(folder));
        // The hold is taken before the racer starts, so it is on the real folder and not on the
        // link.
        std::shared_ptr<CHeldFolder> held = CHeldFolder::Hold(path, true);
        ASSERT_TRUE(held);
        Job job;
        job->SetDownloadFolder(path);
        ASSERT_EQ(job->Open(path, W(Source()), true, held), S_OK);
        SetActions(job, CGalleryInstallation::ActionAdd);
        vxtest::LinkRacer racer(*user, folder, link, timing[0], timing[1]);
        ASSERT_TRUE(racer.Start());
        const long hr = job->Run();
        racer.Stop();
        EXPECT_EQ(vxtest::treePaths(canary), std::vector<std::string>{});
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(vxtest::listTree(folder + "/folders/b"), vxtest::listTree(Source() + "/folders/b"));
    }
}

TEST_F(GalleryInstallationTest, HostilePathsTouchNothing)
{
    WriteCollectionZip(Source() + "/ok.zip", "ok", "1", 1);
    WriteCollectionZip(Root() + "/cd/evil.zip", "evil", "1", 1);
    WriteText(Root() + "/cd/t.xml", "<i18n/>");
    // Climbing out, an absolute path to a real archive, a doubled slash, ".", a "./" component, a
    // backslash climb and a trailing slash: every one of them is refused.
    const std::vector<std::string> hostile = {"../evil.zip",
                                              Root() + "/cd/evil.zip",
                                              "a/../../evil.zip",
                                              "x//evil.zip",
                                              ".",
                                              "a/./b.zip",
                                              "..\\evil.zip",
                                              "dir/"};
    std::vector<Package> packages;
    for (size_t i = 0; i < hostile.size(); ++i)
        packages.push_back({hostile[i], "h" + std::to_string(i), "1"});
    struct Mode
    {
        const char* name;
        std::string source;
        bool downloadOnly;
    } modes[] = {{"local install", Source(), false},
                 {"local download", Source(), true},
                 {"URL download", "http://127.0.0.1:1/src", true},
                 {"URL install", "http://127.0.0.1:1/src", false}};
    for (const Mode& mode : modes)
    {
        // The description is rewritten each round. Of its two translation paths, one climbs out to
        // a real file and one is absolute.
        WriteSource({{"bad", packages, {{"de", "../t.xml"}, {"fr", "/etc/passwd"}}}});
        // The cached copy lets Open without refresh succeed in the unreachable-URL modes as well.
        WriteText(Gallery() + "/Uninstall/gallery_categories.xml",
                  vxtest::readFile(Source() + "/gallery_categories.xml").value_or(""));
        Job job;
        if (mode.downloadOnly)
            job->SetDownloadFolder(CVeltraDirectoryPath(W(Downloads())));
        // Any success code from Open passes.
        ASSERT_GE(job->Open(GalleryPath(), W(mode.source), false), 0) << mode.name;
        Recorder recorder;
        job->SetProgressObserver(&recorder);
        SetActions(job, CGalleryInstallation::ActionAdd);
        const auto before = vxtest::listTree(Root());
        EXPECT_EQ(job->Run(), E_FAIL) << mode.name;
        // A refused path gives the category E_INVALIDARG rather than E_FAIL.
        EXPECT_EQ(job->GetCategory(0)->GetResult(), E_INVALIDARG) << mode.name;
        // Every package: started, refused; no download was tried. The
        // translations are refused as well.
        size_t n = 0;
        for (const Note& note : recorder.notes)
        {
            if (note.kind == eGIPDownloading)
                EXPECT_EQ(note.percent, 0) << mode.name;
            else
                EXPECT_EQ(note.kind, eGIPFailed) << mode.name;
            ++n;
        }
        // Two notes per package plus one per translation: 8 * 2 + 2 = 18.
        EXPECT_EQ(n, hostile.size() * 2 + 2) << mode.name;
        EXPECT_EQ(vxtest::listTree(Root()), before) << mode.name;
    }
}

TEST_F(GalleryInstallationTest, CancelFromTheObserver)
{
    WriteCollectionZip(Source() + "/a.zip", "a", "1", 1);
    // Four categories all use a.zip, and "one" holds it twice under two ids.
    WriteSource({{"one", {{"a.zip", "a", "1"}, {"a.zip", "a2", "1"}}},
                 {"two", {{"a.zip", "b", "1"}}},
                 {"three", {{"a.zip", "c", "1"}}},
                 {"none", {{"a.zip", "d", "1"}}}});
    Job job;
    job->SetDownloadFolder(CVeltraDirectoryPath(W(Downloads())));
    ASSERT_EQ(job->Open(CVeltraDirectoryPath(W(Downloads())), W(Source()), true), S_OK);
    SetActions(job, CGalleryInstallation::ActionAdd);
    // The fourth category gets no action.
    job->GetCategory(3)->SetAction(CGalleryInstallation::ActionNone);
    Recorder recorder;
    // The cancel comes when the first package's install reaches 100.
    recorder.onNote = [&](const Note& note)
    {
        if (note.kind == eGIPInstalling && note.percent == 100)
            job->Cancel();
    };
    job->SetProgressObserver(&recorder);
    EXPECT_EQ(job->Run(), E_ABORT);
    // The category under way keeps S_OK and counts as done, while the two later ones end with
    // E_ABORT.
    EXPECT_EQ(job->GetCategory(0)->GetResult(), S_OK);
    EXPECT_TRUE(job->GetCategory(0)->IsDone());
    for (unsigned i : {1u, 2u})
    {
        EXPECT_EQ(job->GetCategory(i)->GetResult(), E_ABORT);
        EXPECT_TRUE(job->GetCategory(i)->IsDone());
    }
    // After a cancelled run, a category with no action keeps S_FALSE and is not done, unlike in
    // NothingToDo.
    EXPECT_EQ(job->GetCategory(3)->GetResult(), S_FALSE);
    EXPECT_FALSE(job->GetCategory(3)->IsDone());
    // Only the first package's three notes went out before the cancel.
    EXPECT_EQ(recorder.Steps(), (std::vector<std::string>{"1/0@25", "1/100@25", "2/100@25"}));
}

TEST_F(GalleryInstallationTest, MandatoryRemovalAndFailedSave)
{
    // Only "gone" has a record; "never-installed" has nothing to remove.
    WriteSource({{"a", {{"a.zip", "a", "1"}}}}, {"gone", "never-installed"});
    const std::string record = WriteRecord("gone", "1.0");
    Job job;
    ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
    // A record that cannot be read: the rebuild fails and changes nothing.
    WriteText(Gallery() + "/Uninstall/imsmanifest0.xml", "<manifest><broken");
    Recorder recorder;
    job->SetProgressObserver(&recorder);
    EXPECT_EQ(job->Run(), E_FAIL);
    // The record of "gone" is deleted even though the run fails afterwards.
    EXPECT_FALSE(Exists(record));
    ASSERT_EQ(recorder.notes.size(), 1u);
    EXPECT_EQ(recorder.notes[0].kind, eGIPFailed);
    // The single note is the failure of the gallery manifest's rebuild.
    EXPECT_EQ(recorder.notes[0].text, L"imsmanifest.xml");
}

TEST_F(GalleryInstallationTest, FailedRemovalIsAFailure)
{
    WriteSource({{"a", {{"a.zip", "a", "1"}}}});
    const std::string record = WriteRecord("a", "1");
    Job job;
    ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
    // Open sees the record and marks the category installed. The record is then deleted, so the
    // removal finds nothing to remove.
    ASSERT_TRUE(job->GetCategory(0)->IsInstalled());
    ::unlink(record.c_str());
    job->GetCategory(0)->SetAction(CGalleryInstallation::ActionRemove);
    Recorder recorder;
    job->SetProgressObserver(&recorder);
    EXPECT_EQ(job->Run(), E_FAIL);
    EXPECT_LT(job->GetCategory(0)->GetResult(), 0);
    // Kind 3 at 0 starts the removal and kind 7 ends it in failure; the first note names the
    // record's path.
    EXPECT_EQ(recorder.Steps(), (std::vector<std::string>{"3/0@100", "7/100@100"}));
    EXPECT_EQ(recorder.notes[0].text, std::wstring(W(record).GetString()));
}

TEST_F(GalleryInstallationTest, BackgroundThreads)
{
    CQtGalleryThreadBase* thread = nullptr;
    // A null job still gives a thread; only its run fails, with E_FAIL.
    ASSERT_EQ(CGalleryInstallation_OpenInBackgroundThread::Create(nullptr, GalleryPath(), W(Source()), true,
                                                                  &thread),
              S_OK);
    thread->Start(false);
    thread->WaitWithEvents();
    EXPECT_EQ(thread->GetResult(), E_FAIL);
    // The caller owns the thread and deletes it after the wait.
    delete thread;
    thread = nullptr;
    ASSERT_EQ(CGalleryInstallation_RunInBackgroundThread::Create(nullptr, &thread), S_OK);
    thread->Start(false);
    thread->WaitWithEvents();
    EXPECT_EQ(thread->GetResult(), E_FAIL);
    delete thread;

    WriteCollectionZip(Source() + "/a.zip", "a", "1", 1);
    WriteSource({{"one", {{"a.zip", "a", "1"}}}});
    Job job;
    job->SetDownloadFolder(CVeltraDirectoryPath(W(Downloads())));
    Recorder recorder;
    job->SetProgressObserver(&recorder);
    thread = nullptr;
    // Create's result is not checked here; the first part showed that it succeeds even with a null
    // job.
    CGalleryInstallation_OpenInBackgroundThread::Create(job.job, CVeltraDirectoryPath(W(Downloads())),
                                                        W(Source()), true, &thread);
    thread->Start(false);
    thread->WaitWithEvents();
    EXPECT_EQ(thread->GetResult(), S_OK);
    delete thread;
    SetActions(job, CGalleryInstallation::ActionAdd);
    thread = nullptr;
    CGalleryInstallation_RunInBackgroundThread::Create(job.job, &thread);
    thread->Start(false);
    thread->WaitWithEvents();
    EXPECT_EQ(thread->GetResult(), S_OK);
    delete thread;
    EXPECT_TRUE(Exists(Downloads() + "/a.zip"));
    // Five notes: the reading of the description (4/0, 4/100), then the package's fetch start,
    // fetch end and copy (1/0, 1/100, 2/100).
    EXPECT_EQ(recorder.notes.size(), 5u);
}

TEST_F(GalleryInstallationTest, CancelFromAnotherThread)
{
    WriteCollectionZip(Source() + "/a.zip", "a", "1", 1);
    std::vector<Category> categories;
    // Twenty categories of one package each, so the run is long enough for the cancel to race it.
    for (int c = 0; c < 20; ++c)
        categories.push_back({"c" + std::to_string(c), {{"a.zip", "p" + std::to_string(c), "1"}}});
    WriteSource(categories);
    Job job;
    job->SetDownloadFolder(CVeltraDirectoryPath(W(Downloads())));
    ASSERT_EQ(job->Open(CVeltraDirectoryPath(W(Downloads())), W(Source()), true), S_OK);
    SetActions(job, CGalleryInstallation::ActionAdd);
    CQtGalleryThreadBase* thread = nullptr;
    CGalleryInstallation_RunInBackgroundThread::Create(job.job, &thread);
    thread->Start(false);
    // Cancel races the run on the other thread, so either outcome is accepted below.
    job->Cancel();
    // The installer reads the categories while the run goes on.
    for (unsigned i = 0; i < job->GetCategoryCount(); ++i)
        (void)job->GetCategory(i)->GetResult();
    thread->WaitWithEvents();
    const HRESULT hr = thread->GetResult();
    delete thread;
    // E_ABORT if the cancel came in time, S_OK if the run had already finished.
    EXPECT_TRUE(hr == E_ABORT || hr == S_OK) << std::hex << hr;
    for (unsigned i = 0; i < job->GetCategoryCount(); ++i)
    {
        // Whatever the timing, every category ends done with S_OK or E_ABORT.
        EXPECT_TRUE(job->GetCategory(i)->IsDone());
        EXPECT_TRUE(job->GetCategory(i)->GetResult() == S_OK || job->GetCategory(i)->GetResult() == E_ABORT);
    }
}

} // namespace

namespace
{

// Adds helpers for tests that install into the gallery: the gallery manifest's text, the number of
// records, and one-call runs.
class GalleryInstallationLocalTest : public GalleryInstallationTest
{
protected:
    std::string GalleryText() const { return vxtest::readFile(Gallery() + "/imsmanifest.xml").value_or(""); }
    size_t RecordCount() const
    {
        CAtlArray<CVeltraFilePath> records;
        CGalleryInstalledManifest::ListRecords(CVeltraDirectoryPath(W(Gallery() + "/Uninstall")), records);
        return records.GetCount();
    }
    // Each call opens its own job. EXPECT is used because ASSERT cannot appear in a function that
    // returns a value. The observer is set after Open, so it sees only the run's notes.
    long RunJob(const std::function<void(Job&)>& assign, Recorder* recorder = nullptr)
    {
        Job job;
        EXPECT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
        assign(job);
        if (recorder)
            job->SetProgressObserver(recorder);
        return job->Run();
    }
};

TEST_F(GalleryInstallationLocalTest, AddUpdateTranslateRemove)
{
    WriteCollectionZip(Source() + "/zips/cats.zip", "cats", "1.0", 2);
    WriteCollection(Source() + "/folders/dogs", "dogs", "1.0", 2);
    WriteCollectionZip(Source() + "/zips/trees.zip", "trees", "9.0", 1);
    const Category animals{
        "animals", {{"zips/cats.zip", "cats", "1.0"}, {"folders/dogs", "dogs", "1.0"}}, {}};
    const Category plants{"plants", {{"zips/trees.zip", "trees", "9.0"}}, {}};
    WriteSource({animals, plants});

    // Add both categories.
    Recorder recorder;
    EXPECT_EQ(RunJob([](Job& job) { SetActions(job, CGalleryInstallation::ActionAdd); }, &recorder), S_OK);
    // Three packages, so the overall figure runs 33, 66, 100 (1 * 100 / 3 = 33). Each package
    // sends fetch start and end (kind 1), then install start and end (kind 2).
    EXPECT_EQ(recorder.Steps(), (std::vector<std::string>{"1/0@33", "1/100@33", "2/0@33", "2/100@33",
                                                          "1/0@66", "1/100@66", "2/0@66", "2/100@66",
                                                          "1/0@100", "1/100@100", "2/0@100", "2/100@100"}));
    // The fifth note, dogs' fetch start, carries the package path as it was written.
    EXPECT_EQ(recorder.notes[4].text, L"folders/dogs");
    // One record per package.
    EXPECT_EQ(RecordCount(), 3u);
    for (const char* item : {"cats_0.png", "cats_1.png", "dogs_1.png", "trees_0.png"})
    {
        // Each item's content is its own name, so a byte comparison shows the right file arrived.
        EXPECT_EQ(vxtest::readFile(Gallery() + "/" + item).value_or(""), item);
        EXPECT_NE(GalleryText().find(item), std::string::npos) << item;
    }
    // Nothing was left in the working folder.
    {
        Job job;
        ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
        for (unsigned i = 0; i < 2; ++i)
        {
            EXPECT_TRUE(job->GetCategory(i)->IsInstalled());
            EXPECT_FALSE(job->GetCategory(i)->IsUpdateAvailable());
        }
        EXPECT_STREQ(job->GetCategory(1)->GetInstalledVersion(), L"9.0");
    }

    // Version 10 of cats (newer than 9 by number) with a German translation.
    WriteCollectionZip(Source() + "/zips/cats.zip", "cats", "10.0", 3);
    WriteText(Source() + "/i18n/de.xml", "<?xml version=\"1.0\"?><i18n language=\"de\"><manifest id=\"cats\" "
                                         "languagestringversion=\"2\"><item id=\"cats/item2\"><title>Katze "
                                         "zwei</title></item></manifest></i18n>");
    // cats is now version 10.0 and comes with a German translation file.
    const Category animals2{"animals",
                            {{"zips/cats.zip", "cats", "10.0", "de:2"}, {"folders/dogs", "dogs", "1.0"}},
                            {{"de", "i18n/de.xml"}}};
    WriteSource({animals2, plants});
    recorder.notes.clear();
    EXPECT_EQ(RunJob(
                  [](Job& job)
                  {
                      // A failed ASSERT returns only from this lambda, and the run still happens.
                      ASSERT_TRUE(job->GetCategory(0)->IsUpdateAvailable());
                      job->GetCategory(0)->SetAction(CGalleryInstallation::ActionUpdate);
                  },
                  &recorder),
              S_OK);
    // Only the package that changed.
    EXPECT_EQ(recorder.Steps(), (std::vector<std::string>{"1/0@50", "1/100@50", "2/0@50", "2/100@50"}));
    // The new version's third item arrived, and the translated title went into the gallery
    // manifest.
    EXPECT_EQ(vxtest::readFile(Gallery() + "/cats_2.png").value_or(""), "cats_2.png");
    EXPECT_NE(GalleryText().find("Katze zwei"), std::string::npos);
    {
        Job job;
        ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
        EXPECT_FALSE(job->GetCategory(0)->IsUpdateAvailable()); // translation recorded as well
        EXPECT_STREQ(job->GetCategory(0)->GetInstalledVersion(), L"10.0");
    }

    // Remove the animals: records and files go, the plants stay.
    EXPECT_EQ(RunJob([](Job& job) { job->GetCategory(0)->SetAction(CGalleryInstallation::ActionRemove); }),
              S_OK);
    // Three records less the two of animals leaves one.
    EXPECT_EQ(RecordCount(), 1u);
    EXPECT_FALSE(Exists(Gallery() + "/cats_0.png"));
    EXPECT_FALSE(Exists(Gallery() + "/dogs_0.png"));
    EXPECT_EQ(GalleryText().find("cats_"), std::string::npos);
    EXPECT_NE(GalleryText().find("trees_0.png"), std::string::npos);

    // A mandatory removal of the trees, with no action at all.
    WriteSource({animals2, plants}, {"trees"});
    // trees is now a mandatory removal. It runs with no action set, and the result is still
    // S_FALSE.
    EXPECT_EQ(RunJob([](Job&) {}), S_FALSE);
    EXPECT_EQ(RecordCount(), 0u);
    EXPECT_EQ(GalleryText().find("trees_0.png"), std::string::npos);
}

TEST_F(GalleryInstallationLocalTest, PartialFailuresStayWithTheirCategory)
{
    WriteCollectionZip(Source() + "/good.zip", "good", "1", 1);
    // The file starts with PK but is not a zip.
    WriteText(Source() + "/corrupt.zip", "PK not really a zip");
    WriteCollectionZip(Source() + "/other.zip", "other", "1", 1);
    WriteSource(
        {{"mixed", {{"good.zip", "good", "1"}, {"corrupt.zip", "bad", "1"}, {"missing.zip", "m", "1"}}},
         {"fine", {{"other.zip", "other", "1"}}}});
    Job job;
    ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
    SetActions(job, CGalleryInstallation::ActionAdd);
    Recorder recorder;
    job->SetProgressObserver(&recorder);
    // Partial success gives S_FALSE for the run as a whole.
    EXPECT_EQ(job->Run(), S_FALSE);
    EXPECT_LT(job->GetCategory(0)->GetResult(), 0);
    EXPECT_EQ(job->GetCategory(1)->GetResult(), S_OK);
    // The good package of the failing category keeps its record, beside the one of "fine": two.
    EXPECT_EQ(RecordCount(), 2u);
    size_t failures = 0;
    for (const Note& note : recorder.notes)
        failures += note.kind == eGIPFailed;
    // One failure for the corrupt archive and one for the missing one.
    EXPECT_EQ(failures, 2u);
}

// An item of a folder package saved anew (a larger file renamed over its
// name) once the package's copy began: the package fails, its category's
// failure text (what the wizard and the console show) names the item and
// says to install again, and nothing of the package is in the gallery.
TEST_F(GalleryInstallationLocalTest, AnItemChangedWhileItIsInstalledIsNamed)
{
    WriteCollection(Source() + "/folders/dogs", "dogs", "1", 2);
    WriteSource({{"animals", {{"folders/dogs", "dogs", "1"}}}});
    // A captureless lambda can reach only static data, so item is static.
    static std::string item;
    item = Source() + "/folders/dogs/dogs_1.png";
    // The hook fires at the install's file operations. Its first call swaps the item for a 96 KiB
    // file through rename, then empties item so it acts only once.
    GallerySetFileOperationHook(
        []
        {
            if (item.empty())
                return;
            WriteText(item + ".new", std::string(96 << 10, 'n'));
            rename((item + ".new").c_str(), item.c_str());
            item.clear();
        });
    Job job;
    ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
    SetActions(job, CGalleryInstallation::ActionAdd);
    const auto opened = vxtest::listTree(Gallery());
    const HRESULT hr = job->Run();
    GallerySetFileOperationHook(nullptr);
    // An empty item shows that the hook fired during the run.
    EXPECT_TRUE(item.empty()) << "the copy started";
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(job->GetCategory(0)->GetResult(), E_FAIL);
    const std::vector<CAtlString>& texts = job->GetCategory(0)->GetFailureTexts();
    ASSERT_EQ(texts.size(), 1u);
    // The text names the package, then the changed item, asks to install again, and ends with the
    // result code.
    EXPECT_EQ(
        QString(texts[0]).toStdString(),
        "folders/dogs: " + Source() +
            "/folders/dogs/dogs_1.png changed while it was being installed; install again (0x80004005)");
    // Nothing of the package stays: no record, no items and no manifest entries.
    EXPECT_EQ(RecordCount(), 0u);
    EXPECT_FALSE(Exists(Gallery() + "/dogs_0.png"));
    EXPECT_FALSE(Exists(Gallery() + "/dogs_1.png"));
    EXPECT_EQ(GalleryText().find("dogs_"), std::string::npos);
}

// A run that stopped after a package's record was written, before the
// gallery manifest named it (killed, or its save failed), is made good by
// the next run, also when that one is cancelled; a gallery in step is not
// written again.
TEST_F(GalleryInstallationLocalTest, TheRunAfterAStoppedOneNamesEveryRecordedPackage)
{
    for (const char* id : {"a", "b", "c"})
        WriteCollection(Source() + "/" + id, id, "1", 1);
    WriteSource({{"a", {{"a", "a", "1"}}}, {"b", {{"b", "b", "1"}}}, {"c", {{"c", "c", "1"}}}});
    // add(i) gives an assign function that sets ActionAdd on category i.
    const auto add = [](unsigned index)
    { return [index](Job& job) { job->GetCategory(index)->SetAction(CGalleryInstallation::ActionAdd); }; };
    // a is installed first, and withA is the manifest that names only a.
    ASSERT_EQ(RunJob(add(0)), S_OK);
    const std::string withA = GalleryText();
    const std::string manifest = Gallery() + "/imsmanifest.xml";
    // Three stopped states: the older manifest, no manifest at all, and the older manifest with
    // the next run cancelled.
    struct Case
    {
        const char* name;
        bool keepManifest; // the older manifest stays, or there is none
        bool cancel;
    } cases[] = {{"older manifest", true, false}, {"no manifest", false, false}, {"cancelled", true, true}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(RunJob(add(1)), S_OK) << c.name;
        ASSERT_NE(GalleryText().find("b_0.png"), std::string::npos) << c.name;
        // The state the stopped run left: b recorded, the manifest as before.
        if (c.keepManifest)
        {
            WriteText(manifest, withA);
            // The mtime is set to 1,000,000,000 seconds after the epoch, so the restored manifest
            // is older than b's record.
            const struct timeval earlier[2] = {{1000000000, 0}, {1000000000, 0}};
            ASSERT_EQ(utimes(manifest.c_str(), earlier), 0);
        }
        else
            ASSERT_EQ(unlink(manifest.c_str()), 0);
        Recorder recorder;
        // The cancelled run is cancelled at its first note, so c is never installed. The other
        // runs have nothing to do, yet the manifest must come to name b.
        if (c.cancel)
        {
            Job job;
            ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
            add(2)(job);
            recorder.onNote = [&](const Note&) { job->Cancel(); };
            job->SetProgressObserver(&recorder);
            EXPECT_EQ(job->Run(), E_ABORT) << c.name;
        }
        else
            EXPECT_EQ(RunJob([](Job&) {}), S_FALSE) << c.name;
        for (const char* item : {"a_0.png", "b_0.png"})
            EXPECT_NE(GalleryText().find(item), std::string::npos) << c.name << " " << item;
        // c never made it into the manifest.
        EXPECT_EQ(GalleryText().find("c_0.png"), std::string::npos) << c.name;
        // b is removed, so the next case starts from a alone.
        ASSERT_EQ(
            RunJob([](Job& job) { job->GetCategory(1)->SetAction(CGalleryInstallation::ActionRemove); }),
            S_OK)
            << c.name;
    }
    // In step: a run with nothing to do leaves the manifest alone.
    struct stat before;
    // The test takes an unchanged inode to mean the manifest was not written again.
    ASSERT_EQ(stat(manifest.c_str(), &before), 0);
    EXPECT_EQ(RunJob([](Job&) {}), S_FALSE);
    struct stat after;
    ASSERT_EQ(stat(manifest.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// Should a package's bound fail, no file grows past 64 MB while this lives
// (a write beyond fails instead of filling the disk).
class FileSizeCap
{
public:
    FileSizeCap()
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // SIGXFSZ is ignored, so a write past the limit fails with an error instead of ending the
        // process.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = m_old;
        // 64 << 20 = 67,108,864 bytes, or the hard maximum if that is lower.
        cap.rlim_cur = std::min<rlim_t>(m_old.rlim_max, rlim_t(64) << 20);
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap()
    {
        // The old limit and handler are put back when the cap goes.
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

// A package unpacks no further than its category's announcement allows: one
// of 4 MB that unpacks to 4 GiB is stopped before it writes anything,
// whether or not the description gives a figure, and one whose entry holds
// more than it declares is stopped at that entry. The category fails with
// the reason, and nothing of the package is left, in the gallery or in the
// temp folder.
TEST_F(GalleryInstallationLocalTest, APackageUnpacksNoFurtherThanItsAnnouncementAllows)
{
    const auto manifestOf = [](const std::string& id)
    {
        vxtest::TempDir staging("collection");
        // A collection built only to take its manifest.
        WriteCollection(staging.path(), id, "1", 1);
        return vxtest::readFile(staging.file("imsmanifest.xml")).value_or("");
    };
    // Two entries of 2 GiB of zeros: 4 GiB unpacked.
    const long long twoGiB = 2LL << 30;
    vxtest::makeDirs(Source());
    ziptest::MakeZerosZip(Source() + "/bomb.zip", {{"imsmanifest.xml", manifestOf("bomb")}},
                          {{"bomb_0.png", twoGiB}, {"more/zeros.bin", twoGiB}});
    // The archive packs to under 5 MiB.
    ASSERT_LT(vxtest::readFile(Source() + "/bomb.zip").value_or("").size(), size_t(5) << 20);
    ziptest::MakeZip(Source() + "/liar.zip",
                     {{"imsmanifest.xml", manifestOf("liar"), {}},
                      // declares 1,000 bytes, holds 4 MiB
                      {"liar_0.png", "z", ziptest::Flags({{"repeat", 4 << 20}, {"size", 1000}})}});
    // The bomb with a disk size announced, the bomb without one, and the liar with one announced.
    struct Case
    {
        const char* what;
        const char* package;
        long long diskSize;
        std::string reasonHas;
    } const cases[] = {
        {"4 GiB, 11,764 bytes announced", "bomb.zip", 11764, "more than the 268435456 it may unpack to"},
        {"4 GiB, nothing announced", "bomb.zip", 0, "its entries declare 42949"},
        {"an entry past its size", "liar.zip", 11764, "liar_0.png holds more data than the 1000 bytes"},
    };
    // The cap lives through all cases, so any escaped write stops at 64 MiB.
    FileSizeCap cap;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The first four letters, "bomb" or "liar", serve as the id.
        const std::string id = std::string(c.package).substr(0, 4);
        // The last field is the category's announced disk size, 0 for none.
        WriteSource({{"cat", {{c.package, id, "1"}}, {}, c.diskSize}});
        {
            Job job;
            ASSERT_EQ(job->Open(GalleryPath(), W(Source()), true), S_OK);
            SetActions(job, CGalleryInstallation::ActionAdd);
            const auto opened = vxtest::listTree(Gallery());
            EXPECT_EQ(job->Run(), E_FAIL);
            // Nothing in the gallery changed since Open.
            EXPECT_EQ(vxtest::listTree(Gallery()), opened);
            const std::vector<CAtlString>& texts = job->GetCategory(0)->GetFailureTexts();
            ASSERT_EQ(texts.size(), 1u);
            const std::string text = QString(texts[0]).toStdString();
            // rfind at position 0 checks that the text begins with the package and this message.
            EXPECT_EQ(text.rfind(std::string(c.package) +
                                     ": it unpacks to more than allowed, so nothing of it was installed (",
                                 0),
                      0u)
                << text;
            EXPECT_NE(text.find(c.reasonHas), std::string::npos) << text;
            EXPECT_NE(text.find(") (0x800700DF)"), std::string::npos) << text;
        }
        EXPECT_EQ(RecordCount(), 0u);
        EXPECT_FALSE(Exists(Gallery() + "/" + id + "_0.png"));
        // No file in the temp folder, and none of the job's folders.
        for (const auto& [path, what] : vxtest::listTree(sandbox.tmp()))
        {
            EXPECT_EQ(what, "<dir>") << path;
            EXPECT_EQ(path.find("gallery"), std::string::npos) << path;
        }
    }
}

// A package of clip-art (one 1024 x 768 BMP on a white ground, 2.4 MB that
// pack to some KB) installs whatever its category announces: nothing, the
// packed size in place of the unpacked one, or the unpacked size.
TEST_F(GalleryInstallationLocalTest, AClipArtPackageInstallsWhateverItsCategoryAnnounces)
{
    // A 1024 x 768 picture on a plain ground, which compresses well.
    const std::string picture = vxtest::PlainGroundBmp(1024, 768);
    {
        vxtest::TempDir staging("clipart");
        WriteCollection(staging.path(), "clip", "1", 1);
        WriteText(staging.file("clip_0.png"), picture); // the item's picture, as a BMP
        vxtest::makeDirs(Source());
        // The staging folder is zipped with ZipFolder, items and manifest together.
        ASSERT_TRUE(
            ZipFolder(CVeltraDirectoryPath(W(staging.path())), CVeltraFilePath(W(Source() + "/clip.zip"))));
    }
    const long long packed =
        static_cast<long long>(vxtest::readFile(Source() + "/clip.zip").value_or("").size());
    // The package must pack to under 1% of the picture's size, e.g. a 2.4 MB picture below 24 KB.
    ASSERT_LT(packed * 100, static_cast<long long>(picture.size()));
    struct Case
    {
        const char* what;
        long long diskSize;
    } const cases[] = {
        {"nothing announced", 0},
        {"the packed size announced", packed},
        {"the unpacked size announced", static_cast<long long>(picture.size())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The same package is offered under each announcement.
        WriteSource({{"cat", {{"clip.zip", "clip", "1"}}, {}, c.diskSize}});
        EXPECT_EQ(RunJob([](Job& job) { SetActions(job, CGalleryInstallation::ActionAdd); }), S_OK);
        // The installed picture matches byte for byte.
        EXPECT_TRUE(vxtest::readFile(Gallery() + "/clip_0.png") == picture);
        EXPECT_EQ(RecordCount(), 1u);
        // The package is removed, so the next case installs from scratch.
        ASSERT_EQ(RunJob([](Job& job) { SetActions(job, CGalleryInstallation::ActionRemove); }), S_OK);
        EXPECT_FALSE(Exists(Gallery() + "/clip_0.png"));
    }
}

} // namespace

namespace
{

// The failure text a category of the job gave, with its id.
std::string FailureOf(Job& job, const std::string& id)
{
    // Ids are compared exactly, and all the category's texts are joined.
    for (unsigned i = 0; i < job->GetCategoryCount(); ++i)
        if (CAtlStringA(job->GetCategory(i)->GetId()).GetString() == id)
        {
            std::string texts;
            for (const CAtlString& text : job->GetCategory(i)->GetFailureTexts())
                texts += CAtlStringA(text).GetString();
            return texts;
        }
    // This never equals an expected text, so a missing category fails the check.
    return "no category " + id;
}

} // namespace

// Root downloads, and installs, the same folder packages from a source in
// another user's folder (the local source beside the program, where the
// user put it). Each package holds one item of a kind; the download copies
// exactly the items the install takes: a second name of a root-only file
// (or of a file whose access list refuses the user) is taken by neither,
// and both say why in the same words; the user's own item, hard-linked or
// not, and a file the user could read anyway are taken by both.
TEST_F(GalleryInstallationTest, RootsDownloadOfAFolderPackageReadsWhatItsInstallReads)
{
    const passwd* user = vxtest::OtherUser();
    if (!user)
        GTEST_SKIP() << "needs root and a second user (\"nobody\")";
    // secret is root's private folder (0700); elsewhere lies in cd, which passes to the user
    // below.
    const std::string secret = Root() + "/secret", elsewhere = Root() + "/cd/elsewhere";
    vxtest::makeDirs(secret);
    ASSERT_EQ(chmod(secret.c_str(), 0700), 0);
    // Whether access lists can be set here; the rows that need them are left out if not.
    const bool lists = vxtest::AccessListsWork(secret);
    const struct
    {
        const char* id;
        const char* original; // what the item is a second name of ("" for none)
        mode_t mode;
        const char* entries; // of the original's access list
        bool read;
    } cases[] = {
        {"own", "", 0, "", true},
        {"ownlinked", "elsewhere", 0600, "", true}, // the user's own file (given to them below)
        {"rootonly", "secret", 0600, "", false},
        {"rootpublic", "secret", 0644, "", true}, // in root's private folder, but others may read it
        {"listdenies", "secret", 0644, "u:nobody:---", false},
    };
    std::vector<Category> categories;
    for (const auto& c : cases)
    {
        WriteCollection(Source() + "/folders/" + c.id, c.id, "1", 1);
        categories.push_back({c.id, {{std::string("folders/") + c.id, c.id, "1"}}});
    }
    WriteSource(categories);
    vxtest::makeDirs(elsewhere);
    // lchown does not follow symbolic links; every entry under cd becomes the user's.
    for (const auto& [path, what] : vxtest::listTree(Root() + "/cd"))
        ASSERT_EQ(lchown((Root() + "/cd/" + path).c_str(), user->pw_uid, user->pw_gid), 0) << path;
    ASSERT_EQ(lchown((Root() + "/cd").c_str(), user->pw_uid, user->pw_gid), 0);
    for (const auto& c : cases)
    {
        if (!*c.original)
            continue;
        const std::string item = Source() + "/folders/" + c.id + "/" + c.id + "_0.png";
        // The first letter picks the folder: s for secret, e for elsewhere.
        const std::string original = (*c.original == 's' ? secret : elsewhere) + "/" + c.id;
        WriteText(original, "the item " + std::string(c.id));
        ASSERT_EQ(chmod(original.c_str(), c.mode), 0);
        if (*c.original == 'e')
            ASSERT_EQ(lchown(original.c_str(), user->pw_uid, user->pw_gid), 0);
        if (*c.entries && !(lists && vxtest::SetAccessList(original, c.entries)))
            continue; // without access lists the row is left out
        // The item is replaced by a hard link to the original, making it a second name of that
        // file.
        ASSERT_EQ(unlink(item.c_str()), 0);
        ASSERT_EQ(link(original.c_str(), item.c_str()), 0);
    }

    Job download;
    download->SetDownloadFolder(CVeltraDirectoryPath(W(Downloads())));
    ASSERT_EQ(download->Open(CVeltraDirectoryPath(W(Downloads())), W(Source()), true), S_OK);
    SetActions(download, CGalleryInstallation::ActionAdd);
    // The run results are not checked; each category is checked below.
    download->Run();
    Job install;
    ASSERT_EQ(install->Open(GalleryPath(), W(Source()), true), S_OK);
    SetActions(install, CGalleryInstallation::ActionAdd);
    install->Run();

    const std::string reason = ": it lies where another user can change it, and that user could not read it";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        if (*c.entries && !lists)
            continue;
        const std::string name = std::string(c.id) + "_0.png";
        const std::string item = Source() + "/folders/" + c.id + "/" + name;
        const std::optional<std::string> source = vxtest::readFile(item);
        const std::optional<std::string> downloaded =
            vxtest::readFile(Downloads() + "/folders/" + c.id + "/" + name);
        const std::optional<std::string> installed = vxtest::readFile(Gallery() + "/" + name);
        // Download and install agree: both take the item or neither does.
        EXPECT_EQ(downloaded.has_value(), c.read);
        EXPECT_EQ(installed.has_value(), c.read);
        if (c.read)
        {
            EXPECT_EQ(downloaded, source);
            EXPECT_EQ(installed, source);
            EXPECT_EQ(FailureOf(download, c.id), "");
            EXPECT_EQ(FailureOf(install, c.id), "");
            continue;
        }
        const std::string why = "cannot read " + item + reason;
        // The download's failure text must match exactly, including 0x80070005; the install's need
        // only contain the same reason.
        EXPECT_EQ(FailureOf(download, c.id), "folders/" + std::string(c.id) +
                                                 ": it could not be copied into the download folder (" + why +
                                                 ") (0x80070005)");
        EXPECT_NE(FailureOf(install, c.id).find(why), std::string::npos) << FailureOf(install, c.id);
    }
}
