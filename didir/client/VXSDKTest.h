// The test facade of the board-service client: test messages to a board and
// raw bytes to its controller. Raw answers reach the advanced handler.
#pragma once

#include "didir/client/VXSDKEventHandlers.h"
#include "didir/client/VXTraceRequest.h"
#include "didir/records/VXEdgeOrientPoints.h"
#include "didir/records/VXOrientData.h"

class CVXSDK2;
class CVXSDKInternal;

class CVXSDK2Test
{
public:
    // On the client of `sdk`, or with null on a use of the shared client.
    explicit CVXSDK2Test(CVXSDK2* sdk);
    virtual ~CVXSDK2Test();
    CVXSDK2Test(const CVXSDK2Test&) = delete;
    CVXSDK2Test& operator=(const CVXSDK2Test&) = delete;

    void SetEventHandler(CVXSDK2TestEventHandler* handler);
    void SendTestMessage(int board, int code, int value);
    // Sends a copy of `length` bytes; the buffer may be reused at once.
    void SendRawDataToController(int board, int kind, unsigned char* data, int length);

private:
    CVXSDKInternal* m_internal = nullptr;
    bool m_ownsSharedClient = false;
};
