/*
 * Lays out, paints and handles input for the gallery's browse view, where items are grouped under
 * six fixed category headings that can be collapsed. Layout counts each category's items, then
 * stacks every non-empty heading and its item grid from top to bottom. It stores the rectangles in
 * the shared category and item records, which hit-testing, keyboard navigation, scrolling and
 * painting read afterwards. Categories are always visited in their fixed heading order, while
 * items inside a category keep their order in m_items. Selection is held both in each item's flag
 * and in m_selection, and the marquee drag state carries over from OnMouseDown through OnMouseMove
 * to OnMouseUp.
 */
#include "gallery/view/GalleryBrowseDisplay.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDPen.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/view/GalleryDisplayResources.h"
#include "gallery/model/GalleryNode.h"
#include "gallery/model/GalleryText.h"

#include <algorithm>
#include <cmath>

CGalleryBrowseDisplay::CGalleryBrowseDisplay(const CAtlString& title, VDImage* icon,
                                             CGalleryDisplayResources* resources)
    : CGalleryDisplay(title, icon, resources)
{
    // The order of this table is the order in which categories are laid out, painted, enumerated
    // and searched by type-ahead.
    const struct
    {
        int kind;
        int text;
        const wchar_t* fallback;
    } headings[] = {
        {eCategoryFolders, 14, L"Related Folders"},
        {eCategoryPictures, 15, L"Pictures and Backgrounds"},
        {eCategoryInteractive, 16, L"Interactive and Multimedia"},
        {eCategoryLessonActivities, 17, L"Lesson Activities"},
        {eCategoryLessonFiles, 18, L"Pagora Files and Pages"},
        {eCategoryWebsites, 19, L"Websites"},
    };
    for (const auto& h : headings)
        m_categories.Add(std::make_shared<CCategoryData>(h.kind, Text(h.text, h.fallback)));
}

// A linear search that returns -1 when the kind matches none of the headings.
int CGalleryBrowseDisplay::FindCategoryIndex(int kind) const
{
    for (size_t i = 0; i < m_categories.GetCount(); ++i)
        if (m_categories[i]->m_kind == kind)
            return int(i);
    return -1;
}

// Null items, and items whose kind has no heading, map to m_pNoCategory, which callers test before
// using.
CGalleryBrowseDisplay::Category CGalleryBrowseDisplay::GetItemCategory(const Item& item) const
{
    if (!item)
        return m_pNoCategory;
    const int index = FindCategoryIndex(item->m_category);
    return index < 0 ? m_pNoCategory : m_categories[size_t(index)];
}

void CGalleryBrowseDisplay::SelectAll()
{
    // Rebuilds the selection from scratch. Items under collapsed headings are skipped, while items
    // with no heading are selected.
    m_selection.RemoveAll();
    for (const Item& item : m_items)
    {
        const Category category = GetItemCategory(item);
        if (category && category->m_bCollapsed)
            continue;
        item->m_bSelected = true;
        m_selection.Add(item);
        Repaint(item);
    }
}

// Visits items grouped in heading order: with items [picture A, folder B, picture C] the order is
// B, A, C. Items with no heading are never visited, and a non-zero answer from visit stops the
// walk and is returned.
int CGalleryBrowseDisplay::EnumerateNodes(void* context,
                                          int (*visit)(void* context, CGalleryNode* node)) const
{
    if (!visit)
        return 0;
    for (const Category& category : m_categories)
        for (const Item& item : m_items)
            if (item->m_category == category->m_kind)
                if (const int answer = visit(context, item->m_pNode))
                    return answer;
    return 0;
}

// ---- Layout --------------------------------------------------------------------

int CGalleryBrowseDisplay::ColumnCount(float width)
{
    // Adds columns while one more cell, with its gaps, still fits strictly inside the margins.
    // There is always at least one column. If the usable width equals exactly two cells plus one
    // gap, c stays 1 because the comparison is strict.
    int c = 1;
    while (width - kItemsMarginLeft - kItemsMarginRight >
           float(c + 1) * kItemCellWidth + float(c) * kColumnGap)
        ++c;
    return c;
}

void CGalleryBrowseDisplay::LayoutCategoryHeading(const Category& category, const VDRectF* area, float* y)
{
    // The heading spans the full area width from x 0, and y then moves past the heading and both
    // of its margins.
    category->m_rect = VDRectF(0, *y + kHeadingMarginTop, area->width, kHeadingHeight);
    *y += kHeadingMarginTop + kHeadingHeight + kHeadingMarginBottom;
}

