// Markup from outside laid out first by a child process, under a limit on
// processor time and memory, before any window lays it out.
//
// Qt's rich-text layout has costs that no estimate made from outside the
// layout foresees: a long paragraph at a large font or many rules can grow
// the laid-out height past what Qt's fixed-point layout holds, and the layout
// then never ends. The rebuilt markup (CSafeTextDocument::BoundedMarkup) is
// therefore handed to the suite's own child program, VeltraMarkupLayout,
// which lays each document out at the narrowest width its view allows and
// paints it, with one budget of processor time for each document (a
// profiling timer; its soft RLIMIT_CPU, one budget past what it has used so
// far in whole seconds, stays behind it), and its data limited (RLIMIT_DATA; not in sanitized builds,
// whose shadow memory does not go with a limit). Only a document it
// answered for reaches a window as rich text; a document past either
// limit, a child that crashes, cannot be started or does not answer before
// the wall-clock deadline, and a document longer than MaximumDocumentBytes,
// are refused.
//
// The child is found beside the running program: the install rules put it
// into the same bin/ as the programs, and the build places a copy beside
// every program, test and benchmark that links the drawing layer. Run with
// root rights, only a child that root owns and no other user can write is
// started; the file checked is the file executed (it is started through
// the descriptor it was checked on). The child gets no more rights than its
// parent (no new privileges, no core files, no descriptors but its socket
// and standard error) and the offscreen platform: it needs no display.
// The documents go to it length-prefixed over a socket pair, which unlike a
// pipe is written without SIGPIPE when the child has ended.
//
// The wait: the callers lay the document out right after this answers
// (the licence view, the hidden page-text editor), so the check is a
// blocking wait, bounded by the wall-clock deadline per document, on the
// calling thread. No thread is started and no event loop is run: running
// the caller's event loop would let a window act while its text is half
// set. The child is killed and reaped before this returns.
//
// Any thread may call it; each call starts and ends its own child.
#pragma once

#include "drawing/OutsideMarkup.h"

#include <QFont>
#include <QString>

#include <chrono>
#include <cstdint>
#include <vector>

// One document to lay out: the rebuilt markup, the width in pixels to lay it
// out at, and the view's default font.
struct MarkupLayoutJob
{
    QString markup;
    int width = 0;
    QFont font;
};

// The limits of one check. Tests hand in their own; the program's own
// callers take these defaults.
struct MarkupLayoutLimits
{
    // Processor time each document may take in the child.
    std::chrono::seconds processorTime = VDOutsideMarkup::ChildProcessorTime;
    // Memory the child may hold (its data segment and private mappings).
    std::uint64_t memoryBytes = VDOutsideMarkup::ChildMemoryBytes;
    // Time to wait for each answer, the child's start included.
    std::chrono::milliseconds answerDeadline = VDOutsideMarkup::ChildAnswerDeadline;
    // The child program; empty: VeltraMarkupLayout beside the running
    // program.
    QString program;
};

// The child program's file name.
inline constexpr const char* MarkupLayoutProgramName = "VeltraMarkupLayout";

// The document, width and font bounds (drawing/OutsideMarkup.h).
using VDOutsideMarkup::MaximumDocumentBytes;
using VDOutsideMarkup::MaximumFontBytes;
using VDOutsideMarkup::MaximumLayoutWidth;

// What the child answers for a document it laid out and painted.
inline constexpr char MarkupLaidOut = 'R';

// The path of the child beside the running program (not checked).
QString MarkupLayoutProgramBesideThisOne();

// For each job, whether the child laid it out and painted it within the
// limits (in the order of the jobs). All jobs go to one child.
std::vector<bool> LaidOutWithinLimits(const std::vector<MarkupLayoutJob>& jobs,
                                      const MarkupLayoutLimits& limits = MarkupLayoutLimits());
