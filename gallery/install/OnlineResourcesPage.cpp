/*
 * Turns a downloaded HTML template and the RSS items into the online-resources page by rewriting
 * comment markers. Feed text is decoded (CDATA, entities, numeric references), forced into valid
 * UTF-8 and HTML-escaped per entry, and links must be absolute http or https with no control
 * bytes. FindMarker locates the first "<!-- name" with room after it, GetCommentMarkerNumber reads
 * a number there, and ReplaceCommentMarker cuts the marker out through its " -->".
 * BuildOnlineResourcesPage applies these replacements one after another and, when there are no
 * entries, comments out the section between the start and end markers.
 */
#include "gallery/install/OnlineResourcesPage.h"

#include "gallery/model/GalleryStrings.h"
#include "platform/core/UniChar.h"
#include "platform/xml/MarkupEscape.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace
{

const char kCommentStart[] = "<!-- ";
const char kCommentEnd[] = " -->";

std::string Bytes(const CAtlStringA& text)
{
    // The explicit length keeps any zero bytes inside the text.
    return std::string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

CAtlStringA ToAtl(const std::string& bytes)
{
    return CAtlStringA(bytes.data(), static_cast<int>(bytes.size()));
}

// The offset of the first marker, or npos. Only offsets from which more than
// the name's length plus 6 bytes remain are considered.
size_t FindMarker(const std::string& page, const std::string& name)
{
    const std::string needle = kCommentStart + name;
    // For name "X" need is 7, so on a 20-byte page only a match at offset 12 or earlier counts,
    // and a page of 7 bytes or fewer has none. Only the first match is checked; a later one is
    // never tried.
    const size_t need = name.size() + 6;
    if (page.size() <= need)
        return std::string::npos;
    const size_t last = page.size() - need - 1; // more than `need` bytes remain
    const size_t at = page.find(needle);
    return at != std::string::npos && at <= last ? at : std::string::npos;
}

const char kReplacement[] = "\xEF\xBF\xBD";

// The character reference or named entity at `text[at]` ("&"): appends what
// it stands for and answers the bytes it took; 0 when it is none.
size_t DecodeReference(const std::string& text, size_t at, std::string& out)
{
    // The ';' must lie within 12 bytes of the '&', which limits the body to 11 bytes; a longer or
    // unterminated reference is left for the caller to copy as text.
    const size_t semicolon = text.find(';', at);
    if (semicolon == std::string::npos || semicolon - at > 12)
        return 0;
    const std::string body = text.substr(at + 1, semicolon - at - 1);
    static const struct
    {
        const char* name;
        char c;
    } named[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& n : named)
        if (body == n.name)
        {
            out += n.c;
            return semicolon - at + 1;
        }
    // Only "#" with decimal digits or "#x"/"#X" with hex digits counts, 1 to 8 digits; e.g.
    // "&#x41;" gives body "#x41" and code 0x41, appends "A" and returns 6.
    if (body.size() < 2 || body[0] != '#')
        return 0;
    const bool hex = body[1] == 'x' || body[1] == 'X';
    const std::string digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return 0;
    for (char c : digits)
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                  : std::isdigit(static_cast<unsigned char>(c))))
            return 0;
    const unsigned long code = std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10);
    // Zero, values past U+10FFFF and surrogate halves become U+FFFD instead of being dropped, yet
    // still consume the whole reference.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        out += kReplacement;
    else
    {
        const wchar_t character = static_cast<wchar_t>(code);
        char bytes[4];
        out.append(bytes, EncodeUtf8Prefix(&character, 1, bytes, nullptr));
    }
    return semicolon - at + 1;
}

