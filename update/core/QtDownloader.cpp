#include "update/core/QtDownloader.h"

#include "platform/core/TerminalText.h"
#include "platform/files/FilePath.h"
#include "platform/services/HttpTransfer.h"

#include <QFileInfo>

#include <cstdio>

namespace update
{

long QtDownloader::Download(const CAtlString& url, const CAtlString& localPath, ConnectionInfo& info)
{
    CHttpTransfer transfer;
    CHttpTransfer::Proxy proxy;
    if (info.m_proxyMode == ConnectionInfo::ProxyHttp && !info.m_proxyHost.IsEmpty())
    {
        proxy.mode = CHttpTransfer::ProxyMode::HttpProxy;
        proxy.host = info.m_proxyHost;
        proxy.port = info.m_proxyPort;
        proxy.user = info.m_userName;
        proxy.password = info.m_password;
    }
    transfer.SetProxy(proxy);
    if (info.m_proxyAuthHook)
        transfer.SetCredentialsHook(info.m_proxyAuthHook);
    if (info.m_progressHook)
        transfer.SetProgressHook(info.m_progressHook);
    transfer.SetInactivityLimit(info.m_inactivityLimitMs);
    transfer.SetClock(info.m_clock);
    transfer.SetMaximumBytes(info.m_maximumBytes);
    transfer.SetDeadline(info.m_deadlineMs);

    long result = transfer.Get(url, localPath);
    if (proxy.mode == CHttpTransfer::ProxyMode::HttpProxy)
    {
        info.m_userName = transfer.GetProxy().user;
        info.m_password = transfer.GetProxy().password;
    }
    // The shared transfer leaves an empty file for an empty 200 body: the
    // caller gets nothing, and no file stays behind.
    if (result == 0 && QFileInfo(QString(localPath)).size() == 0)
        result = static_cast<long>(0x80004005L);
    if (result != 0)
    {
        CVeltraFilePath(localPath).Delete();
        // An answer beyond the bound is said, with its address, on standard
        // error: the user learns which address sent too much.
        if (transfer.TooLarge())
            WriteTerminalLine(TerminalStream::Error, CTerminalLine() << transfer.GetErrorText());
        if (info.m_connectionFailedHook)
            info.m_connectionFailedHook(transfer.GetErrorText());
    }
    return result;
}

} // namespace update
