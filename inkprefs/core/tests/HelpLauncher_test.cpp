// The help-centre launcher: which address a topic leads to, the redirect
// page that carries it (ASCII, nothing a settings value could smuggle out of
// the script string, no stale tail), where the page lies, and the browser
// start with its one argument or the warning without a browser.
#include "inkprefs/core/HelpLauncher.h"
#include "inkprefs/core/tests/HelpTestSupport.h"
#include "testing/MessageBoxResponder.h"
#include "testing/Sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QString>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace inkprefs;
using namespace inkprefs_test;

namespace
{

// Each test runs inside a sandbox; the default documentation folder lies below its root.
class HelpLauncherTest : public vxtest::SandboxTest
{
protected:
    std::string documentation = sandbox.root() + "/opt/doc";

    // The page as written on disk.
    std::string Page() const
    {
        // A page that cannot be read comes back as "<missing>", so the comparison fails with
        // readable text.
        return vxtest::readFile(HelpRedirectPagePath().toStdString()).value_or("<missing>");
    }

    // Mirrors MakeHelpRedirectPage: seven lines joined by line feeds, with none after the last.
    static std::string Expected(const std::string& escapedAddress)
    {
        return "<html>\n<script language=\"Javascript\">\n<!--\ndocument.location=\"" + escapedAddress +
               "\";\n//-->\n</script>\n</html>";
    }
};

// "../x" and "de_DE/../../x" are not plain language codes, so they fall back to en_US even though
// a help centre exists at opt/x. Topics 99, 117 and 110 have no page, so the address has no anchor
// but still uses the de_DE folder.
TEST_F(HelpLauncherTest, TopicLeadsToTheHelpCentreOfTheLanguage)
{
    const std::string controlPanel = "#CPVeltraDidirSoftwareControlPanel.htm";
    struct Case
    {
        const char* name;
        const char* language;  // nullptr: not set
        bool germanHelpCentre; // documentation/de_DE/Help/... exists
        unsigned topic;
        const char* language_; // the language folder of the address
        std::string anchor;
    };
    const Case cases[] = {
        {"German help centre present", "de_DE", true, 100, "de_DE", controlPanel},
        {"German help centre missing", "de_DE", false, 100, "en_US", controlPanel},
        {"no language", nullptr, true, 100, "en_US", controlPanel},
        {"empty language", "", true, 100, "en_US", controlPanel},
        // A help centre exists at documentation/../x: the value must not lead there.
        {"language leading out", "../x", true, 100, "en_US", controlPanel},
        {"language with a slash", "de_DE/../../x", true, 100, "en_US", controlPanel},
        {"topic below the table", "de_DE", true, 99, "de_DE", ""},
        {"topic above the table", "de_DE", true, 117, "de_DE", ""},
        {"topic without a row", "de_DE", true, 110, "de_DE", ""},
        {"last topic", "de_DE", true, 116, "de_DE", "#FTFloatingTools.htm"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh sandbox per case keeps one case's settings and folders out of the next.
        vxtest::Sandbox caseSandbox;
        const std::string doc = caseSandbox.root() + "/opt/doc";
        SetDocumentationFolder(doc);
        if (c.language)
            SetLanguage(c.language);
        if (c.germanHelpCentre)
            MakeHelpCenter(doc, "de_DE");
        // The decoy help centre that a language leading out of the documentation folder would
        // reach.
        MakeHelpCenter(caseSandbox.root() + "/opt", "x");
        EXPECT_EQ(BuildHelpCenterUrl(HelpPageForTopic(c.topic)).toStdString(),
                  "file://" + HelpCenter(doc, c.language_) + c.anchor);
    }
}

TEST_F(HelpLauncherTest, BrowserGetsThePagePathAsOneArgument)
{
    SetDocumentationFolder(documentation);
    SetLanguage("de_DE");
    MakeHelpCenter(documentation, "de_DE");
    BrowserStub browser(sandbox);
    // Answers every message box with IDOK and counts them; a successful start must show none.
    vxtest::ScopedMessageBoxResponder boxes(IDOK);

    EXPECT_TRUE(ShowHelpTopic(kPreferencesHelpTopic, QStringLiteral("Cannot open Help.")));

    const std::string path = HelpRedirectPagePath().toStdString();
    EXPECT_EQ(browser.Arguments(), std::vector<std::string>{path});
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(Page(), Expected("file://" + HelpCenter(documentation, "de_DE") +
                               "#CPVeltraDidirSoftwareControlPanel.htm"));
}

// No settings are made; only the place of the page is checked. It must lie below the sandbox's
// tmp, in a folder that lstat shows is a real directory, not a link, with mode 0700 and owned by
// the effective user.
TEST_F(HelpLauncherTest, PageLiesInThePrivateTempFolder)
{
    BrowserStub browser(sandbox);
    ASSERT_TRUE(ShowHelpTopic(100, QString()));
    browser.Wait();
    const QFileInfo page(HelpRedirectPagePath());
    EXPECT_EQ(page.fileName(), QStringLiteral("RoboHelperTemp.html"));
    EXPECT_TRUE(page.isFile());
    const std::string folder = page.absolutePath().toStdString();
    EXPECT_EQ(folder.rfind(sandbox.tmp() + "/", 0), 0u) << folder;
    struct stat info;
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
}

TEST_F(HelpLauncherTest, SettingsValuesAreEncodedAndThePageStaysAscii)
{
    struct Case
    {
        const char* name;
        std::string documentation;
        std::string encoded;
    };
    const std::string root = sandbox.root();
    const Case cases[] = {
        {"plain path", root + "/opt/doc", root + "/opt/doc"},
        {"quote ends the string", root + "/d\";alert(1);//", root + "/d%22;alert(1);//"},
        {"closing script tag", root + "/d</script><script>x", root + "/d%3C/script%3E%3Cscript%3Ex"},
        {"percent and backslash", root + "/100%\\x", root + "/100%25%5Cx"},
        {"non-ASCII",
         root + "/Dokumentation/\xC3\xBC"
                "ber",
         root + "/Dokumentation/%C3%BCber"},
        {"line feed", root + "/a\nb", root + "/a%0Ab"},
    };
    BrowserStub browser(sandbox);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetDocumentationFolder(c.documentation);
        ASSERT_TRUE(ShowHelpTopic(99, QString()));
        browser.Wait();
        const std::string page = Page();
        EXPECT_EQ(page, Expected("file://" + c.encoded + "/en_US/Help/VeltraDidirSoftwareHelpCenter.htm"));
        // Apart from the line feeds between the page's lines, every byte must be printable ASCII.
        for (unsigned char byte : page)
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F)) << int(byte);
    }
}

