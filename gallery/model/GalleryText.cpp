/*
 * Implements the gallery's string and buffer rules. One shared nil string stands for "no text",
 * buffers come zero-filled from array new so copied strings get their terminator from the
 * allocation, and every free goes through GalleryIsCachedPointer. Built on these are language-tag
 * matching, splitting and joining of text, and version comparison against plain or per-platform
 * requirements. The file also encodes and decodes UTF-8 one character at a time through the
 * Utf32ToUtf8 and Utf8ToUtf32 converters, and walks or builds chains of TinyXML child elements.
 */
#include "gallery/model/GalleryText.h"

#include "gallery/model/GalleryKeyedStrings.h"
#include "platform/core/UniChar.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>

namespace
{
// These are writable arrays so they can back the non-const GalleryNilString and GalleryNilMarker
// pointers; the free rules keep them from ever being deleted.
wchar_t g_nil[1] = {0};
wchar_t g_nilMarker[2] = {0xFEFF, 0};

const wchar_t kDefaultDelimiters[] = {0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x00A0, 0x00A5,
                                      0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                      0x2009, 0x200A, 0x200B, 0x202F, 0x205F, 0x3000, 0xFEFF, 0};

bool isDelimiter(wchar_t c, const wchar_t* delimiters)
{
    for (const wchar_t* d = delimiters; *d; ++d)
        if (*d == c)
            return true;
    return false;
}

// Decimal value of a version part: leading digits only, saturated; a part
// without digits reads 0.
long versionNumber(const wchar_t* text)
{
    while (*text && iswspace(static_cast<wint_t>(*text)))
        ++text;
    long value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text)
    {
        // Stops before value * 10 + 9 could pass LONG_MAX; a part such as "12abc" reads 12.
        if (value > (LONG_MAX - 9) / 10)
            return LONG_MAX;
        value = value * 10 + (*text - L'0');
    }
    return value;
}

// Subtags of a language tag as [begin, end) ranges.
struct Subtags
{
    const wchar_t* begin[16];
    size_t length[16];
    int count = 0;
};

void splitTag(const wchar_t* tag, Subtags& out)
{
    const wchar_t* p = tag;
    // At most 16 subtags are kept; anything after that in a longer tag is ignored.
    while (*p && out.count < 16)
    {
        // Runs of separators are skipped, so "en--US" still gives two subtags.
        while (*p == L'-' || *p == L'_')
            ++p;
        if (!*p)
            break;
        const wchar_t* start = p;
        while (*p && *p != L'-' && *p != L'_')
            ++p;
        out.begin[out.count] = start;
        out.length[out.count] = static_cast<size_t>(p - start);
        ++out.count;
    }
}

bool subtagsEqual(const Subtags& a, int i, const Subtags& b, int j)
{
    // Only the shorter length is compared, so "en" and "eng" count as equal subtags.
    const size_t n = a.length[i] < b.length[j] ? a.length[i] : b.length[j];
    return wcsncasecmp(a.begin[i], b.begin[j], n) == 0;
}

uint32_t safeCodePoint(uint32_t c)
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0xFFFD;
    return c;
}
} // namespace

wchar_t* const GalleryNilString = g_nil;
wchar_t* const GalleryNilMarker = g_nilMarker;
const wchar_t GalleryVersionDelimiters[] = L".-/_,";

bool GalleryStrIsEmpty(const wchar_t* text)
{
    // text[1] is read only when text[0] is the marker character and therefore not the terminator,
    // so a one-character string is never read past its end.
    return text == nullptr || text[0] == 0 || (text[0] == 0xFEFF && text[1] == 0);
}

const wchar_t* GalleryStrFindChar(const wchar_t* text, wchar_t ch)
{
    if (!text)
        return nullptr;
    while (*text && *text != ch)
        ++text;
    return text;
}

HRESULT GalleryAlloc(size_t count, size_t size, void** p)
{
    // A *p that already holds a real buffer is refused, so that buffer is not lost by being
    // overwritten.
    if (!p || (*p && *p != GalleryNilString))
        return E_INVALIDARG;
    // The check comes before the multiplication: count 2 with size SIZE_MAX / 2 + 1 would wrap the
    // product to 0.
    if (count != 0 && size > SIZE_MAX / count)
        return E_OUTOFMEMORY;
    const size_t bytes = count * size;
    if (bytes == 0)
    {
        *p = nullptr;
        return S_FALSE;
    }
    unsigned char* block = new (std::nothrow) unsigned char[bytes];
    if (!block)
        return E_OUTOFMEMORY;
    // The zero fill is what terminates the strings that GalleryStrCopy and
    // GalleryStrSkipLeadingSpace copy in.
    std::memset(block, 0, bytes);
    *p = block;
    return S_OK;
}

