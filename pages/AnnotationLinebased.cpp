/*
 * Gives stroked page objects their stroke width, dash style and end caps, and turns them into SVG.
 * Properties and loaded attributes fill the fields, and setting a cap code also rebuilds the
 * custom line-cap object that ApplyStrokeStyle hands to a pen. On save, WriteStrokeAttributes
 * writes each cap that has a marker shape as a marker reference with a freshly numbered id and
 * stores that id. WriteMarkerDefinitions, called afterwards in link-elements mode, then writes the
 * matching marker elements from the stored ids. Marker numbers come from one atomic counter per
 * marker kind, shared by the whole process.
 */
#include "pages/AnnotationLinebased.h"

#include "drawing/VDPen.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageAttributes.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <strings.h>

namespace
{

// The marker shapes that each get their own id sequence. Arrows are split by end because start and
// end arrows point opposite ways. MarkerKinds is the count, and it sizes both the counter array
// and the format table.
enum MarkerKind
{
    MarkerSquare,
    MarkerCircle,
    MarkerDiamond,
    MarkerArrowStart,
    MarkerArrowEnd,
    MarkerKinds
};

// Pages are written on several threads at once: every id stays unique.
std::atomic<int> g_markerNumbers[MarkerKinds];

// Maps a cap code to a marker kind, or to -1 when the cap has no marker. Only arrows look at the
// attribute name: exactly "marker-start" gives the start arrow, and any other name, null included,
// gives the end arrow.
int MarkerKindOf(const char* attributeName, int32_t capCode)
{
    switch (capCode)
    {
    case VDLineCapSquareAnchor:
        return MarkerSquare;
    case VDLineCapRoundAnchor:
        return MarkerCircle;
    case VDLineCapDiamondAnchor:
        return MarkerDiamond;
    case VDLineCapArrowAnchor:
        return (attributeName && strcmp(attributeName, "marker-start") == 0) ? MarkerArrowStart
                                                                             : MarkerArrowEnd;
    default:
        return -1;
    }
}

// The shared pointer takes ownership of whatever CreateAnchorLineCap returns. ApplyStrokeStyle
// skips an empty one.
std::shared_ptr<VDCustomLineCap> MakeLineCap(int32_t code)
{
    return std::shared_ptr<VDCustomLineCap>(CreateAnchorLineCap(code));
}

} // namespace

bool IsAnchorCap(int32_t code)
{
    return code >= VDLineCapSquareAnchor && code <= VDLineCapArrowAnchor;
}

// fetch_add returns the value before the increment, so each kind's counter, zero-initialised as a
// static, yields 0, 1, 2, and so on. A code with no marker returns -1 and advances no counter.
int NextMarkerNumber(const char* attributeName, int32_t capCode)
{
    int kind = MarkerKindOf(attributeName, capCode);
    if (kind < 0)
        return -1;
    return g_markerNumbers[kind].fetch_add(1);
}

HRESULT WriteMarkerReference(IVeltraXMLWriter* writer, const char* attributeName, int32_t capCode,
                             CAtlStringA* id)
{
    // Indexed by marker kind, so this order must match the enum.
    static const char* const formats[MarkerKinds] = {"Square%d", "Circle%d", "Diamond%d", "ArrowStart%d",
                                                     "ArrowEnd%d"};
    int kind = MarkerKindOf(attributeName, capCode);
    // The check comes before numbering, so a rejected call uses up no number.
    if (writer == nullptr || kind < 0)
        return E_INVALIDARG;
    char text[48];
    // The kind is computed again inside NextMarkerNumber from the same arguments, so it agrees
    // with formats[kind]. Example: the second square cap numbered in the process gives "Square1",
    // and the attribute value becomes url(#Square1).
    snprintf(text, sizeof text, formats[kind], NextMarkerNumber(attributeName, capCode));
    // The id is stored even if writing the attribute then fails.
    if (id)
        *id = text;
    CAtlStringA value("url(#");
    value += text;
    value += ")";
    return writer->WriteAttribute(attributeName, value.GetString());
}

