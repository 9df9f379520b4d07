// Every settings and controller page and dialog drawn by the X server of
// the x11 label and saved as PNG under screenshots/ for a person to look at,
// without a board service (the facades answer at once with their
// defaults). The send-command dialog is shown with its syntax error.
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/tests/DiagUiTestSupport.h"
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
#include "didir/client/VXSDKInternal.h"
#include "didir/devices/tests/DeviceTree.h"
#include "testing/Sandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <functional>

using namespace vxdiag;

namespace
{

// Screenshots go to a screenshots folder under the directory named by VX_BINARY_DIR, or under the
// current directory when that variable is not set; for example, VX_BINARY_DIR=/b gives
// /b/screenshots.
QString ScreenshotDir()
{
    return qEnvironmentVariable("VX_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/screenshots");
}

// Adds only the output folder and the save step to the offline workbench fixture, whose workbench
// and window members the shot factories below use.
class ScreenshotTest : public diaguitest::OfflineWorkbenchTest
{
protected:
    void SetUp() override
    {
        diaguitest::OfflineWorkbenchTest::SetUp();
        // mkpath creates missing parent folders and also succeeds when the folder already exists,
        // so repeated runs reuse it.
        QDir().mkpath(ScreenshotDir());
    }
    // Shows the widget and runs pending events so its layout and first paint happen before grab
    // renders it; the PNG format follows from the file name's extension.
    void Save(QWidget* widget, const char* name)
    {
        widget->show();
        QApplication::processEvents();
        const QString path = ScreenshotDir() + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(widget->grab().save(path)) << name;
        // Reading the file back checks that what was written decodes as an image of at least 200
        // by 100 pixels, so an empty or collapsed widget fails here.
        const QImage image(path);
        EXPECT_GE(image.width(), 200) << name;
        EXPECT_GE(image.height(), 100) << name;
        // With WA_DeleteOnClose set by the caller, close schedules deletion; flushing the
        // deferred-delete events destroys the widget now, before the next shot is built.
        widget->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(ScreenshotTest, EveryPageAndDialog)
{
    // xcb is Qt's X11 platform plugin; any other platform, such as an offscreen one, stops the
    // test here.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "run with the x11 label (on an X server of its own)";
    // Pairs an output file with a factory, so each widget is built only when its turn comes, after
    // the previous one has been deleted.
    struct Shot
    {
        const char* file;
        std::function<QWidget*()> make;
    };
    // The temporary root and its device nodes live until the test ends, so they exist while every
    // shot is made; ttyS10 is listed before ttyS2, out of numeric order.
    vxtest::TempDir root("ports");
    devtest::DeviceTree tree(root.path());
    for (const char* name : {"ttyS0", "ttyS1", "ttyS10", "ttyS2"})
        tree.Node(std::string("/dev/") + name);
    // Dialogs get the main window as parent, while the pages and the serial-ports dialog are
    // parentless top-level widgets; capturing by reference holds because every lambda runs inside
    // this scope.
    const Shot shots[] = {
        {"diagnostics_advanced_settings.png",
         [&] { return new CAdvancedDidirSettingsDlg(workbench, window.get()); }},
        {"diagnostics_options.png", [&] { return new COptionsDlg(workbench, window.get()); }},
        {"diagnostics_projector_panel.png", [&] { return new CVXGlowbarWidget(workbench, nullptr); }},
        {"diagnostics_series_k_page.png", [&] { return new CVXSeriesKWidget(workbench, nullptr); }},
        {"diagnostics_series_k_model.png",
         [&] { return new CSeriesKScreenSizeDlg(workbench, window.get()); }},
        {"diagnostics_pen_display_registers.png",
         [&] { return new CQL770RegisterDlg(workbench, window.get()); }},
        {"diagnostics_camera_registers.png",
         [&] { return new CVistrelRegisterDlg(workbench, window.get()); }},
        {"diagnostics_pen_display_versions.png",
         [&] { return new CQL770VersionDlg(workbench, window.get()); }},
        {"diagnostics_camera_versions.png",
         [&] { return new CVistrelVersionDialog(workbench, window.get()); }},
        {"diagnostics_camera_reset.png", [&] { return new CVistrelResetDlg(workbench, window.get()); }},
        {"diagnostics_system_type.png", [&] { return new CVistrelSysTypeDlg(workbench, window.get()); }},
        {"diagnostics_pen_display_page.png", [&] { return new CVXQL770barWidget(workbench, nullptr); }},
        {"diagnostics_camera_page.png", [&] { return new CVXVistrelbarWidget(workbench, nullptr); }},
        {"diagnostics_serial_ports.png", [&] { return new CComPortDlg(workbench, nullptr); }},
        {"diagnostics_send_command.png",
         [&]
         {
             auto* dialog = new CCmdSendDlg(workbench, window.get());
             // This command text is meant to be rejected: clicking send must put the dialog's
             // syntax error on screen before the shot is taken.
             dialog->findChild<QLineEdit*>(QStringLiteral("commandEdit"))
                 ->setText(QStringLiteral("b0, 0, 5"));
             dialog->findChild<QAbstractButton*>(QStringLiteral("sendButton"))->click();
             EXPECT_TRUE(dialog->IsSyntaxErrorShown());
             return dialog;
         }},
    };
    for (const Shot& shot : shots)
    {
        QWidget* widget = shot.make();
        // Needed for parentless widgets too: without it, Save's close would only hide them and
        // they would stay alive.
        widget->setAttribute(Qt::WA_DeleteOnClose);
        Save(widget, shot.file);
    }
}

} // namespace
