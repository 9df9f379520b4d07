// The text box, paragraph, line and run elements of a page's "text" element:
// nested "tspan" elements, sizes in pixels at 96 per inch.
#include "pages/rich/FontInfoProp.h"
#include "pages/rich/RichTextRuns.h"
#include "platform/files/FilePath.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <tinyxml.h>

#include <cmath>

namespace
{

// A float attribute; a non-finite number counts as a missing one.
HRESULT ReadFiniteFloat(const TiXmlElement* element, const char* name, float& value)
{
    // On any failure the value keeps what it held, so callers can pass a field and let its current
    // value stand as the default.
    float v = 0;
    HRESULT hr = GetXmlAttributeFloat(element, name, v);
    if (FAILED(hr))
        return hr;
    if (!std::isfinite(v))
        return E_INVALIDARG;
    value = v;
    return S_OK;
}

bool AttributeIs(const TiXmlElement* element, const char* name, const char* value)
{
    const char* raw = element->Attribute(name);
    // Matching ignores case, so RIGHT and Right both count as right; a missing attribute never
    // matches.
    return raw != nullptr && CAtlStringA(raw).CompareNoCase(value) == 0;
}

const char* JustificationName(int32_t justification)
{
    switch (justification)
    {
    case TextJustification::Right:
        return "right";
    case TextJustification::Center:
        return "center";
    case TextJustification::Full:
        return "full";
    default:
        return "left";
    }
}

} // namespace

HRESULT CTextProperties::WriteSvg(IVeltraXMLWriter* writer) const
{
    // The box attributes go on the enclosing element, followed by one tspan per paragraph, each
    // holding one tspan per line, each holding one tspan per run.
    WriteXmlFloatAttribute(writer, "editwidth", m_editWidth);
    WriteXmlFloatAttribute(writer, "editheight", m_editHeight);
    WriteXmlBoolAttribute(writer, "forcewidth", m_fixedWidth);
    WriteXmlBoolAttribute(writer, "textdirection", m_vertical);
    for (const CTextParagraph* paragraph : m_paragraphs)
        paragraph->WriteSvg(writer, m_vertical);
    return S_OK;
}

HRESULT CTextParagraph::WriteSvg(IVeltraXMLWriter* writer, bool vertical) const
{
    writer->StartElement("tspan");
    // Unknown justification values are written as left.
    writer->WriteAttribute("justification", JustificationName(m_justification));
    WriteXmlBoolAttribute(writer, "bullet", m_bullet);
    for (const CTextLine* line : m_lines)
        line->WriteSvg(writer, vertical);
    writer->EndElement("tspan");
    return S_OK;
}

HRESULT CTextLine::WriteSvg(IVeltraXMLWriter* writer, bool vertical) const
{
    writer->StartElement("tspan");
    const bool explicitPositions = NeedsExplicitPositions();
    const CTextRun* previous = nullptr;
    for (const CTextRun* run : m_runs)
    {
        run->WriteSvg(writer, previous, explicitPositions, vertical);
        previous = run;
    }
    writer->EndElement("tspan");
    return S_OK;
}

HRESULT CTextRun::WriteSvg(IVeltraXMLWriter* writer, const CTextRun* previous, bool explicitPositions,
                           bool vertical) const
{
    writer->StartElement("tspan");
    // Positions are written only where the reader can't infer them: the first run, a run after a
    // tab or bullet run, or every run when the line goes backwards; the others sit at the end of
    // the run before.
    if (explicitPositions || previous == nullptr || previous->IsTabs() || previous->IsBullet())
    {
        WriteXmlFloatAttribute(writer, "x", m_x);
        WriteXmlFloatAttribute(writer, "y", m_y);
    }
    WriteXmlFloatAttribute(writer, "textLength", vertical ? m_advanceHeight : m_advanceWidth);
    writer->WriteAttribute("font-family", m_format.m_faceName.GetString());
    const bool script = m_format.m_subscript || m_format.m_superscript;
    if (script)
    {
        // Sizes are held in points and written as pixels at 96 per inch, so 12 points becomes 16.
        // For sub- and superscript, font-size holds the script size, supersuboriginalfont the main
        // size, and baseline-shift the offset negated.
        WriteXmlFloatAttribute(writer, "supersuboriginalfont", m_format.m_size * 96 / 72);
        WriteXmlFloatAttribute(writer, "baseline-shift", -m_format.m_baselineOffset);
    }
    WriteXmlFloatAttribute(writer, "font-size",
                           (script ? m_format.m_scriptSize : m_format.m_size) * 1.3333334f);
    if (m_format.m_bold)
        writer->WriteAttribute("font-weight", "bold");
    if (m_format.m_italic)
        writer->WriteAttribute("font-style", "italic");
    if (m_format.m_underline)
        writer->WriteAttribute("text-decoration", "underline");
    WriteXmlColorAttribute(writer, "fill", m_format.m_color);
    writer->WriteText(CAtlStringToUTF8(m_text));
    writer->EndElement("tspan");
    return S_OK;
}

