#include "platform/services/HttpTransfer.h"

#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>
#include <QThreadStorage>
#include <QTimer>
#include <QUrl>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{

std::mutex g_caMutex;
QList<QSslCertificate>& ExtraCaCertificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

// OpenSSL, which Qt's TLS backend loads, registers an exit handler when it
// is first initialised, unless told not to. That handler frees the state of
// every thread, without a lock, while a thread frees its own state when it
// ends; and Qt's network threads end after their owners stopped waiting for
// them (Qt waits for a thread's run to end, not for the thread): the main
// thread could reach the handler while a network thread was still freeing
// its state, which was then freed twice, and the program aborted at exit.
// Initialised here, before any certificate or transfer reaches Qt's TLS
// backend (only this file does; the network_door source check keeps it
// so), the library registers no exit handler: each thread still frees its
// own state when it ends, and what the library and the main thread hold
// stays, reachable, until the process is gone.
void InitialiseTlsLibrary()
{
    [[maybe_unused]] static const int initialised = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}

// The manager of the direct transfers of one thread: made on first use,
// deleted when the thread ends (the main thread's with the application
// object). Sharing it keeps connections and TLS sessions alive from one
// transfer object to the next instead of starting and stopping a network
// thread per file.
QThreadStorage<QNetworkAccessManager*> g_directManagers;

QNetworkAccessManager& DirectManager()
{
    if (!g_directManagers.hasLocalData())
    {
        auto* manager = new QNetworkAccessManager;
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // An application-wide proxy never applies: direct means direct.
        manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        g_directManagers.setLocalData(manager);
        // The main thread's goes while the application object still stands
        // (closing its connections needs it).
        if (QCoreApplication* app = QCoreApplication::instance();
            app && app->thread() == QThread::currentThread())
            qAddPostRoutine([]() { g_directManagers.setLocalData(nullptr); });
    }
    return *g_directManagers.localData();
}

// A proxy that keeps refusing what the hook gives is not asked forever.
constexpr int kMaxCredentialRequests = 20;
// What one read takes from Qt's buffer at a time: the whole plain http
// buffer. Written as it comes: gathering a larger block before writing
// keeps Qt's capped buffer full for longer and slows the transfer down.
constexpr qint64 kChunkBytes = CHttpTransfer::ReadBufferBytes;
// Qt's read buffer over https. Qt decrypts in 4 KB steps and hands each one
// over on its own (a queued event and a thread wake-up per 4 KB) while its
// buffer has room; it collects up to 64 KB in the TLS socket while the
// buffer is full. A buffer of exactly that size makes nearly every hand-over
// a whole 64 KB piece: half the CPU time of an uncapped or larger buffer.
constexpr qint64 kTlsReadBufferBytes = 64 * 1024;

std::string Utf8(const CAtlString& text)
{
    return QString(text).toUtf8().toStdString();
}