// A long address is written first, then a shorter one. Any bytes of the first page left after the
// second would break the exact comparison.
TEST_F(HelpLauncherTest, ShorterPageLeavesNoTail)
{
    BrowserStub browser(sandbox);
    SetDocumentationFolder(documentation + "/a/much/longer/documentation/folder/than/the/next/one");
    ASSERT_TRUE(ShowHelpTopic(100, QString()));
    browser.Wait();
    // The second start uses topic 99 and the short folder, so the expected page has no fragment.
    SetDocumentationFolder(documentation);
    ASSERT_TRUE(ShowHelpTopic(99, QString()));
    browser.Wait();
    EXPECT_EQ(Page(), Expected("file://" + HelpCenter(documentation, "en_US")));
}

// Whatever the documentation folder holds, the address is that local
// folder's: "#" and "?" are no fragment or query, "//" no host, and
// "javascript:" no scheme.
TEST_F(HelpLauncherTest, AddressIsTheLocalFolderWhateverItHolds)
{
    // Two leading slashes collapse to one, so no host appears. Relative folders are placed under
    // the working folder. A "%0A" in a folder name becomes %250A, because its percent sign is
    // encoded.
    const std::string root = sandbox.root();
    const std::string cwd = QDir::currentPath().toStdString();
    struct Case
    {
        const char* name;
        std::string documentation;
        std::string address; // of the folder, before "/en_US/Help/..."
    } const cases[] = {
        {"hash", root + "/doc#CPChangingLanguages.htm", "file://" + root + "/doc%23CPChangingLanguages.htm"},
        {"question mark", root + "/doc?x=1", "file://" + root + "/doc%3Fx=1"},
        {"two leading slashes", "//" + root.substr(1) + "/doc", "file://" + root + "/doc"},
        {"three leading slashes", "///evil/doc", "file:///evil/doc"},
        {"script scheme", "javascript:alert(1)", "file://" + cwd + "/javascript:alert(1)"},
        {"script scheme, slashes", "javascript://%0Aalert(1)",
         "file://" + cwd + "/javascript://%250Aalert(1)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetDocumentationFolder(c.documentation);
        const QString address = BuildHelpCenterUrl(HelpPageForTopic(100));
        EXPECT_EQ(address.toStdString(),
                  c.address +
                      "/en_US/Help/VeltraDidirSoftwareHelpCenter.htm#CPVeltraDidirSoftwareControlPanel.htm");
        // The strict parse confirms that the address is valid, names a local file with no host,
        // and that only the page became the fragment.
        const QUrl url(address, QUrl::StrictMode);
        EXPECT_TRUE(url.isLocalFile());
        EXPECT_TRUE(url.host().isEmpty());
        EXPECT_EQ(url.fragment(), QStringLiteral("CPVeltraDidirSoftwareControlPanel.htm"));
    }
}

TEST_F(HelpLauncherTest, WithoutABrowserTheWarningAppears)
{
    struct Case
    {
        QString errorText;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {QStringLiteral("Cannot open Help."), L"Cannot open Help."},
        {QString(), L"Failed to launch help"},
    };
    // PATH holds no browser and no desktop session is set, so no browser is found.
    NoBrowser(sandbox);
    for (const Case& c : cases)
    {
        // A responder per case, so the count of one box belongs to that case.
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        EXPECT_FALSE(ShowHelpTopic(100, c.errorText));
        ASSERT_EQ(boxes.count(), 1);
        // The text, then why: no browser of those tried.
        const QString text(boxes.calls()[0].text);
        // The box text is the given or default text, followed on its own line by the reason, which
        // names firefox among the browsers tried.
        EXPECT_TRUE(
            text.startsWith(QString(CAtlString(c.shown)) + QStringLiteral("\nNo web browser was found (")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("firefox"))) << text.toStdString();
        EXPECT_EQ(boxes.calls()[0].caption, CAtlString(L"Error"));
        EXPECT_EQ(boxes.calls()[0].type, MB_OK | MB_ICONWARNING);
    }
}

} // namespace
