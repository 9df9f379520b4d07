// Writing runs into the hidden editor: each run becomes text in an equivalent
// character format, each paragraph a block with its alignment and, for a
// bullet paragraph, a disc list. Bullet runs come back as list markers.
#include "pages/rich/HiddenTextEditor.h"
#include "pages/rich/RichTextRuns.h"
#include "pages/rich/TextLayout.h"

#include <QBrush>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextListFormat>

#include <cmath>

namespace
{

double ClampPointSize(double size)
{
    // Keeps sizes in 0.1..2000, so 2500 becomes 2000 and 0.05 becomes 0.1.
    return size < 0.1 ? 0.1 : size > 2000 ? 2000 : size;
}

} // namespace

QTextCharFormat CTextCharFormat::ToQTextCharFormat() const
{
    QTextCharFormat format;
    format.setFontPointSize(double(m_size));
    format.setFontItalic(m_italic);
    format.setUnderlineStyle(m_underline ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    format.setFontStrikeOut(m_strikeOut);
    if (m_superscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    // If both flags are set, subscript wins because it is applied last.
    if (m_subscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    format.setFontWeight(m_bold ? QFont::Bold : QFont::Normal);
    // This one value gives a fully transparent foreground. Any other value is unpacked with red in
    // the low byte and blue in the third, so 0x00FF8000 gives red 0, green 0x80, blue 0xFF.
    if (m_color == 0xFFFFFFFFu)
        format.setForeground(QBrush(QColor(0, 0, 0, 0)));
    else
        format.setForeground(
            QBrush(QColor(int(m_color & 0xFF), int((m_color >> 8) & 0xFF), int((m_color >> 16) & 0xFF))));
    // Qt 6 builds fonts from the family list; the single family alone is
    // ignored.
    format.setFontFamilies(QStringList{QString(m_faceName)});
    return format;
}

CTextCharFormat CTextCharFormat::FromQTextCharFormat(const QTextCharFormat& format)
{
    CTextCharFormat f;
    f.m_mask = 0xE000000Fu;
    const QStringList families = format.fontFamilies().toStringList();
    // The family list takes precedence, and the single family property is the fallback when the
    // list is empty.
    f.m_faceName = families.isEmpty() ? format.stringProperty(QTextFormat::FontFamily) : families.value(0);
    f.m_italic = format.fontItalic();
    f.m_underline = format.fontUnderline();
    f.m_strikeOut = format.fontStrikeOut();
    // DemiBold and anything heavier counts as bold.
    f.m_bold = format.fontWeight() >= QFont::DemiBold;
    const QColor c = format.foreground().color();
    // Packed in the same byte order that ToQTextCharFormat unpacks.
    f.m_color = uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16;
    f.m_size = float(format.fontPointSize());
    return f;
}

int CTextRun::InsertIntoEditor(CHiddenTextEditor& editor, int position, float scale) const
{
    QTextCursor& cursor = editor.Cursor();
    cursor.setPosition(position);
    QTextCharFormat format = m_format.ToQTextCharFormat();
    double size = format.fontPointSize() * double(scale);
    // The negated test also catches NaN, and a zero or negative result falls back to 10 points.
    // Example: 12 at scale 0.5 gives 6, and at scale 0 gives 10.
    if (!(size > 0))
        size = 10;
    format.setFontPointSize(ClampPointSize(size));
    const QString text = m_text;
    cursor.insertText(text, format);
    // The returned position counts UTF-16 units, the unit QTextCursor positions use.
    return position + int(text.size());
}

int CTextLine::InsertIntoEditor(CHiddenTextEditor& editor, int position, float scale) const
{
    for (const CTextRun* run : m_runs)
        if (!run->IsBullet())
            position = run->InsertIntoEditor(editor, position, scale);
    return position;
}

int CTextParagraph::InsertIntoEditor(CHiddenTextEditor& editor, int position, bool breakAfter,
                                     float scale) const
{
    int q = position;
    for (const CTextLine* line : m_lines)
        q = line->InsertIntoEditor(editor, q, scale);
    // Formats the span from the paragraph's start to its last inserted character, before any
    // newline is added.
    ApplyParagraphFormat(editor, position, q, m_justification, m_bullet);
    // The newline that opens the next block goes in only between paragraphs, so the document gets
    // no empty trailing block.
    if (breakAfter)
    {
        editor.Cursor().setPosition(q);
        editor.Cursor().insertText(QStringLiteral("\n"));
    }
    return editor.Cursor().position();
}

int CTextProperties::InsertIntoEditor(CHiddenTextEditor& editor, float scale) const
{
    int position = 0;
    for (size_t i = 0; i < m_paragraphs.GetCount(); ++i)
        position =
            m_paragraphs[i]->InsertIntoEditor(editor, position, i + 1 < m_paragraphs.GetCount(), scale);
    return 0;
}

void ApplyParagraphFormat(CHiddenTextEditor& editor, int start, int end, int32_t justification, bool bullet)
{
    // Works on a copy so that selecting the range for the block format leaves the editor's own
    // cursor where the inserts put it.
    QTextCursor copy = editor.Cursor();
    copy.setPosition(start);
    copy.setPosition(end, QTextCursor::KeepAnchor);
    QTextBlockFormat blockFormat;
    switch (justification)
    {
    case TextJustification::Left:
        blockFormat.setAlignment(Qt::AlignLeft);
        break;
    case TextJustification::Right:
        blockFormat.setAlignment(Qt::AlignRight);
        break;
    case TextJustification::Center:
        blockFormat.setAlignment(Qt::AlignHCenter);
        break;
    case TextJustification::Full:
        blockFormat.setAlignment(Qt::AlignJustify);
        break;
    default:
        break;
    }
    copy.setBlockFormat(blockFormat);
    copy.clearSelection();
    // charFormat reads the character before the cursor, so start + 1 gives the paragraph's first
    // character. characterCount includes the final paragraph separator, hence the - 1 bound.
    copy.setPosition(start + 1 <= editor.Document()->characterCount() - 1 ? start + 1 : start);
    const QTextCharFormat first = copy.charFormat();
    // Applied through the editor's cursor, which after the inserts stands at the paragraph's end,
    // inside its block.
    editor.Cursor().setBlockCharFormat(first);
    if (bullet)
        editor.Cursor().createList(QTextListFormat::ListDisc);
}

float TwipsToPixels(int twips)
{
    // 96 pixels per inch over 1440 twips per inch, so 720 twips give 48 pixels.
    return 96.0f * float(twips) / 1440.0f;
}

float PixelsToTwips(int pixels)
{
    // The inverse conversion: 48 pixels give 720 twips.
    return 1440.0f * float(pixels) / 96.0f;
}

bool IsLineBreakChar(wchar_t c)
{
    // Carriage return, line feed, form feed and vertical tab each count as a line break.
    return c == L'\r' || c == L'\n' || c == L'\f' || c == L'\v';
}
