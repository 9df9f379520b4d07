/*
 * Tests the gallery's registry entries against real settings files in a sandbox. The entry
 * operations are load, save, delete, enumerate, lookup by name or manifest, and host extraction
 * from identifiers. The fixture points the registry at a default store and maps it to a user file
 * and a machine file, so tests can compare exact file contents. Setup data is written with the raw
 * registry API, so each function under test reads values it did not write itself. One test runs a
 * copy of this program as an unprivileged user to see where machine entries go when the machine
 * file is not writable.
 */
#include "gallery/model/startup/GalleryRegistryEntries.h"

#include "gallery/model/GalleryIdentifierBase.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

const CAtlString kGallery(L"Gallery");
const CAtlString kDedi(L"DediVozadir");
const CAtlString kPersonal(L"PersonalDediVozadir");
const CAtlString kGuid(L"5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F");

// Converts to std::string so gtest can compare values and print readable failures.
std::string str(const CAtlString& s)
{
    return QString(s).toStdString();
}

// Group and name are joined with backslashes, so a name that holds a separator would address a
// different key. The refusal test relies on exactly that.
CAtlString EntryKey(const CAtlString& group, const CAtlString& name)
{
    return CAtlString(L"Software\\Veltra Technologies Inc.\\Gallery\\") + group + L"\\" + name;
}

// Sets only group, name and manifest; every other field keeps its default.
CGalleryRegistryEntry MakeEntry(const CAtlString& group, const CAtlString& name, const wchar_t* manifest)
{
    CGalleryRegistryEntry e;
    e.Group = group;
    e.Name = name;
    e.ImsManifestXml = manifest;
    return e;
}

class GalleryRegistryEntriesTest : public vxtest::SandboxTest
{
protected:
    // The installer keeps the gallery's settings in the lesson program's store.
    GalleryRegistryEntriesTest() { RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora"); }
    // Resets the default store to empty values, so later tests do not inherit this store.
    ~GalleryRegistryEntriesTest() override { RegistrySetDefaultStore(CAtlString(), CAtlString()); }

    // The user file sits under the sandbox's config home, and the machine file under its config
    // dirs, both in the same folder and file name.
    std::string userFile() const { return sandbox.configHome() + "/Veltra Technologies/Veltra Pagora.conf"; }
    std::string machineFile() const
    {
        return sandbox.configDirs() + "/Veltra Technologies/Veltra Pagora.conf";
    }
    // readFile yields no value when the file is absent, so EXPECT_FALSE(user()) means no user file
    // was created at all.
    std::optional<std::string> user() const { return vxtest::readFile(userFile()); }
    std::optional<std::string> machine() const { return vxtest::readFile(machineFile()); }

    static void Write(RegistryRoot root, const CAtlString& group, const CAtlString& name,
                      const wchar_t* value, const wchar_t* text)
    {
        // ASSERT here leaves only this helper, but the failure is still recorded for the test.
        ASSERT_EQ(0, RegistryWriteString(root, EntryKey(group, name), value, text, kGallery));
    }
};

// An entry is usable with a manifest, or with both metadata and a program. A value made only of
// the one character the cases call Nil counts as absent for usability.
TEST_F(GalleryRegistryEntriesTest, AnEntryIsUsableWithAManifestOrWithMetadataAndAProgram)
{
    struct Case
    {
        const wchar_t* name;
        const wchar_t* manifest;
        const wchar_t* metadata;
        const wchar_t* app;
        HRESULT result;
    } cases[] = {
        {L"ManifestOnly", L"/g/imsmanifest.xml", nullptr, nullptr, S_OK},
        {L"MetadataAndApp", nullptr, L"/g/metadata.xml", L"/usr/bin/tool", S_OK},
        {L"AppOnly", nullptr, nullptr, L"/usr/bin/tool", S_FALSE},
        {L"MetadataOnly", nullptr, L"/g/metadata.xml", nullptr, S_FALSE},
        {L"NilManifest", L"\xFEFF", nullptr, L"/usr/bin/tool", S_FALSE},
        {L"NilApp", nullptr, L"/g/metadata.xml", L"\xFEFF", S_FALSE},
        {L"Missing", nullptr, nullptr, nullptr, S_FALSE},
    };
    // All cases are written first, under separate names in one group, so each load runs with its
    // neighbours present.
    for (const Case& c : cases)
    {
        if (c.manifest)
            Write(RegistryRootMachine, L"ToolsMenu", c.name, L"ImsManifestXml", c.manifest);
        if (c.metadata)
            Write(RegistryRootMachine, L"ToolsMenu", c.name, L"MetadataXml", c.metadata);
        if (c.app)
            Write(RegistryRootMachine, L"ToolsMenu", c.name, L"AppPath", c.app);
    }
    // e starts with stale Args and Enabled set to true. The checks below show that loading resets
    // fields that are not stored, even when the result is S_FALSE.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(str(c.name));
        CGalleryRegistryEntry e;
        e.Args = L"stale";
        e.Enabled = true;
        EXPECT_EQ(c.result, LoadGalleryRegistryEntry(e, L"ToolsMenu", c.name));
        // Filled either way; absent values read as their defaults.
        EXPECT_EQ("ToolsMenu", str(e.Group));
        EXPECT_EQ(str(c.name), str(e.Name));
        // The Nil values read back exactly as stored; only the usability rule ignores them.
        EXPECT_EQ(str(c.manifest ? c.manifest : L""), str(e.ImsManifestXml));
        EXPECT_EQ(str(c.metadata ? c.metadata : L""), str(e.MetadataXml));
        EXPECT_EQ(str(c.app ? c.app : L""), str(e.AppPath));
        EXPECT_EQ("", str(e.Args));
        EXPECT_FALSE(e.Enabled);
    }
}

