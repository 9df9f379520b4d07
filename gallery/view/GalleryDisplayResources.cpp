/*
 * Builds and tears down the gallery view's shared drawing resources. The constructor sets the
 * colours and makes the four fonts. LoadImages fills every image member listed in s_images, plus
 * the category-heading brush, from one folder, and frees whatever was loaded before, so it may be
 * called again. FreeImages walks the same table through pointers to members, so an added image
 * needs both its member and a table row. The destructor releases the cached thumbnails, then the
 * images, then the fonts, in that order because the cache pass compares against the fallback
 * thumbnail, which FreeImages deletes and clears.
 */
#include "gallery/view/GalleryDisplayResources.h"

#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDImage.h"
#include "platform/app/AppEnvironment.h"
#include "platform/files/SystemPlaces.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstring>

const CGalleryCellSize g_thumbnailCellSize = {68.0f, 68.0f};

// Ends with a null row. Both loops over this table stop at the first row whose member is null, so
// the sentinel must stay last and no real row may have a null member.
const CGalleryDisplayResources::ImageSlot CGalleryDisplayResources::s_images[] = {
    {&CGalleryDisplayResources::m_pFolderIconSmall, L"gallery_foldericon_small"},
    {&CGalleryDisplayResources::m_pFolderIconSmallOpen, L"gallery_foldericon_small_open"},
    {&CGalleryDisplayResources::m_pOnlineResourcesIconSmall, L"gallery_onlineresourcesicon_small.png"},
    {&CGalleryDisplayResources::m_pMyContentIconSmall, L"gallery_mycontenticon_small.png"},
    {&CGalleryDisplayResources::m_pSearchIconSmall, L"gallery_searchicon_small.png"},
    {&CGalleryDisplayResources::m_pRepositoryIconSmall, L"gallery_repositoryicon_small.png"},
    {&CGalleryDisplayResources::m_pFolderIconLarge, L"gallery_foldericon_large.png"},
    {&CGalleryDisplayResources::m_pMyContentIconLarge, L"gallery_mycontenticon_large.png"},
    {&CGalleryDisplayResources::m_pSearchIconLarge, L"gallery_searchicon_large.png"},
    {&CGalleryDisplayResources::m_pOfflineResourcesIconLarge, L"gallery_offlineresourcesicon_large.png"},
    {&CGalleryDisplayResources::m_pUnsuccessfulSearchIconLarge, L"gallery_unsuccessfulsearchicon_large.png"},
    {&CGalleryDisplayResources::m_pConvertIconLarge, L"gallery_converticon_large.png"},
    {&CGalleryDisplayResources::m_pRepositoryIconLarge, L"gallery_foldericon_small.png"},
    {&CGalleryDisplayResources::m_pOptionsButtonIcon, L"gallery_optionsbuttonicon.png"},
    {&CGalleryDisplayResources::m_pPenInputButtonIcon, L"gallery_peninputbuttonicon.png"},
    {&CGalleryDisplayResources::m_pSearchButtonIcon, L"gallery_searchbuttonicon.png"},
    {&CGalleryDisplayResources::m_pBackButtonIcon, L"gallery_backbuttonicon.png"},
    {&CGalleryDisplayResources::m_pOptionsButtonIconHot, L"gallery_optionsbuttonicon_hot.png"},
    {&CGalleryDisplayResources::m_pPenInputButtonIconHot, L"gallery_peninputbuttonicon_hot.png"},
    {&CGalleryDisplayResources::m_pSearchButtonIconHot, L"gallery_searchbuttonicon_hot.png"},
    {&CGalleryDisplayResources::m_pBackButtonIconHot, L"gallery_backbuttonicon_hot.png"},
    {&CGalleryDisplayResources::m_pSeeAlsoIcon, L"gallery_seealsoicon.png"},
    {&CGalleryDisplayResources::m_pCircleFOverlay, L"gallery_circlefoverlay.png"},
    {&CGalleryDisplayResources::m_pSpeakerOverlay, L"gallery_speakeroverlay.png"},
    {&CGalleryDisplayResources::m_pLinkShortcutOverlay, L"gallery_linkshortcut_overlay.png"},
    {&CGalleryDisplayResources::m_pLinkWebOverlay, L"gallery_linkweb_overlay.png"},
    {&CGalleryDisplayResources::m_pLinkPageOverlay, L"gallery_linkpage_overlay.png"},
    {&CGalleryDisplayResources::m_pFolderBackdrop, L"gallery_folderbackdrop.png"},
    {&CGalleryDisplayResources::m_pFolderBackdropMask, L"gallery_folderbackdrop_mask.png"},
    {&CGalleryDisplayResources::m_pDogEarBackdrop, L"gallery_dogearbackdrop.png"},
    {&CGalleryDisplayResources::m_pDogEarBackdropMask, L"gallery_dogearbackdrop_mask.png"},
    {&CGalleryDisplayResources::m_pCoilBindingBackdrop, L"gallery_coilbindingbackdrop.png"},
    {&CGalleryDisplayResources::m_pCoilBindingBackdropMask, L"gallery_coilbindingbackdrop_mask.png"},
    {&CGalleryDisplayResources::m_pMovieBarsBackdrop, L"gallery_moviebarsbackdrop.png"},
    {&CGalleryDisplayResources::m_pMovieBarsBackdropMask, L"gallery_moviebarsbackdrop_mask.png"},
    {&CGalleryDisplayResources::m_pTemplateBackdrop, L"gallery_templatebackdrop.png"},
    {&CGalleryDisplayResources::m_pTemplateBackdropMask, L"gallery_templatebackdrop_mask.png"},
    {&CGalleryDisplayResources::m_pFallbackThumbnail, L"gallery_fallbackthumbnail.png"},
    {&CGalleryDisplayResources::m_pExpandWidget, L"gallery_expandwidget.png"},
    {&CGalleryDisplayResources::m_pCollapseWidget, L"gallery_collapsewidget.png"},
    {&CGalleryDisplayResources::m_pSoundFileImage, L"gallery_soundfile.png"},
    {nullptr, nullptr},
};

