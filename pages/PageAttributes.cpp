/*
 * Reads and writes the small attribute formats of page SVG. Each reader fetches the attribute text
 * with GetXmlAttributeStringA and passes on its failure. Integers go through ReadInt, which clamps
 * to the int range, and decimals go through the C-locale parsers. Data URIs share one prefix:
 * EmbedFileAsDataUriAttribute encodes a file behind it. DecodeDataUriToTempFile strips the prefix,
 * picks an extension with SniffDataExtension when none is given, and writes a temporary file. Dash
 * lists are formatted from a style and a width, and are read back into a style by counting their
 * numbers.
 */
#include "pages/PageAttributes.h"

#include "platform/xml/NumberText.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

const char DataUriPrefix[] = "data:;base64,";

namespace
{

// The sizeof of the array includes the terminating NUL, so one is taken off.
const size_t DataUriPrefixLength = sizeof(DataUriPrefix) - 1;

// strtol with base 0 (as "%i" reads), limited to the int range.
bool ReadInt(const char* text, const char** end, int* value)
{
    char* stop = nullptr;
    errno = 0;
    // Base 0 reads "0x1F" as hexadecimal and "010" as octal. A long can be wider than an int, so
    // the value is clamped below instead of being truncated.
    long v = std::strtol(text, &stop, 0);
    if (stop == text)
        return false;
    if (v > INT_MAX)
        v = INT_MAX;
    if (v < INT_MIN)
        v = INT_MIN;
    *value = static_cast<int>(v);
    *end = stop;
    return true;
}

} // namespace

HRESULT ParseTransformAttribute(const TiXmlElement* element, const char* name, float* angle,
                                bool* flipHorizontal, bool* flipVertical)
{
    float a = 0.0f;
    bool fh = false;
    bool fv = false;
    // Publishing once before anything is read means that every early return leaves the caller with
    // angle 0 and no mirroring.
    auto publish = [&]()
    {
        if (angle)
            *angle = a;
        if (flipHorizontal)
            *flipHorizontal = fh;
        if (flipVertical)
            *flipVertical = fv;
    };
    publish();
    CAtlStringA text;
    HRESULT hr = GetXmlAttributeStringA(element, name, text);
    if (FAILED(hr))
        return hr;
    if (text.IsEmpty())
        return E_FAIL;
    const char* s = text.GetString();
    if (const char* rotate = strstr(s, "rotate("))
    {
        // The 7 skips "rotate(", so the number is read from the first character inside the
        // parenthesis.
        double value = ParseDoubleC(rotate + 7);
        // A value that is no number turns nothing.
        a = std::isfinite(value) ? static_cast<float>(value) : 0.0f;
        // The narrowed float is checked again, in case the double did not fit.
        if (!std::isfinite(a))
            a = 0.0f;
    }
    if (const char* scale = strstr(s, "scale("))
    {
        const char* p = scale + 6;
        int x = 1;
        const char* end = p;
        // Only a factor that reads as the integer -1 counts as a mirror. For example,
        // "scale(-1,1)" sets the horizontal flip and leaves the vertical one false.
        if (ReadInt(p, &end, &x) && x == -1)
            fh = true;
        if (const char* comma = strchr(p, ','))
        {
            int y = 1;
            if (ReadInt(comma + 1, &end, &y) && y == -1)
                fv = true;
        }
    }
    publish();
    return S_OK;
}

bool IsDataUri(const char* text)
{
    return text != nullptr && strncmp(text, DataUriPrefix, DataUriPrefixLength) == 0;
}

HRESULT EmbedFileAsDataUriAttribute(const CVeltraFilePath& path, const char* name, IVeltraXMLWriter* writer)
{
    if (writer == nullptr || name == nullptr)
        return E_INVALIDARG;
    CAtlStringA text;
    HRESULT hr = Base64EncodeFile(path, text, DataUriPrefix);
    if (FAILED(hr))
        return hr;
    return writer->WriteAttribute(name, text.GetString());
}

const wchar_t* SniffDataExtension(const unsigned char* bytes, size_t count)
{
    if (bytes != nullptr)
    {
        // The PNG signature has the letters "PNG" after its first byte, so the comparison starts
        // one byte in.
        if (count >= 4 && memcmp(bytes + 1, "PNG", 3) == 0)
            return L".png";
        if (count >= 3 && memcmp(bytes, "FWS", 3) == 0)
            return L".swf";
        if (count >= 3 && memcmp(bytes, "FLV", 3) == 0)
            return L".flv";
        // A GIF by its whole signature: bytes that only begin "GIF" would
        // still get the GIF decoder by the file name, which cannot tell their
        // size without decoding them.
        if (count >= 6 && (memcmp(bytes, "GIF87a", 6) == 0 || memcmp(bytes, "GIF89a", 6) == 0))
            return L".gif";
    }
    // Null input, too few bytes, or an unknown signature all fall back to ".jpeg".
    return L".jpeg";
}

