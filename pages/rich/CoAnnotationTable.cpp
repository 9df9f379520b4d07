/*
 * Backs the table page object with a CTableGrid that holds the separators, cells, selection and
 * hover state, and forwards nearly every table operation to it. Points arriving through the table
 * interface pass through MapPointToGrid before they reach the grid, and points the grid returns
 * pass through MapPointFromGrid. The object's rectangle and the grid's bounds are kept in step in
 * two ways. Moves are pushed into the grid before the rectangle changes. Operations that can
 * change the grid's size pull the rectangle back with TakeRectFromGrid.
 */
#include "pages/rich/CoAnnotationTable.h"

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDMatrix.h"
#include "platform/xml/XmlHelpers.h"
#include "pages/rich/TableSnapshot.h"

#include <tinyxml.h>

// The identifier QueryInterface matches to hand out the table interface.
const GUID IID_IAnnotation4Table = {
    0xE60C7EE4, 0xA1EB, 0x4DB7, {0xA6, 0xCA, 0x2E, 0xDE, 0xEC, 0x2C, 0x22, 0xAD}};

namespace
{

const int NewTableWidth = 500;
const int NewTableHeight = 300;

} // namespace

CoAnnotationTable::CoAnnotationTable(IAnnotationOwner* owner, int rows, int columns)
    : CCompoundAnnotation(owner)
{
    // The rectangle alone (the grid is not moved by it).
    CAnnotationBase::SetBoundsLTRB(0.0f, 0.0f, float(NewTableWidth), float(NewTableHeight));
    m_classFlagB = false;
    // The grid gets the same fixed 500 by 300 size as the rectangle; AcceptsSize tells a caller
    // which row and column counts suit it.
    m_grid = std::make_unique<CTableGrid>(NewTableWidth, NewTableHeight, rows, columns);
}

bool CoAnnotationTable::AcceptsSize(int rows, int columns)
{
    return rows >= 1 && columns >= 1 && rows <= NewTableHeight && columns <= NewTableWidth;
}

CoAnnotationTable::~CoAnnotationTable()
{
    m_grid.reset();
}

HRESULT CoAnnotationTable::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (IsEqualGUID(riid, IID_IAnnotation4Table))
    {
        // The reference is taken on the shared base before the table subobject pointer is
        // returned, as a successful QueryInterface must.
        CAnnotationBase::AddRef();
        *object = static_cast<IAnnotation4Table*>(this);
        return S_OK;
    }
    return CCompoundAnnotation::QueryInterface(riid, object);
}

ULONG CoAnnotationTable::AddRef()
{
    return CCompoundAnnotation::AddRef();
}

ULONG CoAnnotationTable::Release()
{
    return CCompoundAnnotation::Release();
}

VDPointF CoAnnotationTable::MapPointToGrid(VDPointF point)
{
    UnrotatePoint(point);
    ApplyFlip(point);
    return point;
}

VDPointF CoAnnotationTable::MapPointFromGrid(VDPointF point)
{
    RotatePoint(point);
    ApplyFlip(point);
    return point;
}

void CoAnnotationTable::TakeRectFromGrid()
{
    // Uses the base setter, not this class's override, so the grid is not offset again by a change
    // it caused itself. Example: grid bounds x 10, y 20, width 100, height 50 become left 10, top
    // 20, right 110, bottom 70.
    const VDRectF r = m_grid->GetBounds();
    CAnnotationBase::SetBoundsLTRB(r.x, r.y, r.x + r.width, r.y + r.height);
}

// --- Page object ----------------------------------------------------------------