VDRectF CGalleryBrowseDisplay::GetHeadingTextRect(const Category& category, bool besideWidget) const
{
    if (!category)
        return VDRectF();
    VDRectF r = category->m_rect;
    // In right-to-left layout x is not moved, so both paddings come off the right end, where the
    // widget sits.
    if (!m_bRightToLeft)
        r.x += kHeadingPadLeft;
    r.y += kHeadingPadTop;
    r.width -= kHeadingPadLeft + kHeadingPadRight;
    r.height -= kHeadingPadTop + kHeadingPadBottom;
    if (besideWidget)
    {
        if (!m_bRightToLeft)
            r.x += kExpandWidgetGap + kExpandWidgetSize;
        r.width -= kExpandWidgetSize;
    }
    return r;
}

VDRectF CGalleryBrowseDisplay::GetExpandWidgetRect(const Category& category) const
{
    if (!category)
        return VDRectF();
    const VDRectF& r = category->m_rect;
    // The widget is mirrored: it sits kHeadingPadLeft in from the right edge in right-to-left
    // layout and from the left edge otherwise, as a square below the top padding.
    const float x =
        m_bRightToLeft ? r.x + r.width - kHeadingPadLeft - kExpandWidgetSize : r.x + kHeadingPadLeft;
    return VDRectF(x, r.y + kHeadingPadTop, kExpandWidgetSize, kExpandWidgetSize);
}

void CGalleryBrowseDisplay::Layout(VDGraphicsContext* gc, const VDRectF* area, VDSizeF* size)
{
    if (!area)
        return;
    CGalleryDisplay::Layout(gc, area, size);
    const int columns = ColumnCount(area->width);
    for (const Category& category : m_categories)
    {
        // Counts are recomputed on every layout; painting, type-ahead and the heading text read
        // them.
        category->m_count = 0;
        for (const Item& item : m_items)
            if (item->m_category == category->m_kind)
                ++category->m_count;
    }
    float y = area->y + m_headerHeight;
    for (const Category& category : m_categories)
    {
        // Empty categories get no heading and take no vertical space.
        if (category->m_count <= 0)
            continue;
        LayoutCategoryHeading(category, area, &y);
        if (category->m_bCollapsed)
        {
            for (const Item& item : m_items)
            {
                if (item->m_category != category->m_kind)
                    continue;
                // Items of a collapsed heading still pass through LayoutItemInRow, but from
                // positions around -1000 and with local copies, so they land far off the view and
                // the running y is left untouched.
                float sx = -1000, sy = -1000, height = 0;
                const float left = -1000;
                LayoutItemInRow(gc, item, &left, false, &sy, &sx, &height);
            }
            continue;
        }
        float x = area->x + kItemsMarginLeft;
        y += kItemsMarginTop;
        int column = 0;
        float rowHeight = 0, lastRowHeight = 0;
        for (const Item& item : m_items)
        {
            if (item->m_category != category->m_kind)
                continue;
            // The flag is false for the item that fills the last column. With 3 columns the items
            // get next = 1, 2, 0, so the third item ends the row.
            const int next = (column + 1) % columns;
            LayoutItemInRow(gc, item, &area->x, next != 0, &y, &x, &rowHeight);
            if (rowHeight != 0)
                lastRowHeight = rowHeight;
            column = next;
        }
        // An unfinished last row still needs its height added: 7 items in 3 columns leave column
        // at 1.
        if (column > 0)
            y += lastRowHeight;
        y += kItemsMarginBottom - kRowGap;
    }
    // The content height is measured from the top of the area.
    if (size)
        size->height = y - area->y;
}

// ---- Lookups ------------------------------------------------------------------------

CGalleryBrowseDisplay::Category CGalleryBrowseDisplay::HitTestExpandWidget(const VDPointF* p) const
{
    // Returns the first category whose widget rectangle contains the point, or m_pNoCategory.
    if (!p)
        return m_pNoCategory;
    for (const Category& category : m_categories)
        if (PtInRect(GetExpandWidgetRect(category), *p))
            return category;
    return m_pNoCategory;
}

CGalleryDisplay::Item CGalleryBrowseDisplay::GetTopmostSelectedItem() const
{
    Item best;
    // Starts from a very large sentinel. The selected item with the smallest y in an expanded
    // category wins, and because the comparison is strict, ties keep the item found first.
    float top = 1000000000.0f;
    for (const Category& category : m_categories)
    {
        if (category->m_bCollapsed)
            continue;
        for (const Item& item : m_selection)
            if (item->m_category == category->m_kind && item->m_rect.y < top)
            {
                top = item->m_rect.y;
                best = item;
            }
    }
    return best;
}

