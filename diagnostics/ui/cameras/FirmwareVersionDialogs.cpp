/*
 * Builds and runs two firmware-report dialogs. Each constructor lays out read-only fields showing
 * "0", creates a poll timer and a poll sequence whose requests go through send to SendPollRequest,
 * and makes the dialog delete itself on close. Pressing Update fetches the SDK and the event
 * bridge from the workbench, connects the bridge's answer signals once, takes the current board,
 * clears stored values and fields, starts the poll and disables Update. Each timer tick advances
 * the poll until Tick reports the end, and then Update is enabled again. Answers arrive through
 * the slots, which filter by part and kind and write into the matching field.
 */
#include "diagnostics/ui/cameras/FirmwareVersionDialogs.h"

#include "diagnostics/core/ControllerAnswers.h"
#include "diagnostics/core/ControllerCommands.h"
#include "diagnostics/core/ControllerTexts.h"
#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/PollTimer.h"
#include "diagnostics/ui/cameras/CameraWidgets.h"
#include "didir/client/VXSDKDiagnostics.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace vxdiag
{

using camerawidgets::ReadOnlyField;

namespace
{

// Word wrap plus a fixed width lets long captions break onto two lines instead of widening the
// grid column.
QLabel* WrappedLabel(const QString& text, int width, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFixedWidth(width);
    return label;
}

// Maps one poll step to its SDK call for the given board. request.argument is passed on for every
// kind except camera registers and control panel checksums.
void SendPollRequest(CVXSDK2Diag* diag, int board, const PollRequest& request)
{
    switch (request.what)
    {
    case PollRequest::CameraRegisters:
        diag->RequestCameraRegisters(board);
        break;
    case PollRequest::FwVersions:
        diag->RequestVistrelFwVersions(board, request.argument);
        break;
    case PollRequest::FwChecksums:
        diag->RequestVistrelFwChecksums(board, request.argument);
        break;
    case PollRequest::SerialNumbers:
        diag->RequestCameraSerialNumbers(board, request.argument);
        break;
    case PollRequest::GBarFwVersions:
        diag->RequestGBarFwVersions(board, request.argument);
        break;
    case PollRequest::GBarFwChecksums:
        diag->RequestGBarFwChecksums(board);
        break;
    // No call is made for this kind, so such a step sends nothing.
    case PollRequest::SensorRegister:
        break;
    }
}

} // namespace

CQL770VersionDlg::CQL770VersionDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench)
{
    auto* layout = new QVBoxLayout(this);
    auto* master = new QGroupBox(tr("Master"), this);
    auto* grid = new QGridLayout(master);
    // The caption order matches MasterField from AppVersion to MfgChecksum, so index i names both
    // the caption and the field.
    const QString captions[] = {tr("Application Version"),   tr("Bootloader Version"),
                                tr("Manufacturing Version"), tr("Application Checksum"),
                                tr("Bootloader Checksum"),   tr("Manufacturing Checksum")};
    for (int i = 0; i < 6; ++i)
    {
        // Three label-field pairs per row. For i = 4 the row is 1 and the pair is 1, so the label
        // goes in column 3, the field in column 4 and a spacer in column 5. Pair 2 gets no
        // trailing spacer and a wider 95-pixel label.
        const int row = i / 3, pair = i % 3;
        m_master[size_t(i)] = ReadOnlyField(master, 100, true);
        grid->addWidget(WrappedLabel(captions[i], pair == 2 ? 95 : 70, master), row, pair * 3);
        grid->addWidget(m_master[size_t(i)], row, pair * 3 + 1);
        if (pair < 2)
            grid->addItem(new QSpacerItem(30, 10, QSizePolicy::Fixed, QSizePolicy::Minimum), row,
                          pair * 3 + 2);
    }
    // The serial number gets a wider field of its own on row 2, spanning columns 1 to 3.
    m_master[MasterSerial] = ReadOnlyField(master, 140, true);
    grid->addWidget(WrappedLabel(tr("Serial Number"), 70, master), 2, 0);
    grid->addWidget(m_master[MasterSerial], 2, 1, 1, 3);
    layout->addWidget(master);
    // The camera boxes are numbered 0 and 1, matching the part numbers that the serial slot
    // accepts.
    for (int camera = 0; camera < 2; ++camera)
    {
        auto* box = new QGroupBox(tr("Camera %1").arg(camera), this);
        auto* row = new QHBoxLayout(box);
        m_cameraChecksum[size_t(camera)] = ReadOnlyField(box, 100, true);
        m_cameraSerial[size_t(camera)] = ReadOnlyField(box, 140, true);
        row->addWidget(new QLabel(tr("Checksum"), box));
        row->addWidget(m_cameraChecksum[size_t(camera)]);
        row->addSpacerItem(new QSpacerItem(30, 10, QSizePolicy::Fixed));
        row->addWidget(new QLabel(tr("Serial Number"), box));
        row->addWidget(m_cameraSerial[size_t(camera)]);
        row->addSpacerItem(new QSpacerItem(150, 10, QSizePolicy::Fixed));
        layout->addWidget(box);
    }
    auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
    m_pUpdate = buttons->addButton(tr("Update"), QDialogButtonBox::ActionRole);
    m_pUpdate->setObjectName(QStringLiteral("updateButton"));
    QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::ActionRole);
    close->setObjectName(QStringLiteral("closeButton"));
    layout->addWidget(buttons);

    setFixedSize(650, 400);
    // Lets the caller create the dialog with new and exec() it without keeping a pointer; closing
    // frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    m_pTimer.reset(new CQtPollTimer(this));
    // The poll drives the timer and calls back into send for each request; the timer's timeout is
    // wired to getAllItems below.
    m_pPoll.reset(new CMasterVersionPoll(*m_pTimer, [this](const PollRequest& r) { send(r); }));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pUpdate, &QPushButton::clicked, this, &CQL770VersionDlg::updateValues);
    connect(m_pTimer->Timer(), &QTimer::timeout, this, &CQL770VersionDlg::getAllItems);
}

