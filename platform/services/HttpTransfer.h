// One HTTP or HTTPS GET into one local file over Qt Network, synchronously on
// the calling thread: its Qt events keep being processed while the transfer
// runs (callers must be ready for re-entrant event handling meanwhile).
//
// - Only http and https URLs are fetched; any other scheme is refused before
//   Qt sees the URL. The query is sent, the fragment and any user info of the
//   URL never are. Redirects are not followed; content is asked for without
//   compression ("Accept-Encoding: identity").
// - Proxy: direct (an application-wide proxy is ignored) or an HTTP proxy
//   with user name and password. A proxy's demand for credentials (407) goes
//   to the credentials hook on the calling thread; refused, the transfer ends
//   with E_ABORT (its reason says whether the proxy had refused a user name
//   and password given to it).
// - TLS: the peer's certificate and host name are checked against the system
//   CAs (plus those AddTrustedCaCertificates added); errors are never
//   ignored.
// - The body streams through a capped read buffer into a temporary file
//   created exclusively beside the target, renamed over the target when the
//   whole body of a 200 answer has arrived. Any failure leaves no target file
//   (an earlier one is removed), except an empty 200 body, which leaves an
//   empty file and still fails.
// - The transfer is given up when it stays quiet (no answer, no data) longer
//   than the inactivity limit; the time the credentials hook takes does not
//   count. It is also given up when its rate falls below the floor: less
//   than MinimumBytesPerSecond a second on average over a rate window, any
//   window after the first (which leaves the connection, the answer's head
//   and a slow start their time), so a server that trickles is left after
//   two windows, while a slow real line clears the floor easily. And it is
//   given up when the body grows beyond the maximum size set, and when the
//   size the answer announces does not fit into the free space of the
//   target's folder.
// - Every transfer has a deadline as well: the longest it may take in all
//   (again without the credentials hook's time), handed in by the caller or
//   worked out from its size at the floor rate (DeadlineForBytes). A server
//   cannot stretch it: to stay in the transfer it must keep the floor, and
//   at the floor the body is complete before the deadline.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/HeldFolder.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

// The most bytes a fetched description, catalogue or category list may have:
// these are XML files read whole into memory, and a larger one is refused
// before it is read (the transfer stops at this bound, announced or not).
constexpr int64_t kMaximumFetchedXmlBytes = int64_t(16) << 20;
// And the longest such a fetch may take: a few kilobytes need seconds, so a
// few minutes are ample on a slow line, and a server that trickles cannot
// hold a check or an installation for days.
constexpr int64_t kFetchedXmlDeadlineMs = 180000;

class CHttpTransfer
{
public:
    enum class ProxyMode
    {
        Direct,
        HttpProxy
    };

    struct Proxy
    {
        ProxyMode mode = ProxyMode::Direct;
        CAtlString host;
        int port = 0;
        CAtlString user;
        CAtlString password;
    };

    // Asked when the proxy demands credentials: host and port of the proxy,
    // user name and password in and out; true to try them.
    using CredentialsHook =
        std::function<bool(const CAtlString& host, int port, CAtlString& user, CAtlString& password)>;
    // Bytes received and expected (-1 when the answer does not say).
    using ProgressHook = std::function<void(int64_t received, int64_t total)>;
    // Milliseconds of a clock that never goes back; the limits, windows and
    // deadlines are measured by it.
    using Clock = std::function<int64_t()>;

    static constexpr int DefaultInactivityLimitMs = 20000;
    static constexpr int DefaultRateWindowMs = 60000;
    // The rate floor: 1 KiB a second, 60 KiB in a default window. A line of
    // a few kilobytes a second (an old modem, a crowded school network)
    // clears it; a server that sends a byte now and then does not.
    static constexpr int64_t MinimumBytesPerSecond = 1024;
    // What a rate window after the first must bring.
    static constexpr int64_t MinimumBytesPerWindow(int rateWindowMs)
    {
        return rateWindowMs <= 0 ? 1 : std::max<int64_t>(MinimumBytesPerSecond * rateWindowMs / 1000, 1);
    }
    // Added to a deadline worked out from a size: the first rate window,
    // which the floor leaves free, and the last, which the body may end in.
    static constexpr int64_t DeadlineMarginMs = 2 * int64_t(DefaultRateWindowMs);
    // Read buffer cap: the most Qt holds of the body before it is written
    // (over https a quarter of it). A quarter MB keeps Qt's network thread
    // and the file writes busy at the same time; larger caps make both wait
    // on each other longer.
    static constexpr int64_t ReadBufferBytes = 256 * 1024;

