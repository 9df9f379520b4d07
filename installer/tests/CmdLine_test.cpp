// The command line through the application factory: argv to context,
// chosen action, interactive mark, error texts and parse result, over the
// edge lists of the option table, the parameter library and the usage.
#include "installer/core/ApplicationFactory.h"
#include "installer/core/CmdLine.h"
#include "installer/core/Configuration.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/files/Language.h"
#include "testing/Sandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace quorvane;

namespace
{

// UTF-8 copy of a CAtlString, so results compare as std::string and print readably in failure
// messages.
std::string U8(const CAtlString& text)
{
    return CAtlStringToUTF8(text).GetString();
}

// Converts each text in order, so error lists compare element by element.
std::vector<std::string> U8(const std::vector<CAtlString>& texts)
{
    std::vector<std::string> out;
    for (const CAtlString& text : texts)
        out.push_back(U8(text));
    return out;
}

// One parse and run of a command line. result is ParseCommandLine's return, interactive is read
// straight from the factory's m_interactive, kind comes from the dry run, and code is Run's exit
// code.
struct Parsed
{
    bool result = false;
    bool interactive = false;
    bool needsAuthorization = false;
    // "usage"; "the wizard", "waitforcd" or "uninstallall" for the
    // interactive action whose window was asked for first; "console" for a
    // console action (here without a configuration).
    std::string action;
    int code = 0;
    CCmdLineContext context;
    CApplicationFactory::RunKind kind = CApplicationFactory::RunKind::Usage;
};

// Runs one command line through the factory twice: first the dry ClassifyCommandLine, then the
// real ParseCommandLine and Run. argv points into the strings of the by-value args, which live
// until return, so the pointers stay valid through Run. Every UI hook refuses at once, so an
// interactive action ends without user input. The action is then read from what Run printed or
// from the first window asked for.
Parsed Parse(std::vector<std::string> args)
{
    // The rows list only what follows the program name; this puts a name in argv[0].
    args.insert(args.begin(), "Quorvane");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    CApplicationFactory factory;
    // The interactive actions tell themselves apart by the first window they
    // ask for; every answer ends them at once. One registered gallery makes
    // the removal of all galleries ask its question.
    std::string window;
    // Only the first window is kept. When the wizard's gallery choice is refused and a later
    // window is asked for, the action still reads "the wizard".
    const auto asked = [&window](const char* action)
    {
        if (window.empty())
            window = action;
    };
    WizardUi ui;
    ui.chooseGallery = [asked](std::shared_ptr<CConfiguration>, UninstallCallback)
    {
        asked("the wizard");
        return 0;
    };
    ui.acceptLicence = [asked](std::shared_ptr<CConfiguration>)
    {
        asked("the wizard");
        return false;
    };
    ui.showCritical = [asked](const QString&, const QString&) { asked("waitforcd"); };
    ui.waitForMedium = [asked](std::shared_ptr<CConfiguration>, const CAtlString&, CAtlString&)
    {
        asked("waitforcd");
        return 0;
    };
    ui.askYesNo = [asked](const QString&, const QString&)
    {
        asked("uninstallall");
        return false;
    };
    factory.SetWizardUi(ui);
    // Points at a path that does not exist, so no real file is read there.
    factory.GetWorkFlow().SetSelfUpdateDescription(CAtlString(L"/nonexistent/Quorvane.xml"));
    CGalleryRegistryEntry probe;
    probe.Group = CGalleryExtensionInfo::DediVozadirExtensionType;
    probe.Name = L"probe-0001";
    probe.ImsManifestXml = L"/nonexistent/imsmanifest.xml";
    SaveGalleryRegistryEntry(probe);
    Parsed parsed;
    // The dry verdict is taken on the same argv before the real parse, so each row can check that
    // both agree.
    parsed.kind = CApplicationFactory::ClassifyCommandLine(static_cast<int>(argv.size()), argv.data());
    parsed.result = factory.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    parsed.interactive = factory.m_interactive;
    parsed.needsAuthorization = factory.NeedsAuthorization();
    parsed.context = factory.GetContext();
    // Run's standard output is kept to look for the usage text; standard error is captured only to
    // keep it out of the test log.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    parsed.code = factory.Run();
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Both tests are needed: the usage exit code alone does not say whether the usage text was
    // printed. For example, "-source" with no value prints "Usage:" and ends with that code.
    if (parsed.code == CWorkFlow::kUsageExitCode && out.find("Usage:") != std::string::npos)
        parsed.action = "usage";
    else
        parsed.action = window.empty() ? std::string("console") : window;
    return parsed;
}

// One expected outcome: the arguments after the program name, the action as Parse names it, the
// interactive mark, the exact error texts in order, the parse result, and an optional check on the
// context.
struct Row
{
    std::vector<std::string> args;
    std::string action;
    bool interactive;
    std::vector<std::string> errors;
    bool result;
    std::function<void(const CCmdLineContext&)> check;
};

class CmdLineTest : public vxtest::SandboxTest
{
};

TEST_F(CmdLineTest, ArgumentsToContextActionErrorsAndResult)
{
    using S = std::vector<std::string>;
    // Builds a context check that compares m_source with the given text.
    auto source = [](const char* expected)
    { return [expected](const CCmdLineContext& c) { EXPECT_EQ(U8(c.m_source), expected); }; };
    // Options take "-", "--" or "\" and a value either as the next argument or after ":". Names
    // are case sensitive, so "-Source" is unknown and its "x" becomes free. Unknown options add an
    // error but keep result true and the wizard. A missing value or a second action makes result
    // false. An option is never taken as a value ("-source -verbose" still sets verbose); a lone
    // "-" or a joined value is.
    const Row rows[] = {
        {{}, "the wizard", true, {}, true, nullptr},
        {{"-authorized"},
         "the wizard",
         true,
         {},
         true,
         [](const CCmdLineContext& c) { EXPECT_TRUE(c.m_authorized); }},
        {{"-source", "x"}, "the wizard", true, {}, true, source("x")},
        {{"--source", "x"}, "the wizard", true, {}, true, source("x")},
        {{"-source:x"}, "the wizard", true, {}, true, source("x")},
        {{"\\source", "x"}, "the wizard", true, {}, true, source("x")},
        {{"-source:"}, "the wizard", true, {}, true, source("")},
        {{"-source:-x"}, "the wizard", true, {}, true, source("-x")},
        {{"-proxy:host:8080"},
         "the wizard",
         true,
         {},
         true,
         [](const CCmdLineContext& c) { EXPECT_EQ(U8(c.m_proxy), "host:8080"); }},
        {{"-installall", "-source", "/media/cd"}, "console", false, {}, true, source("/media/cd")},
        {{"-source"}, "usage", false, {"Missing value: \"source\""}, false, nullptr},
        {{"-source", "-verbose"},
         "usage",
         false,
         {"Missing value: \"source\""},
         false,
         [](const CCmdLineContext& c) { EXPECT_TRUE(c.m_verbose); }},
        {{"-source", "-x"}, "usage", false, {"Missing value: \"source\"", "Unknown: \"x\""}, false, nullptr},
        {{"-frob"}, "the wizard", true, {"Unknown: \"frob\""}, true, nullptr},
        {{"-frob:1"}, "the wizard", true, {"Unknown: \"frob\""}, true, nullptr},
        {{"-verbose:1"}, "the wizard", true, {"Unknown: \"verbose\""}, true, nullptr},
        {{"-Source", "x"},
         "the wizard",
         true,
         {"Unknown: \"Source\""},
         true,
         [](const CCmdLineContext& c) { EXPECT_EQ(U8(c.m_freeArguments), S{"x"}); }},
        {{"--"}, "the wizard", true, {"Unknown: \"\""}, true, nullptr},
        {{"---source", "x"}, "the wizard", true, {"Unknown: \"-source\""}, true, nullptr},
        // An empty argument and a lone "-" are free arguments, also as values.
        {{"", "-"},
         "the wizard",
         true,
         {},
         true,
         [](const CCmdLineContext& c) {
             EXPECT_EQ(U8(c.m_freeArguments), (S{"", "-"}));
         }},
        {{"-source", "-"}, "the wizard", true, {}, true, source("-")},
        {{"-destination", ""},
         "the wizard",
         true,
         {},
         true,
         [](const CCmdLineContext& c) { EXPECT_TRUE(c.m_destination.IsEmpty()); }},
        {{"-installall", "-uninstall"}, "usage", false, {"Illegal: \"uninstall\""}, false, nullptr},
        {{"-installall", "-installall"}, "usage", false, {"Illegal: \"installall\""}, false, nullptr},
        {{"-installall", "-downloadall"}, "usage", false, {"Illegal: \"downloadall\""}, false, nullptr},
        // The usage's spelling of the download actions is accepted.
        {{"--dowloadall"}, "console", false, {}, true, nullptr},
        {{"--dowloadsome", "-c", "a"},
         "console",
         false,
         {},
         true,
         [](const CCmdLineContext& c) { EXPECT_EQ(U8(c.m_aliases), (S{"a"})); }},
        {{"-downloadall", "-dowloadall"}, "usage", false, {"Illegal: \"dowloadall\""}, false, nullptr},
        {{"-installall", "-?"},
         "usage",
         false,
         {"Illegal: \"?\"", "Illegal: \"?\"", "Illegal: \"?\""},
         false,
         nullptr},
        {{"-installall", "-source"}, "usage", false, {"Missing value: \"source\""}, false, nullptr},
        {{"-source", "-installall"}, "console", false, {"Missing value: \"source\""}, false, nullptr},
        {{"-configuration", "/nonexistent/a", "-guid", "b"},
         "usage",
         false,
         {"Illegal: \"guid\""},
         false,
         [](const CCmdLineContext& c) { EXPECT_EQ(U8(c.m_configurationPath), "/nonexistent/a"); }},
        {{"-c", "a", "-c", "b", "-c:c"},
         "the wizard",
         true,
         {},
         true,
         [](const CCmdLineContext& c) {
             // The joined form "-c:c" appends to the same list as the separate form, so all three
             // aliases are kept in order.
             EXPECT_EQ(U8(c.m_aliases), (S{"a", "b", "c"}));
         }},
        {{"-locale", "de", "-locale", "fr"},
         "the wizard",
         true,
         {},
         true,
         [](const CCmdLineContext& c) { EXPECT_EQ(U8(c.m_locale), "fr"); }},
        {{"-verbose", "-verbose"},
         "the wizard",
         true,
         {},
         true,
         [](const CCmdLineContext& c) { EXPECT_TRUE(c.m_verbose); }},
        {{"w1", "-remote", "w2"},
         "the wizard",
         true,
         {},
         true,
         [](const CCmdLineContext& c)
         {
             // An option between free arguments does not end them: w1 and w2 are both collected,
             // in order.
             EXPECT_EQ(U8(c.m_freeArguments), (S{"w1", "w2"}));
             EXPECT_TRUE(c.m_remote);
         }},
        {{"-h"}, "usage", false, {}, true, nullptr},
        {{"-?"}, "usage", false, {}, true, nullptr},
        {{"--help"}, "usage", false, {}, true, nullptr},
        {{"-waitforcd"}, "waitforcd", true, {}, true, nullptr},
        {{"-uninstallall"}, "uninstallall", true, {}, true, nullptr},
        {{"-justupdated"}, "the wizard", true, {}, true, nullptr},
        {{"-register", "-remote", "-allowdownload", "-overrideproxy"},
         "console",
         false,
         {},
         true,
         [](const CCmdLineContext& c) { EXPECT_TRUE(c.m_remote && c.m_allowDownload && c.m_overrideProxy); }},
        {{"-downloadsome", "-username", "u", "-password", "p"},
         "console",
         false,
         {},
         true,
         [](const CCmdLineContext& c) { EXPECT_EQ(U8(c.m_username) + U8(c.m_password), "up"); }},
        {{"-configuration", "missing"}, "the wizard", true, {}, false, nullptr},
    };
    // Each row runs the whole parse and Run in the sandbox, including the registered probe
    // gallery.
    for (const Row& row : rows)
    {
        std::string name;
        for (const std::string& arg : row.args)
            name += "[" + arg + "]";
        // Bracketing each argument makes an empty argument visible in the trace as "[]".
        SCOPED_TRACE(name);
        const Parsed parsed = Parse(row.args);
        EXPECT_EQ(parsed.action, row.action);
        // The dry run that picks where the program runs agrees with the real run.
        EXPECT_EQ(parsed.kind, row.action == "usage"     ? CApplicationFactory::RunKind::Usage
                               : row.action == "console" ? CApplicationFactory::RunKind::ConsoleAction
                                                         : CApplicationFactory::RunKind::Interactive);
        EXPECT_EQ(parsed.interactive, row.interactive);
        // Authorization is needed exactly when the run is interactive and the context was not
        // marked with -authorized.
        EXPECT_EQ(parsed.needsAuthorization, row.interactive && !parsed.context.m_authorized);
        EXPECT_EQ(U8(parsed.context.m_errors), row.errors);
        EXPECT_EQ(parsed.result, row.result);
        if (row.check)
            row.check(parsed.context);
    }
}

// The context keeps the arguments as given, with the joined form unsplit, so a relaunch receives
// the same spelling. A "-configuration" after "-guid" is refused, so the path stays empty. A
// relative path is made absolute against the current directory.
TEST_F(CmdLineTest, ArgumentsAreKeptForTheRelaunchAndConfigurationPathIsAbsolute)
{
    const Parsed parsed = Parse({"-guid", "{1}", "-configuration:rel/x", "w"});
    EXPECT_EQ(parsed.context.GetArguments(), (QStringList{"-guid", "{1}", "-configuration:rel/x", "w"}));
    EXPECT_TRUE(parsed.context.m_configurationPath.IsEmpty()); // refused after guid

    const Parsed relative = Parse({"-configuration", "rel/x"});
    EXPECT_EQ(U8(relative.context.m_configurationPath), QDir::currentPath().toStdString() + "/rel/x");
}

// ClassifyCommandLine and IsInteractiveCommandLine agree. The "-platform offscreen" and
// "-style=fusion" cases show that these options do not change the verdict. A missing value before
// an action leaves the action ("-source -waitforcd"), while one after it gives usage ("-waitforcd
// -source").
TEST_F(CmdLineTest, DryRunLoadsNothingAndMatchesTheRealRun)
{
    using Kind = CApplicationFactory::RunKind;
    struct Case
    {
        std::vector<std::string> args;
        Kind kind;
    };
    const Case cases[] = {{{}, Kind::Interactive},
                          {{"-installall"}, Kind::ConsoleAction},
                          {{"-platform", "offscreen", "-h"}, Kind::Usage},
                          {{"-style=fusion", "-waitforcd"}, Kind::Interactive},
                          {{"-source", "-waitforcd"}, Kind::Interactive},
                          {{"-waitforcd", "-source"}, Kind::Usage},
                          // The configuration is not loaded: the action stays.
                          {{"-configuration", "/nonexistent/a", "-uninstall"}, Kind::ConsoleAction}};
    for (const Case& c : cases)
    {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "Quorvane");
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        const int argc = static_cast<int>(argv.size());
        EXPECT_EQ(CApplicationFactory::ClassifyCommandLine(argc, argv.data()), c.kind);
        EXPECT_EQ(CApplicationFactory::IsInteractiveCommandLine(argc, argv.data()),
                  c.kind == Kind::Interactive);
    }
}

