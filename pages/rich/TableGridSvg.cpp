// A table grid drawn, written as SVG, read back, copied and snapshotted.
#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/PageWriter.h"
#include "pages/rich/TableGrid.h"
#include "pages/rich/TableSnapshot.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <cmath>
#include <tinyxml.h>
#include <vector>

// --- Drawing --------------------------------------------------------------------

void CTableGrid::Render(VDGraphicsContext* context) const
{
    if (context == nullptr)
        return;
    // Paints in layers: every cell's fill first, then the separators over the fills, then each
    // cell's clipped content, selection tint and hover frame, so each later layer covers the
    // earlier ones.
    for (size_t i = 0; i < m_cells.GetCount(); ++i)
    {
        const uint32_t c = m_cells[i]->m_fillColor;
        // The stored colour keeps its bytes in the opposite order from the ARGB the brush takes,
        // so the lowest and third bytes are swapped and alpha is forced to 0xFF. For example,
        // 0x00123456 becomes 0xFF563412.
        const uint32_t argb = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
        VDSolidBrush brush{VDColor(argb)};
        context->FillRectangle(&brush, GetCellRect(int32_t(i)));
    }
    for (const CHorizontalSeperatorPtr& h : m_horizontals)
    {
        VDPen pen(VDColor(0xFF000000u), h->m_thickness, false);
        context->DrawLine(&pen, h->GetStartPosition(), h->m_position, h->GetEndPosition(), h->m_position);
    }
    for (const CVerticalSeperatorPtr& v : m_verticals)
    {
        VDPen pen(VDColor(0xFF000000u), v->m_thickness, false);
        context->DrawLine(&pen, v->m_position, v->GetStartPosition(), v->m_position, v->GetEndPosition());
    }
    for (size_t i = 0; i < m_cells.GetCount(); ++i)
    {
        const CTableCell& cell = *m_cells[i];
        const VDRectF r = GetCellRect(int32_t(i));
        if (cell.m_text || cell.m_object)
        {
            // Save and Restore bracket the clip so that one cell's clip does not cut into the next
            // cell's drawing.
            context->Save();
            context->SetClip(r);
            if (cell.m_text)
                cell.m_text->RenderInRegion(context, nullptr, 0, 1.0f);
            if (cell.m_object)
                cell.m_object->RenderInRegion(context, nullptr, 0, 1.0f);
            context->Restore();
        }
        if (cell.m_selected)
        {
            // The tint is drawn after Restore, so it covers the whole cell rect over the content
            // rather than just the clipped region.
            VDSolidBrush tint{VDColor(0x1E0000FFu)};
            context->FillRectangle(&tint, r);
        }
        if (int32_t(i) == m_hoverCell)
        {
            VDPen frame(VDColor(0xFF0000FFu), 3.0f, false);
            // The frame is inset by 2 on every side, so a cell at (10, 20) sized 100 by 40 gets a
            // frame at (12, 22) sized 96 by 36.
            context->DrawRectangle(&frame, r.x + 2.0f, r.y + 2.0f, r.width - 4.0f, r.height - 4.0f);
        }
    }
}

// --- Writing ----------------------------------------------------------------------

void CTableCell::WriteSvg(int mode, IVeltraXMLWriter* writer) const
{
    // A cell with neither object nor text writes nothing, not even an empty group. When it has
    // both, the object is written before the text inside one group.
    if (!m_object && !m_text)
        return;
    writer->StartElement("g");
    if (m_object)
        m_object->SaveSvg(mode, writer, 0);
    if (m_text)
        m_text->SaveSvg(mode, writer, 0);
    writer->EndElement("g");
}

// Writes the verticals group, then the horizontals group, then each cell's content. The two
// classed groups are the pair LoadSeperators reads back, and mode reaches only the cell content.
// Returns S_OK.
HRESULT CTableGrid::WriteSvg(int mode, IVeltraXMLWriter* writer) const
{
    writer->StartElement("g");
    writer->WriteAttribute("class", "vertlines");
    for (const CVerticalSeperatorPtr& v : m_verticals)
        v->WriteSvg(writer);
    writer->EndElement("g");
    writer->StartElement("g");
    writer->WriteAttribute("class", "horzlines");
    for (const CHorizontalSeperatorPtr& h : m_horizontals)
        h->WriteSvg(writer);
    writer->EndElement("g");
    for (const CTableCellPtr& cell : m_cells)
        cell->WriteSvg(mode, writer);
    return S_OK;
}

