/*
 * Turns the rich-text model into HTML: ParagraphsToHtml walks the paragraphs, ParagraphToHtml
 * wraps each paragraph's lines in one aligned p element, and RunsToHtml emits one font element per
 * run through RunToHtml. Run text is escaped as element content and the face as a single-quoted
 * attribute value.
 */
#include "pages/rich/RichTextHtml.h"

#include "platform/xml/MarkupEscape.h"
#include "platform/xml/NumberText.h"

namespace
{

// Text goes into element content (& < >); the face into a '…' attribute
// (& and ' only, the apostrophe as a number).
constexpr MarkupEscapeOptions kHtmlContent{true, false, MarkupApostrophe::Kept, false, false, false};
constexpr MarkupEscapeOptions kHtmlSingleQuoted{false, false, MarkupApostrophe::Numeric, false, false, false};

CAtlString Escape(const CAtlString& text, bool attribute)
{
    return MarkupEscaped(text, attribute ? kHtmlSingleQuoted : kHtmlContent);
}

CAtlString SizeText(float size)
{
    char text[400];
    return CAtlString(FormatFixed(double(size), 6, text, sizeof text));
}

CAtlString ColorText(uint32_t color)
{
    // The stored colour keeps red in the low byte, so red and blue swap for HTML order: 0x00123456
    // gives 0x563412 and the text 563412.
    const uint32_t rgb = ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
    CAtlString text;
    text.Format(L"%x", rgb);
    return text;
}

// The bullet form ignores the run's face, sets the size one larger and wraps the content in an
// extra b element, which is closed just before the font element.
CAtlString RunToHtml(const CTextRun& run, bool bulletForm)
{
    const CTextCharFormat& f = run.m_format;
    CAtlString html;
    if (bulletForm)
        html = L"<font size='" + SizeText(f.m_size + 1) + L"' face='Georgia' color = '#" +
               ColorText(f.m_color) + L"'><b>";
    else
        html = L"<font size='" + SizeText(f.m_size) + L"' face='" + Escape(f.m_faceName, true) +
               L"' color = '#" + ColorText(f.m_color) + L"'>";
    // Tags open in the order bold, italic, underline and close in reverse, so they nest.
    if (f.m_bold)
        html += L"<b>";
    if (f.m_italic)
        html += L"<i>";
    if (f.m_underline)
        html += L"<u>";
    html += Escape(run.m_text, false);
    if (f.m_underline)
        html += L"</u>";
    if (f.m_italic)
        html += L"</i>";
    if (f.m_bold)
        html += L"</b>";
    if (bulletForm)
        html += L"</b>";
    html += L"</font>";
    return html;
}

const wchar_t* OpeningTag(int32_t justification)
{
    switch (justification)
    {
    case TextJustification::Right:
        return L"<p align='right'>";
    case TextJustification::Center:
        return L"<p align='center'>";
    case TextJustification::Full:
        return L"<p align='justify'>";
    default:
        return L"<p align='left'>";
    }
}

} // namespace

CAtlString RunsToHtml(const CTextLine& line, bool bullet)
{
    CAtlString html;
    for (size_t i = 0; i < line.m_runs.GetCount(); ++i)
    {
        const CTextRun& run = *line.m_runs[i];
        // Only index 0 can take the bullet form, and only when the paragraph is bulleted and that
        // run is the bullet character itself.
        html += RunToHtml(run, bullet && i == 0 && run.IsBullet());
    }
    return html;
}

CAtlString ParagraphToHtml(const CTextParagraph& paragraph)
{
    // A paragraph without lines yields no p element at all.
    if (paragraph.m_lines.IsEmpty())
        return CAtlString();
    CAtlString html = OpeningTag(paragraph.m_justification);
    for (const CTextLine* line : paragraph.m_lines)
        html += RunsToHtml(*line, paragraph.m_bullet);
    html += L"</p>";
    return html;
}

CAtlString ParagraphsToHtml(const CTextProperties& properties)
{
    CAtlString html;
    for (const CTextParagraph* paragraph : properties.m_paragraphs)
        html += ParagraphToHtml(*paragraph);
    return html;
}
