// VeltraMarkupLayout: lays out and paints markup from outside for a program
// of the suite, under a limit on processor time and memory, so that markup
// whose layout would not end, or would take more than the limits, never
// reaches one of its windows (drawing/MarkupLayoutCheck.h starts it).
//
// Reads documents from standard input (drawing/MarkupLayoutMessage.h: a
// 12-byte header, the font's description and the markup); lays each out at the width in
// the safe document (which loads nothing from outside), paints it whole,
// and answers for it on standard output with its laid-out height. Before each document a
// profiling timer is set to one budget of processor time: a document past
// it ends the process (SIGPROF), as does memory past the limit its parent
// set. The soft processor-time limit, raised to one budget past the time
// used so far (in whole seconds), stays behind it (SIGXCPU). Ends at the end of its input or at a header out
// of bounds. Needs no display: it runs on the offscreen platform.
#include "drawing/MarkupLayoutMessage.h"
#include "drawing/SafeTextDocument.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSizeF>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{

// Reads exactly size bytes; false at the end of the input or an error.
bool ReadExactly(char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t got = read(STDIN_FILENO, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}

// The soft processor-time limit (whole seconds): one budget past the time
// used so far, rounded up, so a document has between one and two budgets.
void AllowOneMoreBudget(long budgetMilliseconds)
{
    const rlim_t budget = rlim_t((budgetMilliseconds + 999) / 1000);
    rusage usage = {};
    rlimit limit = {};
    if (getrusage(RUSAGE_SELF, &usage) != 0 || getrlimit(RLIMIT_CPU, &limit) != 0)
        std::exit(2);
    const rlim_t used = rlim_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    rlim_t wanted = used + budget;
    if (limit.rlim_max != RLIM_INFINITY && wanted > limit.rlim_max)
        wanted = limit.rlim_max;
    limit.rlim_cur = wanted;
    if (setrlimit(RLIMIT_CPU, &limit) != 0)
        std::exit(2);
}

// One budget of processor time for the next document, to the microsecond:
// the timer counts the process's processor time and its signal ends the
// process when the budget is spent.
void StartDocumentTimer(long budgetMilliseconds)
{
    itimerval timer = {};
    timer.it_value.tv_sec = time_t(budgetMilliseconds / 1000);
    timer.it_value.tv_usec = suseconds_t(budgetMilliseconds % 1000) * 1000;
    if (setitimer(ITIMER_PROF, &timer, nullptr) != 0)
        std::exit(2);
}

// Between documents the child waits for the next one with no timer running.
void StopDocumentTimer()
{
    const itimerval none = {};
    if (setitimer(ITIMER_PROF, &none, nullptr) != 0)
        std::exit(2);
}

// Lays the document out at the width and paints it, strip by strip; its
// height.
qreal LayOutAndPaint(const QString& markup, int width, const QString& font)
{
    CSafeTextDocument document;
    QFont defaultFont;
    if (!font.isEmpty() && defaultFont.fromString(font))
        document.setDefaultFont(defaultFont);
    document.setTextWidth(width);
    document.setHtml(markup);
    const QSizeF size = document.size();
    constexpr int StripHeight = 512;
    QImage strip(width, StripHeight, QImage::Format_ARGB32_Premultiplied);
    for (qreal top = 0; top < size.height(); top += StripHeight)
    {
        strip.fill(Qt::white);
        QPainter painter(&strip);
        painter.translate(0, -top);
        document.drawContents(&painter, QRectF(0, top, width, StripHeight));
    }
    return size.height();
}

} // namespace

int main(int argc, char** argv)
{
    long budget = 1000; // milliseconds of processor time per document
    for (int i = 1; i < argc; ++i)
    {
        const char* const option = "--processor-milliseconds=";
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
            budget = std::clamp(std::strtol(argv[i] + std::strlen(option), nullptr, 10), 1L, 3600L * 1000L);
    }
    // The timer's signal ends the process, whatever the parent had set.
    std::signal(SIGPROF, SIG_DFL);
    sigset_t profiling;
    sigemptyset(&profiling);
    sigaddset(&profiling, SIGPROF);
    sigprocmask(SIG_UNBLOCK, &profiling, nullptr);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);

    for (;;)
    {
        unsigned char bytes[VDMarkupLayoutMessage::HeaderBytes];
        if (!ReadExactly(reinterpret_cast<char*>(bytes), sizeof bytes))
            return 0;
        VDMarkupLayoutMessage::Header header;
        if (!VDMarkupLayoutMessage::ReadHeader(bytes, header))
            return 1;
        QByteArray font(qsizetype(header.fontBytes), Qt::Uninitialized);
        QByteArray markup(qsizetype(header.markupBytes), Qt::Uninitialized);
        if (!ReadExactly(font.data(), font.size()) || !ReadExactly(markup.data(), markup.size()))
            return 1;
        AllowOneMoreBudget(budget);
        StartDocumentTimer(budget);
        const qreal height =
            LayOutAndPaint(QString::fromUtf8(markup), int(header.width), QString::fromUtf8(font));
        StopDocumentTimer();
        const QByteArray answer = VDMarkupLayoutMessage::LaidOutAnswer(height);
        if (write(STDOUT_FILENO, answer.constData(), std::size_t(answer.size())) != answer.size())
            return 1;
    }
}