// --- Reading ----------------------------------------------------------------------

namespace
{

// Reads one coordinate: a missing or empty one keeps the previous line's
// value; the first line must have it, and it must be finite.
bool ReadCoordinate(TiXmlElement* line, const char* name, bool first, float& value)
{
    float read = 0.0f;
    const HRESULT hr = GetXmlAttributeFloat(line, name, read);
    // On any failure value is left untouched, which is how a later line inherits the previous
    // line's coordinate.
    if (FAILED(hr))
    {
        // Present, not empty, and still no number a float holds: refused.
        const bool given = hr != E_FAIL && line->Attribute(name) != nullptr;
        // Keeps the old value only after the first line. On the first line every failure refuses,
        // so a first line with no x1 is rejected, while a second line with no x1 reuses the first
        // line's x1.
        return !first && !given;
    }
    // Infinities and NaN are refused even though they parsed.
    if (!std::isfinite(read))
        return false;
    value = read;
    return true;
}

bool Near(float a, float b)
{
    // Absolute tolerance of 0.0001, used to match a line's end to a separator position.
    return std::fabs(a - b) < 0.0001f;
}

} // namespace

// Appends verticals, then horizontals, to m_verticals and m_horizontals, linking each line's ends
// to the lines it meets. extents is indexed alongside m_verticals, so m_verticals must start
// empty. When E_INVALIDARG is returned, the lines added before the failure stay in the arrays.
HRESULT CTableGrid::LoadSeperators(TiXmlElement* verticals, TiXmlElement* horizontals)
{
    struct Extent
    {
        float upper;
        float lower;
    };
    std::vector<Extent> extents;
    float x1 = 0, y1 = 0, y2 = 0;
    bool first = true;
    for (TiXmlElement* line = verticals->FirstChildElement(); line; line = line->NextSiblingElement())
    {
        if (!ReadCoordinate(line, "x1", first, x1) || !ReadCoordinate(line, "y1", first, y1) ||
            !ReadCoordinate(line, "y2", first, y2))
            return E_INVALIDARG;
        // Verticals must come in non-decreasing x and horizontals in non-decreasing y; equal
        // positions pass.
        if (!m_verticals.IsEmpty() && x1 < m_verticals[m_verticals.GetCount() - 1]->m_position)
            return E_INVALIDARG;
        first = false;
        m_verticals.Add(std::make_shared<CVerticalSeperator>(x1, nullptr, nullptr));
        extents.push_back(Extent{y1, y2});
    }
    float hx1 = 0, hx2 = 0, hy = 0;
    first = true;
    for (TiXmlElement* line = horizontals->FirstChildElement(); line; line = line->NextSiblingElement())
    {
        if (!ReadCoordinate(line, "x1", first, hx1) || !ReadCoordinate(line, "x2", first, hx2) ||
            !ReadCoordinate(line, "y1", first, hy))
            return E_INVALIDARG;
        if (!m_horizontals.IsEmpty() && hy < m_horizontals[m_horizontals.GetCount() - 1]->m_position)
            return E_INVALIDARG;
        first = false;
        auto h = std::make_shared<CHorizontalSeperator>(hy);
        m_horizontals.Add(h);
        for (size_t i = 0; i < m_verticals.GetCount(); ++i)
        {
            const CVerticalSeperatorPtr& v = m_verticals[i];
            const Extent& e = extents[i];
            // A vertical crosses when its y1..y2 span reaches hy within half a unit either way;
            // the end match uses the tighter Near. Example: vertical at x 0 from y 0 to 100,
            // horizontal from x 0 to 50 at y 0. Crosses holds (0 < 0.5, -0.5 < 100), so the
            // horizontal starts at that vertical. Within holds (0 < 0.5, -0.5 < 50), so the
            // vertical starts at the horizontal.
            const bool crosses = e.upper < hy + 0.5f && hy - 0.5f < e.lower;
            if (Near(v->m_position, hx1) && crosses)
                h->m_start = v;
            if (Near(v->m_position, hx2) && crosses)
                h->m_end = v;
            const bool within = hx1 < v->m_position + 0.5f && v->m_position - 0.5f < hx2;
            if (Near(e.upper, hy) && within)
                v->m_start = h;
            if (Near(e.lower, hy) && within)
                v->m_end = h;
        }
    }
    // Every line linked at both ends, its start before its end.
    for (const CVerticalSeperatorPtr& v : m_verticals)
        if (v->m_start.expired() || v->m_end.expired() || !(v->GetStartPosition() < v->GetEndPosition()))
            return E_INVALIDARG;
    // Links are weak, so an end stays expired when no crossing line matched it, and a zero-length
    // line fails the strict less-than.
    for (const CHorizontalSeperatorPtr& h : m_horizontals)
        if (h->m_start.expired() || h->m_end.expired() || !(h->GetStartPosition() < h->GetEndPosition()))
            return E_INVALIDARG;
    return S_OK;
}

