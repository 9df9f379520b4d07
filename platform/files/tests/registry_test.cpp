/*
 * Tests the INI-backed settings store through the Registry* functions in a sandbox, often
 * comparing the exact bytes of files under the sandbox's user and machine config folders. A
 * RegistryStore's organization and application names choose the file. Root 1 reads and writes the
 * user file, and root 0 the machine file. Reads through root 1 fall back to the machine file and
 * to an organization-wide file. Key paths written with either slash name the same group. Status 0
 * means found and 2 means absent. Deletions, batches, read sessions, threads and an unprivileged
 * helper process are each checked against single writes.
 */
#include "platform/files/Registry.h"

#include "testing/Sandbox.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Passed as the identifier argument of every call in this file.
const CAtlString kId(L"com.veltrasoft.Registry");
const CAtlString kLanguageKey(L"Software\\Veltra Technologies Inc.\\Language");
// Its user file is the organization folder plus the application name with .conf, as the byte-exact
// tests show.
const RegistryStore kLesson{CAtlString(L"Veltra Technologies"), CAtlString(L"Veltra Pagora")};

// Goes through QString, so wide text comes out as UTF-8 to compare with narrow literals.
std::string str(const CAtlString& s)
{
    return QString(s).toStdString();
}

// Copies in array order, so comparisons also check the order in which RegistryEnumerate appends.
std::vector<std::string> names(const CAtlArray<CAtlString>& a)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < a.GetCount(); ++i)
        out.push_back(str(a[i]));
    return out;
}

class RegistryTest : public vxtest::SandboxTest
{
protected:
    // User-root files live under configHome, machine-root files under configDirs; both are sandbox
    // folders.
    std::string userFile(const std::string& rel) const { return sandbox.configHome() + "/" + rel; }
    std::string machineFile(const std::string& rel) const { return sandbox.configDirs() + "/" + rel; }
};

