// The update tool's window: one table row per installed entry of every
// product (name, installed and latest version, a button that runs the
// entry's update action), the automatic-check settings of the record (in
// memory only; the workflow saves them), the connection options, Retry and
// Close. GUI thread only.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class ProxyHandlerBase;
class QCloseEvent;
class QPushButton;
class QTableWidget;

namespace Ui
{
class MainWindow;
}

namespace update
{

class CProductListController;
class CRecordKeeper;

class MainWindow : public QDialog
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void SetProductListController(std::shared_ptr<CProductListController> controller);
    void SetProxyHandler(std::shared_ptr<ProxyHandlerBase> proxyHandler);
    void SetRecordKeeper(std::shared_ptr<CRecordKeeper> recordKeeper);
    // Today's Julian day number for a successful retry (tests inject it).
    void SetToday(std::function<int()> today) { m_today = std::move(today); }

    // Shows the record's settings and rebuilds the table.
    void UpdateView();
    int Exec() { return exec(); }

    // For tests: the table and the button of a row.
    QTableWidget* Table() const;
    QPushButton* RowButton(int row) const;

public slots:
    void OnConnectionError(const QString& error);

protected slots:
    void OnProxyOptions();
    void OnRetry();
    void OnClose();
    void OnCheckboxChanged(int state);
    void OnIntervalChanged(int value);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void InitTable();
    int AddRow(bool showButton, std::function<bool()> action);
    void SetRowsEnabled(bool enabled);
    // Gives the table the focus, with a current cell so that it shows.
    void FocusTable();
    // The status line under the table (plain text, one line).
    void SetStatus(const QString& text);

    std::unique_ptr<Ui::MainWindow> m_ui;
    std::shared_ptr<CProductListController> m_controller;
    std::shared_ptr<ProxyHandlerBase> m_proxyHandler;
    std::shared_ptr<CRecordKeeper> m_recordKeeper;
    std::function<int()> m_today;
    bool m_busy = false;
};

// The front-end struct of the windowed runs: the main window over the
// workflow's objects, the self-update question and warning through the
// platform's boxes.
struct UpdateUi;
UpdateUi MainWindowUi();
// The program's resources (window icon), once before the first window.
void InitUpdateResources();

// The windowed start (RunUpdateTool, update/core/Startup.h): a QApplication,
// the Fusion style, the window icon, the platform's dialogs, the desktop-first
// browser opener and MainWindowUi.
struct UpdateToolFrontEnd;
UpdateToolFrontEnd WindowFrontEnd();

} // namespace update