    // Direct transfers on one thread share its connections (whichever
    // object makes them); an object is used on one thread at a time.
    CHttpTransfer();
    ~CHttpTransfer();
    CHttpTransfer(const CHttpTransfer&) = delete;
    CHttpTransfer& operator=(const CHttpTransfer&) = delete;

    // After a transfer, user and password hold the credentials last given
    // for the proxy (those that worked when the transfer succeeded).
    void SetProxy(const Proxy& proxy) { m_proxy = proxy; }
    const Proxy& GetProxy() const { return m_proxy; }
    void SetCredentialsHook(CredentialsHook hook) { m_credentials = std::move(hook); }
    void SetProgressHook(ProgressHook hook) { m_progress = std::move(hook); }
    void SetInactivityLimit(int milliseconds) { m_inactivityLimitMs = milliseconds; }
    void SetRateWindow(int milliseconds) { m_rateWindowMs = milliseconds; }
    // The clock the inactivity limit, the rate windows and the deadline are
    // measured by; null (the default): the monotonic system clock. A test
    // hands in one it moves itself, so that no outcome follows the load.
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    // The held folder the target lies below: the folders between it and the
    // target are walked from it (and made when missing) under the link rule,
    // and the file is written relative to them; a link the run may not
    // follow is refused. Null: the target's folder is used as it is.
    void SetRootFolder(std::shared_ptr<CHeldFolder> folder) { m_rootFolder = std::move(folder); }
    // The most bytes the body may have; negative for no bound.
    void SetMaximumBytes(int64_t bytes) { m_maximumBytes = bytes; }
    // The longest the whole transfer may take; past it the transfer is given
    // up whatever its rate. Negative (the default): worked out from the size
    // the answer announces, else from the maximum size (DeadlineForBytes);
    // with neither, only the rate floor and the inactivity limit bound it.
    void SetDeadline(int64_t milliseconds) { m_deadlineMs = milliseconds; }
    // A size at the floor rate (MinimumBytesPerWindow in each rate window),
    // plus DeadlineMarginMs: with the default window 100 MB have 27 hours,
    // the largest package without a size (2 GiB) 24 days, a few kilobytes
    // three minutes.
    static int64_t DeadlineForBytes(int64_t bytes, int rateWindowMs = DefaultRateWindowMs);

    // S_OK, E_FAIL or E_ABORT (credentials refused); see above.
    long Get(const CAtlString& url, const CAtlString& filePath);

    // Status code of the last answer (0 when none arrived).
    int GetStatusCode() const { return m_statusCode; }
    // Why the last transfer failed; empty after a success. Names the URL
    // without user info and query, never credentials.
    const CAtlString& GetErrorText() const { return m_errorText; }
    // Whether the last transfer failed in the HTTP request itself (no
    // connection, the connection lost, TLS), as opposed to an answer that
    // was refused, a time-out or a bound of this object.
    bool RequestFailed() const { return m_requestFailed; }
    // Whether the last transfer was refused because a link (or a file) stood
    // where a folder below the root folder was expected.
    bool PathRefused() const { return m_pathRefused; }
    // Whether the last transfer was given up because its body went, or was
    // announced to go, beyond the maximum size.
    bool TooLarge() const { return m_tooLarge; }
    // Whether the last transfer was given up at its deadline; its reason
    // names the deadline ("not finished within 3 s"), not the time taken.
    bool PastDeadline() const { return m_pastDeadline; }

    // Trusts the CA certificates of a PEM file for the peers of every later
    // transfer of the process, beside the system's (for tests); false when
    // the file holds none.
    static bool AddTrustedCaCertificates(const QString& pemFile);

private:
    class Run;

    Proxy m_proxy;
    CredentialsHook m_credentials;
    ProgressHook m_progress;
    Clock m_clock;
    int m_inactivityLimitMs = DefaultInactivityLimitMs;
    int m_rateWindowMs = DefaultRateWindowMs;
    int64_t m_maximumBytes = -1;
    int64_t m_deadlineMs = -1;
    bool m_pastDeadline = false;
    bool m_requestFailed = false;
    bool m_pathRefused = false;
    bool m_tooLarge = false;
    std::shared_ptr<CHeldFolder> m_rootFolder;
    int m_statusCode = 0;
    CAtlString m_errorText;
};
