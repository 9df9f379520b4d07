/*
 * Runs the wizard's main dialog: two check trees (categories and updates) over the controller's
 * current installation, a summary list of the planned actions, and buttons to browse, change
 * connection options and apply the changes. The installation callbacks keep trees and controls in
 * step: opening clears the rows, and a successful open refills them. A busy counter, raised around
 * reading, browsing, connection options and the run, disables the controls, and while it is above
 * zero OK, Cancel, Browse, reject and row toggling do nothing. The run callbacks record the
 * outcome during StartRun, and OnOk turns that outcome into the window's exit code.
 */
#include "installer/wizard/MainWindow.h"

#include "gallery/install/GalleryInstallation.h"
#include "installer/core/Configuration.h"
#include "installer/core/Output.h"
#include "installer/core/WorkFlow.h"
#include "installer/wizard/About.h"
#include "installer/wizard/ProgressDlg.h"
#include "installer/wizard/ReadProgressDlg.h"
#include "installer/wizard/WizardResources.h"
#include "platform/services/Proxy.h"

#include <QCoreApplication>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cassert>

namespace quorvane
{

namespace
{
QString Caption()
{
    return QCoreApplication::translate("MainWindow", "Quorvane");
}

} // namespace

MainWindow::MainWindow(const std::shared_ptr<CInstallationController>& controller,
                       const std::shared_ptr<CConfiguration>& configuration, ProxyHandlerBase* proxyHandler,
                       QWidget* parent)
    : QDialog(parent, Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint), m_categoriesController(this),
      m_pController(controller), m_pConfiguration(configuration), m_pProxyHandler(proxyHandler)
{
    assert(m_pController && m_pConfiguration);
    RegisterWizardResources();
    // Created before setupUi and stays hidden until ShowReadProgress.
    m_pReadProgress = new ReadProgressDlg(m_pConfiguration, this);
    m_pReadProgress->setModal(true);
    setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    // The labels and trees take the application font instead of the form's.
    const QFont font = QApplication::font();
    for (QWidget* widget : {static_cast<QWidget*>(labelCategories), static_cast<QWidget*>(labelUpdates),
                            static_cast<QWidget*>(labelActions), static_cast<QWidget*>(treeWidgetCategories),
                            static_cast<QWidget*>(treeWidgetUpdates)})
        widget->setFont(font);

    QPushButton* reset = buttonBox->button(QDialogButtonBox::Reset);
    QPushButton* help = buttonBox->button(QDialogButtonBox::Help);
    QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok);
    // With a local source the Reset button, labelled Connection Options, starts disabled;
    // UpdateControls applies the same rule.
    if (m_pController->IsSourceLocal())
        reset->setEnabled(false);
    SetButtonTexts();
    // OK waits for an installation with changes; UpdateControls enables it.
    ok->setEnabled(false);
    // The filter lets SetButtonTexts follow the box's own language-change handling; see
    // eventFilter.
    buttonBox->installEventFilter(this);

    connect(buttonBox, &QDialogButtonBox::accepted, this, &MainWindow::OnOk);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &MainWindow::OnCancel);
    connect(reset, &QPushButton::clicked, this, &MainWindow::OnProxyOptions);
    connect(help, &QPushButton::clicked, this, &MainWindow::OnAbout);
    connect(buttonBrowse, &QPushButton::clicked, this, &MainWindow::OnBrowse);
    connect(treeWidgetCategories, &QTreeWidget::itemClicked, this, &MainWindow::OnCategoryClicked);
    connect(treeWidgetUpdates, &QTreeWidget::itemClicked, this, &MainWindow::OnUpdateClicked);
    // Both trees are filtered so that Space toggles rows through ToggleRow, just like a click.
    treeWidgetUpdates->installEventFilter(this);
    treeWidgetCategories->installEventFilter(this);

    treeWidgetCategories->setColumnCount(2);
    treeWidgetCategories->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    treeWidgetCategories->header()->setStretchLastSection(true);
    treeWidgetCategories->header()->hide();
    treeWidgetUpdates->setColumnCount(1);
    treeWidgetUpdates->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    treeWidgetUpdates->header()->setStretchLastSection(true);
    treeWidgetUpdates->header()->hide();

    // The three section labels get the highlight colours in all three colour groups, so they look
    // the same when the window is inactive or disabled.
    QPalette palette = labelCategories->palette();
    const QBrush highlight = palette.brush(QPalette::Highlight);
    const QBrush highlightedText = palette.brush(QPalette::HighlightedText);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    {
        palette.setBrush(group, QPalette::Window, highlight);
        palette.setBrush(group, QPalette::WindowText, highlightedText);
    }
    labelCategories->setPalette(palette);
    labelUpdates->setPalette(palette);
    labelActions->setPalette(palette);

    m_pAbout = new About(m_pConfiguration, this);
    if (!m_pAbout->HasContent())
        help->hide();
    UpdateWindowTitle();
}