CGalleryDisplayResources::CGalleryDisplayResources()
    : m_clrBackground(0xFFF0F0F0), m_clrFace(0xFFECE9D8), m_clrHighlight(0xFF4E89E6), m_clrText(0xFF000000),
      m_clrDarkAccent(0xFF0E468D), m_clrLightFace(0xFFEEEBE8), m_clrGreyHighlight(0xFFC4C4C4)
{
    // Made here rather than with the images: hosts lay text out before any
    // images are loaded, and a missing font would bring them down.
    const CAtlString family(L"Verdana");
    // The fonts are owned here and deleted only in the destructor. LoadImages and FreeImages never
    // touch them, so they survive an image reload.
    m_pNormalFont = new VDFont(family, 11.0f, VDFontStyleRegular);
    m_pBoldFont = new VDFont(family, 11.0f, VDFontStyleBold);
    m_pUnderlineFont = new VDFont(family, 11.0f, VDFontStyleUnderline);
    m_pItalicFont = new VDFont(family, 11.0f, VDFontStyleItalic);
}

CGalleryDisplayResources::~CGalleryDisplayResources()
{
    // A cache entry may hold the fallback thumbnail itself. That image belongs to its slot and is
    // deleted by FreeImages, so deleting it here would free it twice. Null entries are skipped.
    for (const std::shared_ptr<CThumbnailCacheItem>& item : m_thumbnailCache)
    {
        if (item && item->image != m_pFallbackThumbnail)
            delete item->image;
    }
    m_thumbnailCache.RemoveAll();
    FreeImages();
    // Each font pointer is nulled after its deletion, as FreeImages does for images.
    for (VDFont** font : {&m_pItalicFont, &m_pUnderlineFont, &m_pNormalFont, &m_pBoldFont})
    {
        delete *font;
        *font = nullptr;
    }
}

void CGalleryDisplayResources::FreeImages()
{
    // Walks the table by pointer to member until the null sentinel. Each slot is nulled, so a
    // later FreeImages or LoadImages call finds no stale pointer.
    for (const ImageSlot* slot = s_images; slot->member; ++slot)
    {
        delete (this->*(slot->member));
        this->*(slot->member) = nullptr;
    }
    // The heading brush has no table row, so it is freed separately.
    delete m_pCategoryHeadingBrush;
    m_pCategoryHeadingBrush = nullptr;
}

CAtlString CGalleryDisplayResources::GetString(int id) const
{
    // Virtual, so a subclass can supply its own texts; the base reads the gallery's display-text
    // table.
    return GalleryDisplayText(id);
}

void CGalleryDisplayResources::LoadImages(const CVeltraDirectoryPath& folder)
{
    // Freeing first lets LoadImages run more than once without leaking the earlier set.
    FreeImages();
    for (const ImageSlot* slot = s_images; slot->member; ++slot)
        this->*(slot->member) = new VDBitmap(CVeltraFilePath(folder, slot->fileName).GetString());
    // The texture file has no table row; it only feeds the heading brush.
    VDBitmap texture(CVeltraFilePath(folder, L"gallery_categoryheading_texture.png").GetString());
    m_pCategoryHeadingBrush = new VDTextureBrush(&texture, 0);
}