// Well-formed UTF-8 kept, every byte that starts no well-formed sequence
// replaced by U+FFFD.
std::string ValidUtf8(const std::string& text)
{
    // One wide slot per input byte; characters counts how many are filled.
    std::wstring wide(text.size(), L'\0');
    size_t characters = 0;
    for (size_t at = 0; at < text.size();)
    {
        bool complete = false;
        wchar_t* const into = &wide[characters];
        // Each pass decodes a run from at, and the bytes it covered are recounted from the decoded
        // characters to advance at.
        const size_t decoded = DecodeUtf8Prefix(text.data() + at, text.size() - at, into, &complete);
        at += static_cast<size_t>(CountUtf8Bytes(into, into + decoded));
        characters += decoded;
        if (complete)
            break;
        // The run stopped short of the end, so the byte there starts no well-formed sequence: it
        // becomes U+FFFD and is skipped, and decoding resumes after it.
        wide[characters++] = UNI_REPLACEMENT_CHAR;
        ++at;
    }
    // Four bytes per character bounds the output, and the buffer is then cut to what the encoder
    // wrote.
    std::string out(4 * characters, '\0');
    out.resize(EncodeUtf8Prefix(wide.data(), characters, &out[0], nullptr));
    return out;
}

// The feed's raw text as characters: CDATA sections taken as they stand,
// references decoded elsewhere.
std::string DecodeFeedText(const std::string& raw)
{
    static const std::string cdataStart = "<![CDATA[";
    std::string out;
    for (size_t i = 0; i < raw.size();)
    {
        // An unterminated CDATA section runs to the end of the text, and its contents are never
        // scanned for references.
        if (raw.compare(i, cdataStart.size(), cdataStart) == 0)
        {
            const size_t begin = i + cdataStart.size();
            const size_t end = raw.find("]]>", begin);
            out.append(raw, begin, (end == std::string::npos ? raw.size() : end) - begin);
            i = end == std::string::npos ? raw.size() : end + 3;
            continue;
        }
        if (raw[i] == '&')
        {
            const size_t taken = DecodeReference(raw, i, out);
            if (taken > 0)
            {
                i += taken;
                continue;
            }
        }
        // An '&' that is no recognised reference is copied unchanged, as is every other byte.
        out += raw[i++];
    }
    // Validation runs after decoding, so bytes made by references and CDATA are checked too.
    return ValidUtf8(out);
}

// & < > " escaped, the apostrophe kept; a 0 from the feed is left out.
constexpr MarkupEscapeOptions kPageEscape{true, true, MarkupApostrophe::Kept, false, false, true};

std::string EscapeHtml(const std::string& text)
{
    return MarkupEscaped(text, kPageEscape);
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    // Only the text is lowered, so the prefix must be written in lower case.
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

std::string Trim(const std::string& text)
{
    // Only these four characters are trimmed; a text made only of them returns empty.
    const char* space = " \t\r\n";
    const size_t begin = text.find_first_not_of(space);
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

// "%d" in a translated text replaced by the number; no printf on a text
// that comes from a translation file.
CAtlString FormatCount(const CAtlString& format, long long count)
{
    std::wstring text(format.GetString(), static_cast<size_t>(format.GetLength()));
    const std::wstring number = std::to_wstring(count);
    // Only the first "%d" is replaced; a text without one comes back unchanged.
    const size_t at = text.find(L"%d");
    if (at != std::wstring::npos)
        text.replace(at, 2, number);
    return CAtlString(text.c_str(), static_cast<int>(text.size()));
}

CAtlStringA XmlEscaped(const CAtlString& text)
{
    CAtlStringA out;
    return GalleryXmlEscape(out, text);
}

} // namespace

bool GetCommentMarkerNumber(const CAtlStringA& page, const CAtlStringA& name, int* number)
{
    const std::string bytes = Bytes(page);
    const std::string marker = Bytes(name);
    const size_t at = FindMarker(bytes, marker);
    if (at == std::string::npos)
        return false;
    // i starts just past "<!-- " and the name (5 plus the name's length); any isspace character, a
    // wider set than Trim's, is skipped before an optional sign.
    size_t i = at + 5 + marker.size();
    while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])))
        ++i;
    bool negative = false;
    if (i < bytes.size() && (bytes[i] == '-' || bytes[i] == '+'))
        negative = bytes[i++] == '-';
    if (i >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[i])))
        return false;
    long long value = 0;
    // Digits stop adding once the value reaches 1e9 but are still consumed; e.g. "12345678901"
    // stops at 1234567890 and is clamped to 1000000000, so the signed result fits an int.
    for (; i < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[i])); ++i)
        if (value < 1000000000LL)
            value = value * 10 + (bytes[i] - '0');
    if (value > 1000000000LL)
        value = 1000000000LL;
    // A null number still returns true. The closing " -->" is not checked here.
    if (number)
        *number = static_cast<int>(negative ? -value : value);
    return true;
}

