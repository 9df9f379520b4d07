#include "update/core/WorkFlow.h"
#include "update/ui/MainWindow.h"

#include <QtGlobal>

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
    ui.showMainWindow = [](std::shared_ptr<CProductListController> controller,
                           std::shared_ptr<ProxyHandlerBase> proxy, std::shared_ptr<CRecordKeeper> record)
    {
        MainWindow window(nullptr);
        window.SetProductListController(std::move(controller));
        window.SetProxyHandler(std::move(proxy));
        window.SetRecordKeeper(std::move(record));
        window.UpdateView();
        window.Exec();
    };
    ui.selfUpdate = DefaultSelfUpdateUi();
    return ui;
}

} // namespace update
