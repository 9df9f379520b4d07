// The browse display: a folder's items grouped under six category headings
// that can be collapsed. The gallery core walks one in display order to find
// a node's neighbours (EnumerateNodes).
#pragma once

#include "gallery/services/GalleryDisplay.h"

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
