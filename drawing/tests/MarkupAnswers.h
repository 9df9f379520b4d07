// Checkers of markup from outside that decide by themselves, handed in to a
// view or the page text in place of the program's markup child, so a test
// takes the path it names whatever the machine's speed: one answers every
// document as laid out (the yes path: the caller then lays the markup out
// itself), one refuses every document (the plain text is shown).
#pragma once

#include "drawing/MarkupLayoutCheck.h"

#include <vector>

namespace vxtest
{

class FixedMarkupAnswer : public IMarkupLayoutCheck
{
public:
    // height: the height given with a yes (-1: not known, as a child that
    // does not tell it); notice: the line given with a no, as a child that
    // could not be started or took too long gives one.
    explicit FixedMarkupAnswer(bool laidOut, int height = -1, const QString& notice = QString())
        : m_answer{laidOut, height, notice}
    {
    }

    std::vector<MarkupLayoutAnswer> Answers(const std::vector<MarkupLayoutJob>& jobs) override
    {
        asked += int(jobs.size());
        return std::vector<MarkupLayoutAnswer>(jobs.size(), m_answer);
    }

    // Documents asked so far.
    int asked = 0;

private:
    MarkupLayoutAnswer m_answer;
};

inline FixedMarkupAnswer AnswersYes()
{
    return FixedMarkupAnswer(true);
}

inline FixedMarkupAnswer AnswersNo()
{
    return FixedMarkupAnswer(false);
}

} // namespace vxtest
