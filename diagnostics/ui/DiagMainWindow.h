// The diagnostics program's main window: frames the workbench's menus, bars
// and message log, follows the board service's log file into the log, and
// remembers its position and size in the program's settings store.
#pragma once

#include <QMainWindow>

#include <memory>

class QTimer;

namespace vxdiag
{

class CServiceLogFollower;
class CVXDiagWorkbench;

class CVXDiagnosticsQt : public QMainWindow
{
    Q_OBJECT

public:
    CVXDiagnosticsQt();
    ~CVXDiagnosticsQt() override;

    CVXDiagWorkbench* GetWorkbench() const { return m_pWorkbench; }
    CServiceLogFollower* GetLogFollower() const { return m_follower.get(); }

    // The settings file of the program's store (window keys).
    static QString SettingsFile();

    // The most lines the message log keeps (the oldest go first), and the
    // most characters: lines are at most 4 KiB (the follower cuts longer
    // ones), so the characters bound the view's memory whatever the lines.
    static constexpr int kLogViewMaxLines = 100000;
    static constexpr int kLogViewMaxChars = 4 * 1000 * 1000;

    // Copies the board service's log file to the target (replacing it).
    // False when no log is known or the copy failed; a log that is known but
    // gone is reported here and gives true.
    bool CopyServiceLog(const QString& target);

public slots:
    void updateVXDiag();
    void checkForSDKConnection();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CVXDiagWorkbench* m_pWorkbench = nullptr;
    std::unique_ptr<CServiceLogFollower> m_follower;
    QTimer* m_pRefreshTimer = nullptr;
    QTimer* m_pConnectionTimer = nullptr;
};

} // namespace vxdiag
