/*
 * Builds every action and action group of the diagnostics window from the constant table kRows,
 * whose text fields are untranslated source strings marked for extraction. The constructor first
 * makes one QActionGroup per DiagGroup. It then walks the table once, translating each caption,
 * tip and shortcut at run time, filing each action in its group and storing it at the slot of its
 * DiagAction value. The main window is the Qt parent of all of them, so it, not this object, ends
 * their lives; the header's accessors only hand out the stored pointers.
 */
#include "diagnostics/ui/DiagActions.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMainWindow>

namespace vxdiag
{

namespace
{

// Must equal the context written in every QT_TRANSLATE_NOOP of kRows. Those macros only mark text
// for extraction and leave the source string, so Translate looks each string up under this name;
// with a different name no action would be translated.
const char kContext[] = "CVXDiagActions";

// One row per action. Every text field is passed through Translate before use, except objectName
// and icon.
struct ActionRow
{
    // Slot in m_actions. The static_assert checks only that the table has Count rows, so a
    // repeated id would overwrite one slot and leave another null.
    DiagAction id;
    // Used as an index into m_groups only when not negative; the tool and indicator rows use -1.
    int group; // DiagGroup, -1 for none
    const char* objectName;
    const char* caption;
    const char* tip;
    // Translated before parsing, so a translation may change the key; QKeySequence reads the
    // portable text form, such as "Ctrl+P".
    const char* shortcut; // translated text, or null
    // Set here only in rows whose group is -1, and read with fromLatin1.
    const char* icon;     // resource; the action is made from icon and caption
    // True for the View bar toggles and the Messages "Show" rows; no row in an exclusive group
    // sets it.
    bool checkable;
    // Only Undo, Cut, Copy and the Cut and Copy tool buttons start disabled; both Paste actions
    // start enabled.
    bool disabled; // at start
};

// Turns a DiagGroup into the int column, so the same column can also hold -1 for "no group".
constexpr int G(DiagGroup group)
{
    return int(group);
}

// clang-format off
const ActionRow kRows[] = {
    {DiagAction::SaveLogAs, G(DiagGroup::File), "saveLogAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Save as..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Save the active document with a new name"), nullptr, nullptr, false, false},
    {DiagAction::Print, G(DiagGroup::File), "printAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Print..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Print the active document"), QT_TRANSLATE_NOOP("CVXDiagActions", "Ctrl+P"), nullptr, false, false},
    {DiagAction::PageSetup, G(DiagGroup::File), "pageSetupAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Page Setup..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Change the printer and printing options"), nullptr, nullptr, false, false},
    {DiagAction::Exit, G(DiagGroup::File), "exitAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Exit"), QT_TRANSLATE_NOOP("CVXDiagActions", "Quit the application"), nullptr, nullptr, false, false},
    {DiagAction::Undo, G(DiagGroup::Edit), "undoAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Undo"), QT_TRANSLATE_NOOP("CVXDiagActions", "Undo previous action"), QT_TRANSLATE_NOOP("CVXDiagActions", "Ctrl+Z"), nullptr, false, true},
    {DiagAction::Cut, G(DiagGroup::Edit), "cutAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Cut"), QT_TRANSLATE_NOOP("CVXDiagActions", "Cut the selection and put it on the Clipboard"), QT_TRANSLATE_NOOP("CVXDiagActions", "Ctrl+X"), nullptr, false, true},
    {DiagAction::Copy, G(DiagGroup::Edit), "copyAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Copy"), QT_TRANSLATE_NOOP("CVXDiagActions", "Copy the selection and put it on the Clipboard"), QT_TRANSLATE_NOOP("CVXDiagActions", "Ctrl+C"), nullptr, false, true},
    {DiagAction::Paste, G(DiagGroup::Edit), "pasteAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Paste"), QT_TRANSLATE_NOOP("CVXDiagActions", "Insert Clipboard contents"), QT_TRANSLATE_NOOP("CVXDiagActions", "Ctrl+V"), nullptr, false, false},
    {DiagAction::ToolBar, G(DiagGroup::View), "toolBarAction", QT_TRANSLATE_NOOP("CVXDiagActions", "ToolBar"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show or hide the toolbar"), nullptr, nullptr, true, false},
    {DiagAction::StatusBar, G(DiagGroup::View), "statusBarAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Status Bar"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show or hide the status bar"), nullptr, nullptr, true, false},
    {DiagAction::ControlPanelBar, G(DiagGroup::View), "controlPanelBarAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Control Panel Bar"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show or hide the Control Panel toolbar"), nullptr, nullptr, true, false},
    {DiagAction::VistrelBar, G(DiagGroup::View), "vistrelBarAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Vistrel Bar"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show or hide the bar for Vistrel technology"), nullptr, nullptr, true, false},
    {DiagAction::QL770Bar, G(DiagGroup::View), "ql770BarAction", QT_TRANSLATE_NOOP("CVXDiagActions", "QL-770 Bar"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show or hide the toolbar for QL-770"), nullptr, nullptr, true, false},
    {DiagAction::SeriesKSetup, G(DiagGroup::View), "seriesKSetupAction", QT_TRANSLATE_NOOP("CVXDiagActions", "K-Series Setup"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show or hide the VXK toolbar"), nullptr, nullptr, true, false},
    {DiagAction::StopLogging, G(DiagGroup::Messages), "stopLoggingAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Stop Logging"), QT_TRANSLATE_NOOP("CVXDiagActions", "Starts/stops logging messages"), nullptr, nullptr, false, false},
    {DiagAction::ShowVerbose, G(DiagGroup::Messages), "showVerboseAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Show Verbose"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show verbose messages"), nullptr, nullptr, true, false},
    {DiagAction::ShowProcessedData, G(DiagGroup::Messages), "showProcessedDataAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Show Processed Data"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show processed data messages"), nullptr, nullptr, true, false},
    {DiagAction::ShowRawData, G(DiagGroup::Messages), "showRawDataAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Show Raw Data"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show raw data messages"), nullptr, nullptr, true, false},
    {DiagAction::ShowXYData, G(DiagGroup::Messages), "showXYDataAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Show XY Data"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show XY data messages"), nullptr, nullptr, true, false},
    {DiagAction::ShowDebug, G(DiagGroup::Messages), "showDebugAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Show Debug"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show debug messages"), nullptr, nullptr, true, false},
    {DiagAction::ShowSDK, G(DiagGroup::Messages), "showSDKAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Show SDK"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show board SDK message"), nullptr, nullptr, true, false},
    {DiagAction::ShowFileInfo, G(DiagGroup::Messages), "showFileInfoAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Show File Info"), QT_TRANSLATE_NOOP("CVXDiagActions", "Show file information in the messages"), nullptr, nullptr, true, false},
    {DiagAction::ClearLog, G(DiagGroup::Messages), "clearLogAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Clear Log"), QT_TRANSLATE_NOOP("CVXDiagActions", "Clears the message log"), nullptr, nullptr, false, false},
    {DiagAction::StartService, G(DiagGroup::Service), "startAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Start"), QT_TRANSLATE_NOOP("CVXDiagActions", "Start Veltra Didir Service"), nullptr, nullptr, false, false},
    {DiagAction::StopService, G(DiagGroup::Service), "stopAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Stop"), QT_TRANSLATE_NOOP("CVXDiagActions", "Stop Veltra Didir Service"), nullptr, nullptr, false, false},
    {DiagAction::SaveReportAs, G(DiagGroup::Report), "saveReportAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Save As..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Save the current report with a new name"), nullptr, nullptr, false, false},
    {DiagAction::ViewReport, G(DiagGroup::Report), "viewReportAction", QT_TRANSLATE_NOOP("CVXDiagActions", "View..."), QT_TRANSLATE_NOOP("CVXDiagActions", "View the active report with default brower"), nullptr, nullptr, false, false},
    {DiagAction::SendReport, G(DiagGroup::Report), "sendReportAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Send..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Send the active report with default Mail tool"), nullptr, nullptr, false, false},
    {DiagAction::AdvancedDidirSettings, G(DiagGroup::Tools), "advancedSettingsAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Advanced Didir Settings..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Dialog box to change advanced hardware settings"), QT_TRANSLATE_NOOP("CVXDiagActions", "Ctrl+A"), nullptr, false, false},
    {DiagAction::Trace, G(DiagGroup::Tools), "traceAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Trace..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Open window that traces interactive whiteboard contacts"), nullptr, nullptr, false, false},
    {DiagAction::SendCommand, G(DiagGroup::Tools), "sendCommandAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Send Command..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Dialog box to send commands directly to the hardware"), nullptr, nullptr, false, false},
    {DiagAction::PnPEnumerate, G(DiagGroup::Tools), "pnpEnumerateAction", QT_TRANSLATE_NOOP("CVXDiagActions", "PnP Enumerate"), QT_TRANSLATE_NOOP("CVXDiagActions", "Enumerate the open port with plug-and-play protocal"), nullptr, nullptr, false, false},
    {DiagAction::SwitchSettingTest, G(DiagGroup::Tools), "switchSettingTestAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Switch Setting Test"), QT_TRANSLATE_NOOP("CVXDiagActions", "Report the size the DIP switches are set for"), nullptr, nullptr, false, false},
    {DiagAction::Options, G(DiagGroup::Tools), "optionsAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Options..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Change application settings"), QT_TRANSLATE_NOOP("CVXDiagActions", "Ctrl+O"), nullptr, false, false},
    {DiagAction::HelpTopic, G(DiagGroup::Help), "helpAction", QT_TRANSLATE_NOOP("CVXDiagActions", "Help Topic"), QT_TRANSLATE_NOOP("CVXDiagActions", "Launch the help web page with default brower"), nullptr, nullptr, false, false},
    {DiagAction::About, G(DiagGroup::Help), "aboutAction", QT_TRANSLATE_NOOP("CVXDiagActions", "About VXDiagnostics..."), QT_TRANSLATE_NOOP("CVXDiagActions", "Display program information, version number and copyright"), nullptr, nullptr, false, false},
    {DiagAction::ToolCut, -1, "cutTool", QT_TRANSLATE_NOOP("CVXDiagActions", "Cut"), QT_TRANSLATE_NOOP("CVXDiagActions", "Cut the selection and put it on the Clipboard"), nullptr, ":/imgs/cut.png", false, true},
    {DiagAction::ToolCopy, -1, "copyTool", QT_TRANSLATE_NOOP("CVXDiagActions", "Copy"), QT_TRANSLATE_NOOP("CVXDiagActions", "Copy the selection and put it on the Clipboard"), nullptr, ":/imgs/copy.png", false, true},
    {DiagAction::ToolPaste, -1, "pasteTool", QT_TRANSLATE_NOOP("CVXDiagActions", "Paste"), QT_TRANSLATE_NOOP("CVXDiagActions", "Insert Clipboard contents"), nullptr, ":/imgs/paste.png", false, false},
    {DiagAction::ToolPrint, -1, "printTool", QT_TRANSLATE_NOOP("CVXDiagActions", "Print"), QT_TRANSLATE_NOOP("CVXDiagActions", "Print the active document"), nullptr, ":/imgs/printer.png", false, false},
    {DiagAction::ToolStartStopLogging, -1, "startStopLoggingTool", QT_TRANSLATE_NOOP("CVXDiagActions", "Start/Stop logging"), QT_TRANSLATE_NOOP("CVXDiagActions", "Starts/stops logging messages"), nullptr, ":/imgs/stop.png", false, false},
    {DiagAction::ToolClearLog, -1, "clearLogTool", QT_TRANSLATE_NOOP("CVXDiagActions", "Clear Log (Del)"), QT_TRANSLATE_NOOP("CVXDiagActions", "Clears the message log"), nullptr, ":/imgs/clear.png", false, false},
    {DiagAction::ToolTrace, -1, "traceTool", QT_TRANSLATE_NOOP("CVXDiagActions", "Trace"), QT_TRANSLATE_NOOP("CVXDiagActions", "Open window that traces interactive whiteboard contacts"), nullptr, ":/imgs/trace.png", false, false},
    {DiagAction::ToolReport, -1, "reportTool", QT_TRANSLATE_NOOP("CVXDiagActions", "Report"), QT_TRANSLATE_NOOP("CVXDiagActions", "View the active report with default brower"), nullptr, ":/imgs/report.png", false, false},
    {DiagAction::EraserIndicator, -1, "eraserIndicator", QT_TRANSLATE_NOOP("CVXDiagActions", "Eraser Indicator"), QT_TRANSLATE_NOOP("CVXDiagActions", "Eraser Indicator"), nullptr, ":/imgs/eraser_off.png", false, false},
    {DiagAction::BlackPenIndicator, -1, "blackPenIndicator", QT_TRANSLATE_NOOP("CVXDiagActions", "Black Pen Indicator"), QT_TRANSLATE_NOOP("CVXDiagActions", "Black Pen Indicator"), nullptr, ":/imgs/pen_off.png", false, false},
    {DiagAction::BluePenIndicator, -1, "bluePenIndicator", QT_TRANSLATE_NOOP("CVXDiagActions", "Blue Pen Indicator"), QT_TRANSLATE_NOOP("CVXDiagActions", "Blue Pen Indicator"), nullptr, ":/imgs/pen_off.png", false, false},
    {DiagAction::RedPenIndicator, -1, "redPenIndicator", QT_TRANSLATE_NOOP("CVXDiagActions", "Red Pen Indicator"), QT_TRANSLATE_NOOP("CVXDiagActions", "Red Pen Indicator"), nullptr, ":/imgs/pen_off.png", false, false},
    {DiagAction::GreenPenIndicator, -1, "greenPenIndicator", QT_TRANSLATE_NOOP("CVXDiagActions", "Green Pen Indicator"), QT_TRANSLATE_NOOP("CVXDiagActions", "Green Pen Indicator"), nullptr, ":/imgs/pen_off.png", false, false},
};
// clang-format on

static_assert(sizeof kRows / sizeof kRows[0] == size_t(DiagAction::Count), "one row per action");

// Looks the text up under kContext; if no loaded translation has it, Qt returns the text itself.
QString Translate(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

} // namespace

// The groups must exist before the loop, because rows add their actions to m_groups by index.
CVXDiagActions::CVXDiagActions(CVXDiagWorkbench* workbench, QMainWindow* mainWindow)
    : m_pWorkbench(workbench), m_pMainWindow(mainWindow)
{
    // File, Edit, Service, Report and Help are exclusive groups of plain
    // actions (so exclusivity shows nowhere); View, Messages and Tools hold
    // checkable actions and are not.
    const bool exclusive[] = {true, true, false, false, true, true, false, true};
    // The exclusive array has one entry per DiagGroup, in enum order, eight in all. A new group
    // needs a new entry there too, or this loop reads past the array's end.
    for (size_t g = 0; g < m_groups.size(); ++g)
    {
        // Parented to mainWindow, so each group is deleted with the window.
        m_groups[g] = new QActionGroup(mainWindow);
        // An exclusive group only unchecks its checkable members. Every row in File, Edit,
        // Service, Report and Help has checkable false, so exclusivity never changes any state
        // here.
        m_groups[g]->setExclusive(exclusive[g]);
    }
    // One pass in table order; each action is complete (text, tip, shortcut, group, enabled state)
    // before the next is made.
    for (const ActionRow& row : kRows)
    {
        // Rows with an icon path get an icon-and-text action, e.g. ToolPrint from
        // ":/imgs/printer.png" with the caption "Print"; the others get text only.
        QAction* action =
            row.icon ? new QAction(QIcon(QString::fromLatin1(row.icon)), Translate(row.caption), mainWindow)
                     : new QAction(Translate(row.caption), mainWindow);
        action->setObjectName(QString::fromLatin1(row.objectName));
        action->setStatusTip(Translate(row.tip));
        // A null shortcut leaves the action without one. Only Print, Undo, Cut, Copy, Paste,
        // Advanced Didir Settings and Options have one.
        if (row.shortcut)
            action->setShortcut(QKeySequence(Translate(row.shortcut)));
        action->setCheckable(row.checkable);
        // Tool and indicator rows stay out of every group, so iterating a Group() never reaches
        // them.
        if (row.group >= 0)
            m_groups[size_t(row.group)]->addAction(action);
        // The flag is inverted: rows with disabled false keep the action enabled.
        action->setEnabled(!row.disabled);
        // Indexed by id, not by row position, so Get(DiagAction::X) returns the action built from
        // the row whose id is X.
        m_actions[size_t(row.id)] = action;
        // The separator is made when the loop reaches ShowFileInfo, so exactly one exists as long
        // as that id appears once in the table.
        if (row.id == DiagAction::ShowFileInfo)
        {
            // Parented to mainWindow like the actions. It is not stored in m_actions and is
            // reached only through MessagesSeparator().
            m_pMessagesSeparator = new QAction(mainWindow);
            m_pMessagesSeparator->setObjectName(QStringLiteral("messagesSeparator"));
            // A separator action draws as a line in a menu rather than as a clickable entry.
            m_pMessagesSeparator->setSeparator(true);
        }
    }
}

// Defaulted. The actions, groups and separator are children of the main window and are deleted
// with it; this object deletes none of them, and its stored pointers become invalid once the
// window is gone.
CVXDiagActions::~CVXDiagActions() = default;

} // namespace vxdiag
