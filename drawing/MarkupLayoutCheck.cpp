#include "drawing/MarkupLayoutCheck.h"

#include "platform/app/OwnProgram.h"
#include "platform/app/ProcessList.h"
#include "platform/core/TerminalText.h"
#include "platform/files/HeldFolder.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>

namespace
{

// The key of an answer: a hash of the markup, the width and the font.
QByteArray AnswerKey(const QByteArray& message)
{
    return QCryptographicHash::hash(message, QCryptographicHash::Sha256);
}

// Whole seconds, rounded up, of a budget.
std::uint64_t WholeSeconds(std::chrono::milliseconds budget)
{
    return std::uint64_t(std::max<long long>(1, (budget.count() + 999) / 1000));
}

// A path as one word of a shell command line.
QString ShellWord(const QString& path)
{
    QString word = path;
    word.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

// What is at fault on the way to the child and what to do, for its line.
QString FaultAndRemedy(const OwnProgramFault& fault)
{
    const QString path = fault.path;
    switch (fault.kind)
    {
    case OwnProgramFault::Kind::None:
        break;
    case OwnProgramFault::Kind::OthersMayWrite:
        return QCoreApplication::translate(
                   "MarkupLayoutCheck",
                   "Other users may write %1: remove the write bit for group and others (chmod g-w,o-w %2).")
            .arg(path, ShellWord(path));
    case OwnProgramFault::Kind::AnotherUsersOwn:
        return RunsWithRootRights()
                   ? QCoreApplication::translate(
                         "MarkupLayoutCheck",
                         "%1 belongs to another user: install the program in folders that root owns.")
                         .arg(path)
                   : QCoreApplication::translate(
                         "MarkupLayoutCheck",
                         "%1 belongs to another user: install the program in folders that you or root own.")
                         .arg(path);
    case OwnProgramFault::Kind::AnotherUsersLink:
        return QCoreApplication::translate(
                   "MarkupLayoutCheck",
                   "%1 is a link that another user owns: start the program by a path without it.")
            .arg(path);
    case OwnProgramFault::Kind::SharedFolder:
        return QCoreApplication::translate(
                   "MarkupLayoutCheck",
                   "%1 is a folder that every user may write: install the program in a folder of its own.")
            .arg(path);
    }
    return QString();
}

} // namespace

struct CMarkupLayoutCheck::State
{
    explicit State(const MarkupLayoutLimits& given)
        : limits(given), child(given.procRoot.isEmpty() ? DefaultProcRoot() : given.procRoot)
    {
    }

    MarkupLayoutLimits limits;
    std::mutex lock;
    COwnProgram child;
    int documentsOfThisChild = 0;
    int childStarts = 0;
    int documentsSent = 0;
    bool missingSaid = false;
    bool tooLongSaid = false;
    // The line of the last child that could not be started, and of one that
    // took too long: what the window that shows a text plain says with it.
    QString missingLine;
    QString tooLongLine;
    QHash<QByteArray, MarkupLayoutAnswer> answers;
    std::deque<QByteArray> answerOrder;

    QString Program() const
    {
        return limits.program.isEmpty() ? MarkupLayoutProgramBesideThisOne() : limits.program;
    }

    // The child cannot be started, and why (for a way another user could
    // change, what is at fault there and what to do): the line, kept for
    // the windows, and said on standard error once per checker.
    void SayMissing(const QString& program, OwnProgramRefusal why, const OwnProgramFault& fault = {})
    {
        QString text;
        if (why == OwnProgramRefusal::NotRootsOwn && RunsWithRootRights())
            text = QCoreApplication::translate(
                "MarkupLayoutCheck",
                "Markup layout child %1 is not started with root rights (it must be root's own file, not "
                "a link, and no other user may change it or a folder on its way); rich texts are shown "
                "as plain text.");
        else if (why == OwnProgramRefusal::NotRootsOwn)
            text = QCoreApplication::translate(
                "MarkupLayoutCheck",
                "Markup layout child %1 is not started (it must be this user's own file or root's, not a "
                "link, and no other user may change it or a folder on its way); rich texts are shown as "
                "plain text.");
        else if (why == OwnProgramRefusal::Missing)
            text = QCoreApplication::translate(
                "MarkupLayoutCheck",
                "Markup layout child %1 not found beside the program; rich texts are shown as plain text.");
        else
            text = QCoreApplication::translate(
                "MarkupLayoutCheck",
                "Markup layout child %1 could not be started; rich texts are shown as plain text.");
        text = text.arg(program);
        const QString remedy = why == OwnProgramRefusal::NotRootsOwn ? FaultAndRemedy(fault) : QString();
        if (!remedy.isEmpty())
            text += QLatin1Char(' ') + remedy;
        missingLine = text;
        SayOnce(missingSaid, missingLine);
    }

