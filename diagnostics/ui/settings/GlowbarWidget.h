// The projector control panel page: query buttons, "Get All Current
// Settings" and the set controls for the projector unit of the board the
// workbench last gave it. Reading the settings applies them to the controls
// with their change signals blocked, so a read never sends a command.
//
// Thread: the GUI thread.
#pragma once

#include <QFrame>

class CVXSDK2Diag;
class QCheckBox;
class QComboBox;
class QSlider;

namespace vxdiag
{

class CVXDiagWorkbench;

class CVXGlowbarWidget : public QFrame
{
    Q_OBJECT

public:
    CVXGlowbarWidget(CVXDiagWorkbench* workbench, QWidget* parent);

    void SetCurrentDidir(int board) { m_nDidir = board; }
    int GetCurrentDidir() const { return m_nDidir; }

public slots:
    void queryPresence();
    void queryChecksum();
    void queryFWVerion();
    void queryHWMod();
    void queryMode();
    void queryBrightness();
    void queryConstrast();
    void queryVolume();
    void queryPower();
    void queryLamp();
    void queryKestrel20Unit();
    void queryOpMode();
    void getAllGBarSettings();
    void changeInputSource(int index);
    void changeOpMode(int index);
    void changeVolume(int value);
    void changeBrightness(int value);
    void changeContrast(int value);
    void setPowerOn();
    void setPowerOff();
    void setPowerToggle();
    void setPowerMute();

private:
    void query(int item);
    void command(int setting, int value);

    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2Diag* m_pDiagSDK;
    int m_nDidir;
    QComboBox* m_pInput;
    QComboBox* m_pOpMode;
    QSlider* m_pVolume;
    QSlider* m_pBrightness;
    QSlider* m_pContrast;
    QCheckBox* m_pMute;
};

} // namespace vxdiag
