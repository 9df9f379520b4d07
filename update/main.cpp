// VeltraProductUpdate, the product update tool. The factory parses the
// command line before the application object exists: a parameter error runs
// in a core application (no display needed); everything else in a widget
// application. The tool never runs the application's event loop: the chosen
// action runs directly, events are processed inside the modal window and
// the downloads' waits.
#include "platform/app/DesktopHelpers.h"
#include "platform/files/Language.h"
#include "platform/services/SingleInstance.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/PlatformUi.h"
#include "update/core/ApplicationFactory.h"
#include "update/ui/MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>

#include <clocale>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    update::CApplicationFactory factory;
    factory.Parse(argc, argv);
    {
        std::unique_ptr<QCoreApplication> application;
        if (factory.m_guiEnabled)
            application = std::make_unique<QApplication>(argc, argv);
        else
            application = std::make_unique<QCoreApplication>(argc, argv);
        setlocale(LC_NUMERIC, "C");
        LoadTranslation(QStringLiteral("VeltraProductUpdate"), QCoreApplication::applicationDirPath(), true);

        CSingleInstanceSemaphore lock(CAtlStringA(CAtlString(QCoreApplication::applicationFilePath())), 'q');
        if (!lock.m_bHeld)
        {
            fputs("Veltra Product Update is already running.\n", stderr);
            fflush(stderr);
            return 0;
        }
        if (factory.m_guiEnabled)
        {
            update::InitUpdateResources();
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
            QApplication::setQuitOnLastWindowClosed(false);
            QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/update.png")));
            InstallPlatformUi();
            SetUrlOpener([](const QUrl& url) { return OpenInBrowserDesktopFirst(url.toString()); });
            factory.WorkFlow().SetUi(update::MainWindowUi());
        }
        factory.Run();
    }
    return 0;
}