    // Once per checker: a child was stopped at the answer's wall time (the
    // line, kept for the windows).
    void SayTooLong()
    {
        const long long seconds = (limits.answerWallTime.count() + 999) / 1000;
        tooLongLine = QCoreApplication::translate("MarkupLayoutCheck",
                                                  "Markup layout child did not answer within %1 s and was "
                                                  "stopped; the text is shown as plain text.")
                          .arg(seconds);
        SayOnce(tooLongSaid, tooLongLine);
    }

    // text on standard error, unless said already.
    static void SayOnce(bool& said, const QString& text)
    {
        if (said)
            return;
        said = true;
        CTerminalLine line;
        line << text;
        WriteTerminalLine(TerminalStream::Error, line);
    }

    bool StartChild(bool say = true)
    {
        const QString program = Program();
        OwnProgramStart start;
        start.program = program;
        start.arguments = {"--processor-milliseconds=" + std::to_string(limits.processorTime.count())};
        // It needs no display: the offscreen platform.
        start.unset = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "QT_QPA_*"};
        start.variables = {"QT_QPA_PLATFORM=offscreen"};
        // Its start-up may take a budget; before each document it sets a
        // profiling timer to one budget and raises its soft limit to one
        // budget past what it used (whole seconds); the hard limit ends it
        // should it not, after ChildDocuments documents at the most.
        const std::uint64_t budget = WholeSeconds(limits.processorTime);
        start.processorSoftSeconds = budget;
        start.processorHardSeconds = (budget + 1) * std::uint64_t(VDOutsideMarkup::ChildDocuments + 2);
        start.memoryBytes = limits.memoryBytes;
        OwnProgramFault fault;
        const OwnProgramRefusal why = child.Start(start, &fault);
        if (why != OwnProgramRefusal::None)
        {
            if (say && why != OwnProgramRefusal::NoResources)
                SayMissing(program, why, fault);
            return false;
        }
        ++childStarts;
        documentsOfThisChild = 0;
        return true;
    }

    void Remember(const QByteArray& key, const MarkupLayoutAnswer& answer)
    {
        if (limits.keptAnswers <= 0)
            return;
        if (!answers.contains(key))
        {
            answerOrder.push_back(key);
            while (int(answerOrder.size()) > limits.keptAnswers)
            {
                answers.remove(answerOrder.front());
                answerOrder.pop_front();
            }
        }
        answers.insert(key, answer);
    }

