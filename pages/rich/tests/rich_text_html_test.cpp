/*
 * Tests rich text to HTML conversion. ParagraphsToHtml writes one p element per paragraph, with
 * its justification as align. RunsToHtml writes each run as a font element with size, face and
 * color, wrapped in b, i and u as the format asks. The cases cover escaping, color byte order,
 * joined lines, bullet runs and size formatting under a locale that uses a decimal comma.
 */
#include "pages/rich/RichTextHtml.h"
#include "pages/rich/tests/RichTestSupport.h"

using namespace richtest;

namespace
{

// Builds a 12-point run at the origin, then replaces its whole format with the given face, color
// and styles.
CTextRun* Styled(const wchar_t* text, const wchar_t* face, uint32_t color, bool bold, bool italic,
                 bool underline)
{
    CTextRun* run = MakeRun(text, 0, 0, 12);
    run->m_format = CTextCharFormat(face, 0, 12, bold, italic, underline, color);
    return run;
}

TEST(RichTextHtml, Paragraphs)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<CTextProperties> text;
        const char* html;
    };
    // Colors are printed low byte first and without leading zeros: 0x000000FF gives #ff0000,
    // 0x00FF0000 gives #ff, and the top byte of 0xFFFFFFFF is dropped. A paragraph with no lines
    // writes nothing, and the lines of one paragraph are joined with no separator.
    Case cases[] = {
        {"no lines", Text({Paragraph({})}), ""},
        {"bold", Text({Paragraph({Line({Styled(L"Hi", L"Arial", 0, true, false, false)})})}),
         "<p align='left'><font size='12.000000' face='Arial' color = '#0'><b>Hi</b></font></p>"},
        {"red",
         Text({Paragraph({Line({Styled(L"r", L"A", 0x000000FF, false, false, false)})},
                         TextJustification::Right)}),
         "<p align='right'><font size='12.000000' face='A' color = '#ff0000'>r</font></p>"},
        {"blue, none",
         Text({Paragraph({Line({Styled(L"b", L"A", 0x00FF0000, false, false, false),
                                Styled(L"n", L"A", 0xFFFFFFFF, false, false, false)})},
                         TextJustification::Full)}),
         "<p align='justify'><font size='12.000000' face='A' color = '#ff'>b</font>"
         "<font size='12.000000' face='A' color = '#ffffff'>n</font></p>"},
        {"all styles",
         Text({Paragraph({Line({Styled(L"x", L"A", 0, true, true, true)})}, TextJustification::Center)}),
         "<p align='center'><font size='12.000000' face='A' color = '#0'><b><i><u>x</u></i></b></font></p>"},
        {"escaped", Text({Paragraph({Line({Styled(L"a<b>&c'\"", L"O'Neil & Co", 0, false, false, false)})})}),
         "<p align='left'><font size='12.000000' face='O&#39;Neil &amp; Co' color = "
         "'#0'>a&lt;b&gt;&amp;c'\"</font></p>"},
        {"two paragraphs, two lines",
         Text({Paragraph({Line({Styled(L"1", L"A", 0, false, false, false)}),
                          Line({Styled(L"2", L"A", 0, false, false, false)})}),
               Paragraph({Line({Styled(L"3", L"A", 0, false, false, false)})})}),
         "<p align='left'><font size='12.000000' face='A' color = '#0'>1</font>"
         "<font size='12.000000' face='A' color = '#0'>2</font></p>"
         "<p align='left'><font size='12.000000' face='A' color = '#0'>3</font></p>"},
    };
    // In the escaped case the face escapes both the apostrophe and the ampersand, while the text
    // escapes <, > and & but keeps its quotes.
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(ParagraphsToHtml(*c.text)), c.html) << c.name;
}

TEST(RichTextHtml, BulletForm)
{
    std::unique_ptr<CTextLine> first(Line({Styled(L"item", L"Arial", 0, false, false, false)}));
    first->m_runs[0]->m_format.m_size = 20;
    first->InsertBullet(TextJustification::Left, false);
    // With the bullet form on, the bullet run is written as a bold middle dot in Georgia, one
    // point larger than the 20-point text, although InsertBullet itself picks the Symbol face.
    EXPECT_EQ(Utf8(RunsToHtml(*first, true)),
              "<font size='21.000000' face='Georgia' color = '#0'><b>\xC2\xB7</b></font>"
              "<font size='20.000000' face='Arial' color = '#0'>item</font>");
    // A later line of the bulleted paragraph starts with ordinary text.
    std::unique_ptr<CTextLine> later(Line({Styled(L"more", L"Arial", 0, false, false, false)}));
    EXPECT_EQ(Utf8(RunsToHtml(*later, true)), "<font size='12.000000' face='Arial' color = '#0'>more</font>");
}

TEST(RichTextHtml, SizeIgnoresLocale)
{
    // Saves the current numeric locale so it can be restored; a null answer falls back to "C".
    const char* old = setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    if (setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr)
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    auto text = Text({Paragraph({Line({Styled(L"x", L"A", 0, false, false, false)})})});
    text->m_paragraphs[0]->m_lines[0]->m_runs[0]->m_format.m_size = 12.5f;
    const std::string html = Utf8(ParagraphsToHtml(*text));
    // The old locale is restored before checking, so the rest of the run does not keep the German
    // one.
    setlocale(LC_NUMERIC, saved.c_str());
    // Under the German locale the decimal separator is a comma, but the size must still be written
    // with a point.
    EXPECT_NE(html.find("size='12.500000'"), std::string::npos) << html;
}

} // namespace