void GalleryFree(void** p)
{
    if (!p)
        return;
    if (!GalleryIsCachedPointer(*p))
        delete[] static_cast<unsigned char*>(*p);
    *p = nullptr;
}

void GalleryStrFree(wchar_t** p)
{
    if (!p)
        return;
    GalleryFree(p);
    *p = GalleryNilString;
}

HRESULT GalleryStrCopy(const wchar_t* source, wchar_t** p)
{
    if (!p)
        return E_INVALIDARG;
    // The old text is released first; on any failure below, *p still ends as the nil string, never
    // dangling.
    if (*p && *p != GalleryNilString)
        GalleryStrFree(p);
    if (!source)
    {
        *p = GalleryNilString;
        return S_OK;
    }
    const size_t length = wcslen(source);
    wchar_t* copy = nullptr;
    // Allocates length + 1 zero-filled characters; wmemcpy copies only length of them, so the last
    // one stays the terminator.
    const HRESULT hr = GalleryAlloc(length + 1, &copy);
    if (FAILED(hr))
    {
        *p = GalleryNilString;
        return hr;
    }
    wmemcpy(copy, source, length);
    *p = copy;
    return S_OK;
}

HRESULT GalleryRealloc(size_t oldCount, size_t newCount, size_t size, void** p)
{
    if (!p)
        return E_INVALIDARG;
    if (newCount == 0 || size == 0)
    {
        GalleryFree(p);
        return S_OK;
    }
    // With no old elements there is nothing to copy, so this is a plain free followed by an
    // allocation.
    if (oldCount == 0)
    {
        GalleryFree(p);
        return GalleryAlloc(newCount, size, p);
    }
    void* fresh = nullptr;
    const HRESULT hr = GalleryAlloc(newCount, size, &fresh);
    if (FAILED(hr))
        return hr;
    // Copies min(oldCount, newCount) elements, so shrinking from 10 to 4 keeps the first 4. The
    // nil string has nothing to copy.
    if (*p && *p != GalleryNilString)
        std::memcpy(fresh, *p, (oldCount < newCount ? oldCount : newCount) * size);
    // The old buffer is freed only after the copy; if the allocation above failed, the old buffer
    // is left untouched.
    GalleryFree(p);
    *p = fresh;
    return S_OK;
}

HRESULT GalleryArrayRemoveAt(size_t index, size_t* count, size_t size, void** p)
{
    if (!count || !p)
        return E_INVALIDARG;
    if (index >= *count)
        return S_FALSE;
    // Removing the only element frees the buffer; any other removal keeps the allocation at its
    // size.
    if (*count == 1)
    {
        GalleryFree(p);
        *count = 0;
        return S_OK;
    }
    unsigned char* bytes = static_cast<unsigned char*>(*p);
    // Uses memmove because the regions overlap: removing index 1 of 4 moves elements 2 and 3 down
    // one slot, and the vacated last slot is then zeroed.
    std::memmove(bytes + index * size, bytes + (index + 1) * size, (*count - index - 1) * size);
    std::memset(bytes + (*count - 1) * size, 0, size);
    --*count;
    return S_OK;
}

bool GalleryStrIsValid(const wchar_t* text)
{
    return text != nullptr;
}

bool GalleryStrPrefixEqualNoCase(const wchar_t* a, const wchar_t* b)
{
    // Two empty texts match; an empty text and a non-empty one don't.
    if (GalleryStrIsEmpty(a))
        return GalleryStrIsEmpty(b);
    if (GalleryStrIsEmpty(b))
        return false;
    const size_t la = wcslen(a);
    const size_t lb = wcslen(b);
    return wcsncasecmp(a, b, la < lb ? la : lb) == 0;
}

HRESULT GalleryStrSkipLeadingSpace(const wchar_t* source, wchar_t** p)
{
    if (!p)
        return E_INVALIDARG;
    if (!source)
        source = GalleryNilString;
    while (*source && iswspace(static_cast<wint_t>(*source)))
        ++source;
    // When the source is all white space (or null), *p is released to the nil string.
    if (!*source)
    {
        GalleryStrFree(p);
        return S_FALSE;
    }
    const size_t length = wcslen(source);
    wchar_t* copy = nullptr;
    // This check is reached only when there is text to copy; *p must not already hold a buffer.
    if (*p && *p != GalleryNilString)
        return E_INVALIDARG;
    const HRESULT hr = GalleryAlloc(length + 1, &copy);
    if (FAILED(hr))
        return hr;
    wmemcpy(copy, source, length);
    *p = copy;
    return S_OK;
}

CAtlString& GalleryStrToAtlString(CAtlString& out, const wchar_t* source)
{
    // trimmed starts as the nil string to meet GalleryStrSkipLeadingSpace's empty-target rule;
    // S_FALSE from that call gives an empty result.
    wchar_t* trimmed = GalleryNilString;
    const HRESULT hr = GalleryStrSkipLeadingSpace(source, &trimmed);
    out = (hr == S_OK) ? CAtlString(trimmed) : CAtlString();
    GalleryStrFree(&trimmed);
    return out;
}

