#include "platform/services/HttpTransfer.h"

#include "platform/core/WinTypes.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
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

// A proxy that keeps refusing what the hook gives is not asked forever.
constexpr int kMaxCredentialRequests = 20;
// What one read takes from Qt's buffer at a time.
constexpr qint64 kChunkBytes = 256 * 1024;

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
// renamed over it when complete, removed otherwise.
class CPartFile
{
public:
    explicit CPartFile(std::string target) : m_target(std::move(target)) {}
    ~CPartFile() { Discard(); }

    bool Create()
    {
        static std::atomic<unsigned> counter{0};
        const std::string::size_type slash = m_target.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? m_target : m_target.substr(slash + 1);
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            m_path = folder + "." + name + "." + std::to_string(getpid()) + "_" + std::to_string(counter++) +
                     ".part";
            m_fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (m_fd >= 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        m_path.clear();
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

    bool Commit()
    {
        const bool closed = close(m_fd) == 0;
        m_fd = -1;
        if (!closed || rename(m_path.c_str(), m_target.c_str()) != 0)
        {
            Discard();
            return false;
        }
        m_path.clear();
        return true;
    }

    void Discard()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        if (!m_path.empty())
            unlink(m_path.c_str());
        m_path.clear();
    }

private:
    std::string m_target;
    std::string m_path;
    int m_fd = -1;
};

// Removes an earlier target file (never a folder).
void RemoveTarget(const std::string& target)
{
    struct stat st;
    if (lstat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
        unlink(target.c_str());
}

} // namespace

CHttpTransfer::CHttpTransfer() = default;

CHttpTransfer::~CHttpTransfer() = default;

bool CHttpTransfer::AddTrustedCaCertificates(const QString& pemFile)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(pemFile, QSsl::Pem);
    if (certificates.isEmpty())
        return false;
    std::lock_guard<std::mutex> lock(g_caMutex);
    ExtraCaCertificates().append(certificates);
    return true;
}

long CHttpTransfer::Get(const CAtlString& urlText, const CAtlString& filePath)
{
    m_statusCode = 0;
    m_errorText.Empty();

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

    CPartFile part(target);
    if (!part.Create())
    {
        RemoveTarget(target);
        m_errorText = CAtlString(shownUrl + QStringLiteral(": cannot create a file beside ") +
                                 QFile::decodeName(target.c_str()));
        return E_FAIL;
    }

    QNetworkAccessManager manager;
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    const bool viaProxy = m_proxy.mode == ProxyMode::HttpProxy && !m_proxy.host.IsEmpty();
    if (viaProxy)
        manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QString(m_proxy.host), quint16(m_proxy.port),
                                       QString(m_proxy.user), QString(m_proxy.password)));
    else
        manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));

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

    CAtlString user = m_proxy.user;
    CAtlString password = m_proxy.password;
    bool refused = false;
    bool timedOut = false;
    bool writeFailed = false;
    int credentialRequests = 0;
    qint64 received = 0;
    std::vector<char> buffer(static_cast<size_t>(kChunkBytes));

    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(ReadBufferBytes);

    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(m_inactivityLimitMs);

    const auto drain = [&]()
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        while (reply->bytesAvailable() > 0)
        {
            const qint64 n = reply->read(buffer.data(), kChunkBytes);
            if (n <= 0)
                break;
            if (status != 200 || writeFailed)
                continue;
            if (!part.Write(buffer.data(), n))
            {
                writeFailed = true;
                reply->abort();
                return;
            }
            received += n;
        }
    };

    QObject::connect(&idle, &QTimer::timeout, &loop,
                     [&]()
                     {
                         timedOut = true;
                         reply->abort();
                     });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&]() { idle.start(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop,
                     [&]()
                     {
                         idle.start();
                         drain();
                     });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                     [&](qint64 done, qint64 total)
                     {
                         idle.start();
                         if (m_progress)
                             m_progress(done, total);
                     });
    QObject::connect(&manager, &QNetworkAccessManager::proxyAuthenticationRequired, &loop,
                     [&](const QNetworkProxy& proxy, QAuthenticator* authenticator)
                     {
                         // A direct connection has no proxy to sign in to: an
                         // origin's 407 is an ordinary failure.
                         if (!viaProxy || refused)
                             return;
                         idle.stop();
                         CAtlString askedUser = user;
                         CAtlString askedPassword = password;
                         const bool given = ++credentialRequests <= kMaxCredentialRequests && m_credentials &&
                                            m_credentials(CAtlString(proxy.hostName()), int(proxy.port()),
                                                          askedUser, askedPassword);
                         if (given)
                         {
                             user = askedUser;
                             password = askedPassword;
                             authenticator->setUser(QString(user));
                             authenticator->setPassword(QString(password));
                         }
                         else
                             refused = true;
                         if (!reply->isFinished())
                             idle.start();
                     });

    idle.start();
    if (!reply->isFinished())
        loop.exec();
    idle.stop();
    drain();

    m_statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply->error();
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const QString qtError = reply->errorString().replace(url.toString(), shownUrl);
    delete reply;

    long result = S_OK;
    QString why;
    if (refused && (m_statusCode == 407 || error == QNetworkReply::ProxyAuthenticationRequiredError))
    {
        result = E_ABORT;
        why = QStringLiteral("the proxy's demand for credentials was refused");
    }
    else if (timedOut)
    {
        result = E_FAIL;
        why = QStringLiteral("no answer for %1 s").arg(m_inactivityLimitMs / 1000.0);
    }
    else if (writeFailed)
    {
        result = E_FAIL;
        why = QStringLiteral("cannot write the file");
    }
    else if (m_statusCode != 0 && m_statusCode != 200)
    {
        result = E_FAIL;
        why = QStringLiteral("the server answered %1 %2").arg(m_statusCode).arg(reason).trimmed();
    }
    else if (error != QNetworkReply::NoError)
    {
        result = E_FAIL;
        why = qtError;
    }
    else if (m_statusCode != 200)
    {
        result = E_FAIL;
        why = QStringLiteral("no answer");
    }
    else if (announced.isValid() && announced.toLongLong() != received)
    {
        result = E_FAIL;
        why = QStringLiteral("%1 of %2 bytes arrived").arg(received).arg(announced.toLongLong());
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
            RemoveTarget(target);
            m_errorText = CAtlString(shownUrl + QStringLiteral(": cannot write the file"));
            return E_FAIL;
        }
        if (received == 0)
        {
            m_errorText = CAtlString(shownUrl + QStringLiteral(": the answer is empty"));
            return E_FAIL;
        }
        return S_OK;
    }
    part.Discard();
    RemoveTarget(target);
    m_errorText = CAtlString(shownUrl + QStringLiteral(": ") + why);
    return result;
}