// Returns the first item of the first expanded category in heading order, or m_pNoItem.
CGalleryDisplay::Item CGalleryBrowseDisplay::GetFirstVisibleItem() const
{
    for (const Category& category : m_categories)
    {
        if (category->m_bCollapsed)
            continue;
        for (const Item& item : m_items)
            if (item->m_category == category->m_kind)
                return item;
    }
    return m_pNoItem;
}

CGalleryNode* CGalleryBrowseDisplay::GetRenameTarget(VDRectF* rect)
{
    const Item item = GetTopmostSelectedItem();
    if (!item)
        return nullptr;
    if (rect)
        *rect = GetRenameRect(item);
    return item->m_pNode;
}

// ---- Scrolling and keys ----------------------------------------------------------------

int CGalleryBrowseDisplay::GetScrollToSelection(const VDRectF* view, const float* contentHeight,
                                                bool alignTop)
{
    const Item item = m_selection.IsEmpty() ? Item() : GetTopmostSelectedItem();
    if (!item || !view || !contentHeight)
        return -1;
    // The item's bounds are widened by the row gap less one pixel on each side. -1 means the item
    // is already fully in view. An item above the view scrolls to its widened top (at least 0);
    // one below scrolls so its bottom meets the view's bottom, never past the end of the content.
    const float top = item->m_rect.y - kRowGap + 1;
    const float bottom = item->m_rect.y + item->m_rect.height + kRowGap - 1;
    int result = -1;
    if (view->y > top)
        result = top < 0 ? 0 : int(top);
    else if (bottom > view->y + view->height)
        result = int(std::min(bottom - view->height, *contentHeight - view->height));
    // alignTop changes the result only when a scroll was needed anyway.
    if (alignTop && result != -1)
        result = top < 0 ? 0 : int(top);
    return result;
}

HRESULT CGalleryBrowseDisplay::OnNavigationKey(int key, const VDRectF* view, const float* contentHeight,
                                               int* newScroll)
{
    if (!view || !contentHeight || !newScroll)
        return E_FAIL;
    *newScroll = -1;
    Item current;
    // The current item is the single selected item, or the topmost one when several are selected.
    if (m_selection.GetCount() == 1)
        current = m_selection[0];
    else if (m_selection.GetCount() > 1)
        current = GetTopmostSelectedItem();
    if (!current)
    {
        current = GetFirstVisibleItem();
        if (!current)
            return E_FAIL;
        // With nothing selected, any key other than End only selects the first visible item; End
        // goes on from that item to find the last one.
        if (key != eKeyEnd)
        {
            SelectItemEx(current, true, false);
            return S_OK;
        }
    }
    const VDRectF& r = current->m_rect;
    const VDPointF c(r.x + r.width / 2, r.y + r.height / 2);
    Item target;
    switch (key)
    {
    case eKeyLeft:
    {
        // Left and Right probe the centre of the neighbouring cell, one cell width plus a column
        // gap away.
        const VDPointF p(c.x - (r.width + kColumnGap), c.y);
        target = HitTestItem(&p, false);
        break;
    }
    case eKeyRight:
    {
        const VDPointF p(c.x + r.width + kColumnGap, c.y);
        target = HitTestItem(&p, false);
        break;
    }
    case eKeyUp:
    {
        const VDPointF p(c.x, c.y - (r.height + kRowGap));
        // Vertical moves use ProbeForItem, whose last argument is true when moving down.
        target = ProbeForItem(&p, true, false);
        break;
    }
    case eKeyDown:
    {
        const VDPointF p(c.x, c.y + r.height + kRowGap);
        target = ProbeForItem(&p, true, true);
        break;
    }
    case eKeyPageUp:
    {
        // A page move travels one view height less the current item's height.
        const VDPointF p(c.x, c.y - (view->height - r.height));
        target = ProbeForItem(&p, true, false);
        break;
    }
    case eKeyPageDown:
    {
        const VDPointF p(c.x, c.y + (view->height - r.height));
        target = ProbeForItem(&p, true, true);
        break;
    }
    case eKeyHome:
    {
        // Home probes half a cell in from the left margin, below the header, the item top margin
        // and the first heading with its margins, plus 5.
        const VDPointF p(kItemCellWidth / 2 + kItemsMarginLeft, m_headerHeight + kItemsMarginTop +
                                                                    kHeadingMarginBottom + kHeadingMarginTop +
                                                                    kHeadingHeight + 5);
        target = HitTestItem(&p, false);
        break;
    }
    case eKeyEnd:
    {
        // End probes the bottom-right cell position near the end of the content.
        const VDPointF p(m_layoutWidth - kItemsMarginRight - kItemCellWidth / 2,
                         *contentHeight - kItemsMarginTop - kItemCellWidth / 2);
        target = ProbeForItem(&p, false, false);
        break;
    }
    default:
        return E_FAIL;
    }
    // The selection moves only to a different item; otherwise the key falls through to scrolling.
    if (target && target != current)
    {
        SelectItemEx(target, true, false);
        return S_OK;
    }
    // With no new target, Home and End scroll to the top and bottom. Up, PageUp, Down and PageDown
    // do the same unless the view is already at that end, which returns E_FAIL. Left and Right
    // fail.
    switch (key)
    {
    case eKeyHome:
        *newScroll = 0;
        return S_OK;
    case eKeyUp:
    case eKeyPageUp:
        if (view->y != 0)
        {
            *newScroll = 0;
            return S_OK;
        }
        return E_FAIL;
    case eKeyEnd:
        *newScroll = int(*contentHeight - view->height);
        return S_OK;
    case eKeyDown:
    case eKeyPageDown:
        if (view->y == *contentHeight - view->height)
            return E_FAIL;
        *newScroll = int(*contentHeight - view->height);
        return S_OK;
    default:
        return E_FAIL;
    }
}

