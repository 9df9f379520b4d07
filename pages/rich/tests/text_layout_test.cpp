/*
 * Tests the conversion between rich text properties and the hidden editor's Qt layout. It covers
 * the paragraph, line and run structure produced by LayoutPlainText, runs split where direction
 * changes, wrapping with WrapParagraphs, the round trip of bullets and justification, format masks
 * applied by ApplyCharFormatToAll, and agreement between threads. It also compares the hidden
 * editor against Qt: caret positions against a real QTextEdit, one-pass line reading against
 * position-by-position reading, and run widths against Qt's bounding boxes. Documents are
 * described as fill functions, so the same content can be loaded into two differently configured
 * editors and compared field by field.
 */
#include "pages/rich/HiddenTextEditor.h"
#include "pages/rich/TextLayout.h"
#include "pages/rich/tests/RichTestSupport.h"
#include "testing/ChildMeasure.h"

#include <QTextBlock>
#include <QTextEdit>
#include <functional>
#include <thread>
#include <utility>

using namespace richtest;

namespace
{

// One shared Arial format at size 12. Later assertions read the size back as 12 from the laid-out
// runs.
const CTextCharFormat kArial12(L"Arial", 0, 12, false, false, false, 0);

// Takes ownership of the raw pointer LayoutPlainText returns. Layouts default to a width of 300
// with wrapping on, and the height passed is always 400.
std::unique_ptr<CTextProperties> Plain(const wchar_t* text, int width = 300, bool wrap = true)
{
    return std::unique_ptr<CTextProperties>(LayoutPlainText(text, kArial12, width, 400, wrap));
}

// Flattens the run texts in paragraph, line and run order into UTF-8. Two layouts can then be
// compared with a single EXPECT_EQ that prints both sides.
std::vector<std::string> RunTexts(const CTextProperties& content)
{
    std::vector<std::string> texts;
    for (const CTextParagraph* p : content.m_paragraphs)
        for (const CTextLine* l : p->m_lines)
            for (const CTextRun* r : l->m_runs)
                texts.push_back(Utf8(r->m_text));
    return texts;
}

// Empty text gives no paragraphs. "ab\ncd" gives two paragraphs. The first ends with an extra line
// holding one empty run at document position 2, which is where the separator sits after "ab".
// GetText rebuilds the separator from that structure.
TEST(TextLayout, StructureOfParagraphsAndSeparators)
{
    EXPECT_EQ(Plain(L"")->m_paragraphs.GetCount(), 0u);

    auto two = Plain(L"ab\ncd");
    ASSERT_EQ(two->m_paragraphs.GetCount(), 2u);
    const CTextParagraph& first = *two->m_paragraphs[0];
    ASSERT_EQ(first.m_lines.GetCount(), 2u);
    EXPECT_EQ(Utf8(first.m_lines[0]->GetText()), "ab");
    ASSERT_EQ(first.m_lines[1]->m_runs.GetCount(), 1u);
    EXPECT_EQ(Utf8(first.m_lines[1]->m_runs[0]->m_text), "");
    EXPECT_EQ(first.m_lines[1]->m_runs[0]->m_docPosition, 2);
    ASSERT_EQ(two->m_paragraphs[1]->m_lines.GetCount(), 1u);
    EXPECT_EQ(Utf8(two->m_paragraphs[1]->m_lines[0]->GetText()), "cd");
    EXPECT_EQ(Utf8(two->GetText()), "ab\ncd");

    // A trailing empty paragraph is not read back.
    EXPECT_EQ(Plain(L"ab\n")->m_paragraphs.GetCount(), 1u);
}

// The run keeps the face, the size, a full format mask and position 0. It starts at the document
// margin within 1.5. The box was laid out 300 wide, but an unfixed single line shrinks to under
// 150.
TEST(TextLayout, RunsKeepFormatPositionAndWidth)
{
    auto text = Plain(L"Hello world");
    ASSERT_EQ(text->m_paragraphs.GetCount(), 1u);
    const CTextRun& run = *text->m_paragraphs[0]->m_lines[0]->m_runs[0];
    EXPECT_EQ(Utf8(run.m_text), "Hello world");
    EXPECT_EQ(Utf8(run.m_format.m_faceName), "Arial");
    EXPECT_EQ(run.m_format.m_size, 12);
    EXPECT_EQ(run.m_format.m_mask, TextFormatMask::All);
    EXPECT_EQ(run.m_docPosition, 0);
    EXPECT_NEAR(run.m_x, CHiddenTextEditor::kDocumentMargin, 1.5);
    EXPECT_GT(run.m_y, 10);
    EXPECT_GT(run.m_advanceWidth, 40);
    // A box without fixed width hugs its single line.
    EXPECT_LT(text->m_editWidth, 150);
    EXPECT_GT(text->m_editHeight, run.m_y);
}

// The expected run lists are in UTF-8. The first two cases expect the text split into two runs;
// the last two expect every character to stay in one run. In each case GetText must return the
// input unchanged.
TEST(TextLayout, DirectionsSplitRunsAndEveryCharacterIsKept)
{
    struct Case
    {
        const wchar_t* text;
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {L"ab\x05D0\x05D1", {"ab", "\xD7\x90\xD7\x91"}},
        {L"\x0627\x0644x", {"\xD8\xA7\xD9\x84", "x"}},
        {L"a\U0001F600b",
         {"a\xF0\x9F\x98\x80"
          "b"}},
        {L"\U0001D11E\U0001D11E", {"\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E"}},
    };
    for (const Case& c : cases)
    {
        auto text = Plain(c.text);
        EXPECT_EQ(RunTexts(*text), c.runs) << Utf8(c.text);
        EXPECT_EQ(Utf8(text->GetText()), Utf8(c.text));
    }
}

// The wrap width is rounded to the nearest whole number before the frame is taken off both sides:
// 199.5 gives 200 − 2·frame and 199.4 gives 199 − 2·frame. The wrapped result is marked fixed and
// breaks into several lines, each ending within 200 + 2. A width of 0.00005 leaves it unfixed.
TEST(TextLayout, WrapWidthRoundingAndFixedFlag)
{
    auto source = Plain(L"one two three four five six seven eight nine ten eleven twelve");
    std::unique_ptr<CTextProperties> wrapped(WrapParagraphs(*source, 199.5f));
    EXPECT_TRUE(wrapped->m_fixedWidth);
    EXPECT_EQ(wrapped->m_editWidth, 200 - 2 * CHiddenTextEditor::kFrameWidth);
    EXPECT_GT(wrapped->m_paragraphs[0]->m_lines.GetCount(), 1u);
    EXPECT_EQ(Utf8(wrapped->GetText()), Utf8(source->GetText()));
    for (const CTextLine* line : wrapped->m_paragraphs[0]->m_lines)
        EXPECT_LE(line->m_runs[0]->m_x + line->m_runs[0]->m_advanceWidth, 200 + 2);

    std::unique_ptr<CTextProperties> narrow(WrapParagraphs(*source, 199.4f));
    EXPECT_EQ(narrow->m_editWidth, 199 - 2 * CHiddenTextEditor::kFrameWidth);
    std::unique_ptr<CTextProperties> zero(WrapParagraphs(*source, 0.00005f));
    EXPECT_FALSE(zero->m_fixedWidth);
}

// A bullet paragraph, whose third argument is true, comes back with its flag, a bullet run first,
// and "item" still at 24. Right and centre justification survive. The unknown value 77 comes back
// as Left. In a 400-wide box, the right-justified run starts past 200.
TEST(TextLayout, JustificationAndBulletsThroughListsAndBack)
{
    CTextRun* bullet = MakeRun(L"\x00B7", 0, 0, 12);
    auto content =
        Text({Paragraph({Line({bullet, MakeRun(L"item", 24, 20, 12)})}, TextJustification::Left, true),
              Paragraph({Line({MakeRun(L"right", 0, 40, 12)})}, TextJustification::Right),
              Paragraph({Line({MakeRun(L"centre", 0, 60, 12)})}, TextJustification::Center),
              Paragraph({Line({MakeRun(L"odd", 0, 80, 12)})}, 77)});
    std::unique_ptr<CTextProperties> back(WrapParagraphs(*content, 400));
    ASSERT_EQ(back->m_paragraphs.GetCount(), 4u);
    const CTextParagraph& list = *back->m_paragraphs[0];
    EXPECT_TRUE(list.m_bullet);
    ASSERT_GE(list.m_lines[0]->m_runs.GetCount(), 2u);
    EXPECT_TRUE(list.m_lines[0]->m_runs[0]->IsBullet());
    EXPECT_EQ(Utf8(list.m_lines[0]->m_runs[1]->m_text), "item");
    EXPECT_EQ(list.m_lines[0]->m_runs[1]->m_x, 24); // twice the bullet size
    EXPECT_EQ(back->m_paragraphs[1]->m_justification, TextJustification::Right);
    EXPECT_FALSE(back->m_paragraphs[1]->m_bullet);
    EXPECT_EQ(back->m_paragraphs[2]->m_justification, TextJustification::Center);
    EXPECT_EQ(back->m_paragraphs[3]->m_justification, TextJustification::Left);
    EXPECT_GT(back->m_paragraphs[1]->m_lines[0]->m_runs[0]->m_x, 200);
}

// Every field of the applied format differs from the bold, size-14 Arial run, so each case shows
// that only the masked fields change. For example, "size" takes 20 but keeps bold and Arial.
// Subscript and strike-out are never set, even when masked. Each result has its fixed flag cleared
// but keeps a width of 300.
TEST(TextLayout, FormatMasksSelectWhatChanges)
{
    CTextRun* run = MakeRun(L"Text", 0, 0, 14);
    run->m_format.m_bold = true;
    auto content = Text({Paragraph({Line({run})})});
    content->m_editWidth = 300;
    content->m_fixedWidth = true;

    struct Case
    {
        const char* name;
        uint32_t mask;
        uint32_t color;
        float size;
        bool bold;
        const char* face;
        uint32_t expectedColor;
    };
    const Case cases[] = {
        {"colour only", TextFormatMask::Color, 0x000000FF, 14, true, "Arial", 0x000000FF},
        {"no colour reads black", TextFormatMask::Color, 0xFFFFFFFF, 14, true, "Arial", 0},
        {"size", TextFormatMask::Size, 0, 20, true, "Arial", 0},
        {"bold off", TextFormatMask::Bold, 0, 14, false, "Arial", 0},
        {"face", TextFormatMask::Face | TextFormatMask::CharSet, 0, 14, true, "Courier New", 0},
        {"script bits ignored", TextFormatMask::Subscript | TextFormatMask::StrikeOut, 0, 14, true, "Arial",
         0},
    };
    for (const Case& c : cases)
    {
        CTextCharFormat format(L"Courier New", 0, 20, false, false, false, c.color);
        format.m_subscript = format.m_strikeOut = true;
        format.m_mask = c.mask;
        std::unique_ptr<CTextProperties> result(ApplyCharFormatToAll(*content, format));
        ASSERT_EQ(result->m_paragraphs.GetCount(), 1u) << c.name;
        const CTextCharFormat& f = result->m_paragraphs[0]->m_lines[0]->m_runs[0]->m_format;
        EXPECT_EQ(f.m_color, c.expectedColor) << c.name;
        EXPECT_EQ(f.m_size, c.size) << c.name;
        EXPECT_EQ(f.m_bold, c.bold) << c.name;
        EXPECT_EQ(Utf8(f.m_faceName), c.face) << c.name;
        EXPECT_FALSE(f.m_subscript) << c.name;
        EXPECT_FALSE(f.m_strikeOut) << c.name;
        EXPECT_FALSE(result->m_fixedWidth) << c.name;
        EXPECT_EQ(result->m_editWidth, 300) << c.name;
    }
    // With fixed width off, the result is laid out wide and then fitted, so its width ends up
    // under 300.
    content->m_fixedWidth = false;
    CTextCharFormat colour;
    colour.m_mask = TextFormatMask::Color;
    std::unique_ptr<CTextProperties> fitted(ApplyCharFormatToAll(*content, colour));
    EXPECT_LT(fitted->m_editWidth, 300); // laid out at 800, then fitted
}

// Lays out the same source at width 150 on the main thread and on a std::thread. Runs, x, y and
// advances must match exactly. Joining before the assertions makes the worker's result visible to
// the test.
TEST(TextLayout, WorkerThreadLaysOutAsTheMainThread)
{
    auto source =
        Plain(L"Worker threads lay out rich text with their own document \x05D0\x05D1 \U0001F600 end");
    std::unique_ptr<CTextProperties> main(WrapParagraphs(*source, 150));
    std::unique_ptr<CTextProperties> worker;
    std::thread thread([&] { worker.reset(WrapParagraphs(*source, 150)); });
    thread.join();
    ASSERT_TRUE(worker);
    EXPECT_EQ(RunTexts(*worker), RunTexts(*main));
    for (size_t p = 0; p < main->m_paragraphs.GetCount(); ++p)
        for (size_t l = 0; l < main->m_paragraphs[p]->m_lines.GetCount(); ++l)
            for (size_t r = 0; r < main->m_paragraphs[p]->m_lines[l]->m_runs.GetCount(); ++r)
            {
                const CTextRun* a = main->m_paragraphs[p]->m_lines[l]->m_runs[r];
                const CTextRun* b = worker->m_paragraphs[p]->m_lines[l]->m_runs[r];
                EXPECT_EQ(a->m_x, b->m_x);
                EXPECT_EQ(a->m_y, b->m_y);
                EXPECT_EQ(a->m_advanceWidth, b->m_advanceWidth);
            }
}

// The document editor against a real parentless text editor of the same
// geometry: same line breaks and caret positions.
TEST(TextLayout, SameLinesAndCaretsAsATextEditor)
{
    const wchar_t* texts[] = {
        L"The quick brown fox jumps over the lazy dog again and again",
        L"Short\nTwo paragraphs with wrapping words inside a narrow box",
        L"\x05E9\x05DC\x05D5\x05DD world \x05E2\x05D5\x05DC\x05DD mixed",
        L"Averylongwordwithoutanyspacesthatmustbreakanywhereinside",
    };
    // Each text goes into the hidden editor and into a QTextEdit, both 160 wide with fixed-pixel
    // wrapping. The frame width and document margin are asserted equal first, so any caret
    // difference comes from layout. Caret left edges may differ by 1, but bottoms must be equal.
    for (const wchar_t* text : texts)
    {
        CTextRun run;
        run.m_text = text;
        run.m_format = kArial12;
        CHiddenTextEditor ours;
        run.InsertIntoEditor(ours, 0, 1);
        ours.SetGeometry(0, 0, 160, 400);
        ours.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, 160);
        ours.EnsureLayout();

        QTextEdit edit;
        edit.setGeometry(0, 0, 160, 400);
        QTextCursor cursor(edit.document());
        cursor.insertText(QString(run.m_text), run.m_format.ToQTextCharFormat());
        edit.setLineWrapMode(QTextEdit::FixedPixelWidth);
        edit.setLineWrapColumnOrWidth(160);
        ASSERT_EQ(edit.frameWidth(), CHiddenTextEditor::kFrameWidth);
        ASSERT_EQ(edit.document()->documentMargin(), CHiddenTextEditor::kDocumentMargin);

        const int length = int(QString(run.m_text).size());
        for (int p = 0; p < length; ++p)
        {
            QTextCursor at(edit.document());
            at.setPosition(p);
            const QRect expected = edit.cursorRect(at);
            const QRect actual = ours.CursorRect(p);
            EXPECT_NEAR(actual.left(), expected.left(), 1) << Utf8(text) << " @" << p;
            EXPECT_EQ(actual.bottom(), expected.bottom()) << Utf8(text) << " @" << p;
            EXPECT_EQ(FindLineEnd(ours, p) > 0, true);
        }
    }
}

