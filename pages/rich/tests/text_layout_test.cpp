#include "pages/rich/HiddenTextEditor.h"
#include "pages/rich/TextLayout.h"
#include "pages/rich/tests/RichTestSupport.h"

#include <QTextBlock>
#include <QTextEdit>
#include <functional>
#include <thread>
#include <utility>

using namespace richtest;

namespace
{

const CTextCharFormat kArial12(L"Arial", 0, 12, false, false, false, 0);

std::unique_ptr<CTextProperties> Plain(const wchar_t* text, int width = 300, bool wrap = true)
{
    return std::unique_ptr<CTextProperties>(LayoutPlainText(text, kArial12, width, 400, wrap));
}

std::vector<std::string> RunTexts(const CTextProperties& content)
{
    std::vector<std::string> texts;
    for (const CTextParagraph* p : content.m_paragraphs)
        for (const CTextLine* l : p->m_lines)
            for (const CTextRun* r : l->m_runs)
                texts.push_back(Utf8(r->m_text));
    return texts;
}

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
    content->m_fixedWidth = false;
    CTextCharFormat colour;
    colour.m_mask = TextFormatMask::Color;
    std::unique_ptr<CTextProperties> fitted(ApplyCharFormatToAll(*content, colour));
    EXPECT_LT(fitted->m_editWidth, 300); // laid out at 800, then fitted
}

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

// Carets read along a line in one pass are the carets the block layout
// gives position by position: every justification, runs of other formats
// within a line, long paragraphs, trailing spaces, kerning pairs and text
// that must go the slow way (tabs, right-to-left, marks, surrogates).
TEST(TextLayout, LineCaretsEqualTheLayoutsOwn)
{
    const std::wstring words =
        L"AVAVA To Ty Wa office affine waffle lesson page text with words of several lengths a ";
    std::wstring longText;
    while (longText.size() < 3000)
        longText += words;
    const std::wstring texts[] = {
        longText,
        L"Trailing spaces at the end of lines                                   next words here",
        L"Averylongwordwithoutanyspacesthatmustbreakanywhereinsideandgoesonandonandon",
        L"tab\there and more words to wrap around the narrow box",
        L"\x05E9\x05DC\x05D5\x05DD world and many more words to wrap here",
        L"e\x0301 accents and \U0001D11E astral signs in a line that wraps once",
    };
    for (int32_t justification : {TextJustification::Left, TextJustification::Right,
                                  TextJustification::Center, TextJustification::Full})
        for (const std::wstring& text : texts)
        {
            // Three runs of other formats within the paragraph.
            const size_t third = text.size() / 3;
            CTextRun* a = MakeRun(text.substr(0, third).c_str(), 0, 0, 12);
            CTextRun* b = MakeRun(text.substr(third, third).c_str(), 0, 0, 15);
            b->m_format.m_bold = true;
            CTextRun* c = MakeRun(text.substr(2 * third).c_str(), 0, 0, 12);
            c->m_format.m_faceName = L"Times New Roman";
            auto content = Text({Paragraph({Line({a, b, c})}, justification)});
            CHiddenTextEditor editor;
            editor.SetGeometry(0, 0, 230, 400);
            content->InsertIntoEditor(editor, 1);
            editor.SetLineWrap(CHiddenTextEditor::FixedPixelWidth, 230);
            editor.EnsureLayout();
            const int length = int(editor.PlainText().size());
            int differences = 0;
            for (int p = 0; p < length; ++p)
                if (editor.CursorRect(p) != editor.CursorRectDirect(p) && ++differences < 5)
                    ADD_FAILURE() << "@" << p << " justification " << justification << ": "
                                  << Utf8(text.substr(0, 20).c_str());
        }
    // One unwrapped line longer than the layout's longest item, in two
    // formats: carets across item boundaries.
    std::wstring line;
    while (line.size() < 5000)
        line += words;
    auto content = Text({Paragraph({Line(
        {MakeRun(line.substr(0, 4500).c_str(), 0, 0, 12), MakeRun(line.substr(4500).c_str(), 0, 0, 15)})})});
    CHiddenTextEditor editor;
    editor.SetGeometry(0, 0, 230, 400);
    content->InsertIntoEditor(editor, 1);
    editor.SetLineWrap(CHiddenTextEditor::NoWrap);
    editor.EnsureLayout();
    int differences = 0;
    for (int p = 0; p < int(editor.PlainText().size()); ++p)
        if (editor.CursorRect(p) != editor.CursorRectDirect(p) && ++differences < 5)
            ADD_FAILURE() << "unwrapped @" << p;
}

