// The diagnostics facade of the board-service client: camera registers,
// firmware versions and checksums, controller commands, the service log and
// logging mask, the projector panel and the usage monitor. Answers to the
// asynchronous requests arrive as diagnostics events.
#pragma once

#include "didir/client/VXSDKEventHandlers.h"
#include "didir/client/VXTraceRequest.h"
#include "didir/records/VXEdgeOrientPoints.h"
#include "didir/records/VXOrientData.h"

class CVXSDK2;
class CVXSDKInternal;

class CVXSDK2Diag
{
public:
    // On the client of `sdk`, or with null on a use of the shared client.
    explicit CVXSDK2Diag(CVXSDK2* sdk);
    virtual ~CVXSDK2Diag();
    CVXSDK2Diag(const CVXSDK2Diag&) = delete;
    CVXSDK2Diag& operator=(const CVXSDK2Diag&) = delete;

    void SetEventHandler(CVXSDK2DiagEventHandler* handler);
    void RequestCameraRegisters(int board);
    void RequestCameraSerialNumbers(int board, int part);
    void RequestVistrelFwVersions(int board, int part);
    void RequestVistrelFwChecksums(int board, int part);
    void RequestGBarFwVersions(int board, int component);
    void RequestGBarFwChecksums(int board);
    void SendControllerCommand(int board, unsigned char b1, unsigned char b2, unsigned char b3,
                               unsigned char b4);
    // Text results are new arrays the caller frees with delete[].
    void GetServiceLogFile(wchar_t** path);
    void GetServiceLogFile(char** path);
    void ClearMessageLog();
    int GetLoggingMask();
    void SetLoggingMask(int mask);
    void SendReportFolder(const wchar_t* folder);
    void SendReportFolder(const char* folder);
    void QueryGlowbar(int item, int board);
    void SendGlowbarCommand(int command, int board, int value);
    int GetGlowbarSetting(int setting, int board);
    void EnableUsageMonitor(int enable);
    int IsUsageMonitorEnabled();
    void SetUsageLogFile(const wchar_t* path);
    void SetUsageLogFile(const char* path);
    void GetUsageLogFile(wchar_t** path);
    void GetUsageLogFile(char** path);
    void SendUsageLogCommand(int command);
    void SendDiagMessage60(int a, int b, int c, bool flag, const wchar_t* text);
    void SendDiagMessage60(int a, int b, int c, bool flag, const char* text);
    void SendDiagMessage64(long value);
    void SendDiagMessage65(long value);
    void SendDiagMessage68(int a, int b);
    void SendDiagMessage70(long value);
    void SendDiagMessage86(int value);
    void SendDiagMessage97(int a, int b);
    void SendDiagMessage105(long value);
    void SendDiagMessage121(int value);
    void SendDiagMessage124(long value);
    void SendDiagMessage125(int value);
    void SendDiagMessage127(long value);
    void SendDiagMessage128(int value, unsigned char b1, unsigned char b2, unsigned char b3, unsigned char b4,
                            unsigned char b5);
    void SendDiagMessage131(long value);
    void SendDiagMessage132(long value);
    void SendDiagMessage133(long value);
    void SendDiagMessage134(long value);
    void SendDiagMessage138(int a, int b);
    void SendDiagMessage139(int a, int b);

private:
    CVXSDKInternal* m_internal = nullptr;
    bool m_ownsSharedClient = false;
};
