// The diagnostics window without a board service: geometry and settings,
// the menu and tool-bar structure, the Messages items of the settings keys,
// the log view's Edit actions, the board panel's not-running state, the
// Start command, and the program's start-up guards.
#include "diagnostics/ui/DiagMainWindow.h"

#include "DiagUiTestSupport.h"
#include "diagnostics/core/tests/DiagTestSupport.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/SettingWidget.h"
#include "platform/files/Registry.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace vxdiag;

namespace
{

using diaguitest::MenuItems;
using diaguitest::SaveScreenshot;

class MainWindowTest : public diaguitest::WindowTest
{
};

// Without a board service: default geometry, an empty log; the geometry is
// kept in the program's own store and the process names stay the caller's.
TEST_F(MainWindowTest, StartsWithoutService)
{
    QCoreApplication::setOrganizationName(QStringLiteral("own-org"));
    RegistrySetDefaultStore(CAtlString("own-org"), CAtlString("own-app"));
    {
        CVXDiagnosticsQt window;
        EXPECT_EQ(window.size(), QSize(980, 600));
        EXPECT_EQ(window.pos(), QPoint(0, 0));
        EXPECT_EQ(window.minimumSize(), QSize(160, 100));
        ASSERT_NE(window.findChild<QTextEdit*>(QStringLiteral("logView")), nullptr);
        EXPECT_TRUE(window.findChild<QTextEdit*>(QStringLiteral("logView"))->toPlainText().isEmpty());
        window.updateVXDiag();
        window.show();
        SaveScreenshot(window, "diagnostics_main_window.png");
        window.move(40, 30);
        window.resize(700, 500);
        window.close();
    }
    QSettings settings(CVXDiagnosticsQt::SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("VXDiagnostics/Settings/Size")).toSize(), QSize(700, 500));
    EXPECT_TRUE(CVXDiagnosticsQt::SettingsFile().contains(QStringLiteral("veltrasoft")));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("own-org"));
    EXPECT_EQ(QString(RegistryGetDefaultStore().organization), QStringLiteral("own-org"));
    RegistrySetDefaultStore(CAtlString(), CAtlString());

    CVXDiagnosticsQt again;
    EXPECT_EQ(again.size(), QSize(700, 500));
    again.resize(100, 50);
    EXPECT_EQ(again.size(), QSize(160, 100));
}

