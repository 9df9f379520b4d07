/*
 * Forwards every test call to an internal client: the one of the given SDK object, or, when none
 * is given, the shared client fetched for DidirClientId, which the destructor then releases.
 */
#include "didir/client/VXSDKTest.h"

#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKInternal.h"

CVXSDK2Test::CVXSDK2Test(CVXSDK2* sdk)
{
    if (sdk)
        m_internal = sdk->GetInternal();
    else
    {
        m_internal = CVXSDKInternal::GetSharedInstance(DidirClientId);
        // Only this branch took a use of the shared client, so only it releases one.
        m_ownsSharedClient = true;
    }
}

CVXSDK2Test::~CVXSDK2Test()
{
    if (m_internal && m_ownsSharedClient)
        CVXSDKInternal::ReleaseSharedInstance();
    m_internal = nullptr;
}

void CVXSDK2Test::SetEventHandler(CVXSDK2TestEventHandler* handler)
{
    m_internal->SetTestEventHandler(handler);
}

void CVXSDK2Test::SendTestMessage(int board, int code, int value)
{
    m_internal->SendTestMessage(board, code, value);
}

void CVXSDK2Test::SendRawDataToController(int board, int kind, unsigned char* data, int length)
{
    m_internal->SendRawDataToController(board, kind, data, length);
}
