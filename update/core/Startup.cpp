/*
 * Starts the update tool. The arguments are copied, the factory parses them, and a run with GUI
 * first confirms a display. The application object is then created, translations and the numeric
 * locale are set, and the single-instance lock is taken. Finally the front-end's look is applied
 * and the factory's action runs. The inner block makes the lock end before the application.
 */
#include "update/core/Startup.h"

#include "platform/app/SecretArguments.h"
#include "platform/app/NoDisplayNotice.h"
#include "platform/core/TerminalText.h"
#include "platform/files/Language.h"
#include "platform/services/SingleInstance.h"
#include "update/core/ApplicationFactory.h"

#include <QCoreApplication>

#include <clocale>

namespace update
{

const char kNoDisplaySentence[] =
    QT_TRANSLATE_NOOP("QObject", "VeltraProductUpdate: no display to show the update tool on; start it in a "
                                 "desktop session (DISPLAY or WAYLAND_DISPLAY set)");

int RunUpdateTool(int& processArgc, char** processArgv, const UpdateToolFrontEnd& frontEnd)
{
    // Qt's messages reach the terminal through the one door, escaped.
    InstallTerminalMessageHandler();
    CPrivateArguments arguments(processArgc, processArgv);
    int& argc = arguments.Count();
    char** argv = arguments.Vector();
    CApplicationFactory factory;
    factory.Parse(argc, argv);
    // A GUI run needs both the factory's wish and a front-end that can create the widget
    // application.
    const bool withGui = factory.m_guiEnabled && frontEnd.makeApplication;
    CheckedDisplay display;
    if (withGui)
    {
        // The translation is loaded inside the check, so the no-display sentence can already be in
        // the user's language before any application exists.
        display = RequireDisplayInLanguage(argc, argv, kNoDisplaySentence,
                                           [] {
                                               LoadTranslation(QStringLiteral("VeltraProductUpdate"),
                                                               QCoreApplication::applicationDirPath(), true);
                                           });
        if (!display)
            return 1;
    }
    {
        std::unique_ptr<QCoreApplication> application =
            withGui ? frontEnd.makeApplication(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
        display.Close(); // the application has its own connection now
        // Set after the application is built, because constructing a Qt core application can adopt
        // the environment's locale. This keeps numbers formatted with a dot.
        std::setlocale(LC_NUMERIC, "C");
        // Loaded again now that an application object exists to hold the translator.
        LoadTranslation(QStringLiteral("VeltraProductUpdate"), QCoreApplication::applicationDirPath(), true);

        // The key is the program file's path, so copies installed at different paths do not block
        // each other.
        CSingleInstanceSemaphore lock(CAtlStringA(CAtlString(QCoreApplication::applicationFilePath())), 'q');
        if (!lock.m_bHeld)
        {
            WriteTerminalLine(TerminalStream::Error, "Veltra Product Update is already running.");
            return 0;
        }
        if (withGui && frontEnd.applyLook)
            frontEnd.applyLook(factory);
        // The action's result is ignored, and the function returns 0 below.
        factory.Run();
    }
    return 0;
}

} // namespace update
