// The wizard's one window: the categories of the gallery in a tree of check
// boxes, the categories with a newer version in a second tree, a running
// summary of the chosen changes and the installation folder. "Next >>"
// applies the changes through the installation controller under the
// progress dialog and ends the window with the program's exit code (1 when
// the run failed); the window also offers the connection options, the about
// box and, while nothing is installed, another installation folder.
//
// While the collection is read, a connection is tested or a run goes on,
// "Next >>", "Browse", "Connection Options" and the trees take no input, so
// nothing can start a second step from inside the first one. Space on the
// current row of a tree toggles it like a click. GUI thread only.
#pragma once

#include "installer/core/ContentChoice.h"
#include "installer/core/InstallationController.h"
#include "installer/wizard/ContentChooserControllers.h"
#include "installer/wizard/FolderChooser.h"

#include <QDialog>

#include <memory>
#include <vector>

#include "ui_MainWindow.h"

class ProxyHandlerBase;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvane
{

class About;
class CConfiguration;
class ReadProgressDlg;

class MainWindow : public QDialog, public Ui::MainWindow, public ITotalObserver, public IInstallationObserver
{
    Q_OBJECT
public:
    // Neither pointer may be null; the proxy handler is not owned.
    MainWindow(const std::shared_ptr<CInstallationController>& controller,
               const std::shared_ptr<CConfiguration>& configuration, ProxyHandlerBase* proxyHandler,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Whether the collection's source can be reached; used by the next fill.
    void SetOnline(bool online);

    // The reading dialog centred and shown, the window's input held back
    // until HideReadProgress.
    void ShowReadProgress();
    void HideReadProgress();

    // The program's exit code once "Next >>" or "Cancel" ended the window
    // (0 before and when it was closed otherwise).
    int ExitCode() const { return m_exitCode; }
    // How the last run ended (None before any run).
    RunOutcome LastRunOutcome() const { return m_runOutcome; }

    // Seam for tests: the folder dialog of "Browse".
    void SetFolderPicker(FolderChooser::FolderPicker picker) { m_folderPicker = std::move(picker); }

    void OnTotalsChanged() override;
    void OnOpening(CGalleryInstallation* installation) override;
    void OnOpened(CGalleryInstallation* installation) override;
    void OnOpenFailed(CGalleryInstallation* installation) override;
    void OnRunStarting(CGalleryInstallation* installation) override;
    void OnRunCompleted(CGalleryInstallation* installation) override;
    void OnRunCanceled(CGalleryInstallation* installation) override;
    void OnRunFailed(CGalleryInstallation* installation) override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    // A language change (a translator loaded or installed later) gives the
    // form, the title and the buttons' own texts again.
    void changeEvent(QEvent* event) override;
    // Closing (Escape, the close box) waits while a step runs: the window
    // must outlive the step that uses it.
    void reject() override;

    // Public: the workflow shows it around its own readings too.
    ReadProgressDlg* m_pReadProgress = nullptr;

public slots:
    void OnOk();
    void OnCancel();
    void OnUpdate();
    void OnProxyOptions();
    void OnAbout();
    void OnBrowse();
    void OnCategoryClicked(QTreeWidgetItem* item, int column);
    void OnUpdateClicked(QTreeWidgetItem* item, int column);

private:
    void FillTrees();
    void UpdateSummary();
    // The summary list at least as wide as its widest header; its maximum
    // width never below the form's.
    void FitSummaryWidth(int widestHeader);
    static constexpr int SummaryFormWidth = 250;
    void UpdateWindowTitle();
    // "Next >>", "About" and "Connection Options" on the box's standard
    // buttons; the box puts back its standard texts on a language change.
    void SetButtonTexts();
    void RememberCategoriesToAdd();
    void RestoreCategoriesToAdd();
    // Reopens the installation under the reading dialog.
    void Reopen();
    void ReinitialiseBoxes();
    void ToggleRow(CContentChooserCheckboxController& controller, QTreeWidgetItem* item);
    // Input held back while a step runs (nested).
    void BeginBusy();
    void EndBusy();
    // Enabled states of "Next >>", "Browse", "Connection Options" and the trees.
    void UpdateControls();
    void End(int exitCode);

    CCategoriesCheckboxController m_categoriesController;
    CUpdatesCheckboxController m_updatesController;
    std::shared_ptr<CInstallationController> m_pController;
    std::shared_ptr<CConfiguration> m_pConfiguration;
    ProxyHandlerBase* m_pProxyHandler;
    bool m_bRestorePending = false;
    bool m_bOffline = false;
    std::vector<CAtlString> m_rememberedIds;
    About* m_pAbout = nullptr;
    int m_busy = 0;
    int m_exitCode = 0;
    RunOutcome m_runOutcome = RunOutcome::None;
    FolderChooser::FolderPicker m_folderPicker;
};

} // namespace quorvane
