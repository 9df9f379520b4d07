/*
 * Tests reading and writing text properties, paragraphs and runs as SVG. The cases cover font size
 * conversion, style words, justification, where run positions are written, full round trips, text
 * box failures and fitting, non-finite numbers and numbers under a foreign locale. The helpers
 * parse one snippet with Parsed and call the matching ReadSvg. Most tests walk a table of cases
 * and attach the attribute text to each failure message.
 */
#include "pages/rich/tests/RichTestSupport.h"

#include <cmath>

using namespace richtest;

namespace
{

// One run element read inside a horizontal line.
std::unique_ptr<CTextRun> ReadRun(const std::string& attributes, const std::string& text = "t")
{
    // The text defaults to one character so the run has content. EXPECT_EQ is used because a fatal
    // assertion cannot return a value, so the run is returned even when reading fails.
    Parsed parsed("<tspan " + attributes + ">" + text + "</tspan>");
    auto run = std::make_unique<CTextRun>();
    EXPECT_EQ(run->ReadSvg(parsed.root, false), S_OK);
    return run;
}

// The expected code lets failure cases check both the result and what was read before the failure.
// The XML is attached to the failure message.
std::unique_ptr<CTextProperties> ReadText(const std::string& xml, HRESULT expected = S_OK)
{
    Parsed parsed(xml);
    auto text = std::make_unique<CTextProperties>();
    EXPECT_EQ(text->ReadSvg(parsed.root), expected) << xml;
    return text;
}

TEST(SvgTextContent, FontSizesReadThroughSnapping)
{
    struct Case
    {
        const char* attributes;
        float size, scriptSize;
        bool superscript, subscript;
    };
    // A plain size reads as three quarters of the pixel value where it is kept exactly: 17.33
    // gives 12.9975 and 16 gives 12. Some values land on the listed sizes instead, such as 18
    // giving 12 and 21.33 giving 14. A missing, NaN or overflowing size gives 8. With
    // supersuboriginalfont, the size comes from that value and the script size from font-size. The
    // sign of baseline-shift picks superscript or subscript.
    const Case cases[] = {
        {"font-size='16.00'", 12, 0, false, false},
        {"font-size='18'", 12, 0, false, false},
        {"font-size='17.33'", 12.9975f, 0, false, false},
        {"font-size='21.33'", 14, 0, false, false},
        {"font-size='16px'", 12, 0, false, false},
        {"", 8, 0, false, false},
        {"font-size='nan'", 8, 0, false, false},
        {"font-size='1e999'", 8, 0, false, false},
        {"font-size='21.33' supersuboriginalfont='32.00' baseline-shift='4.00'", 24, 14, true, false},
        {"font-size='16' supersuboriginalfont='24' baseline-shift='-2'", 18, 12, false, true},
    };
    // Every case also expects the whole format mask to be set, whatever the attributes were.
    for (const Case& c : cases)
    {
        auto run = ReadRun(c.attributes);
        EXPECT_NEAR(run->m_format.m_size, c.size, 1e-4) << c.attributes;
        EXPECT_NEAR(run->m_format.m_scriptSize, c.scriptSize, 1e-4) << c.attributes;
        EXPECT_EQ(run->m_format.m_superscript, c.superscript) << c.attributes;
        EXPECT_EQ(run->m_format.m_subscript, c.subscript) << c.attributes;
        EXPECT_EQ(run->m_format.m_mask, TextFormatMask::All) << c.attributes;
    }
}

TEST(SvgTextContent, StylesReadOnlyFromTheirWords)
{
    struct Case
    {
        const char* attributes;
        bool bold, italic, underline;
    };
    // Only the words count: weight 700 is not bold, and line-through sets neither underline nor
    // strike-out. Case is ignored, as BOLD, Italic and Underline show.
    const Case cases[] = {
        {"font-weight='700'", false, false, false},
        {"font-weight='BOLD' font-style='Italic'", true, true, false},
        {"text-decoration='line-through'", false, false, false},
        {"text-decoration='Underline'", false, false, true},
    };
    for (const Case& c : cases)
    {
        auto run = ReadRun(c.attributes);
        EXPECT_EQ(run->m_format.m_bold, c.bold) << c.attributes;
        EXPECT_EQ(run->m_format.m_italic, c.italic) << c.attributes;
        EXPECT_EQ(run->m_format.m_underline, c.underline) << c.attributes;
        EXPECT_FALSE(run->m_format.m_strikeOut) << c.attributes;
    }
    // fill none reads as all bits set. #ff0080 is stored with red in the low byte, giving
    // 0x008000FF.
    EXPECT_EQ(ReadRun("fill='none'")->m_format.m_color, 0xFFFFFFFFu);
    EXPECT_EQ(ReadRun("fill='#ff0080'")->m_format.m_color, 0x008000FFu);
}

TEST(SvgTextContent, Justification)
{
    struct Case
    {
        const char* attribute;
        int32_t justification;
    };
    // Matching ignores case. An unknown word such as middle, or a missing attribute, falls back to
    // Left.
    const Case cases[] = {{"justification='RIGHT'", TextJustification::Right},
                          {"justification='Center'", TextJustification::Center},
                          {"justification='full'", TextJustification::Full},
                          {"justification='left'", TextJustification::Left},
                          {"justification='middle'", TextJustification::Left},
                          {"", TextJustification::Left}};
    for (const Case& c : cases)
    {
        Parsed parsed(std::string("<tspan ") + c.attribute + "/>");
        CTextParagraph paragraph;
        EXPECT_EQ(paragraph.ReadSvg(parsed.root, false), S_OK);
        EXPECT_EQ(paragraph.m_justification, c.justification) << c.attribute;
    }
}

TEST(SvgTextContent, RunPositionsWrittenWhereNeeded)
{
    struct Case
    {
        const char* name;
        const wchar_t* firstText;
        float secondX;
        bool secondHasPosition;
    };
    // The first run starts at x 10 with advance 30, so the pen ends at 40. The second run's x and
    // y are left out only when it continues exactly there after ordinary text. After tabs or a
    // bullet, or when it starts left of 40, its position is written.
    const Case cases[] = {
        {"continues", L"ab", 40, false},
        {"after tabs", L"\t\t", 40, true},
        {"after bullet", L"\x00B7", 40, true},
        {"starts left of the first", L"ab", 5, true},
    };
    for (const Case& c : cases)
    {
        auto text = Text({Paragraph(
            {Line({MakeRun(c.firstText, 10, 20, 12, 30), MakeRun(L"cd", c.secondX, 20, 12, 8)})})});
        text->m_editHeight = 50;
        Parsed parsed(WriteText(*text));
        // The written structure nests the text element, a paragraph tspan, a line tspan and then
        // one tspan per run.
        TiXmlElement* line = parsed.root->FirstChildElement("tspan")->FirstChildElement("tspan");
        TiXmlElement* first = line->FirstChildElement("tspan");
        TiXmlElement* second = first->NextSiblingElement("tspan");
        EXPECT_STREQ(first->Attribute("x"), "10.00") << c.name;
        EXPECT_EQ(second->Attribute("x") != nullptr, c.secondHasPosition) << c.name;
        EXPECT_EQ(second->Attribute("y") != nullptr, c.secondHasPosition) << c.name;
    }
}

TEST(SvgTextContent, RunWithoutPositionContinuesAtPen)
{
    // The second run has no x or y, so it is placed at the pen: 10 plus the first run's textLength
    // of 30 gives x 40, and y stays 20.
    auto text = ReadText("<text editwidth='100' editheight='50'><tspan><tspan>"
                         "<tspan x='10' y='20' textLength='30' font-size='16'>ab</tspan>"
                         "<tspan textLength='5' font-size='16'>cd</tspan></tspan></tspan></text>");
    ASSERT_EQ(text->m_paragraphs.GetCount(), 1u);
    const CTextLine& line = *text->m_paragraphs[0]->m_lines[0];
    ASSERT_EQ(line.m_runs.GetCount(), 2u);
    EXPECT_EQ(line.m_runs[1]->m_x, 40);
    EXPECT_EQ(line.m_runs[1]->m_y, 20);

    // With textdirection 1 the pen moves down instead: y 20 plus 30 gives 50 and x stays 10. The
    // first run's textLength becomes its advance height.
    auto vertical = ReadText("<text editwidth='100' editheight='50' textdirection='1'><tspan><tspan>"
                             "<tspan x='10' y='20' textLength='30'>ab</tspan>"
                             "<tspan>cd</tspan></tspan></tspan></text>");
    const CTextRun& second = *vertical->m_paragraphs[0]->m_lines[0]->m_runs[1];
    EXPECT_EQ(second.m_x, 10);
    EXPECT_EQ(second.m_y, 50);
    EXPECT_EQ(vertical->m_paragraphs[0]->m_lines[0]->m_runs[0]->m_advanceHeight, 30);
}

TEST(SvgTextContent, RoundTripKeepsRunsAndText)
{
    // A superscript of size 24 is written with supersuboriginalfont 32.00, which is 24 divided by
    // 0.75. The offset of -5 is written as baseline-shift 5.00 with the sign flipped.
    CTextRun* script = MakeRun(L"2", 40, 20, 24, 6);
    script->m_format.m_superscript = true;
    script->m_format.m_scriptSize = 9;
    script->m_format.m_baselineOffset = -5;
    // The text mixes XML special characters, a character outside the basic plane and right-to-left
    // letters, which tests escaping and encoding in both directions.
    CTextRun* styled = MakeRun(L"a<&>\"' \U0001F600 \x05D0\x05D1", 10, 20, 12, 30);
    styled->m_format.m_bold = styled->m_format.m_italic = styled->m_format.m_underline = true;
    // 0x00332211 is written as #112233, with the low byte first as red.
    styled->m_format.m_color = 0x00332211;
    auto text = Text({Paragraph({Line({styled, script})}, TextJustification::Center, true),
                      Paragraph({Line({MakeRun(L"x", 0, 60, 12, 9)})}, TextJustification::Full)});
    text->m_editWidth = 120.5f;
    text->m_editHeight = 80.25f;
    text->m_fixedWidth = true;
    const std::string xml = WriteText(*text);
    EXPECT_NE(xml.find("supersuboriginalfont=\"32.00\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("baseline-shift=\"5.00\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("fill=\"#112233\""), std::string::npos) << xml;

    // The same XML is read back; the edit box, the text, the paragraph settings and both run
    // formats must match what was built.
    auto back = ReadText(xml);
    EXPECT_EQ(back->m_editWidth, 120.5f);
    EXPECT_EQ(back->m_editHeight, 80.25f);
    EXPECT_TRUE(back->m_fixedWidth);
    EXPECT_EQ(Utf8(back->GetText()), Utf8(text->GetText()));
    ASSERT_EQ(back->m_paragraphs.GetCount(), 2u);
    EXPECT_EQ(back->m_paragraphs[0]->m_justification, TextJustification::Center);
    EXPECT_TRUE(back->m_paragraphs[0]->m_bullet);
    EXPECT_EQ(back->m_paragraphs[1]->m_justification, TextJustification::Full);
    const CTextRun& a = *back->m_paragraphs[0]->m_lines[0]->m_runs[0];
    // Equals compares the whole format read back against the one built in memory.
    EXPECT_TRUE(a.m_format.Equals(styled->m_format));
    const CTextRun& s = *back->m_paragraphs[0]->m_lines[0]->m_runs[1];
    EXPECT_EQ(s.m_format.m_size, 24);
    EXPECT_EQ(s.m_format.m_scriptSize, 9);
    EXPECT_EQ(s.m_format.m_baselineOffset, -5);
    EXPECT_EQ(s.m_x, 40); // continued at the pen of the first run
    // Standard sizes survive: the written text reads back to the same bytes.
    EXPECT_EQ(WriteText(*back), xml);
}

TEST(SvgTextContent, TextBoxFailuresAndFitting)
{
    // A missing editwidth fails with E_INVALIDARG, yet attributes already read, such as editheight
    // and forcewidth, are kept. An empty editwidth gives E_FAIL and an infinite one E_INVALIDARG.
    auto missing = ReadText("<text editheight='7' forcewidth='1'/>", E_INVALIDARG);
    EXPECT_EQ(missing->m_editHeight, 7);
    EXPECT_TRUE(missing->m_fixedWidth);
    ReadText("<text editwidth=''/>", E_FAIL);
    ReadText("<text editwidth='inf'/>", E_INVALIDARG);

    // No height: the box gets width 800 and is fitted to its single line.
    auto fitted =
        ReadText("<text editwidth='300' editheight='0'><tspan><tspan>"
                 "<tspan x='10' y='20' textLength='50' font-size='16'>ab</tspan></tspan></tspan></text>");
    EXPECT_EQ(fitted->m_editWidth, 62); // 10 + 50 + 12 - 10
    EXPECT_EQ(fitted->m_editHeight, 26);
    EXPECT_EQ(fitted->m_commonFormat.m_mask, TextFormatMask::All);

    // A text element with no tspans reads without error, with no paragraphs and its edit width
    // unchanged.
    auto empty = ReadText("<text editwidth='300' editheight='40'/>");
    EXPECT_EQ(empty->m_paragraphs.GetCount(), 0u);
    EXPECT_EQ(empty->m_editWidth, 300);
}

TEST(SvgTextContent, NonFiniteNumbersCountAsMissing)
{
    // NaN and the infinities read as if the attribute were absent, so each value stays 0.
    auto run = ReadRun("x='nan' y='inf' textLength='-inf' font-size='12'");
    EXPECT_EQ(run->m_x, 0);
    EXPECT_EQ(run->m_y, 0);
    EXPECT_EQ(run->m_advanceWidth, 0);
    auto text = ReadText("<text editwidth='300' editheight='nan'/>");
    EXPECT_EQ(text->m_editHeight, 0);
}

} // namespace

namespace
{

// Reads and writes under a locale whose decimal separator is a comma. The written text must match
// the input byte for byte, so neither parsing nor formatting may follow the locale.
TEST(SvgTextContent, NumbersIgnoreTheLocale)
{
    const std::string xml =
        "<text editwidth=\"120.50\" editheight=\"80.25\" forcewidth=\"0\" textdirection=\"0\">"
        "<tspan justification=\"left\" bullet=\"0\"><tspan><tspan x=\"1.50\" y=\"20.25\" "
        "textLength=\"30.75\" font-family=\"Arial\" font-size=\"16.00\" fill=\"#000000\">x"
        "</tspan></tspan></tspan></text>";
    // The locale name is copied because a later setlocale call may overwrite the string it
    // returned. "C" is used if no name was reported.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    // The test is skipped where this locale is not installed.
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    Parsed parsed(xml);
    CTextProperties text;
    const HRESULT hr = text.ReadSvg(parsed.root);
    const std::string written = WriteText(text);
    // The saved locale is restored before the expectations, so the rest of the run uses it
    // whatever the results are.
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(written, xml);
}

} // namespace
