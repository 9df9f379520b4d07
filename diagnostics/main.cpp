// VXDiagnostics: the board diagnostics window. Without a display says so in
// one line and ends with 1; refuses arguments and a second copy silently,
// loads the program's translation, installs the platform's dialogs and the
// desktop-first browser opener, and shows the main window at once; the board
// service is found in the background.
#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/ProgramTranslation.h"
#include "diagnostics/ui/DiagMainWindow.h"
#include "didir/client/VXSDKInternal.h"
#include "platform/app/DesktopHelpers.h"
#include "platform/app/NoDisplayNotice.h"
#include "platform/core/TerminalText.h"
#include "platform/files/Language.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/PlatformUi.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>

#include <clocale>

// Start-up trace, off unless QT_LOGGING_RULES="vxdiag.start.debug=true".
Q_LOGGING_CATEGORY(lcStart, "vxdiag.start", QtInfoMsg)

int main(int argc, char** argv)
{
    InstallTerminalMessageHandler();
    CheckedDisplay display = RequireDisplayInLanguage(
        argc, argv,
        QT_TRANSLATE_NOOP("QObject", "VXDiagnostics: no display to show the diagnostics window on; start it "
                                     "in a desktop session (DISPLAY or WAYLAND_DISPLAY set)"),
        [] { vxdiag::LoadProgramTranslation(QCoreApplication::applicationDirPath()); });
    if (!display)
        return 1;
    QApplication app(argc, argv);
    display.Close(); // the application has its own connection now
    std::setlocale(LC_NUMERIC, "C");
    if (QCoreApplication::arguments().size() != 1)
        return 0;
    if (vxdiag::CVXDiagUtils::IsProgramRunning(CAtlString("VXDiagnostics"),
                                               CAtlString("Veltra Didir Diagnostics")))
        return 0;
    vxdiag::LoadProgramTranslation(QCoreApplication::applicationDirPath());
    InstallPlatformUi();
    SetUrlOpener(
        [](const QUrl& url)
        { return OpenInBrowserDesktopFirst(url.isLocalFile() ? url.toLocalFile() : url.toString()); });
    // The window does not wait for the board service: the client's search
    // finds it in the background and the board panel says "searching".
    VXSDKWaits waits = CVXSDKInternal::GetWaits();
    waits.DiscoveryTimeoutMs = 0;
    CVXSDKInternal::SetWaits(waits);
    vxdiag::CVXDiagnosticsQt window;
    window.show();
    QTimer::singleShot(0, &window, [] { qCDebug(lcStart) << "window shown"; });
    return app.exec();
}
