// Read-only viewers of the camera sensor settings: the pen display's two
// cameras (polled register by register, lens parameters from answer 172)
// and the camera board's up to four cameras (one request, typed events).
// Byte blocks from the event bridge are decoded during the slot and only
// the decoded values are kept.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/core/PollSequences.h"

#include <QDialog>

#include <array>
#include <memory>

class CVXSDK2Diag;
class CVXSDK2Test;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vxdiag
{

class CQtPollTimer;
class CVXDiagWorkbench;
class CVXSDK2AllHandlerImp;

class CQL770RegisterDlg : public QDialog
{
    Q_OBJECT

public:
    CQL770RegisterDlg(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CQL770RegisterDlg() override;

    // Sensor fields: Integration Time, Horizontal Blanking, Vertical
    // Blanking, Rows, Columns, Start Column, Start Row; lens fields: the
    // nine parameters in answer order.
    QString SensorText(int camera, int field) const;
    QString LensText(int camera, int field) const;
    CPollSequence& Poll() const { return *m_pPoll; }

public slots:
    void updateValues();
    void getAllItems();
    void processDataFromController(int code, unsigned char* data, int length);

private:
    void RequestSensorRegister(unsigned char item);
    void ShowSensorRegister(unsigned char* data, int length);
    void ShowLensSettings(unsigned char* data, int length);
    void send(const PollRequest& request);

    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2Diag* m_pDiagSDK = nullptr;
    CVXSDK2Test* m_pTestSDK = nullptr;
    CVXSDK2AllHandlerImp* m_pBridge = nullptr;
    bool m_bConnected = false;
    int m_nDidir = 0;
    std::unique_ptr<CQtPollTimer> m_pTimer;
    std::unique_ptr<CSensorRegisterPoll> m_pPoll;
    std::array<std::array<QLineEdit*, 7>, 2> m_sensor{};
    std::array<std::array<QLineEdit*, 9>, 2> m_lens{};
    QPushButton* m_pGetValues;
};

class CVistrelRegisterDlg : public QDialog
{
    Q_OBJECT

public:
    CVistrelRegisterDlg(CVXDiagWorkbench* workbench, QWidget* parent);

    enum Field
    {
        Gain,
        AtoD,
        Integration,
        RowDelay,
        FrameDelay,
        StartCol,
        StartRow,
        FieldCount
    };
    QString ValueText(int camera, int field) const;
    // The camera's box and its fields.
    bool IsCameraEnabled(int camera) const;

public slots:
    void getValue();
    void setRowDelay(int camera, int value);
    void setFrameDelay(int camera, int value);
    void setStartCol(int camera, int value);
    void setStartRow(int camera, int value);
    void setAtodGain(int camera, unsigned char atod, unsigned char gain);
    void setRowIntegration(int camera, int value);

private:
    void EnableCameras(int type);
    void setField(int camera, int field, qint64 value);

    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2Diag* m_pDiagSDK = nullptr;
    CVXSDK2AllHandlerImp* m_pBridge = nullptr;
    bool m_bConnected = false;
    int m_nDidir = 0;
    int m_nSystemType;
    std::array<QGroupBox*, 4> m_boxes{};
    std::array<std::array<QLineEdit*, FieldCount>, 4> m_fields{};
};

} // namespace vxdiag
