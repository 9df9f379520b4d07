// The controller behind the diagnostics window: it owns the SDK facades, the
// event bridge, the board tracking, the actions, the utilities and the tools
// launcher, builds the menu bar, tool bar, status bar and the central widget
// (board panel, controller pages, message log), enables the board-dependent
// actions, and carries out the menu commands.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/core/DidirToolsLauncher.h"
#include "diagnostics/ui/DiagActions.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class CVXSDK2;
class CVXSDK2Advanced;
class CVXSDK2Diag;
class CVXSDK2DidirSettings;
class CVXSDK2Test;
class QAction;
class QGridLayout;
class QMainWindow;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTextEdit;
class QToolBar;
class QWidget;

namespace vxdiag
{

class CDidirTracker;
class CLoggingState;
class CSdkDidirSource;
class CVXDiagDidirProperty;
class CVXDiagUtils;
class CVXSDK2AllHandlerImp;
class CVXSettingWidget;

// The controller pages of the central widget, rows 1-4 of its grid.
enum class ControllerPage
{
    Glowbar,
    Vistrelbar,
    QL770bar,
    SeriesK,
    Count
};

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
    QWidget* GetCentralWidget() const { return m_pCentralWidget; }
    QTextEdit* GetLogView() const { return m_pLogView; }
    CVXDiagActions* GetActions() const { return m_pActions.get(); }
    CVXSettingWidget* GetSettingWidget() const { return m_pSettingWidget; }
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
    bool IsLoggingStopped() const;
    bool IsSDKConnected();
    // From construction until the service answered or the first search
    // for it ended without an answer (the window does not wait for it).
    bool IsSearching() const { return m_bSearching; }
    QList<CVXDiagDidirProperty*> GetDidirPropertyList() const;
    // Sends the mask to the service when connected; the own copy stays.
    void SetLoggingMask(int mask);
    void CheckConnectionLost();
    // The service's log path ("" when it names none).
    QString GetServiceLogPath();

    // Re-evaluates the board-dependent actions (the board panel calls it
    // whenever it selects a board).
    void UpdateDidirActions();
    void UpdateControllerBars();
    void HideGlowbar();
    void HideVistrelbar();
    void HideQL770bar();
    void HideSeriesKWidget();
    void HideAllBars();
    // Checks "Show Processed Data" and sends its bit, even while logging is
    // stopped (the projector control panel needs it).
    void EnsureProcessedData();
    // Places a controller page in its row of the central widget, hidden;
    // the workbench shows and hides it with its View item and deletes it.
    void SetControllerPage(ControllerPage which, QWidget* page);
    QWidget* GetControllerPage(ControllerPage which) const;

    QAction* Action(DiagAction action) const { return m_pActions->Get(action); }
    QAction* FindAction(const QString& objectName) const;
    QMenu* GetMessagesMenu() const { return m_pMessagesMenu; }

public slots:
    void processMessage();
    void retrieveAllBoardsProperty();
    void updateWorkbench();
    void resetMessageMenu();
    void setPenIndicator(int board);
    void saveLogFileAs();
    void setupPrintPage();
    void printLogFile();
    void clearLogFile();
    void undoEdit();
    void launchOptionsDlg();
    void displayToolbar();
    void displayStatusbar();
    void displayGlowbarWidget();
    void displayVistrelbarWidget();
    void displayQL770barWidget();
    void displaySeriesKWidget();
    void stopLogging();
    void showVerbose();
    void showProcessedData();
    void showRawData();
    void showXYData();
    void showDebug();
    void showSDK();
    void showFileInfo();
    void startVXService();
    void stopVXService();
    void saveAsReport();
    void viewReport();
    void sendReport();
    void launchAdvancedDidirSettingsDlg();
    void launchSendCommandDlg();
    void enumeratePnP();
    void testSwitchSetting();
    void launchHelpHTML();
    void launchAboutBox();
    void launchTrace();
    void enableDangerousBtn();
    void enableAllDialogs();

signals:
    void didirStatusChanged();
    void didirListChanged();

private:
    void InitMembers();
    void ReadMessageMenuSettings(bool* debug, bool* sdk, bool* fileInfo) const;
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateCentralWidget();
    void ConnectActions();
    void updateServiceActions(bool connected);
    void endSearch();
    void showBit(DiagAction action, int bit);
    // The Messages menu follows the mask (at start-up and after a connection
    // came up).
    void UpdateLoggingActions();
    void hideBar(DiagAction action, ControllerPage page);
    void showPage(ControllerPage page, bool show);

    QMainWindow* m_pMainWindow;
    std::unique_ptr<CVXDiagActions> m_pActions;
    std::unique_ptr<CVXDiagUtils> m_pDiagUtils;
    CVXSettingWidget* m_pSettingWidget = nullptr;
    QPointer<QWidget> m_pages[size_t(ControllerPage::Count)];
    std::unique_ptr<CVXSDK2> m_pSDK;
    std::unique_ptr<CVXSDK2Advanced> m_pAdvancedSDK;
    std::unique_ptr<CVXSDK2DidirSettings> m_pDidirSettingsSDK;
    std::unique_ptr<CVXSDK2Diag> m_pDiagSDK;
    std::unique_ptr<CVXSDK2Test> m_pTestSDK;
    std::unique_ptr<CVXSDK2AllHandlerImp> m_pEventHandler;
    std::unique_ptr<CSdkDidirSource> m_pSource;
    std::unique_ptr<CDidirTracker> m_pTracker;
    std::unique_ptr<CLoggingState> m_pLogging;
    CDidirToolsLauncher m_launcher;
    bool m_bSearching = false;
    bool m_bShowSDKItem = false;
    bool m_bShowDebugItem = false;
    bool m_bShowFileInfoItem = false;
    int m_nCurrentDidir = 0;
    QString m_strReportPath;
    int m_nCurrentTool = 0;
    int m_nCameraSystemType = 4;
    QMenuBar* m_pMenuBar = nullptr;
    QToolBar* m_pToolBar = nullptr;
    QStatusBar* m_pStatusBar = nullptr;
    QTextEdit* m_pLogView = nullptr;
    QMenu* m_pMessagesMenu = nullptr;
    QWidget* m_pCentralWidget = nullptr;
    QGridLayout* m_pCentralLayout = nullptr;
    // eraser on, black, blue, red, green, eraser off, pen off, stop, start
    QIcon m_icons[9];
};

} // namespace vxdiag
