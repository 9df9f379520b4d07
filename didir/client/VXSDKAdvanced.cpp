/*
 * Builds the advanced facade on an existing client. The constructor borrows the client of a given
 * CVXSDK2 or takes a use of the shared instance, and the destructor releases only a use it took
 * itself. The other methods forward to the client. The board queries read the cached board record:
 * its state code, or its controller model compared with a fixed code.
 */
#include "didir/client/VXSDKAdvanced.h"

#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKInternal.h"

CVXSDK2Advanced::CVXSDK2Advanced(CVXSDK2* sdk)
{
    // A borrowed client belongs to sdk, so this object must not outlive that CVXSDK2.
    if (sdk)
        m_internal = sdk->GetInternal();
    else
    {
        m_internal = CVXSDKInternal::GetSharedInstance(DidirClientId);
        // Records that this object holds a use of the shared client, so the destructor must
        // release it.
        m_ownsSharedClient = true;
    }
}

CVXSDK2Advanced::~CVXSDK2Advanced()
{
    // Releases only the use taken in the constructor; a client borrowed from a CVXSDK2 is left to
    // that object.
    if (m_internal && m_ownsSharedClient)
        CVXSDKInternal::ReleaseSharedInstance();
    m_internal = nullptr;
}

void CVXSDK2Advanced::SetEventHandler(CVXSDK2AdvancedEventHandler* handler)
{
    m_internal->SetAdvancedEventHandler(handler);
}

bool CVXSDK2Advanced::IsConnected()
{
    return m_internal->IsConnected();
}

int CVXSDK2Advanced::GetDidirState(int board)
{
    // Returns the StateCode from the cached board record, without asking the service.
    return m_internal->GetDidirRecord(board).StateCode;
}

bool CVXSDK2Advanced::IsVistrelController(int board)
{
    // Compares the cached model byte with one fixed code; any other model reads false.
    return m_internal->GetDidirRecord(board).ControllerModel == 139;
}

bool CVXSDK2Advanced::IsQL770Controller(int board)
{
    return m_internal->GetDidirRecord(board).ControllerModel == 142;
}

int CVXSDK2Advanced::GetPenIndicator(unsigned char board)
{
    return m_internal->GetPenIndicator(board);
}

int CVXSDK2Advanced::ProcessMessages(int count)
{
    // The count is passed through unchanged, whereas CVXSDK2::ProcessMessages always passes -1.
    return m_internal->ProcessMessages(count);
}

void CVXSDK2Advanced::SetToolXml(const wchar_t* xml)
{
    m_internal->SetToolXml(xml);
}

void CVXSDK2Advanced::SetToolXml(const char* xml)
{
    m_internal->SetToolXml(xml);
}

int CVXSDK2Advanced::GetServiceWindowList(CVXTraceRequest** windows)
{
    // The array written to windows stays owned by the client.
    return m_internal->GetServiceWindowList(windows);
}

void CVXSDK2Advanced::SendAdvancedMessage130(int value)
{
    m_internal->SendAdvancedMessage130(value);
}

void CVXSDK2Advanced::SendAdvancedMessage161(int value, bool flag)
{
    m_internal->SendAdvancedMessage161(value, flag);
}

void CVXSDK2Advanced::SendAdvancedMessage92()
{
    m_internal->SendAdvancedMessage92();
}

void CVXSDK2Advanced::SendAdvancedMessage96(int value)
{
    m_internal->SendAdvancedMessage96(value);
}

void CVXSDK2Advanced::SendAdvancedMessage55(long value)
{
    m_internal->SendAdvancedMessage55(value);
}

void CVXSDK2Advanced::SendAdvancedMessage56(long value)
{
    m_internal->SendAdvancedMessage56(value);
}

int CVXSDK2Advanced::RequestAdvancedValue94()
{
    return m_internal->RequestAdvancedValue94();
}

bool CVXSDK2Advanced::RequestAdvancedFlag18(const wchar_t* text, bool flag)
{
    return m_internal->RequestAdvancedFlag18(text, flag);
}

bool CVXSDK2Advanced::RequestAdvancedFlag18(const char* text, bool flag)
{
    return m_internal->RequestAdvancedFlag18(text, flag);
}

int CVXSDK2Advanced::RequestAdvancedValue207(int value, const wchar_t* text)
{
    return m_internal->RequestAdvancedValue207(value, text);
}

int CVXSDK2Advanced::RequestAdvancedValue207(int value, const char* text)
{
    return m_internal->RequestAdvancedValue207(value, text);
}