MainWindow::~MainWindow() = default;

void MainWindow::UpdateWindowTitle()
{
    // The title in full (no narrowing to 8 bits).
    const QByteArray title = QString(m_pConfiguration->Application->Title).toUtf8();
    // The title also goes through translation, so a translation of the exact title text replaces
    // it.
    setWindowTitle(QCoreApplication::translate("MainWindow", title.constData()));
}

void MainWindow::SetButtonTexts()
{
    buttonBox->button(QDialogButtonBox::Help)->setText(QCoreApplication::translate("MainWindow", "About"));
    buttonBox->button(QDialogButtonBox::Ok)->setText(QCoreApplication::translate("MainWindow", "Next >>"));
    buttonBox->button(QDialogButtonBox::Reset)
        ->setText(QCoreApplication::translate("MainWindow", "Connection Options"));
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
    {
        // retranslateUi may overwrite the location field with the form's text, so the user's path
        // is saved and put back.
        const QString location = lineEditLocation->text();
        retranslateUi(this);
        lineEditLocation->setText(location);
        UpdateWindowTitle();
        SetButtonTexts();
    }
    QDialog::changeEvent(event);
}

void MainWindow::SetOnline(bool online)
{
    // The offline state reaches both controllers, where it takes effect at each row's next InitBox
    // or change; it also turns off the alternating row colours.
    m_bOffline = !online;
    m_categoriesController.SetSourceUnavailable(!online);
    m_updatesController.SetSourceUnavailable(!online);
    treeWidgetCategories->setAlternatingRowColors(online);
    treeWidgetUpdates->setAlternatingRowColors(online);
}

void MainWindow::ShowReadProgress()
{
    BeginBusy();
    m_pReadProgress->ShowCentered();
}

void MainWindow::HideReadProgress()
{
    m_pReadProgress->setVisible(false);
    EndBusy();
}

void MainWindow::BeginBusy()
{
    // Busy sections nest, and the controls come back only when every BeginBusy has been matched by
    // an EndBusy.
    ++m_busy;
    UpdateControls();
}

void MainWindow::EndBusy()
{
    // An unmatched EndBusy stays at zero instead of going negative, where the window would count
    // as busy forever.
    if (m_busy > 0)
        --m_busy;
    UpdateControls();
}

void MainWindow::UpdateControls()
{
    const bool idle = m_busy == 0;
    CGalleryInstallation* installation = m_pController->GetInstallation();
    // OK needs the idle state, an installation and changes to apply. For example: busy 0, an
    // installation present and no changes chosen gives a disabled Next button.
    buttonBox->button(QDialogButtonBox::Ok)
        ->setEnabled(idle && installation != nullptr && m_pController->HasChangesToApply());
    // Without an installation (a failed reopening) another folder may be tried.
    buttonBrowse->setEnabled(idle && (installation == nullptr || m_pController->IsNothingInstalled()));
    buttonBox->button(QDialogButtonBox::Reset)->setEnabled(idle && !m_pController->IsSourceLocal());
    treeWidgetCategories->setEnabled(idle);
    treeWidgetUpdates->setEnabled(idle);
}

