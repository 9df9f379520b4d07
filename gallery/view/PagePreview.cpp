/*
 * Produces a package's preview picture and, when asked, rescales it to the size of the package's
 * first page. CreatePagePreview extracts preview.png to a temporary file and reads the first 1000
 * bytes of page0.svg. It then finds the svg element there and gets its width and height through
 * FindSvgAttributeValue and ReadDecimal.
 */
#include "gallery/view/PagePreview.h"

#include "drawing/VDImage.h"
#include "drawing/VDImageCodec.h"
#include "platform/archive/ZipHelpers.h"

#include <cstdlib>
#include <cstring>

namespace
{

// Only the head of a page is looked at for its size.
constexpr unsigned kHeadLength = 1000;
// Bounds used by the scans below: the last offset a name search may start at, the last offset
// white space around "=" may reach, and the last offset "<svg" may start at.
constexpr unsigned kLastNameOffset = 999;
constexpr unsigned kLastValueOffset = 990;
constexpr unsigned kLastSvgOffset = 979;

bool IsSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The leading decimal integer at the offset: white space skipped, an
// optional sign, then the digits; 0 without digits.
int ReadDecimal(const char* text)
{
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long value = 0;
    while (*p >= '0' && *p <= '9')
    {
        value = value * 10 + (*p++ - '0');
        if (value > 1000000000LL)
            value = 1000000000LL; // no page is this large; keeps the sums finite
    }
    return static_cast<int>(negative ? -value : value);
}

} // namespace

unsigned FindSvgAttributeValue(const char* text, unsigned start, const char* name)
{
    if (text == nullptr || name == nullptr || start > kLastNameOffset)
        return 0;
    const size_t length = strnlen(text, kHeadLength + 1);
    const size_t nameLength = strlen(name);
    if (nameLength == 0)
        return 0;
    for (size_t i = start; i <= kLastNameOffset && i + nameLength <= length; ++i)
    {
        // A name counts only after a white-space byte, so "stroke-width" never matches "width",
        // and offset 0 is never a match.
        if (i == 0 || !IsSpace(text[i - 1]) || memcmp(text + i, name, nameLength) != 0)
            continue;
        size_t p = i + nameLength;
        while (p < length && IsSpace(text[p]))
            if (++p > kLastValueOffset)
                return 0;
        // Only the first white-space-preceded match is tried: if it lacks "=" or the quote, the
        // search gives up instead of looking further.
        if (p >= length || text[p] != '=')
            return 0;
        ++p;
        while (p < length && IsSpace(text[p]))
            if (++p > kLastValueOffset)
                return 0;
        if (p >= length || text[p] != '"')
            return 0;
        return static_cast<unsigned>(p + 1);
    }
    return 0;
}

VDImage* ReadPagePreview(const CVeltraFilePath& package, const VDImageUse& use)
{
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!ExtractZipEntryToMemory(package, L"preview.png", &data, &size))
        return nullptr;
    // fromRawData wraps the buffer without copying it; the buffer is released with free right
    // after the image is built.
    VDImage* image =
        new VDImage(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), use);
    free(data);
    return image;
}

VDImage* CreatePagePreview(const CVeltraFilePath& package, bool fit, float scale)
{
    const CVeltraFilePath temp = CVeltraFilePath::MakeTempFilePath(L".png", L"pgrdroppreviewimage");
    if (temp.IsEmpty())
        return nullptr;
    if (!ExtractZipEntryToFile(package, L"preview.png", temp))
    {
        temp.Delete();
        return nullptr;
    }
    // The image owns the file from here on and deletes it when destroyed.
    VDImage* image = new VDImage(temp.GetString(), true);
    if (!fit)
        return image;

    // One byte larger than the extraction limit and zero-filled, so head stays terminated whatever
    // the entry holds.
    char head[kHeadLength + 1] = {};
    if (!ExtractZipEntryToBuffer(package, L"page0.svg", head, kHeadLength))
        return image;
    const size_t length = strnlen(head, kHeadLength);
    int width = 0, height = 0;
    size_t svg = 0;
    bool found = false;
    for (; svg <= kLastSvgOffset && svg + 4 <= length; ++svg)
        if (memcmp(head + svg, "<svg", 4) == 0)
        {
            found = true;
            break;
        }
    if (found && svg > 0)
    {
        const unsigned w = FindSvgAttributeValue(head, static_cast<unsigned>(svg + 5), "width");
        // The height is read only when a width was found; a value that is not found stays 0 before
        // the margin is added.
        if (w != 0)
        {
            width = ReadDecimal(head + w);
            const unsigned h = FindSvgAttributeValue(head, static_cast<unsigned>(svg + 5), "height");
            if (h != 0)
                height = ReadDecimal(head + h);
        }
    }
    width += 26;
    height += 26;
    if (image->GetWidth() == width)
        return image;
    // For example, a page of 800 by 600 at scale 0.5 gives 826 × 0.5 = 413 and 626 × 0.5 = 313.
    // Sizes below 1 or at least 65536 give null, and the extracted image is deleted either way.
    const double w = static_cast<double>(scale) * width;
    const double h = static_cast<double>(scale) * height;
    VDImage* fitted = nullptr;
    if (w >= 1.0 && h >= 1.0 && w < 65536.0 && h < 65536.0)
        fitted = CreateScaledBitmap(static_cast<int>(w), static_cast<int>(h), image);
    delete image;
    return fitted;
}