// A document filled into a hidden editor: its name and how it is filled
// (content, geometry and wrapping, as a layout operation fills it).
struct Document
{
    std::string name;
    std::function<void(CHiddenTextEditor&)> fill;
    // The scale passed to ReadFromEditor when this document is read back.
    float scale = 1;
};

// Line shapes: tabs, directions (embedded both ways, changing at every
// word, set by explicit controls), ligatures and kerning, combining marks,
// surrogate pairs and emoji sequences, soft hyphens where a line breaks,
// no-break spaces, line separators, trailing spaces, leading spaces.
std::vector<std::pair<std::string, std::wstring>> LineShapes()
{
    // The phrase is repeated until the text reaches at least 3000 characters, giving many wrapped
    // lines.
    std::wstring words;
    while (words.size() < 3000)
        words += L"AVAVA To Ty Wa office affine waffle lesson page text with words of several lengths a ";
    // The unit is repeated 60 times, so the direction changes at every word.
    std::wstring everyWord;
    for (int i = 0; i < 60; ++i)
        everyWord += L"a \x05D0 ";
    return {
        {"words", words},
        {"trailing spaces",
         L"Trailing spaces at the end of lines                                   next words"},
        {"leading spaces", L"                                              leading spaces and words"},
        {"a word broken anywhere", L"Averylongwordwithoutanyspacesthatmustbreakanywhereinsideandgoesonandon"},
        {"tabs", L"tab\there\t\tand more\twords to wrap\taround the narrow box\t\tend\t"},
        {"Hebrew within Latin",
         L"\x05E9\x05DC\x05D5\x05DD world \x05E2\x05D5\x05DC\x05DD mixed 123 words to wrap"},
        {"right-to-left paragraph",
         L"\x05E9\x05DC\x05D5\x05DD hello \x05E2\x05D5\x05DC\x05DD 42 \x05D0\x05D1\x05D2 more words "
         L"\x05D3\x05D4 \x05D5\x05D6\x05D7   "},
        {"Arabic ligatures",
         L"\x0627\x0644\x0639\x0631\x0628\x064A\x0629 \x0644\x0627 \x0633\x0644\x0627\x0645 "
         L"text \x0645\x0631\x062D\x0628\x0627 \x0661\x0662\x0663 end"},
        {"direction at every word", everyWord},
        {"explicit embeddings",
         L"abc \x202B\x05D0\x05D1 def\x202C ghi \x2067\x05D2 jkl\x2069 \x202Emno\x202C "
         L"\x202Dpq\x05D3\x202C end of the line"},
        {"combining marks", L"e\x0301 accents a\x0301\x0302\x0303 and \x05D0\x05B8\x05D1\x05BC pointed a" +
                                std::wstring(40, L'\x0301') + L" more words"},
        {"surrogate pairs and emoji",
         L"\U0001D11E astral \U0001F600 smile \U0001F469\x200D\U0001F469\x200D\U0001F467 family "
         L"\U0001F1E9\U0001F1EA flag \U0001F44D\U0001F3FD end"},
        {"soft hyphens", L"super\x00ADcali\x00ADfragi\x00ADlistic\x00ADexpi\x00ADali\x00ADdocious "
                         L"hy\x00ADphen\x00ADated words"},
        {"no-break spaces", L"no\x00A0break\x00A0spaces\x00A0here and\x00A0there in\x00A0words"},
        {"line separators", L"first\x2028second line of words\x2028third"},
    };
}

