/*
 * Implements the shared gallery display: it turns gallery nodes into items that carry a title and
 * format details, keeps a selection, lays out a header and item cells, hit-tests points, and
 * paints items with thumbnails, backdrops, overlays and folder previews. Items live in m_items,
 * and selected ones are also held in m_selection with their m_bSelected flag set, so the selection
 * methods change both together. SetContent or AddItem fills the items, and Layout and LayoutItem
 * then set the rectangles that hit tests, repaints and painting read. The key, scroll and rename
 * hooks here return empty answers, and the browse display overrides them.
 */
#include "gallery/view/GalleryDisplay.h"

#include "gallery/model/GalleryItemFormats.h"

#include "drawing/VDImage.h"
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNode.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDPen.h"
#include "gallery/view/GalleryPixelRoutines.h"
#include "gallery/model/GalleryText.h"
#include "gallery/view/GalleryDisplayResources.h"

#include <QImage>

#include <algorithm>

namespace
{
// Wraps the raw wide-string helper so that Layout can test a CAtlString title.
bool GalleryStrIsEmptyText(const CAtlString& text)
{
    return GalleryStrIsEmpty(static_cast<const wchar_t*>(text));
}
} // namespace

// ---- Items ------------------------------------------------------------------

CGalleryDisplay::CItemData::CItemData(CGalleryNode* node) : m_pNode(node)
{
    // A null node returns before the fallback below, so the item keeps its default title, category
    // and format fields.
    if (!node)
        return;
    const CGalleryMetadata* metadata = CGalleryNode::GetMetadata(node);
    // Only the first title is used. An item without titles keeps an empty title, which LayoutItem
    // and PaintItem treat as having no label.
    if (metadata && metadata->GetTitles() && metadata->GetTitles()->GetCount() > 0)
        m_title = metadata->GetTitles()->Get(nullptr);
    // The classification of the item's format (its MIME type); an item
    // that none gives a category falls back to its kind: folders for
    // categories, the multimedia heading otherwise.
    if (metadata)
    {
        // The format info supplies the category, the backdrop kind (kinds 1 to 4 pick a backdrop
        // in PaintItemThumbnail), the link kind and the flags for the flash and sound overlays.
        const CGalleryFormatInfo format(metadata->GetFormat());
        m_category = format.m_nCategory;
        m_backdropKind = format.m_nContentType;
        m_linkKind = format.m_nLinkType;
        m_bFlash = format.m_bFlash != 0;
        m_bSound = format.m_bSound != 0;
    }
    if (m_category == eCategoryNone)
        m_category = node->kind == GalleryNodeKind::Activity ? eCategoryFolders : eCategoryInteractive;
}

CGalleryDisplay::CItemData::CItemData(const CItemData& other)
    : m_labelRect(other.m_labelRect), m_title(other.m_title), m_pNode(other.m_pNode),
      m_bSelected(other.m_bSelected), m_category(other.m_category), m_backdropKind(other.m_backdropKind),
      m_linkKind(other.m_linkKind), m_bFlash(other.m_bFlash), m_bSound(other.m_bSound)
{
}

// ---- Life cycle -------------------------------------------------------------

CGalleryDisplay::CGalleryDisplay(const CAtlString& title, VDImage* icon, CGalleryDisplayResources* resources)
    : m_pIcon(icon), m_title(title), m_resources(resources)
{
}

CGalleryDisplay::~CGalleryDisplay()
{
    // The mirrored copies are the display's own: the shared images were never
    // changed, so nothing needs restoring.
    RemoveAllItems();
}

// Looks up the text in three places: the display's own resources, then the gallery-wide shared
// resources, then the caller's fallback, which is used only when neither exists.
CAtlString CGalleryDisplay::Text(int id, const wchar_t* fallback) const
{
    if (m_resources)
        return m_resources->GetString(id);
    if (const std::shared_ptr<IGalleryDisplayResources> shared = CGallery::GetDisplayResources())
        return shared->GetText(id);
    return fallback;
}

// ---- Window calls -----------------------------------------------------------

void CGalleryDisplay::Invalidate(const VDRectF& rect)
{
    // Without an attached window the invalidation is dropped, so layout and selection changes can
    // run before a window exists.
    if (m_pWnd)
        m_pWnd->InvalidateRect(rect);
}