// A line of plain text in one format is read in one go: runs, positions,
// widths and formats are those read character by character, over texts
// that must take the slow way in part (tabs, right-to-left, surrogates,
// several formats, bullets) and at another reading scale.
TEST(TextLayout, PlainLinesReadAtOnceAsCharacterByCharacter)
{
    std::wstring longText;
    while (longText.size() < 1500)
        longText += L"AVAVA To Ty Wa office affine lesson page text with words of several lengths a ";
    auto twoFormats = [](const wchar_t* a, const wchar_t* b)
    {
        CTextRun* second = MakeRun(b, 0, 0, 15);
        second->m_format.m_bold = true;
        second->m_format.m_faceName = L"Times New Roman";
        return Text({Paragraph({Line({MakeRun(a, 0, 0, 12), second})})});
    };
    auto plain =
        [](const std::wstring& text, int32_t justification = TextJustification::Left, bool bullet = false)
    {
        return Text({Paragraph({Line({MakeRun(text.c_str(), 0, 0, 12)})}, justification, bullet),
                     Paragraph({Line({MakeRun(L"Second paragraph  with  spaces   ", 0, 0, 9)})})});
    };
    CTextRun* superscript = MakeRun(L"raised words over the line and more raised words", 0, 0, 12);
    superscript->m_format.m_superscript = true;
    CTextRun* underlined = MakeRun(L"underlined italic words \x00E9t\x00E9 na\x00EFve caf\x00E9", 0, 0, 11);
    underlined->m_format.m_underline = underlined->m_format.m_italic = true;
    std::vector<std::unique_ptr<CTextProperties>> contents;
    contents.push_back(plain(longText));
    contents.push_back(plain(longText, TextJustification::Right));
    contents.push_back(plain(longText, TextJustification::Center));
    contents.push_back(plain(longText, TextJustification::Full));
    contents.push_back(plain(L"bulleted words in a list item that wraps", TextJustification::Left, true));
    contents.push_back(plain(L"tab\there and\tthere in words that wrap around"));
    contents.push_back(plain(L"\x05E9\x05DC\x05D5\x05DD world and \x060C comma words"));
    contents.push_back(plain(L"astral \U0001D11E signs and e\x0301 marks in wrapping words"));
    contents.push_back(plain(L"soft\x00ADhyphen and\x00A0no-break spaces in wrapping words"));
    contents.push_back(plain(L"                                              leading spaces"));
    contents.push_back(
        plain(L"12 (34) \"quoted\" 56, 78. 90 AV Wa \x00C5ngstr\x00F6m \x0141\x00F3d\x017A T. Yo 10% "
              L"y\x00E9 To, 1. Ta; 2) Vo"));
    // A zero-width first character: the run starts where the next one
    // reaches further left.
    contents.push_back(plain(L"\x200Bjust jumping jays join jugglers in June"));
    contents.push_back(twoFormats(L"Mixed formats within ", L"one line and the next lines too"));
    contents.push_back(Text({Paragraph({Line({superscript, underlined})})}));
    // Plain text laid out unwrapped: one line per paragraph, one of them
    // longer than the layout's longest item.
    std::wstring unwrapped;
    while (unwrapped.size() < 5000)
        unwrapped += L"AVAVA To Ty Wa office affine lesson page text with words of several lengths a ";
    const CAtlString plainTexts[] = {CAtlString(unwrapped.c_str()), CAtlString(L"two\nshort lines"),
                                     CAtlString(L"tab\there and\tthere in one long unwrapped line")};
    std::vector<std::pair<std::string, std::function<CTextProperties*()>>> layouts;
    for (const auto& content : contents)
    {
        const CTextProperties* c = content.get();
        const std::string name = Utf8(c->GetText()).substr(0, 30);
        layouts.emplace_back(name + " @1", [c] { return WrapParagraphs(*c, 160); });
        layouts.emplace_back(name + " @2",
                             [c] { return LayoutParagraphsInRect(*c, QRect(0, 0, 160, 400), 2); });
    }
    for (const CAtlString& text : plainTexts)
        layouts.emplace_back(Utf8(text).substr(0, 30) + " unwrapped",
                             [text] { return LayoutPlainText(text, kArial12, 0, 400, false); });
    for (const auto& [name, layout] : layouts)
    {
        const auto read = [&layout = layout](bool atOnce)
        {
            SetReadPlainLinesAtOnce(atOnce);
            std::unique_ptr<CTextProperties> result(layout());
            SetReadPlainLinesAtOnce(true);
            return result;
        };
        const auto fast = read(true);
        const auto slow = read(false);
        ASSERT_EQ(RunTexts(*fast), RunTexts(*slow)) << name;
        EXPECT_EQ(fast->m_editWidth, slow->m_editWidth) << name;
        EXPECT_EQ(fast->m_editHeight, slow->m_editHeight) << name;
        for (size_t p = 0; p < slow->m_paragraphs.GetCount(); ++p)
        {
            const CTextParagraph& a = *fast->m_paragraphs[p];
            const CTextParagraph& b = *slow->m_paragraphs[p];
            ASSERT_EQ(a.m_lines.GetCount(), b.m_lines.GetCount()) << name;
            EXPECT_EQ(a.m_bullet, b.m_bullet) << name;
            for (size_t l = 0; l < b.m_lines.GetCount(); ++l)
                for (size_t r = 0; r < b.m_lines[l]->m_runs.GetCount(); ++r)
                {
                    const CTextRun& x = *a.m_lines[l]->m_runs[r];
                    const CTextRun& y = *b.m_lines[l]->m_runs[r];
                    const std::string where = name + " line " + std::to_string(l);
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
    CHiddenTextEditor editor;
    for (const auto& font : fonts)
        for (const wchar_t* text : texts)
        {
            const QFontMetricsF& metrics = editor.MeasuringMetrics(font.face, font.size, font.style);
            const QString t = QString(CAtlString(text));
            EXPECT_EQ(
                MeasureRunText(metrics, box, t),
                metrics.boundingRect(box, Qt::TextExpandTabs | Qt::TextIncludeTrailingSpaces, t).width())
                << Utf8(text) << " in " << Utf8(font.face) << " " << font.size;
        }
}

} // namespace
