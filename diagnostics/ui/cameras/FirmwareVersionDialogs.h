// Firmware versions, checksums and serial numbers: of the pen display's
// master and two cameras, and of the camera board's master, its four
// cameras and the projector control panel. Both poll with a timer and show
// the answers the event bridge delivers; texts and byte blocks are copied
// during the slot, never read past their given length.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/core/PollSequences.h"

#include <QDialog>

#include <array>
#include <memory>

class CVXSDK2Diag;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vxdiag
{

class CQtPollTimer;
class CVXDiagWorkbench;
class CVXSDK2AllHandlerImp;

class CQL770VersionDlg : public QDialog
{
    Q_OBJECT

public:
    CQL770VersionDlg(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CQL770VersionDlg() override;

    // Master: the three versions, the three checksums (application, boot
    // loader, manufacturing) and the serial number.
    enum MasterField
    {
        AppVersion,
        BootVersion,
        MfgVersion,
        AppChecksum,
        BootChecksum,
        MfgChecksum,
        MasterSerial,
        MasterFieldCount
    };
    QString MasterText(int field) const;
    QString CameraChecksumText(int camera) const;
    QString CameraSerialText(int camera) const;

public slots:
    void updateValues();
    void getAllItems();
    void setQL770FwVersions(int part, unsigned char kind, int first, int second);
    void setQL770MasterFwChecksums(int part, unsigned char kind, ulong checksum);
    void setQL770CamFwChecksums(int code, unsigned char* data, int length);
    void setQL770CamSerialNumsA(int part, char* text, int length);

private:
    void send(const PollRequest& request);

    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2Diag* m_pDiagSDK = nullptr;
    CVXSDK2AllHandlerImp* m_pBridge = nullptr;
    bool m_bConnected = false;
    int m_nDidir = 0;
    std::array<std::array<int, 4>, 3> m_versions{};
    std::unique_ptr<CQtPollTimer> m_pTimer;
    std::unique_ptr<CMasterVersionPoll> m_pPoll;
    std::array<QLineEdit*, MasterFieldCount> m_master{};
    std::array<QLineEdit*, 2> m_cameraChecksum{};
    std::array<QLineEdit*, 2> m_cameraSerial{};
    QPushButton* m_pUpdate;
};

class CVistrelVersionDialog : public QDialog
{
    Q_OBJECT

public:
    CVistrelVersionDialog(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CVistrelVersionDialog() override;

    // Rows: 0 the master, 1-4 cameras 0-3. Columns: application, boot
    // loader and manufacturing version, application and boot loader
    // checksum, serial number.
    enum Column
    {
        AppVersion,
        BootVersion,
        MfgVersion,
        AppChecksum,
        BootChecksum,
        Serial,
        ColumnCount
    };
    static int RowOfPart(int part);
    QString ValueText(int row, int column) const;
    // The row's heading and its fields.
    bool IsRowEnabled(int row) const;
    // The control panel: application and boot loader version, application
    // and boot loader checksum.
    QString PanelText(int field) const;
    // The request groups: control panel, versions, checksums, serial
    // numbers.
    void SetGroupChecked(int group, bool checked);

public slots:
    void updateValues();
    void getAllItems();
    void setVistrelFwVersions(int part, unsigned char kind, int first, int second);
    void setVistrelFwChecksums(int part, unsigned char kind, ulong checksum);
    void setVistrelCamSerialNumsA(int part, char* text, int length);
    void setGBarFwVersions(unsigned char kind, int first, int second);
    void setGBarFwChecksums(unsigned char kind, ulong checksum);

private:
    void EnableCameras(int type);
    void send(const PollRequest& request);

    CVXDiagWorkbench* m_pWorkbench;
    CVXSDK2Diag* m_pDiagSDK = nullptr;
    CVXSDK2AllHandlerImp* m_pBridge = nullptr;
    bool m_bConnected = false;
    int m_nDidir = 0;
    int m_nSystemType;
    std::array<std::array<std::array<int, 4>, 3>, 5> m_versions{};
    std::unique_ptr<CQtPollTimer> m_pTimer;
    std::unique_ptr<CCameraVersionPoll> m_pPoll;
    std::array<std::array<QLineEdit*, ColumnCount>, 5> m_table{};
    std::array<QLabel*, 5> m_headings{};
    std::array<QLineEdit*, 4> m_panel{};
    std::array<QCheckBox*, 4> m_groups{};
    QPushButton* m_pUpdate;
};

} // namespace vxdiag
