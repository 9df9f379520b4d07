// The layout of a table page object: vertical and horizontal separator lines
// whose ends are attached to each other, and cells, each bounded by four of
// those separators and holding at most a text object and one other object.
// The geometry of a table is nothing but the separators' positions.
//
// Ownership: the grid's three arrays own the separators and cells; cells own
// shares of their four borders; a separator's two ends are weak references
// to separators of the other kind (the ends refer to each other both ways,
// so strong references would form cycles). Every operation that takes a
// cell position or a cell list from a caller checks it before it changes
// anything.
#pragma once

#include "drawing/VDTypes.h"
#include "pages/AnnotationInterfaces.h"
#include "platform/core/AtlArray.h"

#include <cstdint>
#include <memory>

class CHorizontalSeperator;
class CVerticalSeperator;
class CTableSnapshot;
class IVeltraXMLWriter;
class TiXmlElement;
class VDGraphicsContext;

// Writes one `line` element of a table's line groups.
void WriteTableLine(IVeltraXMLWriter* writer, float x1, float y1, float x2, float y2);

class CSeperator
{
public:
    explicit CSeperator(float position) : m_thickness(3.0f), m_position(position) {}
    virtual ~CSeperator() = default;
    virtual bool HitTest(const VDPointF& point) const = 0;
    virtual void GetEndpoints(VDPointF* start, VDPointF* end) const = 0;
    virtual bool IsVertical() const = 0;
    virtual void WriteSvg(IVeltraXMLWriter* writer) const = 0;

    // The position of the separator at its start or end (0 when unlinked).
    virtual float GetStartPosition() const = 0;
    virtual float GetEndPosition() const = 0;

    float m_thickness;
    float m_position;
};

class CVerticalSeperator : public CSeperator
{
public:
    CVerticalSeperator(float position, const std::shared_ptr<CHorizontalSeperator>& start,
                       const std::shared_ptr<CHorizontalSeperator>& end);
    bool HitTest(const VDPointF& point) const override;
    void GetEndpoints(VDPointF* start, VDPointF* end) const override;
    bool IsVertical() const override { return true; }
    void WriteSvg(IVeltraXMLWriter* writer) const override;
    float GetStartPosition() const override;
    float GetEndPosition() const override;

    // Upper and lower end.
    std::weak_ptr<CHorizontalSeperator> m_start;
    std::weak_ptr<CHorizontalSeperator> m_end;
};

class CHorizontalSeperator : public CSeperator
{
public:
    explicit CHorizontalSeperator(float position) : CSeperator(position) {}
    bool HitTest(const VDPointF& point) const override;
    void GetEndpoints(VDPointF* start, VDPointF* end) const override;
    bool IsVertical() const override { return false; }
    void WriteSvg(IVeltraXMLWriter* writer) const override;
    float GetStartPosition() const override;
    float GetEndPosition() const override;

    // Left and right end.
    std::weak_ptr<CVerticalSeperator> m_start;
    std::weak_ptr<CVerticalSeperator> m_end;
};

using CVerticalSeperatorPtr = std::shared_ptr<CVerticalSeperator>;
using CHorizontalSeperatorPtr = std::shared_ptr<CHorizontalSeperator>;

// Same position and ends, standard thickness.
CVerticalSeperatorPtr CloneVerticalSeperator(const CVerticalSeperator& source);
CHorizontalSeperatorPtr CloneHorizontalSeperator(const CHorizontalSeperator& source);

class CTableCell
{
public:
    CTableCell(const CVerticalSeperatorPtr& left, const CHorizontalSeperatorPtr& top,
               const CVerticalSeperatorPtr& right, const CHorizontalSeperatorPtr& bottom);
    void WriteSvg(int mode, IVeltraXMLWriter* writer) const;

    CHorizontalSeperatorPtr m_top;
    CHorizontalSeperatorPtr m_bottom;
    CVerticalSeperatorPtr m_left;
    CVerticalSeperatorPtr m_right;
    uint32_t m_fillColor;
    CComPtr<IAnnotation4Base> m_text;
    CComPtr<IAnnotation4Base> m_object;
    bool m_selected;
};

using CTableCellPtr = std::shared_ptr<CTableCell>;

// Same borders and objects, white and not selected.
CTableCellPtr CloneCell(const CTableCell& source);

// One object put into a cell by a drop.
struct CCellObjectChange
{
    int32_t cell;
    int32_t previousId;
    int32_t newId;
    bool text;
};

using CCellList = CAtlArray<int32_t>;

class CTableGrid
{
public:
    CTableGrid() = default;
    CTableGrid(int width, int height, int rows, int columns);
    ~CTableGrid();
    CTableGrid(const CTableGrid&) = delete;
    CTableGrid& operator=(const CTableGrid&) = delete;

    void Clear();

    // --- Geometry --------------------------------------------------------
    bool IsValidCell(int32_t cell) const { return cell >= 0 && size_t(cell) < m_cells.GetCount(); }
    VDRectF GetCellRect(int32_t cell) const;
    int32_t FindCellAt(const VDPointF& point) const;
    // 0, 0, 0, 0 for a grid without cells.
    VDRectF GetBounds() const;
    void Offset(float dx, float dy);
    void BuildCells();
    // The previous colour; 0xFFFFFFFF (none) for a position outside the cells.
    uint32_t SetCellFillColor(int32_t cell, uint32_t colour);
    void ClearHoverCell() { m_hoverCell = -1; }

