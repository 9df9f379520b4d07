// The one implementation of the board-service client's five callback
// interfaces in the diagnostics program. It turns the callbacks the program
// cares about into Qt signals, drops those about another board than the
// current one, and defers dispatching: OnMessageReceived (on the client's
// receiving thread) only emits messageReceived() and returns true, and the
// receiver of that signal runs ProcessMessages on the GUI thread, where every
// other callback then runs. Pointers carried by signals are valid only while
// the signal is delivered.
//
// Thread: callbacks on the GUI thread, OnMessageReceived on any thread.
#pragma once

#include "didir/client/VXSDKEventHandlers.h"

#include <QObject>

#include <functional>

namespace vxdiag
{

class CVXSDK2AllHandlerImp : public QObject,
                             public CVXSDK2EventHandler,
                             public CVXSDK2DidirSettingsEventHandler,
                             public CVXSDK2DiagEventHandler,
                             public CVXSDK2AdvancedEventHandler,
                             public CVXSDK2TestEventHandler
{
    Q_OBJECT

public:
    // currentDidir: the board selected in the window (asked at each
    // callback that carries a board number).
    explicit CVXSDK2AllHandlerImp(std::function<int()> currentDidir);
    ~CVXSDK2AllHandlerImp() override;

    // General.
    void OnXYNonProjectedDown(int x, int y, int value3, int value4) override;
    void OnXYNonProjectedMove(int x, int y, int value3, int value4) override;
    void OnToolKind0(int board) override;
    void OnToolKind1(int board) override;
    void OnToolKind2(int board) override;
    void OnDidirStatusChanged() override;
    bool OnMessageReceived() override;
    // Board settings.
    void On3CameraSupportMode(int board, bool enabled) override;
    // Diagnostics.
    void OnRowDelay(int board, int camera, int value) override;
    void OnFrameDelay(int board, int camera, int value) override;
    void OnStartCol(int board, int camera, int value) override;
    void OnStartRow(int board, int camera, int value) override;
    void OnAtodGain(int board, unsigned char camera, unsigned char value1, unsigned char value2) override;
    void OnRowIntegration(int board, int camera, int value) override;
    void OnVistrelCamSerialNumsA(int board, int part, const char* text, int size) override;
    void OnVistrelFwVersions(int board, int part, unsigned char kind, int value1, int value2) override;
    void OnVistrelFwChecksums(int board, int part, unsigned char kind, unsigned long checksum) override;
    void OnGBarFwVersions(int board, unsigned char kind, int value1, int value2) override;
    void OnGBarFwChecksums(int board, unsigned char kind, unsigned long checksum) override;
    // Advanced.
    void OnRawDataFromController(int board, int kind, unsigned char* data, int length) override;
    // Test.
    void OnDidirTestMessage(int value1, int value2) override;

signals:
    void messageReceived();
    void didirStatusChanged();
    void penStatusReceived(int board);
    void XYNonProjectedDownReceived(int x, int y, int value3, int value4);
    void XYNonProjectedMoveReceived(int x, int y, int value3, int value4);
    void VXSDK3CameraSupportModeReceived(bool enabled);
    void VistrelFwVersionsReceived(int part, unsigned char kind, int value1, int value2);
    void VistrelFwChecksumsReceived(int part, unsigned char kind, ulong checksum);
    void VistrelCamSerialNumsAReceived(int part, char* text, int size);
    void GBarFwVersionsReceived(unsigned char kind, int value1, int value2);
    void GBarFwChecksumsReceived(unsigned char kind, ulong checksum);
    void RowDelayReceived(int camera, int value);
    void FrameDelayReceived(int camera, int value);
    void StartColReceived(int camera, int value);
    void StartRowReceived(int camera, int value);
    void AtodGainReceived(int camera, unsigned char value1, unsigned char value2);
    void RowIntegrationReceived(int camera, int value);
    void RawDataFromControllerReceived(int kind, unsigned char* data, int length);
    void DidirTestMsgReceived(int value1, int value2);

private:
    bool isCurrent(int board) const;

    std::function<int()> m_currentDidir;
};

} // namespace vxdiag