bool GalleryCanWriteFile(const CVeltraFilePath& path)
{
    if (path.Exists())
        return path.IsWritable();
    // The probe needs its directory to exist. Writing two bytes and then checking that the file
    // exists is the actual test, and the probe is deleted again afterwards.
    path.GetDirectory().Create();
    const char bytes[2] = {'\r', '\n'};
    WriteBufferToFile(path, bytes, 2);
    const bool written = path.Exists();
    if (written)
        path.Delete();
    return written;
}

int GalleryMatchLanguage(const wchar_t* a, const wchar_t* b)
{
    if (GalleryStrIsEmpty(a) || GalleryStrIsEmpty(b))
        return 0;
    Subtags ta, tb;
    splitTag(a, ta);
    splitTag(b, tb);
    // The primary subtags must agree. Traces: "en" and "en" give 3, "en" and "en-US" give 2,
    // "en-US" and "en_GB" give 1, and "pt-BR" and "pt-Latn-BR" give 3 through their shared BR.
    if (ta.count == 0 || tb.count == 0 || !subtagsEqual(ta, 0, tb, 0))
        return 0;
    if (ta.count == 1)
        return tb.count == 1 ? 3 : 2;
    if (tb.count == 1)
        return 2;
    for (int i = 1; i < ta.count; ++i)
        for (int j = 1; j < tb.count; ++j)
            if (subtagsEqual(ta, i, tb, j))
                return 3;
    return 1;
}

void GallerySplitString(const wchar_t* text, CAtlArray<CAtlString>& parts, const wchar_t* delimiters,
                        int maxSplits)
{
    // An empty delimiter list is treated like null and selects the default table.
    if (!delimiters || !*delimiters)
        delimiters = kDefaultDelimiters;
    if (!text)
        return;
    int appended = 0;
    const wchar_t* p = text;
    while (*p)
    {
        while (*p && isDelimiter(*p, delimiters))
            ++p;
        if (!*p)
            break;
        const wchar_t* start = p;
        // With maxSplits 2, "a b  c d " gives a, b and "c d": the last part keeps its inner
        // delimiters, and only the trailing ones are cut.
        if (maxSplits > 0 && appended == maxSplits)
        {
            const wchar_t* end = start + wcslen(start);
            while (end > start + 1 && isDelimiter(end[-1], delimiters))
                --end;
            parts.Add(CAtlString(start, static_cast<int>(end - start)));
            return;
        }
        while (*p && !isDelimiter(*p, delimiters))
            ++p;
        parts.Add(CAtlString(start, static_cast<int>(p - start)));
        ++appended;
    }
}

CAtlString GalleryJoinStrings(const CAtlArray<CAtlString>& parts, const wchar_t* separator)
{
    CAtlString result;
    for (size_t i = 0; i < parts.GetCount(); ++i)
    {
        if (i > 0 && separator)
            result += separator;
        result += parts[i];
    }
    return result;
}

int GalleryCompareVersion(const CAtlArray<CAtlString>& version, const wchar_t* pattern)
{
    CAtlArray<CAtlString> patternParts;
    GallerySplitString(pattern, patternParts, GalleryVersionDelimiters);
    for (size_t i = 0; i < patternParts.GetCount(); ++i)
    {
        // A "*" part is skipped before the length check, so version "9" against pattern "9.*"
        // gives 0.
        if (patternParts[i] == L"*")
            continue;
        // A version shorter than the pattern ranks lower: "9" against "9.5" gives -1, and "9.5.1"
        // against "9.*.2" gives -1 at the third part.
        if (i >= version.GetCount())
            return -1;
        const long a = versionNumber(version[i]);
        const long b = versionNumber(patternParts[i]);
        if (a < b)
            return -1;
        if (a > b)
            return 1;
    }
    return 0;
}

int GalleryCheckVersionRequirement(const wchar_t* version, const wchar_t* requirement)
{
    if (GalleryStrIsEmpty(version) || GalleryStrIsEmpty(requirement))
        return 0;
    CAtlArray<CAtlString> parts;
    GallerySplitString(version, parts, GalleryVersionDelimiters);
    if (wcschr(requirement, L':') || wcschr(requirement, L';'))
    {
        GalleryKeyedStrings* table = nullptr;
        if (FAILED(GalleryKeyedStrings::Create(&table)))
            return 0;
        int result = 0;
        // If the text doesn't parse as a list, the whole requirement is compared as a plain
        // pattern; a list without a "unix" key leaves result at 0.
        if (table->Parse(requirement, L":;") != S_OK)
            result = GalleryCompareVersion(parts, requirement);
        else if (table->Contains(L"unix"))
            result = GalleryCompareVersion(parts, table->Get(L"unix"));
        GalleryKeyedStrings::Destroy(&table);
        return result;
    }
    return GalleryCompareVersion(parts, requirement);
}