// A team group goes to the machine file and a personal group to the user file. All five values are
// written, including empty ones, and the first key component becomes the section heading. Spaces
// in the key appear as %20, quotes in values are escaped with a backslash, and Enabled is stored
// as 0 or 1.
TEST_F(GalleryRegistryEntriesTest, SavingWritesTheMachineOrTheUserFileByteForByte)
{
    CGalleryRegistryEntry team = MakeEntry(kDedi, kGuid, L"/srv/gallery/imsmanifest.xml");
    team.Args = L"-open \"%HREF%\"";
    EXPECT_EQ(S_OK, SaveGalleryRegistryEntry(team));
    EXPECT_EQ(std::optional<std::string>(
                  "[Software]\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\DediVozadir\\5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F\\"
                  "AppPath=\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\DediVozadir\\5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F\\"
                  "Args=-open \\\"%HREF%\\\"\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\DediVozadir\\5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F\\"
                  "Enabled=0\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\DediVozadir\\5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F\\"
                  "ImsManifestXml=/srv/gallery/imsmanifest.xml\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\DediVozadir\\5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F\\"
                  "MetadataXml=\n"),
              machine());
    // Saving a team entry leaves the user file uncreated.
    EXPECT_FALSE(user());

    CGalleryRegistryEntry mine = MakeEntry(kPersonal, L"MINE", L"/home/u/My Content/imsmanifest.xml");
    mine.Enabled = true;
    // IsPersonal depends on the group: kPersonal gives true and kDedi false.
    EXPECT_TRUE(mine.IsPersonal());
    EXPECT_FALSE(team.IsPersonal());
    EXPECT_EQ(S_OK, SaveGalleryRegistryEntry(mine));
    EXPECT_EQ(std::optional<std::string>(
                  "[Software]\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\PersonalDediVozadir\\MINE\\AppPath=\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\PersonalDediVozadir\\MINE\\Args=\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\PersonalDediVozadir\\MINE\\Enabled=1\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\PersonalDediVozadir\\MINE\\"
                  "ImsManifestXml=/home/u/My Content/imsmanifest.xml\n"
                  "Veltra%20Technologies%20Inc.\\Gallery\\PersonalDediVozadir\\MINE\\"
                  "MetadataXml=\n"),
              user());

    // Reloading the team entry gives back the saved Args, quotes included, and the manifest.
    CGalleryRegistryEntry back;
    EXPECT_EQ(S_OK, LoadGalleryRegistryEntry(back, kDedi, kGuid));
    EXPECT_EQ(str(team.Args), str(back.Args));
    EXPECT_EQ(str(team.ImsManifestXml), str(back.ImsManifestXml));
    EXPECT_FALSE(back.Enabled);
}

// A stored Enabled of 5 loads as true, and saving it again writes 1.
TEST_F(GalleryRegistryEntriesTest, AnyNonZeroEnabledLoadsAsTrueAndSavesAsOne)
{
    Write(RegistryRootMachine, kDedi, kGuid, L"ImsManifestXml", L"/g/imsmanifest.xml");
    ASSERT_EQ(0, RegistryWriteInteger(RegistryRootMachine, EntryKey(kDedi, kGuid), L"Enabled", 5, kGallery));
    CGalleryRegistryEntry e;
    ASSERT_EQ(S_OK, LoadGalleryRegistryEntry(e, kDedi, kGuid));
    EXPECT_TRUE(e.Enabled);
    ASSERT_EQ(S_OK, SaveGalleryRegistryEntry(e));
    ASSERT_TRUE(machine());
    EXPECT_NE(std::string::npos, machine()->find("\\Enabled=1\n"));
}

