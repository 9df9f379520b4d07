// The windows of the interactive actions as the workflow sees them. The
// workflow (Normal, WaitForCD, UninstallAll and the wizard run) stays free of
// widgets: it reaches the main window, the gallery chooser, the waiting
// dialog, the licence, the folder chooser, the progress dialog and the
// question boxes through these functions. The wizard front-end fills them
// (installer/wizard); tests fill them with scripted answers.
#pragma once

#include "platform/core/AtlString.h"

#include <QString>
#include <functional>
#include <memory>

class IGalleryInstallationObserver;
class QWidget;

namespace quorvane
{

class CConfiguration;
class CInstallationController;
class IInstallationObserver;
class ProxyHandler;

// The main window of one wizard run, with its reading-progress dialog.
class IWizardMainWindow
{
public:
    virtual ~IWizardMainWindow() = default;
    // False: removal-only mode, no usable source of the gallery's data.
    virtual void SetOnline(bool sourceAvailable) = 0;
    // The window's part that the controller notifies before and after runs.
    virtual IInstallationObserver* InstallationObserver() = 0;
    // The reading-progress dialog: centred on its screen and shown, its
    // observer (may be null), hidden again.
    virtual void ShowReadProgress() = 0;
    virtual IGalleryInstallationObserver* ReadProgressObserver() = 0;
    virtual void HideReadProgress() = 0;
    // Runs the window modally; its dialog result.
    virtual int Exec() = 0;
};

// A progress dialog over one controller's run (the removal of a gallery).
class IWizardProgress
{
public:
    virtual ~IWizardProgress() = default;
    virtual IGalleryInstallationObserver* Observer() = 0;
    virtual void HideCancel() = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
};

// The chooser's uninstall callback: the configuration of the gallery to
// remove, whether boxes may be shown, the chooser as parent.
using UninstallCallback = std::function<bool(std::shared_ptr<CConfiguration>, bool, QWidget*)>;

struct WizardUi
{
    // The main window over the controller, the configuration and the proxy
    // handler, without parent.
    std::function<std::unique_ptr<IWizardMainWindow>(std::shared_ptr<CInstallationController>,
                                                     std::shared_ptr<CConfiguration>,
                                                     std::shared_ptr<ProxyHandler>)>
        createMainWindow;
    // The gallery chooser over the shared configuration, run modally: 0
    // cancelled, 1 a listed gallery loaded, 2 a collection file opened.
    std::function<int(std::shared_ptr<CConfiguration>, UninstallCallback)> chooseGallery;
    // The waiting dialog over the configuration and the watched folder: 0
    // when cancelled or closed; otherwise `found` holds the folder where the
    // gallery's data was found.
    std::function<int(std::shared_ptr<CConfiguration>, const CAtlString& folder, CAtlString& found)>
        waitForMedium;
    // The licence of a gallery that was never registered: false only when
    // the gallery has a licence and the user declined it.
    std::function<bool(std::shared_ptr<CConfiguration>)> acceptLicence;
    // A folder chooser that starts in `start` and asks again while the
    // chosen folder is not writable; false when cancelled.
    std::function<bool(const CAtlString& start, const QString& caption, CAtlString& chosen)> chooseFolder;
    // A progress dialog over the controller with the given parent.
    std::function<std::unique_ptr<IWizardProgress>(std::shared_ptr<CInstallationController>, QWidget*)>
        createProgress;
    // Question box without parent, OK and Cancel: true for OK.
    std::function<bool(const QString& caption, const QString& text)> askOkCancel;
    // Question box without parent, Yes and No: true for Yes.
    std::function<bool(const QString& caption, const QString& text)> askYesNo;
    // Critical box without parent with an OK button.
    std::function<void(const QString& caption, const QString& text)> showCritical;
};

} // namespace quorvane
