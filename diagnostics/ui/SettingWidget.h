// The framed strip at the top of the diagnostics window: the board table
// (connection icon, name, mode icon), the serial-port buttons, the status
// sentence of the selected board, the projected/non-projected choice and the
// "Orient" button. Choosing a row makes that board the workbench's current
// board; the controls act on the current board through the SDK facades.
// The board records belong to the workbench; the panel keeps a copy of its
// list, taken at each refresh.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/ui/settings/ComPortDlg.h"

#include <QFrame>
#include <QPointer>
#include <QList>
#include <QModelIndex>
#include <QStringList>

#include <memory>

class CVXSDK2Advanced;
class CVXSDK2DidirSettings;
class QItemSelectionModel;
class QStandardItemModel;
class QTimer;
namespace Ui
{
class CVXSettingWidget;
}

namespace vxdiag
{

class CVXDiagDidirProperty;
class CVXDiagUtils;
class CVXDiagWorkbench;

class CVXSettingWidget : public QFrame, public ISerialPortReceiver
{
    Q_OBJECT

public:
    CVXSettingWidget(CVXDiagWorkbench* workbench, QWidget* parent);
    ~CVXSettingWidget() override;

    // Called by the serial port dialog, in this order, with the chosen ports.
    void SetSerialPortList(const QStringList& ports) override;
    void StartDetectingSerialPorts() override;

    int GetCurrentDidir() const { return m_nCurrentDidir; }
    int GetCurrentRow() const { return m_nCurrentRow; }
    QTimer* GetDetectionTimer() const { return m_pDetectionTimer; }
    // The status text of a board state code (any code outside 0-9 gives the
    // undetermined text).
    QString StatusTextForState(int state) const;

public slots:
    void updateListForTableWidget();
    void updateIconForTableWidget();
    void updateDidirSelection(const QModelIndex& current, const QModelIndex& previous);
    void runOrient();
    void changeProjectedMode();
    void launchComPortDlg();
    void removeComPort();
    void detectingSerialPorts();

private:
    enum StatusIndex
    {
        StatusUndetermined = 10,
        StatusNoBoards = 11,
        StatusNotRunning = 12,
    };

    void SelectCurrentDidir();
    void UpdateStatusText();
    void UpdateModeButtons();
    bool takeBoardList(); // steps 2-3 of a refresh: false when nothing is to be shown
    void setModeIcon(int row);
    CVXDiagDidirProperty* currentRecord() const;

    std::unique_ptr<Ui::CVXSettingWidget> m_ui;
    QWidget* m_pParent;
    CVXDiagWorkbench* m_pWorkbench;
    QPointer<CComPortDlg> m_pComPortDlg; // deletes itself on close
    CVXSDK2DidirSettings* m_pDidirSettingsSDK;
    CVXSDK2Advanced* m_pAdvancedSDK;
    CVXDiagUtils* m_pUtils;
    QList<CVXDiagDidirProperty*> m_listDidirProperty;
    int m_nPortCount = 0;
    int m_nDetectionStep = 0;
    QList<int> m_listAnsweredIds;
    QTimer* m_pDetectionTimer = nullptr;
    QStringList m_listPorts;
    QStandardItemModel* m_pModel = nullptr;
    QItemSelectionModel* m_pSelectionModel = nullptr;
    int m_nDidirCount = 0;
    int m_nCurrentDidir = 0;
    int m_nCurrentRow = 0;
    const int m_nControlHeight = 80;
    QStringList m_listStatusTexts;
};

} // namespace vxdiag
