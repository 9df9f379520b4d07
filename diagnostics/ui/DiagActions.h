// Every action of the diagnostics window, created once from one table:
// caption, status tip, shortcut or icon, group, checkable and first enabled
// state. The main window is the Qt parent of every action and group; the
// workbench places them in its menus and tool bar and connects them.
//
// Thread: the GUI thread.
#pragma once

#include <QObject>

#include <array>

class QAction;
class QActionGroup;
class QMainWindow;

namespace vxdiag
{

class CVXDiagWorkbench;

// The actions in table order: the menus' groups first, then the tool bar's.
enum class DiagAction
{
    SaveLogAs,
    Print,
    PageSetup,
    Exit,
    Undo,
    Cut,
    Copy,
    Paste,
    ToolBar,
    StatusBar,
    ControlPanelBar,
    VistrelBar,
    QL770Bar,
    SeriesKSetup,
    StopLogging,
    ShowVerbose,
    ShowProcessedData,
    ShowRawData,
    ShowXYData,
    ShowDebug,
    ShowSDK,
    ShowFileInfo,
    ClearLog,
    StartService,
    StopService,
    SaveReportAs,
    ViewReport,
    SendReport,
    AdvancedDidirSettings,
    Trace,
    SendCommand,
    PnPEnumerate,
    SwitchSettingTest,
    Options,
    HelpTopic,
    About,
    ToolCut,
    ToolCopy,
    ToolPaste,
    ToolPrint,
    ToolStartStopLogging,
    ToolClearLog,
    ToolTrace,
    ToolReport,
    EraserIndicator,
    BlackPenIndicator,
    BluePenIndicator,
    RedPenIndicator,
    GreenPenIndicator,
    Count
};

enum class DiagGroup
{
    File,
    Edit,
    View,
    Messages,
    Service,
    Report,
    Tools,
    Help,
    Count
};

class CVXDiagActions : public QObject
{
    Q_OBJECT

public:
    CVXDiagActions(CVXDiagWorkbench* workbench, QMainWindow* mainWindow);
    ~CVXDiagActions() override;

    QAction* Get(DiagAction action) const { return m_actions[size_t(action)]; }
    QActionGroup* Group(DiagGroup group) const { return m_groups[size_t(group)]; }
    // The anchor before "Clear Log" in the Messages menu (in no group).
    QAction* MessagesSeparator() const { return m_pMessagesSeparator; }

private:
    CVXDiagWorkbench* m_pWorkbench;
    QMainWindow* m_pMainWindow;
    std::array<QActionGroup*, size_t(DiagGroup::Count)> m_groups{};
    std::array<QAction*, size_t(DiagAction::Count)> m_actions{};
    QAction* m_pMessagesSeparator = nullptr;
};

} // namespace vxdiag
