// The window shown while the installer waits for the gallery medium: the
// side panel with the logo, the gallery's name and the prompt, and one
// "Browse" button for picking a saved collection file instead. The source
// folder is searched on a worker thread (a slow or hung medium never freezes
// the window); the next search starts one poll interval after the previous
// one ended. GUI thread, apart from the search itself.
#pragma once

#include "installer/core/Configuration.h"
#include "platform/files/FilePath.h"

#include <QDialog>

#include <functional>
#include <memory>

#include "ui_WaitForCD.h"

class QTimer;
class QThreadWithLoop;

namespace quorvane
{

class WaitForCDDlg : public QDialog, public Ui::WaitForCD
{
    Q_OBJECT
public:
    // The folder that holds the collection, or the empty path; runs on the
    // worker thread.
    using Locator =
        std::function<CVeltraDirectoryPath(const CVeltraDirectoryPath& folder, const CAtlString& name)>;
    // The collection file to open, empty when cancelled.
    using FilePicker =
        std::function<QString(QWidget* parent, const QString& startFolder, const QString& filter)>;

    WaitForCDDlg(const std::shared_ptr<CConfiguration>& configuration, const CVeltraDirectoryPath& sourcePath,
                 QWidget* parent = nullptr);
    ~WaitForCDDlg() override;

    // Modal: 1 when the collection was found or a collection file opened,
    // 0 when the user closed the window.
    int Run();
    // The folder of the last successful search; empty after an acceptance
    // through the file dialog.
    CVeltraDirectoryPath GetFoundPath() const { return m_foundPath; }

    // Seams for tests: the pause between searches (2000 ms), the search
    // (CInstallationController::LocateSource) and the file dialog.
    void SetPollInterval(int milliseconds);
    void SetLocator(Locator locator) { m_locator = std::move(locator); }
    void SetFilePicker(FilePicker picker) { m_filePicker = std::move(picker); }

public slots:
    void OnBrowse();
    void OnTimer();

private:
    void OnSearchFinished();

    std::shared_ptr<CConfiguration> m_configuration;
    QTimer* m_pTimer = nullptr;
    CVeltraDirectoryPath m_sourcePath;
    CVeltraDirectoryPath m_foundPath;
    Locator m_locator;
    FilePicker m_filePicker;
    QThreadWithLoop* m_search = nullptr;
    std::shared_ptr<CVeltraDirectoryPath> m_searchResult;
    bool m_browsing = false;
};

} // namespace quorvane
