// Follows the board service's log file for the message log of the window.
// Whatever the service names, the reading stays bounded: the file is opened
// through the opener for outside files (without blocking, its folders and
// name walked under the link rule: as root only root-owned links are
// followed; as root a file in a folder another user can change is read
// only when that user could read it); only a
// regular file is read (anything else counts as no log, and the window is
// told once that it cannot be read, and why).
// The first read of a file (at start, when the service names it later,
// after it shrank or was replaced by another file) takes only its last
// 100 KB; every later read at most 1 MB, the rest on the following reads.
// A new file is known by its device and inode, by its birth time where the
// file system keeps one, by shrinking, and by the bytes just before the
// place read to no longer being those read last (a file made anew may get
// the old one's inode number).
// Zero bytes (the holes of a sparse file) are dropped from the text, and a
// line longer than 4 KiB is cut there with a mark (" …"), the rest of it
// up to its end dropped, so one tick adds at most 1 MB however the log is
// shaped and a line without end adds 4 KiB once.
// The log's path is asked of the service only while it is connected, and
// after an unanswered request not again for a back-off time, so a silent
// service does not hold the GUI thread on every tick.
//
// Thread: the GUI thread.
#pragma once

#include "platform/files/OutsideFile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QStringDecoder>

#include <functional>

#include <sys/types.h>

namespace vxdiag
{

// Why a service log could not be opened for reading.
using LogOpenError = OutsideFileError;

// Opens the service's log by the rules above. Not open, with the reason,
// when refused.
COutsideFile OpenServiceLogFile(const QString& path, LogOpenError* error);
// The reason for a refusal in the user's language (the catalogue the
// window uses: English without one), for the sentences windows show.
QString LogOpenErrorText(LogOpenError error);

class CServiceLogFollower
{
public:
    static constexpr qint64 kLogTailBytes = 102400;
    static constexpr qint64 kMaxReadBytes = 1024 * 1024;
    static constexpr int kMaxLineBytes = 4096;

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
    Chunk cannotRead(LogOpenError error);
    bool isAnotherFile(const COutsideFile& file) const;
    QByteArray boundLines(const QByteArray& bytes);

    std::function<QString()> m_askPath;
    std::function<bool()> m_connected;
    QString m_path;
    bool m_first = true;  // the next read is the first of a file
    bool m_told = false;  // the window was told the log cannot be read
    qint64 m_readPos = 0; // where the next read starts
    dev_t m_device = 0;   // the file read last
    ino_t m_inode = 0;
    qint64 m_born = 0;      // birth time (ns) where the file system keeps one
    QByteArray m_lastRead;  // the last bytes before m_readPos
    int m_lineBytes = 0;    // bytes of the current line passed on
    bool m_cutting = false; // the current line was cut: dropped up to its end
    qint64 m_bytesRead = 0;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QElapsedTimer m_sinceUnanswered;
    int m_retryDelayMs = 5000;
};

} // namespace vxdiag