HRESULT DecodeDataUriToTempFile(const char* text, size_t length, CVeltraFilePath* path,
                                const wchar_t* extension)
{
    if (text == nullptr || path == nullptr || length < DataUriPrefixLength ||
        strncmp(text, DataUriPrefix, DataUriPrefixLength) != 0)
        return E_INVALIDARG;
    const char* body = text + DataUriPrefixLength;
    size_t bodyLength = length - DataUriPrefixLength;
    if (extension == nullptr || extension[0] == 0)
    {
        unsigned char head[6] = {0};
        size_t got = 0;
        // Eight Base64 characters decode to exactly six bytes, which is the size of head. A
        // shorter body decodes to fewer bytes, and a failed decode counts as zero bytes, which
        // gives ".jpeg".
        size_t sniffLength = bodyLength < 8 ? bodyLength : 8;
        if (!Base64Decode(body, sniffLength, head, sizeof head, &got))
            got = 0;
        extension = SniffDataExtension(head, got);
    }
    CVeltraFilePath file = CVeltraFilePath::MakeTempFilePath(CAtlString(extension), CAtlString(L"PGRTemp"));
    if (file.IsEmpty())
        return E_FAIL;
    HRESULT hr = Base64DecodeToFile(file, body, bodyLength);
    if (FAILED(hr))
    {
        // The half-written temporary file is deleted, so a failure leaves nothing behind.
        file.Delete();
        return hr;
    }
    *path = file;
    return S_OK;
}

CAtlStringA FormatDashArray(int dashStyle, int width)
{
    // Widening to long long keeps 3 * w from overflowing an int. For example, style 3 with width 2
    // gives "6,2,2,2".
    long long w = width;
    char text[160];
    switch (dashStyle)
    {
    case 1:
        snprintf(text, sizeof text, "%lld,%lld", 3 * w, w);
        break;
    case 2:
        snprintf(text, sizeof text, "%lld,%lld", w, w);
        break;
    case 3:
        snprintf(text, sizeof text, "%lld,%lld,%lld,%lld", 3 * w, w, w, w);
        break;
    case 4:
        snprintf(text, sizeof text, "%lld,%lld,%lld,%lld,%lld,%lld", 3 * w, w, w, w, w, w);
        break;
    default:
        text[0] = 0;
        break;
    }
    return CAtlStringA(text);
}

HRESULT WriteDashArrayAttribute(IVeltraXMLWriter* writer, const char* name, int dashStyle, int width)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    return writer->WriteAttribute(name, FormatDashArray(dashStyle, width).GetString());
}

HRESULT ReadDashArrayAttribute(const TiXmlElement* element, const char* name, int* dashStyle)
{
    CAtlStringA text;
    HRESULT hr = GetXmlAttributeStringA(element, name, text);
    if (FAILED(hr))
        return hr;
    int numbers[6] = {0};
    int count = 0;
    const char* p = text.GetString();
    // Reading stops at the first text that is not a number or the first separator that is not a
    // comma, and after six numbers at most.
    while (count < 6)
    {
        const char* end = p;
        if (!ReadInt(p, &end, &numbers[count]))
            break;
        ++count;
        if (*end != ',')
            break;
        p = end + 1;
    }
    int style;
    // Two equal numbers mean style 2 and two different ones mean style 1. For example, "6,2" gives
    // 1 and "2,2" gives 2.
    if (count == 2)
        style = numbers[0] != numbers[1] ? 1 : 2;
    else if (count == 4)
        style = 3;
    else if (count == 6)
        style = 4;
    else
        return E_FAIL;
    if (dashStyle)
        *dashStyle = style;
    return S_OK;
}

HRESULT ReadLineEndMarker(const TiXmlElement* element, const char* name, int* lineCap)
{
    CAtlStringA text;
    HRESULT hr = GetXmlAttributeStringA(element, name, text);
    if (FAILED(hr))
        return hr;
    // The first five characters are skipped as "url(#". A text of five characters or fewer has no
    // name left to look up.
    if (text.GetLength() <= 5)
        return E_FAIL;
    const char* markerName = text.GetString() + 5;
    static const struct
    {
        const char* name;
        int cap;
    } markers[] = {{"Square", VDLineCapSquareAnchor},    {"Circle", VDLineCapRoundAnchor},
                   {"ArrowStart", VDLineCapArrowAnchor}, {"ArrowEnd", VDLineCapArrowAnchor},
                   {"Arrow", VDLineCapArrowAnchor},      {"Diamond", VDLineCapDiamondAnchor}};
    // Names are matched as prefixes in list order, so "ArrowStart" and "ArrowEnd" are tried before
    // the shorter "Arrow", and trailing text such as ")" is ignored.
    for (const auto& m : markers)
    {
        if (strncmp(markerName, m.name, strlen(m.name)) == 0)
        {
            if (lineCap)
                *lineCap = m.cap;
            return S_OK;
        }
    }
    return E_FAIL;
}

HRESULT ParsePointsAttribute(const TiXmlElement* element, CAtlArray<VDPointF>* points)
{
    if (points == nullptr)
        return E_INVALIDARG;
    const char* s = element != nullptr ? element->Attribute("points") : nullptr;
    if (s == nullptr)
        return E_INVALIDARG;
    points->RemoveAll();
    size_t length = strlen(s);
    size_t start = 0;
    // Every run up to the next space (or the end) is one token.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && s[i] != ' ')
            continue;
        const char* token = s + start;
        size_t tokenLength = i - start;
        start = i + 1;
        const char* comma = static_cast<const char*>(memchr(token, ',', tokenLength));
        // Tokens with no comma are skipped. This covers the empty tokens that doubled spaces
        // produce: "1,2  3,4" gives two points.
        if (comma == nullptr)
            continue;
        double x = ParseDoubleSpanC(token, comma);
        double y = ParseDoubleSpanC(comma + 1, token + tokenLength);
        VDPointF p(static_cast<float>(x), static_cast<float>(y));
        // Points that are no finite numbers would poison every bound.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        points->Add(p);
    }
    return S_OK;
}
