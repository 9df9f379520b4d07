/*
 * Builds two read-only camera settings dialogs and fills them from controller answers.
 * CQL770RegisterDlg shows two cameras' sensor and lens values. Its Get Values button zeroes the
 * fields and starts a poll sequence driven by the dialog's own timer. Each step goes out as raw
 * sensor-register commands or a camera-register request, and raw answers from the event bridge are
 * decoded into the fields. CVistrelRegisterDlg shows four camera boxes, sets the enabled state of
 * cameras 0 and 3 from the system type, sends one request and fills its fields from typed bridge
 * signals. Both dialogs fetch the SDK objects and connect to the bridge when Get Values is
 * clicked, not in the constructor.
 */
#include "diagnostics/ui/cameras/CameraRegisterDialogs.h"

#include "diagnostics/core/ControllerAnswers.h"
#include "diagnostics/core/ControllerCommands.h"
#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/PollTimer.h"
#include "diagnostics/ui/cameras/CameraWidgets.h"
#include "didir/client/VXSDKDiagnostics.h"
#include "didir/client/VXSDKTest.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

namespace vxdiag
{

using camerawidgets::ReadOnlyField;

CQL770RegisterDlg::CQL770RegisterDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench)
{
    // The label, grid and row arrays are indexed by the sensor field f of the loop below, so each
    // needs kSensorRegisterFields entries in the same order.
    static const char* sensorLabels[] = {
        "Integration Time:", "Horizontal Blanking:", "Vertical Blanking:", "Rows:",
        "Columns:",          "Start Column:",        "Start Row:"};
    // Grid (1-3) and row of each sensor field.
    static const int sensorGrid[] = {0, 0, 0, 1, 1, 2, 2};
    // For example, field 5, Start Column, goes to grid 2 at row 0, while Rows and Columns share
    // grid 1.
    static const int sensorRow[] = {0, 1, 2, 0, 1, 0, 1};
    static const char* lensLabels[] = {"Focal Length:",       "X Optical Center:",   "Y Optical Center:",
                                       "Undistortion Coef3:", "Undistortion Coef5:", "Undistortion Coef7:",
                                       "Distortion Coef3:",   "Distortion Coef5:",   "Distortion Coef7:"};
    auto* layout = new QVBoxLayout(this);
    for (int camera = 0; camera < 2; ++camera)
    {
        auto* box = new QGroupBox(tr("Camera %1").arg(camera), this);
        auto* boxLayout = new QVBoxLayout(box);
        auto* sensorBox = new QGroupBox(tr("Sensor Settings"), box);
        auto* sensorRowLayout = new QHBoxLayout(sensorBox);
        // There are three grids side by side in the sensor box; adding each one to the row layout
        // gives that layout ownership of it.
        QGridLayout* grids[3];
        for (auto& grid : grids)
        {
            grid = new QGridLayout;
            sensorRowLayout->addLayout(grid);
        }
        for (int f = 0; f < kSensorRegisterFields; ++f)
        {
            // Object names of the form sensorC_F and lensC_F identify each field by camera and
            // field index.
            m_sensor[size_t(camera)][size_t(f)] = ReadOnlyField(sensorBox, 80);
            m_sensor[size_t(camera)][size_t(f)]->setObjectName(
                QStringLiteral("sensor%1_%2").arg(camera).arg(f));
            grids[sensorGrid[f]]->addWidget(new QLabel(tr(sensorLabels[f]), sensorBox), sensorRow[f], 0);
            grids[sensorGrid[f]]->addWidget(m_sensor[size_t(camera)][size_t(f)], sensorRow[f], 1);
        }
        auto* lensBox = new QGroupBox(tr("Lens Settings"), box);
        auto* lensGrid = new QGridLayout(lensBox);
        for (int f = 0; f < 9; ++f)
        {
            m_lens[size_t(camera)][size_t(f)] = ReadOnlyField(lensBox, 80);
            m_lens[size_t(camera)][size_t(f)]->setObjectName(QStringLiteral("lens%1_%2").arg(camera).arg(f));
            // Lens field f lands at row f % 3, with its label in column (f / 3) * 2 and its value
            // in the next column; for example, f = 4 goes to row 1, columns 2 and 3.
            lensGrid->addWidget(new QLabel(tr(lensLabels[f]), lensBox), f % 3, (f / 3) * 2);
            lensGrid->addWidget(m_lens[size_t(camera)][size_t(f)], f % 3, (f / 3) * 2 + 1);
        }
        boxLayout->addWidget(sensorBox);
        boxLayout->addWidget(lensBox);
        layout->addWidget(box);
    }
    auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
    m_pGetValues = buttons->addButton(tr("Get Values"), QDialogButtonBox::ActionRole);
    m_pGetValues->setObjectName(QStringLiteral("getValuesButton"));
    QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::ActionRole);
    close->setObjectName(QStringLiteral("closeButton"));
    layout->addWidget(buttons);

    setWindowTitle(tr("Camera Settings"));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Closing deletes the dialog, and with it the poll timer and sequence it owns.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(600, 600);
    m_pTimer.reset(new CQtPollTimer(this));
    // m_pPoll is declared after m_pTimer, so it is destroyed first and never outlives the timer it
    // holds by reference; every request it issues goes through send().
    m_pPoll.reset(new CSensorRegisterPoll(*m_pTimer, [this](const PollRequest& r) { send(r); }));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pGetValues, &QPushButton::clicked, this, &CQL770RegisterDlg::updateValues);
    // Each timer tick advances the poll by one step through getAllItems.
    connect(m_pTimer->Timer(), &QTimer::timeout, this, &CQL770RegisterDlg::getAllItems);
}

