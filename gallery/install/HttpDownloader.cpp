/*
 * Implements the synchronous download. QtDownloader configures a lazily created CHttpTransfer from
 * the connection record's proxy, credentials and limits, runs Get, then copies back the status,
 * the error text and the proxy credentials that worked. Transfer progress goes to the record as
 * int byte counts and, in whole-percent steps, to an optional callback. DownloadUrlToFile builds a
 * ConnectionInfo routed to a proxy observer and runs a fresh downloader for a single call.
 */
#include "gallery/install/HttpDownloader.h"

#include "platform/core/TerminalText.h"
#include "platform/core/WinTypes.h"
#include "platform/services/HttpTransfer.h"

#include <QByteArray>
#include <QString>

#include <climits>
#include <cstdio>

namespace gallery
{

namespace
{

// Breaks the build if the default limits of DownloadLimits and CHttpTransfer ever differ.
static_assert(DownloadLimits().inactivityLimitMs == CHttpTransfer::DefaultInactivityLimitMs &&
                  DownloadLimits().rateWindowMs == CHttpTransfer::DefaultRateWindowMs,
              "a download's default limits are the transfer's");

// Byte counts for the int progress of the connection record: scaled down
// together so that both fit.
void ScaleToInt(int64_t done, int64_t total, int& outDone, int& outTotal)
{
    // A negative (unknown) total is reported as 0.
    if (total < 0)
        total = 0;
    int shift = 0;
    // Both values are shifted by the same amount, so their ratio holds: done 3e9 and total 5e9
    // need a shift of 2, giving 750000000 of 1250000000.
    while ((done >> shift) > INT_MAX || (total >> shift) > INT_MAX)
        ++shift;
    outDone = int(done >> shift);
    outTotal = int(total >> shift);
}

} // namespace

QtDownloader::QtDownloader() = default;

QtDownloader::~QtDownloader() = default;

void QtDownloader::SetPercentProgress(std::function<void(unsigned, unsigned)> progress)
{
    percentProgress = std::move(progress);
}

void QtDownloader::ProxyAuthCanceled()
{
    if (info)
        info->ProxyAuthCanceled();
}

long QtDownloader::Download(const CAtlString& url, const CAtlString& filePath, ConnectionInfoBase* connection)
{
    info = connection;
    statusCode = 0;
    errorText.Empty();

    // Kept across downloads, so a reused downloader keeps its connections open.
    if (!transfer)
        transfer = std::make_unique<CHttpTransfer>();
    const DownloadLimits limits = info ? info->limits : DownloadLimits();
    transfer->SetInactivityLimit(limits.inactivityLimitMs);
    transfer->SetRateWindow(limits.rateWindowMs);
    transfer->SetClock(limits.clock
                           ? CHttpTransfer::Clock([clock = limits.clock]() { return int64_t(clock()); })
                           : CHttpTransfer::Clock());
    // A description read whole has a few minutes unless the limits say
    // otherwise; anything else a deadline by its size.
    transfer->SetDeadline(limits.deadlineMs < 0 && maximumBytes == kMaximumFetchedXmlBytes
                              ? kFetchedXmlDeadlineMs
                              : limits.deadlineMs);
    transfer->SetMaximumBytes(maximumBytes);
    transfer->SetRootFolder(rootFolder);
    // The proxy and the credentials hook are reset first, so nothing from a previous record
    // carries over to a download without info.
    transfer->SetProxy(CHttpTransfer::Proxy());
    transfer->SetCredentialsHook(nullptr);
    if (info)
    {
        CHttpTransfer::Proxy proxy;
        proxy.mode = info->mode == 2 ? CHttpTransfer::ProxyMode::HttpProxy : CHttpTransfer::ProxyMode::Direct;
        proxy.host = info->host;
        proxy.port = info->port;
        proxy.user = info->user;
        proxy.password = info->password;
        transfer->SetProxy(proxy);
        // The hook reads info when it is called; info stays set until Download returns.
        transfer->SetCredentialsHook(
            [this](const CAtlString& host, int port, CAtlString& user, CAtlString& password)
            { return info->ProxyAuthRequired(host, port, user, password); });
    }

    // Local to this call. The hook captures it by reference, which is why the hook is removed
    // right after Get.
    int lastPercent = -1;
    transfer->SetProgressHook(
        [this, &lastPercent](int64_t done, int64_t total)
        {
            int intDone = 0;
            int intTotal = 0;
            ScaleToInt(done, total, intDone, intTotal);
            if (info)
                info->DataReadProgress(intDone, intTotal);
            if (!percentProgress || total <= 0)
                return;
            // Example: 512 of 1024 bytes is 50%. The callback fires only when the percentage
            // changes and stays below 100, so 100 is never sent.
            const int percent = int(double(done) * 100.0 / double(total));
            if (percent != lastPercent && percent < 100)
            {
                lastPercent = percent;
                int64_t d = done;
                int64_t t = total;
                // Halves both values until the total fits an unsigned: a total of 6e9 becomes 3e9,
                // and done is halved along with it.
                while (t > int64_t(UINT_MAX))
                {
                    d >>= 1;
                    t >>= 1;
                }
                percentProgress(unsigned(d), unsigned(t));
            }
        });

    const long result = transfer->Get(url, filePath);
    transfer->SetProgressHook(nullptr);
    statusCode = transfer->GetStatusCode();
    errorText = transfer->GetErrorText();
    // After a refused credentials request (E_ABORT), the record's user and password are left as
    // they were.
    if (info && result != E_ABORT)
    {
        info->user = transfer->GetProxy().user;
        info->password = transfer->GetProxy().password;
    }
    if (result != S_OK && transfer->PathRefused())
    {
        // A link planted in the download folder: said on standard error.
        WriteTerminalLine(TerminalStream::Error, CTerminalLine() << transfer->GetErrorText());
    }
    else if (result != S_OK && transfer->TooLarge() && maximumBytes == kMaximumFetchedXmlBytes)
    {
        // A list that is read whole came larger than its bound: its address,
        // on standard error. (A package beyond its described size is
        // reported by the job that fetched it.)
        WriteTerminalLine(TerminalStream::Error, CTerminalLine() << transfer->GetErrorText());
    }
    else if (result != S_OK && transfer->RequestFailed())
    {
        WriteTerminalLine(TerminalStream::Output, CTerminalLine() << transfer->GetErrorText());
    }
    // Cleared so that ProxyAuthCanceled after the call no longer reaches the caller's record.
    info = nullptr;
    return result;
}

long DownloadUrlToFile(const CAtlString& url, const CAtlString& filePath, IProxyObserver* proxyObserver,
                       const std::function<void(unsigned, unsigned)>& dataProgress, long long maximumBytes,
                       const std::shared_ptr<CHeldFolder>& rootFolder, const DownloadLimits& limits,
                       CAtlString* reason)
{
    ConnectionInfo<IProxyObserver> connection;
    connection.limits = limits;
    connection.observer = proxyObserver;
    if (proxyObserver)
    {
        proxyObserver->GetProxySettings(connection.host, connection.port, connection.user,
                                        connection.password);
        // A non-empty proxy host from the observer selects mode 2; otherwise the connection is
        // direct.
        if (!connection.host.IsEmpty())
            connection.mode = 2;
        connection.onCancel = &IProxyObserver::Cancel;
        connection.onCredentials = &IProxyObserver::GetProxyCredentials;
        connection.onProgress = &IProxyObserver::OnDataReadProgress;
    }
    // A new downloader for each call, so no connection is shared between calls.
    QtDownloader downloader;
    downloader.SetPercentProgress(dataProgress);
    downloader.SetMaximumBytes(maximumBytes);
    downloader.SetRootFolder(rootFolder);
    const long result = downloader.Download(url, filePath, &connection);
    // Filled on success too, with the empty error text.
    if (reason)
        *reason = downloader.GetErrorText();
    return result;
}

} // namespace gallery