void MainWindow::FillTrees()
{
    CGalleryInstallation* installation = m_pController->GetInstallation();
    // Without an installation the trees stay as OnOpening left them, empty.
    if (installation == nullptr)
        return;
    const ContentTreeRoots roots =
        BuildContentTrees(*treeWidgetCategories, *treeWidgetUpdates, m_categoriesController,
                          m_updatesController, installation->GetCategoryCount(),
                          [installation](unsigned i) { return installation->GetCategory(i); });
    QTreeWidgetItem* categoriesRoot = roots.categories;
    QTreeWidgetItem* updatesRoot = roots.updates;
    categoriesRoot->setText(0, QCoreApplication::translate("MainWindow", "All Categories"));
    categoriesRoot->setIcon(0, QIcon(QStringLiteral(":/images/quorvane.png")));
    // When offline or without updates, the updates root shows a notice and has no flags at all, so
    // it cannot be selected and Space skips it.
    if (!m_bOffline && m_pController->HasUpdates())
    {
        updatesRoot->setText(0, QCoreApplication::translate("MainWindow", "All Updates"));
        updatesRoot->setExpanded(true);
    }
    else
    {
        updatesRoot->setText(0,
                             QCoreApplication::translate("MainWindow", "No updates available at this time"));
        updatesRoot->setFlags(Qt::NoItemFlags);
    }
}

void MainWindow::UpdateSummary()
{
    CGalleryInstallation* installation = m_pController->GetInstallation();
    if (installation == nullptr)
        return;
    listWidgetActions->clear();
    QFont headerFont = QApplication::font();
    headerFont.setWeight(QFont::Bold);
    headerFont.setPointSize(headerFont.pointSize() + 1);
    int widestHeader = 0;
    // Each group adds a header, its titles and an empty spacer row. A group without titles keeps
    // only a hidden header, whose size hint still counts toward the widest width.
    for (const SummaryGroup& group : SummaryGroups(CategoryChoicesOf(installation)))
    {
        QString text;
        QString icon;
        switch (group.action)
        {
        case kActionAdd:
            text = QCoreApplication::translate("MainWindow", "Categories to Add");
            icon = QStringLiteral(":/images/add.png");
            break;
        case kActionUpdate:
            text = QCoreApplication::translate("MainWindow", "Categories to Update");
            icon = QStringLiteral(":/images/update.png");
            break;
        // Any action other than add or update is listed as a removal.
        default:
            text = QCoreApplication::translate("MainWindow", "Categories to Remove");
            icon = QStringLiteral(":/images/remove.png");
            break;
        }
        auto* header = new QListWidgetItem(QIcon(icon), text, listWidgetActions);
        header->setFont(headerFont);
        for (const CAtlString& title : group.titles)
            new QListWidgetItem(QString(SummaryEntryText(title)), listWidgetActions);
        if (group.titles.empty())
            header->setHidden(true);
        else
            new QListWidgetItem(QString(), listWidgetActions);
        widestHeader =
            std::max(widestHeader,
                     listWidgetActions->sizeHintForIndex(listWidgetActions->indexFromItem(header)).width());
    }
    FitSummaryWidth(widestHeader);
    UpdateControls();
}

void MainWindow::FitSummaryWidth(int widestHeader)
{
    // The headers are the program's own texts, and a translation may be
    // longer than the form's 250 pixels ("Zu aktualisierende Kategorien" in
    // bold): the list grows to show the widest header whole, room for its
    // vertical scroll bar included, so no header is cut or scrolled.
    // Category titles come from outside and may still scroll.
    const int needed = widestHeader + 2 * listWidgetActions->frameWidth() +
                       listWidgetActions->verticalScrollBar()->sizeHint().width();
    // For example, a header 300 pixels wide with a frame of 1 and a scroll bar of 17 needs 320.
    // The maximum becomes max(SummaryFormWidth, 320) and the minimum becomes 320, capped by that
    // maximum.
    listWidgetActions->setMaximumWidth(std::max(SummaryFormWidth, needed));
    listWidgetActions->setMinimumWidth(std::min(needed, listWidgetActions->maximumWidth()));
}