HRESULT WriteMarkerDefinition(IVeltraXMLWriter* writer, const char* id, int32_t capCode, uint32_t colour)
{
    if (writer == nullptr || id == nullptr)
        return E_INVALIDARG;
    HRESULT hr = writer->StartElement("marker");
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("id", id);
    // Diamonds get a 5-unit box with its centre, 2.5, as the reference point; every other shape
    // gets a 4-unit box centred at 2. markerUnits strokeWidth scales the box with the line's
    // stroke width, and orient auto turns it along the line.
    if (capCode == VDLineCapDiamondAnchor)
    {
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "refX", 2.5f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "refY", 2.5f);
        if (SUCCEEDED(hr))
            hr = WriteXmlIntAttribute(writer, "markerWidth", 5);
        if (SUCCEEDED(hr))
            hr = WriteXmlIntAttribute(writer, "markerHeight", 5);
    }
    else
    {
        if (SUCCEEDED(hr))
            hr = WriteXmlIntAttribute(writer, "refX", 2);
        if (SUCCEEDED(hr))
            hr = WriteXmlIntAttribute(writer, "refY", 2);
        if (SUCCEEDED(hr))
            hr = WriteXmlIntAttribute(writer, "markerWidth", 4);
        if (SUCCEEDED(hr))
            hr = WriteXmlIntAttribute(writer, "markerHeight", 4);
    }
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("markerUnits", "strokeWidth");
    if (SUCCEEDED(hr))
        hr = writer->WriteAttribute("orient", "auto");
    // Round caps are an ellipse element and all others a path. The same name goes to EndElement,
    // so the opening and closing tags match.
    const char* shape = capCode == VDLineCapRoundAnchor ? "ellipse" : "path";
    if (SUCCEEDED(hr))
        hr = writer->StartElement(shape);
    if (SUCCEEDED(hr))
    {
        switch (capCode)
        {
        case VDLineCapSquareAnchor:
            hr = writer->WriteAttribute("d", "M 0 0 L 4 0 L 4 4 L 0 4 z");
            break;
        case VDLineCapRoundAnchor:
            // A centre and radii of 2 fill the 4-unit box.
            for (const char* name : {"cx", "cy", "rx", "ry"})
                if (SUCCEEDED(hr))
                    hr = WriteXmlIntAttribute(writer, name, 2);
            break;
        case VDLineCapDiamondAnchor:
            hr = writer->WriteAttribute("d", "M 2.5 0 L 5.0 2.5 L 2.5 5.0 L 0 2.5 z");
            break;
        default:
        {
            // Arrows take their direction from the id that WriteMarkerReference built. Offset 5
            // follows "Arrow", so "ArrowEnd3" matches "End" and gets a triangle whose tip points
            // toward +x, while "ArrowStart0" reads "Sta" and gets the mirrored triangle. The
            // length check keeps the compare inside the string.
            bool end = strlen(id) >= 8 && strncasecmp(id + 5, "End", 3) == 0;
            hr = writer->WriteAttribute("d", end ? "M 0 0 L 4 2 L 0 4 z" : "M 4 0 L 0 2 L 4 4 z");
            break;
        }
        }
    }
    if (SUCCEEDED(hr))
        hr = WriteXmlColorAttribute(writer, "fill", colour);
    if (SUCCEEDED(hr))
        hr = writer->EndElement(shape);
    if (SUCCEEDED(hr))
        hr = writer->EndElement("marker");
    // Any success code from the writer calls, such as S_FALSE, is reported as S_OK.
    return SUCCEEDED(hr) ? S_OK : hr;
}

