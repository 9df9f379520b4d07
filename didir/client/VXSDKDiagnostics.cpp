/*
 * Gives callers a diagnostics interface that passes every request straight to a `CVXSDKInternal`
 * board-service client. The constructor picks that client: the one belonging to the given
 * `CVXSDK2`, or the process-wide shared client, of which this object then holds one use. The
 * destructor gives that use back. Most methods forward their arguments unchanged to the method of
 * the same name. The numbered `SendDiagMessageNN` methods map onto three generic senders (long,
 * int, two ints) and pass the matching `DidirMsgDiagNN` id. Answers to the requests arrive later
 * through the handler given to `SetEventHandler`.
 */
#include "didir/client/VXSDKDiagnostics.h"

#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKInternal.h"

// A non-null `sdk` lends its client, which this object never releases. A null `sdk` takes one use
// of the shared client, so the facade works without a `CVXSDK2`.
CVXSDK2Diag::CVXSDK2Diag(CVXSDK2* sdk)
{
    if (sdk)
        m_internal = sdk->GetInternal();
    else
    {
        m_internal = CVXSDKInternal::GetSharedInstance(DidirClientId);
        // Only a shared use is released in the destructor; a borrowed client stays with its
        // `CVXSDK2`.
        m_ownsSharedClient = true;
    }
}

CVXSDK2Diag::~CVXSDK2Diag()
{
    // Each shared use taken in the constructor is matched by exactly one release here. The last
    // release deletes the shared client.
    if (m_internal && m_ownsSharedClient)
        CVXSDKInternal::ReleaseSharedInstance();
    m_internal = nullptr;
}

void CVXSDK2Diag::SetEventHandler(CVXSDK2DiagEventHandler* handler)
{
    // The handler is kept on the client, not on this facade, so every facade on the same client
    // shares one diagnostics handler.
    m_internal->SetDiagEventHandler(handler);
}

void CVXSDK2Diag::RequestCameraRegisters(int board)
{
    // Results are not returned here; they come back later as callbacks on the diagnostics event
    // handler.
    m_internal->RequestCameraRegisters(board);
}

void CVXSDK2Diag::RequestCameraSerialNumbers(int board, int part)
{
    m_internal->RequestCameraSerialNumbers(board, part);
}

void CVXSDK2Diag::RequestVistrelFwVersions(int board, int part)
{
    m_internal->RequestVistrelFwVersions(board, part);
}

void CVXSDK2Diag::RequestVistrelFwChecksums(int board, int part)
{
    m_internal->RequestVistrelFwChecksums(board, part);
}

void CVXSDK2Diag::RequestGBarFwVersions(int board, int component)
{
    m_internal->RequestGBarFwVersions(board, component);
}

void CVXSDK2Diag::RequestGBarFwChecksums(int board)
{
    m_internal->RequestGBarFwChecksums(board);
}

void CVXSDK2Diag::SendControllerCommand(int board, unsigned char b1, unsigned char b2, unsigned char b3,
                                        unsigned char b4)
{
    m_internal->SendControllerCommand(board, b1, b2, b3, b4);
}

// The client fills `*path` with a newly allocated string that the caller frees with `delete[]`.
void CVXSDK2Diag::GetServiceLogFile(wchar_t** path)
{
    m_internal->GetServiceLogFile(path);
}

void CVXSDK2Diag::GetServiceLogFile(char** path)
{
    m_internal->GetServiceLogFile(path);
}

void CVXSDK2Diag::ClearMessageLog()
{
    m_internal->ClearMessageLog();
}

int CVXSDK2Diag::GetLoggingMask()
{
    return m_internal->GetLoggingMask();
}

void CVXSDK2Diag::SetLoggingMask(int mask)
{
    m_internal->SetLoggingMask(mask);
}

void CVXSDK2Diag::SendReportFolder(const wchar_t* folder)
{
    m_internal->SendReportFolder(folder);
}

void CVXSDK2Diag::SendReportFolder(const char* folder)
{
    m_internal->SendReportFolder(folder);
}

void CVXSDK2Diag::QueryGlowbar(int item, int board)
{
    m_internal->QueryGlowbar(item, board);
}