// Each shape in a paragraph of three runs of other formats, at every
// justification, wrapped in a narrow box and unwrapped.
std::vector<Document> ShapedDocuments()
{
    // The 15 shapes times 4 justifications times wrapped or unwrapped give 120 documents.
    std::vector<Document> documents;
    for (const auto& [name, text] : LineShapes())
        for (const int32_t justification : {TextJustification::Left, TextJustification::Right,
                                            TextJustification::Center, TextJustification::Full})
            for (const bool wrap : {true, false})
            {
                const std::string label = name + " justification " + std::to_string(justification) +
                                          (wrap ? " wrapped" : " unwrapped");
                // The text is captured by copy because the fill functions run after LineShapes'
                // temporary vector is gone.
                documents.push_back({label, [text = text, justification, wrap](CHiddenTextEditor& editor)
                                     {
                                         // The text is split into thirds with the remainder going
                                         // to the last run: 80 characters become 26, 26 and 28.
                                         // The runs differ in size, weight and face, so run
                                         // boundaries fall inside the line.
                                         const size_t third = text.size() / 3;
                                         CTextRun* a = MakeRun(text.substr(0, third).c_str(), 0, 0, 12);
                                         CTextRun* b = MakeRun(text.substr(third, third).c_str(), 0, 0, 15);
                                         b->m_format.m_bold = true;
                                         CTextRun* c = MakeRun(text.substr(2 * third).c_str(), 0, 0, 12);
                                         c->m_format.m_faceName = L"DejaVu Sans"; // ligatures
                                         auto content = Text({Paragraph({Line({a, b, c})}, justification)});
                                         editor.SetGeometry(0, 0, 230, 400);
                                         content->InsertIntoEditor(editor, 1);
                                         if (wrap)
                                             editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, 230);
                                         else
                                             editor.SetLineWrap(CHiddenTextEditor::NoWrap);
                                     }});
            }
    return documents;
}

