// Desktop integration lookups on an installation inside the sandbox.
#include "platform/app/DesktopLookup.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <cstdio>
#include <sys/stat.h>

namespace
{

// Each test starts from an empty sandbox. The application folder is sandbox/app, the
// sensible-browser path points into the sandbox, BROWSER and KDE_FULL_SESSION are unset, and PATH
// names a folder that is never created, so no browser is found unless a test writes one.
class DesktopLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env = CApplicationEnvironment::Instance();
        app = sandbox.root() + "/app";
        vxtest::makeDirs(app);
        // FindResourceFile and GetAvailableLanguages search below this folder, so files the tests
        // write under "app/" are the only ones they see.
        CApplicationEnvironment::SetApplicationFolder(QString::fromStdString(app));
        CApplicationEnvironment::SetSensibleBrowserPath(
            QString::fromStdString(sandbox.root() + "/sensible-browser"));
        sandbox.unsetEnv("BROWSER");
        sandbox.unsetEnv("KDE_FULL_SESSION");
        sandbox.setEnv("PATH", sandbox.root() + "/nothing");
    }

    // The installer's settings file, as Qt's default settings object sees it.
    QString SettingsFile() const
    {
        return QString::fromStdString(sandbox.configHome()) + "/Veltra Technologies/Veltra Pagora.conf";
    }
    QVariant Stored(const char* key) const
    {
        // A fresh QSettings reads the file on each call; an invalid QVariant means the key is
        // absent, which is different from a stored empty string.
        return QSettings(SettingsFile(), QSettings::IniFormat).value(key);
    }
    void Store(const char* key, const QVariant& value) const
    {
        QSettings settings(SettingsFile(), QSettings::IniFormat);
        // The value reaches the file when `settings` is destroyed at the end of this scope.
        settings.setValue(key, value);
    }
    // Creates an empty executable file below the sandbox; returns its path.
    std::string write(const std::string& rel) const
    {
        const std::string path = sandbox.root() + "/" + rel;
        // Creates the parent folders first: "usr/bin/firefox" needs sandbox/usr/bin. The result of
        // fopen is not checked.
        vxtest::makeDirs(path.substr(0, path.rfind('/')));
        FILE* f = fopen(path.c_str(), "w");
        if (f)
            fclose(f);
        // Mode 0755 makes the browser lookup treat the empty file as an executable.
        chmod(path.c_str(), 0755);
        return path;
    }

    vxtest::Sandbox sandbox;
    CApplicationEnvironment* env = nullptr;
    std::string app;
};

TEST_F(DesktopLookupTest, BrowserFromTheEnvironmentIsNotStored)
{
    // A value from BROWSER is returned as given, even though no such file exists in the sandbox.
    sandbox.setEnv("BROWSER", "opera");
    EXPECT_EQ(env->GetBrowserPath(), "opera");
    EXPECT_FALSE(Stored("BrowserPath").isValid());
}

TEST_F(DesktopLookupTest, SensibleBrowserIsFoundAndStored)
{
    // The sensible-browser path set in SetUp is chosen over a firefox that is also on PATH.
    const std::string sensible = write("sensible-browser");
    write("usr/bin/firefox");
    sandbox.setEnv("PATH", sandbox.root() + "/usr/bin");
    EXPECT_EQ(env->GetBrowserPath().toStdString(), sensible);
    EXPECT_EQ(Stored("BrowserPath").toString().toStdString(), sensible);
    remove(sensible.c_str());
    // Once a command is stored, it is returned without checking that the file still exists.
    EXPECT_EQ(env->GetBrowserPath().toStdString(), sensible) << "a stored command wins";
}

TEST_F(DesktopLookupTest, PathFoldersTakePrecedenceOverBrowserNames)
{
    write("usr/bin/konqueror");
    const std::string mozilla = write("usr/local/bin/mozilla");
    sandbox.setEnv("PATH", sandbox.root() + "/usr/local/bin:" + sandbox.root() + "/usr/bin");
    // The first PATH folder holding any known browser wins, even when a name found in a later
    // folder might rank higher.
    EXPECT_EQ(env->GetBrowserPath().toStdString(), mozilla);
}

TEST_F(DesktopLookupTest, KdeSessionGivesKfmclient)
{
    write("usr/bin/firefox");
    sandbox.setEnv("PATH", sandbox.root() + "/usr/bin");
    sandbox.setEnv("KDE_FULL_SESSION", "true");
    // In a KDE session, kfmclient is chosen and stored even though firefox is on PATH.
    EXPECT_EQ(env->GetBrowserPath(), "kfmclient exec");
    EXPECT_EQ(Stored("BrowserPath").toString(), "kfmclient exec");
}

TEST_F(DesktopLookupTest, NoBrowserStoresEmptyAndSearchesAgain)
{
    // A failed search stores an empty value, but an empty stored value does not stop a later
    // search.
    EXPECT_EQ(env->GetBrowserPath(), "");
    EXPECT_TRUE(Stored("BrowserPath").isValid());
    const std::string firefox = write("usr/bin/firefox");
    sandbox.setEnv("PATH", sandbox.root() + "/usr/bin");
    EXPECT_EQ(env->GetBrowserPath().toStdString(), firefox);

    // An explicit setting takes over from the found browser.
    env->SetBrowserPath("my-browser --new");
    EXPECT_EQ(env->GetBrowserPath(), "my-browser --new");
}