// ---- Type-ahead ----------------------------------------------------------------------

bool CGalleryBrowseDisplay::MatchesTypedCharacter(const Item& item, const CAtlString& key)
{
    if (!item)
        return false;
    // A titled item matches on the first character of its title, ignoring case. An untitled item
    // matches a space, or the first character of its metadata's sort override.
    if (!item->m_title.IsEmpty())
        return key.CompareNoCase(item->m_title.Left(1)) == 0;
    if (key == L" ")
        return true;
    const CGalleryMetadata* metadata = CGalleryNode::GetMetadata(item->m_pNode);
    const wchar_t* sort = metadata ? metadata->GetSortOverride() : nullptr;
    return !GalleryStrIsEmpty(sort) && key.CompareNoCase(CAtlString(sort).Left(1)) == 0;
}

CGalleryDisplay::Item CGalleryBrowseDisplay::FindTypeAheadMatch(const Category& category,
                                                                const CAtlString* key, bool fromStart) const
{
    if (!category || !key || category->m_bCollapsed || category->m_count <= 0)
        return m_pNoItem;
    size_t start = 0;
    // When the single selected item is in this category and already matches, the search starts
    // just after it, so pressing the same letter again cycles through the matches; fromStart
    // ignores the selection.
    if (m_selection.GetCount() == 1 && !fromStart)
    {
        const Item& selected = m_selection[0];
        if (selected->m_category == category->m_kind && MatchesTypedCharacter(selected, *key))
            start = FindItemIndex(selected) + 1;
    }
    for (size_t i = start; i < m_items.GetCount(); ++i)
        if (m_items[i]->m_category == category->m_kind && MatchesTypedCharacter(m_items[i], *key))
            return m_items[i];
    return m_pNoItem;
}

HRESULT CGalleryBrowseDisplay::OnCharacter(wchar_t ch)
{
    const wchar_t text[2] = {ch, 0};
    const CAtlString key(text);
    // s is the category to start from and r that same index kept for a second pass. They stay 0
    // and -1 unless exactly one item is selected in an expanded category.
    int s = 0, r = -1;
    if (m_selection.GetCount() == 1)
    {
        const Category category = GetItemCategory(m_selection[0]);
        if (category && !category->m_bCollapsed)
            s = r = FindCategoryIndex(category->m_kind);
    }
    const int count = int(m_categories.GetCount());
    Item match;
    for (int k = 0; k < count && !match; ++k)
        match = FindTypeAheadMatch(m_categories[size_t((s + k) % count)], &key, false);
    // If nothing after the selection matched anywhere, the selected category is searched again
    // from its start, so a match before the selection is still found.
    if (!match && r != -1)
        match = FindTypeAheadMatch(m_categories[size_t(r)], &key, true);
    if (!match)
        return E_FAIL;
    SelectItemEx(match, true, false);
    return S_OK;
}

// ---- Pointer -----------------------------------------------------------------------------

