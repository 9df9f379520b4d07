// The general facade of the board-service client: registers the general
// event handler, drains the message queue on the caller's thread and answers
// questions about boards, tools and windows, mostly from the client's cached
// state. Reports no errors: sends are dropped while disconnected, blocking
// requests return their defaults.
#pragma once

#include "didir/client/VXSDKEventHandlers.h"
#include "didir/client/VXTraceRequest.h"

class CVXSDKInternal;

class CVXSDK2
{
public:
    // true: a private client of its own; false: the process-wide one.
    explicit CVXSDK2(bool ownClient);
    virtual ~CVXSDK2();
    CVXSDK2(const CVXSDK2&) = delete;
    CVXSDK2& operator=(const CVXSDK2&) = delete;

    CVXSDKInternal* GetInternal() const { return m_client; }

    void SetEventHandler(CVXSDK2EventHandler* handler);
    void AttachWindow(const CVXTraceRequest& window, bool flag);
    void DetachWindow(const CVXTraceRequest& window);
    CVXTraceRequest GetSecondaryWindow();
    int ProcessMessages();

    int GetToolType(unsigned char didir);
    int GetToolColor(unsigned char didir);
    float GetToolValue5(unsigned char didir);
    int GetToolValue4(unsigned char didir);
    float GetToolValue6(unsigned char didir);
    int GetToolWidth(unsigned char didir);
    const wchar_t* GetToolDescription(unsigned char didir);
    const char* GetToolDescriptionA(unsigned char didir);

    void SetClientFlag(bool flag);
    void SendWindowCommand21(const CVXTraceRequest& window, int first, int second);
    bool HasStateZeroBoards();
    int GetStateZeroDidirCount();
    static int ToDidirId(int value) { return value & 0xFF; }
    int GetProjectedMode(int didir);
    bool RequestValues6(int* v1, int* v2, int* v3, int* v4);
    int RequestValue22();
    void SendCommand24();
    int GetDidirCount();

private:
    CVXSDKInternal* m_client = nullptr;
    bool m_ownsClient = false;
};

// Copies a wide string with its terminator; the caller provides room.
void VXSDKStrCopy(wchar_t* destination, const wchar_t* source);
// Characters before the terminator.
int VXSDKStrLen(const wchar_t* text);
