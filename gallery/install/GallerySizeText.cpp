/*
 * Turns a byte count into a short size text, and picks where the "Gallery Data Files" are read
 * from according to a kind number.
 */
#include "gallery/install/GallerySizeText.h"

#include "platform/app/AppEnvironment.h"
#include "platform/files/FilePath.h"

namespace
{
const wchar_t kDataFilesFolder[] = L"Gallery Data Files";
const wchar_t kDataFilesServer[] = L"http://content.veltrasoft.com/gallery/Gallery%20Data%20Files";
} // namespace

CAtlString FormatByteSize(unsigned int bytes)
{
    CAtlString text;
    // Values of ten units or more are shown whole, smaller ones with one decimal. For example,
    // 5000 gives "4.9 KB", and 20000 gives "19 KB" because the shift truncates.
    if (bytes <= 1023u)
        text.Format(L"%d bytes", static_cast<int>(bytes));
    else if (bytes <= 10239u)
        text.Format(L"%0.1lf KB", bytes / 1024.0);
    else if (bytes <= 1048575u)
        text.Format(L"%d KB", static_cast<int>(bytes >> 10));
    else if (bytes <= 10485759u)
        text.Format(L"%0.1lf MB", bytes / 1048576.0);
    else if (bytes <= 1073741823u)
        text.Format(L"%d MB", static_cast<int>(bytes >> 20));
    else
        text.Format(L"%0.1f GB", bytes / 1073741824.0);
    return text;
}

CAtlString GetGalleryDataFilesUrl(int kind)
{
    if (kind == 3)
        return CAtlString(kDataFilesFolder);
    if (kind == 2)
        return CAtlString(kDataFilesServer);
    CVeltraDirectoryPath folder(CAtlString(CApplicationEnvironment::Instance()->GetApplicationFolder()));
    folder.Append(kDataFilesFolder);
    if (kind == 1)
        return folder.GetString();
    // Any other kind prefers the local folder, but only when it holds the categories file;
    // otherwise it uses the server address.
    if (CVeltraFilePath(folder, L"gallery_categories.xml").Exists())
        return folder.GetString();
    return CAtlString(kDataFilesServer);
}
