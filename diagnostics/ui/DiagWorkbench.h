// The controller behind the diagnostics window: it owns the SDK facades, the
// event bridge, the board tracking, the utilities and the tools launcher,
// builds the menu bar, tool bar, status bar and the message log, and carries
// out the menu commands.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/core/DidirToolsLauncher.h"

#include <QObject>
#include <QString>

#include <memory>

class CDidirTracker;
class CLoggingState;
class CSdkDidirSource;
class CVXDiagUtils;
class CVXSDK2;
class CVXSDK2Advanced;
class CVXSDK2AllHandlerImp;
class CVXSDK2Diag;
class CVXSDK2DidirSettings;
class CVXSDK2Test;
class QAction;
class QMainWindow;
class QMenuBar;
class QStatusBar;
class QTextEdit;
class QToolBar;

class CVXDiagWorkbench : public QObject
{
    Q_OBJECT

public:
    explicit CVXDiagWorkbench(QMainWindow* mainWindow);
    ~CVXDiagWorkbench() override;

    QMainWindow* GetMainWindow() const { return m_pMainWindow; }
    QMenuBar* GetMenuBar() const { return m_pMenuBar; }
    QToolBar* GetToolBar() const { return m_pToolBar; }
    QStatusBar* GetStatusBar() const { return m_pStatusBar; }
    QTextEdit* GetLogView() const { return m_pLogView; }
    CVXDiagUtils* GetDiagUtils() const { return m_pDiagUtils.get(); }
    CVXSDK2* GetSDK() const { return m_pSDK.get(); }
    CVXSDK2Advanced* GetAdvancedSDK() const { return m_pAdvancedSDK.get(); }
    CVXSDK2DidirSettings* GetDidirSettingsSDK() const { return m_pDidirSettingsSDK.get(); }
    CVXSDK2Diag* GetDiagSDK() const { return m_pDiagSDK.get(); }
    CVXSDK2Test* GetTestSDK() const { return m_pTestSDK.get(); }
    CVXSDK2AllHandlerImp* GetEventHandler() const { return m_pEventHandler.get(); }
    CDidirTracker* GetTracker() const { return m_pTracker.get(); }
    int GetCurrentDidir() const { return m_nCurrentDidir; }
    void SetCurrentDidir(int board) { m_nCurrentDidir = board; }
    // The camera-system type of the current board (2, 3 or 4 cameras).
    int GetCameraSystemType() const { return m_nCameraSystemType; }
    void SetCameraSystemType(int type) { m_nCameraSystemType = type; }
    int GetLoggingMask() const;
    bool IsSDKConnected();
    // Sends the mask to the service when connected; the own copy stays.
    void SetLoggingMask(int mask);
    void CheckConnectionLost();
    // The service's log path ("" when it names none).
    QString GetServiceLogPath();

    QAction* FindAction(const QString& objectName) const;

public slots:
    void processMessage();
    void updateWorkbench();
    void saveLogFileAs();
    void clearLogFile();
    void stopLogging();
    void showVerbose();
    void showProcessedData();
    void showRawData();
    void showXYData();
    void startVXService();
    void stopVXService();
    void saveAsReport();
    void viewReport();
    void sendReport();
    void launchHelpHTML();
    void launchAboutBox();

signals:
    void didirStatusChanged();
    void didirListChanged();

private:
    QAction* addAction(const char* objectName, const QString& caption, const QString& tip, const char* slot);
    void createUserInterface();
    void updateServiceActions(bool connected);
    void showBit(const char* actionName, int bit);
    // The Messages menu follows the mask (after a connection came up).
    void UpdateLoggingActions();

    QMainWindow* m_pMainWindow;
    QMenuBar* m_pMenuBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QStatusBar* m_pStatusBar = nullptr;
    QTextEdit* m_pLogView = nullptr;
    std::unique_ptr<CVXSDK2> m_pSDK;
    std::unique_ptr<CVXSDK2Advanced> m_pAdvancedSDK;
    std::unique_ptr<CVXSDK2DidirSettings> m_pDidirSettingsSDK;
    std::unique_ptr<CVXSDK2Diag> m_pDiagSDK;
    std::unique_ptr<CVXSDK2Test> m_pTestSDK;
    std::unique_ptr<CVXSDK2AllHandlerImp> m_pEventHandler;
    std::unique_ptr<CSdkDidirSource> m_pSource;
    std::unique_ptr<CDidirTracker> m_pTracker;
    std::unique_ptr<CVXDiagUtils> m_pDiagUtils;
    CDidirToolsLauncher m_launcher;
    QString m_strReportPath;
    int m_nCurrentDidir = 1;
    int m_nCameraSystemType = 4;
    std::unique_ptr<CLoggingState> m_pLogging;
};