// New objects start with width 3, dash style 0 and no-anchor caps. The line-cap objects stay empty
// until a cap is set.
CAnnotationLinebased::CAnnotationLinebased(IAnnotationOwner* owner)
    : CAnnotationBase(owner), m_strokeWidth(3), m_dashStyle(0), m_startCap(VDLineCapNoAnchor),
      m_endCap(VDLineCapNoAnchor)
{
}

CAnnotationLinebased::~CAnnotationLinebased() = default;

// Replaces the code and the cap object together, so the code and the drawn cap stay in step.
void CAnnotationLinebased::SetStartCap(int32_t code)
{
    m_startCap = code;
    m_startLineCap = MakeLineCap(code);
}

void CAnnotationLinebased::SetEndCap(int32_t code)
{
    m_endCap = code;
    m_endLineCap = MakeLineCap(code);
}

HRESULT CAnnotationLinebased::SetProperty(const CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    switch (value->id)
    {
    case PropLineWidth:
        // A value of the wrong class for its id is rejected with E_INVALIDARG and changes nothing.
        // Ids this class does not handle go to CAnnotationBase.
        if (auto p = dynamic_cast<const CLongProp*>(value))
        {
            m_strokeWidth = p->value;
            return S_OK;
        }
        return E_INVALIDARG;
    case PropStartCap:
    case PropEndCap:
        if (auto p = dynamic_cast<const CLineCapProp*>(value))
        {
            if (value->id == PropStartCap)
                SetStartCap(p->value);
            else
                SetEndCap(p->value);
            return S_OK;
        }
        return E_INVALIDARG;
    case PropDashStyle:
        if (auto p = dynamic_cast<const CDashStyleProp*>(value))
        {
            m_dashStyle = p->value;
            return S_OK;
        }
        return E_INVALIDARG;
    default:
        return CAnnotationBase::SetProperty(value);
    }
}

HRESULT CAnnotationLinebased::GetProperty(CAnnProp* value)
{
    if (value == nullptr)
        return E_POINTER;
    switch (value->id)
    {
    case PropLineWidth:
        if (auto p = dynamic_cast<CLongProp*>(value))
        {
            p->value = m_strokeWidth;
            return S_OK;
        }
        return E_INVALIDARG;
    case PropStartCap:
    case PropEndCap:
        if (auto p = dynamic_cast<CLineCapProp*>(value))
        {
            // Both cap ids share one branch, and the id picks which end is reported.
            p->value = value->id == PropStartCap ? m_startCap : m_endCap;
            return S_OK;
        }
        return E_INVALIDARG;
    case PropDashStyle:
        if (auto p = dynamic_cast<CDashStyleProp*>(value))
        {
            p->value = m_dashStyle;
            return S_OK;
        }
        return E_INVALIDARG;
    default:
        return CAnnotationBase::GetProperty(value);
    }
}

HRESULT CAnnotationLinebased::LoadFromElement(TiXmlElement* element)
{
    if (element == nullptr)
        return E_INVALIDARG;
    int32_t width = 0;
    // The stroke width is required: if it cannot be read, the load stops before any field changes.
    // Every later attribute is optional and keeps its current value when its read fails.
    HRESULT hr = GetXmlAttributeStrokeWidth(element, "stroke-width", width);
    if (FAILED(hr))
        return hr;
    m_strokeWidth = width;
    uint32_t colour = 0;
    if (SUCCEEDED(GetXmlAttributeColor(element, "stroke", colour)))
        m_colour = colour;
    int32_t fixedRatio = 0;
    if (SUCCEEDED(GetXmlAttributeInt(element, "fixedratio", fixedRatio)))
        m_classFlagA = fixedRatio != 0;
    int style = 0;
    if (SUCCEEDED(ReadDashArrayAttribute(element, "stroke-dasharray", &style)))
        m_dashStyle = style;
    // Caps go through SetStartCap and SetEndCap so that the line-cap objects are rebuilt as well.
    int cap = 0;
    if (SUCCEEDED(ReadLineEndMarker(element, "marker-start", &cap)))
        SetStartCap(cap);
    if (SUCCEEDED(ReadLineEndMarker(element, "marker-end", &cap)))
        SetEndCap(cap);
    return CAnnotationBase::LoadFromElement(element);
}

