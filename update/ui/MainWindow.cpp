#include "update/ui/MainWindow.h"

#include "platform/services/Proxy.h"
#include "ui_MainWindow.h"
#include "update/core/Product.h"
#include "update/core/ProductListController.h"
#include "update/core/RecordKeeper.h"
#include "update/core/WorkFlow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>

#include <algorithm>

namespace update
{

namespace
{
// What a header section needs beside its text: padding and frame.
const int kHeaderTextMargin = 16;
} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog), m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &MainWindow::OnClose);
    connect(m_ui->proxyButton, &QPushButton::clicked, this, &MainWindow::OnProxyOptions);
    connect(m_ui->retryButton, &QPushButton::clicked, this, &MainWindow::OnRetry);
    connect(m_ui->spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::OnIntervalChanged);
    connect(m_ui->checkBox, &QCheckBox::stateChanged, this, &MainWindow::OnCheckboxChanged);
    m_today = []() { return static_cast<int>(QDate::currentDate().toJulianDay()); };
    InitTable();
}

MainWindow::~MainWindow() = default;

void MainWindow::SetProductListController(std::shared_ptr<CProductListController> controller)
{
    m_controller = std::move(controller);
}

void MainWindow::SetProxyHandler(std::shared_ptr<ProxyHandlerBase> proxyHandler)
{
    m_proxyHandler = std::move(proxyHandler);
}

void MainWindow::SetRecordKeeper(std::shared_ptr<CRecordKeeper> recordKeeper)
{
    m_recordKeeper = std::move(recordKeeper);
}

QTableWidget* MainWindow::Table() const
{
    return m_ui->tableWidget;
}

QPushButton* MainWindow::RowButton(int row) const
{
    QWidget* holder = m_ui->tableWidget->cellWidget(row, 3);
    return holder ? holder->findChild<QPushButton*>() : nullptr;
}

void MainWindow::InitTable()
{
    QTableWidget* table = m_ui->tableWidget;
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels(
        {tr("Product"), tr("Installed version"), tr("Latest version"), QString(24, QLatin1Char(' '))});
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionsClickable(false);
    table->horizontalHeader()->setSectionsMovable(false);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        table->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Fixed);
    // The fixed columns take the default width, or what a translated header
    // needs so that it is not cut.
    QHeaderView* header = table->horizontalHeader();
    for (int column = 1; column < 3; ++column)
        header->resizeSection(
            column, std::max(header->defaultSectionSize(), header->fontMetrics().horizontalAdvance(
                                                               table->horizontalHeaderItem(column)->text()) +
                                                               kHeaderTextMargin));
}

int MainWindow::AddRow(bool showButton, std::function<bool()> action)
{
    QTableWidget* table = m_ui->tableWidget;
    const int row = table->rowCount();
    table->setRowCount(row + 1);
    for (int column = 0; column < 3; ++column)
    {
        auto* item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled);
        if (column > 0)
            item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, column, item);
    }
    auto* button = new QPushButton(tr("Current", "an installed version that is the latest"));
    button->setObjectName(QStringLiteral("rowButton%1").arg(row));
    button->setEnabled(false);
    connect(button, &QPushButton::clicked, this,
            [this, action]()
            {
                if (!action || m_busy)
                    return;
                // The action may fetch or wait (events keep running): no
                // second action or retry starts meanwhile.
                m_busy = true;
                const QPointer<QWidget> focus = QApplication::focusWidget();
                SetRowsEnabled(false);
                QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
                action();
                QGuiApplication::restoreOverrideCursor();
                SetRowsEnabled(true);
                m_busy = false;
                // The focus goes back to where the user left it (the row's
                // button), or to the table when that is gone or disabled.
                if (focus && focus->isEnabled() && focus->isVisible())
                    focus->setFocus(Qt::OtherFocusReason);
                else
                    FocusTable();
            });
    // The table shows the widgets it holds whenever it lays them out: the
    // button sits in a holder so that a hidden one stays hidden.
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(button);
    if (!showButton)
        button->hide();
    table->setCellWidget(row, 3, holder);
    return row;
}

void MainWindow::SetRowsEnabled(bool enabled)
{
    // A focused control that is disabled hands the focus to the next one in
    // the Tab chain, which may be the automatic-check box, where the next
    // Space would change a setting the user never looked at: the table
    // (never disabled) holds the focus meanwhile.
    if (!enabled)
    {
        QWidget* focus = QApplication::focusWidget();
        if (focus && (focus == m_ui->retryButton || m_ui->tableWidget->isAncestorOf(focus)))
            m_ui->tableWidget->setFocus(Qt::OtherFocusReason);
    }
    m_ui->retryButton->setEnabled(enabled);
    for (int row = 0; row < m_ui->tableWidget->rowCount(); ++row)
    {
        QPushButton* button = RowButton(row);
        if (!button)
            continue;
        if (!enabled)
            button->setProperty("wasEnabled", button->isEnabled());
        button->setEnabled(enabled ? button->property("wasEnabled").toBool() : false);
    }
}