// HTML as page text is read: objects, lists, tables, preformatted tabs,
// alignment and direction set by the markup.
std::vector<Document> HtmlDocuments()
{
    // Five pages, each loaded through setHtml, so the markup rather than the runs decides the
    // objects, lists, tables and alignment.
    const std::pair<std::string, std::string> pages[] = {
        {"images", "<p>text <img width=20 height=12> more <b>bold</b> and <i>italic</i> words with an "
                   "<img width=30 height=8> image that wraps <img width=400 height=5></p>"},
        {"preformatted tabs", "<pre>a\tb\tc\t\td\n\tindented\tline\n</pre><p>after</p>"},
        {"list and table",
         "<ul><li>one item that wraps over lines</li><li>\xd7\x90\xd7\x91 item</li></ul>"
         "<table border=1><tr><td>cell text wrapping</td><td>\xd7\x90\xd7\x91 cell</td></tr>"
         "</table>"},
        {"aligned paragraphs", "<p align=justify>justified words over several lines of the page text "
                               "that wraps</p><p align=center>centred words</p><p align=right>right "
                               "aligned</p><p dir=rtl>\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d words</p>"},
        {"line breaks and sizes", "<p>small<br><span style='font-size:30px'>large</span><br>"
                                  "<sup>up</sup> and <sub>down</sub>&nbsp;&nbsp;spaces</p>"},
    };
    std::vector<Document> documents;
    for (const auto& [name, html] : pages)
        documents.push_back({name + " as HTML", [html = html](CHiddenTextEditor& editor)
                             {
                                 editor.SetGeometry(0, 0, 300, 400);
                                 editor.Document()->setHtml(QString::fromStdString(html));
                                 editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, 300);
                             }});
    return documents;
}