CQL770RegisterDlg::~CQL770RegisterDlg() = default;

QString CQL770RegisterDlg::SensorText(int camera, int field) const
{
    return m_sensor[size_t(camera)][size_t(field)]->text();
}

QString CQL770RegisterDlg::LensText(int camera, int field) const
{
    return m_lens[size_t(camera)][size_t(field)]->text();
}

void CQL770RegisterDlg::updateValues()
{
    // The SDK objects are fetched on each click, so a connection made after the dialog opened is
    // used. If any of the three is missing, the click does nothing.
    m_pDiagSDK = m_pWorkbench->GetDiagSDK();
    m_pTestSDK = m_pWorkbench->GetTestSDK();
    m_pBridge = m_pWorkbench->GetEventHandler();
    if (!m_pDiagSDK || !m_pTestSDK || !m_pBridge)
        return;
    // The bridge signal is connected only on the first successful click, so repeated clicks never
    // make an answer show twice.
    if (!m_bConnected)
    {
        connect(m_pBridge, &CVXSDK2AllHandlerImp::RawDataFromControllerReceived, this,
                &CQL770RegisterDlg::processDataFromController);
        m_bConnected = true;
    }
    // The board is read at click time, and every request of this poll goes to it.
    m_nDidir = m_pWorkbench->GetCurrentDidir();
    // The fields read 0 until an answer replaces them, so a value that never gets an answer stays
    // 0.
    for (auto& camera : m_sensor)
        for (QLineEdit* field : camera)
            field->setText(QStringLiteral("0"));
    for (auto& camera : m_lens)
        for (QLineEdit* field : camera)
            field->setText(QStringLiteral("0"));
    m_pPoll->Begin();
    // Get Values stays disabled until the poll reports that it has finished, so two polls never
    // overlap.
    m_pGetValues->setEnabled(false);
}

void CQL770RegisterDlg::getAllItems()
{
    // Tick returning true means the sequence is done, which re-enables Get Values.
    if (m_pPoll->Tick())
        m_pGetValues->setEnabled(true);
}

void CQL770RegisterDlg::send(const PollRequest& request)
{
    // A SensorRegister request carries the register item in its argument, narrowed to a byte;
    // requests of any other kind are not sent.
    if (request.what == PollRequest::SensorRegister)
        RequestSensorRegister(static_cast<unsigned char>(request.argument));
    else if (request.what == PollRequest::CameraRegisters)
        m_pDiagSDK->RequestCameraRegisters(m_nDidir);
}

void CQL770RegisterDlg::RequestSensorRegister(unsigned char item)
{
    // The same item is requested from camera 0 and then from camera 1, one raw command each.
    for (unsigned char camera = 0; camera < 2; ++camera)
    {
        auto command = SensorRegisterRequest(camera, item);
        m_pTestSDK->SendRawDataToController(m_nDidir, 0, command.data(), int(command.size()));
    }
}

