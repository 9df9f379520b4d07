#include "diagnostics/ui/DiagMainWindow.h"

#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/about/AboutBoxDialog.h"
#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace
{

void SaveScreenshot(QWidget& widget, const char* name)
{
    const QString dir =
        qEnvironmentVariable("VX_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    widget.grab().save(dir + QLatin1Char('/') + QLatin1String(name));
}

QStringList MenuTitles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* action : bar->actions())
        titles << action->text();
    return titles;
}

class MainWindowTest : public vxtest::SandboxTest
{
};

// Without a board service: default geometry, the menus, Start enabled and
// Stop disabled, an empty log; the process names stay the program's own.
TEST_F(MainWindowTest, StartsWithoutService)
{
    QCoreApplication::setOrganizationName(QStringLiteral("own-org"));
    RegistrySetDefaultStore(CAtlString("own-org"), CAtlString("own-app"));
    {
        CVXDiagnosticsQt window;
        EXPECT_EQ(window.size(), QSize(980, 600));
        EXPECT_EQ(window.pos(), QPoint(0, 0));
        EXPECT_EQ(window.minimumSize(), QSize(160, 100));
        EXPECT_EQ(MenuTitles(window.menuBar()),
                  QStringList({"&File", "Messages", "&Service", "Report", "Help"}));
        CVXDiagWorkbench* workbench = window.GetWorkbench();
        EXPECT_TRUE(workbench->FindAction(QStringLiteral("startAction"))->isEnabled());
        EXPECT_FALSE(workbench->FindAction(QStringLiteral("stopAction"))->isEnabled());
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
}

TEST_F(MainWindowTest, AboutBox)
{
    CAboutBoxDialog about(nullptr, QStringLiteral("About Veltra Didir Diagnostics Application"),
                          QStringLiteral("VXDiagnostics"), QStringLiteral("Use this program to test."));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Veltra Didir Diagnostics Application"));
    EXPECT_EQ(about.ProgramText(), QStringLiteral("VXDiagnostics"));
    EXPECT_TRUE(about.VersionText().contains(QStringLiteral("Version ")));
    ASSERT_NE(about.findChild<QLabel*>(QStringLiteral("copyrightLabel")), nullptr);
    about.show();
    SaveScreenshot(about, "diagnostics_about_box.png");
}

} // namespace

namespace
{

// The Messages menu: Stop Logging switches its caption, the Show items set
// the mask's bits (nothing is sent without a service).
TEST_F(MainWindowTest, MessagesMenu)
{
    CVXDiagnosticsQt window;
    CVXDiagWorkbench* workbench = window.GetWorkbench();
    QAction* stop = workbench->FindAction(QStringLiteral("stopLoggingAction"));
    QAction* verbose = workbench->FindAction(QStringLiteral("showVerboseAction"));
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(verbose, nullptr);
    EXPECT_EQ(workbench->GetLoggingMask(), 1);
    verbose->trigger();
    EXPECT_TRUE(verbose->isChecked());
    EXPECT_EQ(workbench->GetLoggingMask(), 3);
    stop->trigger();
    EXPECT_EQ(stop->text(), QStringLiteral("Start Logging"));
    stop->trigger();
    EXPECT_EQ(stop->text(), QStringLiteral("Stop Logging"));
    verbose->trigger();
    EXPECT_EQ(workbench->GetLoggingMask(), 1);
}

} // namespace