HRESULT CoAnnotationTable::LoadFromElement(TiXmlElement* element)
{
    // A fresh empty grid replaces the current one before any check, so any failure below leaves an
    // empty grid rather than the old or a half-read one.
    m_grid = std::make_unique<CTableGrid>();
    if (element == nullptr)
        return E_INVALIDARG;
    CAtlArray<TiXmlElement*> children;
    GetXmlChildElements(element, children);
    if (children.GetCount() < 2)
        return E_INVALIDARG;
    CAtlStringA first, second;
    GetXmlAttributeStringA(children[0], "class", first);
    GetXmlAttributeStringA(children[1], "class", second);
    // The first two child elements must be the vertical and then the horizontal separator groups,
    // in that order.
    if (first != "vertlines" || second != "horzlines")
        return E_INVALIDARG;
    if (FAILED(m_grid->LoadSeperators(children[0], children[1])))
    {
        m_grid = std::make_unique<CTableGrid>();
        return E_INVALIDARG;
    }
    // Cells are derived from the separators, and a layout that yields no cell is rejected.
    m_grid->BuildCells();
    if (m_grid->m_cells.IsEmpty())
    {
        m_grid = std::make_unique<CTableGrid>();
        return E_INVALIDARG;
    }
    // Every element after the two separator groups is cell content, loaded with this object's
    // owner.
    for (size_t i = 2; i < children.GetCount(); ++i)
        m_grid->LoadCellContent(children[i], GetOwner());
    TakeRectFromGrid();
    // Success is reported as S_FALSE rather than S_OK.
    return S_FALSE;
}

HRESULT CoAnnotationTable::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    if (writer == nullptr)
        return E_POINTER;
    if (MustSaveAsImage(mode))
        return SaveAsImageElement(writer);
    WriteHyperlinkStart(mode, writer, pageArgument);
    writer->StartElement("g");
    writer->WriteAttribute("class", "table");
    WriteCommonAttributes(mode, writer);
    m_grid->WriteSvg(mode, writer);
    writer->EndElement("g");
    WriteHyperlinkEnd(mode, writer, pageArgument);
    return S_OK;
}

HRESULT CoAnnotationTable::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                  float clipHeight, int, float)
{
    if (context == nullptr)
        return E_INVALIDARG;
    CVDMatrix saved;
    // The transform is saved and restored around the rotated drawing so the rotation does not
    // carry into later drawing on the same context.
    context->GetTransform(&saved);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    m_grid->Render(context);
    context->SetTransform(&saved);
    return S_OK;
}

HRESULT CoAnnotationTable::SetBoundsLTRB(float left, float top, float right, float bottom)
{
    // Only the change of top-left is pushed into the grid, and it is pushed before the base
    // rectangle is overwritten, because m_x and m_y still hold the old position here. The grid is
    // not resized. Example: m_x 10 and left 25 move the grid 15 to the right.
    m_grid->Offset(left - m_x, top - m_y);
    return CAnnotationBase::SetBoundsLTRB(left, top, right, bottom);
}

HRESULT CoAnnotationTable::Offset(float dx, float dy)
{
    m_grid->Offset(dx, dy);
    return CAnnotationBase::Offset(dx, dy);
}

int CoAnnotationTable::HitTestBody(const VDPointF& p, float, int flags)
{
    // Half-open test: a point on the right or bottom edge misses.
    if (!(m_x <= p.x && p.x < m_x + m_width && m_y <= p.y && p.y < m_y + m_height))
        return HitNothing;
    // When flag 0x1000 is set, a separator under the point wins over the cell beneath it: 0x1000
    // is returned for a vertical separator and 0x800 for a horizontal one.
    if ((flags & 0x1000) != 0)
    {
        const std::shared_ptr<CSeperator> s = m_grid->SeperatorFromPoint(p);
        if (s)
            return s->IsVertical() ? 0x1000 : 0x800;
    }
    const int32_t cell = m_grid->FindCellAt(p);
    if (cell < 0)
        return HitNothing;
    // A cell hit reports 0x4000 if the cell is selected and 0x2000 if not.
    return m_grid->IsCellSelected(cell) ? 0x4000 : 0x2000;
}

// --- IAnnotation4Table -----------------------------------------------------------