// The parser gets only an error parameter, with pointers to the chosen action, taken flag,
// interactive flag and error list. The free argument "free" has nothing to take it, so Parse
// returns false there and "-x" is never reported.
TEST_F(CmdLineTest, ParserStopsWithoutDefaultParameter)
{
    CCmdLineParser parser;
    std::vector<CAtlString> errors;
    CmdLineAction chosen;
    bool taken = false;
    bool interactive = false;
    CErrorParameter error(&chosen, &taken, &interactive, &errors);
    parser.SetErrorParam(&error);
    EXPECT_FALSE(parser.Parse({CAtlString(L"p"), CAtlString(L"free"), CAtlString(L"-x")}));
    EXPECT_TRUE(errors.empty()); // the scan ended at the free argument
}

} // namespace

namespace
{

// On parse, the configuration's style sheet is appended to DEFAULT_STYLE_SHEET and handed to the
// sink once. Its translation is found under Languages/<UI language>/Quorvane.qm. Loading a second
// folder replaces the sheet and empties the translator, because that folder has no translation. A
// folder without a style sheet keeps the previous sheet and does not call the sink, so the sink is
// called two times in all.
TEST_F(CmdLineTest, LoadedConfigurationBringsTranslationAndStyleSheet)
{
    vxtest::TempDir work{"startup"};
    // Only an identifier entry: enough metadata for the configuration to load.
    const std::string metadata = "<lom:lom><lom:general><lom:identifier><lom:entry>http://g</lom:entry>"
                                 "</lom:identifier></lom:general></lom:lom>";
    auto folder = [&](const std::string& name, const std::string& styleSheet)
    {
        // An empty style sheet argument means no StyleSheet element and no style.qss in that
        // folder.
        const std::string application = styleSheet.empty() ? "" : "<StyleSheet Value=\"style.qss\"/>";
        work.write(name + "/configuration.xml", "<CCSettings><Application>" + application +
                                                    "</Application><Organization/><Gallery GUID=\"g\" "
                                                    "Name=\"G\"/></CCSettings>");
        work.write(name + "/metadata.xml", metadata);
        if (!styleSheet.empty())
            work.write(name + "/style.qss", styleSheet);
        return work.file(name);
    };
    const std::string first = folder("first", "QLabel {color: red}");
    const std::string second = folder("second", "QLabel {color: blue}");
    const std::string plain = folder("plain", "");
    // The compiled translation file named by INSTALLER_TEST_QM; the test stops here if it cannot
    // be read.
    const std::string qm = vxtest::readFile(INSTALLER_TEST_QM).value_or("");
    ASSERT_FALSE(qm.empty());
    // Placed under the language GetUILanguage(true) reports, so the running UI language finds it,
    // and only in the first folder.
    work.write("first/Languages/" + GetUILanguage(true).toStdString() + "/Quorvane.qm", qm);

    // The arguments are kept in named strings, so data() gives writable pointers that outlive the
    // parse; the array ends with a null after the three arguments.
    std::string argument0 = "Quorvane", option = "-configuration", value = first;
    char* argv[] = {argument0.data(), option.data(), value.data(), nullptr};
    CApplicationFactory factory;
    std::vector<QString> applied;
    factory.SetStyleSheetSink([&](const QString& text) { applied.push_back(text); });
    EXPECT_TRUE(factory.ParseCommandLine(3, argv));
    EXPECT_TRUE(factory.GetConfiguration()->IsValid);
    EXPECT_FALSE(factory.GetTranslator().isEmpty());
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.back(), CApplicationFactory::DEFAULT_STYLE_SHEET + "QLabel {color: red}");

