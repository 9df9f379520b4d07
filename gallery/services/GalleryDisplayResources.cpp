/*
 * Holds the shared look of the gallery displays: colours and fonts made at construction, images
 * loaded later from a folder, a thumbnail cache, and texts looked up by id. The s_images table
 * pairs each image field with its file name and drives both LoadImages and FreeImages, so loading
 * and freeing stay in step; LoadImages frees first, so it may be called again with another folder.
 * Texts come from a fixed English table passed through Qt translation, except the missing-file
 * help page, which is built as a file URL. The destructor frees thumbnails, images and fonts in an
 * order that keeps the fallback thumbnail from being freed twice.
 */
#include "gallery/services/GalleryDisplayResources.h"

#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDImage.h"
#include "platform/app/AppEnvironment.h"
#include "platform/files/SystemPlaces.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstring>

const CGalleryCellSize g_thumbnailCellSize = {68.0f, 68.0f};

namespace
{

// The English texts by id; id 7 is made from a path instead.
const char* const kTexts[] = {
    nullptr,
    QT_TRANSLATE_NOOP("QObject", "Did you mean:"),
    QT_TRANSLATE_NOOP("QObject", "See Also"),
    QT_TRANSLATE_NOOP("QObject", "0 items"),
    QT_TRANSLATE_NOOP("QObject", "Search Results for %s"),
    QT_TRANSLATE_NOOP("QObject", "Repeat your original search online"),
    QT_TRANSLATE_NOOP("QObject", "Gallery Tips and Tricks"),
    nullptr,
    QT_TRANSLATE_NOOP("QObject", "Could not connect to the Internet"),
    QT_TRANSLATE_NOOP("QObject", "Please check your Internet connection and try again."),
    QT_TRANSLATE_NOOP("QObject", "My Content"),
    QT_TRANSLATE_NOOP("QObject", "Gallery content from earlier versions of Pagora software must be converted "
                                 "before you can use it with this version."),
    QT_TRANSLATE_NOOP("QObject", "Convert now"),
    QT_TRANSLATE_NOOP("QObject", "%d items"),
    QT_TRANSLATE_NOOP("QObject", "Related Folders"),
    QT_TRANSLATE_NOOP("QObject", "Pictures and Backgrounds"),
    QT_TRANSLATE_NOOP("QObject", "Interactive and Multimedia"),
    QT_TRANSLATE_NOOP("QObject", "Lesson Activities"),
    QT_TRANSLATE_NOOP("QObject", "Pagora Files and Pages"),
    QT_TRANSLATE_NOOP("QObject", "Websites"),
    QT_TRANSLATE_NOOP("QObject", "1 item"),
    QT_TRANSLATE_NOOP("QObject", "Online Resources"),
    QT_TRANSLATE_NOOP("QObject", "Untitled"),
    QT_TRANSLATE_NOOP("QObject", "A system administrator can add links to this section."),
    QT_TRANSLATE_NOOP("QObject", "Earlier Pagora Content"),
    QT_TRANSLATE_NOOP(
        "QObject", "File attachments are not preserved in the Gallery.\nYour file attachment will be lost."),
    QT_TRANSLATE_NOOP("QObject", "Error"),
    QT_TRANSLATE_NOOP("QObject", "OK"),
    QT_TRANSLATE_NOOP("QObject", "Cancel"),
    QT_TRANSLATE_NOOP("QObject", "Username:"),
    QT_TRANSLATE_NOOP("QObject", "Password:"),
    QT_TRANSLATE_NOOP("QObject", "Password Required"),
    QT_TRANSLATE_NOOP("QObject",
                      "Your network settings require a username and password to access the Internet."),
    QT_TRANSLATE_NOOP("QObject", "Not Connected"),
};
// Counts the null slots too: 34 entries, so GetString accepts ids 1 to 33 whose slot is not null.
constexpr int kTextCount = int(sizeof(kTexts) / sizeof(kTexts[0]));

// A file URL of a path: "file://" and the path's UTF-8 bytes, backslashes as
// "/", a space as "%20", and every byte outside the unreserved set and
// ":/" as "%" with two upper-case hexadecimal digits.
CAtlString FileUrl(const CAtlString& path)
{
    // Besides letters and digits, only these marks pass unescaped; "%" itself is escaped, so a "%"
    // in a path becomes "%25".
    static const char kKept[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_.!~*'():/";
    static const char kHex[] = "0123456789ABCDEF";
    // Escaping works on UTF-8 bytes, so one non-ASCII character becomes several escapes: "é" is
    // the bytes C3 A9, giving "%C3%A9".
    const CAtlStringA bytes = CAtlStringToUTF8(path);
    std::string url = "file://";
    for (int i = 0; i < bytes.GetLength(); ++i)
    {
        // Read as unsigned so that bytes from 0x80 up give shifts of 0 to 15 and index kHex
        // correctly.
        const unsigned char c = static_cast<unsigned char>(static_cast<const char*>(bytes)[i]);
        if (c == '\\')
            url += '/';
        else if (c != 0 && std::strchr(kKept, c))
            url += static_cast<char>(c);
        else
        {
            url += '%';
            // High four bits first, then the low four: byte 0x20 gives "%20".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return CAtlString(url.c_str());
}

// The help page shown for an item whose file is missing: below the program's
// folder, else below the board software's fixed folder when it is there,
// else the program's one all the same.
CAtlString FileNotFoundPage()
{
    // The FileNotFound.htm path two folders below base, the first of them Help.
    auto page = [](const CAtlString& base)
    {
        CVeltraDirectoryPath folder(base);
        folder.Append(L"Help");
        folder.Append(L"Pagora");
        return CVeltraFilePath(folder, L"FileNotFound.htm");
    };
    CVeltraFilePath path = page(CAtlString(CApplicationEnvironment::Instance()->GetApplicationFolder()));
    if (!path.Exists())
    {
        const CVeltraFilePath fixed =
            page(CAtlString(SystemPrefixFolder().c_str()) + L"/Veltra Didir Software");
        if (fixed.Exists())
            path = fixed;
    }
    // The chosen path goes out as a file URL, whether or not it exists.
    return FileUrl(path.GetString());
}

} // namespace

// Each row pairs an image field with its file name in the folder given to LoadImages; the
// {nullptr, nullptr} row ends both loops, so new rows go above it.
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

// Colours and the four fonts are fixed at construction; images and the heading brush come only
// from LoadImages.
CGalleryDisplayResources::CGalleryDisplayResources()
    : m_clrBackground(0xFFF0F0F0), m_clrFace(0xFFECE9D8), m_clrHighlight(0xFF4E89E6), m_clrText(0xFF000000),
      m_clrDarkAccent(0xFF0E468D), m_clrLightFace(0xFFEEEBE8), m_clrGreyHighlight(0xFFC4C4C4)
{
    // Made here rather than with the images: hosts lay text out before any
    // images are loaded, and a missing font would bring them down.
    const CAtlString family(L"Verdana");
    m_pNormalFont = new VDFont(family, 11.0f, VDFontStyleRegular);
    m_pBoldFont = new VDFont(family, 11.0f, VDFontStyleBold);
    m_pUnderlineFont = new VDFont(family, 11.0f, VDFontStyleUnderline);
    m_pItalicFont = new VDFont(family, 11.0f, VDFontStyleItalic);
}

// Thumbnails go first: a cached entry may point at m_pFallbackThumbnail, which FreeImages deletes
// and nulls, so freeing images first would make that comparison miss and delete the fallback a
// second time.
CGalleryDisplayResources::~CGalleryDisplayResources()
{
    for (const std::shared_ptr<CThumbnailCacheItem>& item : m_thumbnailCache)
    {
        if (item && item->image != m_pFallbackThumbnail)
            delete item->image;
    }
    m_thumbnailCache.RemoveAll();
    FreeImages();
    for (VDFont** font : {&m_pItalicFont, &m_pUnderlineFont, &m_pNormalFont, &m_pBoldFont})
    {
        delete *font;
        *font = nullptr;
    }
}

// Each field is nulled after its delete, so calling this again, as the destructor does after
// LoadImages, frees nothing twice.
void CGalleryDisplayResources::FreeImages()
{
    for (const ImageSlot* slot = s_images; slot->member; ++slot)
    {
        delete (this->*(slot->member));
        this->*(slot->member) = nullptr;
    }
    delete m_pCategoryHeadingBrush;
    m_pCategoryHeadingBrush = nullptr;
}

// Example: id 13 gives the translation of "%d items" under context "QObject", the same context
// QT_TRANSLATE_NOOP recorded; Qt returns the English text when no translation is loaded. Id 0, a
// negative id, 34 or more, or another null slot gives an empty string.
CAtlString CGalleryDisplayResources::GetString(int id) const
{
    if (id == eFileNotFoundPage)
        return FileNotFoundPage();
    if (id < 1 || id >= kTextCount || kTexts[id] == nullptr)
        return CAtlString();
    return CAtlString(QCoreApplication::translate("QObject", kTexts[id]));
}

// Old images are freed first so that a reload does not leak; every slot then gets a new bitmap
// from folder, named by its s_images row.
void CGalleryDisplayResources::LoadImages(const CVeltraDirectoryPath& folder)
{
    FreeImages();
    for (const ImageSlot* slot = s_images; slot->member; ++slot)
        this->*(slot->member) = new VDBitmap(CVeltraFilePath(folder, slot->fileName).GetString());
    // The category heading brush is tiled from a texture file in the same folder and is freed
    // along with the images.
    VDBitmap texture(CVeltraFilePath(folder, L"gallery_categoryheading_texture.png").GetString());
    m_pCategoryHeadingBrush = new VDTextureBrush(&texture, 0);
}
