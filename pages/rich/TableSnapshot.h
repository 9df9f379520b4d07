// CTableSnapshot: a closed copy of a table grid's separators and cells that a
// host holds (as an IUnknown) to put the table back into an earlier layout.
// The page objects in the cells are shared, not copied; fill colours,
// selection and thickness are not kept.
#pragma once

#include "pages/rich/TableGrid.h"

#include <atomic>

// Answered only by table snapshots (so a table can tell one apart).
extern const GUID IID_CTableSnapshot;

class CTableSnapshot : public IUnknown
{
public:
    CTableSnapshot(const CAtlArray<CTableCellPtr>& cells,
                   const CAtlArray<CHorizontalSeperatorPtr>& horizontals,
                   const CAtlArray<CVerticalSeperatorPtr>& verticals);
    virtual ~CTableSnapshot();
    CTableSnapshot(const CTableSnapshot&) = delete;
    CTableSnapshot& operator=(const CTableSnapshot&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    CAtlArray<CVerticalSeperatorPtr> m_verticals;
    CAtlArray<CHorizontalSeperatorPtr> m_horizontals;
    CAtlArray<CTableCellPtr> m_cells;

private:
    std::atomic<ULONG> m_refCount;
};