HRESULT CoAnnotationTable::GetSeperatorDragInfo(const VDPointF& point, VDPointF* start, VDPointF* end,
                                                VDPointF* lowest, VDPointF* highest)
{
    if (start == nullptr || end == nullptr || lowest == nullptr || highest == nullptr)
        return E_POINTER;
    // All four outputs are mapped back to page coordinates even when the grid call fails, and the
    // grid's result is returned afterwards.
    const HRESULT hr = m_grid->GetSeperatorDragInfo(MapPointToGrid(point), start, end, lowest, highest);
    *start = MapPointFromGrid(*start);
    *end = MapPointFromGrid(*end);
    *lowest = MapPointFromGrid(*lowest);
    *highest = MapPointFromGrid(*highest);
    return hr;
}

void CoAnnotationTable::MoveSeperator(const VDPointF& from, const VDPointF& to)
{
    m_grid->MoveSeperator(MapPointToGrid(from), MapPointToGrid(to));
    // Moving a separator can change the grid's outer size, so the rectangle is taken from the grid
    // again.
    TakeRectFromGrid();
}

void CoAnnotationTable::MergeCells(const CCellList& cells)
{
    m_grid->MergeCells(cells);
}

void CoAnnotationTable::SplitCell(int32_t cell, int32_t rows, int32_t columns)
{
    m_grid->SplitCell(cell, rows, columns);
}

void CoAnnotationTable::SetSelectedCells(const CCellList& cells)
{
    m_grid->SetSelectedCells(cells);
}

bool CoAnnotationTable::GetCellsInRect(const VDPointF& a, const VDPointF& b, CCellList* cells)
{
    // A zero-size drag is treated as a click: the single cell under the point is appended, and the
    // result says whether the grid found one.
    if (a.x == b.x && a.y == b.y)
    {
        int32_t cell = -1;
        const int32_t result = CellFromPoint(a, &cell);
        if (cells)
            cells->Add(cell);
        return result != 0;
    }
    // Both corners are mapped first and only then ordered, so a drag in any direction gives a
    // positive rectangle. Example: mapped corners (50,10) and (20,40) give x 20, y 10, width 30,
    // height 30.
    const VDPointF p = MapPointToGrid(a);
    const VDPointF q = MapPointToGrid(b);
    const float x = std::min(p.x, q.x), y = std::min(p.y, q.y);
    return m_grid->GetCellsInRect(x, y, std::max(p.x, q.x) - x, std::max(p.y, q.y) - y, cells);
}

int32_t CoAnnotationTable::CellFromPoint(const VDPointF& point, int32_t* cell)
{
    return m_grid->CellFromPoint(MapPointToGrid(point), cell);
}

void CoAnnotationTable::ClearSelection()
{
    m_grid->ClearSelection();
}

uint32_t CoAnnotationTable::GetSelectedCellCount()
{
    return m_grid->GetSelectedCellCount();
}

int32_t CoAnnotationTable::CanMergeCells(const CCellList& cells)
{
    return m_grid->CanMergeCells(cells) ? 1 : 0;
}

int32_t CoAnnotationTable::CanDeleteRow(const CCellList& cells)
{
    return m_grid->CanDeleteRow(cells) ? 1 : 0;
}

int32_t CoAnnotationTable::CanDeleteColumn(const CCellList& cells)
{
    return m_grid->CanDeleteColumn(cells) ? 1 : 0;
}

void CoAnnotationTable::DeleteRow(const CCellList& cells)
{
    // The check is repeated here so a row deletion the grid refuses changes nothing, the rectangle
    // included.
    if (!m_grid->CanDeleteRow(cells))
        return;
    m_grid->DeleteRow(cells);
    TakeRectFromGrid();
}

void CoAnnotationTable::DeleteColumn(const CCellList& cells)
{
    if (!m_grid->CanDeleteColumn(cells))
        return;
    m_grid->DeleteColumn(cells);
    TakeRectFromGrid();
}

