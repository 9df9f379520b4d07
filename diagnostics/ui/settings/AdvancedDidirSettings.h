// The advanced board settings: a tabbed dialog with the points-per-second
// page and the precision-orient page of the board selected when it opens.
// Apply applies the page on show, Ok every page; a held points-per-second
// value outside the generation's range (a read that got no answer) is
// never sent.
//
// Thread: the GUI thread.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>

namespace Ui
{
class CPointsPerSecondWidget;
class CPrecisionPointsOptWidget;
} // namespace Ui

class CVXSDK2DidirSettings;
class QPushButton;
class QTabWidget;

namespace vxdiag
{

class CVXDiagUtils;
class CVXDiagWorkbench;
class CPointsPerSecondWidget;
class CPrecisionPointsOptWidget;

class CAdvancedDidirSettingsDlg : public QDialog
{
    Q_OBJECT

public:
    CAdvancedDidirSettingsDlg(CVXDiagWorkbench* workbench, QWidget* parent);

    void applyTab(int index);
    // What applying the points-per-second page would send.
    int HeldPointsPerSecond() const;

public slots:
    void okBtnClicked();
    void applyBtnClicked();
    void applyButtonEnabled();
    void tabWidgetChanged(int index);
    void launchHelpPage();

private:
    CVXDiagWorkbench* m_pWorkbench;
    CVXDiagUtils* m_pDiagUtils;
    CPointsPerSecondWidget* m_pPointsPage;
    CPrecisionPointsOptWidget* m_pPrecisionPage;
    int m_nCurrentTab = 0;
    bool m_changed[2] = {false, false};
    QTabWidget* m_pTabs;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    QPushButton* m_pApply;
    QPushButton* m_pHelp;
};

class CPointsPerSecondWidget : public QWidget
{
    Q_OBJECT

public:
    CPointsPerSecondWidget(CVXDiagWorkbench* workbench, CAdvancedDidirSettingsDlg* dialog, QWidget* parent);
    ~CPointsPerSecondWidget() override;

    void applySetting();
    int HeldValue() const { return m_nHeldValue; }

signals:
    void pointsPerSecondValueChanged();

public slots:
    void changePPSSetting();
    void setPPSDefault();

private:
    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2DidirSettings* m_pSettingsSDK;
    int m_nDidir;
    unsigned char m_model;
    int m_nHeldValue;
    std::unique_ptr<Ui::CPointsPerSecondWidget> m_ui;
};

class CPrecisionPointsOptWidget : public QWidget
{
    Q_OBJECT

public:
    CPrecisionPointsOptWidget(CVXDiagWorkbench* workbench, CAdvancedDidirSettingsDlg* dialog,
                              QWidget* parent);
    ~CPrecisionPointsOptWidget() override;

    void applySetting();

private:
    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2DidirSettings* m_pSettingsSDK;
    int m_nDidir;
    std::unique_ptr<Ui::CPrecisionPointsOptWidget> m_ui;
};

} // namespace vxdiag