// Grows the cell by kItemRepaintMargin on every side, so a band around the cell is redrawn too.
// With a margin of 4, a 100×120 cell at (10,20) becomes 108×128 at (6,16).
void CGalleryDisplay::Repaint(const Item& item)
{
    const VDRectF& r = item->m_rect;
    Invalidate(VDRectF(r.x - kItemRepaintMargin, r.y - kItemRepaintMargin, r.width + 2 * kItemRepaintMargin,
                       r.height + 2 * kItemRepaintMargin));
}

// ---- Selection --------------------------------------------------------------

void CGalleryDisplay::Select(const Item& item)
{
    // An item that is already flagged or already listed is left alone, so no duplicate entry and
    // no second selection-changed notice can arise.
    if (!item || item->m_bSelected)
        return;
    for (const Item& entry : m_selection)
        if (entry == item)
            return;
    item->m_bSelected = true;
    m_selection.Add(item);
    Repaint(item);
    if (m_pWnd)
        m_pWnd->OnItemSelectionChanged(item->m_pNode);
}

void CGalleryDisplay::Deselect(const Item& item)
{
    // Acts only on an item that is both flagged and listed. A flagged item missing from
    // m_selection stays flagged.
    if (!item || !item->m_bSelected)
        return;
    for (size_t i = 0; i < m_selection.GetCount(); ++i)
    {
        if (m_selection[i] != item)
            continue;
        item->m_bSelected = false;
        m_selection.RemoveAt(i);
        Repaint(item);
        if (m_pWnd)
            m_pWnd->OnItemSelectionChanged(item->m_pNode);
        return;
    }
}

void CGalleryDisplay::SelectItemEx(const Item& item, bool exclusive, bool extend)
{
    // Exclusive replaces the selection with this item. Extend alone adds it. Neither flag toggles
    // the item.
    if (!item)
        return;
    if (exclusive)
    {
        // With both flags set, an item that is already selected leaves the whole current selection
        // as it is.
        if (extend && item->m_bSelected)
            return;
        ClearSelection();
        Select(item);
    }
    else if (extend)
        Select(item);
    else if (item->m_bSelected)
        Deselect(item);
    else
        Select(item);
}