int32_t CoAnnotationTable::IsCellSelectedAtPoint(const VDPointF& point)
{
    return m_grid->IsCellSelected(m_grid->FindCellAt(MapPointToGrid(point))) ? 1 : 0;
}

CAnnotationIdRecord CoAnnotationTable::SetCellText(int32_t cell, IAnnotation4Base* text)
{
    return CAnnotationIdRecord{m_grid->SetCellText(cell, text)};
}

CAnnotationIdRecord CoAnnotationTable::SetCellObject(int32_t cell, IAnnotation4Base* object)
{
    return CAnnotationIdRecord{m_grid->SetCellObject(cell, object)};
}

uint32_t CoAnnotationTable::SetCellFillColor(int32_t cell, uint32_t colour)
{
    return m_grid->SetCellFillColor(cell, colour);
}

HRESULT CoAnnotationTable::CopySelection(IAnnotation4Base** out)
{
    return m_grid->CopySelection(out, GetOwner());
}

void CoAnnotationTable::DropObjectIntoCell(const VDPointF& point, const CAnnotationArray& objects,
                                           CAtlArray<CCellObjectChange>* changes, CCellList* cells)
{
    m_grid->DropObjectIntoCell(MapPointToGrid(point), objects, changes, cells);
    // The hover highlight left by the drag is cleared once the objects are dropped.
    ClearHoverCell();
}

CComPtr<IAnnotation4Base> CoAnnotationTable::GetSelectedCellText(VDRectF* rect, int32_t* cell)
{
    VDRectF r;
    // rect is both input and output. Its current value is handed to the grid, and on return only
    // its corner is mapped back to page coordinates while width and height stay in grid units.
    // Without a selected cell (index below 0), the caller's rect is left untouched.
    const bool hadRect = rect != nullptr;
    if (hadRect)
        r = *rect;
    int32_t index = -1;
    CComPtr<IAnnotation4Base> text = m_grid->GetSelectedCellText(&r, &index);
    if (cell)
        *cell = index;
    if (hadRect && index >= 0)
    {
        const VDPointF corner = MapPointFromGrid(VDPointF(r.x, r.y));
        *rect = VDRectF(corner.x, corner.y, r.width, r.height);
    }
    return text;
}

int32_t CoAnnotationTable::ReplaceCellObject(CComPtr<IAnnotation4Base> from, CComPtr<IAnnotation4Base> to)
{
    return m_grid->ReplaceCellObject(from, to);
}

HRESULT CoAnnotationTable::GetSelectionProperty(CAnnProp* property)
{
    return m_grid->GetSelectionProperty(property);
}

void CoAnnotationTable::GetSelectedObjectIds(CAtlArray<int32_t>* ids)
{
    m_grid->GetSelectedObjectIds(ids);
}

int32_t CoAnnotationTable::SetHoverCellAtPoint(const VDPointF& point)
{
    return m_grid->SetHoverCellAtPoint(MapPointToGrid(point));
}

void CoAnnotationTable::ClearHoverCell()
{
    m_grid->ClearHoverCell();
}

IUnknown* CoAnnotationTable::CreateSnapshot()
{
    return m_grid->CreateSnapshot();
}

void CoAnnotationTable::RestoreSnapshot(IUnknown* snapshot)
{
    if (snapshot == nullptr)
        return;
    CTableSnapshot* table = nullptr;
    // QueryInterface hands back a referenced pointer, which is released once the grid has taken
    // the state; a snapshot of another kind is ignored.
    if (FAILED(snapshot->QueryInterface(IID_CTableSnapshot, reinterpret_cast<void**>(&table))) ||
        table == nullptr)
        return;
    m_grid->RestoreSnapshot(*table);
    table->Release();
    // A restored layout can have a different size, so the rectangle follows it.
    TakeRectFromGrid();
}
