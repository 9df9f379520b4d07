#include "diagnostics/core/ServiceLogFollower.h"

#include "platform/xml/FileOutput.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxdiag
{

namespace
{

// Closes the descriptor when it goes out of scope.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

int OpenServiceLogFile(const QString& path, LogOpenError* error)
{
    LogOpenError dummy;
    LogOpenError& why = error ? *error : dummy;
    why = LogOpenError::Missing;
    if (path.isEmpty())
        return -1;
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (::geteuid() == 0 ? O_NOFOLLOW : 0);
    const int fd = ::open(name.constData(), flags);
    if (fd < 0)
    {
        why = errno == ENOENT || errno == ENOTDIR ? LogOpenError::Missing
              : errno == ELOOP                    ? LogOpenError::Link
              : errno == ENXIO                    ? LogOpenError::NotRegular
                                                  : LogOpenError::Unreadable;
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        why = LogOpenError::NotRegular;
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    why = LogOpenError::None;
    return fd;
}

QString LogOpenErrorText(LogOpenError error)
{
    switch (error)
    {
    case LogOpenError::None:
        return QString();
    case LogOpenError::Missing:
        return QStringLiteral("it does not exist");
    case LogOpenError::NotRegular:
        return QStringLiteral("it is not a regular file");
    case LogOpenError::Link:
        return QStringLiteral("it is a link, which is not followed as root");
    case LogOpenError::Unreadable:
        break;
    }
    return QStringLiteral("it cannot be read");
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

CServiceLogFollower::Chunk CServiceLogFollower::cannotRead()
{
    Chunk chunk;
    if (m_told)
        return chunk;
    m_told = true;
    chunk.text = QCoreApplication::translate("vxdiag::CServiceLogFollower",
                                             "The board service's log %1 cannot be read.")
                     .arg(m_path);
    return chunk;
}

CServiceLogFollower::Chunk CServiceLogFollower::read()
{
    Chunk chunk;
    LogOpenError error = LogOpenError::None;
    const Descriptor file{OpenServiceLogFile(m_path, &error)};
    if (file.fd < 0)
    {
        // A file that is not there yet, or not readable now, is tried again
        // on the next tick; one that is no log is named once.
        if (error == LogOpenError::NotRegular || error == LogOpenError::Link)
            return cannotRead();
        return chunk;
    }
    struct stat st;
    if (::fstat(file.fd, &st) != 0)
        return chunk;
    const qint64 size = st.st_size;
    const bool replaced = !m_first && (st.st_dev != m_device || st.st_ino != m_inode);
    if (m_first || replaced || size < m_readPos)
    {
        // Shown afresh from its last 100 KB.
        chunk.clear = !m_first || m_told;
        m_first = false;
        m_told = false;
        m_device = st.st_dev;
        m_inode = st.st_ino;
        m_readPos = size > kLogTailBytes ? size - kLogTailBytes : 0;
        m_decoder.resetState();
    }
    const qint64 wanted = qMin(size - m_readPos, kMaxReadBytes);
    if (wanted <= 0)
        return chunk;
    QByteArray bytes(wanted, Qt::Uninitialized);
    qint64 got = 0;
    while (got < wanted)
    {
        const ssize_t n = ::pread(file.fd, bytes.data() + got, size_t(wanted - got), off_t(m_readPos + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    m_readPos += got;
    m_bytesRead += got;
    // Zero bytes are no text (the holes of a sparse file read as them).
    bytes.truncate(std::remove(bytes.begin(), bytes.end(), '\0') - bytes.begin());
    chunk.text = QString(m_decoder.decode(bytes)).trimmed();
    return chunk;
}

CServiceLogFollower::CopyResult CServiceLogFollower::CopyLog(const QString& target) const
{
    if (!IsLogFileKnown())
        return CopyResult::NoLogKnown;
    LogOpenError error = LogOpenError::None;
    const Descriptor file{OpenServiceLogFile(m_path, &error)};
    if (file.fd < 0)
        return error == LogOpenError::Missing ? CopyResult::LogMissing : CopyResult::Failed;
    return ReplaceFileOutsideGalleryFromFile(CVeltraFilePath(CAtlString(target)), file.fd)
               ? CopyResult::Copied
               : CopyResult::Failed;
}

} // namespace vxdiag
