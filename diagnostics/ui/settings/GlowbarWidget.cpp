/*
 * Builds a control panel page that queries and sets the glowbar unit of a board through the
 * diagnostics service. Each query button calls QueryGlowbar with one item code, and each set
 * control calls SendGlowbarCommand with a setting code and a value. Get All reads each setting
 * back with GetGlowbarSetting and shows it in the controls. All calls go to the board number in
 * m_nDidir, which is taken from the workbench at construction and can be replaced through
 * SetCurrentDidir.
 */
#include "diagnostics/ui/settings/GlowbarWidget.h"

#include "diagnostics/core/GlowbarCodes.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "didir/client/VXSDKDiagnostics.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace vxdiag
{

namespace
{

// Creates a push button owned by parent, with the given caption and object name.
QPushButton* Button(const QString& caption, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

// Every set slider shares the range 0 to 100 and starts at 50; this is only a display value until
// Get All reads the unit.
QSlider* Slider(const char* name, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(0, 100);
    slider->setValue(50);
    slider->setMinimumWidth(30);
    return slider;
}

} // namespace

CVXGlowbarWidget::CVXGlowbarWidget(CVXDiagWorkbench* workbench, QWidget* parent)
    : QFrame(parent), m_pWorkbench(workbench), m_pDiagSDK(workbench->GetDiagSDK()),
      m_nDidir(workbench->GetCurrentDidir())
{
    // Query group.
    auto* queryGroup = new QGroupBox(tr("Control Panel Query"), this);
    queryGroup->setFixedSize(750, 115);
    auto* queryGrid = new QGridLayout(queryGroup);
    // One entry per query button, holding caption, object name, slot and grid cell; the table
    // drives both creation and the later connections.
    struct QueryButton
    {
        QString caption;
        const char* name;
        void (CVXGlowbarWidget::*slot)();
        int row, column;
    };
    // Twelve entries fill a two-by-six grid, and each slot passes its own item code to query.
    const QueryButton queries[] = {
        {tr("Presence"), "queryPresenceButton", &CVXGlowbarWidget::queryPresence, 0, 0},
        {tr("Checksum"), "queryChecksumButton", &CVXGlowbarWidget::queryChecksum, 0, 1},
        {tr("FW Ver"), "queryFwVerButton", &CVXGlowbarWidget::queryFWVerion, 0, 2},
        {tr("HW Mod"), "queryHwModButton", &CVXGlowbarWidget::queryHWMod, 0, 3},
        {tr("Power"), "queryPowerButton", &CVXGlowbarWidget::queryPower, 0, 4},
        {tr("Lamp"), "queryLampButton", &CVXGlowbarWidget::queryLamp, 0, 5},
        {tr("Kestrel 20 Unit"), "queryUnitButton", &CVXGlowbarWidget::queryKestrel20Unit, 1, 0},
        {tr("Volume"), "queryVolumeButton", &CVXGlowbarWidget::queryVolume, 1, 1},
        {tr("Brightness"), "queryBrightnessButton", &CVXGlowbarWidget::queryBrightness, 1, 2},
        {tr("Contrast"), "queryContrastButton", &CVXGlowbarWidget::queryConstrast, 1, 3},
        {tr("Mode"), "queryModeButton", &CVXGlowbarWidget::queryMode, 1, 4},
        {tr("Operational Mode"), "queryOpModeButton", &CVXGlowbarWidget::queryOpMode, 1, 5},
    };
    // Buttons are created now but connected only after the whole page is built, in the loop that
    // follows the set controls.
    QList<QPair<QPushButton*, void (CVXGlowbarWidget::*)()>> queryConnections;
    for (const QueryButton& q : queries)
    {
        QPushButton* button = Button(q.caption, q.name, queryGroup);
        queryGrid->addWidget(button, q.row, q.column);
        queryConnections.append({button, q.slot});
    }

    // Get group.
    auto* getGroup = new QGroupBox(tr("Control Panel Get"), this);
    getGroup->setFixedSize(200, 100);
    auto* getLayout = new QVBoxLayout(getGroup);
    QPushButton* getAll = Button(tr("Get All Current Settings"), "getAllButton", getGroup);
    getAll->setMinimumHeight(50);
    getLayout->addWidget(getAll);

    auto* top = new QHBoxLayout;
    top->addWidget(queryGroup);
    top->addWidget(getGroup);
    top->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    // Set group.
    auto* setGroup = new QGroupBox(tr("Control Panel Set"), this);
    // The group sizes are fixed, so the trailing spacers take any spare width.
    setGroup->setFixedSize(960, 115);
    auto* setLayout = new QVBoxLayout(setGroup);
    auto* row1 = new QHBoxLayout;
    m_pInput = new QComboBox(setGroup);
    m_pInput->setObjectName(QStringLiteral("inputCombo"));
    // The combo index is sent unchanged as the input source value, so item order sets the codes:
    // Toggle is 0, RGB 1 is 1, and so on up to DVI at 13.
    m_pInput->addItems({tr("Toggle"), tr("RGB 1"), tr("RGB 2"), tr("RGB 3"), tr("Video 1"), tr("Video 2"),
                        tr("DVD"), tr("PCCARD"), tr("COMPONENT"), tr("A"), tr("B"), tr("C"), tr("D"),
                        tr("DVI")});
    // RGB 1 is shown at start, but it is not the unit's value until Get All reads it.
    m_pInput->setCurrentIndex(1);
    m_pVolume = Slider("volumeSlider", setGroup);
    m_pMute = new QCheckBox(tr("Mute"), setGroup);
    m_pMute->setObjectName(QStringLiteral("muteCheck"));
    m_pBrightness = Slider("brightnessSlider", setGroup);
    m_pContrast = Slider("contrastSlider", setGroup);
    QPushButton* on = Button(tr("On"), "powerOnButton", setGroup);
    on->setMinimumWidth(30);
    QPushButton* off = Button(tr("Off"), "powerOffButton", setGroup);
    off->setMinimumWidth(40);
    QPushButton* toggle = Button(tr("Toggle"), "powerToggleButton", setGroup);
    QPushButton* mute = Button(tr("Pic Mute"), "pictureMuteButton", setGroup);
    row1->addWidget(new QLabel(tr("Input"), setGroup));
    row1->addWidget(m_pInput);
    row1->addWidget(new QLabel(tr("Volume"), setGroup));
    row1->addWidget(m_pVolume);
    row1->addWidget(m_pMute);
    row1->addWidget(new QLabel(tr("Brightness"), setGroup));
    row1->addWidget(m_pBrightness);
    row1->addWidget(new QLabel(tr("Contrast"), setGroup));
    row1->addWidget(m_pContrast);
    row1->addWidget(on);
    row1->addWidget(off);
    row1->addWidget(toggle);
    row1->addWidget(mute);
    auto* row2 = new QHBoxLayout;
    m_pOpMode = new QComboBox(setGroup);
    m_pOpMode->setObjectName(QStringLiteral("opModeCombo"));
    // Operational mode values are the index plus one: Video Conferencing is sent as 1 and S-Video
    // as 4.
    m_pOpMode->addItems({tr("Video Conferencing"), tr("Control PC"), tr("PC Direct"), tr("S-Video")});
    m_pOpMode->setCurrentIndex(0);
    row2->addWidget(new QLabel(tr("Operational Mode"), setGroup));
    row2->addWidget(m_pOpMode);
    row2->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    setLayout->addLayout(row1);
    setLayout->addLayout(row2);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(setGroup);
    bottom->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addLayout(bottom);

    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    setMinimumSize(980, 250);
    setFrameStyle(QFrame::Panel | QFrame::Raised);

    // Connected after the defaults are set: building sends nothing.
    for (const auto& c : queryConnections)
        connect(c.first, &QPushButton::clicked, this, c.second);
    connect(getAll, &QPushButton::clicked, this, &CVXGlowbarWidget::getAllGBarSettings);
    connect(m_pInput, &QComboBox::currentIndexChanged, this, &CVXGlowbarWidget::changeInputSource);
    connect(m_pOpMode, &QComboBox::currentIndexChanged, this, &CVXGlowbarWidget::changeOpMode);
    // valueChanged fires while a slider is dragged, so a drag from 50 to 60 can send up to ten
    // volume commands, one per value passed.
    connect(m_pVolume, &QSlider::valueChanged, this, &CVXGlowbarWidget::changeVolume);
    connect(m_pBrightness, &QSlider::valueChanged, this, &CVXGlowbarWidget::changeBrightness);
    connect(m_pContrast, &QSlider::valueChanged, this, &CVXGlowbarWidget::changeContrast);
    connect(on, &QPushButton::clicked, this, &CVXGlowbarWidget::setPowerOn);
    connect(off, &QPushButton::clicked, this, &CVXGlowbarWidget::setPowerOff);
    connect(toggle, &QPushButton::clicked, this, &CVXGlowbarWidget::setPowerToggle);
    connect(mute, &QPushButton::clicked, this, &CVXGlowbarWidget::setPowerMute);
}

void CVXGlowbarWidget::query(int item)
{
    // Only sends the query for the stored board; no result is read here.
    m_pDiagSDK->QueryGlowbar(item, m_nDidir);
}

void CVXGlowbarWidget::command(int setting, int value)
{
    // The argument order differs from query: the setting code comes before the board number.
    m_pDiagSDK->SendGlowbarCommand(setting, m_nDidir, value);
}

void CVXGlowbarWidget::queryPresence()
{
    query(kQueryPresence);
}
void CVXGlowbarWidget::queryChecksum()
{
    query(kQueryChecksum);
}
void CVXGlowbarWidget::queryFWVerion()
{
    query(kQueryFirmwareVersion);
}
void CVXGlowbarWidget::queryHWMod()
{
    query(kQueryHardwareModification);
}
void CVXGlowbarWidget::queryMode()
{
    query(kQueryMode);
}
void CVXGlowbarWidget::queryBrightness()
{
    query(kQueryBrightness);
}
void CVXGlowbarWidget::queryConstrast()
{
    query(kQueryContrast);
}
void CVXGlowbarWidget::queryVolume()
{
    query(kQueryVolume);
}
void CVXGlowbarWidget::queryPower()
{
    query(kQueryPower);
}
void CVXGlowbarWidget::queryLamp()
{
    query(kQueryLamp);
}
void CVXGlowbarWidget::queryKestrel20Unit()
{
    // The unit button asks for the connection unit item.
    query(kQueryConnectionUnit);
}
void CVXGlowbarWidget::queryOpMode()
{
    query(kQueryOperationalMode);
}

void CVXGlowbarWidget::getAllGBarSettings()
{
    // The values read are shown, never echoed back: the controls' change
    // signals stay blocked while they are applied.
    const int volume = m_pDiagSDK->GetGlowbarSetting(kSettingVolume, m_nDidir);
    {
        const QSignalBlocker block(m_pVolume);
        // Each value is applied before the next read; QSlider clamps whatever the read returns to
        // 0..100.
        m_pVolume->setValue(volume);
    }
    const int brightness = m_pDiagSDK->GetGlowbarSetting(kSettingBrightness, m_nDidir);
    {
        const QSignalBlocker block(m_pBrightness);
        m_pBrightness->setValue(brightness);
    }
    const int contrast = m_pDiagSDK->GetGlowbarSetting(kSettingContrast, m_nDidir);
    {
        const QSignalBlocker block(m_pContrast);
        m_pContrast->setValue(contrast);
    }
    const int input = m_pDiagSDK->GetGlowbarSetting(kSettingInputSource, m_nDidir);
    {
        const QSignalBlocker block(m_pInput);
        // An input code outside the combo's items clears the selection (index -1) instead of
        // picking a wrong entry; for example, a read of 20 against 14 items shows nothing.
        m_pInput->setCurrentIndex(input >= 0 && input < m_pInput->count() ? input : -1);
    }
    const int mode = m_pDiagSDK->GetGlowbarSetting(kSettingOperationalMode, m_nDidir);
    {
        const QSignalBlocker block(m_pOpMode);
        // The unit numbers modes from 1: a read of 1 selects Video Conferencing at index 0, while
        // 0 or 5 clears the selection.
        m_pOpMode->setCurrentIndex(mode - 1 >= 0 && mode - 1 < m_pOpMode->count() ? mode - 1 : -1);
    }
}

void CVXGlowbarWidget::changeInputSource(int index)
{
    // Every index, Toggle at 0 included, is sent as its own value.
    command(kSettingInputSource, index);
}

void CVXGlowbarWidget::changeOpMode(int index)
{
    // Reverses the shift used by Get All: index 3 (S-Video) is sent as 4.
    command(kSettingOperationalMode, index + 1);
}

void CVXGlowbarWidget::changeVolume(int value)
{
    command(kSettingVolume, value);
}

void CVXGlowbarWidget::changeBrightness(int value)
{
    command(kSettingBrightness, value);
}

void CVXGlowbarWidget::changeContrast(int value)
{
    command(kSettingContrast, value);
}

void CVXGlowbarWidget::setPowerOn()
{
    // All four power buttons share kSettingPower and differ only in the value code they send.
    command(kSettingPower, kPowerOn);
}

void CVXGlowbarWidget::setPowerOff()
{
    command(kSettingPower, kPowerOff);
}

void CVXGlowbarWidget::setPowerToggle()
{
    command(kSettingPower, kPowerToggle);
}

void CVXGlowbarWidget::setPowerMute()
{
    // Pic Mute goes through the power setting with its own value code; the Mute check box is not
    // part of this path.
    command(kSettingPower, kPowerPictureMute);
}

} // namespace vxdiag