void CVXSDK2Diag::SendGlowbarCommand(int command, int board, int value)
{
    m_internal->SendGlowbarCommand(command, board, value);
}

int CVXSDK2Diag::GetGlowbarSetting(int setting, int board)
{
    return m_internal->GetGlowbarSetting(setting, board);
}

void CVXSDK2Diag::EnableUsageMonitor(int enable)
{
    m_internal->EnableUsageMonitor(enable);
}

int CVXSDK2Diag::IsUsageMonitorEnabled()
{
    return m_internal->IsUsageMonitorEnabled();
}

void CVXSDK2Diag::SetUsageLogFile(const wchar_t* path)
{
    m_internal->SetUsageLogFile(path);
}

void CVXSDK2Diag::SetUsageLogFile(const char* path)
{
    m_internal->SetUsageLogFile(path);
}

void CVXSDK2Diag::GetUsageLogFile(wchar_t** path)
{
    m_internal->GetUsageLogFile(path);
}

void CVXSDK2Diag::GetUsageLogFile(char** path)
{
    m_internal->GetUsageLogFile(path);
}

void CVXSDK2Diag::SendUsageLogCommand(int command)
{
    m_internal->SendUsageLogCommand(command);
}

void CVXSDK2Diag::SendDiagMessage60(int a, int b, int c, bool flag, const wchar_t* text)
{
    m_internal->SendDiagMessage60(a, b, c, flag, text);
}

void CVXSDK2Diag::SendDiagMessage60(int a, int b, int c, bool flag, const char* text)
{
    m_internal->SendDiagMessage60(a, b, c, flag, text);
}

// Generic long sender keyed by message id: messages 64, 65, 70, 105, 124, 127 and 131 to 134 all
// take this path.
void CVXSDK2Diag::SendDiagMessage64(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag64, value);
}

void CVXSDK2Diag::SendDiagMessage65(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag65, value);
}

// Generic two-int sender: messages 68, 97, 138 and 139 use it. Messages 86, 121 and 125 use the
// one-int sender.
void CVXSDK2Diag::SendDiagMessage68(int a, int b)
{
    m_internal->SendDiag2Int(DidirMsgDiag68, a, b);
}

void CVXSDK2Diag::SendDiagMessage70(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag70, value);
}

void CVXSDK2Diag::SendDiagMessage86(int value)
{
    m_internal->SendDiagInt(DidirMsgDiag86, value);
}

void CVXSDK2Diag::SendDiagMessage97(int a, int b)
{
    m_internal->SendDiag2Int(DidirMsgDiag97, a, b);
}

void CVXSDK2Diag::SendDiagMessage105(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag105, value);
}

void CVXSDK2Diag::SendDiagMessage121(int value)
{
    m_internal->SendDiagInt(DidirMsgDiag121, value);
}

void CVXSDK2Diag::SendDiagMessage124(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag124, value);
}

void CVXSDK2Diag::SendDiagMessage125(int value)
{
    m_internal->SendDiagInt(DidirMsgDiag125, value);
}

void CVXSDK2Diag::SendDiagMessage127(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag127, value);
}

void CVXSDK2Diag::SendDiagMessage128(int value, unsigned char b1, unsigned char b2, unsigned char b3,
                                     unsigned char b4, unsigned char b5)
{
    // Message 128 carries an int and five bytes, which fit none of the generic senders, so it has
    // its own method on the client.
    m_internal->SendDiagMessage128(value, b1, b2, b3, b4, b5);
}

void CVXSDK2Diag::SendDiagMessage131(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag131, value);
}

void CVXSDK2Diag::SendDiagMessage132(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag132, value);
}

void CVXSDK2Diag::SendDiagMessage133(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag133, value);
}

void CVXSDK2Diag::SendDiagMessage134(long value)
{
    m_internal->SendDiagLong(DidirMsgDiag134, value);
}

void CVXSDK2Diag::SendDiagMessage138(int a, int b)
{
    m_internal->SendDiag2Int(DidirMsgDiag138, a, b);
}

void CVXSDK2Diag::SendDiagMessage139(int a, int b)
{
    m_internal->SendDiag2Int(DidirMsgDiag139, a, b);
}