// Help pages are searched under documentation and images and sounds under resources, including
// nested folders such as sounds/deep. Only some lowercase extensions count: .xml, .PNG and names
// without an extension give null. When a name is not on disk, the search falls back to a Qt
// resource path. fallback.png and fallback.html are never written, so those are compiled-in
// resources, while absent.png finds nothing anywhere.
TEST_F(DesktopLookupTest, FindResourceFile)
{
    const QString top = QString::fromStdString(write("app/resources/images/logo.png"));
    write("app/resources/images/a/logo.png");
    write("app/resources/images/old/logo.png");
    const QString guide = QString::fromStdString(write("app/documentation/help/guide.html"));
    write("app/resources/images/data.xml");
    write("app/resources/images/photo.PNG");
    const QString sound = QString::fromStdString(write("app/resources/sounds/deep/ring.wav"));

    EXPECT_EQ(env->FindResourceFile("logo.png", "images"), top)
        << "a match in the folder comes before sub-folders";
    EXPECT_EQ(env->FindResourceFile("guide.html", "help"), guide);
    EXPECT_EQ(env->FindResourceFile("ring.wav", "sounds"), sound);
    EXPECT_TRUE(env->FindResourceFile("data.xml", "images").isNull());
    EXPECT_TRUE(env->FindResourceFile("photo.PNG", "images").isNull());
    EXPECT_TRUE(env->FindResourceFile("noext", "images").isNull());
    EXPECT_EQ(env->FindResourceFile("fallback.png", "images"), ":/resources/images/fallback.png");
    EXPECT_EQ(env->FindResourceFile("fallback.html", "help"), ":/documentation/help/fallback.html");
    EXPECT_TRUE(env->FindResourceFile("absent.png", "images").isNull());
}

TEST_F(DesktopLookupTest, AvailableLanguages)
{
    // With no .lproj folders, the list is empty.
    EXPECT_TRUE(env->GetAvailableLanguages().isEmpty());
    for (const char* folder :
         {"app/documentation/de.lproj", "app/documentation/en.lproj", "app/resources/en.lproj",
          "app/resources/fr_CA.lproj/inner.lproj", "app/resources/.hidden.lproj"})
        vxtest::makeDirs(sandbox.root() + "/" + folder);
    // xx.lproj is a file, not a folder, so it gives no language. inner.lproj is nested and
    // .hidden.lproj is hidden, and neither counts either. "en" appears in two places but is listed
    // once.
    write("app/documentation/xx.lproj");
    EXPECT_EQ(env->GetAvailableLanguages(), (QStringList{"de", "en", "fr_CA"}));
}

TEST_F(DesktopLookupTest, ScreenCaptureToolIsLookedUpOncePerProcess)
{
    // A miss is not remembered: after the registry entry and the tool appear, the next call finds
    // "bin/Screen Capture" below the installation folder.
    EXPECT_TRUE(env->GetScreenCaptureToolPath().isNull());
    const wchar_t key[] = L"Software\\Veltra Technologies Inc.\\Veltra Didir Software\\Install Information";
    RegistryStore store;
    store.organization = L"veltrasoft";
    ASSERT_EQ(RegistryWriteString(store, RegistryRootUser, key, L"Didir Directory",
                                  CAtlString((sandbox.root() + "/didir").c_str()),
                                  L"com.veltrasoft.Registry"),
              0);
    const std::string tool = write("didir/bin/Screen Capture");
    EXPECT_TRUE(env->HasScreenCaptureTool());
    EXPECT_EQ(env->GetScreenCaptureToolPath().toStdString(), tool);
    remove(tool.c_str());
    // A found path is kept for the rest of the process, so deleting the tool does not change the
    // answer.
    EXPECT_TRUE(env->HasScreenCaptureTool()) << "not looked up again";
}

TEST_F(DesktopLookupTest, RecentFolders)
{
    // With no stored list, both the last folder and the list default to the home folder.
    EXPECT_EQ(env->GetLastBrowsedDirectory(), QDir::homePath());
    EXPECT_EQ(env->GetRecentDirectoryList(), QStringList{QDir::homePath()});
    env->AddRecentDirectory("/x");
    EXPECT_EQ(env->GetRecentDirectoryList(), QStringList{"/x"}) << "an absent list starts empty";
    EXPECT_EQ(env->GetLastBrowsedDirectory(), "/x");

    struct Case
    {
        QStringList before;
        QString added;
        QStringList after;
    } cases[] = {
        {{"/b", "/a", "/c"}, "/a", {"/a", "/b", "/c"}},
        {{"/a", "/b", "/c", "/d", "/e"}, "/f", {"/f", "/a", "/b", "/c", "/d"}},
        {{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"}, "/9", {"/9", "/1", "/2", "/3", "/4"}},
        {{"/data"}, "/data/", {"/data/", "/data"}},
    };
    for (const Case& c : cases)
    {
        // Each case overwrites the stored list first. Cases 1 to 4 show the rules: a folder
        // already in the list moves to the front, the list holds at most five, a longer stored
        // list is cut to five, and "/data/" and "/data" count as different folders.
        Store("MainWindow/RecentDirectoryList", c.before);
        env->AddRecentDirectory(c.added);
        EXPECT_EQ(env->GetRecentDirectoryList(), c.after) << c.added.toStdString();
        EXPECT_EQ(env->GetLastBrowsedDirectory(), c.added);
    }
}

} // namespace
