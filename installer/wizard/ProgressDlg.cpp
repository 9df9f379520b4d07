/*
 * Runs the progress window for one installation run. The controller's progress reaches
 * ProgressSlot as queued signals from the dialog's own observer, and each signal replaces the
 * category, the file and the bar. The button first cancels through the shared controller; once the
 * dialog is cancelled, later progress no longer changes the action text. After Finish the same
 * button ends the modal loop with accept. The window system's close is refused, and plain Escape
 * acts as the button.
 */
#include "installer/wizard/ProgressDlg.h"

#include "platform/files/FilePath.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QKeyEvent>

namespace quorvane
{

// Any kind without a case here gives an empty string, so the action label is cleared.
QString ProgressActionText(eGalleryInstallationProgress kind)
{
    switch (kind)
    {
    case eGIPDownloading:
        return QCoreApplication::translate("ProgressDlg", "Downloading...");
    case eGIPInstalling:
        return QCoreApplication::translate("ProgressDlg", "Installing...");
    case eGIPUninstalling:
        return QCoreApplication::translate("ProgressDlg", "Uninstalling...");
    case eGIPReading:
        return QCoreApplication::translate("ProgressDlg", "Reading...");
    case eGIPCanceled:
        return QCoreApplication::translate("ProgressDlg", "Canceled...");
    case eGIPComplete:
        return QCoreApplication::translate("ProgressDlg", "Complete.");
    case eGIPFailed:
        return QCoreApplication::translate("ProgressDlg", "Failed.");
    default:
        return QString();
    }
}

ProgressDlg::ProgressDlg(std::shared_ptr<CInstallationController> controller, QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowSystemMenuHint), m_pController(std::move(controller))
{
    setupUi(this);
    m_pObserver = new QtInstallationObserver(this);
    InitTexts();
    progressBarTotal->setValue(0);
    labelAction->setText(QString());
    labelCurrentItem->setText(QString());
    labelCurrentFile->setText(QString());
    // Category titles and file names come with the collection: shown as written.
    labelCurrentItem->setTextFormat(Qt::PlainText);
    labelCurrentFile->setTextFormat(Qt::PlainText);
    connect(cancelButton, &QPushButton::clicked, this, &ProgressDlg::OnCancel);
    // Queued, so each notification is handled in the GUI event loop, in the order it was posted,
    // whichever thread sends it.
    connect(m_pObserver, &QtInstallationObserver::ProgressSignal, this, &ProgressDlg::ProgressSlot,
            Qt::QueuedConnection);
}

ProgressDlg::~ProgressDlg()
{
    setParent(nullptr);
}

void ProgressDlg::InitTexts()
{
    setWindowTitle(QCoreApplication::translate("ProgressDlg", "Veltra Quorvane: Please Wait..."));
    labelCategory->setText(QCoreApplication::translate("ProgressDlg", "Category:"));
    labelFile->setText(QCoreApplication::translate("ProgressDlg", "Current File:"));
}

// The per-item percentage is not shown: only the total drives the bar.
void ProgressDlg::ProgressSlot(eGalleryInstallationProgress kind, CAtlString category, CAtlString file, int,
                               int totalPercent)
{
    // Once cancelled, the action text stays as it is, while the category, the file and the bar
    // keep following the run.
    if (!m_bCanceled)
        labelAction->setText(ProgressActionText(kind));
    labelCurrentItem->setText(QString(category));
    // Only the file name part of the path is shown, not its folders.
    labelCurrentFile->setText(QString(CVeltraFilePath(file).GetFileName()));
    progressBarTotal->setValue(totalPercent);
}

void ProgressDlg::OnCancel()
{
    // Only after Finish: the click ends Finish's exec with accept, and clearing the flag first
    // means a second click cannot accept again.
    if (m_bFinished)
    {
        m_bFinished = false;
        accept();
    }
    // The flag is set once and never cleared, so the controller is asked to cancel at most once
    // per dialog.
    if (m_bCanceled)
        return;
    m_bCanceled = true;
    if (m_pController)
        m_pController->Cancel();
}

int ProgressDlg::Finish(RunOutcome outcome)
{
    m_outcome = outcome;
    // The button may have been hidden during the run. It is shown again as "Finish" because
    // closeEvent refuses the window system's close, so this button is the loop's only way out.
    cancelButton->show();
    cancelButton->setText(QCoreApplication::translate("ProgressDlg", "Finish"));
    ShowFinishedTexts();
    // Progress the run posted before it ended arrives first once the dialog
    // runs; the closing texts are shown again after it, so none of it
    // replaces them. Later notifications still change the labels.
    QMetaObject::invokeMethod(this, &ProgressDlg::ShowFinishedTexts, Qt::QueuedConnection);
    // Set only now, so a click before this point still cancels. exec then returns 1, the value
    // QDialog::Accepted gives once OnCancel accepts.
    m_bFinished = true;
    return exec();
}

void ProgressDlg::ShowFinishedTexts()
{
    switch (m_outcome)
    {
    case RunOutcome::Canceled:
        labelAction->setText(
            QCoreApplication::translate("ProgressDlg", "The Gallery changes have been canceled."));
        break;
    case RunOutcome::Failed:
        labelAction->setText(
            QCoreApplication::translate("ProgressDlg", "The Gallery changes were not all completed."));
        break;
    // Every outcome other than Canceled or Failed counts as complete and fills the bar, whatever
    // total was last reported (a run that last reported 97 shows 100).
    default:
        labelAction->setText(QCoreApplication::translate("ProgressDlg", "The Gallery changes are complete."));
        progressBarTotal->setValue(progressBarTotal->maximum());
        break;
    }
    labelCurrentItem->setText(QString());
    labelCurrentFile->setText(QString());
}

void ProgressDlg::closeEvent(QCloseEvent* event)
{
    // The close box and the system close do nothing here.
    event->ignore();
}

void ProgressDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape is the button (QDialog's own Escape would hide the window in
    // the middle of a run); nothing while the button is hidden.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
    {
        if (cancelButton->isVisible() && cancelButton->isEnabled())
            OnCancel();
        // Accepted even while the button is hidden or disabled, so the key never reaches QDialog's
        // own Escape handling.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace quorvane