void CGalleryBrowseDisplay::OnMouseDown(const VDPointF* p, bool exclusive, bool extend)
{
    if (!p)
        return;
    // Toggling a widget does not end the click; the same point is still hit-tested against items
    // afterwards.
    if (const Category category = HitTestExpandWidget(p))
    {
        category->m_bCollapsed = !category->m_bCollapsed;
        if (m_pWnd)
            m_pWnd->OnCategoryToggled();
    }
    const Item item = HitTestItem(p, true);
    if (item)
    {
        // Renaming needs a click in the rename area of the only selected item. The options button
        // needs only the item to be selected. Any other click inside the item's rectangle selects
        // it.
        if (item->m_bSelected && PtInRenameRect(item, p) && m_selection.GetCount() == 1)
        {
            const VDRectF rename = GetRenameRect(item);
            if (m_pWnd)
                m_pWnd->BeginRename(item->m_pNode, &rename);
        }
        else if (item->m_bSelected && PtInOptionsButton(item, p))
        {
            if (m_pWnd)
                m_pWnd->ShowContextMenu(p, item->m_pNode);
        }
        else if (PtInRect(item->m_rect, *p))
            SelectItemEx(item, exclusive, extend);
        return;
    }
    // A click on empty space clears the selection when exclusive, and with extend starts a marquee
    // with an empty rectangle.
    if (exclusive)
        ClearSelection();
    if (extend)
    {
        m_marqueeAnchor = *p;
        m_marqueeRect = VDRectF();
        m_bMarquee = true;
    }
}

void CGalleryBrowseDisplay::OnMouseMove(const VDPointF* p)
{
    if (!m_bMarquee || !p)
        return;
    // Each move first undoes the previous marquee's selection and repaints its area, then applies
    // the new rectangle; rectangles with zero width or height are skipped.
    if (m_marqueeRect.width > 0 && m_marqueeRect.height > 0)
    {
        SetSelectionInRect(&m_marqueeRect, false);
        Invalidate(m_marqueeRect);
    }
    // The rectangle is normalised whatever the drag direction: anchor (50,80) and pointer (20,100)
    // give x 20, y 80, width 30, height 20.
    m_marqueeRect = VDRectF(std::min(m_marqueeAnchor.x, p->x), std::min(m_marqueeAnchor.y, p->y),
                            std::fabs(p->x - m_marqueeAnchor.x), std::fabs(p->y - m_marqueeAnchor.y));
    if (m_marqueeRect.width > 0 && m_marqueeRect.height > 0)
    {
        SetSelectionInRect(&m_marqueeRect, true);
        Invalidate(m_marqueeRect);
    }
}

void CGalleryBrowseDisplay::OnMouseUp(const VDPointF* p)
{
    if (!m_bMarquee)
        return;
    // The final move applies the last pointer position before the state is cleared; a null point
    // leaves the previous marquee selection as it was.
    OnMouseMove(p);
    m_marqueeAnchor = VDPointF();
    m_marqueeRect = VDRectF();
    m_bMarquee = false;
}

void CGalleryBrowseDisplay::OnContextClick(const VDPointF* p)
{
    const Item item = HitTestItem(p, false);
    // Right-clicking an unselected item makes it the only selection, while a selected item keeps a
    // multiple selection; on empty space the menu gets a null node.
    if (item && !item->m_bSelected)
        SelectItemEx(item, true, false);
    if (m_pWnd)
        m_pWnd->ShowContextMenu(p, item ? item->m_pNode : nullptr);
}

void CGalleryBrowseDisplay::OnDoubleClick(const VDPointF* p)
{
    const Item item = HitTestItem(p, false);
    if (!item || !item->m_pNode)
        return;
    // Files are activated after being selected; any other node is opened.
    if (item->m_pNode->kind == GalleryNodeKind::File)
    {
        if (!item->m_bSelected)
            SelectItemEx(item, true, false);
        if (m_pWnd)
            m_pWnd->ActivateNode(item->m_pNode);
    }
    else if (m_pWnd)
        m_pWnd->OpenNode(item->m_pNode);
}

// ---- Painting ------------------------------------------------------------------------------

namespace
{
// Strict overlap: rectangles sharing only an edge do not overlap.
bool Overlaps(const VDRectF& a, const VDRectF& b)
{
    return a.x + a.width > b.x && a.y + a.height > b.y && b.x + b.width > a.x && b.y + b.height > a.y;
}
} // namespace

