// Fetching one http or https URL into one local file for the installation
// jobs and the online resources, synchronously on the calling thread (its Qt
// events keep being processed meanwhile), through the proxy of the
// installer's proxy handler.
//
//   ConnectionInfoBase           the proxy of one download and the three
//                                callbacks it makes
//   ConnectionInfo<IProxyObserver>  those callbacks routed to a proxy observer
//   QtDownloader                 one download over Qt Network
//   DownloadUrlToFile            the entry point: proxy and credentials from
//                                the installation's fan-out object
//
// Results: S_OK when the file holds the whole body of a 200 answer; E_FAIL
// for a refused URL (a scheme other than http and https: the file is left
// alone), a failed connection, a TLS error, any status but 200, a body
// shorter than announced, an empty body (an empty file is left), a transfer
// that stayed quiet longer than the inactivity limit, one that brought less
// than 1 KiB a second on average over a rate window (60 s) after the first,
// one past its deadline, a body larger than the maximum size given, or an
// announced size that does not fit on the disk; E_ABORT when a proxy's
// demand for credentials was refused. The file is replaced only by a
// complete body: the transfer streams into a temporary file beside it that is
// renamed on success, and every failure but the empty body leaves no file.
#pragma once

#include "gallery/install/ProxyObserver.h"
#include "platform/core/AtlString.h"
#include "platform/files/HeldFolder.h"

#include <functional>
#include <memory>

class CHttpTransfer;

namespace gallery
{

// The bounds of one transfer: how long it may stay quiet (no answer, no
// data; the time a credentials question takes does not count) before it is
// given up, the window over which its rate must average 1 KiB a second (every
// window after the first), and how long it may take in all (negative:
// kFetchedXmlDeadlineMs for a description bounded by kMaximumFetchedXmlBytes,
// else worked out from the size announced or the maximum size at that floor
// rate; CHttpTransfer).
struct DownloadLimits
{
    int inactivityLimitMs = 20000;
    int rateWindowMs = 60000;
    long long deadlineMs = -1;
    // The clock all three are measured by, in milliseconds (never going
    // back); null: the monotonic system clock (CHttpTransfer::SetClock).
    long long (*clock)() = nullptr;
};

class ConnectionInfoBase
{
public:
    virtual ~ConnectionInfoBase() = default;

    virtual void ProxyAuthCanceled() = 0;
    virtual bool ProxyAuthRequired(const CAtlString& host, int port, CAtlString& user,
                                   CAtlString& password) = 0;
    virtual void DataReadProgress(int done, int total) = 0;

    CAtlString user;
    CAtlString password;
    CAtlString host;
    int port = 0;
    // 0 direct (an application-wide proxy is ignored), 2 through the HTTP
    // proxy at host and port; any other value counts as 0.
    int mode = 0;
    DownloadLimits limits;
};

template <class Observer> class ConnectionInfo : public ConnectionInfoBase
{
public:
    using CancelFn = void (Observer::*)();
    using CredentialsFn = bool (Observer::*)(const CAtlString&, int, CAtlString&, CAtlString&);
    using ProgressFn = void (Observer::*)(int, int);

    void ProxyAuthCanceled() override
    {
        if (observer && onCancel)
            (observer->*onCancel)();
    }
    bool ProxyAuthRequired(const CAtlString& proxyHost, int proxyPort, CAtlString& proxyUser,
                           CAtlString& proxyPassword) override
    {
        if (!observer || !onCredentials)
            return false;
        return (observer->*onCredentials)(proxyHost, proxyPort, proxyUser, proxyPassword);
    }
    void DataReadProgress(int done, int total) override
    {
        if (observer && onProgress)
            (observer->*onProgress)(done, total);
    }

    CancelFn onCancel = nullptr;
    CredentialsFn onCredentials = nullptr;
    ProgressFn onProgress = nullptr;
    Observer* observer = nullptr;
};

// One download at a time; a downloader kept for several downloads on one
// thread keeps its direct connections open between them.
class QtDownloader
{
public:
    QtDownloader();
    ~QtDownloader();
    QtDownloader(const QtDownloader&) = delete;
    QtDownloader& operator=(const QtDownloader&) = delete;