CQL770VersionDlg::~CQL770VersionDlg() = default;

QString CQL770VersionDlg::MasterText(int field) const
{
    return m_master[size_t(field)]->text();
}

QString CQL770VersionDlg::CameraChecksumText(int camera) const
{
    return m_cameraChecksum[size_t(camera)]->text();
}

QString CQL770VersionDlg::CameraSerialText(int camera) const
{
    return m_cameraSerial[size_t(camera)]->text();
}

void CQL770VersionDlg::updateValues()
{
    // Fetched on every press. If either is null the press does nothing: the fields keep their
    // values and Update stays enabled.
    m_pDiagSDK = m_pWorkbench->GetDiagSDK();
    m_pBridge = m_pWorkbench->GetEventHandler();
    if (!m_pDiagSDK || !m_pBridge)
        return;
    // Guards against connecting twice, because Qt allows duplicate connections and each slot would
    // then run once per connection.
    if (!m_bConnected)
    {
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VistrelFwVersionsReceived, this,
                &CQL770VersionDlg::setQL770FwVersions);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VistrelFwChecksumsReceived, this,
                &CQL770VersionDlg::setQL770MasterFwChecksums);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VistrelCamSerialNumsAReceived, this,
                &CQL770VersionDlg::setQL770CamSerialNumsA);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::RawDataFromControllerReceived, this,
                &CQL770VersionDlg::setQL770CamFwChecksums);
        m_bConnected = true;
    }
    // The board is fixed here for the whole poll; send uses this value, not whatever the workbench
    // selects later.
    m_nDidir = m_pWorkbench->GetCurrentDidir();
    // Clearing the stored versions keeps components from a previous run from mixing with new
    // answers.
    m_versions = {};
    for (QLineEdit* field : m_master)
        field->setText(QStringLiteral("0"));
    for (int camera = 0; camera < 2; ++camera)
    {
        m_cameraChecksum[size_t(camera)]->setText(QStringLiteral("0"));
        m_cameraSerial[size_t(camera)]->setText(QStringLiteral("0"));
    }
    // Update stays disabled until getAllItems sees the poll finish, so Begin cannot be called
    // again mid-run from this button.
    m_pPoll->Begin();
    m_pUpdate->setEnabled(false);
}

void CQL770VersionDlg::getAllItems()
{
    // Tick advances one step per timeout; true means the sequence has ended.
    if (m_pPoll->Tick())
        m_pUpdate->setEnabled(true);
}