// The URL as it may be shown: no user info, no query, no fragment.
QString DisplayUrl(const QUrl& url)
{
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// The body's file while it arrives: created exclusively beside the target,
// renamed over it when complete, removed otherwise. Everything happens
// relative to the target's folder, opened once.
class CPartFile
{
public:
    CPartFile() = default;
    ~CPartFile()
    {
        Discard();
        if (m_dir >= 0)
            close(m_dir);
    }
    CPartFile(const CPartFile&) = delete;
    CPartFile& operator=(const CPartFile&) = delete;

    // The target's folder: opened as given, or, with a held root, walked
    // down from it under the link rule (missing folders are made). False
    // with the reason.
    bool OpenFolder(const std::string& target, const CHeldFolder* held, QString& why)
    {
        const std::string::size_type slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
        m_name = slash == std::string::npos ? target : target.substr(slash + 1);
        if (!held)
        {
            m_dir = open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (m_dir < 0)
                why = QStringLiteral("cannot open the folder ") + QFile::decodeName(folder.c_str());
            return m_dir >= 0;
        }
        std::string relative;
        if (!held->Below(FileNameBytesToCAtlString(folder.c_str()), relative))
        {
            why = QStringLiteral("the file is not below ") + QString(held->Path().GetString());
            return false;
        }
        CAtlString refusal;
        const std::shared_ptr<CHeldFolder> below = held->HoldBelow(relative, true, &refusal);
        m_dir = below ? fcntl(below->Fd(), F_DUPFD_CLOEXEC, 0) : -1;
        if (m_dir >= 0)
            return true;
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR)
        {
            m_linkRefused = true;
            why = refusal.Left(9) == L"refused: "
                      ? QString(refusal)
                      : QStringLiteral("refused: ") + QFile::decodeName(folder.c_str()) +
                            QStringLiteral(" is a link or not a folder");
        }
        else
            why = QString(refusal);
        return false;
    }

    bool LinkRefused() const { return m_linkRefused; }

    bool Create()
    {
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            m_part =
                "." + m_name + "." + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".part";
            m_fd = openat(m_dir, m_part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (m_fd >= 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        m_part.clear();
        return false;
    }

    bool Write(const char* data, qint64 size)
    {
        while (size > 0)
        {
            const ssize_t n = ::write(m_fd, data, size_t(size));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    // Free bytes of the file system that holds the file (for an
    // unprivileged writer); the largest value when it cannot be told.
    int64_t FreeBytes() const
    {
        struct statvfs vfs;
        if (m_fd < 0 || fstatvfs(m_fd, &vfs) != 0)
            return INT64_MAX;
        return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
    }

    bool Commit()
    {
        const bool closed = close(m_fd) == 0;
        m_fd = -1;
        if (!closed || renameat(m_dir, m_part.c_str(), m_dir, m_name.c_str()) != 0)
        {
            Discard();
            return false;
        }
        m_part.clear();
        return true;
    }

    void Discard()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        if (!m_part.empty() && m_dir >= 0)
            unlinkat(m_dir, m_part.c_str(), 0);
        m_part.clear();
    }

    // Removes an earlier target file (never a folder).
    void RemoveTarget()
    {
        struct stat st;
        if (m_dir >= 0 && fstatat(m_dir, m_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(st.st_mode))
            unlinkat(m_dir, m_name.c_str(), 0);
    }

private:
    std::string m_name;
    std::string m_part;
    int m_dir = -1;
    int m_fd = -1;
    bool m_linkRefused = false;
};

// What one request came to.
struct AttemptOutcome
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString reason;
    QString qtError;
    qint64 announced = -1;
    qint64 received = 0;
    bool timedOut = false;
    bool writeFailed = false;
    int writeError = 0;
    // Less than the floor arrived in a rate window after the first.
    bool tooSlow = false;
    // The body went (or was announced to go) beyond the maximum size.
    bool tooLarge = false;
    // The announced size does not fit into the free space.
    bool noSpace = false;
    // The proxy wanted credentials that this request did not have.
    bool proxyDemand = false;
    // The attempt ran into the transfer's deadline.
    bool pastDeadline = false;
    // The deadline the attempt kept to, from its start (negative: none).
    int64_t deadlineMs = -1;
    // User name and password were given to the proxy.
    bool credentialsOffered = false;
    // How long the attempt took.
    int64_t elapsedMs = 0;
};

// One GET: the body of a 200 answer goes into the part file. Credentials
// (user non-empty) are given to the proxy once; a further demand, or one
// without credentials to give, ends the request so that the caller can ask.
struct AttemptBounds
{
    int inactivityLimitMs = CHttpTransfer::DefaultInactivityLimitMs;
    int rateWindowMs = CHttpTransfer::DefaultRateWindowMs;
    int64_t maximumBytes = -1;
    // Time left of the transfer's deadline (negative: none), and whether a
    // size the answer announces may shorten it.
    int64_t deadlineMs = -1;
    bool deadlineFromSize = false;
    // What all of it is measured by (null: the monotonic system clock).
    CHttpTransfer::Clock clock;
};

// A stopwatch on the attempt's clock.
class CClockWatch
{
public:
    explicit CClockWatch(const CHttpTransfer::Clock& clock) : m_clock(clock) { restart(); }
    int64_t elapsed() const { return now() - m_start; }
    // The time elapsed, and starts again.
    int64_t restart()
    {
        const int64_t at = now();
        const int64_t elapsedMs = at - m_start;
        m_start = at;
        return elapsedMs;
    }

private:
    int64_t now() const
    {
        if (m_clock)
            return m_clock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    const CHttpTransfer::Clock& m_clock;
    int64_t m_start = 0;
};

void RunAttempt(QNetworkAccessManager& manager, const QNetworkRequest& request, const QString& user,
                const QString& password, const AttemptBounds& bounds,
                const CHttpTransfer::ProgressHook& progress, CPartFile& part, AttemptOutcome& out)
{
    const int inactivityLimitMs = bounds.inactivityLimitMs;
    const bool viaProxy = manager.proxy().type() == QNetworkProxy::HttpProxy;

    std::vector<char> buffer(static_cast<size_t>(kChunkBytes));
    bool offered = false;
    QNetworkReply* reply = manager.get(request);
    // The read buffer is capped from the start, so that the memory held
    // stays the same whatever the size of the body and the speed of the disk.
    reply->setReadBufferSize(request.url().scheme() == QLatin1String("https")
                                 ? kTlsReadBufferBytes
                                 : CHttpTransfer::ReadBufferBytes);

    // Activity only restarts a clock; a timer that checks it now and then
    // ends a transfer that stayed quiet too long (no timer is re-armed for
    // every piece of data).
    QEventLoop loop;
    CClockWatch quiet(bounds.clock);
    CClockWatch started(bounds.clock);
    int64_t deadlineMs = bounds.deadlineMs;
    QTimer idle;
    int64_t shortest = std::min(inactivityLimitMs, bounds.rateWindowMs);
    if (deadlineMs >= 0)
        shortest = std::min(shortest, deadlineMs);
    idle.setInterval(int(std::clamp<int64_t>(shortest / 4, 10, 500)));
    // The rate window: bytes that arrived (of any answer) since it began.
    // The first window is the connection's, the answer head's and a slow
    // start's: the floor applies from the second on. A window in which this
    // thread itself was held up (a check came half a window late: a
    // suspended machine, a busy one) is not judged: what arrived meanwhile
    // may not have been counted yet.
    CClockWatch window(bounds.clock);
    CClockWatch sinceCheck(bounds.clock);
    bool firstWindow = true;
    qint64 arrived = 0;
    qint64 arrivedAtWindowStart = 0;

    const auto drain = [&]()
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        while (reply->bytesAvailable() > 0)
        {
            const qint64 n = reply->read(buffer.data(), kChunkBytes);
            if (n <= 0)
                break;
            if (status != 200 || out.writeFailed || out.tooLarge)
                continue;
            if (bounds.maximumBytes >= 0 && out.received + n > bounds.maximumBytes)
            {
                out.tooLarge = true;
                reply->abort();
                return;
            }
            if (!part.Write(buffer.data(), n))
            {
                out.writeError = errno;
                out.writeFailed = true;
                reply->abort();
                return;
            }
            out.received += n;
        }
    };

    QObject::connect(&idle, &QTimer::timeout, &loop,
                     [&]()
                     {
                         if (reply->isFinished())
                             return;
                         if (deadlineMs >= 0 && started.elapsed() > deadlineMs)
                         {
                             out.pastDeadline = true;
                             reply->abort();
                             return;
                         }
                         const bool heldUp = sinceCheck.restart() > bounds.rateWindowMs / 2;
                         if (window.elapsed() >= bounds.rateWindowMs || heldUp)
                         {
                             if (!firstWindow && !heldUp &&
                                 arrived - arrivedAtWindowStart <
                                     CHttpTransfer::MinimumBytesPerWindow(bounds.rateWindowMs))
                             {
                                 out.tooSlow = true;
                                 reply->abort();
                                 return;
                             }
                             firstWindow = firstWindow && heldUp;
                             arrivedAtWindowStart = arrived;
                             window.restart();
                         }
                         if (quiet.elapsed() <= inactivityLimitMs)
                             return;
                         out.timedOut = true;
                         reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop,
                     [&]()
                     {
                         quiet.restart();
                         // A 200 answer that announces more than may be
                         // written is refused before anything is.
                         if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
                             return;
                         const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                         if (!length.isValid())
                             return;
                         const qint64 announced = length.toLongLong();
                         if (bounds.deadlineFromSize && announced >= 0)
                             deadlineMs =
                                 std::min(deadlineMs < 0 ? INT64_MAX : deadlineMs,
                                          CHttpTransfer::DeadlineForBytes(announced, bounds.rateWindowMs));
                         if (bounds.maximumBytes >= 0 && announced > bounds.maximumBytes)
                             out.tooLarge = true;
                         else if (announced > part.FreeBytes())
                             out.noSpace = true;
                         else
                             return;
                         reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop,
                     [&]()
                     {
                         quiet.restart();
                         drain();
                     });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 done, qint64 total)
                     {
                         quiet.restart();
                         arrived = std::max(arrived, done);
                         if (progress)
                             progress(done, total);
                     });
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &loop,
                     [&](const QNetworkProxy&, QAuthenticator* authenticator)
                     {
                         // A direct connection has no proxy to sign in to:
                         // an origin's 407 is an ordinary failure.
                         if (!viaProxy)
                             return;
                         if (!offered && !user.isEmpty())
                         {
                             offered = true;
                             authenticator->setUser(user);
                             authenticator->setPassword(password);
                             return;
                         }
                         out.proxyDemand = true;
                     });

    idle.start();
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    out.elapsedMs = started.elapsed();
    out.deadlineMs = deadlineMs;
    out.credentialsOffered = offered;
    drain();

    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.error = reply->error();
    out.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    if (announced.isValid())
        out.announced = announced.toLongLong();
    out.qtError = reply->errorString();
    if (viaProxy && (out.status == 407 || out.error == QNetworkReply::ProxyAuthenticationRequiredError))
        out.proxyDemand = true;
    // Some proxies answer credentials they reject with 401 (or, for a
    // tunnel, just close it): after credentials were given, that is the
    // proxy's refusal too.
    if (viaProxy && offered &&
        (out.status == 401 || (out.status == 0 && (out.error == QNetworkReply::UnknownProxyError ||
                                                   out.error == QNetworkReply::ProxyConnectionClosedError ||
                                                   out.error == QNetworkReply::UnknownNetworkError))))
        out.proxyDemand = true;
    delete reply;
}

} // namespace

CHttpTransfer::CHttpTransfer() = default;

int64_t CHttpTransfer::DeadlineForBytes(int64_t bytes, int rateWindowMs)
{
    // Sizes beyond a TiB take as long as one: the result stays in range.
    const int64_t windows = std::min<int64_t>(std::max<int64_t>(bytes, 0), int64_t(1) << 40) /
                                MinimumBytesPerWindow(rateWindowMs) +
                            1;
    return windows * std::max(rateWindowMs, 1) + DeadlineMarginMs;
}

CHttpTransfer::~CHttpTransfer() = default;

bool CHttpTransfer::AddTrustedCaCertificates(const QString& pemFile)
{
    InitialiseTlsLibrary();
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    std::lock_guard<std::mutex> lock(g_caMutex);
    ExtraCaCertificates().append(certificates);
    return true;
}

long CHttpTransfer::Get(const CAtlString& urlText, const CAtlString& filePath)
{
    InitialiseTlsLibrary();
    m_statusCode = 0;
    m_errorText.Empty();
    m_requestFailed = false;
    m_pathRefused = false;
    m_tooLarge = false;
    m_pastDeadline = false;

    QUrl url(QString(urlText).trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
    {
        m_errorText = CAtlString(QStringLiteral("Refused URL: only http and https addresses are fetched"));
        return E_FAIL;
    }
    const std::string target = Utf8(filePath);
    if (target.empty() || target.back() == '/')
    {
        m_errorText = CAtlString(QStringLiteral("No file to download into"));
        return E_FAIL;
    }
    url.setUserInfo(QString());
    url.setFragment(QString());
    const QString shownUrl = DisplayUrl(url);

    CPartFile part;
    QString folderWhy;
    if (!part.OpenFolder(target, m_rootFolder.get(), folderWhy))
    {
        m_pathRefused = part.LinkRefused();
        m_errorText = CAtlString(shownUrl + QStringLiteral(": ") + folderWhy);
        return E_FAIL;
    }
    if (!part.Create())
    {
        part.RemoveTarget();
        m_errorText = CAtlString(shownUrl + QStringLiteral(": cannot create a file beside ") +
                                 QFile::decodeName(target.c_str()));
        return E_FAIL;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("Accept-Encoding", "identity");
    if (scheme == QLatin1String("https"))
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        {
            std::lock_guard<std::mutex> lock(g_caMutex);
            if (!ExtraCaCertificates().isEmpty())
                tls.addCaCertificates(ExtraCaCertificates());
        }
        request.setSslConfiguration(tls);
    }

    // An application-wide proxy never applies: direct means direct.
    const bool viaProxy = m_proxy.mode == ProxyMode::HttpProxy && !m_proxy.host.IsEmpty();
    const QNetworkProxy proxy =
        viaProxy ? QNetworkProxy(QNetworkProxy::HttpProxy, QString(m_proxy.host), quint16(m_proxy.port))
                 : QNetworkProxy(QNetworkProxy::NoProxy);

    CAtlString user = m_proxy.user;
    CAtlString password = m_proxy.password;
    AttemptOutcome outcome;
    bool refused = false;
    // Whether the proxy was given a user name and password in any attempt.
    bool credentialsOffered = false;
    // The deadline the last attempt kept to, counted from the first's start.
    int64_t enforcedDeadlineMs = -1;
    // The deadline of the whole transfer; the attempts share it.
    int64_t deadlineMs = m_deadlineMs;
    const bool deadlineFromSize = m_deadlineMs < 0;
    if (deadlineFromSize && m_maximumBytes >= 0)
        deadlineMs = DeadlineForBytes(m_maximumBytes, m_rateWindowMs);
    int64_t spentMs = 0;
    for (int attempt = 0;; ++attempt)
    {
        outcome = AttemptOutcome();
        // Direct transfers of a thread share its manager, so its connections
        // are kept alive between them; each proxied attempt gets a fresh
        // one, so that credentials are exactly those given here.
        std::unique_ptr<QNetworkAccessManager> fresh;
        QNetworkAccessManager* manager = nullptr;
        if (!viaProxy)
            manager = &DirectManager();
        else
        {
            fresh = std::make_unique<QNetworkAccessManager>();
            fresh->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            fresh->setProxy(proxy);
            manager = fresh.get();
        }
        AttemptBounds bounds;
        bounds.inactivityLimitMs = m_inactivityLimitMs;
        bounds.rateWindowMs = m_rateWindowMs;
        bounds.maximumBytes = m_maximumBytes;
        bounds.deadlineMs = deadlineMs < 0 ? -1 : std::max<int64_t>(deadlineMs - spentMs, 0);
        bounds.deadlineFromSize = deadlineFromSize;
        bounds.clock = m_clock;
        RunAttempt(*manager, request, QString(user), QString(password), bounds, m_progress, part, outcome);
        credentialsOffered = credentialsOffered || outcome.credentialsOffered;
        enforcedDeadlineMs = outcome.deadlineMs < 0 ? -1 : spentMs + outcome.deadlineMs;
        spentMs += outcome.elapsedMs;
        if (!outcome.proxyDemand || outcome.timedOut || outcome.tooSlow || outcome.pastDeadline)
            break;
        // The proxy wants (other) credentials: ask, and try again with the
        // answer. The time the question takes counts for no transfer.
        CAtlString askedUser = user;
        CAtlString askedPassword = password;
        if (attempt + 1 >= kMaxCredentialRequests || !m_credentials ||
            !m_credentials(m_proxy.host, m_proxy.port, askedUser, askedPassword))
        {
            refused = true;
            break;
        }
        user = askedUser;
        password = askedPassword;
    }
    m_statusCode = outcome.status;

    long result = S_OK;
    QString why;
    if (refused)
    {
        result = E_ABORT;
        // A proxy that asks again after it was given a name and password
        // has refused them; otherwise nobody had any to give.
        why =
            credentialsOffered
                ? QCoreApplication::translate("HttpTransfer", "the proxy refused the user name and password")
                : QCoreApplication::translate("HttpTransfer",
                                              "the proxy's demand for credentials was refused");
    }
    else if (outcome.pastDeadline)
    {
        result = E_FAIL;
        m_pastDeadline = true;
        // The deadline as it was set, whatever the moment the timer noticed.
        why = QCoreApplication::translate("HttpTransfer", "not finished within %1 s")
                  .arg(QString::number(double(enforcedDeadlineMs) / 1000.0, 'g', 15));
    }
    else if (outcome.timedOut)
    {
        result = E_FAIL;
        why = QCoreApplication::translate("HttpTransfer", "no answer for %1 s")
                  .arg(m_inactivityLimitMs / 1000.0);
    }
    else if (outcome.tooSlow)
    {
        result = E_FAIL;
        why = QCoreApplication::translate("HttpTransfer", "less than %1 bytes arrived in %2 s")
                  .arg(MinimumBytesPerWindow(m_rateWindowMs))
                  .arg(m_rateWindowMs / 1000.0);
    }
    else if (outcome.tooLarge)
    {
        result = E_FAIL;
        m_tooLarge = true;
        why = QCoreApplication::translate("HttpTransfer", "the answer is larger than the %1 bytes expected")
                  .arg(m_maximumBytes);
    }
    else if (outcome.noSpace)
    {
        result = E_FAIL;
        why = QCoreApplication::translate("HttpTransfer", "not enough free space for the %1 bytes announced")
                  .arg(outcome.announced);
    }
    else if (outcome.writeFailed)
    {
        result = E_FAIL;
        why = QCoreApplication::translate("HttpTransfer", "cannot write the file");
        if (outcome.writeError != 0)
            why += QStringLiteral(": ") + QString::fromLocal8Bit(strerror(outcome.writeError));
    }
    else if (outcome.status != 0 && outcome.status != 200)
    {
        result = E_FAIL;
        why = QCoreApplication::translate("HttpTransfer", "the server answered %1 %2")
                  .arg(outcome.status)
                  .arg(outcome.reason)
                  .trimmed();
    }
    else if (outcome.error != QNetworkReply::NoError)
    {
        result = E_FAIL;
        why = outcome.qtError.replace(url.toString(), shownUrl);
        // The request itself failed (no connection, lost, TLS), not an
        // answer that was refused.
        m_requestFailed = true;
    }
    else if (outcome.status != 200)
    {
        result = E_FAIL;
        why = QCoreApplication::translate("HttpTransfer", "no answer");
    }
    else if (outcome.announced >= 0 && outcome.announced != outcome.received)
    {
        result = E_FAIL;
        why = QCoreApplication::translate("HttpTransfer", "%1 of %2 bytes arrived")
                  .arg(outcome.received)
                  .arg(outcome.announced);
    }

    if (result != E_ABORT)
    {
        m_proxy.user = user;
        m_proxy.password = password;
    }

    if (result == S_OK)
    {
        if (!part.Commit())
        {
            part.RemoveTarget();
            m_errorText = CAtlString(shownUrl + QStringLiteral(": cannot write the file"));
            return E_FAIL;
        }
        if (outcome.received == 0)
        {
            m_errorText = CAtlString(shownUrl + QStringLiteral(": the answer is empty"));
            return E_FAIL;
        }
        return S_OK;
    }
    part.Discard();
    part.RemoveTarget();
    m_errorText = CAtlString(shownUrl + QStringLiteral(": ") + why);
    return result;
}
