/*
 * Tests the text model used by rich text objects. Character formats carry a mask of the attributes
 * that agree, and intersecting two formats clears bits. Runs may merge with their neighbours, the
 * paragraph tree can be cloned and have a common format computed, and lines can take an inserted
 * bullet. The font size tables and snapping used for sizes are tested too, and so is the font info
 * property that wraps one format. Format gives each test run the same flags and color, so every
 * case changes just one attribute.
 */
#include "pages/rich/FontInfoProp.h"
#include "pages/rich/tests/RichTestSupport.h"

#include <stdexcept>

using namespace richtest;

namespace
{

// Fixes the color at 0x00112233 so that ColorAndDescription can read it back, and so that cases
// differ only in face, size and bold.
CTextCharFormat Format(const wchar_t* face, float size, bool bold = false)
{
    return CTextCharFormat(face, 1, size, bold, false, false, 0x00112233);
}

TEST(RichTextRuns, FormatEqualityAndIntersection)
{
    struct Case
    {
        const char* name;
        CTextCharFormat a, b;
        bool equals;
        uint32_t intersectedMask;
    };
    CTextCharFormat sup = Format(L"Arial", 12);
    sup.m_superscript = true;
    CTextCharFormat otherCharSet = Format(L"Arial", 12);
    otherCharSet.m_charSet = 0;
    otherCharSet.m_scriptSize = 7;
    // A NaN size is unordered, so it never equals 12, and the intersection clears Size.
    CTextCharFormat nan = Format(L"Arial", std::nanf(""));
    // Sizes within 0.005 are equal for Equals, yet the intersection still clears Size. Faces
    // compare case-sensitively, and a face mismatch also clears CharSet. Char set and script size
    // alone do not affect either.
    const Case cases[] = {
        {"near sizes", Format(L"Arial", 12.0f), Format(L"Arial", 12.005f), true,
         TextFormatMask::All & ~TextFormatMask::Size},
        {"face case", Format(L"Arial", 12, true), Format(L"arial", 12, true), false,
         TextFormatMask::All & ~(TextFormatMask::Face | TextFormatMask::CharSet)},
        {"superscript", Format(L"Arial", 12), sup, false, TextFormatMask::All & ~TextFormatMask::Superscript},
        {"char set and script size ignored", Format(L"Arial", 12), otherCharSet, true, TextFormatMask::All},
        {"unordered size", nan, Format(L"Arial", 12), false, TextFormatMask::All & ~TextFormatMask::Size},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a.Equals(c.b), c.equals) << c.name;
        CTextCharFormat narrowed = c.a;
        narrowed.IntersectWith(c.b);
        EXPECT_EQ(narrowed.m_mask, c.intersectedMask) << c.name;
        // IntersectWith only clears mask bits; face and bold keep the values of a.
        EXPECT_EQ(narrowed.m_faceName, c.a.m_faceName) << c.name; // values never change
        EXPECT_TRUE(narrowed.m_bold == c.a.m_bold) << c.name;
    }
}

TEST(RichTextRuns, ColorAndDescription)
{
    CTextCharFormat f = Format(L"Arial", 12.7f);
    EXPECT_EQ(f.GetColor(), 0x00112233u);
    f.m_mask &= ~TextFormatMask::Color;
    // With the Color bit cleared, GetColor returns 0xFFFFFFFE instead of the stored color.
    EXPECT_EQ(f.GetColor(), 0xFFFFFFFEu);
    // The description drops the fraction of the size: 12.7 gives 12.
    EXPECT_EQ(Utf8(f.GetDescription()), "Arial - 12");
}

TEST(RichTextRuns, RunTestsAndMerging)
{
    struct Case
    {
        const wchar_t* first;
        const wchar_t* next;
        bool merge;
    };
    const Case cases[] = {
        {L"ab", L"cd", true},  {L"", L"\t", true},    {L"\t\t", L"\t", true},
        {L"ab", L"\t", false}, {L"\t", L"ab", false}, {L"\t", L"\t\t", false},
    };
    // Text runs and tab runs never merge with each other. For tabs the order matters: "\t\t" then
    // "\t" merges, but "\t" then "\t\t" does not.
    for (const Case& c : cases)
    {
        std::unique_ptr<CTextRun> a(MakeRun(c.first, 0, 0, 12)), b(MakeRun(c.next, 0, 0, 12));
        EXPECT_EQ(a->CanMergeWith(*b), c.merge) << Utf8(c.first) << "|" << Utf8(c.next);
    }
    std::unique_ptr<CTextRun> a(MakeRun(L"a", 0, 0, 12)), b(MakeRun(L"b", 0, 0, 14));
    // Runs of different sizes, 12 and 14, do not merge even though both hold plain text.
    EXPECT_FALSE(a->CanMergeWith(*b));
    std::unique_ptr<CTextRun> bullet(MakeRun(L"\x00B7", 0, 0, 12));
    // A run holding the middle dot U+00B7 counts as a bullet.
    EXPECT_TRUE(bullet->IsBullet());
    EXPECT_FALSE(a->IsBullet());
}