HRESULT CTextProperties::ReadSvg(TiXmlElement* element)
{
    if (element == nullptr)
        return E_POINTER;
    // editheight and the flags are optional and keep their values when missing; editwidth is
    // required, and its failure ends the read before any paragraph is parsed.
    ReadFiniteFloat(element, "editheight", m_editHeight);
    GetXmlAttributeBool(element, "forcewidth", m_fixedWidth);
    GetXmlAttributeBool(element, "textdirection", m_vertical);
    HRESULT hr = ReadFiniteFloat(element, "editwidth", m_editWidth);
    if (FAILED(hr))
        return hr;

    CAtlArray<TiXmlElement*> children;
    FindXmlElementsByPath(element, children, "/tspan");
    // Paragraphs are appended to any already held; a paragraph that fails to read is freed and its
    // error ends the read, keeping the paragraphs read before it.
    for (TiXmlElement* child : children)
    {
        CTextParagraph* paragraph = new CTextParagraph;
        hr = paragraph->ReadSvg(child, m_vertical);
        if (FAILED(hr))
        {
            delete paragraph;
            return hr;
        }
        if (!m_paragraphs.Add(paragraph))
            delete paragraph;
    }

    // A zero width or height means the box was not sized: the width restarts at 800, then FitWidth
    // and FitHeight size the box from the paragraphs just read.
    if (m_editWidth == 0 || m_editHeight == 0)
    {
        m_editWidth = 800;
        FitWidth();
        FitHeight();
    }
    // Runs read here carry the full mask, so the common format starts from the first run and is
    // narrowed where the others differ.
    UpdateCommonFormat();
    return S_OK;
}

HRESULT CTextParagraph::ReadSvg(TiXmlElement* element, bool vertical)
{
    // A missing or unknown value leaves the current justification, which is Left for a new
    // paragraph.
    if (AttributeIs(element, "justification", "right"))
        m_justification = TextJustification::Right;
    else if (AttributeIs(element, "justification", "center"))
        m_justification = TextJustification::Center;
    else if (AttributeIs(element, "justification", "full"))
        m_justification = TextJustification::Full;
    GetXmlAttributeBool(element, "bullet", m_bullet);

    CAtlArray<TiXmlElement*> children;
    FindXmlElementsByPath(element, children, "/tspan");
    for (TiXmlElement* child : children)
    {
        CTextLine* line = new CTextLine;
        HRESULT hr = line->ReadSvg(child, vertical);
        if (FAILED(hr))
        {
            delete line;
            return hr;
        }
        if (!m_lines.Add(line))
            delete line;
    }
    return S_OK;
}

HRESULT CTextLine::ReadSvg(TiXmlElement* element, bool vertical)
{
    float px = 0, py = 0;
    CAtlArray<TiXmlElement*> children;
    FindXmlElementsByPath(element, children, "/tspan");
    for (TiXmlElement* child : children)
    {
        CTextRun* run = new CTextRun;
        HRESULT hr = run->ReadSvg(child, vertical);
        if (FAILED(hr))
        {
            delete run;
            return hr;
        }
        // A later run at exactly 0,0 carries no position and is placed where the previous run
        // ended: after a run at x 10 with width 30 it starts at x 40 on the same y, or just below
        // the previous run in vertical text.
        if (!m_runs.IsEmpty() && run->m_x == 0 && run->m_y == 0)
        {
            run->m_x = px;
            run->m_y = py;
        }
        if (vertical)
        {
            px = run->m_x;
            py = run->m_y + run->m_advanceHeight;
        }
        else
        {
            px = run->m_x + run->m_advanceWidth;
            py = run->m_y;
        }
        if (!m_runs.Add(run))
            delete run;
    }
    return S_OK;
}

HRESULT CTextRun::ReadSvg(TiXmlElement* element, bool vertical)
{
    ReadFiniteFloat(element, "x", m_x);
    ReadFiniteFloat(element, "y", m_y);
    ReadFiniteFloat(element, "textLength", vertical ? m_advanceHeight : m_advanceWidth);
    GetXmlAttributeString(element, "font-family", m_format.m_faceName);

    const char* sizeText = element->Attribute("font-size");
    // font-size is read in pixels, so 16 becomes 12 points before SnapFontSize.
    float pixels = float(ParseDoubleC(sizeText != nullptr ? sizeText : ""));
    if (!std::isfinite(pixels))
        pixels = 0; // as if missing
    m_format.m_size = SnapFontSize(pixels * 72 / 96);

    float original = 0;
    // With supersuboriginalfont present, the font-size just read becomes the script size, and the
    // main size comes from that attribute, converted but not snapped.
    if (SUCCEEDED(ReadFiniteFloat(element, "supersuboriginalfont", original)))
    {
        m_format.m_scriptSize = m_format.m_size;
        m_format.m_size = 72 * original / 96;
    }

    float shift = 0;
    ReadFiniteFloat(element, "baseline-shift", shift);
    // A positive shift marks superscript and a negative one subscript; zero leaves both flags as
    // they were.
    if (shift > 0)
        m_format.m_superscript = true;
    else if (shift < 0)
        m_format.m_subscript = true;
    m_format.m_baselineOffset = -shift;

    // These attributes only ever turn flags on; values other than the expected word are ignored.
    if (AttributeIs(element, "text-decoration", "underline"))
        m_format.m_underline = true;
    if (AttributeIs(element, "font-weight", "bold"))
        m_format.m_bold = true;
    if (AttributeIs(element, "font-style", "italic"))
        m_format.m_italic = true;
    GetXmlAttributeColor(element, "fill", m_format.m_color);
    GetXmlElementText(element, m_text);
    // Every attribute is marked as holding for the whole run, whatever the element contained.
    m_format.m_mask = TextFormatMask::All;
    return S_OK;
}
