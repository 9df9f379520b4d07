// The application environment: names, build texts, folders, session kind,
// settings writability, install folder and language.
#include "platform/app/AppEnvironment.h"
#include "platform/app/BuildInfo.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Passed as the last argument of every RegistryWriteString call below.
const wchar_t kRoot[] = L"com.veltrasoft.Registry";

// Every test goes through the one shared instance; the first test shows that the same pointer
// comes back on each call.
CApplicationEnvironment* Env()
{
    return CApplicationEnvironment::Instance();
}

// After the first Instance call, the Qt organization and application names and the registry's
// default store carry the same two names.
TEST(AppEnvironmentTest, InstanceSetsTheNamesOnce)
{
    CApplicationEnvironment* first = Env();
    EXPECT_EQ(QCoreApplication::organizationName(), "Veltra Technologies");
    EXPECT_EQ(QCoreApplication::applicationName(), "Veltra Pagora");
    EXPECT_FALSE(QCoreApplication::organizationDomain().isEmpty());
    EXPECT_EQ(RegistryGetDefaultStore().organization, CAtlString(L"Veltra Technologies"));
    EXPECT_EQ(RegistryGetDefaultStore().application, CAtlString(L"Veltra Pagora"));

    // Changing the Qt name after the instance exists does not make Instance set it back or make a
    // new object. The name is restored so that later tests see the original.
    QCoreApplication::setApplicationName("Changed");
    EXPECT_EQ(Env(), first);
    EXPECT_EQ(QCoreApplication::applicationName(), "Changed");
    QCoreApplication::setApplicationName("Veltra Pagora");
    EXPECT_EQ(Env()->GetApplicationName(), "Veltra Pagora");
    EXPECT_TRUE(Env()->GetNullPath().isNull());
}

TEST(AppEnvironmentTest, BuildTexts)
{
    EXPECT_EQ(Env()->GetVersion(), "1.1");
    EXPECT_EQ(Env()->GetBuildDate(), QString(BuildDateText()));
    EXPECT_EQ(Env()->GetBuildId(), "Veltra Technologies 1.1.68.0");

    // BUILD_ID is a writable global pointer, so the test swaps it and restores it. The id is read
    // again at each call with the "[:" and ":]" markers dropped, so "[:a:][:b:]" gives "ab" and
    // text without markers comes back unchanged.
    const char* saved = BUILD_ID;
    BUILD_ID = "plain id";
    EXPECT_EQ(Env()->GetBuildId(), "plain id");
    BUILD_ID = "[:a:][:b:]";
    EXPECT_EQ(Env()->GetBuildId(), "ab");
    BUILD_ID = saved;
}

// The home and desktop caches are process-wide: this is the only test that
// asks for them, in this order.
TEST(AppEnvironmentTest, HomeAndDesktopFolders)
{
    // HOME must be set when the test starts; its value is saved here and put back at the end.
    const std::string home = getenv("HOME");
    unsetenv("HOME");
    // With HOME unset, both calls give empty text, and the desktop folder is that empty home
    // followed by "/Desktop".
    EXPECT_EQ(Env()->GetHomeFolder(), "");
    EXPECT_EQ(Env()->GetHomeFolder(), "");
    EXPECT_EQ(Env()->GetDesktopFolder(), "/Desktop");

    // An empty home is not kept: the next call reads HOME again. The desktop folder, once filled,
    // stays as it was.
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(Env()->GetHomeFolder(), QString::fromStdString(home));
    EXPECT_EQ(Env()->GetDesktopFolder(), "/Desktop") << "kept once filled";

    // A home that was filled is kept: a changed HOME no longer has any effect.
    setenv("HOME", "/elsewhere", 1);
    EXPECT_EQ(Env()->GetHomeFolder(), QString::fromStdString(home)) << "kept once filled";
    setenv("HOME", home.c_str(), 1);
}