// Each child annotation goes to the cell holding the point one unit inside its top-left corner.
// Text annotations fill the cell's text slot and all others fill its object slot. Null objects and
// objects outside every cell are dropped, and a later object replaces an earlier one in the same
// slot.
HRESULT CTableGrid::LoadCellContent(TiXmlElement* group, IAnnotationOwner* owner)
{
    CAnnotationArray objects;
    LoadAnnotationChildren(&objects, group, owner);
    for (const CComPtr<IAnnotation4Base>& object : objects)
    {
        if (!object)
            continue;
        float left = 0, top = 0, right = 0, bottom = 0;
        object->GetBoundsLTRB(&left, &top, &right, &bottom);
        const int32_t i = FindCellAt(VDPointF(left + 1.0f, top + 1.0f));
        if (i < 0)
            continue;
        CTableCell& cell = *m_cells[size_t(i)];
        if (IsTextAnnotation(object))
            cell.m_text = object;
        else
            cell.m_object = object;
    }
    return S_OK;
}

// --- Copying the selection ------------------------------------------------------

namespace
{

struct Box
{
    float left, top, right, bottom;
};

struct Edge
{
    float at, from, to;
};

// Territories that coincide (cells lying diagonally) give one edge, not a
// second line on top of the first.
void AddEdge(std::vector<Edge>& edges, const Edge& edge)
{
    for (const Edge& e : edges)
        if (e.at == edge.at && e.from == edge.from && e.to == edge.to)
            return;
    edges.push_back(edge);
}

} // namespace