void MainWindow::UpdateView()
{
    m_ui->checkBox->setCheckState(m_recordKeeper->m_checkUpdates ? Qt::Checked : Qt::Unchecked);
    m_ui->spinBox->setValue(m_recordKeeper->m_interval);
    m_ui->labelDate->setText(
        m_recordKeeper->m_lastChecked == 0
            ? QString()
            : QLocale().toString(QDate::fromJulianDay(m_recordKeeper->m_lastChecked), QLocale::ShortFormat));
    // At least 70 wide, and as wide as the date of the user's locale needs.
    m_ui->labelDate->setMinimumWidth(
        std::max(70, m_ui->labelDate->fontMetrics().horizontalAdvance(m_ui->labelDate->text()) + 4));
    InitTable();

    const std::vector<std::shared_ptr<IProduct>> products = m_controller->GetProducts();
    for (const auto& product : products)
        for (unsigned int i = 0; i < product->GetVersionCount(); ++i)
        {
            std::function<bool()> action = [product, i]() { return product->Update(i); };
            product->SetRow(i, AddRow(product->CanUpdate(i), action));
        }
    QTableWidget* table = m_ui->tableWidget;
    for (const auto& product : products)
        for (unsigned int i = 0; i < product->GetVersionCount(); ++i)
        {
            const int row = product->GetRow(i);
            table->item(row, 0)->setText(QString(product->GetName()));
            table->item(row, 1)->setText(QString(product->GetInstalledVersion(i)));
            QPushButton* button = RowButton(row);
            if (!product->HasLatestVersion(i))
            {
                // Nothing is known to be current: no button.
                table->item(row, 2)->setText(tr("N/A", "latest version not known"));
                button->hide();
                continue;
            }
            table->item(row, 2)->setText(QString(product->GetLatestVersion(i)));
            const bool update = product->IsUpdateAvailable(i);
            button->setText(update ? tr("Update", "button: update this product")
                                   : tr("Current", "an installed version that is the latest"));
            button->setEnabled(update);
        }

    // Tab runs through the table, its row buttons and the settings line
    // (the form's order continues from the table), and on to Close.
    QWidget* previous = table;
    for (int row = 0; row < table->rowCount(); ++row)
        if (QPushButton* button = RowButton(row))
        {
            QWidget::setTabOrder(previous, button);
            previous = button;
        }
    QWidget::setTabOrder(previous, m_ui->checkBox);
    QWidget::setTabOrder(m_ui->checkBox, m_ui->spinBox);

    // Why the table holds less than the user may expect.
    QString status;
    if (table->rowCount() == 0)
        status = tr("No products found in %1").arg(QString(m_controller->GetShareFolder().GetString()));
    else if (!m_controller->GetCheckFailure().IsEmpty())
        status = tr("The check failed: %1").arg(QString(m_controller->GetCheckFailure()));
    SetStatus(status);
}

void MainWindow::SetStatus(const QString& text)
{
    // One line that never widens the window nor takes the table's height
    // (a long path in a translated sentence would wrap at its hyphens):
    // what does not fit is elided in the middle, and the whole line is the
    // tooltip, escaped (a tooltip reads markup, and the line may carry a
    // server's words).
    m_ui->statusLabel->setText(text);
    m_ui->statusLabel->setToolTip(Qt::convertFromPlainText(text));
}

void MainWindow::OnConnectionError(const QString& error)
{
    // The error names addresses and texts of the server: shown as written.
    m_ui->statusLabel->setTextFormat(Qt::PlainText);
    SetStatus(error);
}

void MainWindow::OnProxyOptions()
{
    m_proxyHandler->ShowProxyDialog(this);
}

void MainWindow::OnRetry()
{
    if (m_busy)
        return;
    m_busy = true;
    m_proxyHandler->m_bPromptAllowed = true;
    SetStatus(QString());
    SetRowsEnabled(false);
    m_controller->LoadProducts();
    m_controller->ReadInstalledVersions();
    m_controller->FetchLatestVersions();
    if (m_controller->IsChecked())
        m_recordKeeper->m_newLastChecked = m_today();
    UpdateView();
    m_ui->retryButton->setEnabled(true);
    m_busy = false;
    // The rebuilt table takes the focus, visibly: on its first cell.
    FocusTable();
}

void MainWindow::FocusTable()
{
    QTableWidget* table = m_ui->tableWidget;
    if (table->rowCount() > 0 && !table->currentIndex().isValid())
        table->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
    table->setFocus(Qt::TabFocusReason);
}

void MainWindow::OnClose()
{
    reject();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    OnClose();
    event->accept();
}

void MainWindow::OnCheckboxChanged(int state)
{
    m_recordKeeper->m_checkUpdates = state == Qt::Checked;
}

void MainWindow::OnIntervalChanged(int value)
{
    m_recordKeeper->m_interval = value;
}

} // namespace update