TEST(RichTextRuns, CloneDropsDocumentPositionAndCopiesTree)
{
    // The text holds a character outside the basic plane, to check that it is copied whole.
    CTextRun* run = MakeRun(L"x\U0001F600", 3, 4, 12, 9);
    run->m_docPosition = 7;
    auto text = Text({Paragraph({Line({run})}, TextJustification::Center, true)});
    text->m_editWidth = 321;
    text->m_vertical = true;
    text->UpdateCommonFormat();
    std::unique_ptr<CTextProperties> copy(text->Clone());
    ASSERT_EQ(copy->m_paragraphs.GetCount(), 1u);
    const CTextRun* cloned = copy->m_paragraphs[0]->m_lines[0]->m_runs[0];
    EXPECT_NE(cloned, run);
    // The clone resets the document position to -1 but copies the text and the advance width 9.
    EXPECT_EQ(cloned->m_docPosition, -1);
    EXPECT_EQ(cloned->m_text, run->m_text);
    EXPECT_EQ(cloned->m_advanceWidth, 9);
    EXPECT_EQ(copy->m_paragraphs[0]->m_justification, TextJustification::Center);
    EXPECT_TRUE(copy->m_paragraphs[0]->m_bullet);
    EXPECT_EQ(copy->m_editWidth, 321);
    EXPECT_TRUE(copy->m_vertical);
    // With a single run every attribute agrees, so the mask is All, and the copy keeps it.
    EXPECT_EQ(copy->m_commonFormat.m_mask, TextFormatMask::All);
}

TEST(RichTextRuns, TextAndCommonFormat)
{
    auto text = Text({Paragraph({Line({MakeRun(L"A", 0, 0, 12), MakeRun(L"\t", 0, 0, 12)})}),
                      Paragraph({Line({MakeRun(L"B", 0, 0, 14)})})});
    // Paragraphs are joined by a newline, and tabs stay in the text.
    EXPECT_EQ(Utf8(text->GetText()), "A\t\nB");
    EXPECT_EQ(text->m_paragraphs[0]->GetRunCount(), 2u);
    text->UpdateCommonFormat();
    // The runs differ only in size (12 and 14), so the common format loses just the Size bit.
    EXPECT_EQ(text->m_commonFormat.m_mask, TextFormatMask::All & ~TextFormatMask::Size);

    // No paragraphs: the stored common format stays.
    CTextProperties empty;
    empty.m_commonFormat = Format(L"Arial", 9);
    empty.UpdateCommonFormat();
    // With no paragraphs, UpdateCommonFormat leaves the stored format and its full mask as they
    // are.
    EXPECT_EQ(empty.m_commonFormat.m_mask, TextFormatMask::All);
}

TEST(RichTextRuns, SetColorIfWhiteOnlyTouchesWhite)
{
    CTextRun* white = MakeRun(L"w", 0, 0, 12);
    // Only the exact value 0x00FFFFFF counts as white here, and the red run must keep its color.
    white->m_format.m_color = 0x00FFFFFF;
    CTextRun* red = MakeRun(L"r", 0, 0, 12);
    red->m_format.m_color = 0x000000FF;
    auto text = Text({Paragraph({Line({white, red})})});
    text->SetColorIfWhite(0x00123456);
    EXPECT_EQ(white->m_format.m_color, 0x00123456u);
    EXPECT_EQ(red->m_format.m_color, 0x000000FFu);
}

TEST(RichTextRuns, BulletPlacement)
{
    struct Case
    {
        int32_t justification;
        bool vertical;
        float bulletX, bulletY, advanceWidth, advanceHeight, firstX;
    };
    // Runs of sizes 10 and 20; the first starts at (5, 30).
    const Case cases[] = {
        {TextJustification::Left, false, 0, 30, 10, 0, 40},
        {TextJustification::Full, false, 0, 30, 10, 0, 40},
        {TextJustification::Right, false, -15, 30, 10, 0, 5},
        {TextJustification::Center, true, 5, 10, 0, 10, 5},
        {TextJustification::Left, true, 5, 0, 0, 10, 5},
        {77, false, 0, 30, 10, 0, 40},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CTextLine> line(Line({MakeRun(L"a", 5, 30, 10), MakeRun(L"b", 25, 30, 20)}));
        line->m_runs[0]->m_format.m_color = 0x00ABCDEF;
        // The bullet goes first. Horizontal lines give it an advance width of 10, and vertical
        // lines an advance height of 10. Right justification puts it at x -15 without moving the
        // text. The unknown justification 77 is placed like Left.
        line->InsertBullet(c.justification, c.vertical);
        ASSERT_EQ(line->m_runs.GetCount(), 3u);
        const CTextRun* bullet = line->m_runs[0];
        SCOPED_TRACE(testing::Message() << c.justification << " vertical " << c.vertical);
        EXPECT_TRUE(bullet->IsBullet());
        EXPECT_EQ(Utf8(bullet->m_format.m_faceName), "Symbol");
        // The bullet is 20 points although the first run is 10, while its color comes from the
        // first run.
        EXPECT_EQ(bullet->m_format.m_size, 20);
        EXPECT_EQ(bullet->m_format.m_color, 0x00ABCDEFu);
        EXPECT_EQ(bullet->m_x, c.bulletX);
        EXPECT_EQ(bullet->m_y, c.bulletY);
        EXPECT_EQ(bullet->m_advanceWidth, c.advanceWidth);
        EXPECT_EQ(bullet->m_advanceHeight, c.advanceHeight);
        EXPECT_EQ(line->m_runs[1]->m_x, c.firstX);
        // The two text runs stay 20 apart in every case, so any shift moves them together.
        EXPECT_EQ(line->m_runs[2]->m_x - line->m_runs[1]->m_x, 20);
    }
    CTextLine empty;
    // An empty line throws, and no bullet run is left behind.
    EXPECT_THROW(empty.InsertBullet(TextJustification::Left, false), std::exception);
    EXPECT_EQ(empty.m_runs.GetCount(), 0u);
}

