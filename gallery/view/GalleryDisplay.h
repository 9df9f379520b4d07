// The view model of one gallery pane: the items it shows (one per gallery
// node), their cells, the selection, the header texts and the marquee. It
// reaches its host window only through IGalleryDisplayWnd; with no window
// attached it makes no callbacks at all.
#pragma once

#include "drawing/VDTypes.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <memory>

struct CGalleryNode;
struct CGalleryFileArray;
struct CGalleryActivityList;
class CGalleryDisplayResources;
class VDBrush;
class VDFont;
class VDGraphicsContext;
class VDImage;

struct VDSizeF
{
    float width = 0;
    float height = 0;
};

// The category of an item, the heading it is listed under.
enum eGalleryItemCategory
{
    eCategoryNone = 0,
    eCategoryFolders = 1,
    eCategoryPictures = 2,
    eCategoryInteractive = 3,
    eCategoryLessonFiles = 4,
    eCategoryLessonActivities = 5,
    eCategoryWebsites = 6,
};

// The navigation keys of OnNavigationKey.
enum eGalleryDisplayKey
{
    eKeyLeft = 0,
    eKeyRight = 1,
    eKeyUp = 2,
    eKeyDown = 3,
    eKeyPageUp = 6,
    eKeyPageDown = 7,
    eKeyHome = 10,
    eKeyEnd = 11,
};

// Layout metrics of the view, in drawing-context units.
constexpr float kItemCellWidth = 100;
constexpr float kOptionsButtonOffsetX = 2, kOptionsButtonOffsetY = 2;
constexpr float kOptionsButtonSize = 18;
constexpr float kItemRepaintMargin = 5;
constexpr float kItemBaseHeight = 84; // 3 + 78 frame + 3
constexpr float kLabelMarginLeft = 3, kLabelMarginTop = 0, kLabelMarginBottom = 3;
constexpr float kLabelWidth = 94;
constexpr float kColumnGap = 7, kRowGap = 5;
constexpr float kItemsMarginLeft = 5, kItemsMarginTop = 7, kItemsMarginRight = 5, kItemsMarginBottom = 7;
constexpr float kHeadingHeight = 26, kHeadingMarginTop = 1, kHeadingMarginBottom = 0;
constexpr float kHeadingPadLeft = 3, kHeadingPadTop = 9, kHeadingPadRight = 3, kHeadingPadBottom = 2;
constexpr float kExpandWidgetSize = 11, kExpandWidgetGap = 0;
constexpr float kHeaderPadLeft = 5, kHeaderPadTop = 3, kHeaderPadRight = 3, kHeaderPadBottom = 3;
constexpr float kHeaderIconSize = 48, kHeaderTextIconGap = 5;

// The host window of a display. (The gallery model still declares an unused
// placeholder of the same name, so this one lives in a namespace until that
// goes.)
namespace GalleryView
{
class IGalleryDisplayWnd
{
public:
    virtual ~IGalleryDisplayWnd() = default;
    virtual void InvalidateRect(VDRectF rect) = 0;
    virtual void OpenNode(CGalleryNode* node) = 0;
    virtual void ActivateNode(CGalleryNode* node) = 0;
    virtual void ShowContextMenu(const VDPointF* point, CGalleryNode* node) = 0;
    virtual void OnItemSelectionChanged(CGalleryNode* node) = 0;
    virtual void BeginRename(CGalleryNode* node, const VDRectF* rect) = 0;
    virtual void OnCategoryToggled() {}
};
} // namespace GalleryView

class CGalleryDisplay
{
public:
    using IGalleryDisplayWnd = GalleryView::IGalleryDisplayWnd;

    class CItemData
    {
    public:
        // Title in the gallery language and category from the node; a null
        // node gives an item without one.
        explicit CItemData(CGalleryNode* node);
        // Every field but the cell, which starts empty.
        CItemData(const CItemData& other);
        CItemData& operator=(const CItemData&) = delete;

        VDRectF m_rect;
        VDRectF m_labelRect;
        CAtlString m_title;
        CGalleryNode* m_pNode = nullptr;
        bool m_bSelected = false;
        int m_category = eCategoryNone;
        // What the item's format says; all clear without a metadata record.
        int m_backdropKind = 0; // 1 page, 2 template, 3 video, 4 lesson
        int m_linkKind = 0;     // 1 page, 2 web, 3 shortcut
        bool m_bFlash = false;
        bool m_bSound = false;
    };
    using Item = std::shared_ptr<CItemData>;

    // resources: texts of the count line (null: the gallery's display texts).
    CGalleryDisplay(const CAtlString& title, VDImage* icon, CGalleryDisplayResources* resources = nullptr);
    virtual ~CGalleryDisplay();
    CGalleryDisplay(const CGalleryDisplay&) = delete;
    CGalleryDisplay& operator=(const CGalleryDisplay&) = delete;

    // ---- Virtual operations ---------------------------------------------
    // Appends the item nodes (only files with filesOnly), out not emptied.
    virtual void GetNodes(CAtlArray<CGalleryNode*>& out, bool filesOnly) const;
    // Empties out, then the selected nodes in selection order.
    virtual void GetSelectedNodes(CAtlArray<CGalleryNode*>& out) const;
    virtual void SelectAll();
    virtual void ClearSelection();
    virtual void SetWindow(IGalleryDisplayWnd* window) { m_pWnd = window; }
    virtual int GetScrollToSelection(const VDRectF* view, const float* contentHeight, bool alignTop);
    virtual HRESULT OnNavigationKey(int key, const VDRectF* view, const float* contentHeight, int* newScroll);
    virtual HRESULT OnCharacter(wchar_t ch);
    // Empties the items and the selection (no callbacks).
    virtual void RemoveAllItems();
    virtual void SetActive(bool active);
    virtual CGalleryNode* GetRenameTarget(VDRectF* rect);
    virtual CGalleryNode* GetNodeAtPoint(const VDPointF* p);
    // The header (title, count line, icon); size.width = area width.
    virtual void Layout(VDGraphicsContext* gc, const VDRectF* area, VDSizeF* size);
    // Re-measures the first item of the node at its old place; the area to
    // repaint, empty when no item shows the node.
    virtual VDRectF RefreshItem(VDGraphicsContext* gc, CGalleryNode* node);