// Deleting removes the entry's key and everything below it, such as Deeper\Value, from both files.
// The OTHER entry in the same group survives. The user file is left existing but empty rather than
// removed.
TEST_F(GalleryRegistryEntriesTest, DeletingRemovesTheEntryFromBothFilesAndNothingElse)
{
    const CAtlString other(L"OTHER");
    Write(RegistryRootMachine, kDedi, kGuid, L"ImsManifestXml", L"/a/imsmanifest.xml");
    Write(RegistryRootMachine, kDedi, other, L"ImsManifestXml", L"/b/imsmanifest.xml");
    // A machine entry that an unprivileged run stored in the user file.
    Write(RegistryRootUser, kDedi, kGuid, L"ImsManifestXml", L"/a/imsmanifest.xml");
    Write(RegistryRootUser, kDedi, kGuid, L"Deeper\\Value", L"x");

    EXPECT_EQ(S_OK, DeleteGalleryRegistryEntry(MakeEntry(kDedi, kGuid, L"")));
    EXPECT_EQ(
        std::optional<std::string>(
            "[Software]\n"
            "Veltra%20Technologies%20Inc.\\Gallery\\DediVozadir\\OTHER\\ImsManifestXml=/b/imsmanifest.xml\n"),
        machine());
    EXPECT_EQ(std::optional<std::string>(""), user());

    CAtlArray<CGalleryRegistryEntry> entries;
    EXPECT_EQ(S_OK, EnumGalleryRegistryEntries(kDedi, entries));
    ASSERT_EQ(1u, entries.GetCount());
    EXPECT_EQ("OTHER", str(entries[0].Name));
}

// A plain file stands where the store's folder should be, so neither the user file nor the machine
// file can be created.
TEST_F(GalleryRegistryEntriesTest, ASettingsFileThatCannotBeWrittenIsReported)
{
    // A file where the store's folder belongs: neither settings file can be made.
    for (const std::string& folder : {sandbox.configHome(), sandbox.configDirs()})
    {
        ASSERT_TRUE(vxtest::makeDirs(folder));
        FILE* f = fopen((folder + "/Veltra Technologies").c_str(), "w");
        ASSERT_TRUE(f);
        fclose(f);
    }
    for (const CAtlString& group : {kPersonal, kDedi})
    {
        SCOPED_TRACE(str(group));
        const CGalleryRegistryEntry e = MakeEntry(group, kGuid, L"/g/imsmanifest.xml");
        // Saving fails with E_FAIL for a personal group, which targets the user file, and for a
        // team group, which targets the machine file.
        EXPECT_EQ(E_FAIL, SaveGalleryRegistryEntry(e));
        EXPECT_EQ(S_OK, DeleteGalleryRegistryEntry(e)) << "nothing there to remove";
        CGalleryRegistryEntry loaded;
        // Nothing could be stored, so the load finds no usable entry and returns S_FALSE.
        EXPECT_EQ(S_FALSE, LoadGalleryRegistryEntry(loaded, group, kGuid));
    }
}

