#include "diagnostics/core/ServiceLogFollower.h"

#include "platform/files/OutsideFileReason.h"
#include "platform/xml/FileOutput.h"

#include <QCoreApplication>
#include <QFile>

#include <climits>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxdiag
{

namespace
{

// The birth time of the open file in nanoseconds; 0 where the file system
// keeps none.
qint64 BirthTime(int fd)
{
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return 0;
    return qint64(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

// The bytes kept to recognise the file read last.
constexpr int kLastReadBytes = 64;

} // namespace

COutsideFile OpenServiceLogFile(const QString& path, LogOpenError* error)
{
    LogOpenError ignored;
    LogOpenError& why = error ? *error : ignored;
    why = LogOpenError::Missing;
    if (path.isEmpty())
        return COutsideFile();
    return COutsideFile::Open(QFile::encodeName(path).toStdString(), &why);
}

QString LogOpenErrorText(LogOpenError error)
{
    if (error == LogOpenError::Link)
        return QCoreApplication::translate(
            "vxdiag::CServiceLogFollower",
            "it is reached through a link another user owns, which is not followed as root");
    return OutsideFileReason(error);
}

CServiceLogFollower::CServiceLogFollower(std::function<QString()> askPath, std::function<bool()> connected)
    : m_askPath(std::move(askPath)), m_connected(std::move(connected))
{
}

void CServiceLogFollower::askForPath()
{
    if (m_connected && !m_connected())
        return;
    if (m_sinceUnanswered.isValid() && m_sinceUnanswered.elapsed() < m_retryDelayMs)
        return;
    m_path = m_askPath ? m_askPath() : QString();
    if (m_path.isEmpty())
        m_sinceUnanswered.start();
    else
        m_sinceUnanswered.invalidate();
}

CServiceLogFollower::Chunk CServiceLogFollower::Start()
{
    askForPath();
    return IsLogFileKnown() ? read() : Chunk();
}

CServiceLogFollower::Chunk CServiceLogFollower::Poll()
{
    if (!IsLogFileKnown())
    {
        askForPath(); // read on the next tick
        return Chunk();
    }
    return read();
}

CServiceLogFollower::Chunk CServiceLogFollower::cannotRead(LogOpenError error)
{
    Chunk chunk;
    if (m_told)
        return chunk;
    m_told = true;
    chunk.text = QCoreApplication::translate("vxdiag::CServiceLogFollower",
                                             "The board service's log %1 cannot be read: %2.")
                     .arg(m_path, LogOpenErrorText(error));
    return chunk;
}

CServiceLogFollower::Chunk CServiceLogFollower::read()
{
    Chunk chunk;
    LogOpenError error = LogOpenError::None;
    const COutsideFile file = OpenServiceLogFile(m_path, &error);
    if (!file.IsOpen())
    {
        // A file that is not there yet, or not readable now, is tried again
        // on the next tick; one that is no log is named once, with why.
        if (error == LogOpenError::NotRegular || error == LogOpenError::Link ||
            error == LogOpenError::NotReadableByUser)
            return cannotRead(error);
        return chunk;
    }
    const struct stat& st = file.Status();
    const qint64 size = st.st_size;
    if (m_first || size < m_readPos || isAnotherFile(file))
    {
        // Shown afresh from its last 100 KB.
        chunk.clear = !m_first || m_told;
        m_first = false;
        m_told = false;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        m_born = BirthTime(file.Fd());
        m_readPos = size > kLogTailBytes ? size - kLogTailBytes : 0;
        m_lastRead.clear();
        m_lineBytes = 0;
        m_cutting = false;
        m_decoder.resetState();
    }
    const qint64 wanted = qMin(size - m_readPos, kMaxReadBytes);
    if (wanted <= 0)
        return chunk;
    QByteArray bytes(wanted, Qt::Uninitialized);
    const ssize_t got = file.ReadAt(off_t(m_readPos), bytes.data(), size_t(wanted));
    if (got <= 0)
        return chunk;
    bytes.truncate(int(got));
    m_readPos += got;
    m_bytesRead += got;
    m_lastRead = (m_lastRead + bytes.right(kLastReadBytes)).right(kLastReadBytes);
    chunk.text = QString(m_decoder.decode(boundLines(bytes))).trimmed();
    return chunk;
}

bool CServiceLogFollower::isAnotherFile(const COutsideFile& file) const
{
    const struct stat& st = file.Status();
    if (st.st_dev != m_device || st.st_ino != m_inode)
        return true;
    const qint64 born = BirthTime(file.Fd());
    if (born != 0 && m_born != 0 && born != m_born)
        return true;
    // Made anew under the same inode number, or truncated and written again
    // past the place read: the bytes before that place are others now.
    if (m_lastRead.isEmpty())
        return false;
    QByteArray there(m_lastRead.size(), Qt::Uninitialized);
    const ssize_t got = file.ReadAt(off_t(m_readPos - m_lastRead.size()), there.data(), size_t(there.size()));
    return got != there.size() || there != m_lastRead;
}

QByteArray CServiceLogFollower::boundLines(const QByteArray& bytes)
{
    static const char kCutMark[] = " \xE2\x80\xA6"; // " …"
    QByteArray kept;
    kept.reserve(qMin(bytes.size(), kMaxReadBytes > INT_MAX ? INT_MAX : int(kMaxReadBytes)));
    for (const char c : bytes)
    {
        // Zero bytes are no text (the holes of a sparse file read as them).
        if (c == '\0')
            continue;
        if (c == '\n')
        {
            m_lineBytes = 0;
            m_cutting = false;
            kept += c;
            continue;
        }
        if (m_cutting)
            continue;
        // Cut before a character that would not fit, never inside one.
        const unsigned char byte = static_cast<unsigned char>(c);
        const int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (m_lineBytes >= kMaxLineBytes || ((byte & 0xC0) != 0x80 && m_lineBytes + length > kMaxLineBytes))
        {
            m_cutting = true;
            kept += kCutMark;
            continue;
        }
        kept += c;
        ++m_lineBytes;
    }
    return kept;
}

CServiceLogFollower::CopyResult CServiceLogFollower::CopyLog(const QString& target) const
{
    if (!IsLogFileKnown())
        return CopyResult::NoLogKnown;
    LogOpenError error = LogOpenError::None;
    const COutsideFile file = OpenServiceLogFile(m_path, &error);
    if (!file.IsOpen())
        return error == LogOpenError::Missing ? CopyResult::LogMissing : CopyResult::Failed;
    // The service appends to its log while it is copied: its start as it
    // was at the open, the same file, however it grows since.
    return ReplaceFileOutsideGalleryFromFile(CVeltraFilePath(CAtlString(target)), file.Fd(),
                                             CCheckedFile::GrowingLog(file.Status()))
               ? CopyResult::Copied
               : CopyResult::Failed;
}

} // namespace vxdiag
