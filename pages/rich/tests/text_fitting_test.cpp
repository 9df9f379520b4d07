/*
 * Checks how laid-out text sizes itself: the horizontal and vertical extents of a line, how
 * FitWidth and FitHeight shrink the edit box to its content and move runs to keep an edge, which
 * text counts as fixed width, and when runs count as overlapping. The objects are built directly
 * from runs with the support helpers, so each expected number follows from the run positions
 * given.
 */
#include "pages/rich/tests/RichTestSupport.h"

using namespace richtest;

namespace
{

// The first line's horizontal extent is 72. An empty line reports −1 horizontally and −10000 for
// its vertical extent, values that stand for "no content".
TEST(TextFitting, LineExtents)
{
    std::unique_ptr<CTextLine> line(Line({MakeRun(L"a", 10, 20, 12, 30), MakeRun(L"b", 50, 24, 12, 20)}));
    EXPECT_EQ(line->GetExtent(false), 72);
    EXPECT_EQ(line->GetExtent(true), 12);
    EXPECT_EQ(CTextLine().GetExtent(false), -1);
    EXPECT_EQ(CTextLine().GetVerticalExtent(true), -10000);

    std::unique_ptr<CTextLine> bottom(Line({MakeRun(L"a", 0, 20, 12), MakeRun(L"b", 0, 24, 10)}));
    EXPECT_EQ(bottom->GetVerticalExtent(false), 29);
}

// Left-justified boxes shrink to their content but never grow: with an edit width of 50 and an
// extent of 72, the width stays 50. A width of at least 10 is kept, and an empty line keeps 800. A
// right-justified box keeps its right edge: in "right keeps its edge", 800 shrinks to 72 and the
// run moves from 740 by 728 to 12. A centred box keeps its width of 800.
TEST(TextFitting, FitWidth)
{
    struct Case
    {
        const char* name;
        int32_t justification;
        float editWidth, runX, advance;
        bool empty;
        float width, firstX;
    };
    // Lines of one 12-point run; extent = advance + 12.
    const Case cases[] = {
        {"hugs", TextJustification::Left, 800, 10, 60, false, 72, 10},
        {"at least 10", TextJustification::Left, 800, 0, -6, false, 10, 0},
        {"empty line", TextJustification::Left, 800, 0, 0, true, 800, 0},
        {"never widens", TextJustification::Left, 50, 0, 60, false, 50, 0},
        {"right keeps its edge", TextJustification::Right, 800, 740, 60, false, 72, 12},
        {"right, run stays", TextJustification::Right, 800, 100, 660, false, 672, 100},
        {"centred is fixed", TextJustification::Center, 800, 10, 60, false, 800, 10},
    };
    for (const Case& c : cases)
    {
        // An empty case gets a line with no runs, so the run position check below is skipped for
        // it.
        auto text = Text({Paragraph(
            {c.empty ? new CTextLine : Line({MakeRun(L"a", c.runX, 20, 12, c.advance)})}, c.justification)});
        text->m_editWidth = c.editWidth;
        text->FitWidth();
        EXPECT_EQ(text->m_editWidth, c.width) << c.name;
        if (!c.empty)
        {
            EXPECT_EQ(text->m_paragraphs[0]->m_lines[0]->m_runs[0]->m_x, c.firstX) << c.name;
        }
    }
}

// Text counts as fixed width when its paragraphs mix justifications or when a paragraph wraps onto
// more than one line. A single line is not fixed. SetFixedWidth(0.00005) leaves it unfixed, while
// −3 fixes it and is stored exactly as given. Default properties are not fixed.
TEST(TextFitting, FixedWidthRules)
{
    auto mixed = Text({Paragraph({Line({MakeRun(L"a", 0, 0, 12)})}, TextJustification::Left),
                       Paragraph({Line({MakeRun(L"b", 0, 0, 12)})}, TextJustification::Right)});
    EXPECT_TRUE(mixed->HasFixedWidth());
    auto wrapped = Text({Paragraph({Line({MakeRun(L"a", 0, 0, 12)}), Line({MakeRun(L"b", 0, 0, 12)})})});
    EXPECT_TRUE(wrapped->HasFixedWidth());
    auto single = Text({Paragraph({Line({MakeRun(L"a", 0, 0, 12)})})});
    EXPECT_FALSE(single->HasFixedWidth());
    single->SetFixedWidth(0.00005f);
    EXPECT_FALSE(single->HasFixedWidth());
    single->SetFixedWidth(-3);
    EXPECT_TRUE(single->HasFixedWidth());
    EXPECT_EQ(single->m_editWidth, -3);
    EXPECT_FALSE(CTextProperties().HasFixedWidth());
}

// The two-run line fits to a height of 29, and empty text fits to 0. In the vertical
// right-justified case, the height shrinks from 400 to 32, so the run moves up by 368 to keep the
// lower edge.
TEST(TextFitting, FitHeight)
{
    auto text = Text({Paragraph({Line({MakeRun(L"a", 0, 20, 12), MakeRun(L"b", 0, 24, 10)})})});
    text->m_editHeight = 500;
    text->FitHeight();
    EXPECT_EQ(text->m_editHeight, 29);

    CTextProperties empty;
    empty.m_editHeight = 40;
    empty.FitHeight();
    EXPECT_EQ(empty.m_editHeight, 0);

    // Vertical right-aligned text moves up so that it keeps its lower edge.
    CTextRun* run = MakeRun(L"a", 0, 400, 12);
    run->m_advanceHeight = 20;
    auto vertical = Text({Paragraph({Line({run})}, TextJustification::Right)});
    vertical->m_vertical = true;
    vertical->m_editHeight = 400;
    vertical->FitHeight();
    EXPECT_EQ(vertical->m_editHeight, 32);
    EXPECT_EQ(run->m_y, 400 - 368);
}

// Runs at 0 and 30, each with advance 30, only touch. Moving the second run to 20 makes them
// overlap by 10. In the last case, the second run's document position 2 falls inside the first
// run's range of 0 to 4, and the third run has no position, so neither is counted.
TEST(TextFitting, OverlappingRuns)
{
    auto place = [](CTextRun* run, int position)
    {
        run->m_docPosition = position;
        return run;
    };
    auto apart = Text({Paragraph(
        {Line({place(MakeRun(L"ab", 0, 20, 12, 30), 0), place(MakeRun(L"cd", 30, 20, 12, 30), 2)})})});
    EXPECT_FALSE(apart->HasOverlappingRuns());
    auto overlap = Text({Paragraph(
        {Line({place(MakeRun(L"ab", 0, 20, 12, 30), 0), place(MakeRun(L"cd", 20, 20, 12, 30), 2)})})});
    EXPECT_TRUE(overlap->HasOverlappingRuns());
    // Unplaced runs and runs inside a range already seen do not count.
    auto skipped =
        Text({Paragraph({Line({place(MakeRun(L"abcd", 0, 20, 12, 30), 0),
                               place(MakeRun(L"c", 5, 20, 12, 5), 2), MakeRun(L"z", 5, 20, 12, 5)})})});
    EXPECT_FALSE(skipped->HasOverlappingRuns());
}

} // namespace
