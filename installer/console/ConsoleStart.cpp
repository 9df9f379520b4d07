#include "installer/console/ConsoleStart.h"

#include "installer/core/ApplicationFactory.h"
#include "installer/core/QtArguments.h"
#include "gallery/install/GalleryInstallRegistration.h"
#include "platform/core/TerminalText.h"

#include <QCoreApplication>

namespace quorvane
{

InstallerFrontEnd ConsoleFrontEnd()
{
    InstallerFrontEnd frontEnd;
    frontEnd.startGallery = RegisterGalleryInstallServices;
    return frontEnd;
}

int RunConsole(int argc, char** argv, const InstallerFrontEnd& frontEnd)
{
    // Qt's messages reach the terminal through the one door, escaped.
    InstallTerminalMessageHandler();
    // The factory is made before the application object and outlives it.
    CApplicationFactory factory;
    std::vector<char*> arguments = StripQtGuiOptions(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    int result = 0;
    {
        QCoreApplication application(count, arguments.data());
        result = RunInstaller(factory, application, count, arguments.data(), frontEnd);
    }
    return result;
}

} // namespace quorvane