TEST_F(RegistryTest, WritesTheLessonProgramsFileByteForByte)
{
    // The first component, Software, becomes the INI section. The rest of the path becomes a
    // backslash-separated key, with spaces written as %20.
    EXPECT_EQ(0, RegistryWriteString(kLesson, RegistryRootUser, kLanguageKey, CAtlString(L"LanguageID"),
                                     CAtlString(L"fr"), kId));
    // Written at once: no event loop has run.
    EXPECT_EQ(std::optional<std::string>("[Software]\n"
                                         "Veltra%20Technologies%20Inc.\\Language\\LanguageID=fr\n"),
              vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf")));

    // Forward slashes give the same layout. Keys in a section are kept sorted, so Gallery lands
    // before Language although it was written later.
    EXPECT_EQ(0, RegistryWriteInteger(kLesson, RegistryRootUser,
                                      CAtlString(L"Software/Veltra Technologies Inc./Gallery"),
                                      CAtlString(L"Count"), 3, kId));
    EXPECT_EQ(std::optional<std::string>("[Software]\n"
                                         "Veltra%20Technologies%20Inc.\\Gallery\\Count=3\n"
                                         "Veltra%20Technologies%20Inc.\\Language\\LanguageID=fr\n"),
              vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf")));
}

TEST_F(RegistryTest, StoreNamesChooseTheFile)
{
    struct Case
    {
        RegistryStore store;
        const char* file;
    } cases[] = {
        {{CAtlString(), CAtlString()}, "veltrasoft.conf"},
        {{CAtlString(L"veltrasoft"), CAtlString(L"IPCServerPort")}, "veltrasoft/IPCServerPort.conf"},
        {{CAtlString(L"veltrasoft"), CAtlString(L"Veltra Didir Software")},
         "veltrasoft/Veltra Didir Software.conf"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(
            0, RegistryWriteInteger(c.store, RegistryRootUser, CAtlString(L"K"), CAtlString(L"V"), 1, kId));
        EXPECT_TRUE(vxtest::readFile(userFile(c.file))) << c.file;
        // RegistryStoreFile names the very file the write created, so callers can locate the file
        // without writing.
        EXPECT_EQ(userFile(c.file), str(RegistryStoreFile(c.store, RegistryRootUser)));
    }

    // The default store: empty names until the program sets its own.
    EXPECT_EQ(userFile("veltrasoft.conf"),
              str(RegistryStoreFile(RegistryGetDefaultStore(), RegistryRootUser)));
    // The store-less write overload now uses these names, so reading through the explicit store
    // finds de. Resetting afterwards keeps later tests on the empty default.
    RegistrySetDefaultStore(kLesson.organization, kLesson.application);
    EXPECT_EQ(0, RegistryWriteString(RegistryRootUser, kLanguageKey, CAtlString(L"LanguageID"),
                                     CAtlString(L"de"), kId));
    int status = -1;
    EXPECT_EQ("de", str(RegistryReadString(kLesson, RegistryRootUser, kLanguageKey, CAtlString(L"LanguageID"),
                                           CAtlString(), status, kId)));
    RegistrySetDefaultStore(CAtlString(), CAtlString());
}

TEST_F(RegistryTest, ReadsConvertBetweenTextAndIntegerAndReportAbsence)
{
    const CAtlString key(L"Software\\Veltra Technologies Inc.\\Proxy");
    // Root 1 here is the same user file that userFile points at.
    RegistryWriteInteger(kLesson, 1, key, CAtlString(L"Port"), 8080, kId);
    RegistryWriteString(kLesson, 1, key, CAtlString(L"Host"), CAtlString(L"proxy.local"), kId);
    RegistryWriteString(kLesson, 1, key, CAtlString(L"Number"), CAtlString(L"-42"), kId);

    // Text reads return the stored text. Integer reads parse it: non-numeric text gives 0 with
    // status 0, negative numbers parse, and an absent name gives the default with status 2.
    struct Case
    {
        const wchar_t* value;
        const char* asText;
        int asInt;
        int status;
    } cases[] = {
        {L"Port", "8080", 8080, 0},  {L"Host", "proxy.local", 0, 0}, // not a number: 0, but found
        {L"Number", "-42", -42, 0},  {L"Missing", "default", 77, 2},
        {L"port", "default", 77, 2}, // value names are case-sensitive
    };
    for (const Case& c : cases)
    {
        int status = -1;
        EXPECT_EQ(c.asText, str(RegistryReadString(kLesson, 1, key, CAtlString(c.value),
                                                   CAtlString(L"default"), status, kId)));
        EXPECT_EQ(c.status, status);
        status = -1;
        EXPECT_EQ(c.asInt, RegistryReadInteger(kLesson, 1, key, CAtlString(c.value), 77, status, kId));
        EXPECT_EQ(c.status, status);
    }
}

TEST_F(RegistryTest, KeyPathFormsNameTheSameGroup)
{
    RegistryWriteInteger(kLesson, 1, CAtlString(L"Software\\Veltra Technologies Inc.\\Gallery"),
                         CAtlString(L"A"), 5, kId);
    // Leading, trailing and doubled separators of either kind are dropped, so every form finds
    // A=5.
    for (const wchar_t* form :
         {L"\\Software\\Veltra Technologies Inc.\\Gallery\\", L"Software/Veltra Technologies Inc./Gallery",
          L"//Software/Veltra Technologies Inc./Gallery//"})
    {
        int status = -1;
        EXPECT_EQ(5, RegistryReadInteger(kLesson, 1, CAtlString(form), CAtlString(L"A"), 0, status, kId));
        EXPECT_EQ(0, status);
    }
    int status = -1;
    RegistryReadInteger(kLesson, 1, CAtlString(L"Software\\Veltra Technologies Inc.\\gallery"),
                        CAtlString(L"A"), 0, status, kId);
    EXPECT_EQ(2, status) << "key paths are case-sensitive";
    // Shows the normalization itself: both slash kinds become "/", and empty components are
    // removed.
    EXPECT_EQ("Software/A/B", str(RegistryKeyToSettingsPath(CAtlString(L"\\\\Software\\A/B//"))));
}

TEST_F(RegistryTest, DeleteAndEnumerate)
{
    const CAtlString key(L"Software\\Veltra Technologies Inc.\\Gallery");
    RegistryWriteInteger(kLesson, 1, key + L"\\Folders", CAtlString(L"1"), 1, kId);
    RegistryWriteInteger(kLesson, 1, key + L"\\Alpha", CAtlString(L"x"), 1, kId);
    RegistryWriteString(kLesson, 1, key, CAtlString(L"Path"), CAtlString(L"/g"), kId);

    CAtlArray<CAtlString> found;
    found.Add(CAtlString(L"kept"));
    // Enumeration appends rather than clearing, so kept stays first. Child keys and values are
    // both listed: Alpha and Folders, then Path.
    RegistryEnumerate(kLesson, 1, key, found, kId);
    EXPECT_EQ((std::vector<std::string>{"kept", "Alpha", "Folders", "Path"}), names(found));

    // The top level lists the first component.
    CAtlArray<CAtlString> top;
    // An empty key at the top level lists only the first path component, not whole paths.
    RegistryEnumerate(kLesson, 1, CAtlString(L""), top, kId);
    EXPECT_EQ((std::vector<std::string>{"Software"}), names(top));

    EXPECT_EQ(0, RegistryDeleteValue(kLesson, 1, key, CAtlString(L"Path"), kId));
    int status = -1;
    RegistryReadString(kLesson, 1, key, CAtlString(L"Path"), CAtlString(), status, kId);
    // Status 2 after the delete shows the value is gone, not just emptied.
    EXPECT_EQ(2, status);

    // An empty value name removes the whole key.
    EXPECT_EQ(0, RegistryDeleteValue(kLesson, 1, key + L"\\Alpha", CAtlString(), kId));
    CAtlArray<CAtlString> after;
    RegistryEnumerate(kLesson, 1, key, after, kId);
    EXPECT_EQ((std::vector<std::string>{"Folders"}), names(after));

    // Deleting the key removes everything below it, so enumerating afterwards yields nothing.
    EXPECT_EQ(0, RegistryDeleteKey(kLesson, 1, key, kId));
    CAtlArray<CAtlString> none;
    RegistryEnumerate(kLesson, 1, key, none, kId);
    EXPECT_TRUE(names(none).empty());
}

// A deletion that names no key would remove the whole store: refused, and
// the file keeps every value.
TEST_F(RegistryTest, DeletionsOfTheWholeStoreAreRefused)
{
    RegistryWriteInteger(kLesson, 1, CAtlString(L"Other"), CAtlString(L"v"), 1, kId);
    RegistryWriteInteger(kLesson, 1, CAtlString(L"Software\\A"), CAtlString(L"w"), 2, kId);
    const auto before = vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf"));
    ASSERT_TRUE(before);
    // Every one of these forms normalizes to an empty key path. Both delete calls reject them with
    // RegistryStatusInvalidParameter, and the file bytes stay identical after each attempt.
    for (const wchar_t* path : {L"", L"/", L"\\", L"//\\/", L"\\\\"})
    {
        EXPECT_EQ(RegistryStatusInvalidParameter, RegistryDeleteKey(kLesson, 1, CAtlString(path), kId))
            << str(CAtlString(path));
        EXPECT_EQ(RegistryStatusInvalidParameter,
                  RegistryDeleteValue(kLesson, 1, CAtlString(path), CAtlString(), kId));
        EXPECT_EQ(before, vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf")));
    }
    // A top-level value may still be deleted by its name.
    EXPECT_EQ(0, RegistryDeleteValue(kLesson, 1, CAtlString(L"/"), CAtlString(L"Other"), kId));
    int status = -1;
    RegistryReadInteger(kLesson, 1, CAtlString(), CAtlString(L"Other"), 0, status, kId);
    EXPECT_EQ(2, status);
    EXPECT_EQ(2,
              RegistryReadInteger(kLesson, 1, CAtlString(L"Software\\A"), CAtlString(L"w"), 0, status, kId));
}

// The unnamed value of a key is the value named like its last component one
// level up: both forms read and write one setting.
TEST_F(RegistryTest, UnnamedValueIsTheParentsValueOfTheKeysName)
{
    // An empty value name under A\B stores the value B inside A, so the named read finds it. The
    // second write replaces the first because both address the same setting.
    RegistryWriteString(kLesson, 1, CAtlString(L"Software\\A\\B"), CAtlString(), CAtlString(L"unnamed"), kId);
    int status = -1;
    EXPECT_EQ("unnamed", str(RegistryReadString(kLesson, 1, CAtlString(L"Software\\A"), CAtlString(L"B"),
                                                CAtlString(), status, kId)));
    RegistryWriteString(kLesson, 1, CAtlString(L"Software\\A"), CAtlString(L"B"), CAtlString(L"named"), kId);
    EXPECT_EQ("named", str(RegistryReadString(kLesson, 1, CAtlString(L"Software\\A\\B"), CAtlString(),
                                              CAtlString(), status, kId)));
}

// Values other tools wrote with commas in them read as written, not as the
// empty text (or 0) that QSettings' string list would give.
TEST_F(RegistryTest, ValuesWithCommasReadAsWritten)
{
    vxtest::makeDirs(sandbox.configHome() + "/Veltra Technologies");
    const std::string file = userFile("Veltra Technologies/Veltra Pagora.conf");
    {
        FILE* f = fopen(file.c_str(), "w");
        ASSERT_TRUE(f);
        // Written raw so the values take forms other tools produce: spaces around "=", quotes,
        // backslash escapes, a trailing ";" comment, a repeated key, and a percent-escaped comma
        // in a key name.
        fputs("[General]\nTop=1,2\n"
              "[Software\\Veltra Technologies Inc.\\Gallery]\n"
              "Path=/a,/b\nSpaced = /a, /b  \nTrailing=a,\nLeading=,a\nPorts=80,81\n"
              "Quoted=\"a,b\", c\nEscaped=a\\,b,c\\tx\nCommented=a,b ; note\n"
              "Twice=1,2\nTwice=3,4\n"
              "[Software]\nVeltra%20Technologies%20Inc.\\Gallery\\Escaped%2CKey=x,y\n",
              f);
        fclose(f);
    }
    const CAtlString gallery(L"Software\\Veltra Technologies Inc.\\Gallery");
    // These show the reader's rules. Surrounding spaces are trimmed. Quotes are removed but their
    // text kept. \, becomes "," and \t a tab. Text after ";" is dropped. The last of duplicate
    // keys wins. %2C in a key name decodes to ",".
    struct Case
    {
        CAtlString key;
        const wchar_t* value;
        const char* text;
    } cases[] = {
        {CAtlString(), L"Top", "1,2"},  {gallery, L"Path", "/a,/b"},       {gallery, L"Spaced", "/a, /b"},
        {gallery, L"Trailing", "a,"},   {gallery, L"Leading", ",a"},       {gallery, L"Ports", "80,81"},
        {gallery, L"Quoted", "a,b, c"}, {gallery, L"Escaped", "a,b,c\tx"}, {gallery, L"Commented", "a,b"},
        {gallery, L"Twice", "3,4"},     {gallery, L"Escaped,Key", "x,y"},
    };
    for (const Case& c : cases)
    {
        int status = -1;
        EXPECT_EQ(c.text, str(RegistryReadString(kLesson, 1, c.key, CAtlString(c.value),
                                                 CAtlString(L"default"), status, kId)))
            << str(CAtlString(c.value));
        EXPECT_EQ(0, status);
    }
    // A list of numbers is no number; a single one still is.
    int status = -1;
    EXPECT_EQ(0, RegistryReadInteger(kLesson, 1, gallery, CAtlString(L"Ports"), 77, status, kId));
    // Status stays 0 for Ports because the value exists; only its parse gives 0.
    EXPECT_EQ(0, status);
    RegistryWriteInteger(kLesson, 1, gallery, CAtlString(L"Port"), 8080, kId);
    EXPECT_EQ(8080, RegistryReadInteger(kLesson, 1, gallery, CAtlString(L"Port"), 77, status, kId));
    // What we write with a comma reads back unchanged too.
    RegistryWriteString(kLesson, 1, gallery, CAtlString(L"Own"), CAtlString(L" x, \"y\" ,z "), kId);
    // Leading and trailing spaces and the quotes survive the round trip, so the written form keeps
    // what the reader would otherwise strip or unquote.
    EXPECT_EQ(" x, \"y\" ,z ",
              str(RegistryReadString(kLesson, 1, gallery, CAtlString(L"Own"), CAtlString(), status, kId)));
}

// Settings files written by an ordinary INI tool (Python's configparser)
// read back equal.
TEST_F(RegistryTest, FilesWrittenByConfigParserReadBackEqual)
{
    vxtest::makeDirs(sandbox.configHome() + "/Veltra Technologies");
    const std::string file = userFile("Veltra Technologies/Veltra Pagora.conf");
    const std::vector<std::pair<std::string, std::string>> values = {
        {"Path", "/a,/b"},
        {"List", "one, two, three"},
        {"Plain", "plain"},
        {"Spaces", "with spaces"},
        {"Equals", "x=y"},
        {"Unicode", "caf\xc3\xa9 \xe2\x82\xac"},
        {"Number", "8080"},
        {"Empty", ""},
        {"Url", "http://host:8080/a?b=c&d=e,f"},
        {"Trailing", "a,b,"},
        {"Hash", "a#b"},
        {"Percent", "100%"},
    };
    // optionxform = str keeps key case, and interpolation=None keeps "%" literal. The values
    // follow the file path as name/value pairs in argv.
    QStringList args{
        "-c",
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c['Software\\\\Veltra Technologies Inc.\\\\Gallery'] = dict(zip(sys.argv[2::2], sys.argv[3::2]))\n"
        "c.write(open(sys.argv[1], 'w', encoding='utf-8'))\n",
        QString::fromStdString(file)};
    for (const auto& v : values)
        args << QString::fromStdString(v.first) << QString::fromUtf8(v.second.c_str());
    QProcess python;
    python.start("python3", args);
    // Waits up to 30 seconds; python3 must be on PATH, or the test fails here.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(0, python.exitCode()) << python.readAllStandardError().toStdString();

    const CAtlString gallery(L"Software\\Veltra Technologies Inc.\\Gallery");
    // Every value must read back exactly with status 0, including the empty one, a URL with a
    // comma, "#", "%" and non-ASCII UTF-8.
    for (const auto& v : values)
    {
        int status = -1;
        const CAtlString read =
            RegistryReadString(kLesson, 1, gallery, CAtlString(QString::fromStdString(v.first)),
                               CAtlString(L"default"), status, kId);
        EXPECT_EQ(v.second, str(read)) << v.first;
        EXPECT_EQ(0, status) << v.first;
    }
}

TEST_F(RegistryTest, UserReadsFallBackToMachineAndOrganisationFiles)
{
    // One value exists only in the machine file, and one only in the organization-level file named
    // after the organization alone; the application's user file does not exist.
    vxtest::makeDirs(sandbox.configDirs() + "/Veltra Technologies");
    {
        FILE* f = fopen(machineFile("Veltra Technologies/Veltra Pagora.conf").c_str(), "w");
        ASSERT_TRUE(f);
        fputs("[Machine]\nOnly=fromMachine\n", f);
        fclose(f);
    }
    vxtest::makeDirs(sandbox.configHome());
    {
        FILE* f = fopen(userFile("Veltra Technologies.conf").c_str(), "w");
        ASSERT_TRUE(f);
        fputs("[Org]\nWide=fromOrganisation\n", f);
        fclose(f);
    }
    int status = -1;
    // A user-root read that misses the user file finds the value in the machine file, and likewise
    // in the organization file.
    EXPECT_EQ("fromMachine", str(RegistryReadString(kLesson, 1, CAtlString(L"Machine"), CAtlString(L"Only"),
                                                    CAtlString(), status, kId)));
    EXPECT_EQ(0, status);
    EXPECT_EQ("fromOrganisation", str(RegistryReadString(kLesson, 1, CAtlString(L"Org"), CAtlString(L"Wide"),
                                                         CAtlString(), status, kId)));
    // Machine scope does not see the user's files.
    RegistryReadString(kLesson, 0, CAtlString(L"Org"), CAtlString(L"Wide"), CAtlString(), status, kId);
    EXPECT_EQ(2, status);

    // Root 0 writes the machine file when it may.
    EXPECT_EQ(0, RegistryWriteString(kLesson, 0, CAtlString(L"Machine"), CAtlString(L"New"), CAtlString(L"v"),
                                     kId));
    // The machine file gains New=v beside its hand-written contents; "when it may" depends on the
    // sandbox folder permissions.
    auto machine = vxtest::readFile(machineFile("Veltra Technologies/Veltra Pagora.conf"));
    ASSERT_TRUE(machine);
    EXPECT_NE(std::string::npos, machine->find("New=v"));
}

// Reads in a read session answer as reads without one, see the session's own
// writes and deletions at once, and leave the files' bytes alone.
TEST_F(RegistryTest, ReadSessionAnswersAsSingleReads)
{
    vxtest::makeDirs(sandbox.configDirs() + "/Veltra Technologies");
    {
        FILE* f = fopen(machineFile("Veltra Technologies/Veltra Pagora.conf").c_str(), "w");
        ASSERT_TRUE(f);
        fputs("[Machine]\nOnly=fromMachine\nList=/a,/b\nSub\\X=1\n", f);
        fclose(f);
    }
    // The user file overrides Only for root 1, while root 0 still sees the machine value.
    ASSERT_EQ(0, RegistryWriteString(kLesson, 1, CAtlString(L"Machine"), CAtlString(L"Only"),
                                     CAtlString(L"fromUser"), kId));
    const auto userBefore = vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf"));
    const auto machineBefore = vxtest::readFile(machineFile("Veltra Technologies/Veltra Pagora.conf"));

    struct Read
    {
        RegistryRoot root;
        const wchar_t* name;
    };
    const Read reads[] = {{1, L"Only"}, {0, L"Only"}, {1, L"List"}, {1, L"Missing"}};
    auto readAll = [&]
    {
        std::vector<std::string> out;
        for (const Read& r : reads)
        {
            int status = -1;
            const std::string text =
                str(RegistryReadString(kLesson, r.root, CAtlString(L"Machine"), CAtlString(r.name),
                                       CAtlString(L"default"), status, kId));
            out.push_back(text + "/" + std::to_string(status));
        }
        CAtlArray<CAtlString> listed;
        RegistryEnumerate(kLesson, 1, CAtlString(L"Machine"), listed, kId);
        for (const std::string& n : names(listed))
            out.push_back(n);
        return out;
    };
    const std::vector<std::string> single = readAll();
    // Enumeration through root 1 merges both files and lists child keys before values: Sub, from
    // the machine file's Sub\X, then List and Only.
    EXPECT_EQ((std::vector<std::string>{"fromUser/0", "fromMachine/0", "/a,/b/0", "default/2", "Sub", "List",
                                        "Only"}),
              single);
    {
        RegistryReadSession session;
        EXPECT_EQ(single, readAll());
        // Sessions nest, and inside both the reads still match single reads without changing
        // either file.
        RegistryReadSession nested;
        EXPECT_EQ(single, readAll());
        EXPECT_EQ(userBefore, vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf")));
        EXPECT_EQ(machineBefore, vxtest::readFile(machineFile("Veltra Technologies/Veltra Pagora.conf")));

        // The session's own changes are read back at once.
        ASSERT_EQ(0, RegistryWriteString(kLesson, 1, CAtlString(L"Machine"), CAtlString(L"Missing"),
                                         CAtlString(L"now"), kId));
        int status = -1;
        EXPECT_EQ("now", str(RegistryReadString(kLesson, 1, CAtlString(L"Machine"), CAtlString(L"Missing"),
                                                CAtlString(), status, kId)));
        // Deleting Only in the user file uncovers the machine file's value, and the session shows
        // this at once.
        ASSERT_EQ(0, RegistryDeleteValue(kLesson, 1, CAtlString(L"Machine"), CAtlString(L"Only"), kId));
        EXPECT_EQ("fromMachine", str(RegistryReadString(kLesson, 1, CAtlString(L"Machine"),
                                                        CAtlString(L"Only"), CAtlString(), status, kId)));
    }
}

TEST_F(RegistryTest, BatchedWriteLeavesTheFileOfSingleWrites)
{
    const CAtlString key(L"Software\\Veltra Technologies Inc.\\Gallery\\DediVozadir\\sci-0001");
    // The values cover a path with a space, text with quotes and a comma, and one integer;
    // isInteger chooses which field is written.
    std::vector<RegistryValue> values(3);
    values[0].name = L"ImsManifestXml";
    values[0].text = L"/g/a b/imsmanifest.xml";
    values[1].name = L"Args";
    values[1].text = L"-configuration \"/c, d\"";
    values[2].name = L"Enabled";
    values[2].integer = 1;
    values[2].isInteger = true;
    // An unrelated value is written first so the file holds more than the batched key.
    RegistryWriteString(kLesson, 1, kLanguageKey, CAtlString(L"LanguageID"), CAtlString(L"fr"), kId);
    for (const RegistryValue& v : values)
        ASSERT_EQ(0, v.isInteger ? RegistryWriteInteger(kLesson, 1, key, v.name, v.integer, kId)
                                 : RegistryWriteString(kLesson, 1, key, v.name, v.text, kId));
    // The bytes left by single writes are recorded, then the key is removed; one
    // RegistryWriteValues call must reproduce those bytes exactly.
    const auto single = vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf"));
    ASSERT_EQ(0, RegistryDeleteKey(kLesson, 1, key, kId));

    EXPECT_EQ(0, RegistryWriteValues(kLesson, 1, key, values, kId));
    EXPECT_EQ(single, vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf")));

    vxtest::removeTree(userFile("Veltra Technologies/Veltra Pagora.conf"));
    // A folder in the file's place makes the batch fail with a nonzero status.
    vxtest::makeDirs(userFile("Veltra Technologies/Veltra Pagora.conf"));
    EXPECT_NE(0, RegistryWriteValues(kLesson, 1, key, values, kId));
}

// A record holding a line the reader cannot parse (no "="): every change
// rewrites the file without that line and reports success once the values
// read back; the values it had stay.
TEST_F(RegistryTest, RecordWithAnUnparsableLineSavesWithoutFalseFailure)
{
    const CAtlString key(L"Software\\Veltra Technologies Inc.\\Ink");
    const std::string file = userFile("Veltra Technologies/Veltra Pagora.conf");
    // The changes are a new value, writing the value Word already holds, changing Word, an
    // integer, a batch, and deleting a sibling key. word shows which of them touch Word.
    struct Case
    {
        const char* name;
        std::function<int()> change;
        const char* word; // Word's value afterwards
    } const cases[] = {
        {"new value", [&] { return RegistryWriteString(kLesson, 1, key, L"Writer", L"on", kId); }, "off"},
        {"the value it holds", [&] { return RegistryWriteString(kLesson, 1, key, L"Word", L"off", kId); },
         "off"},
        {"changed value", [&] { return RegistryWriteString(kLesson, 1, key, L"Word", L"on", kId); }, "on"},
        {"integer", [&] { return RegistryWriteInteger(kLesson, 1, key, L"Count", 2, kId); }, "off"},
        {"several values",
         [&]
         {
             std::vector<RegistryValue> values(2);
             values[0].name = L"Word";
             values[0].text = L"on";
             values[1].name = L"Count";
             values[1].integer = 3;
             values[1].isInteger = true;
             return RegistryWriteValues(kLesson, 1, key, values, kId);
         },
         "on"},
        {"deleted key", [&] { return RegistryDeleteKey(kLesson, 1, key + L"\\Old", kId); }, "off"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(vxtest::makeDirs(userFile("Veltra Technologies")));
        // Rebuilt before each case, so every change meets the unparsable line.
        FILE* record = fopen(file.c_str(), "wb");
        ASSERT_NE(nullptr, record);
        fputs("[Software]\n"
              "Veltra%20Technologies%20Inc.\\Ink\\Word=off\n"
              "Veltra%20Technologies%20Inc.\\Ink\\Old\\Kept=1\n"
              "a line without an equals sign\n",
              record);
        fclose(record);
        EXPECT_EQ(0, c.change());
        const std::string written = vxtest::readFile(file).value_or("");
        // Even the case that writes Word's existing value leaves the file rewritten without the
        // line.
        EXPECT_EQ(std::string::npos, written.find("without an equals")) << written;
        int status = -1;
        EXPECT_EQ(c.word, str(RegistryReadString(kLesson, 1, key, L"Word", L"", status, kId)));
        EXPECT_EQ(0, status);
    }
}

TEST_F(RegistryTest, WriteFailureIsReported)
{
    // A folder where the settings file should be: the store cannot write.
    vxtest::makeDirs(userFile("Veltra Technologies/Veltra Pagora.conf"));
    EXPECT_NE(
        0, RegistryWriteString(kLesson, 1, kLanguageKey, CAtlString(L"LanguageID"), CAtlString(L"fr"), kId));
    // A key deletion also reports failure when the file cannot be written.
    EXPECT_NE(0, RegistryDeleteKey(kLesson, 1, kLanguageKey, kId));
}

TEST_F(RegistryTest, StoresOnOtherThreadsDoNotMix)
{
    const RegistryStore ports{CAtlString(L"veltrasoft"), CAtlString(L"IPCServerPort")};
    // Each thread writes 0 to 19 in order to its own store, so both final reads expect 19.
    auto writer = [](RegistryStore store, const wchar_t* value)
    {
        for (int i = 0; i < 20; ++i)
            RegistryWriteInteger(store, 1, CAtlString(L"Ports"), CAtlString(value), i, CAtlString(L"id"));
    };
    std::thread a(writer, ports, L"Port");
    // The empty store, whose file is the single top-level one.
    std::thread b(writer, RegistryStore{}, L"Proxy");
    a.join();
    b.join();
    int status = -1;
    EXPECT_EQ(19, RegistryReadInteger(ports, 1, CAtlString(L"Ports"), CAtlString(L"Port"), -1, status, kId));
    EXPECT_EQ(19, RegistryReadInteger(RegistryStore{}, 1, CAtlString(L"Ports"), CAtlString(L"Proxy"), -1,
                                      status, kId));
    // Each value landed in its own store's file only.
    EXPECT_EQ(std::optional<std::string>("[Ports]\nPort=19\n"),
              vxtest::readFile(userFile("veltrasoft/IPCServerPort.conf")));
    // The empty store's file holds only Proxy, not the other thread's Port.
    EXPECT_EQ(std::optional<std::string>("[Ports]\nProxy=19\n"),
              vxtest::readFile(userFile("veltrasoft.conf")));
}

// Runs the helper (copied into the sandbox, so the build folder need not be
// reachable by that user) as the unprivileged user 65534.
std::string runUnprivileged(const std::string& helper, const QStringList& args)
{
    QProcess p;
    // setpriv sets the real and effective user and group to 65534 and clears supplementary groups
    // before it runs the helper.
    QStringList all{"--reuid=65534", "--regid=65534", "--clear-groups", QString::fromStdString(helper)};
    all += args;
    p.start("setpriv", all);
    if (!p.waitForFinished(20000))
    {
        p.kill();
        p.waitForFinished(1000);
        return "timeout";
    }
    // stdout and stderr are joined, so a helper's error text shows up in the compared string.
    return (QString::fromUtf8(p.readAllStandardOutput()).trimmed() +
            QString::fromUtf8(p.readAllStandardError()).trimmed())
        .toStdString();
}

TEST_F(RegistryTest, UnprivilegedMachineWritesGoToTheUserFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    // The helper runs as another user: it must reach the sandbox (traverse
    // only) and own the user's config folder; the machine folder stays root's.
    ASSERT_EQ(0, chmod(sandbox.root().c_str(), 0711));
    ASSERT_TRUE(vxtest::makeDirs(sandbox.configHome()));
    ASSERT_TRUE(vxtest::makeDirs(sandbox.configDirs()));
    ASSERT_EQ(0, chmod(sandbox.home().c_str(), 0755));
    // Only the user config folder goes to 65534. The machine folder stays root-owned with mode
    // 0755, so the helper cannot create the machine file.
    ASSERT_EQ(0, chown(sandbox.configHome().c_str(), 65534, 65534));
    ASSERT_EQ(0, chmod((sandbox.root() + "/etc").c_str(), 0755));
    ASSERT_EQ(0, chmod(sandbox.configDirs().c_str(), 0755));

    const std::string helper = sandbox.root() + "/registry_helper";
    auto program = vxtest::readFile(VX_REGISTRY_HELPER);
    ASSERT_TRUE(program);
    {
        FILE* f = fopen(helper.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(program->data(), 1, program->size(), f);
        fclose(f);
    }
    ASSERT_EQ(0, chmod(helper.c_str(), 0755));
    // The lambda shadows the free function, so ::runUnprivileged names the outer one.
    auto runUnprivileged = [&helper](const QStringList& args) { return ::runUnprivileged(helper, args); };

    const QStringList store{"veltrasoft", "TactivaPreferences"};
    // For this user, root 0 resolves to the user file, not the machine file.
    EXPECT_EQ(userFile("veltrasoft/TactivaPreferences.conf"),
              runUnprivileged(store + QStringList{"file", "0"}));
    // The write reports 0 and no machine file appears, while the user file holds Colour=blue.
    EXPECT_EQ("0", runUnprivileged(store + QStringList{"write", "0", "Software/Prefs", "Colour", "blue"}));
    EXPECT_FALSE(vxtest::readFile(machineFile("veltrasoft/TactivaPreferences.conf")));
    auto user = vxtest::readFile(userFile("veltrasoft/TactivaPreferences.conf"));
    ASSERT_TRUE(user);
    EXPECT_NE(std::string::npos, user->find("Colour=blue"));
    // The read prints its status 0, then the text.
    EXPECT_EQ("0 blue", runUnprivileged(store + QStringList{"read", "0", "Software/Prefs", "Colour"}));

    // Root, on the same names, still writes the machine file.
    EXPECT_EQ(machineFile("veltrasoft/TactivaPreferences.conf"),
              str(RegistryStoreFile(
                  RegistryStore{CAtlString(L"veltrasoft"), CAtlString(L"TactivaPreferences")}, 0)));
}

} // namespace
