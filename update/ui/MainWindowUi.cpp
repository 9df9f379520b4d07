/*
 * Builds the windowed front end. It supplies a QApplication factory and a look step that loads
 * resources, sets style and icon, installs the platform dialogs and URL opener, and hands the
 * workflow a UI whose main window runs modally.
 */
#include "platform/app/DesktopHelpers.h"
#include "platform/services/UrlOpener.h"
#include "platform/ui/PlatformUi.h"
#include "update/core/ApplicationFactory.h"
#include "update/core/Startup.h"
#include "update/core/WorkFlow.h"
#include "update/ui/MainWindow.h"

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QtGlobal>

// Q_INIT_RESOURCE must be called outside any namespace, hence this global helper.
static void InitUpdateResourcesOnce()
{
    Q_INIT_RESOURCE(update);
}

namespace update
{

void InitUpdateResources()
{
    InitUpdateResourcesOnce();
}

UpdateUi MainWindowUi()
{
    UpdateUi ui;
    // Each call makes a fresh window, gives it the three shared objects, fills it and blocks in
    // exec until it closes.
    ui.showMainWindow = [](std::shared_ptr<CProductListController> controller,
                           std::shared_ptr<ProxyHandlerBase> proxy, std::shared_ptr<CRecordKeeper> record)
    {
        MainWindow window(nullptr);
        window.SetProductListController(std::move(controller));
        window.SetProxyHandler(std::move(proxy));
        window.SetRecordKeeper(std::move(record));
        // UpdateView reads the controller and record, so it must follow the three setters.
        window.UpdateView();
        window.Exec();
    };
    ui.selfUpdate = DefaultSelfUpdateUi();
    return ui;
}

UpdateToolFrontEnd WindowFrontEnd()
{
    UpdateToolFrontEnd frontEnd;
    frontEnd.makeApplication = [](int& argc, char** argv) -> std::unique_ptr<QCoreApplication>
    { return std::make_unique<QApplication>(argc, argv); };
    frontEnd.applyLook = [](CApplicationFactory& factory)
    {
        InitUpdateResources();
        // Fusion, the successor of the "plastique" style.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Closing the main window does not quit the application by itself.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/update.png")));
        InstallPlatformUi();
        SetUrlOpener([](const QUrl& url) { return OpenInBrowserDesktopFirst(url.toString()); });
        factory.WorkFlow().SetUi(MainWindowUi());
    };
    return frontEnd;
}

} // namespace update
