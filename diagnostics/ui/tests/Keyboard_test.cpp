// The diagnostics program by keyboard and in German: Tab reaches every
// enabled control of the main window and of every page and dialog and
// leaves every table (walked with real key events); the message log is
// read-only and passes Tab on; every top-level menu has its own Alt letter
// in English and in German; the German board panel is not cut; the window
// shows itself first and its panel says it is searching for the service.
#include "DiagUiTestSupport.h"
#include "diagnostics/ui/cameras/CameraRegisterDialogs.h"
#include "diagnostics/ui/cameras/CameraSetupDialogs.h"
#include "diagnostics/ui/cameras/ControllerBars.h"
#include "diagnostics/ui/cameras/FirmwareVersionDialogs.h"
#include "diagnostics/ui/settings/AdvancedDidirSettings.h"
#include "diagnostics/ui/settings/CmdSendDlg.h"
#include "diagnostics/ui/settings/ComPortDlg.h"
#include "diagnostics/ui/settings/GlowbarWidget.h"
#include "diagnostics/ui/settings/OptionsDialog.h"
#include "diagnostics/ui/settings/SeriesKSetup.h"
#include "testing/TabChain.h"

#include <QApplication>
#include <QGroupBox>
#include <QMainWindow>
#include <QTest>
#include <QTextEdit>
#include <QTranslator>

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vxdiag;

