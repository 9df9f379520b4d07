/*
 * Adapts the wizard's Qt dialogs to the workflow's WizardUi function slots. FillWizardWindows
 * stores four lambdas. Two of them build adapter objects, returned in a unique_ptr, that wrap
 * MainWindow and ProgressDlg behind IWizardMainWindow and IWizardProgress and forward each call to
 * them. The other two run a GalleryChooser or FolderChooser on the stack and hand back its result.
 * The main window adapter holds shared ownership of the controller and proxy while its window
 * exists, and removes the window from the controller's observers when it goes.
 */
#include "installer/wizard/WizardWindows.h"

#include "installer/core/ProxyHandler.h"
#include "installer/wizard/FolderChooser.h"
#include "installer/wizard/GalleryChooser.h"
#include "installer/wizard/MainWindow.h"
#include "installer/wizard/ProgressDlg.h"
#include "installer/wizard/ReadProgressDlg.h"

namespace quorvane
{

namespace
{

class MainWindowAdapter : public IWizardMainWindow
{
public:
    // The proxy parameter is moved into m_proxy, so the window must take its pointer from m_proxy,
    // which is initialized before m_window because it is declared first.
    MainWindowAdapter(std::shared_ptr<CInstallationController> controller,
                      std::shared_ptr<CConfiguration> configuration, std::shared_ptr<ProxyHandler> proxy)
        : m_controller(controller), m_proxy(std::move(proxy)),
          m_window(controller, configuration, m_proxy.get(), nullptr)
    {
    }
    // The controller may outlive the window: it must not notify a window
    // that is gone.
    ~MainWindowAdapter() override { m_controller->RemoveObserver(&m_window); }

    void SetOnline(bool sourceAvailable) override { m_window.SetOnline(sourceAvailable); }
    IInstallationObserver* InstallationObserver() override { return &m_window; }
    void ShowReadProgress() override { m_window.ShowReadProgress(); }
    IGalleryInstallationObserver* ReadProgressObserver() override
    {
        return m_window.m_pReadProgress->m_pObserver;
    }
    void HideReadProgress() override { m_window.HideReadProgress(); }
    int Exec() override
    {
        const int result = m_window.exec();
        // "Next >>" and "Cancel" end the window with the program's exit code;
        // closing it otherwise gives the dialog's result.
        return m_window.ExitCode() != 0 ? m_window.ExitCode() : result;
    }

private:
    // Declared first: the window uses them until it is destroyed.
    std::shared_ptr<CInstallationController> m_controller;
    std::shared_ptr<ProxyHandler> m_proxy;
    MainWindow m_window;
};

// Owns its ProgressDlg by value, so the dialog lives exactly as long as the adapter.
class ProgressAdapter : public IWizardProgress
{
public:
    ProgressAdapter(std::shared_ptr<CInstallationController> controller, QWidget* parent)
        : m_dialog(std::move(controller), parent)
    {
    }

    IGalleryInstallationObserver* Observer() override { return m_dialog.m_pObserver; }
    void HideCancel() override { m_dialog.cancelButton->hide(); }
    void Show() override
    {
        // Modal but not blocking: show() returns at once, so the caller keeps working and reports
        // through Observer() while the dialog blocks input to other windows.
        m_dialog.setModal(true);
        m_dialog.show();
    }
    // Only hides the dialog; it is destroyed with the adapter.
    void Close() override { m_dialog.hide(); }

private:
    ProgressDlg m_dialog;
};

} // namespace

void FillWizardWindows(WizardUi& ui)
{
    ui.createMainWindow = [](std::shared_ptr<CInstallationController> controller,
                             std::shared_ptr<CConfiguration> configuration,
                             std::shared_ptr<ProxyHandler> proxy)
    {
        return std::unique_ptr<IWizardMainWindow>(
            new MainWindowAdapter(std::move(controller), std::move(configuration), std::move(proxy)));
    };
    ui.chooseGallery = [](std::shared_ptr<CConfiguration> configuration, UninstallCallback uninstall)
    {
        GalleryChooser chooser(std::move(configuration), nullptr);
        // Set before exec so the chooser's uninstall action reaches the workflow's callback.
        chooser.m_uninstallHandler = std::move(uninstall);
        chooser.show();
        return chooser.exec();
    };
    ui.chooseFolder = [](const CAtlString& start, const QString& caption, CAtlString& chosen)
    {
        FolderChooser chooser;
        chooser.SetPath(start);
        const bool ok = chooser.Browse(caption, nullptr);
        // chosen is written even when Browse returns false, so the returned flag, not chosen,
        // tells a pick from a cancel.
        chosen = chooser.GetPath();
        return ok;
    };
    ui.createProgress = [](std::shared_ptr<CInstallationController> controller, QWidget* parent)
    { return std::unique_ptr<IWizardProgress>(new ProgressAdapter(std::move(controller), parent)); };
}

} // namespace quorvane