CAtlStringA ReplaceCommentMarker(const CAtlStringA& page, const CAtlStringA& name, const char* replacement)
{
    const std::string bytes = Bytes(page);
    const std::string marker = Bytes(name);
    const size_t at = FindMarker(bytes, marker);
    if (at == std::string::npos)
        return page;
    // The closing ">" lies at least name + 6 bytes after the "<".
    const size_t end = bytes.find(kCommentEnd, at + marker.size() + 3);
    if (end == std::string::npos)
        return page;
    // close is the '>' of " -->"; e.g. "<!-- X -->" at 0 finds " -->" at 6 and close at 9, so the
    // rest of the page resumes at 10.
    const size_t close = end + 3;
    std::string out = bytes.substr(0, at);
    // A null replacement just removes the marker.
    out += replacement ? replacement : "";
    out.append(bytes, close + 1, std::string::npos);
    return ToAtl(out);
}

bool MakeOnlineResourceEntry(const OnlineResourceItem& item, CAtlStringA& link, CAtlStringA& title)
{
    // The link is checked after decoding and trimming, so an encoded control byte such as "&#10;"
    // also rejects it, while bytes from 0x80 up pass. On false, link and title are left as they
    // were.
    const std::string href = Trim(DecodeFeedText(Bytes(item.link)));
    if (!StartsWithNoCase(href, "http://") && !StartsWithNoCase(href, "https://"))
        return false;
    for (char c : href)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    link = ToAtl(EscapeHtml(href));
    title = ToAtl(EscapeHtml(DecodeFeedText(Bytes(item.title))));
    return true;
}

CAtlStringA BuildOnlineResourcesPage(const CAtlStringA& template_, const CAtlArray<OnlineResourceItem>& items,
                                     const OnlineResourcesPageTexts& texts)
{
    std::string list;
    long long count = 0;
    for (size_t i = 0; i < items.GetCount(); ++i)
    {
        CAtlStringA link, title;
        if (!MakeOnlineResourceEntry(items[i], link, title))
            continue;
        // Link and title arrive already escaped, so they go into the markup as they are.
        list += "<li><a href=\"" + Bytes(link) + "\" target=\"_blank\">" + Bytes(title) + "</a></li>\r\n";
        ++count;
    }

    CAtlStringA page = template_;
    int number = 0;
    if (GetCommentMarkerNumber(page, "INSERT_SUBTITLE_HERE", &number))
    {
        // The subtitle counts the template's number plus the entries made here; e.g. "<!--
        // INSERT_SUBTITLE_HERE 3 -->" with 2 entries gives 5 and the "%d items" text, which a
        // negative total also takes.
        const long long total = number + count;
        const CAtlString subtitle = total == 0   ? texts.zeroItems
                                    : total == 1 ? texts.oneItem
                                                 : FormatCount(texts.itemCount, total);
        // Translated texts are escaped before insertion; the count inserted below holds only
        // digits.
        page = ReplaceCommentMarker(page, "INSERT_SUBTITLE_HERE", XmlEscaped(subtitle).GetString());
    }
    if (count > 0)
    {
        page = ReplaceCommentMarker(page, "INSERT_MYRESOURCES_COUNT_HERE", std::to_string(count).c_str());
        page =
            ReplaceCommentMarker(page, "INSERT_MYRESOURCES_HERE", ("<ul>\r\n" + list + "</ul>\r\n").c_str());
        // With entries the start marker is only removed, and the end marker stays in place.
        page = ReplaceCommentMarker(page, "MYRESOURCES_START", "");
    }
    else
    {
        page = ReplaceCommentMarker(page, "INSERT_MYRESOURCES_HERE",
                                    XmlEscaped(texts.administratorLinks).GetString());
        page = ReplaceCommentMarker(page, "INSERT_MYRESOURCES_COUNT_HERE", "");
        // Without entries the start and end markers become a comment opener and closer that hide
        // everything between them; a template lacking either marker leaves that side unchanged.
        page = ReplaceCommentMarker(page, "MYRESOURCES_START", "<!-- ");
        page = ReplaceCommentMarker(page, "MYRESOURCES_END", " -->");
    }
    return page;
}
