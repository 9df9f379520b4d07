/*
 * Builds a two-tab dialog of per-board controller settings and writes them back through the board
 * settings service. Each page reads its starting values in its constructor, for the board the
 * workbench has current at that moment, and writes only in its applySetting. A page reports a user
 * edit to applyButtonEnabled, which records a pending change for the visible tab in m_changed.
 * Apply writes that tab alone and clears its flag; Ok writes both tabs whatever their flags and
 * closes.
 */
#include "diagnostics/ui/settings/AdvancedDidirSettings.h"

#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/PointsPerSecond.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/DialogButtons.h"
#include "diagnostics/ui/LaunchWarnings.h"
#include "didir/client/VXDidirSettings.h"

#include "ui_CPointsPerSecondWidget.h"
#include "ui_CPrecisionPointsOptWidget.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

namespace vxdiag
{

CAdvancedDidirSettingsDlg::CAdvancedDidirSettingsDlg(CVXDiagWorkbench* workbench, QWidget* parent)
    : QDialog(parent), m_pWorkbench(workbench)
{
    // setWindowFlags replaces the default flag set, so only the dialog frame and system menu hints
    // apply.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint);
    // Centres a 400 by 380 window on the parent: for a parent at x 100 and 800 wide, the left edge
    // is 100 + 400 - 200 = 300; without a parent the default geometry stays.
    if (parent)
        setGeometry(parent->x() + parent->width() / 2 - 200, parent->y() + parent->height() / 2 - 190, 400,
                    380);
    m_pDiagUtils = workbench->GetDiagUtils();

    auto* layout = new QVBoxLayout(this);
    m_pTabs = new QTabWidget(this);
    m_pTabs->setObjectName(QStringLiteral("tabWidget"));
    m_pTabs->setUsesScrollButtons(false);
    // The order of the tabs fixes the indexes used by applyTab, m_changed and every range check: 0
    // is points per second, 1 is precision orient.
    m_pPointsPage = new CPointsPerSecondWidget(workbench, this, nullptr);
    m_pTabs->addTab(m_pPointsPage, tr("Points Per Second"));
    m_pPrecisionPage = new CPrecisionPointsOptWidget(workbench, this, nullptr);
    m_pTabs->addTab(m_pPrecisionPage, tr("Precision Orient"));
    auto* buttons = NamedButtonBox(this, QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                             QDialogButtonBox::Apply | QDialogButtonBox::Help);
    m_pOk = buttons->button(QDialogButtonBox::Ok);
    m_pCancel = buttons->button(QDialogButtonBox::Cancel);
    m_pApply = buttons->button(QDialogButtonBox::Apply);
    m_pHelp = buttons->button(QDialogButtonBox::Help);
    // Apply stays disabled until a page reports an edit through applyButtonEnabled.
    m_pApply->setEnabled(false);
    layout->addWidget(m_pTabs);
    layout->addSpacerItem(new QSpacerItem(40, 10, QSizePolicy::Expanding, QSizePolicy::Maximum));
    layout->addWidget(buttons);

    setWindowTitle(tr("Edit Advanced Didir Settings"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The dialog deletes itself when closed, so no pointer to it may be kept past close; Cancel
    // only closes, which drops edits not yet applied.
    setAttribute(Qt::WA_DeleteOnClose);

    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pOk, &QPushButton::clicked, this, &CAdvancedDidirSettingsDlg::okBtnClicked);
    connect(m_pApply, &QPushButton::clicked, this, &CAdvancedDidirSettingsDlg::applyBtnClicked);
    connect(m_pHelp, &QPushButton::clicked, this, &CAdvancedDidirSettingsDlg::launchHelpPage);
    // currentChanged keeps m_nCurrentTab in step with the visible page, which decides which flag
    // an edit sets and which page Apply writes.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CAdvancedDidirSettingsDlg::tabWidgetChanged);
}

int CAdvancedDidirSettingsDlg::HeldPointsPerSecond() const
{
    // The held value comes from the last slider release or Default press, or else from the read
    // made when the page was built.
    return m_pPointsPage->HeldValue();
}

void CAdvancedDidirSettingsDlg::applyTab(int index)
{
    // Any other index, such as the -1 a tab widget reports once it has no tabs, writes nothing.
    if (index == 0)
        m_pPointsPage->applySetting();
    else if (index == 1)
        m_pPrecisionPage->applySetting();
}

void CAdvancedDidirSettingsDlg::applyButtonEnabled()
{
    // Credits the edit to the visible tab; the bounds check keeps an index of -1 from writing
    // outside the two-entry array.
    m_pApply->setEnabled(true);
    if (m_nCurrentTab >= 0 && m_nCurrentTab < 2)
        m_changed[m_nCurrentTab] = true;
}

void CAdvancedDidirSettingsDlg::tabWidgetChanged(int index)
{
    m_nCurrentTab = index;
    // Example: edit tab 0, switch to tab 1 and Apply greys out; switch back and it is enabled
    // again because m_changed[0] is still true.
    m_pApply->setEnabled(index >= 0 && index < 2 && m_changed[index]);
}

void CAdvancedDidirSettingsDlg::applyBtnClicked()
{
    // Only the visible page is written; an edit on the other tab keeps its flag until Ok, or until
    // Apply is pressed while that tab is on show.
    applyTab(m_nCurrentTab);
    if (m_nCurrentTab >= 0 && m_nCurrentTab < 2)
        m_changed[m_nCurrentTab] = false;
    m_pApply->setEnabled(false);
}

void CAdvancedDidirSettingsDlg::okBtnClicked()
{
    // Ok writes both pages even without edits, so the precision page always resends its check
    // state, while the points page still skips a held value outside its range.
    applyTab(0);
    applyTab(1);
    close();
}

void CAdvancedDidirSettingsDlg::launchHelpPage()
{
    // Help opens only when the workbench supplied its utilities object.
    if (m_pDiagUtils)
        LaunchWarnings::OpenHelp(this);
}

// The board and its controller model are read once here; m_model picks the points-per-second
// generation for every later call, so the page keeps working against that model.
CPointsPerSecondWidget::CPointsPerSecondWidget(CVXDiagWorkbench* workbench, CAdvancedDidirSettingsDlg* dialog,
                                               QWidget* parent)
    : QWidget(parent), m_pWorkbench(workbench), m_pSettingsSDK(workbench->GetDidirSettingsSDK()),
      m_nDidir(workbench->GetCurrentDidir()), m_model(m_pSettingsSDK->GetControllerModel(m_nDidir)),
      m_ui(new Ui::CPointsPerSecondWidget)
{
    m_ui->setupUi(this);
    // The generation gives this model's setting id, group title, slider range and default.
    const PointsPerSecondGeneration& generation = PointsPerSecondGenerationOf(m_model);
    m_nHeldValue = m_pSettingsSDK->GetDidirSetting(generation.settingId, m_nDidir);
    m_ui->generationGroup->setTitle(tr(generation.title));
    m_ui->pointsSlider->setRange(generation.minimum, generation.maximum);
    // QSlider clamps to its range, so the slider may show a bounded value while m_nHeldValue keeps
    // the raw read until the user picks one.
    m_ui->pointsSlider->setValue(m_nHeldValue);
    m_ui->pointsSlider->setSingleStep(1);

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The held value follows the slider only when a drag ends, through sliderReleased, not on
    // every change of its value.
    connect(m_ui->pointsSlider, &QSlider::sliderReleased, this, &CPointsPerSecondWidget::changePPSSetting);
    connect(m_ui->defaultButton, &QPushButton::clicked, this, &CPointsPerSecondWidget::setPPSDefault);
    // Each change of the held value asks the dialog to enable Apply and mark the visible tab.
    connect(this, &CPointsPerSecondWidget::pointsPerSecondValueChanged, dialog,
            &CAdvancedDidirSettingsDlg::applyButtonEnabled);
}

CPointsPerSecondWidget::~CPointsPerSecondWidget() = default;

void CPointsPerSecondWidget::changePPSSetting()
{
    m_nHeldValue = m_ui->pointsSlider->value();
    emit pointsPerSecondValueChanged();
}

void CPointsPerSecondWidget::setPPSDefault()
{
    // Default takes the generation's default for this model, moves the slider to it and counts as
    // an edit, just as a drag does.
    m_nHeldValue = PointsPerSecondGenerationOf(m_model).defaultValue;
    m_ui->pointsSlider->setValue(m_nHeldValue);
    emit pointsPerSecondValueChanged();
}

void CPointsPerSecondWidget::applySetting()
{
    const PointsPerSecondGeneration& generation = PointsPerSecondGenerationOf(m_model);
    // A value the controller never reported (a read without an answer holds
    // 0) is not sent: the board keeps its own until the user picks one.
    if (!generation.Holds(m_nHeldValue))
        return;
    // Sent under the generation's setting id to the board read when the page was built.
    m_pSettingsSDK->SetDidirSetting(generation.settingId, m_nDidir, m_nHeldValue);
}

CPrecisionPointsOptWidget::CPrecisionPointsOptWidget(CVXDiagWorkbench* workbench,
                                                     CAdvancedDidirSettingsDlg* dialog, QWidget* parent)
    : QWidget(parent), m_pWorkbench(workbench), m_pSettingsSDK(workbench->GetDidirSettingsSDK()),
      m_nDidir(workbench->GetCurrentDidir()), m_ui(new Ui::CPrecisionPointsOptWidget)
{
    m_ui->setupUi(this);
    // The check box starts from the board's current allow state.
    m_ui->allow80PointCheck->setChecked(m_pSettingsSDK->GetAllow80PointOrient(m_nDidir));
    // clicked fires only for user toggles, not for the setChecked above, so building the page
    // marks nothing as changed.
    connect(m_ui->allow80PointCheck, &QCheckBox::clicked, dialog,
            &CAdvancedDidirSettingsDlg::applyButtonEnabled);
}

CPrecisionPointsOptWidget::~CPrecisionPointsOptWidget() = default;

void CPrecisionPointsOptWidget::applySetting()
{
    // Both states are written on every apply; clearing the box also calls SetDidirValue9 with 1
    // right after the option is turned off.
    if (m_ui->allow80PointCheck->isChecked())
        m_pSettingsSDK->SetAllow80PointOrient(m_nDidir, true);
    else
    {
        m_pSettingsSDK->SetAllow80PointOrient(m_nDidir, false);
        m_pSettingsSDK->SetDidirValue9(m_nDidir, 1);
    }
}

} // namespace vxdiag
