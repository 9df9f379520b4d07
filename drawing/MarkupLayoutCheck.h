// Markup from outside laid out first by a child process, under a limit on
// processor time and memory, before any window lays it out.
//
// Qt's rich-text layout has costs that no estimate made from outside the
// layout foresees: a long paragraph at a large font or many rules can grow
// the laid-out height past what Qt's fixed-point layout holds, and the layout
// then never ends. The rebuilt markup (CSafeTextDocument::BoundedMarkup) is
// therefore handed to the suite's own child program, VeltraMarkupLayout,
// which lays each document out at the width its view shows it at (the
// narrowest width the view keeps) and paints it, with one budget of
// processor time for each document (a profiling timer; its soft RLIMIT_CPU,
// one budget past what it has used so far in whole seconds, stays behind it),
// and its data limited. Only a document it answered for reaches a window as
// rich text; a document past either limit, a child that crashes, cannot be
// started or does not answer within its answer's deadline, and a document
// longer than MaximumDocumentBytes, are refused. The deadline, like the
// budget, is the child's processor time (and as long again held up by
// anything but a busy machine: COwnProgram::Exchange), so an ordinary
// load decides nothing: a busy machine only makes the wait longer, up to
// the answer's bound in wall time (answerWallTime), past which the child is
// stopped (killed and reaped; the next document starts a fresh one) and the
// document refused, so that no other user's load holds a window.
//
// One child for the program's run: it is started at the first document and
// kept, and every later document goes to it (a child start is a whole Qt
// start, about a tenth of a second). A child that crashed or was stopped at
// a limit is started afresh for the next document; so is one that ended
// while it waited (killed from outside), found before the next document is
// sent, and a document whose child a kill from outside ended before it
// answered goes once more to a fresh child. Each answer is kept
// (keyed by a hash of the markup, width and font; a bounded number of them,
// the oldest go first), so a document shown twice, in the consent screen and
// the about dialog, say, is sent once; a document the child was stopped on
// is refused from then on without being sent again.
//
// The child is found beside the running program and started under its
// limits by the platform's one service for the suite's own programs
// (platform/app/OwnProgram.h: the rule for the file and its way, the
// user's or root's, fexecve, the limits, the socket pair, kill and reap).
// When it cannot be started (not beside the program, or refused because
// another user could have put it there), one line says so, naming the file
// looked for and, for a way another user could change, the file, folder or
// link at fault and what to do, in the session's language: on standard
// error once per checker (once per run for the run's own), and with every
// answer it refuses for it (MarkupLayoutAnswer::notice), for the window
// that shows the text plain. A child that takes longer than its wall time
// is said the same way.
//
// The wait: the callers lay the document out right after this answers (the
// licence view, the hidden page-text editor), so the check is a blocking
// wait, bounded by the answer's deadline per document (the child's own
// time) and behind it by a bound in wall time, on the calling thread. No thread is started and no event loop
// is run: running the caller's event loop would let a window act while its text is half set.
//
// Threads: a CMarkupLayoutCheck may be used from any thread; its calls are
// serialised by its own lock (one child, one document at a time). The run's
// checker (OfThisRun) lives until the program ends, when its child is
// killed and reaped.
#pragma once

#include "drawing/MarkupLayoutMessage.h"
#include "drawing/OutsideMarkup.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// One document to lay out: the rebuilt markup, the width in pixels to lay it
// out at, and the view's default font.
struct MarkupLayoutJob
{
    QString markup;
    int width = 0;
    QFont font;
};

