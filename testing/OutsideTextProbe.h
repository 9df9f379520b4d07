// Test support for text from outside that must never make Qt load a
// resource: a FIFO that records whether anyone opened it for reading, the
// bytes the process has read, and a zero-interval timer that counts how often
// the event loop came round.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

namespace vxtest
{

// A FIFO at path. A reader that opens it blocks until a writer comes; the
// watcher opens the writing end without blocking in a loop, so such a reader
// is noticed (Opened) and let go at once with an empty stream: a test never
// hangs on it.
class FifoProbe
{
public:
    explicit FifoProbe(std::string path) : m_path(std::move(path))
    {
        m_made = mkfifo(m_path.c_str(), 0600) == 0;
        m_watcher = std::thread(
            [this]
            {
                while (!m_stop)
                {
                    const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                    {
                        m_opened = true;
                        close(fd);
                    }
                    usleep(1000);
                }
            });
    }
    ~FifoProbe()
    {
        m_stop = true;
        m_watcher.join();
        unlink(m_path.c_str());
    }
    FifoProbe(const FifoProbe&) = delete;
    FifoProbe& operator=(const FifoProbe&) = delete;

    bool Made() const { return m_made; }
    bool Opened() const { return m_opened; }
    const std::string& Path() const { return m_path; }
    QString QPath() const { return QString::fromStdString(m_path); }

private:
    std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_watcher;
};

// Bytes this process has read through read calls so far (/proc/self/io).
inline long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// Runs the event loop until a zero-interval timer has fired ticks times and
// returns how often it fired. A GUI thread blocked in a read never gets there.
inline int CountEventLoopTicks(int ticks = 50)
{
    int count = 0;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout,
                     [&]
                     {
                         if (++count >= ticks)
                             loop.quit();
                     });
    timer.start();
    loop.exec();
    return count;
}

// The outside texts the tests show: markup that names the FIFO, a device
// that never ends, and a style sheet (the FIFO again); well-formed XML, as
// the about texts are.
struct OutsideText
{
    const char* name;
    QString text;
};

inline std::vector<OutsideText> OutsideTexts(const QString& fifo)
{
    return {
        {"image of a FIFO", QStringLiteral("<p>Text <img src=\"%1\"/> end</p>").arg(fifo)},
        {"image of /dev/zero", QStringLiteral("<p>Text <img src=\"/dev/zero\"/> end</p>")},
        {"style sheet link",
         QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"/>"
                        "</head><body><p>Text end</p></body></html>")
             .arg(fifo)},
    };
}

} // namespace vxtest