bool GalleryKindIncludesActivities(int kindFilter)
{
    return kindFilter == 0 || kindFilter == 2;
}

int GalleryEncodeUtf8(uint32_t codePoint, char* out)
{
    // Surrogates and out-of-range values are replaced first, so the strict conversion is given a
    // valid character.
    const UTF32 c = static_cast<UTF32>(safeCodePoint(codePoint));
    const UTF32* source = &c;
    UTF8* target = reinterpret_cast<UTF8*>(out);
    // The conversion writes at most 4 bytes; out[length] below then uses the fifth byte of the
    // buffer.
    Utf32ToUtf8(&source, &c + 1, &target, target + 4, StrictConversion);
    const int length = static_cast<int>(target - reinterpret_cast<UTF8*>(out));
    out[length] = 0;
    return length;
}

int GalleryUtf8ToWide(const char* bytes, int byteCount, wchar_t* out, int size)
{
    const UTF8* p = reinterpret_cast<const UTF8*>(bytes);
    // A null text or a non-positive byteCount makes an empty range, so the result is 1, which is
    // just the NUL.
    const UTF8* end = p + (bytes && byteCount > 0 ? byteCount : 0);
    const bool counting = !out || size <= 0;
    int written = 0;
    while (p < end && *p)
    {
        // One slot is kept free for the NUL: size 3 takes two characters.
        if (!counting && written >= size - 1)
            break;
        // Stop a sequence at a 0 byte: the text ends there.
        const UTF8* stop = p;
        // The window is up to four bytes, the longest UTF-8 sequence, and is cut at the end of the
        // input or at a 0 byte.
        while (stop < end && *stop && stop - p < 4)
            ++stop;
        UTF32 c = 0;
        const UTF8* source = p;
        UTF32* target = &c;
        Utf8ToUtf32(&source, stop, &target, &c + 1, StrictConversion);
        // If target moved, one character was decoded and source now points just past its bytes.
        if (target != &c)
        {
            if (!counting)
                out[written] = static_cast<wchar_t>(c);
            ++written;
            p = source;
            continue;
        }
        // Ill-formed: skip the byte and the continuation bytes after it.
        ++p;
        // Example: a lone lead byte 0xC3 before "A" skips only 0xC3, and A then decodes normally.
        while (p < end && (*p & 0xC0) == 0x80)
            ++p;
    }
    if (!counting)
        out[written] = 0;
    return written + 1;
}

int GalleryWideToUtf8(const wchar_t* chars, int count, char* out, int size)
{
    const bool counting = !out || size <= 0;
    int written = 0;
    for (int i = 0; chars && i < count && chars[i]; ++i)
    {
        char sequence[5];
        const int length = GalleryEncodeUtf8(static_cast<uint32_t>(chars[i]), sequence);
        if (!counting)
        {
            // Only whole sequences are written: with size 4, "aé" fits in 1 + 2 bytes, while "aéé"
            // stops after the first é and still returns 4.
            if (written + length > size - 1)
                break;
            std::memcpy(out + written, sequence, static_cast<size_t>(length));
        }
        written += length;
    }
    if (!counting)
        out[written] = 0;
    return written + 1;
}

TiXmlNode* GalleryXmlWalkPath(TiXmlNode* node, bool create, const char* name, va_list names)
{
    TiXmlNode* current = node;
    // The first name arrives as a parameter and the rest come from the va_list until a null name.
    // The walk consumes the va_list, so every caller needs its own va_start.
    for (const char* n = name; n; n = va_arg(names, const char*))
    {
        if (!current)
            return nullptr;
        TiXmlElement* child = current->FirstChildElement(n);
        if (!child && create)
            child = current->InsertEndChild(TiXmlElement(n))->ToElement();
        if (!child)
            return nullptr;
        current = child;
    }
    return current;
}

TiXmlElement* GalleryXmlFindPath(TiXmlNode* node, const char* name, ...)
{
    va_list names;
    va_start(names, name);
    TiXmlNode* found = GalleryXmlWalkPath(node, false, name, names);
    // With no names the start node itself comes back, and ToElement gives null if that node is not
    // an element, such as a document.
    TiXmlElement* result = found ? found->ToElement() : nullptr;
    va_end(names);
    return result;
}

TiXmlElement* GalleryXmlFindOrCreatePath(TiXmlNode* node, const char* name, ...)
{
    va_list names;
    va_start(names, name);
    TiXmlNode* found = GalleryXmlWalkPath(node, true, name, names);
    TiXmlElement* result = found ? found->ToElement() : nullptr;
    va_end(names);
    return result;
}