namespace
{

// The Alt letter of each top-level menu ("" when a title has none).
QStringList MenuLetters(QMenuBar* bar)
{
    QStringList letters;
    for (QAction* action : bar->actions())
    {
        if (!action->menu())
            continue;
        const QString title = action->menu()->title();
        const int amp = int(title.indexOf(QLatin1Char('&')));
        letters << (amp >= 0 && amp + 1 < title.size() ? title.mid(amp + 1, 1).toLower() : QString());
    }
    return letters;
}

// Each title has a letter and no two share one.
QString LetterProblem(QMenuBar* bar)
{
    const QStringList letters = MenuLetters(bar);
    for (int i = 0; i < letters.size(); ++i)
    {
        if (letters[i].isEmpty())
            return QStringLiteral("menu %1 has no Alt letter").arg(i);
        if (letters.indexOf(letters[i]) != i)
            return QStringLiteral("Alt+%1 twice").arg(letters[i]);
    }
    return QString();
}

class KeyboardTest : public diaguitest::WindowTest
{
};

// Without a service: the main window's chain, the read-only log and the
// menus' letters, in English and in German; the German panel's controls
// are as large as their texts ask.
TEST_F(KeyboardTest, MainWindowByKeyboardInEnglishAndGerman)
{
    for (const bool german : {false, true})
    {
        SCOPED_TRACE(german ? "German" : "English");
        QTranslator translator;
        if (german)
        {
            ASSERT_TRUE(translator.load(QStringLiteral(VXDIAGNOSTICS_QM))) << VXDIAGNOSTICS_QM;
            QCoreApplication::installTranslator(&translator);
        }
        {
            CVXDiagnosticsQt window;
            EXPECT_EQ(vxtest::TabChainProblem(&window), QString());
            EXPECT_EQ(LetterProblem(window.menuBar()), QString())
                << MenuLetters(window.menuBar()).join(' ').toStdString();

            QTextEdit* log = window.GetWorkbench()->GetLogView();
            EXPECT_TRUE(log->isReadOnly());
            log->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(log, QStringLiteral("m"));
            EXPECT_TRUE(log->toPlainText().isEmpty());
            QTest::keyClick(log, Qt::Key_Tab);
            EXPECT_NE(QApplication::focusWidget(), log);

            CVXSettingWidget* panel = window.GetWorkbench()->GetSettingWidget();
            for (const char* name : {"serialPortsGroup", "modeGroup", "orientButton", "connectButton",
                                     "disconnectButton", "projectedRadio", "nonProjectedRadio"})
            {
                QWidget* control = panel->findChild<QWidget*>(QLatin1String(name));
                ASSERT_NE(control, nullptr) << name;
                EXPECT_GE(control->width(), control->minimumSizeHint().width()) << name;
                EXPECT_GE(control->height(), control->minimumSizeHint().height()) << name;
            }
            // Side by side, none drawn over the next.
            QWidget* previous = nullptr;
            for (const char* name :
                 {"boardTable", "serialPortsGroup", "statusGroup", "modeGroup", "orientButton"})
            {
                QWidget* control = panel->findChild<QWidget*>(QLatin1String(name));
                ASSERT_NE(control, nullptr) << name;
                if (previous)
                    EXPECT_LT(previous->geometry().right(), control->geometry().left()) << name;
                previous = control;
            }
            if (german)
            {
                EXPECT_EQ(panel->findChild<QGroupBox*>(QStringLiteral("serialPortsGroup"))->title(),
                          QStringLiteral("Serielle Anschlüsse"));
                diaguitest::SaveScreenshot(window, "diagnostics_main_window_de.png");
            }
        }
        if (german)
            QCoreApplication::removeTranslator(&translator);
    }
}

// The window does not wait for the service: right after it is built the
// panel says it is searching, and once the search's first query went
// unanswered, that the service is not running.
TEST_F(KeyboardTest, PanelSearchesUntilTheFirstQueryGoesUnanswered)
{
    VXSDKWaits waits = didirtest::ShortWaits();
    waits.DiscoveryTimeoutMs = 0;
    CVXSDKInternal::SetWaits(waits);
    CVXDiagnosticsQt window;
    EXPECT_EQ(diaguitest::ReadPanel(window).status,
              QStringLiteral("Searching for the Veltra Didir Service..."));
    EXPECT_TRUE(window.GetWorkbench()->IsSearching());
    window.show();
    EXPECT_TRUE(diaguitest::Spin([&] { return !window.GetWorkbench()->IsSearching(); }));
    EXPECT_EQ(diaguitest::ReadPanel(window).status,
              QStringLiteral("The Veltra Didir Service is not running"));
}

using PageKeyboardTest = diaguitest::OfflineWorkbenchTest;

// Every page and dialog: Tab reaches each enabled control and comes back.
TEST_F(PageKeyboardTest, EveryPageAndDialog)
{
    const struct
    {
        const char* name;
        std::function<QWidget*()> make;
    } windows[] = {
        {"advanced settings", [&] { return new CAdvancedDidirSettingsDlg(workbench, window.get()); }},
        {"options", [&] { return new COptionsDlg(workbench, window.get()); }},
        {"projector panel", [&] { return new CVXGlowbarWidget(workbench, nullptr); }},
        {"K-Series page", [&] { return new CVXSeriesKWidget(workbench, nullptr); }},
        {"K-Series model", [&] { return new CSeriesKScreenSizeDlg(workbench, window.get()); }},
        {"pen display registers", [&] { return new CQL770RegisterDlg(workbench, window.get()); }},
        {"camera registers", [&] { return new CVistrelRegisterDlg(workbench, window.get()); }},
        {"pen display versions", [&] { return new CQL770VersionDlg(workbench, window.get()); }},
        {"camera versions", [&] { return new CVistrelVersionDialog(workbench, window.get()); }},
        {"camera reset", [&] { return new CVistrelResetDlg(workbench, window.get()); }},
        {"system type", [&] { return new CVistrelSysTypeDlg(workbench, window.get()); }},
        {"pen display page", [&] { return new CVXQL770barWidget(workbench, nullptr); }},
        {"camera page", [&] { return new CVXVistrelbarWidget(workbench, nullptr); }},
        {"serial ports", [&] { return new CComPortDlg(workbench, nullptr); }},
        {"send command", [&] { return new CCmdSendDlg(workbench, window.get()); }},
    };
    for (const auto& w : windows)
    {
        QPointer<QWidget> widget = w.make();
        widget->setAttribute(Qt::WA_DeleteOnClose);
        EXPECT_EQ(vxtest::TabChainProblem(widget), QString()) << w.name;
        widget->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete widget.data();
    }
}

// The serial-port chooser in German: its window title and every group and
// button (the groups and the detect button were once left English).
TEST_F(PageKeyboardTest, SerialPortChooserInGerman)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(VXDIAGNOSTICS_QM))) << VXDIAGNOSTICS_QM;
    QCoreApplication::installTranslator(&translator);
    {
        CComPortDlg dialog(workbench, nullptr);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("COM-Anschluss auswählen"));
        EXPECT_EQ(dialog.findChild<QGroupBox*>(QStringLiteral("automaticGroup"))->title(),
                  QStringLiteral("Automatisch"));
        EXPECT_EQ(dialog.findChild<QGroupBox*>(QStringLiteral("manualGroup"))->title(),
                  QStringLiteral("Manuell"));
        EXPECT_EQ(dialog.findChild<QPushButton*>(QStringLiteral("detectButton"))->text(),
                  QStringLiteral("Veltra-Hardware erkennen"));
        dialog.show();
        diaguitest::SaveScreenshot(dialog, "diagnostics_serial_ports_de.png");
    }
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