TEST(AppEnvironmentTest, SessionKind)
{
    // Each case sets both session variables alike, so the KDE and GNOME checks share the cases.
    // Unset or empty means no session; "true" and "1" each mean one.
    struct Case
    {
        const char* value; // null: unset
        bool session;
    } cases[] = {{nullptr, false}, {"", false}, {"true", true}, {"1", true}};
    for (const Case& c : cases)
    {
        vxtest::Sandbox sandbox;
        for (const char* name : {"KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
        {
            if (c.value)
                sandbox.setEnv(name, c.value);
            else
                sandbox.unsetEnv(name);
        }
        EXPECT_EQ(Env()->IsKdeSession(), c.session) << (c.value ? c.value : "unset");
        EXPECT_EQ(Env()->IsGnomeSession(), c.session) << (c.value ? c.value : "unset");
    }
}

TEST(AppEnvironmentTest, ApplicationFolderIsTheProgramsCanonicalFolder)
{
    const QString expected = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    ASSERT_FALSE(expected.isEmpty());

    // Asked from several threads at once, every caller sees the same text.
    std::vector<std::future<QString>> answers;
    // Eight threads ask at the same moment. Each must get the program file's folder with links
    // resolved.
    for (int i = 0; i < 8; ++i)
        answers.push_back(std::async(std::launch::async, [] { return Env()->GetApplicationFolder(); }));
    for (auto& answer : answers)
        EXPECT_EQ(answer.get(), expected);

    // The folder has no trailing slash, so each subfolder below is the folder followed by "/name".
    EXPECT_FALSE(expected.endsWith('/'));
    EXPECT_EQ(Env()->GetPluginsFolder(), expected + "/plugins");
    EXPECT_EQ(Env()->GetSupportLibsFolder(), expected + "/supportlibs");
    EXPECT_EQ(Env()->GetResourcesFolder(), expected + "/resources");
    EXPECT_EQ(Env()->GetDocumentationFolder(), expected + "/documentation");
    EXPECT_EQ(Env()->GetToolsFolder(), expected + "/tools");
}

TEST(AppEnvironmentTest, SystemSettingsWritability)
{
    vxtest::Sandbox sandbox;
    const std::string folder = sandbox.configDirs() + "/Veltra Technologies";
    // Before the settings folder exists below the sandbox's config folders, the answer is false,
    // even when run as root.
    EXPECT_FALSE(Env()->IsSystemSettingsWritable()) << "no such folder, even for the superuser";

    ASSERT_TRUE(vxtest::makeDirs(folder));
    EXPECT_TRUE(Env()->IsSystemSettingsWritable());
    // Root ignores mode bits, so the read-only case is checked only for other users, and the mode
    // goes back to 0755 afterwards.
    if (geteuid() != 0)
    {
        chmod(folder.c_str(), 0555);
        EXPECT_FALSE(Env()->IsSystemSettingsWritable());
        chmod(folder.c_str(), 0755);
    }
}

TEST(AppEnvironmentTest, DidirDirectoryAsStored)
{
    vxtest::Sandbox sandbox;
    // With nothing stored, the answer is empty text.
    EXPECT_EQ(Env()->GetDidirDirectory(), "");

    const wchar_t key[] = L"Software\\Veltra Technologies Inc.\\Veltra Didir Software\\Install Information";
    RegistryStore store;
    // This store names an organization of its own rather than the default store's. The
    // machine-wide write is checked to land in a .conf file of that name below the sandbox's
    // config folders, and the environment still finds the value there.
    store.organization = L"veltrasoft";
    // The machine file is the fall-back; the user file wins.
    ASSERT_EQ(
        RegistryWriteString(store, RegistryRootMachine, key, L"Didir Directory", L"/opt/machine", kRoot), 0);
    ASSERT_TRUE(vxtest::readFile(sandbox.configDirs() + "/veltrasoft.conf").has_value());
    EXPECT_EQ(Env()->GetDidirDirectory(), "/opt/machine");

    // The user value wins over the machine value and comes back as stored, trailing slash
    // included.
    ASSERT_EQ(RegistryWriteString(store, RegistryRootUser, key, L"Didir Directory", L"/opt/didir/", kRoot),
              0);
    EXPECT_EQ(Env()->GetDidirDirectory(), "/opt/didir/");
}

TEST(AppEnvironmentTest, LanguageIsReadAfreshOnEveryCall)
{
    vxtest::Sandbox sandbox;
    // The instance exists before any language is written. Each later call therefore shows that the
    // value is read again rather than kept from an earlier call.
    Env();
    const wchar_t key[] = L"Software\\Veltra Technologies Inc.\\Language";
    ASSERT_EQ(RegistryWriteString(RegistryRootUser, key, L"LanguageID", L"fr", kRoot), 0);
    EXPECT_EQ(Env()->GetLanguage(), "fr");
    ASSERT_EQ(RegistryWriteString(RegistryRootUser, key, L"LanguageID", L"de_AT", kRoot), 0);
    EXPECT_EQ(Env()->GetLanguage(), "de_AT");
}

} // namespace
