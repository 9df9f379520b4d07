/*
 * Implements the self-update protocol declared in SelfUpdate.h. CSelfUpdate fetches the remote
 * description and the installer through the shared m_pDownloader; without a downloader every fetch
 * yields an empty result. DownloadUpdate sets m_bDownloaded and m_strDownloadedFile, and the
 * verify, start and delete steps read that state. RunSelfUpdate fixes the order: load the
 * descriptions, compare versions, ask the user, check that the update can be verified before
 * anything is fetched, fetch, check the digest, start the installer, then exit.
 */
#include "platform/services/SelfUpdate.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include "platform/services/HttpTransfer.h"
#include "platform/services/UrlOpener.h"
#include "platform/files/OutsideFile.h"
#include <QFile>
#include <QProcess>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr int kSha256HexLength = 64;

bool IsHttpsUrl(const CAtlString& url)
{
    return QString(url).startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// 64 ASCII hex digits (no other script's digits).
bool IsSha256Hex(const QString& text)
{
    if (text.size() != kSha256HexLength)
        return false;
    for (const QChar c : text)
    {
        const char16_t u = c.unicode();
        // Tests UTF-16 code units against ASCII ranges, so full-width or other non-ASCII digits
        // are rejected.
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// SHA-256 of the file as lower-case hex; empty when it cannot be read.
QString Sha256OfFile(const QString& path)
{
    // A download is a file from outside: through the one opener.
    const COutsideFile file = COutsideFile::Open(QFile::encodeName(path).toStdString());
    if (!file.IsOpen())
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    char chunk[64 * 1024];
    // Reads 64 KiB at a time at rising offsets until a read returns 0; a 150000-byte file takes
    // reads of 65536, 65536 and 18928 bytes, then 0. Any failed read returns empty, so a partly
    // read file never yields a digest.
    for (off_t at = 0;;)
    {
        const ssize_t got = file.ReadAt(at, chunk, sizeof chunk);
        if (got < 0)
            return QString();
        if (got == 0)
            break;
        hash.addData(QByteArrayView(chunk, static_cast<qsizetype>(got)));
        at += got;
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

IDownloader::~IDownloader() = default;

void IDownloader::SetProxyHandler(std::shared_ptr<ProxyHandlerBase>) {}

CVeltraFilePath IDownloader::DownloadAtMost(const CAtlString& url, int64_t maximumBytes)
{
    const CVeltraFilePath file = Download(url, true, 0);
    struct stat info;
    // A file that cannot be stat'ed, or is larger than the bound, is deleted. A file of exactly
    // maximumBytes is kept. lstat checks a symbolic link's own size.
    if (!file.IsEmpty() && (lstat(file.GetStringA().GetString(), &info) != 0 || info.st_size > maximumBytes))
    {
        file.Delete();
        return CVeltraFilePath();
    }
    return file;
}

CSelfUpdate::CSelfUpdate(const CAtlString& fileName)
    : m_bDownloaded(false),
      m_strLocalPath(MakeLocalPath(CAtlString(QCoreApplication::applicationDirPath()), fileName))
{
}

CSelfUpdate::~CSelfUpdate()
{
    m_pDownloader.reset();
}

CAtlString CSelfUpdate::MakeLocalPath(const CAtlString& applicationDir, const CAtlString& fileName)
{
    CVeltraDirectoryPath folder(applicationDir);
    // "/opt/tool/bin" with "u.xml" gives "/opt/tool/share/u.xml".
    if (!folder.RemoveLastComponent())
        return fileName;
    folder.Append(L"share");
    return CVeltraFilePath(folder, fileName).GetString();
}

CAtlString CSelfUpdate::GetLocalPath() const
{
    return m_strLocalPath;
}

CAtlString CSelfUpdate::Fetch(const CAtlString& url)
{
    if (!m_pDownloader)
        return CAtlString();
    // Unlike DownloadRemote there is no size bound; an empty path becomes an empty string.
    return m_pDownloader->Download(url, true, 0).GetString();
}

CAtlString CSelfUpdate::DownloadRemote()
{
    // A description that did not come over https could not be trusted, so it
    // is not fetched at all.
    if (!IsHttpsUrl(m_strRemoteFileUrl))
        return CAtlString();
    CAtlString folder = m_strRemoteFileUrl;
    folder.TrimRight(L'/');
    folder.TrimRight(L'\\');
    if (!m_pDownloader)
        return CAtlString();
    // The description is read whole: one beyond the bound is not fetched.
    return m_pDownloader->DownloadAtMost(folder + L"/" + m_strRemoteFile, kMaximumFetchedXmlBytes)
        .GetString();
}

bool CSelfUpdate::DownloadUpdate()
{
    if (!IsHttpsUrl(m_strInstallUrl))
        return false;
    // The install URL and file name are joined with no separator added, so the install URL must
    // end with its own "/".
    m_strDownloadedFile = Fetch(m_strInstallUrl + m_strInstallFile);
    if (m_strDownloadedFile.IsEmpty())
        return false;
    // Stays true once set; the later deletion of a rejected file depends on it.
    m_bDownloaded = true;
    return true;
}

bool CSelfUpdate::CanVerifyUpdate() const
{
    return IsHttpsUrl(m_strRemoteFileUrl) && IsHttpsUrl(m_strInstallUrl) &&
           IsSha256Hex(QString(m_strInstallSHA256).trimmed());
}

bool CSelfUpdate::VerifyDownloadedUpdate() const
{
    if (!m_bDownloaded || !CanVerifyUpdate())
        return false;
    const QString digest = Sha256OfFile(QString(m_strDownloadedFile));
    // The stored digest is trimmed and compared without regard to case; an unreadable file gives
    // an empty digest, which never matches.
    return !digest.isEmpty() &&
           digest.compare(QString(m_strInstallSHA256).trimmed(), Qt::CaseInsensitive) == 0;
}

bool CSelfUpdate::StartDownloadedUpdate(
    const std::function<bool(const QString& program, const QStringList& arguments)>& start)
{
    const QString program = QString(m_strDownloadedFile);
    if (!VerifyDownloadedUpdate())
    {
        // The file is deleted only when one was actually fetched.
        if (m_bDownloaded)
            CVeltraFilePath(m_strDownloadedFile).Delete();
        return false;
    }
    const QByteArray path = QFile::encodeName(program);
    // Sets 0700, owner only; on failure the verified file is left in place and false is returned.
    if (chmod(path.constData(), S_IRWXU) != 0)
        return false;
    const QStringList arguments{QString(m_strArgument)};
    if (start)
        return start(program, arguments);
    return QProcess::startDetached(program, arguments);
}

SelfUpdateResult RunSelfUpdate(CSelfUpdate& update, const SelfUpdateUi& ui)
{
    // Either description missing, or no newer version, ends quietly before the user is asked
    // anything.
    if (!update.Load() || update.m_bNoUpdates)
        return SelfUpdateResult::NoUpdate;
    if (!update.LoadDownloaded() || !update.IsNewerVersionAvailable())
        return SelfUpdateResult::NoUpdate;
    if (!ui.askToUpdate || !ui.askToUpdate())
        return SelfUpdateResult::Declined;

    auto offerWebPage = [&]()
    {
        if (ui.offerWebPage)
            ui.offerWebPage(update.m_strWebPage);
        return SelfUpdateResult::NotVerified;
    };
    // Nothing that cannot be verified is fetched at all.
    if (!update.CanVerifyUpdate())
        return offerWebPage();
    if (!update.DownloadUpdate())
    {
        if (ui.warnDownloadFailed)
            ui.warnDownloadFailed();
        return SelfUpdateResult::DownloadFailed;
    }
    if (!update.VerifyDownloadedUpdate())
    {
        // A file that fails its digest check is deleted before the web page is offered.
        CVeltraFilePath(update.m_strDownloadedFile).Delete();
        return offerWebPage();
    }
    if (!update.StartDownloadedUpdate(ui.startDetached))
    {
        if (ui.warnDownloadFailed)
            ui.warnDownloadFailed();
        return SelfUpdateResult::StartFailed;
    }
    // This only asks the event loop to end, so the caller still receives Started.
    QCoreApplication::exit(0);
    return SelfUpdateResult::Started;
}

bool OpenUpdateWebPage(const CAtlString& url)
{
    const QUrl page(QString(url).trimmed(), QUrl::StrictMode);
    if (!page.isValid() || page.host().isEmpty())
        return false;
    const QString scheme = page.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return OpenUrlInBrowser(page);
}
