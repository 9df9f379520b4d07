// CoAnnotationTable: the table page object (type 15). A compound page object
// that keeps its layout in a CTableGrid and offers IAnnotation4Table, through
// which a host drags separators, merges and splits cells, deletes rows and
// columns, selects cells, fills them and takes and restores snapshots.
//
// Points given to the interface are page coordinates; the table maps them
// into the grid (unrotated, then flipped) and maps points it hands back the
// other way. Cell positions and lists are checked before anything changes:
// a bad one gets E_INVALIDARG where the operation has an HRESULT, otherwise
// -1, 0 or nothing.
#pragma once

#include "pages/CompoundAnnotation.h"
#include "pages/rich/TableGrid.h"

#include <memory>

// {E60C7EE4-A1EB-4DB7-A6CA-2EDEEC2C22AD}
extern const GUID IID_IAnnotation4Table;
#define UUID_IAnnotation4Table IID_IAnnotation4Table

// The id of an object a cell held before (-1 for none).
struct CAnnotationIdRecord
{
    int32_t id;
};

class IAnnotation4Table : public IUnknown
{
public:
    virtual ~IAnnotation4Table() = default;
    virtual HRESULT GetSeperatorDragInfo(const VDPointF& point, VDPointF* start, VDPointF* end,
                                         VDPointF* lowest, VDPointF* highest) = 0;
    virtual void MoveSeperator(const VDPointF& from, const VDPointF& to) = 0;
    virtual void MergeCells(const CCellList& cells) = 0;
    virtual void SplitCell(int32_t cell, int32_t rows, int32_t columns) = 0;
    virtual void SetSelectedCells(const CCellList& cells) = 0;
    virtual bool GetCellsInRect(const VDPointF& a, const VDPointF& b, CCellList* cells) = 0;
    virtual int32_t CellFromPoint(const VDPointF& point, int32_t* cell) = 0;
    virtual void ClearSelection() = 0;
    virtual uint32_t GetSelectedCellCount() = 0;
    virtual int32_t CanMergeCells(const CCellList& cells) = 0;
    virtual int32_t CanDeleteRow(const CCellList& cells) = 0;
    virtual int32_t CanDeleteColumn(const CCellList& cells) = 0;
    virtual void DeleteRow(const CCellList& cells) = 0;
    virtual void DeleteColumn(const CCellList& cells) = 0;
    virtual int32_t IsCellSelectedAtPoint(const VDPointF& point) = 0;
    virtual CAnnotationIdRecord SetCellText(int32_t cell, IAnnotation4Base* text) = 0;
    virtual CAnnotationIdRecord SetCellObject(int32_t cell, IAnnotation4Base* object) = 0;
    virtual uint32_t SetCellFillColor(int32_t cell, uint32_t colour) = 0;
    virtual HRESULT CopySelection(IAnnotation4Base** out) = 0;
    virtual void DropObjectIntoCell(const VDPointF& point, const CAnnotationArray& objects,
                                    CAtlArray<CCellObjectChange>* changes, CCellList* cells) = 0;
    virtual CComPtr<IAnnotation4Base> GetSelectedCellText(VDRectF* rect, int32_t* cell) = 0;
    virtual int32_t ReplaceCellObject(CComPtr<IAnnotation4Base> from, CComPtr<IAnnotation4Base> to) = 0;
    virtual HRESULT GetSelectionProperty(CAnnProp* property) = 0;
    virtual void GetSelectedObjectIds(CAtlArray<int32_t>* ids) = 0;
    virtual int32_t SetHoverCellAtPoint(const VDPointF& point) = 0;
    virtual void ClearHoverCell() = 0;
    virtual IUnknown* CreateSnapshot() = 0;
    virtual void RestoreSnapshot(IUnknown* snapshot) = 0;
};

class CoAnnotationTable : public CCompoundAnnotation, public IAnnotation4Table
{
public:
    CoAnnotationTable(IAnnotationOwner* owner, int rows, int columns);
    // Whether a new table (500 by 300) of that size keeps every row and
    // column at least one unit wide: at least one of each, and no more rows
    // than units of height nor columns than units of width. Any other grid
    // would lay its lines on each other and read back as nothing.
    static bool AcceptsSize(int rows, int columns);
    ~CoAnnotationTable() override;

    // IUnknown (both parts)
    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // IAnnotation4Base
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    HRESULT Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth, float clipHeight,
                   int flag, float zoom) override;
    HRESULT SetBoundsLTRB(float left, float top, float right, float bottom) override;
    // Its move changes more than the rectangle: a caller moves it back.
    bool KeepGeometry(CAtlArray<float>* kept) override
    {
        CCompoundAnnotation::KeepGeometry(kept);
        return false;
    }
    HRESULT Offset(float dx, float dy) override;
    int GetAnnotationType() override { return AnnotationTypeTable; }
    // The point comes already mapped into the table's own space.
    int HitTestBody(const VDPointF& point, float zoom, int flags) override;
    bool CanResize() override { return false; }
    bool ShowsLeftCornerButton() override { return true; }

    // IAnnotation4Table
    HRESULT GetSeperatorDragInfo(const VDPointF& point, VDPointF* start, VDPointF* end, VDPointF* lowest,
                                 VDPointF* highest) override;
    void MoveSeperator(const VDPointF& from, const VDPointF& to) override;
    void MergeCells(const CCellList& cells) override;
    void SplitCell(int32_t cell, int32_t rows, int32_t columns) override;
    void SetSelectedCells(const CCellList& cells) override;
    bool GetCellsInRect(const VDPointF& a, const VDPointF& b, CCellList* cells) override;
    int32_t CellFromPoint(const VDPointF& point, int32_t* cell) override;
    void ClearSelection() override;
    uint32_t GetSelectedCellCount() override;
    int32_t CanMergeCells(const CCellList& cells) override;
    int32_t CanDeleteRow(const CCellList& cells) override;
    int32_t CanDeleteColumn(const CCellList& cells) override;
    void DeleteRow(const CCellList& cells) override;
    void DeleteColumn(const CCellList& cells) override;
    int32_t IsCellSelectedAtPoint(const VDPointF& point) override;
    CAnnotationIdRecord SetCellText(int32_t cell, IAnnotation4Base* text) override;
    CAnnotationIdRecord SetCellObject(int32_t cell, IAnnotation4Base* object) override;
    uint32_t SetCellFillColor(int32_t cell, uint32_t colour) override;
    HRESULT CopySelection(IAnnotation4Base** out) override;
    void DropObjectIntoCell(const VDPointF& point, const CAnnotationArray& objects,
                            CAtlArray<CCellObjectChange>* changes, CCellList* cells) override;
    CComPtr<IAnnotation4Base> GetSelectedCellText(VDRectF* rect, int32_t* cell) override;
    int32_t ReplaceCellObject(CComPtr<IAnnotation4Base> from, CComPtr<IAnnotation4Base> to) override;
    HRESULT GetSelectionProperty(CAnnProp* property) override;
    void GetSelectedObjectIds(CAtlArray<int32_t>* ids) override;
    int32_t SetHoverCellAtPoint(const VDPointF& point) override;
    void ClearHoverCell() override;
    IUnknown* CreateSnapshot() override;
    void RestoreSnapshot(IUnknown* snapshot) override;

    CTableGrid& GetGrid() { return *m_grid; }
    const CTableGrid& GetGrid() const { return *m_grid; }
    VDPointF MapPointToGrid(VDPointF point);
    VDPointF MapPointFromGrid(VDPointF point);

private:
    void TakeRectFromGrid();

    std::unique_ptr<CTableGrid> m_grid;
};
