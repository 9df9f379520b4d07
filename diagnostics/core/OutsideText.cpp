#include "diagnostics/core/OutsideText.h"

#include "diagnostics/core/ServiceLogFollower.h"

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

namespace vxdiag
{

OutsideTextResult ReadOutsideText(const QString& path, QString* text)
{
    text->clear();
    LogOpenError error = LogOpenError::None;
    const int fd = OpenServiceLogFile(path, &error);
    if (fd < 0)
        return error == LogOpenError::Missing ? OutsideTextResult::Missing : OutsideTextResult::Unreadable;
    QByteArray bytes(kOutsideTextMaxBytes, Qt::Uninitialized);
    qint64 got = 0;
    bool failed = false;
    while (got < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    if (failed)
        return OutsideTextResult::Unreadable;
    bytes.truncate(got);
    *text = QString::fromUtf8(bytes);
    return OutsideTextResult::Read;
}

} // namespace vxdiag