    // --- Selection queries -------------------------------------------------
    uint32_t GetSelectedCellCount() const;
    int32_t GetSelectedCellIndex(uint32_t n) const;
    CTableCellPtr GetSelectedCell(uint32_t n) const;
    void GetSelectionBounds(CVerticalSeperatorPtr& left, CHorizontalSeperatorPtr& top,
                            CVerticalSeperatorPtr& right, CHorizontalSeperatorPtr& bottom) const;
    // True when the list names exactly the selected cells, ascending.
    bool IsSelectionList(const CCellList& cells) const;
    bool CanMergeCells(const CCellList& cells) const;

    // --- List upkeep -------------------------------------------------------
    void InsertCell(const CTableCellPtr& cell);
    void InsertVerticalSeperator(const CVerticalSeperatorPtr& seperator);
    void InsertHorizontalSeperator(const CHorizontalSeperatorPtr& seperator);
    // Joins touching pieces on one line. The tracked separators, when given,
    // are replaced by the piece that survives them.
    void JoinSeperators(CVerticalSeperatorPtr* trackVertical = nullptr,
                        CHorizontalSeperatorPtr* trackHorizontal = nullptr);
    void ReplaceVerticalSeperator(const CVerticalSeperatorPtr& from, const CVerticalSeperatorPtr& to);
    void ReplaceHorizontalSeperator(const CHorizontalSeperatorPtr& from, const CHorizontalSeperatorPtr& to);
    void RemoveVerticalSeperator(const CVerticalSeperatorPtr& seperator);
    void RemoveHorizontalSeperator(const CHorizontalSeperatorPtr& seperator);
    void ShiftHorizontalSeperators(const CHorizontalSeperatorPtr& from, float distance);

    // --- Edits -------------------------------------------------------------
    void MergeCells(const CCellList& cells);
    // Counts from 1 to 100; anything else (or a bad cell) changes nothing.
    bool SplitCell(int32_t cell, int32_t rows, int32_t columns);
    bool CanDeleteRow(const CCellList& cells) const;
    bool CanDeleteColumn(const CCellList& cells) const;
    void DeleteRow(const CCellList& cells);
    void DeleteColumn(const CCellList& cells);

    // --- Separator dragging -------------------------------------------------
    std::shared_ptr<CSeperator> SeperatorFromPoint(const VDPointF& point) const;
    HRESULT GetSeperatorDragInfo(const VDPointF& point, VDPointF* start, VDPointF* end, VDPointF* lowest,
                                 VDPointF* highest) const;
    void MoveSeperator(const VDPointF& from, const VDPointF& to);

    // --- Cell contents -----------------------------------------------------
    void FitObjectIntoCell(IAnnotation4Base* object, int32_t cell);
    void FitAllCellObjects();
    void FitCellToText(int32_t cell);
    void FitCellsToTextAlong(const CVerticalSeperatorPtr& seperator);
    // The id of the object the place held (-1 none, also for a bad cell).
    int32_t SetCellText(int32_t cell, IAnnotation4Base* object);
    int32_t SetCellObject(int32_t cell, IAnnotation4Base* object);
    void DropObjectIntoCell(const VDPointF& point, const CAnnotationArray& objects,
                            CAtlArray<CCellObjectChange>* changes, CCellList* indices);
    CComPtr<IAnnotation4Base> GetSelectedCellText(VDRectF* rect, int32_t* cell) const;
    int32_t ReplaceCellObject(IAnnotation4Base* from, IAnnotation4Base* to);

    // --- Selection and hover ----------------------------------------------
    // False (nothing changed) when an index lies outside the cells.
    bool SetSelectedCells(const CCellList& cells);
    void ClearSelection();
    bool GetCellsInRect(float x, float y, float width, float height, CCellList* cells) const;
    int32_t CellFromPoint(const VDPointF& point, int32_t* cell) const;
    bool IsCellSelected(int32_t cell) const { return IsValidCell(cell) && m_cells[size_t(cell)]->m_selected; }
    bool HasSingleSelection() const { return GetSelectedCellCount() == 1; }
    HRESULT GetSelectionProperty(CAnnProp* property) const;
    void GetSelectedObjectIds(CAtlArray<int32_t>* ids) const;
    int32_t SetHoverCellAtPoint(const VDPointF& point);

    // --- Drawing, SVG, snapshots -------------------------------------------
    void Render(VDGraphicsContext* context) const;
    HRESULT WriteSvg(int mode, IVeltraXMLWriter* writer) const;
    HRESULT LoadSeperators(TiXmlElement* verticals, TiXmlElement* horizontals);
    HRESULT LoadCellContent(TiXmlElement* group, IAnnotationOwner* owner);
    HRESULT CopySelection(IAnnotation4Base** out, IAnnotationOwner* owner) const;
    CTableSnapshot* CreateSnapshot() const;
    void RestoreSnapshot(const CTableSnapshot& snapshot);

    // Puts the arrays back into position and reading order (stable) after
    // an edit moved separators past others they do not run beside.
    void RestoreOrder();
    // A hover cell that an edit removed is forgotten (-1).
    void ForgetRemovedHoverCell()
    {
        if (!IsValidCell(m_hoverCell))
            m_hoverCell = -1;
    }

    CAtlArray<CVerticalSeperatorPtr> m_verticals;
    CAtlArray<CHorizontalSeperatorPtr> m_horizontals;
    CAtlArray<CTableCellPtr> m_cells;
    int32_t m_hoverCell = -1;
};

// Property 6 of a page object (read as 0 when it does not answer).
int32_t GetAnnotationId(IAnnotation4Base* object);