    // ---- Measuring ------------------------------------------------------------
    void LayoutItem(VDGraphicsContext* gc, const Item& item, const VDPointF* origin);
    void LayoutItemInRow(VDGraphicsContext* gc, const Item& item, const float* rowLeft, bool stayInRow,
                         float* y, float* x, float* rowHeight);
    // ---- Painting -------------------------------------------------------------
    void PaintHeader(VDGraphicsContext* gc, const VDRectF* headerRect);
    void PaintItem(const Item& item, VDGraphicsContext* gc);
    void PaintItemSelection(VDGraphicsContext* gc, const Item& item, int parts);
    void PaintItemLabel(VDGraphicsContext* gc, const Item& item);
    void PaintItemThumbnail(VDGraphicsContext* gc, const VDRectF* frame, const Item& item);
    void PaintItemOverlays(VDGraphicsContext* gc, const VDRectF* frame, const Item& item);
    void PaintFolderPreview(VDGraphicsContext* gc, const VDRectF* frame, CGalleryNode* folder);
    VDImage* GetItemThumbnail(const Item& item);
    static void DrawLabelText(VDGraphicsContext* gc, const CAtlString* text, const VDRectF* rect,
                              VDFont* font, VDBrush* brush, bool wrap, bool centred);
    // The selection colour: highlight while active, grey otherwise.
    VDColor SelectionColour() const;

    float GetHeaderHeight() const { return m_headerHeight; }
    const VDRectF& GetTitleRect() const { return m_titleRect; }
    const VDRectF& GetCountRect() const { return m_countRect; }
    const VDRectF& GetIconRect() const { return m_iconRect; }

    // ---- Selection ---------------------------------------------------------
    void SelectItemEx(const Item& item, bool exclusive, bool extend);
    HRESULT SelectNode(CGalleryNode* node, bool exclusive);
    // Each listed node once: S_OK when one was selected.
    HRESULT SelectNodes(const CAtlArray<CGalleryNode*>& nodes);
    void SetSelectionInRect(const VDRectF* rect, bool select);

    // ---- Hit tests and lookups ---------------------------------------------
    Item HitTestItem(const VDPointF* p, bool withButtons) const;
    VDRectF GetOptionsButtonRect(const Item& item) const;
    VDRectF GetRenameRect(const Item& item) const;
    bool PtInOptionsButton(const Item& item, const VDPointF* p) const;
    bool PtInRenameRect(const Item& item, const VDPointF* p) const;
    Item ProbeForItem(const VDPointF* p, bool vertical, bool forward) const;
    // 0 also for an item that is not listed.
    size_t FindItemIndex(const Item& item) const;
    HRESULT GetItemRect(unsigned index, VDRectF* out) const;
    int GetNodeCategory(CGalleryNode* node) const;
    bool IsMarqueeActive() const { return m_bMarquee; }
    // Mirrors the display's own copies of the header icon and expand widget
    // when the flag changes; the shared images are never touched.
    void SetRightToLeft(bool rtl);
    bool IsRightToLeft() const { return m_bRightToLeft; }
    VDImage* GetHeaderIcon() const;
    VDImage* GetExpandWidget() const;

    // ---- Content -----------------------------------------------------------
    // The items of the files, then of the folders; the count text.
    void SetContent(CGalleryFileArray* files, CGalleryActivityList* folders);
    void AddItem(CGalleryNode* node);
    const CAtlArray<Item>& GetItems() const { return m_items; }
    const CAtlArray<Item>& GetSelection() const { return m_selection; }
    const CAtlString& GetTitle() const { return m_title; }
    const CAtlString& GetCountText() const { return m_countText; }

    // A point in a half-open rectangle.
    static bool PtInRect(const VDRectF& r, const VDPointF& p);

protected:
    void Select(const Item& item);
    void Deselect(const Item& item);
    void Repaint(const Item& item);
    void Invalidate(const VDRectF& rect);
    CAtlString Text(int id, const wchar_t* fallback) const;
    void UpdateCountText();
    VDFont* NormalFont() const;
    VDFont* BoldFont() const;
    // The text measured from the origin, clipped to maxWidth with a doubled
    // height when wider.
    VDRectF MeasureClipped(VDGraphicsContext* gc, const CAtlString& text, VDFont* font, VDPointF origin,
                           float maxWidth) const;

    Item m_pNoItem;
    CAtlArray<Item> m_items;
    CAtlArray<Item> m_selection;
    VDImage* m_pIcon = nullptr;
    CAtlString m_title;
    CAtlString m_countText;
    IGalleryDisplayWnd* m_pWnd = nullptr;
    CGalleryDisplayResources* m_resources = nullptr;
    float m_headerHeight = 0;
    float m_layoutWidth = 0;
    VDRectF m_titleRect;
    VDRectF m_countRect;
    VDRectF m_iconRect;
    bool m_bActive = false;
    bool m_bMarquee = false;
    VDPointF m_marqueeAnchor;
    VDRectF m_marqueeRect;
    bool m_bRightToLeft = false;
    std::unique_ptr<VDImage> m_mirroredIcon;
    std::unique_ptr<VDImage> m_mirroredExpandWidget;
};
