#include "platform/files/Registry.h"

#include "testing/Sandbox.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const CAtlString kId(L"com.veltrasoft.Registry");
const CAtlString kLanguageKey(L"Software\\Veltra Technologies Inc.\\Language");
const RegistryStore kLesson{CAtlString(L"Veltra Technologies"), CAtlString(L"Veltra Pagora")};

std::string str(const CAtlString& s)
{
    return QString(s).toStdString();
}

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
    std::string userFile(const std::string& rel) const { return sandbox.configHome() + "/" + rel; }
    std::string machineFile(const std::string& rel) const { return sandbox.configDirs() + "/" + rel; }
};

TEST_F(RegistryTest, WritesTheLessonProgramsFileByteForByte)
{
    EXPECT_EQ(0, RegistryWriteString(kLesson, RegistryRootUser, kLanguageKey, CAtlString(L"LanguageID"),
                                     CAtlString(L"fr"), kId));
    // Written at once: no event loop has run.
    EXPECT_EQ(std::optional<std::string>("[Software]\n"
                                         "Veltra%20Technologies%20Inc.\\Language\\LanguageID=fr\n"),
              vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf")));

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
        EXPECT_EQ(userFile(c.file), str(RegistryStoreFile(c.store, RegistryRootUser)));
    }

    // The default store: empty names until the program sets its own.
    EXPECT_EQ(userFile("veltrasoft.conf"),
              str(RegistryStoreFile(RegistryGetDefaultStore(), RegistryRootUser)));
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
    RegistryWriteInteger(kLesson, 1, key, CAtlString(L"Port"), 8080, kId);
    RegistryWriteString(kLesson, 1, key, CAtlString(L"Host"), CAtlString(L"proxy.local"), kId);
    RegistryWriteString(kLesson, 1, key, CAtlString(L"Number"), CAtlString(L"-42"), kId);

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
    RegistryEnumerate(kLesson, 1, key, found, kId);
    EXPECT_EQ((std::vector<std::string>{"kept", "Alpha", "Folders", "Path"}), names(found));

    // The top level lists the first component.
    CAtlArray<CAtlString> top;
    RegistryEnumerate(kLesson, 1, CAtlString(L""), top, kId);
    EXPECT_EQ((std::vector<std::string>{"Software"}), names(top));

    EXPECT_EQ(0, RegistryDeleteValue(kLesson, 1, key, CAtlString(L"Path"), kId));
    int status = -1;
    RegistryReadString(kLesson, 1, key, CAtlString(L"Path"), CAtlString(), status, kId);
    EXPECT_EQ(2, status);

    // An empty value name removes the whole key.
    EXPECT_EQ(0, RegistryDeleteValue(kLesson, 1, key + L"\\Alpha", CAtlString(), kId));
    CAtlArray<CAtlString> after;
    RegistryEnumerate(kLesson, 1, key, after, kId);
    EXPECT_EQ((std::vector<std::string>{"Folders"}), names(after));

    EXPECT_EQ(0, RegistryDeleteKey(kLesson, 1, key, kId));
    CAtlArray<CAtlString> none;
    RegistryEnumerate(kLesson, 1, key, none, kId);
    EXPECT_TRUE(names(none).empty());

    // Deleting the empty key path clears the store.
    RegistryWriteInteger(kLesson, 1, CAtlString(L"Other"), CAtlString(L"v"), 1, kId);
    EXPECT_EQ(0, RegistryDeleteKey(kLesson, 1, CAtlString(L"/"), kId));
    EXPECT_EQ(std::optional<std::string>(""),
              vxtest::readFile(userFile("Veltra Technologies/Veltra Pagora.conf")));
}

TEST_F(RegistryTest, UserReadsFallBackToMachineAndOrganisationFiles)
{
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
    auto machine = vxtest::readFile(machineFile("Veltra Technologies/Veltra Pagora.conf"));
    ASSERT_TRUE(machine);
    EXPECT_NE(std::string::npos, machine->find("New=v"));
}

TEST_F(RegistryTest, WriteFailureIsReported)
{
    // A folder where the settings file should be: the store cannot write.
    vxtest::makeDirs(userFile("Veltra Technologies/Veltra Pagora.conf"));
    EXPECT_NE(
        0, RegistryWriteString(kLesson, 1, kLanguageKey, CAtlString(L"LanguageID"), CAtlString(L"fr"), kId));
    EXPECT_NE(0, RegistryDeleteKey(kLesson, 1, kLanguageKey, kId));
}

TEST_F(RegistryTest, StoresOnOtherThreadsDoNotMix)
{
    const RegistryStore ports{CAtlString(L"veltrasoft"), CAtlString(L"IPCServerPort")};
    auto writer = [](RegistryStore store, const wchar_t* value)
    {
        for (int i = 0; i < 20; ++i)
            RegistryWriteInteger(store, 1, CAtlString(L"Ports"), CAtlString(value), i, CAtlString(L"id"));
    };
    std::thread a(writer, ports, L"Port");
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
    EXPECT_EQ(std::optional<std::string>("[Ports]\nProxy=19\n"),
              vxtest::readFile(userFile("veltrasoft.conf")));
}

// Runs the helper (copied into the sandbox, so the build folder need not be
// reachable by that user) as the unprivileged user 65534.
std::string runUnprivileged(const std::string& helper, const QStringList& args)
{
    QProcess p;
    QStringList all{"--reuid=65534", "--regid=65534", "--clear-groups", QString::fromStdString(helper)};
    all += args;
    p.start("setpriv", all);
    if (!p.waitForFinished(20000))
    {
        p.kill();
        p.waitForFinished(1000);
        return "timeout";
    }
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
    auto runUnprivileged = [&helper](const QStringList& args) { return ::runUnprivileged(helper, args); };

    const QStringList store{"veltrasoft", "TactivaPreferences"};
    EXPECT_EQ(userFile("veltrasoft/TactivaPreferences.conf"),
              runUnprivileged(store + QStringList{"file", "0"}));
    EXPECT_EQ("0", runUnprivileged(store + QStringList{"write", "0", "Software/Prefs", "Colour", "blue"}));
    EXPECT_FALSE(vxtest::readFile(machineFile("veltrasoft/TactivaPreferences.conf")));
    auto user = vxtest::readFile(userFile("veltrasoft/TactivaPreferences.conf"));
    ASSERT_TRUE(user);
    EXPECT_NE(std::string::npos, user->find("Colour=blue"));
    EXPECT_EQ("0 blue", runUnprivileged(store + QStringList{"read", "0", "Software/Prefs", "Colour"}));

    // Root, on the same names, still writes the machine file.
    EXPECT_EQ(machineFile("veltrasoft/TactivaPreferences.conf"),
              str(RegistryStoreFile(
                  RegistryStore{CAtlString(L"veltrasoft"), CAtlString(L"TactivaPreferences")}, 0)));
}

} // namespace