TEST(FontSizes, SnapFontSize)
{
    struct Case
    {
        float in, out;
    };
    // Sizes such as 12 and 12.9 are kept, while 13.5, 15.9975, 17 and 100 are lowered to listed
    // sizes. Zero and negative sizes become 8, and 5000 and 1e30 pass through unchanged.
    const Case cases[] = {{12.0f, 12.0f}, {12.9f, 12.9f}, {13.5f, 12}, {15.9975f, 14}, {17, 16},
                          {100, 72},      {0, 8},         {-3, 8},     {5000, 5000},   {1e30f, 1e30f}};
    for (const Case& c : cases)
        EXPECT_EQ(SnapFontSize(c.in), c.out) << c.in;
    // NaN stays NaN and negative infinity stays infinite, rather than being snapped to 8.
    EXPECT_TRUE(std::isnan(SnapFontSize(std::nanf(""))));
    EXPECT_TRUE(std::isinf(SnapFontSize(-INFINITY)));
}

TEST(FontSizes, ScaledTables)
{
    const CFontSizeTable wide(1.5f);
    // The table scaled by 1.5 has 16 entries, each returned as a whole size.
    ASSERT_EQ(wide.GetCount(), 16);
    const int32_t expected[] = {12, 14, 15, 17, 18, 21, 24, 27, 30, 33, 36, 39, 42, 54, 72, 108};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(wide.GetScaledSize(i), expected[i]) << i;

    const CFontSizeTable half(0.5f);
    // The table scaled by 0.5 has only 14 entries. Standard sizes 10 and 12 are not in it. Scaled
    // size 5 maps back to standard 9, and 3 maps to nothing.
    EXPECT_EQ(half.GetCount(), 14);
    EXPECT_EQ(half.FindStandardSize(10), -1);
    EXPECT_EQ(half.FindStandardSize(12), -1);
    EXPECT_EQ(half.StandardForScaled(5), 9);
    EXPECT_EQ(half.StandardForScaled(3), -1);
}

TEST(FontInfoProp, CloneEqualsCopyAndIntersect)
{
    CFontInfoProp source(CTextCharFormat(L"Arial", 0, 14, true, false, false, 0));
    std::unique_ptr<CAnnProp> clone(source.Clone());
    // The clone keeps property id 26. A float property with the same id is still not equal, so
    // Equals looks beyond the id.
    EXPECT_EQ(clone->id, 26);
    EXPECT_TRUE(clone->Equals(source));
    EXPECT_FALSE(clone->Equals(CFloatProp(26, 14)));

    CFontInfoProp cleared;
    EXPECT_EQ(cleared.m_format.m_mask, 0u);
    // CopyValue copies the mask as well, so copying from a cleared property leaves the clone with
    // mask 0.
    static_cast<CFontInfoProp&>(*clone).CopyValue(cleared);
    EXPECT_EQ(static_cast<CFontInfoProp&>(*clone).m_format.m_mask, 0u);

    CFontInfoProp a(CTextCharFormat(L"Arial", 0, 14, true, false, false, 0));
    CFontInfoProp b(CTextCharFormat(L"Arial", 0, 16, true, false, false, 0));
    CAnnProp& base = a;
    // Called through the base class, the font version runs: sizes 14 and 16 differ, so only Size
    // is cleared. A property of another type gives E_INVALIDARG.
    EXPECT_EQ(base.IntersectWith(b), S_OK);
    EXPECT_EQ(a.m_format.m_mask, TextFormatMask::All & ~TextFormatMask::Size);
    EXPECT_EQ(base.IntersectWith(CFloatProp(26, 1)), E_INVALIDARG);
}

} // namespace