// An empty group or name, or a slash or backslash in either, is rejected with E_INVALIDARG by
// save, delete and load alike. The files must stay byte for byte as they were.
TEST_F(GalleryRegistryEntriesTest, NamesThatAddressAnotherKeyAreRefused)
{
    Write(RegistryRootMachine, kDedi, kGuid, L"ImsManifestXml", L"/a/imsmanifest.xml");
    Write(RegistryRootUser, kPersonal, kGuid, L"ImsManifestXml", L"/p/imsmanifest.xml");
    const auto machineBefore = machine();
    const auto userBefore = user();
    struct Case
    {
        const wchar_t* group;
        const wchar_t* name;
    } cases[] = {
        {L"", L""},            // would delete every gallery setting
        {L"DediVozadir", L""}, // the whole group
        {L"PersonalDediVozadir", L""},
        {L"", kGuid},
        {L"DediVozadir\\5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F", L"ImsManifestXml"},
        {L"DediVozadir", L"a\\b"},
        {L"DediVozadir", L"a/b"},
        {L"Dedi/Vozadir", L"x"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(str(c.group) + " | " + str(c.name));
        CGalleryRegistryEntry e = MakeEntry(c.group, c.name, L"/evil/imsmanifest.xml");
        EXPECT_EQ(E_INVALIDARG, SaveGalleryRegistryEntry(e));
        EXPECT_EQ(E_INVALIDARG, DeleteGalleryRegistryEntry(e));
        CGalleryRegistryEntry loaded;
        EXPECT_EQ(E_INVALIDARG, LoadGalleryRegistryEntry(loaded, c.group, c.name));
        EXPECT_EQ(machineBefore, machine());
        EXPECT_EQ(userBefore, user());
    }
}

// Enumeration appends to the array and keeps what was already there, such as KEPT. It adds only
// the usable entries, sorted by name, so A comes before B even though B was written first. C,
// which has only a program, is skipped, and so is Stray, a value directly under the group key.
TEST_F(GalleryRegistryEntriesTest, EnumerationAppendsTheUsableEntriesOfAGroup)
{
    CAtlArray<CGalleryRegistryEntry> entries;
    // A group with nothing stored returns S_FALSE and adds nothing.
    EXPECT_EQ(S_FALSE, EnumGalleryRegistryEntries(kDedi, entries)) << "no such group";
    EXPECT_EQ(0u, entries.GetCount());

    Write(RegistryRootMachine, kDedi, L"B", L"ImsManifestXml", L"/b/imsmanifest.xml");
    Write(RegistryRootMachine, kDedi, L"A", L"ImsManifestXml", L"/a/imsmanifest.xml");
    Write(RegistryRootMachine, kDedi, L"C", L"AppPath", L"/usr/bin/only-a-program");
    // A value directly under the group key is listed, and left out.
    ASSERT_EQ(0, RegistryWriteString(RegistryRootMachine,
                                     L"Software\\Veltra Technologies Inc.\\Gallery\\DediVozadir", L"Stray",
                                     L"/s/imsmanifest.xml", kGallery));
    // Personal entries live in the user root only.
    Write(RegistryRootUser, kPersonal, L"P", L"ImsManifestXml", L"/p/imsmanifest.xml");

    CGalleryRegistryEntry kept = MakeEntry(L"ToolsMenu", L"KEPT", L"/k/imsmanifest.xml");
    entries.Add(kept);
    EXPECT_EQ(S_OK, EnumGalleryRegistryEntries(kDedi, entries));
    ASSERT_EQ(3u, entries.GetCount());
    EXPECT_EQ("KEPT", str(entries[0].Name));
    EXPECT_EQ("A", str(entries[1].Name));
    EXPECT_EQ("/a/imsmanifest.xml", str(entries[1].ImsManifestXml));
    EXPECT_EQ("DediVozadir", str(entries[1].Group));
    EXPECT_EQ("B", str(entries[2].Name));

    CAtlArray<CGalleryRegistryEntry> personal;
    // The personal group is read from the user file.
    EXPECT_EQ(S_OK, EnumGalleryRegistryEntries(kPersonal, personal));
    ASSERT_EQ(1u, personal.GetCount());
    EXPECT_EQ("P", str(personal[0].Name));
    CAtlArray<CGalleryRegistryEntry> none;
    EXPECT_EQ(S_FALSE, EnumGalleryRegistryEntries(L"ToolsMenu", none));
    // An empty group name is refused here rather than treated as the root of all groups.
    EXPECT_EQ(S_FALSE, EnumGalleryRegistryEntries(L"", none)) << "group names are not entries";
}

// Name lookup ignores case and returns the first match, so ABC-def finds index 0 even though index
// 1 matches too. Manifest lookup compares file paths: backslashes match slashes, and a trailing
// slash is ignored. Case still counts, so Two and TWO differ. No match, or an empty array, yields
// size_t(-1).
TEST_F(GalleryRegistryEntriesTest, LookupsByNameAndByManifest)
{
    CAtlArray<CGalleryRegistryEntry> entries;
    entries.Add(MakeEntry(kDedi, L"abc-def", L"C:\\Gallery\\One\\imsmanifest.xml"));
    entries.Add(MakeEntry(kDedi, L"ABC-DEF", L"/gallery/two/imsmanifest.xml/"));
    entries.Add(MakeEntry(kDedi, L"other", L"/gallery/Two/imsmanifest.xml"));

    EXPECT_EQ(0u, FindGalleryRegistryEntryByName(entries, L"ABC-def"));
    EXPECT_EQ(2u, FindGalleryRegistryEntryByName(entries, L"OTHER"));
    EXPECT_EQ(size_t(-1), FindGalleryRegistryEntryByName(entries, L"abc"));

    EXPECT_EQ(
        0u, FindGalleryRegistryEntryByManifest(entries, CVeltraFilePath(L"C:/Gallery/One/imsmanifest.xml")));
    EXPECT_EQ(1u,
              FindGalleryRegistryEntryByManifest(entries, CVeltraFilePath(L"/gallery/two/imsmanifest.xml")));
    EXPECT_EQ(2u,
              FindGalleryRegistryEntryByManifest(entries, CVeltraFilePath(L"/gallery/Two/imsmanifest.xml")));
    EXPECT_EQ(size_t(-1),
              FindGalleryRegistryEntryByManifest(entries, CVeltraFilePath(L"/gallery/TWO/imsmanifest.xml")));
    EXPECT_EQ(size_t(-1), FindGalleryRegistryEntryByName(CAtlArray<CGalleryRegistryEntry>(), L"x"));
}

TEST(GetIdentifierHost, TakesTheHostOfARegisteredCollectionsItem)
{
    const std::wstring base = GALLERY_IDENTIFIER_BASE; // http://<placeholder>
    // placeholder is everything after :// in the base, that is, the base's own host.
    const std::wstring placeholder = base.substr(base.find(L"://") + 3);
    // A host made of only the first five characters of the base's host is refused, just like the
    // base's own host.
    const std::wstring lead = L"http://" + placeholder.substr(0, 5) + L"/x";
    const std::wstring own = base + L"/item/1";
    // The base's host with one extra character is accepted. The loop checks it against placeholder
    // plus x.
    const std::wstring longer = L"http://" + placeholder + L"x/item";
    struct Case
    {
        const wchar_t* identifier;
        HRESULT result;
        const wchar_t* host;
    } cases[] = {
        {L"http://ABC/rest/of/it", S_OK, L"ABC"},
        {L"http://ABC/", S_OK, L"ABC"},
        {L"http://5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F/item", S_OK, L"5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F"},
        {longer.c_str(), S_OK, nullptr},
        {L"http://ABC", E_FAIL, nullptr},
        {L"https://ABC/x", E_FAIL, nullptr},
        {L"HTTP://ABC/x", E_FAIL, nullptr},
        {L"http:///x", E_FAIL, nullptr},
        {L"", E_FAIL, nullptr},
        {nullptr, E_FAIL, nullptr},
        {L"\xFEFF", E_FAIL, nullptr},
        {own.c_str(), E_FAIL, nullptr},
        {lead.c_str(), E_FAIL, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.identifier ? str(c.identifier) : "null");
        CAtlString host(L"untouched");
        EXPECT_EQ(c.result, GetIdentifierHost(c.identifier, host));
        if (c.result != S_OK)
            EXPECT_EQ("untouched", str(host));
        else if (c.host)
            EXPECT_EQ(str(c.host), str(host));
        else
            EXPECT_EQ(str((placeholder + L"x").c_str()), str(host));
    }
}

// --- The machine file seen by an unprivileged user ------------------------------------

// In a copy of this program started as user 65534: one operation on the
// settings folders named by the parent, result on standard output.
TEST(GalleryRegistryEntriesChild, Run)
{
    // Without the variable the test is skipped, so in a normal run this case does nothing. The
    // parent starts it with the variable set.
    const char* op = getenv("VX_GALLERY_CHILD_OP");
    if (!op)
        GTEST_SKIP() << "runs only inside the unprivileged child";
    // The child takes the sandbox folders from the parent, because its own environment belongs to
    // another user.
    setenv("XDG_CONFIG_HOME", getenv("VX_GALLERY_CHILD_CONFIG_HOME"), 1);
    setenv("XDG_CONFIG_DIRS", getenv("VX_GALLERY_CHILD_CONFIG_DIRS"), 1);
    RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
    const std::string what = op;
    CGalleryRegistryEntry e = MakeEntry(kDedi, kGuid, L"/nobody/imsmanifest.xml");
    // E_NOTIMPL is reported for any operation other than save or delete.
    HRESULT hr = E_NOTIMPL;
    if (what == "save")
        hr = SaveGalleryRegistryEntry(e);
    else if (what == "delete")
        hr = DeleteGalleryRegistryEntry(e);
    CAtlArray<CGalleryRegistryEntry> entries;
    // The enumeration result is ignored; the printed list of manifests shows what the child can
    // see across both files.
    EnumGalleryRegistryEntries(kDedi, entries);
    std::string seen;
    for (const CGalleryRegistryEntry& entry : entries)
        seen += " " + str(entry.ImsManifestXml);
    // The parent parses this CHILD line: the HRESULT as a number, then each manifest separated by
    // spaces.
    printf("CHILD %ld%s\n", static_cast<long>(hr), seen.c_str());
    fflush(stdout);
}

TEST_F(GalleryRegistryEntriesTest, AnUnprivilegedUserKeepsMachineEntriesInItsOwnFile)
{
    // Switching to user 65534 needs root, and setpriv performs the switch.
    if (geteuid() != 0 || QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run as an unprivileged user";
    // The child may traverse the sandbox and owns the user's folders; the
    // machine folder stays root's.
    ASSERT_EQ(0, chmod(sandbox.root().c_str(), 0711));
    ASSERT_EQ(0, chmod(sandbox.home().c_str(), 0755));
    // The user folder belongs to the child, and the machine folder stays root's but readable.
    ASSERT_EQ(0, chown(sandbox.configHome().c_str(), 65534, 65534));
    ASSERT_EQ(0, chmod((sandbox.root() + "/etc").c_str(), 0755));
    ASSERT_EQ(0, chmod(sandbox.configDirs().c_str(), 0755));
    const std::string childTmp = sandbox.root() + "/childtmp";
    ASSERT_TRUE(vxtest::makeDirs(childTmp));
    ASSERT_EQ(0, chown(childTmp.c_str(), 65534, 65534));
    const std::string program = sandbox.root() + "/entries_child";
    {
        // A copy of this test binary is placed where user 65534 can execute it.
        auto self = vxtest::readFile("/proc/self/exe");
        ASSERT_TRUE(self);
        FILE* f = fopen(program.c_str(), "wb");
        ASSERT_TRUE(f);
        ASSERT_EQ(self->size(), fwrite(self->data(), 1, self->size(), f));
        fclose(f);
        ASSERT_EQ(0, chmod(program.c_str(), 0755));
    }
    // A team entry an administrator registered.
    Write(RegistryRootMachine, kDedi, L"ADMIN", L"ImsManifestXml", L"/admin/imsmanifest.xml");
    const auto machineBefore = machine();

    auto runChild = [&](const char* op)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VX_GALLERY_CHILD_OP", op);
        env.insert("VX_GALLERY_CHILD_CONFIG_HOME", QString::fromStdString(sandbox.configHome()));
        env.insert("VX_GALLERY_CHILD_CONFIG_DIRS", QString::fromStdString(sandbox.configDirs()));
        // The child gets a temporary base it owns, since it cannot write to the parent's one.
        env.insert("VX_TEST_TMP_BASE", QString::fromStdString(childTmp));
        p.setProcessEnvironment(env);
        p.start("setpriv",
                {"--reuid=65534", "--regid=65534", "--clear-groups", "--", QString::fromStdString(program),
                 "--gtest_filter=GalleryRegistryEntriesChild.Run"});
        // A child that hangs is killed after 60 seconds, and timeout is returned instead of an
        // answer.
        if (!p.waitForFinished(60000))
        {
            p.kill();
            p.waitForFinished(1000);
            return std::string("timeout");
        }
        // Only the first CHILD line counts; gtest's own output is skipped. If there is none,
        // stderr is returned to explain why.
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
            if (line.startsWith("CHILD "))
                return line.mid(6).toStdString();
        return "no answer: " + p.readAllStandardError().toStdString();
    };

    // The save succeeds even though the machine file is read-only to the child, because the entry
    // lands in the user file. The listing shows both the child's entry and the administrator's.
    EXPECT_EQ("0 /nobody/imsmanifest.xml /admin/imsmanifest.xml", runChild("save"));
    EXPECT_EQ(machineBefore, machine()) << "the machine file is root's";
    ASSERT_TRUE(user());
    EXPECT_NE(std::string::npos, user()->find("DediVozadir\\5F0C2F54-9C3B-4E0B-9B0F-1A2B3C4D5E6F\\"
                                              "ImsManifestXml=/nobody/imsmanifest.xml\n"));

    // Delete removes the child's entry from its user file and leaves the administrator's machine
    // entry alone.
    EXPECT_EQ("0 /admin/imsmanifest.xml", runChild("delete"));
    EXPECT_EQ(machineBefore, machine());
    EXPECT_EQ(std::string::npos, user()->find("5F0C2F54"));
}

} // namespace