void CQL770VersionDlg::send(const PollRequest& request)
{
    SendPollRequest(m_pDiagSDK, m_nDidir, request);
}

void CQL770VersionDlg::setQL770FwVersions(int part, unsigned char kind, int first, int second)
{
    // Only part 8, the master, is shown; version answers for other parts are dropped.
    if (part != 8)
        return;
    // A negative index means the kind is not one of the three versions shown.
    const int version = FirmwareVersionOf(kind);
    if (version < 0)
        return;
    // Each answer replaces the whole component set for this version, which is then shown in field
    // AppVersion + version; version index 2, for example, lands in MfgVersion.
    m_versions[size_t(version)] = MasterVersionComponents(kind, first, second);
    m_master[size_t(AppVersion + version)]->setText(VersionText(m_versions[size_t(version)]));
}

void CQL770VersionDlg::setQL770MasterFwChecksums(int part, unsigned char kind, ulong checksum)
{
    (void)part;
    // Kind 2 is the application, 0 the boot loader and 3 manufacturing; any other kind is ignored.
    // The part is not consulted.
    const int field = kind == 2 ? AppChecksum : kind == 0 ? BootChecksum : kind == 3 ? MfgChecksum : -1;
    if (field >= 0)
        m_master[size_t(field)]->setText(ChecksumText(checksum));
}

void CQL770VersionDlg::setQL770CamFwChecksums(int code, unsigned char* data, int length)
{
    // Camera checksums come as raw controller data; other answer codes on this signal are ignored.
    if (code != kCameraParameterAnswer)
        return;
    const auto answer = DecodeCameraParameters(data, length);
    // Dropped when decoding fails, when the answer carries no checksum, or when it names a camera
    // outside 0 and 1, which keeps the index inside the two fields.
    if (!answer || !answer->hasChecksum || answer->camera < 0 || answer->camera > 1)
        return;
    m_cameraChecksum[size_t(answer->camera)]->setText(ChecksumText(answer->checksum));
}

void CQL770VersionDlg::setQL770CamSerialNumsA(int part, char* text, int length)
{
    // An empty serial is ignored rather than blanking a field.
    const QString serial = SerialText(text, length);
    if (serial.isEmpty())
        return;
    // Part 8 is the master and parts 0 and 1 index the camera fields directly; any other part is
    // dropped.
    if (part == 8)
        m_master[MasterSerial]->setText(serial);
    else if (part == 0 || part == 1)
        m_cameraSerial[size_t(part)]->setText(serial);
}

// Part 8 maps to row 0 and parts 0 to 3 map to rows 1 to 4, so part 2 gives row 3. Every other
// part gives -1, which callers treat as not shown.
int CVistrelVersionDialog::RowOfPart(int part)
{
    if (part == 8)
        return 0;
    if (part >= 0 && part <= 3)
        return part + 1;
    return -1;
}

