// Follows the board service's log file for the message log of the window.
// Whatever the service names, the reading stays bounded: the file is opened
// without blocking and, when the program runs as root, without following a
// link in its last component; only a regular file is read (anything else
// counts as no log, and the window is told once that it cannot be read).
// The first read of a file (at start, when the service names it later,
// after it shrank or was replaced by another file) takes only its last
// 100 KB; every later read at most 1 MB, the rest on the following reads.
// Zero bytes (the holes of a sparse file) are dropped from the text.
// The log's path is asked of the service only while it is connected, and
// after an unanswered request not again for a back-off time, so a silent
// service does not hold the GUI thread on every tick.
//
// Thread: the GUI thread.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringDecoder>

#include <functional>

#include <sys/types.h>

namespace vxdiag
{

// Why a service log could not be opened for reading.
enum class LogOpenError
{
    None,
    Missing,    // no such file
    NotRegular, // a FIFO, device, socket or folder
    Link,       // a link, refused as root
    Unreadable, // any other failure (permissions, ...)
};

// Opens the service's log by the rules above (non-blocking, regular files
// only, no final link as root); the descriptor is blocking again when
// returned. -1 with the reason when refused.
int OpenServiceLogFile(const QString& path, LogOpenError* error);
// A short English reason for a refusal, for messages.
QString LogOpenErrorText(LogOpenError error);

class CServiceLogFollower
{
public:
    static constexpr qint64 kLogTailBytes = 102400;
    static constexpr qint64 kMaxReadBytes = 1024 * 1024;

    struct Chunk
    {
        bool clear = false; // the shown text is to be dropped first
        QString text;       // trimmed; empty when nothing new
    };

    // askPath: the service's log path ("" when it gives none); connected:
    // whether the service connection is up.
    CServiceLogFollower(std::function<QString()> askPath, std::function<bool()> connected);

    // The path is asked once at start-up; the first read of a file takes its
    // last 100 KB, whenever it is found.
    Chunk Start();
    // One tick of the window's timer.
    Chunk Poll();

    bool IsLogFileKnown() const { return !m_path.isEmpty(); }
    QString LogPath() const { return m_path; }
    // The time after an unanswered request before the next (5000 ms).
    void SetRetryDelayMs(int ms) { m_retryDelayMs = ms; }
    // Every byte read from log files so far.
    qint64 BytesRead() const { return m_bytesRead; }

    enum class CopyResult
    {
        Copied,
        NoLogKnown,
        LogMissing,
        Failed,
    };
    // Copies the service's log file (read by the rules above) to the target,
    // replacing it atomically.
    CopyResult CopyLog(const QString& target) const;

private:
    void askForPath();
    Chunk read();
    Chunk cannotRead();

    std::function<QString()> m_askPath;
    std::function<bool()> m_connected;
    QString m_path;
    bool m_first = true;  // the next read is the first of a file
    bool m_told = false;  // the window was told the log cannot be read
    qint64 m_readPos = 0; // where the next read starts
    dev_t m_device = 0;   // the file read last
    ino_t m_inode = 0;
    qint64 m_bytesRead = 0;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QElapsedTimer m_sinceUnanswered;
    int m_retryDelayMs = 5000;
};

} // namespace vxdiag
