/*
 * Lists the registered galleries whose metadata can be read, and lets the user load one, open a
 * collection file or uninstall one. Each row stores under Qt::UserRole its index into m_galleries,
 * and SelectedEntry maps the selection back through that index, so FillList always rebuilds both
 * together. OK and Uninstall are enabled only while a row is selected. Loading fills the shared
 * configuration, and the dialog closes with 1 for a listed gallery or 2 for a collection file.
 * When loading fails it stays open with a message.
 */
#include "installer/wizard/GalleryChooser.h"

#include "installer/core/Output.h"
#include "installer/core/WorkFlow.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>

namespace quorvane
{

namespace
{
// "Could not load the configuration." with the file and the reason.
void ShowCouldNotLoad(const CAtlString& problem)
{
    Output::ShowMessageWithReason(kMsgCouldNotLoadConfiguration, problem, true);
    ReportProblem(problem);
}
} // namespace

GalleryChooser::GalleryChooser(std::shared_ptr<CConfiguration> configuration, QWidget* parent)
    : QDialog(parent), m_pConfiguration(std::move(configuration))
{
    setupUi(this);
    resize(size().expandedTo(minimumSizeHint()));
    // The default picker passes an empty start path, leaving the starting folder to Qt; tests
    // replace the picker through SetFilePicker.
    m_filePicker = [](QWidget* parentWidget, const QString& caption, const QString& filter)
    { return QFileDialog::getOpenFileName(parentWidget, caption, QString(), filter); };
    QPushButton* ok = buttonBox->button(QDialogButtonBox::Ok);
    // OK stays disabled until a row is selected; FillList at the end re-evaluates this through
    // OnItemSelectionChanged.
    ok->setEnabled(false);
    ok->setDefault(true);
    uninstallButton->setEnabled(false);
    connect(openButton, &QPushButton::clicked, this, &GalleryChooser::OnBrowse);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &GalleryChooser::OnOk);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &GalleryChooser::OnCancel);
    connect(uninstallButton, &QPushButton::clicked, this, &GalleryChooser::OnUninstall);
    connect(listWidget, &QListWidget::itemSelectionChanged, this, &GalleryChooser::OnItemSelectionChanged);
    connect(listWidget, &QListWidget::itemActivated, this, &GalleryChooser::OnItemActivated);
    // The current row is the chosen one: moving with the arrows selects, so
    // Return opens the row that looks current.
    connect(listWidget, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem* current, QListWidgetItem*)
            {
                if (current != nullptr && !current->isSelected())
                    current->setSelected(true);
            });
    FillList();
}

GalleryChooser::~GalleryChooser() = default;

void GalleryChooser::FillList()
{
    listWidget->clear();
    // Cleared together with the list, because the row data are indices into this array.
    m_galleries.RemoveAll();
    EnumGalleryRegistryEntries(CAtlString(L"DediVozadir"), m_galleries);
    for (size_t i = 0; i < m_galleries.GetCount(); ++i)
    {
        MetaDataXml metadata;
        // A gallery whose metadata cannot be read gets no row but stays in the array, so the
        // stored indices may skip numbers; the stored index, not the row number, identifies the
        // entry.
        if (!metadata.Read(CVeltraFilePath(m_galleries[i].MetadataXml)))
            continue;
        // The row text is the title for "en" followed by the gallery name in parentheses, as
        // "Title (Name)".
        const QString text = QString(metadata.GetTitle(CAtlString(L"en"))) + QStringLiteral(" (") +
                             QString(m_galleries[i].Name) + QStringLiteral(")");
        auto* item = new QListWidgetItem(text, listWidget);
        item->setData(Qt::UserRole, static_cast<qulonglong>(i));
    }
    // The explicit call below also covers an empty list, where no selection signal fires and both
    // buttons must be disabled.
    if (listWidget->count() > 0)
        listWidget->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    OnItemSelectionChanged();
}

