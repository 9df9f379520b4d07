/*
 * Builds the general facade on top of one client. The constructor chooses between a private client
 * and a use of the process-wide one, and the destructor gives it back the same way. Every other
 * method forwards to that client, and the tool getters each read one field of the tool state for a
 * board id. Two free helpers wrap the IPC wide-string routines with null checks.
 */
#include "didir/client/VXSDK2.h"

#include "didir/client/VXSDKInternal.h"

#include "ipc/IPCSupport.h"

CVXSDK2::CVXSDK2(bool ownClient) : m_ownsClient(ownClient)
{
    // With true, a new client is made that this object alone owns; with false, a use of the shared
    // instance is taken, which must be balanced by one ReleaseSharedInstance.
    m_client =
        ownClient ? new CVXSDKInternal(DidirClientId) : CVXSDKInternal::GetSharedInstance(DidirClientId);
}

CVXSDK2::~CVXSDK2()
{
    if (m_client)
    {
        // Deleting the shared instance would pull it away from every other user, so in that case
        // only this object's use is released.
        if (m_ownsClient)
            delete m_client;
        else
            CVXSDKInternal::ReleaseSharedInstance();
    }
    m_client = nullptr;
}

void CVXSDK2::SetEventHandler(CVXSDK2EventHandler* handler)
{
    m_client->SetEventHandler(handler);
}

void CVXSDK2::AttachWindow(const CVXTraceRequest& window, bool flag)
{
    m_client->AttachWindow(window, flag);
}

void CVXSDK2::DetachWindow(const CVXTraceRequest& window)
{
    m_client->DetachWindow(window);
}

CVXTraceRequest CVXSDK2::GetSecondaryWindow()
{
    return m_client->GetSecondaryWindow();
}

int CVXSDK2::ProcessMessages()
{
    // Passes -1 as the count, where the advanced facade passes the caller's own count.
    return m_client->ProcessMessages(-1);
}

int CVXSDK2::GetToolType(unsigned char didir)
{
    // Each tool getter calls GetToolState again, so reading several fields means several lookups.
    return m_client->GetToolState(didir).ToolType;
}

int CVXSDK2::GetToolColor(unsigned char didir)
{
    return m_client->GetToolState(didir).Color;
}

float CVXSDK2::GetToolValue5(unsigned char didir)
{
    return m_client->GetToolState(didir).Value5;
}

int CVXSDK2::GetToolValue4(unsigned char didir)
{
    return m_client->GetToolState(didir).Value4;
}

float CVXSDK2::GetToolValue6(unsigned char didir)
{
    return m_client->GetToolState(didir).Value6;
}

int CVXSDK2::GetToolWidth(unsigned char didir)
{
    return m_client->GetToolState(didir).Width;
}

const wchar_t* CVXSDK2::GetToolDescription(unsigned char didir)
{
    return m_client->GetToolDescription(didir);
}

const char* CVXSDK2::GetToolDescriptionA(unsigned char didir)
{
    return m_client->GetToolDescriptionA(didir);
}

void CVXSDK2::SetClientFlag(bool flag)
{
    m_client->SetClientFlag(flag);
}

void CVXSDK2::SendWindowCommand21(const CVXTraceRequest& window, int first, int second)
{
    m_client->SendWindowCommand21(window, first, second);
}

bool CVXSDK2::HasStateZeroBoards()
{
    // True as soon as the count is at least 1.
    return m_client->GetStateZeroDidirCount() > 0;
}

int CVXSDK2::GetStateZeroDidirCount()
{
    return m_client->GetStateZeroDidirCount();
}

int CVXSDK2::GetProjectedMode(int didir)
{
    // ToDidirId keeps only the low 8 bits, so 0x1203 reads board 3. The cached flag is turned into
    // 1 or 0.
    return m_client->GetDidirRecord(ToDidirId(didir)).ProjectedMode ? 1 : 0;
}

bool CVXSDK2::RequestValues6(int* v1, int* v2, int* v3, int* v4)
{
    return m_client->RequestValues6(v1, v2, v3, v4);
}

int CVXSDK2::RequestValue22()
{
    return m_client->RequestValue22();
}

void CVXSDK2::SendCommand24()
{
    m_client->SendCommand24();
}

int CVXSDK2::GetDidirCount()
{
    return m_client->GetDidirCount();
}

void VXSDKStrCopy(wchar_t* destination, const wchar_t* source)
{
    // Copies nothing when either pointer is null, and the destination must have room for the
    // source plus its terminator.
    if (destination && source)
        ipc::IPCWcsCpy(destination, source);
}

int VXSDKStrLen(const wchar_t* text)
{
    // A null string counts as length 0, and the IPC length is narrowed to int.
    return text ? int(ipc::IPCWcsLen(text)) : 0;
}