void CGalleryBrowseDisplay::PaintCategoryHeading(const Category& category, VDGraphicsContext* gc,
                                                 bool withWidget)
{
    if (!category || !gc)
        return;
    const VDRectF& r = category->m_rect;
    if (m_resources && m_resources->m_pCategoryHeadingBrush)
    {
        // The shared brush is moved to the heading's origin for the fill and moved back
        // afterwards, so later fills with it are unaffected.
        m_resources->m_pCategoryHeadingBrush->TranslateTransform(r.x, r.y);
        gc->FillRectangle(m_resources->m_pCategoryHeadingBrush, r);
        m_resources->m_pCategoryHeadingBrush->TranslateTransform(-r.x, -r.y);
    }
    else
    {
        VDSolidBrush fill(m_resources ? m_resources->m_clrHighlight : VDColor(0xFF316AC5u));
        gc->FillRectangle(&fill, r);
    }
    CAtlString text;
    if (m_bRightToLeft)
        text.Format(L"%s \u200F (%d)", static_cast<const wchar_t*>(category->m_title), category->m_count);
    else
        text.Format(L"%s (%d)", static_cast<const wchar_t*>(category->m_title), category->m_count);
    VDSolidBrush white(VDColor(0xFFFFFFFFu));
    const VDRectF textRect = GetHeadingTextRect(category, withWidget);
    DrawLabelText(gc, &text, &textRect, BoldFont(), &white, true, false);
    if (withWidget && m_resources)
    {
        // A collapsed heading shows the expand image and an expanded one the collapse image.
        VDImage* widget = category->m_bCollapsed ? GetExpandWidget() : m_resources->m_pCollapseWidget;
        if (widget)
            gc->DrawImage(widget, GetExpandWidgetRect(category));
    }
}

void CGalleryBrowseDisplay::Paint(VDGraphicsContext* gc, const VDRectF* clip)
{
    if (!gc || !clip)
        return;
    VDSolidBrush background(m_resources ? m_resources->m_clrBackground : VDColor(0xFFFFFFFFu));
    // The whole clip is cleared first; the header, headings and items that overlap it are then
    // drawn on top.
    gc->FillRectangle(&background, *clip);
    const VDRectF header(0, 0, m_layoutWidth, m_headerHeight);
    if (Overlaps(header, *clip))
        PaintHeader(gc, &header);
    for (const Category& category : m_categories)
        if (category->m_count > 0 && Overlaps(category->m_rect, *clip))
            PaintCategoryHeading(category, gc, true);
    for (const Item& item : m_items)
    {
        const Category category = GetItemCategory(item);
        if ((category && category->m_bCollapsed) || !Overlaps(item->m_rect, *clip))
            continue;
        PaintItem(item, gc);
    }
    // The marquee is drawn only when it is larger than 3 in both directions. Its fill keeps the
    // selection colour's RGB with a fixed alpha and is inset by 1; the dashed border is drawn 1
    // short on the right and bottom.
    if (m_bMarquee && m_marqueeRect.width > 3 && m_marqueeRect.height > 3 && Overlaps(m_marqueeRect, *clip))
    {
        const VDColor colour = SelectionColour();
        const VDRectF& m = m_marqueeRect;
        VDSolidBrush fill(VDColor((colour.argb & 0x00FFFFFFu) | 0x3C000000u));
        gc->FillRectangle(&fill, VDRectF(m.x + 1, m.y + 1, m.width - 3, m.height - 3));
        VDPen pen(colour, 1.0f, false);
        pen.SetDashStyle(2);
        gc->DrawRectangle(&pen, VDRectF(m.x, m.y, m.width - 1, m.height - 1));
    }
}

HRESULT OrderAsBrowseDisplay(const CAtlArray<CGalleryNode*>& sorted, CAtlArray<CGalleryNode*>& shown)
{
    // A temporary display with no resources, used only for ordering. Nodes are added in sorted
    // order and enumerated by heading, so the output is grouped by category and sorted inside each
    // group. Nodes that match no heading are left out.
    CGalleryBrowseDisplay display(CAtlString(), nullptr);
    for (size_t i = 0; i < sorted.GetCount(); ++i)
        display.AddItem(sorted[i]);
    shown.RemoveAll();
    display.EnumerateNodes(&shown,
                           [](void* context, CGalleryNode* node)
                           {
                               static_cast<CAtlArray<CGalleryNode*>*>(context)->Add(node);
                               // Returning 0 keeps the enumeration going to the end.
                               return 0;
                           });
    return S_OK;
}