// With no selection, *out is left as it was. One selected cell hands back its text, or else its
// object, with an added reference rather than a copy, and *out stays untouched if the cell has
// neither. Several cells become a new table: their rects are grown into territories, edges are
// derived from those territories, and the result is written as SVG and loaded back.
HRESULT CTableGrid::CopySelection(IAnnotation4Base** out, IAnnotationOwner* owner) const
{
    if (out == nullptr)
        return E_POINTER;
    const uint32_t n = GetSelectedCellCount();
    if (n == 0)
        return S_OK;
    if (n == 1)
    {
        const CTableCellPtr cell = GetSelectedCell(0);
        IAnnotation4Base* object = cell->m_text ? cell->m_text.p : cell->m_object.p;
        if (object)
        {
            object->AddRef();
            *out = object;
        }
        return S_OK;
    }
    std::vector<Box> rects;
    Box u{0, 0, 0, 0};
    // u becomes the union of the selected rects; the first rect seeds it, so the zero start does
    // not widen it.
    for (size_t i = 0; i < m_cells.GetCount(); ++i)
    {
        if (!m_cells[i]->m_selected)
            continue;
        const VDRectF r = GetCellRect(int32_t(i));
        const Box b{r.x, r.y, r.x + r.width, r.y + r.height};
        if (rects.empty())
            u = b;
        u = Box{std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
                std::max(u.bottom, b.bottom)};
        rects.push_back(b);
    }
    std::vector<Box> current = rects;
    // Each rect grows to the whole union, then is cut back at the nearest facing edge of every
    // other box sharing its rows or columns. Earlier boxes are used in their grown form and later
    // ones raw. Example: cells (0,0,10,10) and (20,0,30,10) in union (0,0,30,10). The first is cut
    // at x 20 to (0,0,20,10). The second meets that edge and becomes (20,0,30,10), so the gap goes
    // to the first.
    for (size_t i = 0; i < rects.size(); ++i)
    {
        const Box& r = rects[i];
        Box t = u;
        for (size_t j = 0; j < rects.size(); ++j)
        {
            if (j == i)
                continue;
            const Box& s = current[j];
            if (r.top < s.bottom && s.top < r.bottom)
            {
                if (s.left >= r.right)
                    t.right = std::min(t.right, s.left);
                else if (s.right <= r.left)
                    t.left = std::max(t.left, s.right);
            }
            if (r.left < s.right && s.left < r.right)
            {
                if (s.top >= r.bottom)
                    t.bottom = std::min(t.bottom, s.top);
                else if (s.bottom <= r.top)
                    t.top = std::max(t.top, s.bottom);
            }
        }
        current[i] = t;
    }
    // Sorting by top, then left, lines each row up left to right, so touching boxes merge into
    // runs in one pass.
    std::stable_sort(current.begin(), current.end(),
                     [](const Box& a, const Box& b)
                     { return a.top < b.top || (a.top == b.top && a.left < b.left); });
    std::vector<Edge> horizontal;
    {
        Edge run{current[0].top, current[0].left, current[0].right};
        for (size_t i = 1; i < current.size(); ++i)
        {
            const Box& t = current[i];
            // A box on the run's row whose left meets the run's end extends the run; any other box
            // closes the run and starts a new one.
            if (t.top == run.at && std::fabs(t.left - run.to) < 0.0001f)
                run.to = t.right;
            else
            {
                AddEdge(horizontal, run);
                run = Edge{t.top, t.left, t.right};
            }
        }
        AddEdge(horizontal, run);
        // The union's bottom closes the grid, since the loop above yields only top edges.
        AddEdge(horizontal, Edge{u.bottom, u.left, u.right});
    }
    // Verticals start with the union's left border; every other vertical is some box's right edge,
    // and the rightmost of these is the union's right.
    std::vector<Edge> vertical{Edge{u.left, u.top, u.bottom}};
    for (const Edge& h : horizontal)
        for (size_t i = 0; i < current.size(); ++i)
        {
            const Box& t = current[i];
            if (t.top != h.at)
                continue;
            bool covered = false;
            for (const Edge& v : vertical)
                covered = covered || (v.at == t.right && v.from < t.top + 0.05f && v.to > t.top - 0.05f);
            if (covered)
                continue;
            Edge v{t.right, t.top, t.bottom};
            // Extends the vertical down through later boxes with the same right edge that begin
            // where it currently ends.
            for (size_t j = i + 1; j < current.size(); ++j)
                if (current[j].right == v.at && std::fabs(current[j].top - v.to) < 0.0001f)
                    v.to = current[j].bottom;
            vertical.push_back(v);
        }

    IVeltraXMLWriter* writer = nullptr;
    // The writer comes with a reference that is released once its text has been taken.
    if (FAILED(CreateXmlStringWriter(&writer)) || writer == nullptr)
        return E_FAIL;
    writer->StartElement("g");
    writer->WriteAttribute("class", "table");
    writer->StartElement("g");
    writer->WriteAttribute("class", "vertlines");
    // The reader wants the lines in left-to-right and top-to-bottom order.
    std::stable_sort(vertical.begin(), vertical.end(),
                     [](const Edge& a, const Edge& b) { return a.at < b.at; });
    std::stable_sort(horizontal.begin(), horizontal.end(),
                     [](const Edge& a, const Edge& b) { return a.at < b.at; });
    for (const Edge& v : vertical)
        WriteTableLine(writer, v.at, v.from, v.at, v.to);
    writer->EndElement("g");
    writer->StartElement("g");
    writer->WriteAttribute("class", "horzlines");
    for (const Edge& h : horizontal)
        WriteTableLine(writer, h.from, h.at, h.to, h.at);
    writer->EndElement("g");
    // Cell content follows the line groups, in the same layout WriteSvg produces.
    for (const CTableCellPtr& cell : m_cells)
        cell->WriteSvg(0, writer);
    writer->EndElement("g");
    // The text is copied out before Release, because the writer is not used after its reference is
    // dropped.
    const CAtlStringA text = writer->GetXml();
    writer->Release();
    return LoadAnnotationFromXmlText(text.GetString(), owner, out);
}

// --- Snapshots ------------------------------------------------------------------

CTableSnapshot* CTableGrid::CreateSnapshot() const
{
    // The snapshot starts with one reference, which belongs to the caller.
    return new CTableSnapshot(m_cells, m_horizontals, m_verticals);
}

void CTableGrid::RestoreSnapshot(const CTableSnapshot& snapshot)
{
    // Clear runs before the arrays are replaced, and the hover cell is checked only once the
    // restored cells are in place.
    Clear();
    m_cells = snapshot.m_cells;
    m_verticals = snapshot.m_verticals;
    m_horizontals = snapshot.m_horizontals;
    ForgetRemovedHoverCell();
}
