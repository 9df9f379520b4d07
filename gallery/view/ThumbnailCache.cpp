// The thumbnail cache of the display resources: least recently used first,
// looked up from the newest entry.
#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryNode.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/view/GalleryDisplayResources.h"
#include "gallery/view/PagePreview.h"

#include <cstring>
#include <cwchar>
#include <new>

CThumbnailCacheItem::~CThumbnailCacheItem()
{
    GalleryFileTime::Destroy(&stamp);
}

namespace
{

// Compares the cheap hash first and the identifier text only when the hashes agree, so two
// identifiers that collide on a key are still told apart.
bool Matches(const CThumbnailCacheItem& item, uint32_t key, const wchar_t* identifier)
{
    return item.key == key && std::wcscmp(static_cast<const wchar_t*>(item.identifier), identifier) == 0;
}

// The item file's time; the current time when it cannot be examined.
GalleryFileTime* FileTimeOf(const CGalleryNode* node)
{
    GalleryFileTime* time = nullptr;
    if (FAILED(GalleryFileTime::Create(&time)))
        return nullptr;
    // Only file nodes have a path to examine; for any other kind the freshly created time is
    // returned as it is. The caller owns the result and frees it with GalleryFileTime::Destroy, as
    // GetThumbnail does.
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
    // Only file nodes have a preview to read; any other kind gets no thumbnail, and GetThumbnail
    // then returns null without caching anything.
    if (node->kind != GalleryNodeKind::File)
        return nullptr;
    CVeltraFilePath path;
    reinterpret_cast<const CGalleryFile*>(node)->GetFilePath(path);
    const unsigned w = unsigned(g_thumbnailCellSize.width), h = unsigned(g_thumbnailCellSize.height);
    VDImage* preview = ReadPagePreview(path, VDImageUse::Page());
    if (!preview)
        return nullptr;
    VDBitmap* bitmap = new (std::nothrow) VDBitmap(int(w), int(h));
    if (bitmap)
    {
        VDGraphicsContext context(bitmap);
        VDSolidBrush white(VDColor(0xFFFFFFFFu));
        // The whole cell is filled white before drawing, so the bands left beside a preview of
        // another aspect ratio stay white.
        context.FillRectangle(&white, VDRectF(0, 0, float(w + 1), float(h + 1)));
        context.SetSmoothingMode(2);
        const unsigned pw = unsigned(preview->GetWidth()), ph = unsigned(preview->GetHeight());
        // A preview with a zero side would divide by zero below; the cell is then left plain
        // white.
        if (pw != 0 && ph != 0)
        {
            // sw is the width that fits the full height and sh the height that fits the full
            // width; clipping one keeps the aspect. Example: a 100 x 100 cell and a 300 x 225
            // preview give sw = 133 and sh = 75, and sw is clipped to 100. The result is a 100 x
            // 75 picture placed 12.5 pixels from the top.
            unsigned sw = pw * h / ph, sh = ph * w / pw;
            if (sw > w)
                sw = w;
            if (sh > h)
                sh = h;
            const VDRectF cell(0.5f * float(w - sw), 0.5f * float(h - sh), float(sw), float(sh));
            // Brought to the drawn size by area averaging first: drawn scaled,
            // the picture would only be sampled bilinearly, which loses and
            // aliases detail when it is several times the cell.
            const QImage* picture = preview->GetQImage();
            // Scaling is skipped when the preview already has the drawn size, or when a side
            // truncated to zero; the preview is then drawn as is.
            if (picture && (sw != pw || sh != ph) && sw != 0 && sh != 0)
            {
                VDImage scaled(
                    picture->scaled(int(sw), int(sh), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                context.DrawImage(&scaled, cell);
            }
            else
            {
                context.DrawImage(preview, cell);
            }
        }
    }
    // The preview is deleted whether or not the bitmap could be allocated; a failed allocation
    // returns null.
    delete preview;
    return bitmap;
}

} // namespace

bool CGalleryDisplayResources::IsContentCreatorMode() const
{
    // A flag function set on the object, as the benchmarks set one returning false, overrides the
    // gallery-wide setting.
    return m_contentCreatorFlag ? m_contentCreatorFlag() : CGallery::IsContentCreatorToolsEnabled();
}

void CGalleryDisplayResources::DropEntry(CThumbnailCacheList::iterator entry)
{
    // Remove also repoints the key's index to the next newest entry with that key, so
    // NewestWithKey stays right after the drop.
    std::shared_ptr<CThumbnailCacheItem> item = m_thumbnailCache.Remove(entry);
    if (item)
    {
        // The fallback thumbnail is held by the resources object itself, so it is never deleted
        // together with an entry.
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
    // Stamps are checked only in content-creator mode; outside it any matching entry is used,
    // whatever its age.
    const bool creatorMode = IsContentCreatorMode();
    GalleryFileTime* fileTime = nullptr; // read once, on the first match
    // The newest entry with the key answers at once when it is the node's and
    // current; otherwise the walk from the newest entry decides.
    auto found = m_thumbnailCache.NewestWithKey(key);
    if (found != m_thumbnailCache.end() && !Matches(**found, key, identifier))
        found = m_thumbnailCache.end();
    // Entries made outside content-creator mode have no stamp and are taken without a time check.
    if (found != m_thumbnailCache.end() && creatorMode && (*found)->stamp)
    {
        fileTime = FileTimeOf(node);
        if (GalleryFileTime::Compare(fileTime, (*found)->stamp) == 1)
        {
            // The file changed after this thumbnail was made: look at the
            // older entries of the node, newest first.
            auto stale = found;
            found = m_thumbnailCache.end();
            // Walks back from the stale entry, which is skipped because --it runs first. An entry
            // found here was made after the file changed, so it is reused. If none qualifies,
            // found stays end() and a new thumbnail is appended, leaving the stale entry to age
            // out.
            for (auto it = stale; it != m_thumbnailCache.begin();)
            {
                --it;
                const CThumbnailCacheItem& item = **it;
                if (!Matches(item, key, identifier))
                    continue;
                if (item.stamp && GalleryFileTime::Compare(fileTime, item.stamp) == 1)
                    continue;
                found = it;
                break;
            }
        }
    }
    else if (found == m_thumbnailCache.end() && m_thumbnailCache.NewestWithKey(key) != m_thumbnailCache.end())
    {
        // Another identifier has the newest entry with this hash.
        for (auto it = m_thumbnailCache.end(); it != m_thumbnailCache.begin();)
        {
            --it;
            const CThumbnailCacheItem& item = **it;
            if (!Matches(item, key, identifier))
                continue;
            if (creatorMode && item.stamp)
            {
                // The file time is read lazily, at most once per call, and only when a stamped
                // match is met.
                if (!fileTime)
                    fileTime = FileTimeOf(node);
                if (GalleryFileTime::Compare(fileTime, item.stamp) == 1)
                    continue;
            }
            found = it;
            break;
        }
    }
    GalleryFileTime::Destroy(&fileTime);
    if (found != m_thumbnailCache.end())
    {
        VDImage* image = (*found)->image;
        // To the end, the others keeping their order.
        m_thumbnailCache.MoveToEnd(found);
        return image;
    }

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
    // The stamp records when this thumbnail was made, for later comparison with the file's time.
    if (creatorMode)
        GalleryFileTime::Create(&item->stamp);
    m_thumbnailCache.Add(std::move(item));
    // An Add can put at most one entry over the limit, so dropping the least recently used entry
    // at the front restores it. The new entry sits at the end and is kept.
    if (m_thumbnailCache.GetCount() > kThumbnailCacheLimit)
        DropEntry(m_thumbnailCache.begin());
    return bitmap;
}

void CGalleryDisplayResources::RemoveThumbnail(const CGalleryNode* node)
{
    if (!node)
        return;
    const wchar_t* identifier = CGalleryNode::GetIdentifier(node);
    const uint32_t key = GalleryHashString(identifier);
    // Only one entry is dropped: the newest with the node's identifier, found through the index
    // or, after a hash collision, by walking from the newest end.
    auto found = m_thumbnailCache.NewestWithKey(key);
    if (found == m_thumbnailCache.end())
        return;
    if (!Matches(**found, key, identifier))
    {
        found = m_thumbnailCache.end();
        for (auto it = m_thumbnailCache.end(); it != m_thumbnailCache.begin();)
        {
            --it;
            if (Matches(**it, key, identifier))
            {
                found = it;
                break;
            }
        }
        if (found == m_thumbnailCache.end())
            return;
    }
    DropEntry(found);
}

void CGalleryDisplayResources::RemoveThumbnails(const CGalleryActivity* activity)
{
    if (!activity)
        return;
    // Files of the activity first, then each child activity recursively, so the thumbnails of a
    // whole subtree are dropped.
    if (const CGalleryFileArray* files = activity->GetFiles())
        for (size_t i = 0; i < files->GetCount(); ++i)
            RemoveThumbnail(reinterpret_cast<const CGalleryNode*>(files->GetAt(i)));
    if (const CGalleryActivityList* children = activity->GetChildActivities())
        for (size_t i = 0; i < children->GetCount(); ++i)
            RemoveThumbnails(children->GetAt(i));
}
