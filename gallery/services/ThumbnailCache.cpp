// The thumbnail cache of the display resources: least recently used first,
// looked up from the newest entry.
#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryNode.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/services/GalleryDisplayResources.h"
#include "gallery/services/PagePreview.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>

// Releases only the stamp; the cached image is freed by DropEntryAt.
CThumbnailCacheItem::~CThumbnailCacheItem()
{
    GalleryFileTime::Destroy(&stamp);
}

namespace
{

bool Matches(const CThumbnailCacheItem& item, uint32_t key, const wchar_t* identifier)
{
    // The hash is a quick filter; the full identifier is still compared, because different
    // identifiers can share a hash.
    return item.key == key && std::wcscmp(static_cast<const wchar_t*>(item.identifier), identifier) == 0;
}

// The item file's time; the current time when it cannot be examined.
GalleryFileTime* FileTimeOf(const CGalleryNode* node)
{
    GalleryFileTime* time = nullptr;
    // Returns null when no time object can be created. For nodes that are not files, the time is
    // left as Create made it.
    if (FAILED(GalleryFileTime::Create(&time)))
        return nullptr;
    if (node->kind == GalleryNodeKind::File)
    {
        CVeltraFilePath path;
        reinterpret_cast<const CGalleryFile*>(node)->GetFilePath(path);
        time->FromFile(path);
    }
    return time;
}

// The preview centred on a white cell of the thumbnail size, or null.
VDBitmap* MakeThumbnail(const CGalleryNode* node)
{
    // Only file nodes get a thumbnail. The caller owns the bitmap, which is null when the preview
    // or the allocation fails.
    if (node->kind != GalleryNodeKind::File)
        return nullptr;
    CVeltraFilePath path;
    reinterpret_cast<const CGalleryFile*>(node)->GetFilePath(path);
    VDImage* preview = CreatePagePreview(path, false, 1.0f);
    if (!preview)
        return nullptr;
    const unsigned w = unsigned(g_thumbnailCellSize.width), h = unsigned(g_thumbnailCellSize.height);
    VDBitmap* bitmap = new (std::nothrow) VDBitmap(int(w), int(h));
    if (bitmap)
    {
        VDGraphicsContext context(bitmap);
        VDSolidBrush white(VDColor(0xFFFFFFFFu));
        context.FillRectangle(&white, VDRectF(0, 0, float(w + 1), float(h + 1)));
        context.SetSmoothingMode(2);
        const unsigned pw = unsigned(preview->GetWidth()), ph = unsigned(preview->GetHeight());
        if (pw != 0 && ph != 0)
        {
            // Scales the preview to fit inside the cell while keeping its aspect ratio. Example: a
            // 400x200 preview in a 100x80 cell gives sw=160, clamped to 100, and sh=50, so it is
            // drawn at (0,15) with size 100x50.
            unsigned sw = pw * h / ph, sh = ph * w / pw;
            if (sw > w)
                sw = w;
            if (sh > h)
                sh = h;
            context.DrawImage(preview,
                              VDRectF(0.5f * float(w - sw), 0.5f * float(h - sh), float(sw), float(sh)));
        }
    }
    // The preview is freed on every path after it was created, whether or not a bitmap was made.
    delete preview;
    return bitmap;
}

} // namespace

bool CGalleryDisplayResources::IsContentCreatorMode() const
{
    // A set m_contentCreatorFlag overrides the gallery-wide setting.
    return m_contentCreatorFlag ? m_contentCreatorFlag() : CGallery::IsContentCreatorToolsEnabled();
}

void CGalleryDisplayResources::DropEntryAt(size_t index)
{
    // Copying the shared pointer keeps the entry alive after it leaves the array. The fallback
    // thumbnail is not deleted, because other entries may share it.
    std::shared_ptr<CThumbnailCacheItem> item = m_thumbnailCache[index];
    m_thumbnailCache.RemoveAt(index);
    if (item)
    {
        if (item->image != m_pFallbackThumbnail)
            delete item->image;
        item->image = nullptr;
    }
}

VDImage* CGalleryDisplayResources::GetThumbnail(const CGalleryNode* node)
{
    if (!node)
        return nullptr;
    const wchar_t* identifier = CGalleryNode::GetIdentifier(node);
    const uint32_t key = GalleryHashString(identifier);
    const bool creatorMode = IsContentCreatorMode();
    GalleryFileTime* fileTime = nullptr; // read once, on the first match
    for (size_t i = m_thumbnailCache.GetCount(); i-- > 0;)
    {
        const std::shared_ptr<CThumbnailCacheItem>& item = m_thumbnailCache[i];
        if (!item || !Matches(*item, key, identifier))
            continue;
        // In creator mode, an entry whose stamp is older than the item file is skipped. Such an
        // entry stays in the cache until eviction or RemoveThumbnail takes it out.
        if (creatorMode && item->stamp)
        {
            // The file time is read at most once per lookup, and only when a matching entry has a
            // stamp.
            if (!fileTime)
                fileTime = FileTimeOf(node);
            if (GalleryFileTime::Compare(fileTime, item->stamp) == 1)
                continue; // the file changed after this thumbnail was made
        }
        GalleryFileTime::Destroy(&fileTime);
        VDImage* image = item->image;
        // To the end, the others moving up one place.
        std::rotate(m_thumbnailCache.begin() + i, m_thumbnailCache.begin() + i + 1, m_thumbnailCache.end());
        return image;
    }
    GalleryFileTime::Destroy(&fileTime);

    VDBitmap* bitmap = MakeThumbnail(node);
    if (!bitmap)
        return nullptr;
    std::shared_ptr<CThumbnailCacheItem> item(new (std::nothrow) CThumbnailCacheItem());
    if (!item)
    {
        delete bitmap;
        return nullptr;
    }
    item->key = key;
    item->identifier = identifier;
    item->image = bitmap;
    // Only entries made in creator mode get a stamp, so entries made outside it are never rejected
    // as stale.
    if (creatorMode)
        GalleryFileTime::Create(&item->stamp);
    m_thumbnailCache.Add(item);
    // After an insert the cache holds at most kThumbnailCacheLimit entries; index 0 is the least
    // recently used entry.
    if (m_thumbnailCache.GetCount() > kThumbnailCacheLimit)
        DropEntryAt(0);
    return bitmap;
}

// Removes only the newest entry for the node; any older entries for the same node remain.
void CGalleryDisplayResources::RemoveThumbnail(const CGalleryNode* node)
{
    if (!node)
        return;
    const wchar_t* identifier = CGalleryNode::GetIdentifier(node);
    const uint32_t key = GalleryHashString(identifier);
    for (size_t i = m_thumbnailCache.GetCount(); i-- > 0;)
    {
        if (m_thumbnailCache[i] && Matches(*m_thumbnailCache[i], key, identifier))
        {
            DropEntryAt(i);
            return;
        }
    }
}

// Recurses through all descendant activities, clearing the thumbnails of every file found on the
// way.
void CGalleryDisplayResources::RemoveThumbnails(const CGalleryActivity* activity)
{
    if (!activity)
        return;
    if (const CGalleryFileArray* files = activity->GetFiles())
        for (size_t i = 0; i < files->GetCount(); ++i)
            RemoveThumbnail(reinterpret_cast<const CGalleryNode*>(files->GetAt(i)));
    if (const CGalleryActivityList* children = activity->GetChildActivities())
        for (size_t i = 0; i < children->GetCount(); ++i)
            RemoveThumbnails(children->GetAt(i));
}
