// Follows the board service's log file for the message log of the window:
// the first read shows the last 100 KB, later reads what was appended, and a
// file that shrank (truncated or replaced) is shown afresh from its last
// 100 KB. The log's path is asked of the service only while it is connected,
// and after an unanswered request not again for a back-off time, so a
// silent service does not hold the GUI thread on every tick.
//
// Thread: the GUI thread.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>

namespace vxdiag
{

class CServiceLogFollower
{
public:
    static constexpr qint64 kLogTailBytes = 102400;

    struct Chunk
    {
        bool clear = false; // the shown text is to be dropped first
        QString text;       // trimmed; empty when nothing new
    };

    // askPath: the service's log path ("" when it gives none); connected:
    // whether the service connection is up.
    CServiceLogFollower(std::function<QString()> askPath, std::function<bool()> connected);

    // The path is asked once at start-up; a path found then is read from its
    // last 100 KB, one found later from its beginning.
    Chunk Start();
    // One tick of the window's timer.
    Chunk Poll();

    bool IsLogFileKnown() const { return !m_path.isEmpty(); }
    QString LogPath() const { return m_path; }
    // The time after an unanswered request before the next (5000 ms).
    void SetRetryDelayMs(int ms) { m_retryDelayMs = ms; }

private:
    void askForPath();
    Chunk readFrom(bool first);

    std::function<QString()> m_askPath;
    std::function<bool()> m_connected;
    QString m_path;
    qint64 m_readPos = 0;
    QElapsedTimer m_sinceUnanswered;
    int m_retryDelayMs = 5000;
};

} // namespace vxdiag