    CConfiguration& configuration = *factory.GetConfiguration();
    ASSERT_TRUE(configuration.Load(CVeltraDirectoryPath(CAtlString(second.c_str()))));
    EXPECT_EQ(factory.GetStyleSheet(), CApplicationFactory::DEFAULT_STYLE_SHEET + "QLabel {color: blue}");
    EXPECT_TRUE(factory.GetTranslator().isEmpty()); // no translation in the second folder
    ASSERT_TRUE(configuration.Load(CVeltraDirectoryPath(CAtlString(plain.c_str()))));
    EXPECT_EQ(factory.GetStyleSheet(), CApplicationFactory::DEFAULT_STYLE_SHEET + "QLabel {color: blue}");
    EXPECT_EQ(applied.size(), 2u);
}

// With the configuration's translator installed in the running application,
// a load announces a language change only when the translation changes:
// every window that takes one puts back its button boxes' standard texts.
TEST_F(CmdLineTest, LoadedConfigurationAnnouncesOnlyARealLanguageChange)
{
    vxtest::TempDir work{"languagechange"};
    auto folder = [&](const std::string& name, bool translated)
    {
        work.write(name + "/configuration.xml",
                   "<CCSettings><Application/><Organization/><Gallery GUID=\"g\" "
                   "Name=\"G\"/></CCSettings>");
        work.write(name + "/metadata.xml", "<lom:lom><lom:general><lom:identifier><lom:entry>http://g"
                                           "</lom:entry></lom:identifier></lom:general></lom:lom>");
        if (translated)
            work.write(name + "/Languages/" + GetUILanguage(true).toStdString() + "/Quorvane.qm",
                       vxtest::readFile(INSTALLER_TEST_QM).value_or(""));
        return work.file(name);
    };
    const std::string plain = folder("plain", false);
    const std::string translated = folder("translated", true);

    int argc = 1;
    char name[] = "installer_cmdline_test";
    char* argv[] = {name, nullptr};
    // A running application is needed for InstallTranslator and for delivering the LanguageChange
    // events counted below.
    QCoreApplication application(argc, argv);
    CApplicationFactory factory;
    factory.InstallTranslator(&application);
    // Counts LanguageChange events reaching the application and returns false, so the events still
    // go on to their target.
    struct Counter : QObject
    {
        int changes = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            changes += event->type() == QEvent::LanguageChange;
            return false;
        }
    } counter;
    application.installEventFilter(&counter);

    const struct
    {
        const std::string& folder;
        bool announced;
        bool translatorEmpty;
    } loads[] = {
        {plain, false, true},      // nothing loaded before nor now
        {translated, true, false}, // a translation comes
        {translated, true, false}, // loaded again
        {plain, true, true},       // the translation goes
        {plain, false, true},
    };
    CConfiguration& configuration = *factory.GetConfiguration();
    int step = 0;
    for (const auto& load : loads)
    {
        SCOPED_TRACE(step++);
        // Reset per load, so each step counts only the events caused by its own load.
        counter.changes = 0;
        ASSERT_TRUE(configuration.Load(CVeltraDirectoryPath(CAtlString(load.folder.c_str()))));
        // Delivers any posted LanguageChange before the count is read.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(counter.changes > 0, load.announced) << counter.changes;
        EXPECT_EQ(factory.GetTranslator().isEmpty(), load.translatorEmpty);
    }
}

} // namespace