// Carets read along a line in one pass are the carets the block layout
// gives position by position, for every line shape.
TEST(TextLayout, LineCaretsEqualTheLayoutsOwn)
{
    std::vector<Document> documents = ShapedDocuments();
    for (Document& html : HtmlDocuments())
        documents.push_back(std::move(html));
    // One unwrapped line longer than the layout's longest item, in two
    // formats: carets across item boundaries.
    documents.push_back({"one long line", [](CHiddenTextEditor& editor)
                         {
                             std::wstring line;
                             while (line.size() < 5000)
                                 line += L"AVAVA To Ty Wa office affine lesson\tpage \x05D0\x05D1 text a ";
                             auto content =
                                 Text({Paragraph({Line({MakeRun(line.substr(0, 4500).c_str(), 0, 0, 12),
                                                        MakeRun(line.substr(4500).c_str(), 0, 0, 15)})})});
                             editor.SetGeometry(0, 0, 230, 400);
                             content->InsertIntoEditor(editor, 1);
                             editor.SetLineWrap(CHiddenTextEditor::NoWrap);
                         }});
    // Carets that move visually rather than logically through both
    // directions.
    for (const char* html :
         {"<p>abc \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d def \xd7\x90\xd7\x91 ghi words to wrap</p>",
          "<p dir=rtl>\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d abc \xd7\x90\xd7\x91 def \xd7\x92 "
          "words</p>"})
        documents.push_back({std::string("visual movement ") + html, [html](CHiddenTextEditor& editor)
                             {
                                 // The visual move style is set before the markup is loaded, and
                                 // the wrap is set last.
                                 editor.SetGeometry(0, 0, 120, 400);
                                 editor.Document()->setDefaultCursorMoveStyle(Qt::VisualMoveStyle);
                                 editor.Document()->setHtml(QString::fromUtf8(html));
                                 editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, 120);
                             }});
    for (const Document& document : documents)
    {
        CHiddenTextEditor editor;
        document.fill(editor);
        editor.EnsureLayout();
        // Compares CursorRect with CursorRectDirect at every position of the plain text. Only the
        // first 4 differences per document are reported; from the fifth on they are counted
        // silently, and the test has already failed by then.
        const int length = int(editor.PlainText().size());
        int differences = 0;
        for (int p = 0; p < length; ++p)
        {
            const QRect read = editor.CursorRect(p);
            const QRect direct = editor.CursorRectDirect(p);
            if (read != direct && ++differences < 5)
                ADD_FAILURE() << document.name << " @" << p << ": " << read.left() << " for "
                              << direct.left();
        }
    }
}

