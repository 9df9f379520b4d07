// The first window of the wizard without a usable configuration: the
// installed, registered galleries by title and id. The user picks one to
// manage (result 1), opens a collection file instead (result 2), cancels
// (result 0), or removes a listed gallery through the uninstall handler and
// goes on choosing. What is picked is loaded into the shared configuration.
// GUI thread only.
#pragma once

#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "installer/core/Configuration.h"
#include "installer/core/WizardUi.h"
#include "installer/wizard/GalleryChooserForm.h"

#include <QDialog>

#include <functional>
#include <memory>

class QListWidgetItem;

namespace quorvane
{

class GalleryChooser : public QDialog, public Ui::GalleryChooser
{
    Q_OBJECT
public:
    // The collection file to open, empty when cancelled.
    using FilePicker = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;

    GalleryChooser(std::shared_ptr<CConfiguration> configuration, QWidget* parent = nullptr);
    ~GalleryChooser() override;

    // Rebuilds the list from the gallery settings.
    void FillList();
    // Seam for tests; the desktop's file dialog by default.
    void SetFilePicker(FilePicker picker) { m_filePicker = std::move(picker); }

    // Removes a gallery: its configuration, whether boxes may show, the
    // chooser as parent. Empty: Uninstall does nothing after loading.
    UninstallCallback m_uninstallHandler;

public slots:
    void OnOk();
    void OnUninstall();
    void OnCancel();
    void OnBrowse();
    void OnItemActivated(QListWidgetItem* item);
    void OnItemSelectionChanged();

private:
    // The entry of the first selected item; null when none.
    const CGalleryRegistryEntry* SelectedEntry() const;

    CAtlArray<CGalleryRegistryEntry> m_galleries;
    std::shared_ptr<CConfiguration> m_pConfiguration;
    FilePicker m_filePicker;
};

} // namespace quorvane