void CQL770RegisterDlg::processDataFromController(int code, unsigned char* data, int length)
{
    // Raw data with any other code is ignored.
    if (code == kSensorRegisterAnswer)
        ShowSensorRegister(data, length);
    else if (code == kCameraParameterAnswer)
        ShowLensSettings(data, length);
}

void CQL770RegisterDlg::ShowSensorRegister(unsigned char* data, int length)
{
    const auto answer = DecodeSensorRegister(data, length);
    // The answer is dropped when decoding fails or the camera index lies outside 0..1, the range
    // of m_sensor.
    if (!answer || answer->camera < 0 || answer->camera > 1)
        return;
    // Items that map to no sensor field give a negative index and are ignored.
    const int field = SensorRegisterField(answer->item);
    if (field >= 0)
        m_sensor[size_t(answer->camera)][size_t(field)]->setText(QStringLiteral("%1").arg(answer->value));
}

void CQL770RegisterDlg::ShowLensSettings(unsigned char* data, int length)
{
    const auto answer = DecodeCameraParameters(data, length);
    if (!answer || answer->camera < 0 || answer->camera > 1)
        return;
    // Parameters go to the lens fields in answer order, printed with up to 6 significant digits;
    // for example, 1234.5678 shows as 1234.57.
    for (size_t i = 0; i < answer->parameters.size(); ++i)
        m_lens[size_t(answer->camera)][i]->setText(QString::number(answer->parameters[i], 'g', 6));
}

CVistrelRegisterDlg::CVistrelRegisterDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench), m_nSystemType(workbench->GetCameraSystemType())
{
    auto* layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    auto* inner = new QWidget(scroll);
    auto* innerLayout = new QVBoxLayout(inner);
    for (int camera = 0; camera < 4; ++camera)
    {
        auto* box = new QGroupBox(tr("Camera %1").arg(camera), inner);
        box->setObjectName(QStringLiteral("camera%1Box").arg(camera));
        m_boxes[size_t(camera)] = box;
        auto* row = new QHBoxLayout(box);
        auto& f = m_fields[size_t(camera)];
        for (int i = 0; i < FieldCount; ++i)
        {
            f[size_t(i)] = ReadOnlyField(box, 80);
            f[size_t(i)]->setObjectName(QStringLiteral("value%1_%2").arg(camera).arg(i));
        }
        // Each call builds one titled sub-box, re-parents its label and field pairs into a
        // two-column grid, and adds the box to the camera's row, left to right in call order.
        auto group =
            [box, row](const QString& title, std::initializer_list<std::pair<QLabel*, QLineEdit*>> rows)
        {
            auto* g = new QGroupBox(title, box);
            auto* grid = new QGridLayout(g);
            int r = 0;
            for (const auto& p : rows)
            {
                p.first->setParent(g);
                p.second->setParent(g);
                grid->addWidget(p.first, r, 0);
                grid->addWidget(p.second, r, 1);
                ++r;
            }
            row->addWidget(g);
        };
        // The label has a fixed width of 80 and word wrap on, so its longer text wraps instead of
        // widening the Exposure box.
        auto* integration = new QLabel(tr("Integration Time:"));
        integration->setFixedWidth(80);
        integration->setWordWrap(true);
        group(tr("Exposure"), {{new QLabel(tr("Gain:")), f[Gain]},
                               {new QLabel(tr("AtoD:")), f[AtoD]},
                               {integration, f[Integration]}});
        group(tr("Frame Rate"),
              {{new QLabel(tr("Row Delay:")), f[RowDelay]}, {new QLabel(tr("Frame Delay:")), f[FrameDelay]}});
        group(tr("Window Settings"),
              {{new QLabel(tr("Start Column:")), f[StartCol]}, {new QLabel(tr("Start Row:")), f[StartRow]}});
        innerLayout->addWidget(box);
    }
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
    QPushButton* get = buttons->addButton(tr("Get Values"), QDialogButtonBox::ActionRole);
    get->setObjectName(QStringLiteral("getValuesButton"));
    QPushButton* close = buttons->addButton(tr("Close"), QDialogButtonBox::ActionRole);
    close->setObjectName(QStringLiteral("closeButton"));
    layout->addWidget(buttons);
    // Enabled states are set once, from the type read at construction.
    EnableCameras(m_nSystemType);

    setWindowTitle(tr("Camera Sensor Settings"));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setAttribute(Qt::WA_DeleteOnClose);
    QScreen* screen = this->screen();
    // Without a screen, an available area of 800 x 900 is assumed, which selects the largest
    // minimum size.
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 800, 900);
    // For example, 1920 x 1080 gives a minimum of 700 x 850, 1024 x 768 gives 700 x 500 and 640 x
    // 480 gives 500 x 600.
    setMinimumSize(available.width() >= 800 ? 700 : 500,
                   available.height() >= 900 ? 850 : (available.width() >= 800 ? 500 : 600));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(get, &QPushButton::clicked, this, &CVistrelRegisterDlg::getValue);
}

