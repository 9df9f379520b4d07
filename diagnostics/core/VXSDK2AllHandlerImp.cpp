/*
 * Turns the SDK's handler callbacks into Qt signals, one signal per callback carrying the
 * callback's values. The pen-status, XY, status-change, message and test callbacks are forwarded
 * for any board. The others carry a board number and are forwarded only when it matches the one
 * the current-board function returns, and their signals leave the board out.
 */
#include "diagnostics/core/VXSDK2AllHandlerImp.h"

namespace vxdiag
{

CVXSDK2AllHandlerImp::CVXSDK2AllHandlerImp(std::function<int()> currentDidir)
    : m_currentDidir(std::move(currentDidir))
{
}

CVXSDK2AllHandlerImp::~CVXSDK2AllHandlerImp() = default;

// Without a current-board function, nothing board-filtered is forwarded; the function is called
// anew for each callback, so a board switch takes effect at once.
bool CVXSDK2AllHandlerImp::isCurrent(int board) const
{
    return m_currentDidir && board == m_currentDidir();
}

void CVXSDK2AllHandlerImp::OnXYNonProjectedDown(int x, int y, int value3, int value4)
{
    emit XYNonProjectedDownReceived(x, y, value3, value4);
}

void CVXSDK2AllHandlerImp::OnXYNonProjectedMove(int x, int y, int value3, int value4)
{
    emit XYNonProjectedMoveReceived(x, y, value3, value4);
}

// All three tool kinds emit the same signal with only the board, so receivers cannot tell the
// kinds apart.
void CVXSDK2AllHandlerImp::OnToolKind0(int board)
{
    emit penStatusReceived(board);
}

void CVXSDK2AllHandlerImp::OnToolKind1(int board)
{
    emit penStatusReceived(board);
}

void CVXSDK2AllHandlerImp::OnToolKind2(int board)
{
    emit penStatusReceived(board);
}

void CVXSDK2AllHandlerImp::OnDidirStatusChanged()
{
    emit didirStatusChanged();
}

// Answers true after emitting, whether or not anything is connected.
bool CVXSDK2AllHandlerImp::OnMessageReceived()
{
    emit messageReceived();
    return true;
}

void CVXSDK2AllHandlerImp::On3CameraSupportMode(int board, bool enabled)
{
    if (isCurrent(board))
        emit VXSDK3CameraSupportModeReceived(enabled);
}

void CVXSDK2AllHandlerImp::OnRowDelay(int board, int camera, int value)
{
    if (isCurrent(board))
        emit RowDelayReceived(camera, value);
}

void CVXSDK2AllHandlerImp::OnFrameDelay(int board, int camera, int value)
{
    if (isCurrent(board))
        emit FrameDelayReceived(camera, value);
}

void CVXSDK2AllHandlerImp::OnStartCol(int board, int camera, int value)
{
    if (isCurrent(board))
        emit StartColReceived(camera, value);
}

void CVXSDK2AllHandlerImp::OnStartRow(int board, int camera, int value)
{
    if (isCurrent(board))
        emit StartRowReceived(camera, value);
}

void CVXSDK2AllHandlerImp::OnAtodGain(int board, unsigned char camera, unsigned char value1,
                                      unsigned char value2)
{
    // The camera byte is widened to int, while the two values go on as unsigned bytes.
    if (isCurrent(board))
        emit AtodGainReceived(int(camera), value1, value2);
}

void CVXSDK2AllHandlerImp::OnRowIntegration(int board, int camera, int value)
{
    if (isCurrent(board))
        emit RowIntegrationReceived(camera, value);
}

void CVXSDK2AllHandlerImp::OnVistrelCamSerialNumsA(int board, int part, const char* text, int size)
{
    // The const is cast away only to fit the signal's char* parameter; the pointer and size go on
    // as given, and the text is not copied here.
    if (isCurrent(board))
        emit VistrelCamSerialNumsAReceived(part, const_cast<char*>(text), size);
}

void CVXSDK2AllHandlerImp::OnVistrelFwVersions(int board, int part, unsigned char kind, int value1,
                                               int value2)
{
    if (isCurrent(board))
        emit VistrelFwVersionsReceived(part, kind, value1, value2);
}

void CVXSDK2AllHandlerImp::OnVistrelFwChecksums(int board, int part, unsigned char kind,
                                                unsigned long checksum)
{
    if (isCurrent(board))
        emit VistrelFwChecksumsReceived(part, kind, checksum);
}

void CVXSDK2AllHandlerImp::OnGBarFwVersions(int board, unsigned char kind, int value1, int value2)
{
    if (isCurrent(board))
        emit GBarFwVersionsReceived(kind, value1, value2);
}

void CVXSDK2AllHandlerImp::OnGBarFwChecksums(int board, unsigned char kind, unsigned long checksum)
{
    if (isCurrent(board))
        emit GBarFwChecksumsReceived(kind, checksum);
}

void CVXSDK2AllHandlerImp::OnRawDataFromController(int board, int kind, unsigned char* data, int length)
{
    if (isCurrent(board))
        emit RawDataFromControllerReceived(kind, data, length);
}

// Forwarded whichever board is current, like the other unfiltered callbacks.
void CVXSDK2AllHandlerImp::OnDidirTestMessage(int value1, int value2)
{
    emit DidirTestMsgReceived(value1, value2);
}

} // namespace vxdiag