CVistrelVersionDialog::CVistrelVersionDialog(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench), m_nSystemType(workbench->GetCameraSystemType())
{
    auto* layout = new QVBoxLayout(this);
    auto* headings = new QHBoxLayout;
    // The 90-pixel spacer keeps the column headings clear of the row-heading column of the table
    // below.
    headings->addSpacerItem(new QSpacerItem(90, 10, QSizePolicy::Fixed));
    const std::pair<QString, int> columns[] = {
        {tr("Application Version"), 70},  {tr("Boot Loader Version"), 80},  {tr("Manufacturing Version"), 90},
        {tr("Application Checksum"), 70}, {tr("Boot Loader Checksum"), 80}, {tr("Serial Numbers"), 80},
    };
    for (const auto& c : columns)
        headings->addWidget(WrappedLabel(c.first, c.second, this));
    layout->addLayout(headings);

    auto* table = new QGroupBox(QStringLiteral("   "), this);
    auto* grid = new QGridLayout(table);
    const QString rows[] = {tr("Vistrel Master"), tr("Carmera 0"), tr("Carmera 1"), tr("Carmera 2"),
                            tr("Carmera 3")};
    // Each value field is named value<row>_<column>; for example, value3_5 is camera 2's serial
    // number.
    for (int r = 0; r < 5; ++r)
    {
        m_headings[size_t(r)] = WrappedLabel(rows[r], 85, table);
        grid->addWidget(m_headings[size_t(r)], r, 0);
        for (int c = 0; c < ColumnCount; ++c)
        {
            m_table[size_t(r)][size_t(c)] = ReadOnlyField(table, 100, true);
            m_table[size_t(r)][size_t(c)]->setObjectName(QStringLiteral("value%1_%2").arg(r).arg(c));
            grid->addWidget(m_table[size_t(r)][size_t(c)], r, c + 1);
        }
    }
    layout->addWidget(table);

    auto* panel = new QGroupBox(QStringLiteral("   "), this);
    auto* panelRow = new QHBoxLayout(panel);
    panelRow->addWidget(WrappedLabel(tr("Control Panel"), 85, panel));
    // The four panel fields are in PanelText order, and a spacer follows the second and the fourth
    // (i = 1 and 3).
    for (int i = 0; i < 4; ++i)
    {
        m_panel[size_t(i)] = ReadOnlyField(panel, 100, true);
        m_panel[size_t(i)]->setObjectName(QStringLiteral("panel%1").arg(i));
        panelRow->addWidget(m_panel[size_t(i)]);
        if (i % 2 == 1)
            panelRow->addSpacerItem(new QSpacerItem(120, 10, QSizePolicy::Fixed));
    }
    layout->addWidget(panel);

    auto* boxes = new QHBoxLayout;
    boxes->addSpacerItem(new QSpacerItem(160, 10, QSizePolicy::Fixed));
    const QString groups[] = {tr("Control Panel"), tr("Vistrel Versions"), tr("Vistrel Checksums"),
                              tr("Serial Numbers")};
    // All request groups start checked. Their order must match CCameraVersionPoll::Group, because
    // the poll's callback indexes m_groups by that value.
    for (int g = 0; g < 4; ++g)
    {
        m_groups[size_t(g)] = new QCheckBox(groups[g], this);
        m_groups[size_t(g)]->setObjectName(QStringLiteral("group%1Check").arg(g));
        m_groups[size_t(g)]->setChecked(true);
        boxes->addWidget(m_groups[size_t(g)]);
    }
    layout->addLayout(boxes);
    layout->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
    m_pUpdate = buttons->addButton(tr("Update"), QDialogButtonBox::ActionRole);
    m_pUpdate->setObjectName(QStringLiteral("updateButton"));
    QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::ActionRole);
    close->setObjectName(QStringLiteral("closeButton"));
    layout->addWidget(buttons);

    // Uses the system type read once at construction, so later changes on the workbench do not
    // reach this dialog.
    EnableCameras(m_nSystemType);
    setAttribute(Qt::WA_DeleteOnClose);
    m_pTimer.reset(new CQtPollTimer(this));
    // The third callback lets the poll consult each group's checkbox by index.
    m_pPoll.reset(new CCameraVersionPoll(
        *m_pTimer, [this](const PollRequest& r) { send(r); },
        [this](CCameraVersionPoll::Group g) { return m_groups[size_t(g)]->isChecked(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pUpdate, &QPushButton::clicked, this, &CVistrelVersionDialog::updateValues);
    connect(m_pTimer->Timer(), &QTimer::timeout, this, &CVistrelVersionDialog::getAllItems);
}

CVistrelVersionDialog::~CVistrelVersionDialog() = default;

QString CVistrelVersionDialog::ValueText(int row, int column) const
{
    return m_table[size_t(row)][size_t(column)]->text();
}

bool CVistrelVersionDialog::IsRowEnabled(int row) const
{
    // A row counts as enabled only if its heading and all six fields are enabled.
    bool enabled = m_headings[size_t(row)]->isEnabled();
    for (QLineEdit* field : m_table[size_t(row)])
        enabled = enabled && field->isEnabled();
    return enabled;
}

QString CVistrelVersionDialog::PanelText(int field) const
{
    return m_panel[size_t(field)]->text();
}

void CVistrelVersionDialog::SetGroupChecked(int group, bool checked)
{
    m_groups[size_t(group)]->setChecked(checked);
}

void CVistrelVersionDialog::EnableCameras(int type)
{
    // Only cameras 0 and 3 (rows 1 and 4) are switched by the system type; the rows of cameras 1
    // and 2 keep their default enabled state.
    for (int camera : {0, 3})
    {
        const bool on = CameraFitted(type, camera);
        const int row = RowOfPart(camera);
        m_headings[size_t(row)]->setEnabled(on);
        for (QLineEdit* field : m_table[size_t(row)])
            field->setEnabled(on);
    }
}

void CVistrelVersionDialog::updateValues()
{
    // Same sequence as the pen display dialog; here the bridge also supplies the control panel's
    // version and checksum answers.
    m_pDiagSDK = m_pWorkbench->GetDiagSDK();
    m_pBridge = m_pWorkbench->GetEventHandler();
    if (!m_pDiagSDK || !m_pBridge)
        return;
    if (!m_bConnected)
    {
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VistrelFwVersionsReceived, this,
                &CVistrelVersionDialog::setVistrelFwVersions);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VistrelFwChecksumsReceived, this,
                &CVistrelVersionDialog::setVistrelFwChecksums);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::VistrelCamSerialNumsAReceived, this,
                &CVistrelVersionDialog::setVistrelCamSerialNumsA);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::GBarFwVersionsReceived, this,
                &CVistrelVersionDialog::setGBarFwVersions);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::GBarFwChecksumsReceived, this,
                &CVistrelVersionDialog::setGBarFwChecksums);
        m_bConnected = true;
    }
    m_nDidir = m_pWorkbench->GetCurrentDidir();
    m_versions = {};
    // Clears all 30 table fields and the four panel fields; the group checkboxes are left as the
    // user set them.
    for (auto& row : m_table)
        for (QLineEdit* field : row)
            field->setText(QStringLiteral("0"));
    for (QLineEdit* field : m_panel)
        field->setText(QStringLiteral("0"));
    m_pPoll->Begin();
    m_pUpdate->setEnabled(false);
}

