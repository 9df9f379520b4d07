#include "gallery/install/GallerySizeText.h"

#include "platform/app/AppEnvironment.h"
#include "platform/files/FilePath.h"

namespace
{
const wchar_t kDataFilesFolder[] = L"Gallery Data Files";
const wchar_t kDataFilesServer[] = L"http://content.veltrasoft.com/gallery/Gallery%20Data%20Files";
} // namespace

namespace
{

// bytes / 2^shift with one decimal, rounded as printf rounds (half to even
// on the exact value), always with a "." whatever the locale.
CAtlString OneDecimal(unsigned long long bytes, unsigned shift, const wchar_t* unit)
{
    const unsigned long long scaled = bytes * 10u;
    unsigned long long tenths = scaled >> shift;
    const unsigned long long rest = scaled - (tenths << shift);
    const unsigned long long half = 1ull << (shift - 1);
    if (rest > half || (rest == half && (tenths & 1u)))
        ++tenths;
    CAtlString text;
    text.Format(L"%llu.%llu %ls", tenths / 10u, tenths % 10u, unit);
    return text;
}

} // namespace

CAtlString FormatByteSize(unsigned int bytes)
{
    CAtlString text;
    if (bytes <= 1023u)
        text.Format(L"%d bytes", static_cast<int>(bytes));
    else if (bytes <= 10239u)
        text = OneDecimal(bytes, 10, L"KB");
    else if (bytes <= 1048575u)
        text.Format(L"%d KB", static_cast<int>(bytes >> 10));
    else if (bytes <= 10485759u)
        text = OneDecimal(bytes, 20, L"MB");
    else if (bytes <= 1073741823u)
        text.Format(L"%d MB", static_cast<int>(bytes >> 20));
    else
        text = OneDecimal(bytes, 30, L"GB");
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
    if (CVeltraFilePath(folder, L"gallery_categories.xml").Exists())
        return folder.GetString();
    return CAtlString(kDataFilesServer);
}