// The menus, the tool bar and the two hidden shortcuts, as built.
TEST_F(MainWindowTest, MenusAndToolBar)
{
    CVXDiagnosticsQt window;
    EXPECT_EQ(MenuItems(window.menuBar()),
              QStringList(
                  {"&File: Save as..., -, Page Setup..., Print..., Exit", "&Edit: Undo, -, Cut, Copy, Paste",
                   "&View: ToolBar, Status Bar, Control Panel Bar, Vistrel Bar, QL-770 Bar, K-Series Setup",
                   "&Messages: Stop Logging, -, Show Verbose, Show Processed Data, Show Raw Data, "
                   "Show XY Data, -, Clear Log",
                   "&Service: Start, Stop", "&Report: &Local", "&Local: Save As..., View..., Send...",
                   "&Tools: Advanced Didir Settings..., -, Trace..., Send Command..., PnP Enumerate, "
                   "Switch Setting Test, -, Options...",
                   "&Help: Help Topic, About VXDiagnostics..."}));
    QStringList tools;
    for (QAction* action : window.findChild<QToolBar*>(QStringLiteral("toolBar"))->actions())
        tools << action->text();
    EXPECT_EQ(tools, QStringList({"Cut", "Copy", "Paste", "Print", "Start/Stop logging", "Clear Log (Del)",
                                  "Trace", "Report", "Eraser Indicator", "Black Pen Indicator",
                                  "Blue Pen Indicator", "Red Pen Indicator", "Green Pen Indicator"}));
    CVXDiagWorkbench* workbench = window.GetWorkbench();
    EXPECT_TRUE(workbench->Action(DiagAction::ToolBar)->isChecked());
    EXPECT_TRUE(workbench->Action(DiagAction::StatusBar)->isChecked());
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Ready"));
    EXPECT_EQ(workbench->Action(DiagAction::Print)->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    EXPECT_EQ(workbench->Action(DiagAction::AdvancedDidirSettings)->shortcut(),
              QKeySequence(QStringLiteral("Ctrl+A")));
    QStringList shortcuts;
    for (QShortcut* shortcut : window.findChildren<QShortcut*>())
        shortcuts << shortcut->key().toString();
    shortcuts.sort();
    EXPECT_EQ(shortcuts, QStringList({"Ctrl+Shift+E", "Ctrl+Shift+L"}));

    // The bars follow their View items, and the tool bar's own item the
    // View menu's.
    window.show();
    workbench->Action(DiagAction::StatusBar)->trigger();
    EXPECT_FALSE(window.statusBar()->isVisible());
    workbench->GetToolBar()->toggleViewAction()->trigger();
    EXPECT_FALSE(workbench->GetToolBar()->isVisible());
    EXPECT_FALSE(workbench->Action(DiagAction::ToolBar)->isChecked());
    workbench->Action(DiagAction::ToolBar)->trigger();
    EXPECT_TRUE(workbench->GetToolBar()->isVisible());
}

// The three optional Messages items: their order at start, and how the
// settings keys move them while the program runs.
TEST_F(MainWindowTest, MessagesItemsFollowTheirKeys)
{
    auto setKeys = [](bool debug, bool sdk, bool fileInfo)
    {
        QSettings settings(CVXDiagnosticsQt::SettingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("VXDiagnostics/Settings/DebugMenuItem"), debug);
        settings.setValue(QStringLiteral("VXDiagnostics/Settings/SDKMenuItem"), sdk);
        settings.setValue(QStringLiteral("VXDiagnostics/Settings/FileInfoMenuItem"), fileInfo);
    };
    setKeys(true, true, true);
    CVXDiagnosticsQt window;
    CVXDiagWorkbench* workbench = window.GetWorkbench();
    const QString head = QStringLiteral(
        "&Messages: Stop Logging, -, Show Verbose, Show Processed Data, Show Raw Data, Show XY Data, ");
    const struct
    {
        const char* step;
        bool debug, sdk, fileInfo;
        bool checkDebugFirst;
        const char* items;
        int mask;
    } steps[] = {
        {"all keys at start", true, true, true, false, "Show SDK, Show Debug, Show File Info, -, Clear Log",
         0x1},
        {"debug off", false, true, true, false, "Show SDK, Show File Info, -, Clear Log", 0x1},
        {"debug on again: last", true, true, true, false,
         "Show SDK, Show File Info, Show Debug, -, Clear Log", 0x1},
        {"checked debug off: bit cleared", false, true, true, true, "Show SDK, Show File Info, -, Clear Log",
         0x1},
        {"all off", false, false, false, false, "-, Clear Log", 0x1},
    };
    for (const auto& s : steps)
    {
        if (s.checkDebugFirst)
        {
            workbench->Action(DiagAction::ShowDebug)->trigger();
            ASSERT_EQ(workbench->GetLoggingMask(), 0x11) << s.step;
        }
        setKeys(s.debug, s.sdk, s.fileInfo);
        workbench->resetMessageMenu();
        EXPECT_EQ(MenuItems(window.menuBar())[3], head + QString::fromLatin1(s.items)) << s.step;
        EXPECT_EQ(workbench->GetLoggingMask(), s.mask) << s.step;
    }
}

// Cut and Copy follow the log view's selection; Paste stays; Undo stays off;
// the read-only log keeps its text.
TEST_F(MainWindowTest, EditActionsFollowTheLogView)
{
    CVXDiagnosticsQt window;
    CVXDiagWorkbench* workbench = window.GetWorkbench();
    using A = DiagAction;
    auto enabled = [&]
    {
        QString flags;
        for (A a : {A::Undo, A::Cut, A::Copy, A::Paste, A::ToolCut, A::ToolCopy, A::ToolPaste})
            flags += workbench->Action(a)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return flags;
    };
    EXPECT_EQ(enabled(), QStringLiteral("0001001"));
    QTextEdit* log = workbench->GetLogView();
    log->insertPlainText(QStringLiteral("board 1 working"));
    // The view keeps a bounded number of lines, and with that no undo
    // history (Qt's rule): Undo stays off.
    EXPECT_EQ(enabled(), QStringLiteral("0001001"));
    log->selectAll();
    EXPECT_EQ(enabled(), QStringLiteral("0111111"));
    // The log is read-only: Cut leaves it as it was.
    workbench->Action(A::Cut)->trigger();
    EXPECT_EQ(log->toPlainText(), QStringLiteral("board 1 working"));
    log->moveCursor(QTextCursor::End);
    EXPECT_EQ(enabled(), QStringLiteral("0001001"));
}

// Not connected: the panel says so and offers nothing; every board action
// and bar is disabled; Start is enabled and runs the service program of the
// installation with "-start".
TEST_F(MainWindowTest, NotConnectedPanelAndStart)
{
    vxtest::TempDir install("didirinstall");
    const std::string record = install.file("started");
    diagtest::WriteRecorder(install, "bin/VeltraDidirService", record);
    diagtest::SetDidirDirectory(install.path());

    CVXDiagnosticsQt window;
    const diaguitest::PanelState panel = diaguitest::ReadPanel(window);
    EXPECT_EQ(panel.status, QStringLiteral("The Veltra Didir Service is not running"));
    EXPECT_EQ(panel.rows, 0);
    EXPECT_EQ(panel.controls,
              QStringLiteral("connect 0, disconnect 0, orient 0, projected 0/0, non-projected 0/0"));
    EXPECT_EQ(diaguitest::BoardActions(window.GetWorkbench()),
              QStringLiteral("trace 0, send 0, pnp 0, switch 0, tool trace 0, panel 0, vistrel 0, ql770 0, "
                             "k-series 0, start 1, stop 0"));

    CVXSettingWidget* widget = window.GetWorkbench()->GetSettingWidget();
    const QString undetermined =
        QStringLiteral("The status for this interactive whiteboard could not be determined.");
    const struct
    {
        int state;
        QString text;
    } texts[] = {
        {0, QStringLiteral("This Veltra Didir interactive whiteboard is working properly.")},
        {8, QStringLiteral("This Veltra Didir interactive whiteboard is disabled. ")},
        {9, QStringLiteral("Veltra Didir interactive whiteboard not connected to Veltra USB Adapter.")},
        {10, undetermined},
        {255, undetermined},
        {-1, undetermined}};
    for (const auto& t : texts)
        EXPECT_EQ(widget->StatusTextForState(t.state), t.text) << t.state;

    window.GetWorkbench()->Action(DiagAction::StartService)->trigger();
    ASSERT_TRUE(diagtest::WaitForFile(record));
    EXPECT_EQ(vxtest::ReadArgsRecord(record), std::vector<std::string>({"-start"}));
}

// The program itself: any argument, or a second copy (a process of that
// command name besides itself), ends it at once with 0 and no window.
TEST_F(MainWindowTest, ProgramGuards)
{
    const QString program = qEnvironmentVariable("VX_BINARY_DIR", QStringLiteral(".")) +
                            QStringLiteral("/diagnostics/VXDiagnostics");
    if (!QFileInfo::exists(program))
        GTEST_SKIP() << "program not built";
    vxtest::TempDir bin("diagcopy");
    diagtest::WriteScript(bin, "VXDiagnostics", "while :; do sleep 1; done\n");
    QProcess decoy;
    const struct
    {
        const char* name;
        QStringList arguments;
        bool otherCopy;
    } cases[] = {
        {"an argument", {QStringLiteral("--report")}, false},
        {"a Qt option and an argument",
         {QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("x")},
         false},
        {"another copy running", {}, true},
    };
    for (const auto& c : cases)
    {
        if (c.otherCopy)
        {
            decoy.start(QString::fromStdString(bin.file("VXDiagnostics")), {});
            ASSERT_TRUE(decoy.waitForStarted());
        }
        QProcess run;
        run.start(program, c.arguments);
        ASSERT_TRUE(run.waitForStarted()) << c.name;
        const bool ended = run.waitForFinished(60000);
        if (!ended)
            run.kill();
        EXPECT_TRUE(ended) << c.name;
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(run.exitCode(), 0) << c.name;
    }
    decoy.kill();
    decoy.waitForFinished();
}

} // namespace
