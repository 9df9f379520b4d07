// TactivaPreferences, the ink add-on's preferences: one dialog in which the
// user switches the ink feature on or off for four office applications. One
// copy runs at a time; a second start ends at once, silently. Without a
// display it says so in one line and ends with 1.
#include "inkprefs/ui/TactivaPreferences.h"
#include "platform/app/DesktopHelpers.h"
#include "platform/app/NoDisplayNotice.h"
#include "platform/core/TerminalText.h"
#include "platform/files/Language.h"
#include "platform/ui/PlatformUi.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QStyleFactory>

#include <clocale>

// Start-up trace, off unless QT_LOGGING_RULES="tactiva.start.debug=true".
Q_LOGGING_CATEGORY(lcStart, "tactiva.start", QtInfoMsg)

int main(int argc, char** argv)
{
    InstallTerminalMessageHandler();
    CheckedDisplay display = RequireDisplayInLanguage(
        argc, argv,
        QT_TRANSLATE_NOOP("QObject", "TactivaPreferences: no display to show the preferences on; start it in "
                                     "a desktop session (DISPLAY or WAYLAND_DISPLAY set)"),
        [] { LoadTranslationFromDidirDirectory(QStringLiteral("TactivaPreferences")); });
    if (!display)
        return 1;
    QApplication application(argc, argv);
    display.Close(); // the application has its own connection now
    setlocale(LC_NUMERIC, "C");
    // This process counts itself: a second one means another copy runs.
    if (CountRunningProcesses(QStringLiteral("TactivaPreferences")) >= 2)
        return 0;
    InstallPlatformUi();
    // Read before the program's names are set, from the suite-wide settings.
    LoadTranslationFromDidirDirectory(QStringLiteral("TactivaPreferences"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QCoreApplication::setApplicationName(QStringLiteral("TactivaPreferences"));
    QCoreApplication::setOrganizationName(QStringLiteral("veltrasoft"));

    // The program ends when the dialog has ended, after a save on OK and its
    // warning, not already when the dialog's window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    inkprefs::CTactivaPreferences dialog;
    QObject::connect(&dialog, &inkprefs::CTactivaPreferences::Ended, &application, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    dialog.show();
    qCDebug(lcStart) << "dialog shown";
    return QApplication::exec();
}
