// The update tool's actions: the interactive run (Normal), the automatic
// check at login (Silent) and the parameter error. Both runs give the tool a
// chance to replace itself by a verified newer version first, then refresh
// the catalogue, read the installed versions, fetch the latest ones, stamp
// the record when that worked and show the main window (the automatic check
// only when an update is available). Runs synchronously on the GUI thread;
// what the user sees comes through the front-end struct.
#pragma once

#include "platform/files/FilePath.h"
#include "platform/services/SelfUpdate.h"
#include "update/core/CmdLineContext.h"

#include <functional>
#include <memory>

class ProxyHandlerBase;

namespace update
{

class CProductListController;
class CRecordKeeper;

// What the workflow shows; handed in by main.
struct UpdateUi
{
    // Shows the main window over the shared objects until it is closed.
    std::function<void(std::shared_ptr<CProductListController> controller,
                       std::shared_ptr<ProxyHandlerBase> proxy, std::shared_ptr<CRecordKeeper> record)>
        showMainWindow;
    // The self-update's question, warning and web-page offer, and how the
    // verified installer is started; empty members use DefaultSelfUpdateUi().
    SelfUpdateUi selfUpdate;
};

// The self-update texts of the tool through the message boxes, the page
// offer through the browser opener; the installer started detached.
SelfUpdateUi DefaultSelfUpdateUi();

class CWorkFlow
{
public:
    // shareFolder holds the tool's own and the products' descriptions and
    // the shared catalogue (empty: <program folder>/../share).
    explicit CWorkFlow(const CVeltraDirectoryPath& shareFolder = CVeltraDirectoryPath());
    // A copy shares the four objects.
    CWorkFlow(const CWorkFlow&) = default;
    CWorkFlow& operator=(const CWorkFlow&) = default;
    virtual ~CWorkFlow();

    void SetUi(UpdateUi ui);
    // Today's Julian day number (injectable for tests).
    void SetToday(std::function<int()> today) { m_today = std::move(today); }

    int Normal(const CCmdLineContext& context);
    int Silent(const CCmdLineContext& context);
    int ParameterError(const CCmdLineContext& context);

    void Prepare(const CCmdLineContext& context);
    bool IsCheckDue() const;
    // True exactly when the verified new version was started: the tool
    // must end at once.
    bool SelfUpdate();

    std::shared_ptr<IDownloader> m_downloader;
    std::shared_ptr<CProductListController> m_productListController;
    std::shared_ptr<ProxyHandlerBase> m_proxyHandler;
    std::shared_ptr<CRecordKeeper> m_recordKeeper;

private:
    void CheckProducts();
    void ShowMainWindow();

    CVeltraDirectoryPath m_shareFolder;
    UpdateUi m_ui;
    std::function<int()> m_today;
};

} // namespace update