// ASSERT_EQ returns from this helper on a mismatch, so the field-by-field comparisons run only
// after the run texts, and then each paragraph's line count, agree. Indexing uses the slow read's
// counts.
void ExpectSameContent(const CTextProperties& fast, const CTextProperties& slow, const std::string& name)
{
    ASSERT_EQ(RunTexts(fast), RunTexts(slow)) << name;
    EXPECT_EQ(fast.m_editWidth, slow.m_editWidth) << name;
    EXPECT_EQ(fast.m_editHeight, slow.m_editHeight) << name;
    for (size_t p = 0; p < slow.m_paragraphs.GetCount(); ++p)
    {
        const CTextParagraph& a = *fast.m_paragraphs[p];
        const CTextParagraph& b = *slow.m_paragraphs[p];
        ASSERT_EQ(a.m_lines.GetCount(), b.m_lines.GetCount()) << name;
        EXPECT_EQ(a.m_bullet, b.m_bullet) << name;
        EXPECT_EQ(a.m_justification, b.m_justification) << name;
        for (size_t l = 0; l < b.m_lines.GetCount(); ++l)
            for (size_t r = 0; r < b.m_lines[l]->m_runs.GetCount(); ++r)
            {
                const CTextRun& x = *a.m_lines[l]->m_runs[r];
                const CTextRun& y = *b.m_lines[l]->m_runs[r];
                const std::string where =
                    name + " paragraph " + std::to_string(p) + " line " + std::to_string(l);
                EXPECT_EQ(x.m_x, y.m_x) << where;
                EXPECT_EQ(x.m_y, y.m_y) << where;
                EXPECT_EQ(x.m_advanceWidth, y.m_advanceWidth) << where;
                EXPECT_EQ(x.m_docPosition, y.m_docPosition) << where;
                EXPECT_TRUE(x.m_format.Equals(y.m_format)) << where;
                EXPECT_EQ(x.m_format.m_mask, y.m_format.m_mask) << where;
                EXPECT_EQ(x.m_format.m_scriptSize, y.m_format.m_scriptSize) << where;
                EXPECT_EQ(x.m_format.m_baselineOffset, y.m_format.m_baselineOffset) << where;
            }
    }
}

