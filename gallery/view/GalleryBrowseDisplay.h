// The browse display: a folder's items grouped under six category headings
// that can be collapsed. The gallery core walks one in display order to find
// a node's neighbours (EnumerateNodes).
#pragma once

#include "gallery/view/GalleryDisplay.h"

class CGalleryBrowseDisplay : public CGalleryDisplay
{
public:
    class CCategoryData
    {
    public:
        CCategoryData(int kind, const CAtlString& title) : m_title(title), m_kind(kind) {}
        CAtlString m_title;
        int m_count = 0;
        VDRectF m_rect;
        int m_kind;
        bool m_bCollapsed = false;
    };
    using Category = std::shared_ptr<CCategoryData>;

    CGalleryBrowseDisplay(const CAtlString& title, VDImage* icon,
                          CGalleryDisplayResources* resources = nullptr);

    // Only the items of expanded categories.
    void SelectAll() override;
    // Header, then the headings with items and their grids; size.height is
    // the content height.
    void Layout(VDGraphicsContext* gc, const VDRectF* area, VDSizeF* size) override;
    int GetScrollToSelection(const VDRectF* view, const float* contentHeight, bool alignTop) override;
    HRESULT OnNavigationKey(int key, const VDRectF* view, const float* contentHeight,
                            int* newScroll) override;
    // Type-ahead: the next item whose title starts with the character.
    HRESULT OnCharacter(wchar_t ch) override;
    CGalleryNode* GetRenameTarget(VDRectF* rect) override;
    // Background, header, headings with items, the items of expanded
    // headings and the marquee, each where it overlaps the clip.
    virtual void Paint(VDGraphicsContext* gc, const VDRectF* clip);
    void PaintCategoryHeading(const Category& category, VDGraphicsContext* gc, bool withWidget);
    virtual void OnMouseDown(const VDPointF* p, bool exclusive, bool extend);
    virtual void OnMouseMove(const VDPointF* p);
    virtual void OnMouseUp(const VDPointF* p);
    virtual void OnContextClick(const VDPointF* p);
    virtual void OnDoubleClick(const VDPointF* p);

    // The column count for a pane width.
    static int ColumnCount(float width);
    void LayoutCategoryHeading(const Category& category, const VDRectF* area, float* y);
    VDRectF GetHeadingTextRect(const Category& category, bool besideWidget) const;
    VDRectF GetExpandWidgetRect(const Category& category) const;
    Category HitTestExpandWidget(const VDPointF* p) const;
    Item GetTopmostSelectedItem() const;
    Item GetFirstVisibleItem() const;
    Item FindTypeAheadMatch(const Category& category, const CAtlString* key, bool fromStart) const;
    static bool MatchesTypedCharacter(const Item& item, const CAtlString& key);
    const VDRectF& GetMarqueeRect() const { return m_marqueeRect; }

    // Every item's node, heading by heading in display order (collapsed ones
    // too), items in item order; the first non-zero answer of visit ends the
    // walk and is returned.
    int EnumerateNodes(void* context, int (*visit)(void* context, CGalleryNode* node)) const;

    int FindCategoryIndex(int kind) const;
    Category GetItemCategory(const Item& item) const;
    const CAtlArray<Category>& GetCategories() const { return m_categories; }

private:
    Category m_pNoCategory;
    CAtlArray<Category> m_categories;
};

// The items in the order a browse display shows them: grouped under the
// category headings, in heading order. For the model, which has no display
// of its own.
HRESULT OrderAsBrowseDisplay(const CAtlArray<CGalleryNode*>& sorted, CAtlArray<CGalleryNode*>& shown);