HRESULT CAnnotationLinebased::SetStrokePoints(const POINT*, int, uint32_t colour, float width,
                                              int transparency)
{
    // The incoming width is divided by 30 and truncated; for example, 95 gives 3.
    m_strokeWidth = TruncToInt(width / 30.0f);
    m_colour = colour;
    int32_t opacity = 255 - transparency;
    // Clamped to 0..255: transparency 300 gives opacity 0, and transparency -10 gives 255.
    m_opacity = opacity < 0 ? 0 : (opacity > 255 ? 255 : opacity);
    return S_OK;
}

HRESULT CAnnotationLinebased::WriteStrokeAttributes(int mode, IVeltraXMLWriter* writer)
{
    return WriteStrokeAttributes(mode, writer, m_strokeWidth);
}

HRESULT CAnnotationLinebased::WriteStrokeAttributes(int mode, IVeltraXMLWriter* writer, int32_t width)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    HRESULT hr = WriteXmlColorAttribute(writer, "stroke", m_colour);
    if (SUCCEEDED(hr))
        hr = WriteXmlIntAttribute(writer, "stroke-width", width);
    if (SUCCEEDED(hr) && m_classFlagA)
        hr = writer->WriteAttribute("fixedratio", "1");
    // The dash array is computed from the width being written, which need not be m_strokeWidth.
    if (SUCCEEDED(hr) && m_dashStyle != 0)
        hr = WriteDashArrayAttribute(writer, "stroke-dasharray", m_dashStyle, width);
    // Codes without a marker shape write no reference, so no reference ever
    // points at a missing definition.
    if (SUCCEEDED(hr) && IsAnchorCap(m_startCap))
        hr = WriteMarkerReference(writer, "marker-start", m_startCap, &m_startMarkerId);
    if (SUCCEEDED(hr) && IsAnchorCap(m_endCap))
        hr = WriteMarkerReference(writer, "marker-end", m_endCap, &m_endMarkerId);
    // A failure stops before the shared attributes, and any marker ids already written stay
    // stored.
    if (FAILED(hr))
        return hr;
    return WriteCommonAttributes(mode, writer);
}

HRESULT CAnnotationLinebased::WriteMarkerDefinitions(int mode, IVeltraXMLWriter* writer)
{
    // Other save modes succeed without writing anything. This call must follow
    // WriteStrokeAttributes, which fills the ids; each stroke write renumbers them, so the
    // definitions match the most recent references.
    if (mode != SvgSaveLinkElements)
        return S_OK;
    // An id left over from an earlier save, whose cap has since changed to one without a marker,
    // is skipped by the IsAnchorCap check.
    if (!m_startMarkerId.IsEmpty() && IsAnchorCap(m_startCap))
    {
        HRESULT hr = WriteMarkerDefinition(writer, m_startMarkerId.GetString(), m_startCap, m_colour);
        if (FAILED(hr))
            return hr;
    }
    if (!m_endMarkerId.IsEmpty() && IsAnchorCap(m_endCap))
    {
        HRESULT hr = WriteMarkerDefinition(writer, m_endMarkerId.GetString(), m_endCap, m_colour);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void CAnnotationLinebased::ApplyStrokeStyle(VDPen* pen) const
{
    if (pen == nullptr)
        return;
    // The pen gets raw pointers while the annotation keeps ownership through its shared pointers.
    // An empty cap makes no call, so the pen keeps its own cap for that end.
    pen->SetDashStyle(m_dashStyle);
    if (m_startLineCap)
        pen->SetCustomStartCap(m_startLineCap.get());
    if (m_endLineCap)
        pen->SetCustomEndCap(m_endLineCap.get());
}