void CVistrelVersionDialog::getAllItems()
{
    if (m_pPoll->Tick())
        m_pUpdate->setEnabled(true);
}

void CVistrelVersionDialog::send(const PollRequest& request)
{
    SendPollRequest(m_pDiagSDK, m_nDidir, request);
}

void CVistrelVersionDialog::setVistrelFwVersions(int part, unsigned char kind, int first, int second)
{
    // Dropped unless the part has a row and the kind is one of the three versions.
    const int row = RowOfPart(part);
    const int version = FirmwareVersionOf(kind);
    if (row < 0 || version < 0)
        return;
    // A reference into the stored components for this row and version. StoreVersionPair receives
    // it as non-const, so whatever it leaves there stays until the next Update clears m_versions.
    std::array<int, 4>& components = m_versions[size_t(row)][size_t(version)];
    StoreVersionPair(components, kind, first, second);
    m_table[size_t(row)][size_t(AppVersion + version)]->setText(VersionText(components));
}

void CVistrelVersionDialog::setVistrelFwChecksums(int part, unsigned char kind, ulong checksum)
{
    const int row = RowOfPart(part);
    // There is no manufacturing checksum column, so only kinds 2 and 0 are shown.
    const int column = kind == 2 ? AppChecksum : kind == 0 ? BootChecksum : -1;
    if (row >= 0 && column >= 0)
        m_table[size_t(row)][size_t(column)]->setText(ChecksumText(checksum));
}

void CVistrelVersionDialog::setVistrelCamSerialNumsA(int part, char* text, int length)
{
    const int row = RowOfPart(part);
    const QString serial = SerialText(text, length);
    // Serial answers for parts without a row, or with empty text, are ignored.
    if (row >= 0 && !serial.isEmpty())
        m_table[size_t(row)][Serial]->setText(serial);
}

void CVistrelVersionDialog::setGBarFwVersions(unsigned char kind, int first, int second)
{
    // Kind 2 fills panel field 0 and kind 1 fills field 1; other kinds are ignored.
    if (kind == 2)
        m_panel[0]->setText(ShortVersionText(first, second));
    else if (kind == 1)
        m_panel[1]->setText(ShortVersionText(first, second));
}

void CVistrelVersionDialog::setGBarFwChecksums(unsigned char kind, ulong checksum)
{
    // Kind 2 fills panel field 2 and kind 0 fills field 3, the same kinds the master checksum
    // slots use for application and boot loader.
    if (kind == 2)
        m_panel[2]->setText(ChecksumText(checksum));
    else if (kind == 0)
        m_panel[3]->setText(ChecksumText(checksum));
}

} // namespace vxdiag
