// Everything fixed that the gallery view draws with: translated texts
// addressed by number, the images of icons, buttons, overlays, backdrops and
// widgets, the category-heading brush, four fonts and seven colours; and the
// thumbnail cache. One instance per process, created at gallery
// initialisation and held through a shared pointer.
#pragma once

#include "drawing/VDTypes.h"
#include "gallery/model/GalleryDisplayTexts.h"
#include "gallery/view/GalleryPixelRoutines.h"
#include "gallery/view/ThumbnailCacheItem.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <functional>
#include <memory>

struct CGalleryNode;
struct CGalleryActivity;
class VDBitmap;
class VDFont;
class VDGraphicsContext;
class VDImage;
class VDTextureBrush;

// The size of a thumbnail cell of the gallery view.
struct CGalleryCellSize
{
    float width;
    float height;
};
extern const CGalleryCellSize g_thumbnailCellSize; // 68 x 68

class CGalleryDisplayResources
{
public:
    // Colours set, the four fonts made ("Verdana", 11 points: regular, bold,
    // underline, italic), no images, an empty thumbnail cache.
    CGalleryDisplayResources();
    virtual ~CGalleryDisplayResources();
    CGalleryDisplayResources(const CGalleryDisplayResources&) = delete;
    CGalleryDisplayResources& operator=(const CGalleryDisplayResources&) = delete;

    // GalleryDisplayText(id) (gallery/model/GalleryDisplayTexts.h).
    virtual CAtlString GetString(int id) const;

    // Loads every image (and the heading brush's texture) from the images
    // folder. A file that cannot be read gives an image without pixels.
    void LoadImages(const CVeltraDirectoryPath& folder);

    // ---- Thumbnail cache ---------------------------------------------------
    // The thumbnail of a file node (made from its package preview on a white
    // cell and cached), or null when the item has no preview. The image stays
    // the cache's until its entry leaves.
    VDImage* GetThumbnail(const CGalleryNode* node);
    // Drops the node's newest entry, if any.
    void RemoveThumbnail(const CGalleryNode* node);
    // Drops the entries of every file below the activity, depth first.
    void RemoveThumbnails(const CGalleryActivity* activity);
    // At most this many entries stay after an insertion.
    static constexpr size_t kThumbnailCacheLimit = 216;
    // Whether thumbnails carry a stamp and are remade when their file
    // changes; null: the gallery's content-creator setting.
    std::function<bool()> m_contentCreatorFlag;

    // ---- Pixel routines ----------------------------------------------------
    // The image onto the backdrop through its mask, drawn into dest; the
    // backdrop alone when the image or mask is missing or differs in size;
    // the image alone without a backdrop.
    void DrawOnBackdrop(VDGraphicsContext* context, const VDRectF& dest, VDImage* image, VDImage* backdrop,
                        VDImage* mask);
    // Twelve spokes turning once a second, centred in rect over the
    // background; nothing when hidden. clock: the milliseconds of the current
    // second (empty: the wall clock).
    static void DrawBusyIndicator(VDGraphicsContext* context, const VDRectF& rect, VDColor background,
                                  bool hidden, const GalleryBusyClock& clock = GalleryBusyClock());
    // Each pixel's colour channels become their average; alpha stays. The
    // same pointer back (null for null).
    static VDBitmap* MakeGrey(VDBitmap* bitmap);

    VDImage* m_pFolderIconSmall = nullptr;
    VDImage* m_pFolderIconSmallOpen = nullptr;
    VDImage* m_pOnlineResourcesIconSmall = nullptr;
    VDImage* m_pMyContentIconSmall = nullptr;
    VDImage* m_pSearchIconSmall = nullptr;
    VDImage* m_pRepositoryIconSmall = nullptr;
    VDImage* m_pFolderIconLarge = nullptr;
    VDImage* m_pMyContentIconLarge = nullptr;
    VDImage* m_pSearchIconLarge = nullptr;
    VDImage* m_pOfflineResourcesIconLarge = nullptr;
    VDImage* m_pUnsuccessfulSearchIconLarge = nullptr;
    VDImage* m_pConvertIconLarge = nullptr;
    VDImage* m_pRepositoryIconLarge = nullptr;
    VDImage* m_pOptionsButtonIcon = nullptr;
    VDImage* m_pPenInputButtonIcon = nullptr;
    VDImage* m_pSearchButtonIcon = nullptr;
    VDImage* m_pBackButtonIcon = nullptr;
    VDImage* m_pOptionsButtonIconHot = nullptr;
    VDImage* m_pPenInputButtonIconHot = nullptr;
    VDImage* m_pSearchButtonIconHot = nullptr;
    VDImage* m_pBackButtonIconHot = nullptr;
    VDImage* m_pSeeAlsoIcon = nullptr;
    VDImage* m_pCircleFOverlay = nullptr;
    VDImage* m_pSpeakerOverlay = nullptr;
    VDImage* m_pLinkShortcutOverlay = nullptr;
    VDImage* m_pLinkWebOverlay = nullptr;
    VDImage* m_pLinkPageOverlay = nullptr;
    VDImage* m_pFolderBackdrop = nullptr;
    VDImage* m_pFolderBackdropMask = nullptr;
    VDImage* m_pDogEarBackdrop = nullptr;
    VDImage* m_pDogEarBackdropMask = nullptr;
    VDImage* m_pCoilBindingBackdrop = nullptr;
    VDImage* m_pCoilBindingBackdropMask = nullptr;
    VDImage* m_pMovieBarsBackdrop = nullptr;
    VDImage* m_pMovieBarsBackdropMask = nullptr;
    VDImage* m_pTemplateBackdrop = nullptr;
    VDImage* m_pTemplateBackdropMask = nullptr;
    VDImage* m_pFallbackThumbnail = nullptr;
    VDImage* m_pExpandWidget = nullptr;
    VDImage* m_pCollapseWidget = nullptr;
    VDImage* m_pSoundFileImage = nullptr;

    VDTextureBrush* m_pCategoryHeadingBrush = nullptr;

    VDFont* m_pItalicFont = nullptr;
    VDFont* m_pUnderlineFont = nullptr;
    VDFont* m_pNormalFont = nullptr;
    VDFont* m_pBoldFont = nullptr;

    VDColor m_clrBackground;
    VDColor m_clrFace;
    VDColor m_clrHighlight;
    VDColor m_clrText;
    VDColor m_clrDarkAccent;
    VDColor m_clrLightFace;
    VDColor m_clrGreyHighlight;

    // Least recently used first.
    CThumbnailCacheList m_thumbnailCache;

private:
    // Every image member with its file name, in declaration order.
    struct ImageSlot
    {
        VDImage* CGalleryDisplayResources::*member;
        const wchar_t* fileName;
    };
    static const ImageSlot s_images[];

    void FreeImages();
    bool IsContentCreatorMode() const;
    void DropEntry(CThumbnailCacheList::iterator entry);
};