// Reading back in one pass per line gives what reading position by
// position and character by character gives: runs, positions, widths and
// formats, for every line shape, plain and HTML documents, bullets,
// scripts, another reading scale, and smaller instances of the megabyte
// lines (a preformatted line of tabs, a line changing direction at every
// word) wrapped and unwrapped.
TEST(TextLayout, ReadingInOnePassPerLineReadsAsPositionByPosition)
{
    std::vector<Document> documents = ShapedDocuments();
    for (Document& html : HtmlDocuments())
        documents.push_back(std::move(html));
    // The content is held in a shared_ptr so that both editors, and the fill function, use one
    // CTextProperties.
    const auto content = [](std::shared_ptr<CTextProperties> text, int width, float scale)
    {
        return [text, width, scale](CHiddenTextEditor& editor)
        {
            editor.SetGeometry(0, 0, width, 400);
            text->InsertIntoEditor(editor, 1);
            editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, width);
        };
    };
    CTextRun* superscript = MakeRun(L"raised words over the line and more raised words", 0, 0, 12);
    superscript->m_format.m_superscript = true;
    CTextRun* underlined = MakeRun(L"underlined italic words \x00E9t\x00E9 na\x00EFve caf\x00E9", 0, 0, 11);
    underlined->m_format.m_underline = underlined->m_format.m_italic = true;
    const std::shared_ptr<CTextProperties> scripts = Text({Paragraph({Line({superscript, underlined})})});
    const std::shared_ptr<CTextProperties> bulleted =
        Text({Paragraph({Line({MakeRun(L"bulleted words in a list item that wraps", 0, 0, 12)})},
                        TextJustification::Left, true),
              Paragraph({Line({MakeRun(L"Second paragraph  with  spaces   ", 0, 0, 9)})})});
    documents.push_back({"scripts", content(scripts, 160, 1)});
    // Passing 2 as the Document's scale makes both reads happen at scale 2.
    documents.push_back({"scripts at scale 2", content(scripts, 160, 2), 2});
    documents.push_back({"bullets", content(bulleted, 160, 1)});
    documents.push_back({"bullets at scale 2", content(bulleted, 160, 2), 2});
    // Loads the markup 300 wide, either with fixed-pixel wrapping or unwrapped.
    const auto html = [](const QString& markup, bool wrap)
    {
        return [markup, wrap](CHiddenTextEditor& editor)
        {
            editor.SetGeometry(0, 0, 300, 400);
            editor.Document()->setHtml(markup);
            if (wrap)
                editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, 300);
            else
                editor.SetLineWrap(CHiddenTextEditor::NoWrap);
        };
    };
    // 2000 copies of "a\t" in preformatted text: a small version of the megabyte tab line.
    const QString tabs =
        QStringLiteral("<pre>") + QStringLiteral("a\t").repeated(2000) + QStringLiteral("<b>bold</b> end");
    // 1000 copies of a two-word unit that changes direction: a small version of the megabyte mixed
    // line.
    const QString mixed = QStringLiteral("<p>") + QStringLiteral("a \u05d0 ").repeated(1000) +
                          QStringLiteral("<b>bold</b> end");
    documents.push_back({"a preformatted line of tabs", html(tabs, true)});
    documents.push_back({"a line changing direction at every word", html(mixed, true)});
    documents.push_back({"a line changing direction at every word, unwrapped", html(mixed, false)});
    // Each document is filled into two fresh editors, one with default reading and one with
    // Reading::PositionByPosition. Both are read at the document's scale and must agree on every
    // compared field.
    for (const Document& document : documents)
    {
        CHiddenTextEditor fastEditor;
        document.fill(fastEditor);
        CTextProperties fast;
        fast.ReadFromEditor(fastEditor, document.scale);
        CHiddenTextEditor slowEditor(CHiddenTextEditor::Reading::PositionByPosition);
        document.fill(slowEditor);
        CTextProperties slow;
        slow.ReadFromEditor(slowEditor, document.scale);
        ExpectSameContent(fast, slow, document.name);
    }
}