void MainWindow::RememberCategoriesToAdd()
{
    CGalleryInstallation* installation = m_pController->GetInstallation();
    // Appends the id of every category whose action is add, and nothing when there is no
    // installation; RestoreCategoriesToAdd consumes the list after the reopen.
    for (unsigned i = 0; installation != nullptr && i < installation->GetCategoryCount(); ++i)
    {
        const CGalleryCategory* category = installation->GetCategory(i);
        if (category->GetAction() == kActionAdd)
            m_rememberedIds.push_back(CAtlString(category->GetId()));
    }
}

void MainWindow::RestoreCategoriesToAdd()
{
    CGalleryInstallation* installation = m_pController->GetInstallation();
    // Ids with no matching category in the reopened installation are skipped, and the list is
    // emptied so a later reopen restores nothing.
    for (const CAtlString& id : m_rememberedIds)
        if (CGalleryCategory* category = installation->FindCategory(id.GetString()))
            category->SetAction(kActionAdd);
    m_rememberedIds.clear();
}

void MainWindow::OnTotalsChanged() {}

void MainWindow::OnOpening(CGalleryInstallation*)
{
    // The boxes refer to the categories of the installation about to be
    // released: they go now, whatever the reading gives.
    m_categoriesController.Clear();
    m_updatesController.Clear();
    treeWidgetCategories->clear();
    treeWidgetUpdates->clear();
    m_categoriesController.ClearTotals();
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(false);
}

void MainWindow::OnOpened(CGalleryInstallation*)
{
    const bool nothingInstalled = m_pController->IsNothingInstalled();
    // Additions chosen before Browse carry over only when the new folder has nothing installed;
    // the pending flag is dropped either way.
    if (nothingInstalled && m_bRestorePending)
        RestoreCategoriesToAdd();
    m_bRestorePending = false;
    lineEditLocation->setText(QString(m_pController->GetGalleryFolder().GetString()));
    FillTrees();
    UpdateControls();
}

void MainWindow::OnOpenFailed(CGalleryInstallation*)
{
    UpdateControls();
    QMessageBox::critical(
        this, Caption(),
        QCoreApplication::translate("MainWindow", "Failed to read current state of the Gallery."),
        QMessageBox::Ok);
}

void MainWindow::OnRunStarting(CGalleryInstallation*)
{
    // The run callbacks record the outcome, and OnOk reads it as soon as StartRun returns.
    m_runOutcome = RunOutcome::None;
}

void MainWindow::OnRunCompleted(CGalleryInstallation*)
{
    m_runOutcome = RunOutcome::Completed;
}

void MainWindow::OnRunCanceled(CGalleryInstallation*)
{
    m_runOutcome = RunOutcome::Canceled;
    QMessageBox::warning(this, Caption(),
                         QCoreApplication::translate("MainWindow", "The Gallery changes have been canceled."),
                         QMessageBox::Ok);
}

