/*
 * Copies a table grid's cells and separators into a self-contained set and hands it out under
 * COM-style reference counting. The constructor clones each cell and separator and records which
 * copy belongs to which original. It then rewires every cell border and separator end through that
 * record, so the copies point at each other rather than at the grid. QueryInterface answers
 * IUnknown and the snapshot's own GUID, and Release deletes the object when the count reaches
 * zero.
 */
#include "pages/rich/TableSnapshot.h"

#include <unordered_map>

// {3B8C5E21-7D0A-4F6B-9A44-1C2E7B5D9F30}
const GUID IID_CTableSnapshot = {
    0x3B8C5E21, 0x7D0A, 0x4F6B, {0x9A, 0x44, 0x1C, 0x2E, 0x7B, 0x5D, 0x9F, 0x30}};

CTableSnapshot::CTableSnapshot(const CAtlArray<CTableCellPtr>& cells,
                               const CAtlArray<CHorizontalSeperatorPtr>& horizontals,
                               const CAtlArray<CVerticalSeperatorPtr>& verticals)
    : m_refCount(1)
{
    // Keyed by the original's raw pointer, so a link can be looked up whichever shared pointer
    // holds it.
    std::unordered_map<const CVerticalSeperator*, CVerticalSeperatorPtr> vertical;
    std::unordered_map<const CHorizontalSeperator*, CHorizontalSeperatorPtr> horizontal;
    for (const CTableCellPtr& cell : cells)
        m_cells.Add(CloneCell(*cell));
    for (const CVerticalSeperatorPtr& v : verticals)
    {
        m_verticals.Add(CloneVerticalSeperator(*v));
        vertical.emplace(v.get(), m_verticals[m_verticals.GetCount() - 1]);
    }
    for (const CHorizontalSeperatorPtr& h : horizontals)
    {
        m_horizontals.Add(CloneHorizontalSeperator(*h));
        horizontal.emplace(h.get(), m_horizontals[m_horizontals.GetCount() - 1]);
    }
    // Re-point everything to the copies, so the snapshot is closed.
    auto mapH = [&](const CHorizontalSeperatorPtr& h)
    {
        // A link to a separator outside the given arrays keeps the original, and a null or expired
        // link maps to null.
        auto it = horizontal.find(h.get());
        return it == horizontal.end() ? h : it->second;
    };
    auto mapV = [&](const CVerticalSeperatorPtr& v)
    {
        auto it = vertical.find(v.get());
        return it == vertical.end() ? v : it->second;
    };
    // Rewiring runs only after both maps are complete, since any cell border or end link may refer
    // to any separator.
    for (const CTableCellPtr& cell : m_cells)
    {
        cell->m_top = mapH(cell->m_top);
        cell->m_bottom = mapH(cell->m_bottom);
        cell->m_left = mapV(cell->m_left);
        cell->m_right = mapV(cell->m_right);
    }
    for (const CVerticalSeperatorPtr& v : m_verticals)
    {
        v->m_start = mapH(v->m_start.lock());
        v->m_end = mapH(v->m_end.lock());
    }
    for (const CHorizontalSeperatorPtr& h : m_horizontals)
    {
        h->m_start = mapV(h->m_start.lock());
        h->m_end = mapV(h->m_end.lock());
    }
}

CTableSnapshot::~CTableSnapshot()
{
    m_cells.RemoveAll();
    m_horizontals.RemoveAll();
    m_verticals.RemoveAll();
}

HRESULT CTableSnapshot::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // AddRef comes before the pointer is handed out, so the caller owns one reference.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_CTableSnapshot))
    {
        AddRef();
        *object = this;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CTableSnapshot::AddRef()
{
    return ++m_refCount;
}

ULONG CTableSnapshot::Release()
{
    // The count is read into a local before delete, so nothing touches the object afterwards.
    const ULONG count = --m_refCount;
    if (count == 0)
        delete this;
    return count;
}