// The limits of one checker. Tests hand in their own; the run's checker
// takes these defaults.
struct MarkupLayoutLimits
{
    // Processor time each document may take in the child.
    std::chrono::milliseconds processorTime = VDOutsideMarkup::ChildProcessorTime;
    // Memory the child may hold (its data segment and private mappings).
    std::uint64_t memoryBytes = VDOutsideMarkup::ChildMemoryBytes;
    // The answer's deadline: the child's processor time for each answer,
    // its start included, and the time it may be held up otherwise
    // (COwnProgram::Exchange).
    std::chrono::milliseconds answerDeadline = VDOutsideMarkup::ChildAnswerDeadline;
    // The wall time each answer may take at the most, whatever the child's
    // own time says; past it the child is stopped and the document refused.
    std::chrono::milliseconds answerWallTime = VDOutsideMarkup::ChildAnswerWallTime;
    // Where the kernel's accounting of the child is read; empty: /proc.
    QString procRoot;
    // The child program; empty: VeltraMarkupLayout beside the running
    // program.
    QString program;
    // Answers kept.
    int keptAnswers = VDOutsideMarkup::ChildKeptAnswers;
};

// The child program's file name.
inline constexpr const char* MarkupLayoutProgramName = VDMarkupLayoutMessage::ProgramName;

// The document, width and font bounds (drawing/OutsideMarkup.h).
using VDOutsideMarkup::MaximumDocumentBytes;
using VDOutsideMarkup::MaximumFontBytes;
using VDOutsideMarkup::MaximumLayoutWidth;

// What the child answers for a document it laid out and painted.
inline constexpr char MarkupLaidOut = VDMarkupLayoutMessage::MarkupLaidOut;

// What was decided for one document.
struct MarkupLayoutAnswer
{
    // Whether the child laid it out and painted it within the limits.
    bool laidOut = false;
    // The height of the laid-out document at the job's width, in pixels;
    // -1 when not known.
    int height = -1;
    // When the child decided nothing (it could not be started, or took
    // longer than its wall time): the one line that says why and what to
    // do, in the session's language, for the window that shows the text
    // plain; else empty.
    QString notice;
};

// Decides whether markup from outside may reach a window as rich text. The
// programs use the run's child (CMarkupLayoutCheck::OfThisRun); the callers
// that show outside markup take one handed in, so a test decides the answer
// itself instead of leaving it to the machine's speed.
class IMarkupLayoutCheck
{
public:
    virtual ~IMarkupLayoutCheck() = default;
    // For each job, what was decided (in the order of the jobs).
    virtual std::vector<MarkupLayoutAnswer> Answers(const std::vector<MarkupLayoutJob>& jobs) = 0;
};

// The path of the child beside the running program (not checked).
QString MarkupLayoutProgramBesideThisOne();

class CMarkupLayoutCheck : public IMarkupLayoutCheck
{
public:
    explicit CMarkupLayoutCheck(const MarkupLayoutLimits& limits = MarkupLayoutLimits());
    ~CMarkupLayoutCheck() override;
    CMarkupLayoutCheck(const CMarkupLayoutCheck&) = delete;
    CMarkupLayoutCheck& operator=(const CMarkupLayoutCheck&) = delete;

    // The checker of the program's run, with the default limits.
    static CMarkupLayoutCheck& OfThisRun();

    // For each job, whether the child laid it out and painted it within the
    // limits, and its height then (in the order of the jobs).
    std::vector<MarkupLayoutAnswer> Answers(const std::vector<MarkupLayoutJob>& jobs) override;
    // The same, whether laid out only.
    std::vector<bool> LaidOut(const std::vector<MarkupLayoutJob>& jobs);

    // Starts the child now when none runs, without waiting for it: its
    // start (a whole Qt start) then overlaps the building of the first
    // window that shows a document. Nothing is said when it cannot be
    // started; the first document says it.
    void StartEarly();

    // How many children it started, and how many documents it sent them.
    int ChildStarts() const;
    int DocumentsSent() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The run's checker (CMarkupLayoutCheck::OfThisRun().LaidOut).
std::vector<bool> LaidOutWithinLimits(const std::vector<MarkupLayoutJob>& jobs);
// A checker of its own with the limits, for these jobs alone (its child
// ends before this returns).
std::vector<bool> LaidOutWithinLimits(const std::vector<MarkupLayoutJob>& jobs,
                                      const MarkupLayoutLimits& limits);