// Uses the first item that shows the node. It passes extend as false, so a non-exclusive call
// toggles that item: a node that is already selected becomes deselected.
HRESULT CGalleryDisplay::SelectNode(CGalleryNode* node, bool exclusive)
{
    for (const Item& item : m_items)
    {
        if (item->m_pNode == node)
        {
            SelectItemEx(item, exclusive, false);
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT CGalleryDisplay::SelectNodes(const CAtlArray<CGalleryNode*>& nodes)
{
    ClearSelection();
    // Becomes S_OK once any listed node is found, so the call fails only when no node is shown or
    // the list is empty.
    HRESULT hr = E_FAIL;
    for (size_t i = 0; i < nodes.GetCount(); ++i)
    {
        // A node listed twice is selected once, not toggled back off.
        bool earlier = false;
        for (size_t j = 0; j < i && !earlier; ++j)
            earlier = nodes[j] == nodes[i];
        if (!earlier && SUCCEEDED(SelectNode(nodes[i], false)))
            hr = S_OK;
    }
    return hr;
}

// Rebuilds the list in item order and sends no selection-changed notices, unlike Select.
void CGalleryDisplay::SelectAll()
{
    m_selection.RemoveAll();
    for (const Item& item : m_items)
    {
        item->m_bSelected = true;
        m_selection.Add(item);
        Repaint(item);
    }
}

void CGalleryDisplay::ClearSelection()
{
    // Clears each flag and repaints the item before emptying the list. The window is not notified.
    for (const Item& item : m_selection)
    {
        item->m_bSelected = false;
        Repaint(item);
    }
    m_selection.RemoveAll();
}

// Changes only the items whose rectangle overlaps the given one. The comparisons are strict, so
// rectangles that merely touch at an edge are left out.
void CGalleryDisplay::SetSelectionInRect(const VDRectF* rect, bool select)
{
    if (!rect)
        return;
    for (const Item& item : m_items)
    {
        const VDRectF& r = item->m_rect;
        if (!(r.x + r.width > rect->x && r.y + r.height > rect->y && rect->x + rect->width > r.x &&
              rect->y + rect->height > r.y))
            continue;
        item->m_bSelected = select;
        Repaint(item);
        // After the match is found, the loop's ++index runs once more before the condition stops
        // the scan, so the match sits at index - 1. For a match at 0, index ends at 1 and entry 0
        // is removed.
        size_t index = 0;
        bool listed = false;
        for (; index < m_selection.GetCount() && !listed; ++index)
            listed = m_selection[index] == item;
        if (!select && listed)
            m_selection.RemoveAt(index - 1);
        else if (select && !listed)
            m_selection.Add(item);
    }
}

// Only the selected items are repainted, because only their highlight colour depends on activity
// (see SelectionColour).
void CGalleryDisplay::SetActive(bool active)
{
    if (m_bActive == active)
        return;
    m_bActive = active;
    for (const Item& item : m_selection)
        Repaint(item);
}

void CGalleryDisplay::RemoveAllItems()
{
    // The selection goes too: its entries would hand out nodes that may be
    // freed after the items were dropped.
    for (const Item& item : m_selection)
        item->m_bSelected = false;
    m_selection.RemoveAll();
    m_items.RemoveAll();
}

// ---- Defaults of the flat display -------------------------------------------

void CGalleryDisplay::GetNodes(CAtlArray<CGalleryNode*>& out, bool filesOnly) const
{
    // With filesOnly, folders and null nodes are skipped. The output is appended to and not
    // cleared first, unlike GetSelectedNodes.
    for (const Item& item : m_items)
        if (!filesOnly || (item->m_pNode && item->m_pNode->kind == GalleryNodeKind::File))
            out.Add(item->m_pNode);
}

void CGalleryDisplay::GetSelectedNodes(CAtlArray<CGalleryNode*>& out) const
{
    out.RemoveAll();
    for (const Item& item : m_selection)
        out.Add(item->m_pNode);
}

// The flat display offers no scroll target (-1), no key or character handling (E_FAIL) and no
// rename target (null). The browse display overrides all of these.
int CGalleryDisplay::GetScrollToSelection(const VDRectF*, const float*, bool)
{
    return -1;
}

HRESULT CGalleryDisplay::OnNavigationKey(int, const VDRectF*, const float*, int*)
{
    return E_FAIL;
}

HRESULT CGalleryDisplay::OnCharacter(wchar_t)
{
    return E_FAIL;
}

CGalleryNode* CGalleryDisplay::GetRenameTarget(VDRectF*)
{
    return nullptr;
}

CGalleryNode* CGalleryDisplay::GetNodeAtPoint(const VDPointF* p)
{
    // Options buttons are not counted here, so a point over the part of a button outside its cell
    // finds no node.
    const Item item = HitTestItem(p, false);
    return item ? item->m_pNode : nullptr;
}

// ---- Hit tests ----------------------------------------------------------------

bool CGalleryDisplay::PtInRect(const VDRectF& r, const VDPointF& p)
{
    // Half-open test: the left and top edges are inside and the right and bottom edges are
    // outside, so two abutting cells never both claim a point.
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

VDRectF CGalleryDisplay::GetOptionsButtonRect(const Item& item) const
{
    if (!item)
        return VDRectF();
    const VDRectF& r = item->m_rect;
    // The button is kOptionsButtonSize square and aligned to the cell's right edge, then moved
    // kOptionsButtonOffsetX to the right and kOptionsButtonOffsetY upward.
    return VDRectF(r.x + r.width - kOptionsButtonSize + kOptionsButtonOffsetX, r.y - kOptionsButtonOffsetY,
                   kOptionsButtonSize, kOptionsButtonSize);
}

VDRectF CGalleryDisplay::GetRenameRect(const Item& item) const
{
    if (!item)
        return VDRectF();
    // The rename box spans the cell's width and starts 2 above the label. Its height is a fixed
    // 36, whatever the label's height.
    return VDRectF(item->m_rect.x, item->m_labelRect.y - 2, item->m_rect.width, 36);
}

bool CGalleryDisplay::PtInOptionsButton(const Item& item, const VDPointF* p) const
{
    return item && p && PtInRect(GetOptionsButtonRect(item), *p);
}

bool CGalleryDisplay::PtInRenameRect(const Item& item, const VDPointF* p) const
{
    return item && p && PtInRect(GetRenameRect(item), *p);
}

CGalleryDisplay::Item CGalleryDisplay::HitTestItem(const VDPointF* p, bool withButtons) const
{
    if (!p)
        return m_pNoItem;
    // The first hit in item order wins. With withButtons set, the options button area also counts.
    // m_pNoItem is the empty answer.
    for (const Item& item : m_items)
        if (PtInRect(item->m_rect, *p) || (withButtons && PtInRect(GetOptionsButtonRect(item), *p)))
            return item;
    return m_pNoItem;
}

CGalleryDisplay::Item CGalleryDisplay::ProbeForItem(const VDPointF* p, bool vertical, bool forward) const
{
    if (!p)
        return m_pNoItem;
    // Probes up to 10 points along one axis, a third of a cell width apart, and returns the first
    // item hit. With a cell width of 90, the probes fall at offsets 0, 30, … 270.
    const float step = forward ? kItemCellWidth / 3 : -kItemCellWidth / 3;
    VDPointF probe = *p;
    for (int i = 0; i < 10; ++i)
    {
        if (Item hit = HitTestItem(&probe, false))
            return hit;
        (vertical ? probe.y : probe.x) += step;
    }
    return m_pNoItem;
}

size_t CGalleryDisplay::FindItemIndex(const Item& item) const
{
    for (size_t i = 0; i < m_items.GetCount(); ++i)
        if (m_items[i] == item)
            return i;
    // Returns 0 both for the first item and for an item that is not in the list.
    return 0;
}

HRESULT CGalleryDisplay::GetItemRect(unsigned index, VDRectF* out) const
{
    if (!out || index >= m_items.GetCount())
        return E_FAIL;
    *out = m_items[index]->m_rect;
    return S_OK;
}

int CGalleryDisplay::GetNodeCategory(CGalleryNode* node) const
{
    // Answers 0 for a null node and for a node that no item shows.
    if (!node)
        return 0;
    for (const Item& item : m_items)
        if (item->m_pNode == node)
            return item->m_category;
    return 0;
}

// ---- Right to left ------------------------------------------------------------

void CGalleryDisplay::SetRightToLeft(bool rtl)
{
    if (rtl == m_bRightToLeft)
        return;
    m_bRightToLeft = rtl;
    // The mirrored copies are rebuilt only when the direction changes. Leaving right-to-left just
    // drops them, and the getters fall back to the shared images.
    m_mirroredIcon.reset();
    m_mirroredExpandWidget.reset();
    if (!rtl)
        return;
    // Each copy is built from the shared image's QImage pixels and then passed through RotateFlip,
    // so the shared image is never altered. A missing or null image leaves the copy empty, and the
    // getter then returns the shared image.
    const auto mirror = [](VDImage* shared, std::unique_ptr<VDImage>& copy)
    {
        QImage* pixels = shared ? shared->GetQImage() : nullptr;
        if (!pixels || pixels->isNull())
            return;
        copy = std::make_unique<VDBitmap>(*pixels);
        copy->RotateFlip(4);
    };
    mirror(m_pIcon, m_mirroredIcon);
    mirror(m_resources ? m_resources->m_pExpandWidget : nullptr, m_mirroredExpandWidget);
}

VDImage* CGalleryDisplay::GetHeaderIcon() const
{
    return m_bRightToLeft && m_mirroredIcon ? m_mirroredIcon.get() : m_pIcon;
}

VDImage* CGalleryDisplay::GetExpandWidget() const
{
    VDImage* shared = m_resources ? m_resources->m_pExpandWidget : nullptr;
    return m_bRightToLeft && m_mirroredExpandWidget ? m_mirroredExpandWidget.get() : shared;
}

// ---- Content ------------------------------------------------------------------

void CGalleryDisplay::UpdateCountText()
{
    // Exactly one item uses string 20. Every other count, zero included, formats string 13, so
    // with the fallback 3 items give "3 items".
    if (m_items.GetCount() == 1)
        m_countText = Text(20, L"1 item");
    else
        m_countText.Format(static_cast<const wchar_t*>(Text(13, L"%d items")), int(m_items.GetCount()));
}

// Files are added before folders, so all files come first in item order. The count text is
// refreshed once, at the end.
void CGalleryDisplay::SetContent(CGalleryFileArray* files, CGalleryActivityList* folders)
{
    RemoveAllItems();
    for (size_t i = 0; files && i < files->GetCount(); ++i)
        m_items.Add(std::make_shared<CItemData>(reinterpret_cast<CGalleryNode*>(files->GetAt(i))));
    for (size_t i = 0; folders && i < folders->GetCount(); ++i)
        m_items.Add(std::make_shared<CItemData>(reinterpret_cast<CGalleryNode*>(folders->GetAt(i))));
    UpdateCountText();
}

void CGalleryDisplay::AddItem(CGalleryNode* node)
{
    // The new item gets no rectangle until the next layout.
    m_items.Add(std::make_shared<CItemData>(node));
    UpdateCountText();
}

// ---- Measuring ------------------------------------------------------------------

VDFont* CGalleryDisplay::NormalFont() const
{
    return m_resources ? m_resources->m_pNormalFont : nullptr;
}

VDFont* CGalleryDisplay::BoldFont() const
{
    return m_resources ? m_resources->m_pBoldFont : nullptr;
}

void CGalleryDisplay::LayoutItem(VDGraphicsContext* gc, const Item& item, const VDPointF* origin)
{
    if (!item || !origin)
        return;
    // The cell starts at kItemCellWidth by kItemBaseHeight, and the label is placed below that
    // base height and the label's top margin.
    item->m_rect = VDRectF(origin->x, origin->y, kItemCellWidth, kItemBaseHeight);
    // An empty title is measured as "M", so its label rect still gets a one-line height. Only a
    // titled item adds the label and its margins to the cell height.
    const CAtlString text = item->m_title.IsEmpty() ? CAtlString(L"M") : item->m_title;
    const VDPointF labelOrigin(origin->x + kLabelMarginLeft, origin->y + kItemBaseHeight + kLabelMarginTop);
    VDRectF label(labelOrigin.x, labelOrigin.y, 0, 0);
    if (gc)
        gc->MeasureString(text, text.GetLength(), NormalFont(), &labelOrigin, &label);
    // Text wider than kLabelWidth is taken to wrap onto exactly two lines, and the width is then
    // always set to kLabelWidth. A title 150 wide and 14 high with a label width of 80 becomes
    // 80×28.
    if (label.width > kLabelWidth)
        label.height *= 2;
    label.width = kLabelWidth;
    item->m_labelRect = label;
    if (!item->m_title.IsEmpty())
        item->m_rect.height += kLabelMarginBottom + kLabelMarginTop + label.height;
}

void CGalleryDisplay::LayoutItemInRow(VDGraphicsContext* gc, const Item& item, const float* rowLeft,
                                      bool stayInRow, float* y, float* x, float* rowHeight)
{
    const VDPointF origin(*x, *y);
    LayoutItem(gc, item, &origin);
    if (item)
        *rowHeight = std::max(*rowHeight, item->m_rect.height);
    // Within a row, x moves one cell plus the column gap and the row keeps its tallest height. An
    // item that ends the row sends x back to rowLeft + kItemsMarginLeft, moves y down by the
    // tallest height (this item included) plus kRowGap, and resets the height.
    if (stayInRow)
        *x += kItemCellWidth + kColumnGap;
    else
    {
        *x = *rowLeft + kItemsMarginLeft;
        *y += *rowHeight + kRowGap;
        *rowHeight = 0;
    }
}

VDRectF CGalleryDisplay::MeasureClipped(VDGraphicsContext* gc, const CAtlString& text, VDFont* font,
                                        VDPointF origin, float maxWidth) const
{
    VDRectF r(origin.x, origin.y, 0, 0);
    // Empty text gives a zero-size rect at the origin without measuring. Without a context the
    // size also stays zero.
    if (text.IsEmpty())
        return r;
    if (gc)
        gc->MeasureString(text, text.GetLength(), font, &origin, &r);
    // Wider text is clamped and its height doubled, following the same two-line rule as item
    // labels.
    if (r.width > maxWidth)
    {
        r.width = maxWidth;
        r.height *= 2;
    }
    return r;
}

void CGalleryDisplay::Layout(VDGraphicsContext* gc, const VDRectF* area, VDSizeF* size)
{
    if (!area)
        return;
    m_layoutWidth = area->width;
    // The text width left over after the header paddings, the icon and the gap between text and
    // icon.
    const float maxWidth =
        area->width - kHeaderPadLeft - kHeaderPadRight - kHeaderIconSize - kHeaderTextIconGap;
    m_titleRect =
        GalleryStrIsEmptyText(m_title)
            ? VDRectF(kHeaderPadLeft, kHeaderPadTop, 0, 0)
            : MeasureClipped(gc, m_title, BoldFont(), VDPointF(kHeaderPadLeft, kHeaderPadTop), maxWidth);
    // The count sits directly under the title, so an empty title puts the count at kHeaderPadTop.
    m_countRect = MeasureClipped(gc, m_countText, NormalFont(),
                                 VDPointF(kHeaderPadLeft, m_titleRect.y + m_titleRect.height), maxWidth);
    float iconX = area->width - kHeaderPadRight - kHeaderIconSize;
    // In right-to-left, both texts are aligned to the right edge with kHeaderPadLeft as margin,
    // and the icon moves to the left, padded by kHeaderPadRight.
    if (m_bRightToLeft)
    {
        m_titleRect.x = area->x + area->width - m_titleRect.width - kHeaderPadLeft;
        m_countRect.x = area->x + area->width - m_countRect.width - kHeaderPadLeft;
        iconX = area->x + kHeaderPadRight;
    }
    m_iconRect = VDRectF(iconX, m_titleRect.y, kHeaderIconSize, kHeaderIconSize);
    // The taller of the text stack and the icon, plus the top and bottom padding. A 20-high title
    // and a 14-high count (34) against a 32 icon give 34 plus the padding.
    m_headerHeight =
        std::max(m_titleRect.height + m_countRect.height, kHeaderIconSize) + kHeaderPadTop + kHeaderPadBottom;
    // Only the width is reported. size->height is left as it was for the subclass to set.
    if (size)
        size->width = area->width;
}

VDRectF CGalleryDisplay::RefreshItem(VDGraphicsContext* gc, CGalleryNode* node)
{
    for (const Item& item : m_items)
    {
        if (item->m_pNode != node)
            continue;
        const VDRectF old = item->m_rect;
        const CGalleryMetadata* metadata = CGalleryNode::GetMetadata(node);
        // Re-reads the first title, so a node that lost its titles gets an empty title and no
        // label.
        item->m_title = metadata && metadata->GetTitles() && metadata->GetTitles()->GetCount() > 0
                            ? CAtlString(metadata->GetTitles()->Get(nullptr))
                            : CAtlString();
        const VDPointF origin(old.x, old.y);
        LayoutItem(gc, item, &origin);
        // Returns the old position and width with the taller of the old and new heights, so one
        // invalidation covers both the old and the new extent. The rect is empty when no item
        // shows the node.
        return VDRectF(old.x, old.y, old.width, std::max(old.height, item->m_rect.height));
    }
    return VDRectF();
}

// ---- Painting -------------------------------------------------------------------

namespace
{
// The thumbnail frame is kFrameWidth by kFrameHeight, centred across the cell and
// kThumbnailMarginTop below its top.
constexpr float kFrameWidth = 82, kFrameHeight = 78, kThumbnailMarginTop = 3;
constexpr float kOverlaySize = 18;
} // namespace

VDColor CGalleryDisplay::SelectionColour() const
{
    // Without resources, fixed fallback colours are used. With them, the highlight colour is used
    // while active and the grey highlight otherwise.
    if (!m_resources)
        return VDColor(m_bActive ? 0xFF316AC5u : 0xFFC0C0C0u);
    return m_bActive ? m_resources->m_clrHighlight : m_resources->m_clrGreyHighlight;
}

void CGalleryDisplay::DrawLabelText(VDGraphicsContext* gc, const CAtlString* text, const VDRectF* rect,
                                    VDFont* font, VDBrush* brush, bool wrap, bool centred)
{
    if (!gc || !text || !rect || !font)
        return;
    VDStringFormat format;
    // Without wrap, extra format flags are set. centred picks alignment 1 over 0, and trimming is
    // always applied.
    if (!wrap)
        format.SetFormatFlags(0x3000);
    format.SetAlignment(centred ? 1 : 0);
    format.SetTrimming(3);
    gc->DrawStringTrimmed(*text, -1, font, rect, &format, brush);
}

void CGalleryDisplay::PaintHeader(VDGraphicsContext* gc, const VDRectF* headerRect)
{
    // Uses the rectangles set by Layout, so Layout must run first. The title is bold and the count
    // normal, both black on white.
    if (!gc || !headerRect)
        return;
    VDSolidBrush white(VDColor(0xFFFFFFFFu));
    gc->FillRectangle(&white, *headerRect);
    if (VDImage* icon = GetHeaderIcon())
        gc->DrawImage(icon, m_iconRect);
    VDSolidBrush black(VDColor(0xFF000000u));
    if (!m_title.IsEmpty())
        DrawLabelText(gc, &m_title, &m_titleRect, BoldFont(), &black, true, false);
    if (!m_countText.IsEmpty())
        DrawLabelText(gc, &m_countText, &m_countRect, NormalFont(), &black, true, false);
}

void CGalleryDisplay::PaintItemSelection(VDGraphicsContext* gc, const Item& item, int parts)
{
    const VDRectF& r = item->m_rect;
    // Part 1 is the fill and outline drawn behind the item. Part 2 is the options button gradient
    // drawn over it. Any other value draws nothing.
    if (parts == 1)
    {
        const VDColor colour = SelectionColour();
        // Keeps the selection colour's RGB and sets its alpha to 0x3C, giving a translucent tint.
        // The fill is inset 1 at top and left and 3 smaller, so it ends inside the dashed outline.
        VDSolidBrush fill(VDColor((colour.argb & 0x00FFFFFFu) | 0x3C000000u));
        gc->FillRectangle(&fill, VDRectF(r.x + 1, r.y + 1, r.width - 3, r.height - 3));
        VDPen pen(colour, 1.0f, false);
        pen.SetDashStyle(2);
        gc->DrawRectangle(&pen, VDRectF(r.x, r.y, r.width - 1, r.height - 1));
    }
    else if (parts == 2)
    {
        // The button face of the desktop, as the resources hold it.
        const VDColor face(((m_resources ? m_resources->m_clrFace : VDColor(0xFFECE9D8u)).argb) |
                           0xFF000000u);
        const VDRectF button = GetOptionsButtonRect(item);
        PaintGradientRect(gc, face, VDPointF(button.x, button.y), int(button.width), true);
    }
}

void CGalleryDisplay::PaintItemLabel(VDGraphicsContext* gc, const Item& item)
{
    VDSolidBrush text(m_resources ? m_resources->m_clrText : VDColor(0xFF000000u));
    DrawLabelText(gc, &item->m_title, &item->m_labelRect, NormalFont(), &text, true, true);
}

VDImage* CGalleryDisplay::GetItemThumbnail(const Item& item)
{
    // Files ask the resources for their own thumbnail. Folders, null nodes and files without one
    // get the fallback thumbnail. Without resources the answer is null.
    if (!m_resources)
        return nullptr;
    if (item->m_pNode && item->m_pNode->kind == GalleryNodeKind::File)
        if (VDImage* thumbnail = m_resources->GetThumbnail(item->m_pNode))
            return thumbnail;
    return m_resources->m_pFallbackThumbnail;
}

void CGalleryDisplay::PaintItemThumbnail(VDGraphicsContext* gc, const VDRectF* frame, const Item& item)
{
    VDImage* image = GetItemThumbnail(item);
    VDImage *backdrop = nullptr, *mask = nullptr;
    if (m_resources)
    {
        // Each backdrop kind from 1 to 4 pairs a backdrop image with its mask.
        switch (item->m_backdropKind)
        {
        case 1:
            backdrop = m_resources->m_pDogEarBackdrop, mask = m_resources->m_pDogEarBackdropMask;
            break;
        case 2:
            backdrop = m_resources->m_pTemplateBackdrop, mask = m_resources->m_pTemplateBackdropMask;
            break;
        case 3:
            backdrop = m_resources->m_pMovieBarsBackdrop, mask = m_resources->m_pMovieBarsBackdropMask;
            break;
        case 4:
            backdrop = m_resources->m_pCoilBindingBackdrop, mask = m_resources->m_pCoilBindingBackdropMask;
            break;
        default:
            break;
        }
    }
    // Kinds 1 to 4 hand the drawing to the resources' DrawOnBackdrop and get no outline. Other
    // kinds draw the image straight into the frame and add a light-grey outline.
    if (item->m_backdropKind >= 1 && item->m_backdropKind <= 4)
    {
        m_resources->DrawOnBackdrop(gc, *frame, image, backdrop, mask);
        return;
    }
    if (image) // images stay null until the resources load them: nothing to draw
        gc->DrawImage(image, *frame);
    VDPen outline(VDColor(0xFFE5E5E5u), 1.0f, false);
    gc->DrawRectangle(&outline, *frame);
}

void CGalleryDisplay::PaintItemOverlays(VDGraphicsContext* gc, const VDRectF* frame, const Item& item)
{
    if (!m_resources)
        return;
    const auto draw = [gc](VDImage* image, float x, float y)
    {
        if (image)
            gc->DrawImage(image, VDRectF(x, y, kOverlaySize, kOverlaySize));
    };
    // Flash goes at the top-left corner. Sound goes at the bottom-left, moved one overlay width to
    // the right when a link overlay is present: for a frame at x = 10 it sits at 10, or at 28 with
    // a link.
    if (item->m_bFlash)
        draw(m_resources->m_pCircleFOverlay, frame->x, frame->y);
    if (item->m_bSound)
        draw(m_resources->m_pSpeakerOverlay, frame->x + (item->m_linkKind != 0 ? kOverlaySize : 0),
             frame->y + frame->height - kOverlaySize);
    if (item->m_linkKind != 0)
    {
        // Link kind 1 takes the page overlay and kind 3 the shortcut overlay. Any other non-zero
        // kind takes the web overlay, at the bottom-right corner.
        VDImage* overlay = item->m_linkKind == 1   ? m_resources->m_pLinkPageOverlay
                           : item->m_linkKind == 3 ? m_resources->m_pLinkShortcutOverlay
                                                   : m_resources->m_pLinkWebOverlay;
        draw(overlay, frame->x + frame->width - kOverlaySize, frame->y + frame->height - kOverlaySize);
    }
}

void CGalleryDisplay::PaintFolderPreview(VDGraphicsContext* gc, const VDRectF* frame, CGalleryNode* folder)
{
    if (!m_resources)
        return;
    // The folder backdrop fills a 68×68 picture inset 7 and 5 into the frame. Only activity nodes
    // get thumbnails on top of it.
    const VDRectF picture(frame->x + 7, frame->y + 5, 68, 68);
    if (m_resources->m_pFolderBackdrop)
        gc->DrawImage(m_resources->m_pFolderBackdrop, picture);
    if (!folder || folder->kind != GalleryNodeKind::Activity)
        return;
    const CGalleryFileArray* files = reinterpret_cast<CGalleryActivity*>(folder)->GetFiles();
    const size_t n = files ? files->GetCount() : 0;
    // Picks up to four files: the first, the last and the two around the middle. Six files give h
    // = 3 and indices 0, 5, 2, 3.
    const size_t h = n / 2;
    CAtlArray<size_t> chosen;
    if (n >= 1)
        chosen.Add(0);
    if (n >= 2)
        chosen.Add(n - 1);
    if (n >= 3)
        chosen.Add(h - 1);
    if (n >= 4)
        chosen.Add(h);
    const VDPointF cells[] = {{picture.x + 7, picture.y + 9},
                              {picture.x + 37, picture.y + 9},
                              {picture.x + 7, picture.y + 37},
                              {picture.x + 37, picture.y + 37}};
    // The cell advances only when a thumbnail is drawn, so missing thumbnails leave no gaps. The
    // cells fill top-left, top-right, bottom-left, bottom-right.
    size_t cell = 0;
    for (size_t index : chosen)
    {
        VDImage* thumbnail = m_resources->GetThumbnail(reinterpret_cast<CGalleryNode*>(files->GetAt(index)));
        if (!thumbnail)
            continue;
        gc->DrawImage(thumbnail, VDRectF(cells[cell].x, cells[cell].y, 26, 25));
        ++cell;
    }
}

void CGalleryDisplay::PaintItem(const Item& item, VDGraphicsContext* gc)
{
    if (!item || !gc)
        return;
    // Paints in layers: the selection tint, then the label, then the thumbnail with its overlays
    // (or the folder preview for any node that is not a file), then the options button gradient
    // over everything for selected items.
    if (item->m_bSelected)
        PaintItemSelection(gc, item, 1);
    if (!item->m_title.IsEmpty())
        PaintItemLabel(gc, item);
    const VDRectF& r = item->m_rect;
    const VDRectF frame(r.x + (r.width - kFrameWidth) / 2, r.y + kThumbnailMarginTop, kFrameWidth,
                        kFrameHeight);
    if (item->m_pNode && item->m_pNode->kind == GalleryNodeKind::File)
    {
        PaintItemThumbnail(gc, &frame, item);
        PaintItemOverlays(gc, &frame, item);
    }
    else
        PaintFolderPreview(gc, &frame, item->m_pNode);
    if (item->m_bSelected)
        PaintItemSelection(gc, item, 2);
}
