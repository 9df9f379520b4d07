// The small fixed window that follows one run of the installation
// controller: what is being done, in which category, on which file, and how
// far the run has got. Its button cancels the run (Escape too, while the
// button shows); Finish turns it into the closing confirmation, which says
// how the run ended: complete, not all completed, or cancelled. The window
// system cannot close it. Progress arrives as queued signals from its own
// observer (m_pObserver), which the caller hands to the controller.
// GUI thread only.
#pragma once

#include "gallery/install/GalleryInstallationObserver.h"
#include "installer/core/ContentChoice.h"
#include "installer/core/InstallationController.h"
#include "installer/core/QtInstallationObserver.h"

#include <QDialog>

#include <memory>

#include "ui_ProgressDialog.h"

namespace quorvane
{

// The progress dialog's action text for a kind (context "ProgressDlg").
QString ProgressActionText(eGalleryInstallationProgress kind);

class ProgressDlg : public QDialog, public Ui::ProgressDialog
{
    Q_OBJECT
public:
    ProgressDlg(std::shared_ptr<CInstallationController> controller, QWidget* parent = nullptr);
    ~ProgressDlg() override;

    // Shows "Finish" and how the run ended (the bar filled only for a
    // completed run) and runs the dialog modally until the user clicks; 1
    // then.
    int Finish(RunOutcome outcome = RunOutcome::Completed);
    bool IsCanceled() const { return m_bCanceled; }

    QtInstallationObserver* m_pObserver = nullptr;

public slots:
    void OnCancel();
    void ProgressSlot(eGalleryInstallationProgress kind, CAtlString category, CAtlString file,
                      int itemPercent, int totalPercent);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitTexts();
    void ShowFinishedTexts();

    bool m_bCanceled = false;
    bool m_bFinished = false;
    RunOutcome m_outcome = RunOutcome::Completed;
    std::shared_ptr<CInstallationController> m_pController;
};

} // namespace quorvane
