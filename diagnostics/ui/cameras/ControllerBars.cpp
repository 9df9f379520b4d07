/*
 * Builds the two button pages for camera-based controllers and routes each press. BuildPage lays
 * out a raised frame holding a fixed-size group with a grid of buttons, and returns the buttons in
 * list order, so each constructor connects its slots by position in that list. Every slot first
 * calls takeBoard to read the workbench's current board. It then either opens a dialog modally
 * with exec() or starts an external tool for that board, but only when the utilities object exists
 * and LaunchWarnings::ToolIsThere passes. The pages keep no state beyond the last board taken.
 */
#include "diagnostics/ui/cameras/ControllerBars.h"

#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/DidirToolsLauncher.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/LaunchWarnings.h"
#include "diagnostics/ui/cameras/CameraRegisterDialogs.h"
#include "diagnostics/ui/cameras/CameraSetupDialogs.h"
#include "diagnostics/ui/cameras/FirmwareVersionDialogs.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>

namespace vxdiag
{

namespace
{

// One button of a page: its caption, its object name, its grid cell and whether it starts enabled.
struct PageButton
{
    QString caption;
    // Read as Latin-1 text when it is set as the button's object name.
    const char* name;
    int row, column;
    bool enabled;
};

// The frame, its fixed group and the grid of buttons; returns the buttons
// in the order given.
QList<QPushButton*> BuildPage(QFrame* page, const QString& title, QSize groupSize,
                              std::initializer_list<PageButton> buttons)
{
    // The fixed vertical policy stops the page from growing in height; its width may still grow
    // past the 980-pixel minimum.
    page->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    page->setMinimumSize(980, 130);
    page->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(title, page);
    // The group does not grow with the frame, so callers pick a size that fits their grid: 400
    // wide for three columns and 750 for four.
    group->setFixedSize(groupSize);
    auto* grid = new QGridLayout(group);
    QList<QPushButton*> made;
    // The returned list follows the initializer order, not the grid cells, so callers index it by
    // that order.
    for (const PageButton& b : buttons)
    {
        auto* button = new QPushButton(b.caption, group);
        button->setObjectName(QLatin1String(b.name));
        button->setEnabled(b.enabled);
        grid->addWidget(button, b.row, b.column);
        made << button;
    }
    layout->addWidget(group);
    return made;
}

} // namespace

CVXQL770barWidget::CVXQL770barWidget(CVXDiagWorkbench* workbench, QWidget* parent)
    : QFrame(parent), m_pWorkbench(workbench), m_pDiagUtils(workbench->GetDiagUtils())
{
    // The indexes below follow this list. b[0], System Test, is created disabled and is not
    // connected here.
    const QList<QPushButton*> b = BuildPage(this, tr("QL770"), QSize(400, 115),
                                            {{tr("System Test"), "systemTestButton", 0, 0, false},
                                             {tr("View"), "viewButton", 0, 1, true},
                                             {tr("Version"), "versionButton", 0, 2, true},
                                             {tr("Registers"), "registersButton", 1, 0, true},
                                             {tr("Calibration"), "calibrationButton", 1, 1, true},
                                             {tr("Tracker"), "trackerButton", 1, 2, true}});
    connect(b[1], &QPushButton::clicked, this, &CVXQL770barWidget::runView);
    connect(b[2], &QPushButton::clicked, this, &CVXQL770barWidget::launchVersionDlg);
    connect(b[3], &QPushButton::clicked, this, &CVXQL770barWidget::launchRegisterDlg);
    connect(b[4], &QPushButton::clicked, this, &CVXQL770barWidget::runCalibration);
    connect(b[5], &QPushButton::clicked, this, &CVXQL770barWidget::runTracker);
}

// Reads the board at press time rather than at construction, so a page follows whichever board the
// workbench has selected when a button is pressed; the value is also kept in m_nDidir.
int CVXQL770barWidget::takeBoard()
{
    m_nDidir = m_pWorkbench->GetCurrentDidir();
    return m_nDidir;
}

void CVXQL770barWidget::runView()
{
    const int board = takeBoard();
    // Both guards must pass, or nothing is started; ToolIsThere is given this page as its widget.
    if (m_pDiagUtils && LaunchWarnings::ToolIsThere(this, kVistrelViewProgram))
        m_pDiagUtils->RunVistrelView(board);
}

void CVXQL770barWidget::launchVersionDlg()
{
    // The return value is unused because the dialog receives only the workbench; the call just
    // refreshes m_nDidir.
    takeBoard();
    (new CQL770VersionDlg(m_pWorkbench, this))->exec();
}

void CVXQL770barWidget::launchRegisterDlg()
{
    takeBoard();
    (new CQL770RegisterDlg(m_pWorkbench, this))->exec();
}

void CVXQL770barWidget::runCalibration()
{
    const int board = takeBoard();
    // Same program as the camera board's calibration; the two pages differ only in the last
    // argument, false here and true there.
    if (m_pDiagUtils && LaunchWarnings::ToolIsThere(this, kOrientProgram))
        m_pDiagUtils->RunOrient(7, board, false);
}

void CVXQL770barWidget::runTracker()
{
    const int board = takeBoard();
    if (m_pDiagUtils && LaunchWarnings::ToolIsThere(this, kVistrelTrackerProgram))
        m_pDiagUtils->RunVistrelTracker(board);
}

CVXVistrelbarWidget::CVXVistrelbarWidget(CVXDiagWorkbench* workbench, QWidget* parent)
    : QFrame(parent), m_pWorkbench(workbench), m_pDiagUtils(workbench->GetDiagUtils())
{
    // Four columns here. System Type (b[3]) and Enumeration (b[7]) start disabled and are stored
    // in members so the getters can hand them out.
    const QList<QPushButton*> b = BuildPage(this, tr("Vistrel"), QSize(750, 115),
                                            {{tr("View"), "viewButton", 0, 0, true},
                                             {tr("Version"), "versionButton", 0, 1, true},
                                             {tr("Registers"), "registersButton", 0, 2, true},
                                             {tr("System Type"), "systemTypeButton", 0, 3, false},
                                             {tr("Reset"), "resetButton", 1, 0, true},
                                             {tr("Calibration"), "calibrationButton", 1, 1, true},
                                             {tr("Tracker"), "trackerButton", 1, 2, true},
                                             {tr("Enumeration"), "enumerationButton", 1, 3, false}});
    m_pSystemType = b[3];
    m_pEnumeration = b[7];
    // Connections go by list position, so reordering the list above without changing these indexes
    // would wire buttons to the wrong slots.
    connect(b[0], &QPushButton::clicked, this, &CVXVistrelbarWidget::runView);
    connect(b[1], &QPushButton::clicked, this, &CVXVistrelbarWidget::launchVistrelVersionDlg);
    connect(b[2], &QPushButton::clicked, this, &CVXVistrelbarWidget::launchVistrelRegisterDlg);
    connect(b[3], &QPushButton::clicked, this, &CVXVistrelbarWidget::launchVistrelSysTypeDlg);
    connect(b[4], &QPushButton::clicked, this, &CVXVistrelbarWidget::launchVistrelResetDlg);
    connect(b[5], &QPushButton::clicked, this, &CVXVistrelbarWidget::runCalibration);
    connect(b[6], &QPushButton::clicked, this, &CVXVistrelbarWidget::runTracker);
    connect(b[7], &QPushButton::clicked, this, &CVXVistrelbarWidget::runEnumeration);
}

int CVXVistrelbarWidget::takeBoard()
{
    m_nDidir = m_pWorkbench->GetCurrentDidir();
    return m_nDidir;
}

void CVXVistrelbarWidget::launchVistrelVersionDlg()
{
    takeBoard();
    (new CVistrelVersionDialog(m_pWorkbench, this))->exec();
}

void CVXVistrelbarWidget::launchVistrelRegisterDlg()
{
    takeBoard();
    (new CVistrelRegisterDlg(m_pWorkbench, this))->exec();
}

void CVXVistrelbarWidget::launchVistrelResetDlg()
{
    // Like the other dialog slots, this only refreshes m_nDidir before the modal dialog runs.
    takeBoard();
    (new CVistrelResetDlg(m_pWorkbench, this))->exec();
}

void CVXVistrelbarWidget::launchVistrelSysTypeDlg()
{
    takeBoard();
    (new CVistrelSysTypeDlg(m_pWorkbench, this))->exec();
}

void CVXVistrelbarWidget::runView()
{
    const int board = takeBoard();
    if (m_pDiagUtils && LaunchWarnings::ToolIsThere(this, kVistrelViewProgram))
        m_pDiagUtils->RunVistrelView(board);
}

void CVXVistrelbarWidget::runCalibration()
{
    const int board = takeBoard();
    if (m_pDiagUtils && LaunchWarnings::ToolIsThere(this, kOrientProgram))
        m_pDiagUtils->RunOrient(7, board, true);
}

void CVXVistrelbarWidget::runEnumeration()
{
    const int board = takeBoard();
    // Enumeration starts the same program as runCalibration, with a different first argument and
    // false as the last.
    if (m_pDiagUtils && LaunchWarnings::ToolIsThere(this, kOrientProgram))
        m_pDiagUtils->RunOrient(9, board, false);
}

void CVXVistrelbarWidget::runTracker()
{
    const int board = takeBoard();
    // Same tool and guards as the pen display page's tracker.
    if (m_pDiagUtils && LaunchWarnings::ToolIsThere(this, kVistrelTrackerProgram))
        m_pDiagUtils->RunVistrelTracker(board);
}

} // namespace vxdiag
