/*
 * Converts between UTF-8 and wide text in two passes: first measure, then fill a buffer of exactly
 * the measured size. It also builds derived forms of gallery text: a sort order for titles, an
 * upper-case name word, a percent-escaped URL and XML-escaped UTF-8. The sizes returned by
 * GalleryUtf8ToWide and GalleryWideToUtf8 count the terminating NUL, so a buffer of that size
 * holds the whole text. The URL and XML paths first turn the wide text into UTF-8 bytes and then
 * work on those bytes.
 */
#include "gallery/model/GalleryStrings.h"

#include "gallery/model/GalleryText.h"
#include "platform/xml/MarkupEscape.h"

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

CAtlString& GalleryWideFromUtf8(CAtlString& out, const char* text)
{
    out.Empty();
    if (!text)
        return out;
    const int length = static_cast<int>(strlen(text));
    // The first call passes no buffer and only measures; needed already includes the NUL, so the
    // second call can write the whole text and its terminator.
    const int needed = GalleryUtf8ToWide(text, length, nullptr, 0);
    std::vector<wchar_t> buffer(static_cast<size_t>(needed));
    GalleryUtf8ToWide(text, length, buffer.data(), needed);
    out = buffer.data();
    return out;
}

CAtlString& GalleryWideFromUtf8(CAtlString& out, const CAtlStringA& text)
{
    const int length = text.GetLength();
    const int needed = GalleryUtf8ToWide(text.GetString(), length, nullptr, 0);
    std::vector<wchar_t> buffer(static_cast<size_t>(needed));
    GalleryUtf8ToWide(text.GetString(), length, buffer.data(), needed);
    out = buffer.data();
    return out;
}

CAtlStringA& GalleryUtf8FromWide(CAtlStringA& out, const wchar_t* text)
{
    // A null text leaves out empty instead of keeping its old contents.
    out.Empty();
    if (!text)
        return out;
    const int count = static_cast<int>(wcslen(text));
    const int needed = GalleryWideToUtf8(text, count, nullptr, 0);
    std::vector<char> buffer(static_cast<size_t>(needed));
    GalleryWideToUtf8(text, count, buffer.data(), needed);
    out = buffer.data();
    return out;
}

CAtlStringA& GalleryUtf8FromWide(CAtlStringA& out, const CAtlString& text)
{
    return GalleryUtf8FromWide(out, text.GetString());
}

int GalleryCompareStrings(const wchar_t* a, const wchar_t* b)
{
    const bool emptyA = GalleryStrIsEmpty(a);
    const bool emptyB = GalleryStrIsEmpty(b);
    // Emptiness follows GalleryStrIsEmpty, so the nil marker also sorts after "a" and gives 1
    // here.
    if (emptyA)
        return emptyB ? 0 : 1;
    if (emptyB)
        return -1;
    std::wstring la(a), lb(b);
    for (wchar_t& c : la)
        c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
    for (wchar_t& c : lb)
        c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
    const int collated = wcscoll(la.c_str(), lb.c_str());
    if (collated != 0)
        return collated;
    // Texts that differ only in case collate equal, so plain code-point order breaks the tie and 0
    // stays reserved for identical texts.
    return wcscmp(a, b);
}

CAtlString& GalleryMakeNameFromTitle(CAtlString& out, const wchar_t* title)
{
    if (GalleryStrIsEmpty(title))
        title = L"Untitled";
    // The cap limits the output, not the scan: dropped characters don't count toward it, so "Café
    // au lait!" gives CAF_AU_LAIT.
    const size_t limit = std::min<size_t>(wcslen(title), 30);
    std::wstring name;
    bool lastWasSpace = false;
    for (const wchar_t* p = title; *p && name.size() < limit; ++p)
    {
        const wchar_t c = *p;
        if (iswspace(static_cast<wint_t>(c)))
        {
            // Only the first white-space character of a run adds an underscore.
            if (!lastWasSpace)
                name += L'_';
            lastWasSpace = true;
        }
        else if ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z'))
        {
            name += c;
            lastWasSpace = false;
        }
        else if (c >= L'a' && c <= L'z')
        {
            name += static_cast<wchar_t>(c - L'a' + L'A');
            lastWasSpace = false;
        }
    }
    out = name.c_str();
    return out;
}

CAtlString& GalleryPathToUrl(CAtlString& out, const wchar_t* path, const wchar_t* scheme, int spaceMode)
{
    static const char kKept[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_.!~*'():/";
    static const char kHex[] = "0123456789ABCDEF";
    CAtlStringA bytes;
    GalleryUtf8FromWide(bytes, path);
    std::wstring url(scheme ? scheme : L"file://");
    for (int i = 0; i < bytes.GetLength(); ++i)
    {
        // Bytes are escaped, not characters: é is two UTF-8 bytes and becomes %C3%A9.
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\\')
            url += L'/';
        else if (b == ' ')
            url += spaceMode == 32 ? L" " : spaceMode == 43 ? L"+" : L"%20";
        else if (b != 0 && strchr(kKept, b))
            url += static_cast<wchar_t>(b);
        else
        {
            // Any other byte becomes % followed by two upper-case hex digits, high nibble first.
            url += L'%';
            url += static_cast<wchar_t>(kHex[b >> 4]);
            url += static_cast<wchar_t>(kHex[b & 15]);
        }
    }
    out = url.c_str();
    return out;
}

CAtlStringA& GalleryXmlEscape(CAtlStringA& out, const wchar_t* text)
{
    out.Empty();
    if (GalleryStrIsEmpty(text))
        return out;
    CAtlStringA bytes;
    GalleryUtf8FromWide(bytes, text);
    // Escaping runs on the UTF-8 bytes, so the escaped result is UTF-8 as well.
    out = MarkupEscaped(bytes.GetString(), kEscapeXml).c_str();
    return out;
}

CAtlStringA& GalleryXmlEscape(CAtlStringA& out, const CAtlString& text)
{
    return GalleryXmlEscape(out, text.GetString());
}