const CGalleryRegistryEntry* GalleryChooser::SelectedEntry() const
{
    const QList<QListWidgetItem*> selected = listWidget->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const qulonglong index = selected.first()->data(Qt::UserRole).toULongLong();
    // An index outside the array yields null instead of an out-of-range access.
    return index < m_galleries.GetCount() ? &m_galleries[index] : nullptr;
}

void GalleryChooser::OnItemSelectionChanged()
{
    const bool any = !listWidget->selectedItems().isEmpty();
    buttonBox->button(QDialogButtonBox::Ok)->setEnabled(any);
    uninstallButton->setEnabled(any);
}

void GalleryChooser::OnOk()
{
    // Activating a row also lands here, so the disabled state of OK is checked again.
    if (!buttonBox->button(QDialogButtonBox::Ok)->isEnabled())
        return;
    const CGalleryRegistryEntry* entry = SelectedEntry();
    if (entry == nullptr)
        return;
    LoadConfigurationByGuid(*m_pConfiguration, entry->Name);
    // On failure the dialog stays open for another choice.
    if (m_pConfiguration->IsValid)
        done(1);
    else
        ShowCouldNotLoad(m_pConfiguration->Problem);
}

void GalleryChooser::OnItemActivated(QListWidgetItem*)
{
    OnOk();
}

void GalleryChooser::OnCancel()
{
    done(0);
}

void GalleryChooser::OnBrowse()
{
    const QString filter = QCoreApplication::translate("GalleryChooser", "Gallery Collections") +
                           QStringLiteral(" (*") + QString::fromWCharArray(GalleryCollectionExtension) +
                           QStringLiteral(")");
    const QString file = m_filePicker(
        this, QCoreApplication::translate("GalleryChooser", "Select a Gallery Collection to install"),
        filter);
    if (file.isEmpty())
        return;
    OpenConfigurationCollection(*m_pConfiguration, CVeltraFilePath(CAtlString(file)));
    if (m_pConfiguration->IsValid)
        done(2);
    else
        ShowCouldNotLoad(m_pConfiguration->Problem);
}

void GalleryChooser::OnUninstall()
{
    const CGalleryRegistryEntry* entry = SelectedEntry();
    if (entry == nullptr)
        return;
    // The question and the confirmation name the gallery as the list does.
    const QString gallery = listWidget->selectedItems().first()->text();
    QMessageBox question(
        QMessageBox::Question, Output::GetText(kMsgCaption),
        QCoreApplication::translate(
            "GalleryChooser",
            "The selected Gallery will be completely removed from the system. Do you want to continue?") +
            QStringLiteral("\n\n") + gallery,
        QMessageBox::Yes | QMessageBox::No, this);
    // Plain text, so a gallery title containing markup is shown literally.
    question.setTextFormat(Qt::PlainText);
    if (question.exec() != QMessageBox::Yes)
        return;
    const CAtlString name = entry->Name;
    // The gallery to remove is loaded into a fresh configuration, which leaves the shared one
    // untouched.
    auto configuration = std::make_shared<CConfiguration>();
    LoadConfigurationByGuid(*configuration, name);
    if (!configuration->IsValid)
    {
        ShowCouldNotLoad(configuration->Problem);
        return;
    }
    if (!m_uninstallHandler)
        return;
    // The list is rebuilt whatever the handler returns; entry points into m_galleries, which
    // FillList empties, so entry is not used after this point.
    const bool removed = m_uninstallHandler(configuration, true, this);
    FillList();
    if (removed)
    {
        // gallery was captured before the rebuild, so the confirmation still names the removed
        // gallery although its row is gone.
        QMessageBox done(QMessageBox::Information, Output::GetText(kMsgCaption),
                         Output::GetText(kMsgUninstallComplete) + QStringLiteral("\n\n") + gallery,
                         QMessageBox::Ok, this);
        done.setTextFormat(Qt::PlainText);
        done.exec();
    }
}

} // namespace quorvane
