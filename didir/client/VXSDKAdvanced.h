// The advanced facade of the board-service client: connection state, board
// states and controller models from the cached board list, the pen
// indicator, and further service messages. Every method forwards to the
// client member of the same name.
#pragma once

#include "didir/client/VXSDKEventHandlers.h"
#include "didir/client/VXTraceRequest.h"
#include "didir/records/VXEdgeOrientPoints.h"
#include "didir/records/VXOrientData.h"

class CVXSDK2;
class CVXSDKInternal;

class CVXSDK2Advanced
{
public:
    // On the client of `sdk`, or with null on a use of the shared client.
    explicit CVXSDK2Advanced(CVXSDK2* sdk);
    virtual ~CVXSDK2Advanced();
    CVXSDK2Advanced(const CVXSDK2Advanced&) = delete;
    CVXSDK2Advanced& operator=(const CVXSDK2Advanced&) = delete;

    void SetEventHandler(CVXSDK2AdvancedEventHandler* handler);
    bool IsConnected();
    int GetDidirState(int board);
    bool IsVistrelController(int board);
    bool IsQL770Controller(int board);
    int GetPenIndicator(unsigned char board);
    int ProcessMessages(int count);
    void SetToolXml(const wchar_t* xml);
    void SetToolXml(const char* xml);
    // The array belongs to the client (valid until the next non-empty list).
    int GetServiceWindowList(CVXTraceRequest** windows);
    void SendAdvancedMessage130(int value);
    void SendAdvancedMessage161(int value, bool flag);
    void SendAdvancedMessage92();
    void SendAdvancedMessage96(int value);
    void SendAdvancedMessage55(long value);
    void SendAdvancedMessage56(long value);
    int RequestAdvancedValue94();
    bool RequestAdvancedFlag18(const wchar_t* text, bool flag);
    bool RequestAdvancedFlag18(const char* text, bool flag);
    int RequestAdvancedValue207(int value, const wchar_t* text);
    int RequestAdvancedValue207(int value, const char* text);

private:
    CVXSDKInternal* m_internal = nullptr;
    bool m_ownsSharedClient = false;
};