void MainWindow::OnRunFailed(CGalleryInstallation*)
{
    m_runOutcome = RunOutcome::Failed;
    QString text = QCoreApplication::translate(
        "MainWindow", "The Quorvane encountered an error while trying to make the changes. The changes have "
                      "not been completed.");
    // Each category that failed and why, as the console reports them; what
    // went through stays installed.
    const std::vector<CategoryFailure>& failures = m_pController->LastCategoryFailures();
    // A blank line separates the general message from the per-category lines.
    if (!failures.empty())
        text += QStringLiteral("\n");
    // The status code of a reason (" (0x80004005)") stays in the log.
    static const QRegularExpression statusCode(QStringLiteral("\\s*\\(0x[0-9A-Fa-f]{8}\\)$"));
    for (const CategoryFailure& failure : failures)
    {
        QStringList reasons;
        for (const CAtlString& reason : failure.reasons)
            reasons << QString(reason);
        QStringList shown;
        for (const QString& reason : reasons)
            shown << QString(reason).remove(statusCode);
        text += QStringLiteral("\n") +
                QCoreApplication::translate("MainWindow", "Failed: %1").arg(QString(failure.title));
        if (!shown.isEmpty())
            text += QStringLiteral(" (") + shown.join(QStringLiteral("; ")) + QStringLiteral(")");
        ReportFailure(("failed: " + QString(failure.title).toStdString()).c_str());
        for (const QString& reason : reasons)
            ReportFailure(reason.toUtf8().constData());
    }
    QMessageBox box(QMessageBox::Critical, Caption(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainWindow::End(int exitCode)
{
    // Every ending goes through done(Rejected); callers read the stored exit code, not the dialog
    // result.
    m_exitCode = exitCode;
    // The result reaches the program as the window's exit code; the
    // application's loops are left to the caller, so a later modal step of
    // the caller still runs.
    done(QDialog::Rejected);
}

void MainWindow::OnOk()
{
    if (m_busy > 0)
        return;
    // With nothing to apply, Next simply closes the window with exit code 0.
    if (!m_pController->HasChangesToApply())
    {
        End(0);
        return;
    }
    bool deleteInformation = false;
    // The question is asked only when OffersDeletingInformation accepts the current choices, and
    // any answer other than No counts as yes.
    if (OffersDeletingInformation(CategoryChoicesOf(m_pController->GetInstallation())))
        deleteInformation =
            QMessageBox::question(
                this, Caption(),
                QCoreApplication::translate(
                    "MainWindow", "Do you also want to delete all the information about this Gallery?"),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::No;
    BeginBusy();
    // The window hides while the progress dialog runs and is not shown again here, since End
    // follows.
    hide();
    RunOutcome outcome = RunOutcome::None;
    {
        // The progress dialog has no parent and lives only for this block, so it is destroyed
        // before the window ends.
        ProgressDlg progress(m_pController, nullptr);
        progress.setModal(true);
        progress.show();
        m_runOutcome = RunOutcome::None;
        // m_runOutcome is reset just before StartRun and read right after it, so only callbacks
        // made during this call decide the outcome; if none is made, it stays None.
        m_pController->StartRun(progress.m_pObserver);
        outcome = m_runOutcome;
        // The stored files are deleted and the registration removed only when
        // DeletesInformationAfter accepts both the outcome and the user's answer.
        if (DeletesInformationAfter(outcome, deleteInformation))
        {
            m_pConfiguration->DeleteStoredFiles();
            m_pConfiguration->Unregister();
        }
        progress.Finish(outcome);
        progress.hide();
    }
    EndBusy();
    // EndBusy comes first so the window is idle when it ends; the exit code depends on the outcome
    // alone.
    End(ExitCodeAfter(outcome));
}

void MainWindow::OnCancel()
{
    if (m_busy > 0)
        return;
    End(0);
}

// Escape and the close button go through reject, so, like Cancel, they are ignored while busy.
void MainWindow::reject()
{
    if (m_busy > 0)
        return;
    QDialog::reject();
}

void MainWindow::Reopen()
{
    // The read progress dialog and the busy count cover the whole reopen, during which the opening
    // callbacks clear and refill the trees.
    ShowReadProgress();
    m_pController->OpenInstallation(m_pReadProgress->m_pObserver);
    HideReadProgress();
}

void MainWindow::ReinitialiseBoxes()
{
    // Batched so that the root recomputation and the totals run once at the end instead of once
    // per row.
    ContentChooserBatch batch(m_categoriesController, m_updatesController);
    m_categoriesController.InitAllBoxes();
    m_updatesController.InitAllBoxes();
}

void MainWindow::OnBrowse()
{
    if (m_busy > 0)
        return;
    FolderChooser chooser;
    if (m_folderPicker)
        chooser.SetFolderPicker(m_folderPicker);
    chooser.SetPath(m_pController->GetGalleryFolder().GetString());
    BeginBusy();
    const bool chosen = chooser.Browse(
        QCoreApplication::translate("QObject", "Select a folder for new gallery location"), nullptr);
    EndBusy();
    if (!chosen)
        return;
    // After the configuration's folder changes, the location field is refilled from the
    // controller.
    m_pConfiguration->GalleryFolder = CVeltraDirectoryPath(chooser.GetPath());
    lineEditLocation->setText(QString(m_pController->GetGalleryFolder().GetString()));
    // The additions chosen so far are remembered before the reopen clears the rows, to be restored
    // if the new folder has nothing installed.
    m_bRestorePending = true;
    RememberCategoriesToAdd();
    Reopen();
}

void MainWindow::OnProxyOptions()
{
    if (m_busy > 0 || m_pProxyHandler == nullptr)
        return;
    BeginBusy();
    if (!m_pProxyHandler->ShowProxyDialog(this))
    {
        EndBusy();
        return;
    }
    // Either way the chosen actions are cleared and the rows reinitialised, so no choice made
    // under the old connection state survives; when online, the installation is read again first.
    if (m_pController->TestSourceConnection())
    {
        SetOnline(true);
        Reopen();
        m_pController->ClearActions();
        ReinitialiseBoxes();
    }
    else
    {
        SetOnline(false);
        m_pController->ClearActions();
        ReinitialiseBoxes();
        Output::ShowMessage(kMsgCouldNotDownload,
                            CAtlStringA(QString(m_pController->GetSourceLocation()).toUtf8().constData()),
                            true);
    }
    EndBusy();
}

void MainWindow::OnAbout()
{
    if (m_pAbout->HasContent())
        m_pAbout->ShowModal();
}

void MainWindow::OnUpdate()
{
    if (m_busy > 0)
        return;
    ShowReadProgress();
    m_pController->ApplyChanges(m_pReadProgress->m_pObserver);
    HideReadProgress();
    Reopen();
}

void MainWindow::ToggleRow(CContentChooserCheckboxController& controller, QTreeWidgetItem* item)
{
    if (item == nullptr || m_busy > 0)
        return;
    {
        // The batch ends at the closing brace, before the summary, so the summary sees the
        // recomputed root and totals.
        ContentChooserBatch batch(m_categoriesController, m_updatesController);
        // The row id stored under Qt::UserRole of column 0 (1 for the root, 2 + index for a
        // category) selects the box to toggle.
        controller.Toggle(item->data(0, Qt::UserRole).toInt());
    }
    UpdateSummary();
}

void MainWindow::OnCategoryClicked(QTreeWidgetItem* item, int)
{
    ToggleRow(m_categoriesController, item);
}

void MainWindow::OnUpdateClicked(QTreeWidgetItem* item, int)
{
    ToggleRow(m_updatesController, item);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == buttonBox && event->type() == QEvent::LanguageChange)
    {
        // The box first puts back its standard texts ("OK", "Reset"), then
        // the window's own texts replace them.
        static_cast<QObject*>(buttonBox)->event(event);
        SetButtonTexts();
        return true;
    }
    const bool categories = watched == treeWidgetCategories;
    if (!categories && watched != treeWidgetUpdates)
        return QDialog::eventFilter(watched, event);
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space)
        return false;
    // Space toggles the current row like a click; the view's own handling
    // of the key stays off.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
    {
        // Only the first press gets here; auto-repeats and the release are swallowed below without
        // toggling, so holding Space toggles the row once.
        QTreeWidget* tree = categories ? treeWidgetCategories : treeWidgetUpdates;
        QTreeWidgetItem* current = tree->currentItem();
        // A row without ItemIsEnabled, such as the updates root showing its notice, is not
        // toggled.
        if (current != nullptr && current->flags().testFlag(Qt::ItemIsEnabled))
            ToggleRow(categories ? static_cast<CContentChooserCheckboxController&>(m_categoriesController)
                                 : static_cast<CContentChooserCheckboxController&>(m_updatesController),
                      current);
    }
    return true;
}

} // namespace quorvane