    // The most bytes the body of the next download may have (negative: no
    // bound but the free space).
    void SetMaximumBytes(long long bytes) { maximumBytes = bytes; }
    // A folder the file lies below (see CHttpTransfer::SetRootFolder): the
    // folders between are walked without following links; a link is refused
    // with a line on standard error. Empty: none.
    void SetRootFolder(std::shared_ptr<CHeldFolder> folder) { rootFolder = std::move(folder); }

    // Byte progress in whole percent steps below 100 (done, total), for the
    // fan-out's OnDataProgress; unset by default.
    void SetPercentProgress(std::function<void(unsigned done, unsigned total)> progress);

    // One download; see the results above. Uses the proxy and the limits of
    // info (mode, host, port, user, password, limits; no info: a direct
    // connection with the default limits), asks info's ProxyAuthRequired when the
    // proxy answers 407 (false: E_ABORT), reports byte progress to its
    // DataReadProgress, and writes the user name and password that worked
    // back into info. When the request itself fails (no connection, the
    // connection lost, TLS) the failure's text is printed on standard
    // output; it never holds user info or credentials. Other failures (an
    // answer refused, a time-out, a bound) print nothing: the result says it.
    long Download(const CAtlString& url, const CAtlString& filePath, ConnectionInfoBase* info);

    // Asks the running download's connection record to stop prompting.
    void ProxyAuthCanceled();

    // Status code of the last answer (0 when none arrived).
    int GetStatusCode() const { return statusCode; }
    // Why the last download failed (its address and the reason, never
    // credentials); empty after a success.
    const CAtlString& GetErrorText() const { return errorText; }

private:
    ConnectionInfoBase* info = nullptr;
    std::unique_ptr<CHttpTransfer> transfer;
    int statusCode = 0;
    CAtlString errorText;
    long long maximumBytes = -1;
    std::shared_ptr<CHeldFolder> rootFolder;
    std::function<void(unsigned, unsigned)> percentProgress;
};

// Downloads the URL into the file with the proxy observer's proxy and
// credentials (none: a direct connection, and a proxy's 407 gives E_ABORT);
// dataProgress, when set, hears byte progress in whole percent steps below
// 100. maximumBytes, when not negative, bounds the body; rootFolder, when
// not empty, is a folder the file lies below (QtDownloader::SetRootFolder).
// reason, when given, receives why the download failed
// (QtDownloader::GetErrorText).
long DownloadUrlToFile(const CAtlString& url, const CAtlString& filePath, IProxyObserver* proxyObserver,
                       const std::function<void(unsigned done, unsigned total)>& dataProgress = {},
                       long long maximumBytes = -1, const std::shared_ptr<CHeldFolder>& rootFolder = nullptr,
                       const DownloadLimits& limits = DownloadLimits(), CAtlString* reason = nullptr);

// The same with the installation's progress fan-out object (may be null):
// its proxy observer (GetProxyObserver) and its OnDataProgress.
template <class FanOut>
long DownloadUrlToFile(const CAtlString& url, const CAtlString& filePath, FanOut* fanOut,
                       long long maximumBytes = -1, const std::shared_ptr<CHeldFolder>& rootFolder = nullptr,
                       CAtlString* reason = nullptr, const DownloadLimits& limits = DownloadLimits())
{
    if (!fanOut)
        return DownloadUrlToFile(url, filePath, static_cast<IProxyObserver*>(nullptr), {}, maximumBytes,
                                 rootFolder, limits, reason);
    return DownloadUrlToFile(
        url, filePath, fanOut->GetProxyObserver(),
        [fanOut](unsigned done, unsigned total) { fanOut->OnDataProgress(done, total); }, maximumBytes,
        rootFolder, limits, reason);
}

} // namespace gallery
