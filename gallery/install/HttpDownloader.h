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
// shorter than announced, an empty body (an empty file is left) or a transfer
// that stayed quiet longer than the inactivity limit; E_ABORT when a proxy's
// demand for credentials was refused. The file is replaced only by a
// complete body: the transfer streams into a temporary file beside it that is
// renamed on success, and every failure but the empty body leaves no file.
#pragma once

#include "gallery/install/ProxyObserver.h"
#include "platform/core/AtlString.h"

#include <functional>
#include <memory>

class CHttpTransfer;

namespace gallery
{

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
    // The inactivity limit of new downloaders, 20000 ms; tests shorten it.
    static int DefaultTimeoutMs();
    static void SetDefaultTimeoutMs(int milliseconds);

    QtDownloader();
    ~QtDownloader();
    QtDownloader(const QtDownloader&) = delete;
    QtDownloader& operator=(const QtDownloader&) = delete;

    // How long the transfer may stay quiet (no answer, no data) before it is
    // given up; the time a credentials question takes does not count.
    void SetTimeoutMs(int milliseconds) { timeoutMs = milliseconds; }

    // Byte progress in whole percent steps below 100 (done, total), for the
    // fan-out's OnDataProgress; unset by default.
    void SetPercentProgress(std::function<void(unsigned done, unsigned total)> progress);

    // One download; see the results above. Uses the proxy of info (mode,
    // host, port, user, password), asks info's ProxyAuthRequired when the
    // proxy answers 407 (false: E_ABORT), reports byte progress to its
    // DataReadProgress, and writes the user name and password that worked
    // back into info. A failure's text is printed on standard output; it
    // never holds user info or credentials.
    long Download(const CAtlString& url, const CAtlString& filePath, ConnectionInfoBase* info);

    // Asks the running download's connection record to stop prompting.
    void ProxyAuthCanceled();

    // Status code of the last answer (0 when none arrived).
    int GetStatusCode() const { return statusCode; }

private:
    ConnectionInfoBase* info = nullptr;
    std::unique_ptr<CHttpTransfer> transfer;
    int statusCode = 0;
    int timeoutMs;
    std::function<void(unsigned, unsigned)> percentProgress;
};

// Downloads the URL into the file with the proxy observer's proxy and
// credentials (none: a direct connection, and a proxy's 407 gives E_ABORT);
// dataProgress, when set, hears byte progress in whole percent steps below
// 100.
long DownloadUrlToFile(const CAtlString& url, const CAtlString& filePath, IProxyObserver* proxyObserver,
                       const std::function<void(unsigned done, unsigned total)>& dataProgress = {});

// The same with the installation's progress fan-out object (may be null):
// its proxy observer (GetProxyObserver) and its OnDataProgress.
template <class FanOut>
long DownloadUrlToFile(const CAtlString& url, const CAtlString& filePath, FanOut* fanOut)
{
    if (!fanOut)
        return DownloadUrlToFile(url, filePath, static_cast<IProxyObserver*>(nullptr));
    return DownloadUrlToFile(url, filePath, fanOut->GetProxyObserver(),
                             [fanOut](unsigned done, unsigned total)
                             { fanOut->OnDataProgress(done, total); });
}

} // namespace gallery