QString CVistrelRegisterDlg::ValueText(int camera, int field) const
{
    return m_fields[size_t(camera)][size_t(field)]->text();
}

bool CVistrelRegisterDlg::IsCameraEnabled(int camera) const
{
    // Returns true only when the box and all of its fields are enabled.
    bool enabled = m_boxes[size_t(camera)]->isEnabled();
    for (QLineEdit* field : m_fields[size_t(camera)])
        enabled = enabled && field->isEnabled();
    return enabled;
}

void CVistrelRegisterDlg::EnableCameras(int type)
{
    // Only cameras 0 and 3 are switched; cameras 1 and 2 keep their default enabled state.
    for (int camera : {0, 3})
    {
        const bool on = CameraFitted(type, camera);
        m_boxes[size_t(camera)]->setEnabled(on);
        for (QLineEdit* field : m_fields[size_t(camera)])
            field->setEnabled(on);
    }
}

void CVistrelRegisterDlg::getValue()
{
    m_pDiagSDK = m_pWorkbench->GetDiagSDK();
    m_pBridge = m_pWorkbench->GetEventHandler();
    if (!m_pDiagSDK || !m_pBridge)
        return;
    // The six signals are connected only on the first successful click, so an answer is never
    // shown twice.
    if (!m_bConnected)
    {
        connect(m_pBridge, &CVXSDK2AllHandlerImp::RowDelayReceived, this, &CVistrelRegisterDlg::setRowDelay);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::FrameDelayReceived, this,
                &CVistrelRegisterDlg::setFrameDelay);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::StartColReceived, this, &CVistrelRegisterDlg::setStartCol);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::StartRowReceived, this, &CVistrelRegisterDlg::setStartRow);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::AtodGainReceived, this, &CVistrelRegisterDlg::setAtodGain);
        connect(m_pBridge, &CVXSDK2AllHandlerImp::RowIntegrationReceived, this,
                &CVistrelRegisterDlg::setRowIntegration);
        m_bConnected = true;
    }
    m_nDidir = m_pWorkbench->GetCurrentDidir();
    for (auto& camera : m_fields)
        for (QLineEdit* field : camera)
            field->setText(QStringLiteral("0"));
    // A single request is sent; its answers arrive through the six typed signals connected above.
    m_pDiagSDK->RequestCameraRegisters(m_nDidir);
}

void CVistrelRegisterDlg::setField(int camera, int field, qint64 value)
{
    // Camera indices outside 0..3 are dropped. The field index comes only from this class's own
    // slots as a Field value, so it is in range.
    if (camera < 0 || camera > 3)
        return;
    // Taking the value as qint64 makes unsigned char values print as numbers; for example, an atod
    // of 12 shows as "12".
    m_fields[size_t(camera)][size_t(field)]->setText(QStringLiteral("%1").arg(value));
}

void CVistrelRegisterDlg::setRowDelay(int camera, int value)
{
    setField(camera, RowDelay, value);
}

void CVistrelRegisterDlg::setFrameDelay(int camera, int value)
{
    setField(camera, FrameDelay, value);
}

void CVistrelRegisterDlg::setStartCol(int camera, int value)
{
    setField(camera, StartCol, value);
}

void CVistrelRegisterDlg::setStartRow(int camera, int value)
{
    setField(camera, StartRow, value);
}

void CVistrelRegisterDlg::setAtodGain(int camera, unsigned char atod, unsigned char gain)
{
    // One signal fills two fields of the same camera.
    setField(camera, AtoD, atod);
    setField(camera, Gain, gain);
}

void CVistrelRegisterDlg::setRowIntegration(int camera, int value)
{
    setField(camera, Integration, value);
}

} // namespace vxdiag
