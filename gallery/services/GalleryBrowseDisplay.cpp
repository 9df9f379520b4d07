/*
 * Builds the six category headings in a fixed order, which is also their display order, and
 * relates items to them by kind. GetItemCategory resolves an item through FindCategoryIndex, a
 * linear search; SelectAll uses it to skip collapsed headings, while EnumerateNodes walks the
 * headings and items directly.
 */
#include "gallery/services/GalleryBrowseDisplay.h"

CGalleryBrowseDisplay::CGalleryBrowseDisplay(const CAtlString& title, VDImage* icon,
                                             CGalleryDisplayResources* resources)
    : CGalleryDisplay(title, icon, resources)
{
    // Text ids 14 to 19 sit where the same English titles stand in the display resources' text
    // table.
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

int CGalleryBrowseDisplay::FindCategoryIndex(int kind) const
{
    for (size_t i = 0; i < m_categories.GetCount(); ++i)
        if (m_categories[i]->m_kind == kind)
            return int(i);
    return -1;
}

CGalleryBrowseDisplay::Category CGalleryBrowseDisplay::GetItemCategory(const Item& item) const
{
    // A null item and a kind with no heading both yield m_pNoCategory.
    if (!item)
        return m_pNoCategory;
    const int index = FindCategoryIndex(item->m_category);
    return index < 0 ? m_pNoCategory : m_categories[size_t(index)];
}

void CGalleryBrowseDisplay::SelectAll()
{
    m_selection.RemoveAll();
    for (const Item& item : m_items)
    {
        const Category category = GetItemCategory(item);
        // Items without a heading are still selected; only collapsed headings are skipped.
        if (category && category->m_bCollapsed)
            continue;
        item->m_bSelected = true;
        m_selection.Add(item);
        Repaint(item);
    }
}

int CGalleryBrowseDisplay::EnumerateNodes(void* context,
                                          int (*visit)(void* context, CGalleryNode* node)) const
{
    if (!visit)
        return 0;
    // An item whose kind matches no heading is never visited.
    for (const Category& category : m_categories)
        for (const Item& item : m_items)
            if (item->m_category == category->m_kind)
                if (const int answer = visit(context, item->m_pNode))
                    return answer;
    return 0;
}