// The lines that took hours to read back position by position (a megabyte
// of preformatted tabs, a megabyte line changing direction at every word)
// read back whole, as LayoutHtml reads them once the markup child passed
// them: every character kept, no run holding tabs with other text or both
// directions. Under the sanitizers, whose allocator makes a million runs
// take minutes, a tenth of each.
TEST(TextLayout, MegabyteLinesReadBackWhole)
{
    // Both rows are about a million characters normally: 500000 × "a\t" is 1,000,000, and 250000 ×
    // the four-character unit is also 1,000,000. Under the sanitizers both are a tenth of that.
    const int repeats = vxtest::kSanitizedBuild ? 50000 : 500000;
    const QString rows[] = {
        QStringLiteral("<pre>") + QStringLiteral("a\t").repeated(repeats) + QStringLiteral("<b>bold</b> end"),
        QStringLiteral("<p>") + QStringLiteral("a \u05d0 ").repeated(repeats / 2) +
            QStringLiteral("<b>bold</b> end"),
    };
    for (const QString& row : rows)
    {
        CHiddenTextEditor editor;
        editor.SetGeometry(0, 0, 300, 400);
        editor.Document()->setHtml(row);
        editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, 300);
        CTextProperties content;
        content.ReadFromEditor(editor, 1);
        // The first 12 characters of the markup label each failure.
        const std::string name = row.left(12).toStdString();
        // GetText must equal the document's plain text, so no character is lost or added.
        EXPECT_EQ(QString(content.GetText()), editor.Document()->toPlainText()) << name;
        size_t runs = 0;
        size_t mixed = 0;
        for (const CTextParagraph* paragraph : content.m_paragraphs)
            for (const CTextLine* line : paragraph->m_lines)
                for (const CTextRun* run : line->m_runs)
                {
                    ++runs;
                    const CAtlString& text = run->m_text;
                    // A run counts as mixed once, at the first character that differs from the
                    // first character in being a tab or in being right-to-left.
                    for (int i = 1; i < text.GetLength(); ++i)
                        if ((text[i] == L'\t') != (text[0] == L'\t') ||
                            IsRightToLeftChar(int(text[i])) != IsRightToLeftChar(int(text[0])))
                        {
                            ++mixed;
                            break;
                        }
                }
        // Runs may not mix tabs with other text or mix directions. The repeated units alternate in
        // both respects, which forces at least repeats runs: for example, at least 500000
        // normally.
        EXPECT_GE(runs, size_t(repeats)) << name;
        EXPECT_EQ(mixed, 0u) << name;
    }
}

// Plain one-line text is measured by its glyph advances: the same width as
// the box the text needs, for faces, styles, sizes, kerning pairs and
// trailing spaces; other text is measured by the box.
TEST(TextLayout, RunWidthsEqualTheTextBox)
{
    const wchar_t* texts[] = {
        L"",
        L" ",
        L"AVAVA To Ty Wa",
        L"office affine waffle ",
        L"trailing spaces   ",
        L"caf\x00E9 na\x00EFve \x00C5ngstr\x00F6m \x0141\x00F3d\x017A",
        L"a&b <c> \"d\" 100%",
        L"tab\tinside",
        L"two\nlines",
        L"\x05E9\x05DC\x05D5\x05DD",
        L"soft\x00ADhyphen",
    };
    const struct
    {
        const wchar_t* face;
        float size;
        int style;
    } fonts[] = {{L"Arial", 12, 0},       {L"Arial", 7.5f, 1}, {L"Times New Roman", 31, 2},
                 {L"Courier New", 12, 4}, {L"Arial", 0.1f, 3}, {L"Times New Roman", 200, 7}};
    const QRectF box(0, 0, 160, 400);
    // One editor is reused for every font. MeasuringMetrics returns metrics by reference for each
    // face, size and style.
    CHiddenTextEditor editor;
    for (const auto& font : fonts)
        for (const wchar_t* text : texts)
        {
            // The style values 0 to 7 are passed as given. Together with the sizes 0.1 and 200,
            // the 6 fonts and 11 texts make 66 comparisons.
            const QFontMetricsF& metrics = editor.MeasuringMetrics(font.face, font.size, font.style);
            const QString t = QString(CAtlString(text));
            // Each measured width must equal the exact width of Qt's bounding rectangle for a 160
            // by 400 box, with tabs expanded and trailing spaces included.
            EXPECT_EQ(
                MeasureRunText(metrics, box, t),
                metrics.boundingRect(box, Qt::TextExpandTabs | Qt::TextIncludeTrailingSpaces, t).width())
                << Utf8(text) << " in " << Utf8(font.face) << " " << font.size;
        }
}

} // namespace