    // What the child answered for the document; none when no child could
    // be started. A child that ended while it waited (killed between
    // documents) is found before the document is sent, and a fresh one
    // takes it. A child that did not answer is ended, and the next document
    // starts a new one; the document is refused, unless a kill from outside
    // ended the child before it answered anything: the child was not
    // stopped on it, and a fresh child takes it once more.
    std::optional<MarkupLayoutAnswer> Send(const QByteArray& message)
    {
        for (int tries = 1;; ++tries)
        {
            if (child.Running() && documentsOfThisChild >= VDOutsideMarkup::ChildDocuments)
                child.Stop();
            if (!child.Running() && !StartChild())
                return std::nullopt;
            ++documentsOfThisChild;
            ++documentsSent;
            bool tooLong = false;
            const QByteArray answer = child.Exchange(message, VDMarkupLayoutMessage::AnswerBytes,
                                                     limits.answerDeadline, limits.answerWallTime, &tooLong);
            MarkupLayoutAnswer laidOut;
            if (VDMarkupLayoutMessage::ReadAnswer(answer, laidOut.height))
            {
                laidOut.laidOut = true;
                return laidOut;
            }
            // One past the wall time is killed and reaped now; the next
            // document starts a fresh one.
            if (tooLong)
            {
                child.Stop();
                SayTooLong();
                laidOut.notice = tooLongLine;
                return laidOut;
            }
            // A child that closed its socket is ending: its own end is told.
            const OwnProgramEnd end = child.Stop(std::min(limits.answerDeadline, limits.answerWallTime));
            // A child that ended before its first answer because its program
            // could not run (exit code 127 of the start) is said like a
            // missing one.
            if (documentsOfThisChild == 1 && end.status >= 0 && WIFEXITED(end.status) &&
                WEXITSTATUS(end.status) == 127)
            {
                SayMissing(Program(), OwnProgramRefusal::NotAProgram);
                laidOut.notice = missingLine;
            }
            if (tries > 1 || !answer.isEmpty() || !end.KilledFromOutside())
                return laidOut;
        }
    }
};

QString MarkupLayoutProgramBesideThisOne()
{
    return OwnProgramBesideThisOne(QLatin1String(MarkupLayoutProgramName));
}

CMarkupLayoutCheck::CMarkupLayoutCheck(const MarkupLayoutLimits& limits) : m_state(new State(limits)) {}

CMarkupLayoutCheck::~CMarkupLayoutCheck() = default;

CMarkupLayoutCheck& CMarkupLayoutCheck::OfThisRun()
{
    static CMarkupLayoutCheck check;
    return check;
}

std::vector<MarkupLayoutAnswer> CMarkupLayoutCheck::Answers(const std::vector<MarkupLayoutJob>& jobs)
{
    std::vector<MarkupLayoutAnswer> laidOut(jobs.size());
    std::lock_guard<std::mutex> guard(m_state->lock);
    for (std::size_t i = 0; i < jobs.size(); ++i)
    {
        const QByteArray markup = jobs[i].markup.toUtf8();
        const QByteArray font = jobs[i].font.toString().toUtf8();
        if (!VDMarkupLayoutMessage::WithinBounds(std::size_t(font.size()), std::size_t(markup.size())))
            continue;
        const QByteArray message = VDMarkupLayoutMessage::DocumentMessage(jobs[i].width, font, markup);
        const QByteArray key = AnswerKey(message);
        const auto known = m_state->answers.constFind(key);
        if (known != m_state->answers.constEnd())
        {
            laidOut[i] = *known;
            continue;
        }
        // A child that could not be started decided nothing: the document
        // is tried again once one can be.
        const std::optional<MarkupLayoutAnswer> answer = m_state->Send(message);
        laidOut[i] = answer.value_or(MarkupLayoutAnswer());
        if (!answer)
            laidOut[i].notice = m_state->missingLine;
        if (answer)
            m_state->Remember(key, *answer);
    }
    return laidOut;
}

std::vector<bool> CMarkupLayoutCheck::LaidOut(const std::vector<MarkupLayoutJob>& jobs)
{
    std::vector<bool> laidOut;
    for (const MarkupLayoutAnswer& answer : Answers(jobs))
        laidOut.push_back(answer.laidOut);
    return laidOut;
}

void CMarkupLayoutCheck::StartEarly()
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    if (!m_state->child.Running())
        m_state->StartChild(false);
}

int CMarkupLayoutCheck::ChildStarts() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->childStarts;
}

int CMarkupLayoutCheck::DocumentsSent() const
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    return m_state->documentsSent;
}

std::vector<bool> LaidOutWithinLimits(const std::vector<MarkupLayoutJob>& jobs)
{
    return CMarkupLayoutCheck::OfThisRun().LaidOut(jobs);
}

std::vector<bool> LaidOutWithinLimits(const std::vector<MarkupLayoutJob>& jobs,
                                      const MarkupLayoutLimits& limits)
{
    CMarkupLayoutCheck check(limits);
    return check.LaidOut(jobs);
}
