/*
 * Scans XML bytes held in memory and reports them as SAX events (document start and end, element
 * start and end) to a VeltraSaxContentHandler, without validating. Names, attribute values and
 * text reach the handler as VeltraSaxString views (pointer and length) into the input buffer, with
 * nothing decoded; Decode and DecodeA later resolve references and CDATA on demand. Parser keeps
 * one position p, an open-element count d and one attributes table reused for every tag: Run skips
 * the declaration and doctype and then walks tag by tag, handing start tags to StartTag. The
 * scanning helpers pass over comments wherever they scan. ParseSaxFile maps a file read-only and
 * runs ParseSax on that mapping.
 */
#include "platform/xml/SaxParser.h"

#include "platform/files/OutsideFile.h"

#include "platform/core/UniChar.h"
#include "platform/xml/FileOutput.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// --- VeltraSaxString -----------------------------------------------------------

VeltraSaxString::VeltraSaxString(const char* text)
    : m_data(text), m_length(text ? static_cast<unsigned int>(strlen(text)) : 0)
{
}

// Lengths are compared first, so two empty strings are equal whatever their data pointers, and
// memcmp never sees a null pointer with length 0.
bool VeltraSaxString::operator==(const VeltraSaxString& other) const
{
    if (m_length != other.m_length)
        return false;
    return m_length == 0 || memcmp(m_data, other.m_data, m_length) == 0;
}

// Copies the raw bytes, with entities and CDATA left as they are; DecodeA is the decoding
// counterpart.
CAtlStringA VeltraSaxString::ToStringA() const
{
    if (IsEmpty())
        return CAtlStringA();
    return CAtlStringA(m_data, static_cast<int>(m_length));
}

// A single static instance, so its address stays valid for handlers after any call returns.
const VeltraSaxString& VeltraSaxString::Empty()
{
    static const VeltraSaxString empty;
    return empty;
}

namespace
{

// --- Scanning ------------------------------------------------------------------
//
// The parser's two scanning steps (skip while a byte is in a set, skip until
// a byte is in a set) pass over a comment as a whole: "<!--" followed by at
// least one more byte opens it, "-->" followed by at least one more byte
// closes it. Skipping until a byte also passes over CDATA sections, so that
// markup characters inside them never end a text. Both stop at the end.

struct ByteSet
{
    // '\0' can never be a member, because construction stops at the string's terminator.
    bool has[256] = {};
    explicit ByteSet(const char* bytes)
    {
        for (; *bytes; ++bytes)
            has[static_cast<unsigned char>(*bytes)] = true;
    }
    // The cast makes bytes above 0x7F index 128 to 255 instead of going negative.
    bool operator[](char c) const { return has[static_cast<unsigned char>(c)]; }
};

const ByteSet kWhite(" \t\n\r");
const ByteSet kWhiteOrClose(" \t\n\r>");
// '/' is included so that "<a/>" gives the name "a".
const ByteSet kNameEnd(" \t\n\r/>");
const ByteSet kAttributeNameEnd(" \t\n\r=/>");
const ByteSet kQuote("\"");
const ByteSet kApostrophe("'");
const ByteSet kDoctype("[]>");

inline bool Matches(const char* b, size_t n, size_t p, const char* literal, size_t length)
{
    // p <= n is checked first so that n - p cannot wrap; for n = 10, p = 8 and length 3, 2 < 3
    // gives false without reading.
    return p <= n && n - p >= length && memcmp(b + p, literal, length) == 0;
}

// "<!--" at p with at least one more byte behind it.
inline bool AtComment(const char* b, size_t n, size_t p)
{
    // The test is p + 4 < n, so "<!--" as the last four bytes is not a comment and is scanned as
    // ordinary bytes.
    return p + 4 < n && b[p] == '<' && b[p + 1] == '!' && b[p + 2] == '-' && b[p + 3] == '-';
}

inline bool AtCData(const char* b, size_t n, size_t p)
{
    return Matches(b, n, p, "<![CDATA[", 9);
}

// Position of `literal` at or after p, or n.
size_t Find(const char* b, size_t n, size_t p, const char* literal, size_t length)
{
    while (p < n)
    {
        const void* hit = memchr(b + p, literal[0], n - p);
        if (hit == nullptr)
            return n;
        p = size_t(static_cast<const char*>(hit) - b);
        if (Matches(b, n, p, literal, length))
            return p;
        // Stepping one byte past a failed candidate finds overlapping matches: in "--->" the "-->"
        // at offset 1 is found.
        ++p;
    }
    return n;
}

// Behind the comment that opens at p (n when it is not closed).
size_t SkipComment(const char* b, size_t n, size_t p)
{
    // The search starts behind "<!--", so "<!-->" is not closed by its own dashes; a "-->" that
    // ends exactly at n also yields n.
    size_t q = Find(b, n, p + 4, "-->", 3);
    return q + 3 < n ? q + 3 : n;
}

// Behind the CDATA section that opens at p (n when it is not closed).
size_t SkipCData(const char* b, size_t n, size_t p)
{
    size_t q = Find(b, n, p + 9, "]]>", 3);
    // Unlike SkipComment, a "]]>" ending exactly at the buffer's end yields q + 3, which equals n.
    return q < n ? q + 3 : n;
}

// Comments count as part of any run being skipped, so white space broken up by comments is passed
// as one run; CDATA is not skipped here.
size_t SkipWhile(const char* b, size_t n, size_t p, const ByteSet& set)
{
    while (p < n)
    {
        char c = b[p];
        if (c == '<' && AtComment(b, n, p))
        {
            p = SkipComment(b, n, p);
            continue;
        }
        if (!set[c])
            return p;
        ++p;
    }
    return n;
}

// Both comments and CDATA sections are skipped whole, so a '>' or quote inside them never stops
// the scan.
size_t SkipUntil(const char* b, size_t n, size_t p, const ByteSet& set)
{
    while (p < n)
    {
        char c = b[p];
        if (c == '<')
        {
            if (AtComment(b, n, p))
            {
                p = SkipComment(b, n, p);
                continue;
            }
            if (AtCData(b, n, p))
            {
                p = SkipCData(b, n, p);
                continue;
            }
        }
        if (set[c])
            return p;
        ++p;
    }
    return n;
}

// SkipUntil for the set {"<"}, the hot path of the parser.
size_t SkipToTag(const char* b, size_t n, size_t p)
{
    while (p < n)
    {
        // memchr jumps straight to the next '<'; only then are comment and CDATA openings checked.
        const void* hit = memchr(b + p, '<', n - p);
        if (hit == nullptr)
            return n;
        p = size_t(static_cast<const char*>(hit) - b);
        if (AtComment(b, n, p))
            p = SkipComment(b, n, p);
        else if (AtCData(b, n, p))
            p = SkipCData(b, n, p);
        else
            return p;
    }
    return n;
}

// Holds the buffer b and n and the handler h; d is start tags minus end tags (names are never
// matched), and sawElement records whether any start tag was seen.
class Parser
{
public:
    Parser(const char* bytes, size_t length, VeltraSaxContentHandler* handler)
        : b(bytes), n(length), h(handler)
    {
    }

    HRESULT Run();

private:
    HRESULT StartTag(size_t nameStart, size_t nameEnd);

    // Clamps to n before narrowing; ParseSax takes an unsigned int length, so the clamped value
    // fits.
    unsigned int Position(size_t p) const { return static_cast<unsigned int>(p < n ? p : n); }

    const char* b;
    size_t n;
    VeltraSaxContentHandler* h;
    size_t p = 0;
    long long d = 0;
    bool sawElement = false;
    VeltraSaxAttributes attributes;
};

HRESULT Parser::Run()
{
    // Any result other than S_OK, including other success codes, ends the parse and is returned
    // unchanged.
    HRESULT hr = h->StartDocument();
    if (hr != S_OK)
        return hr;

    // Declaration: its content is not examined.
    p = SkipWhile(b, n, p, kWhite);
    // The declaration runs to "?>"; without one, p becomes n and the parse fails.
    if (p + 5 < n && memcmp(b + p, "<?xml", 5) == 0)
    {
        size_t q = Find(b, n, p + 5, "?>", 2);
        p = q < n ? q + 2 : n;
    }
    if (p >= n)
        return E_FAIL;

    // Doctype: brackets are counted, the internal subset not interpreted.
    // A declaration followed by nothing but white space is no document.
    p = SkipWhile(b, n, p, kWhite);
    if (p >= n)
        return E_FAIL;
    // Brackets are counted so that a '>' inside the internal subset does not end it: in "<!DOCTYPE
    // a [<!ENTITY x 'y'>]>" the inner '>' is met at depth 1 and the last '>' at depth 0 ends the
    // doctype.
    if (p + 9 < n && memcmp(b + p, "<!DOCTYPE", 9) == 0)
    {
        long long depth = 0;
        size_t q = p + 9;
        for (;;)
        {
            q = SkipUntil(b, n, q, kDoctype);
            if (q >= n)
                return E_FAIL;
            if (b[q] == '[')
                ++depth;
            else if (b[q] == ']')
                --depth;
            else if (depth == 0)
                break;
            ++q;
        }
        p = q + 1;
        if (p >= n)
            return E_FAIL;
    }

    for (;;)
    {
        // The end: every element closed, and at least one seen. A buffer
        // that ends right behind a "<" ends inside a tag.
        const size_t tag = SkipToTag(b, n, p);
        // Success needs every start tag balanced by an end tag (d == 0) and at least one element;
        // EndDocument's result is then returned.
        if (tag >= n)
            return d != 0 || !sawElement ? E_FAIL : h->EndDocument();
        p = tag + 1;
        if (p >= n)
            return E_FAIL;

        bool endTag = false;
        if (b[p] == '?')
        {
            // Processing instruction; without "?>" it takes the rest.
            if (p + 1 >= n)
                return E_FAIL;
            size_t q = Find(b, n, p + 1, "?>", 2);
            // p is left on the '>' of "?>", so the next SkipToTag starts there; with no "?>", p
            // becomes n and the next round ends the document.
            p = q < n ? q + 1 : n;
            continue;
        }
        if (b[p] == '/')
        {
            endTag = true;
            ++p;
        }

        size_t nameStart = p;
        p = SkipUntil(b, n, p, kNameEnd);
        if (p >= n)
            return E_FAIL;

        if (endTag)
        {
            VeltraSaxString name(b + nameStart, static_cast<unsigned int>(p - nameStart));
            // End-tag names are never checked against the open element; the name is passed as both
            // local and qualified name, with an empty namespace.
            hr = h->EndElement(&VeltraSaxString::Empty(), &name, &name, Position(p),
                               static_cast<unsigned int>(n));
            if (hr != S_OK)
                return hr;
            // The tag's ">" must be there, whatever follows it.
            if (SkipWhile(b, n, p, kWhite) >= n)
                return E_FAIL;
            // Passes white space, the closing '>' and any further '>' or comments; d is lowered
            // without a check, and a negative count makes the end fail.
            p = SkipWhile(b, n, p, kWhiteOrClose);
            --d;
            continue;
        }

        hr = StartTag(nameStart, p);
        if (hr != S_OK)
            return hr;
    }
}

HRESULT Parser::StartTag(size_t nameStart, size_t nameEnd)
{
    VeltraSaxString name(b + nameStart, static_cast<unsigned int>(nameEnd - nameStart));
    // Values from the previous tag are dropped here; the table holds views only.
    attributes.Clear();
    for (;;)
    {
        p = SkipWhile(b, n, p, kWhite);
        if (p >= n)
            return E_FAIL;
        if (b[p] == '/' || b[p] == '>')
            break;

        size_t attributeStart = p;
        // A name ends at white space, '=', '/' or '>'; an attribute without '=' is added with an
        // unset value.
        p = SkipUntil(b, n, p, kAttributeNameEnd);
        VeltraSaxString attributeName(b + attributeStart, static_cast<unsigned int>(p - attributeStart));
        p = SkipWhile(b, n, p, kWhite);
        if (p >= n)
            return E_FAIL;
        VeltraSaxString value;
        if (b[p] == '=')
        {
            p = SkipWhile(b, n, p + 1, kWhite);
            if (p >= n)
                return E_FAIL;
            if (b[p] == '"' || b[p] == '\'')
            {
                size_t valueStart = p + 1;
                p = SkipUntil(b, n, valueStart, b[p] == '"' ? kQuote : kApostrophe);
                if (p >= n)
                    return E_FAIL; // unterminated quote
                // The view excludes both quotes; references inside stay encoded until Decode.
                value = VeltraSaxString(b + valueStart, static_cast<unsigned int>(p - valueStart));
                ++p;
            }
            else
            {
                size_t valueStart = p;
                p = SkipUntil(b, n, p, kWhite);
                value = VeltraSaxString(b + valueStart, static_cast<unsigned int>(p - valueStart));
            }
        }
        // When the table fills, the whole parse fails rather than dropping attributes.
        if (!attributes.Add(attributeName, value))
            return E_FAIL;
    }

    HRESULT hr;
    sawElement = true;
    if (b[p] == '/')
    {
        // Empty-element tag: over "/>" (the second byte is not examined, but
        // must be there).
        if (p + 1 >= n)
            return E_FAIL;
        // StartElement and EndElement are sent back to back at the same position, so d comes back
        // to its value before the tag and no text is reported.
        p += 2;
        ++d;
        hr = h->StartElement(&VeltraSaxString::Empty(), &name, &name, &attributes, &VeltraSaxString::Empty(),
                             Position(p), static_cast<unsigned int>(n));
        if (hr != S_OK)
            return hr;
        hr =
            h->EndElement(&VeltraSaxString::Empty(), &name, &name, Position(p), static_cast<unsigned int>(n));
        --d;
        return hr;
    }

    ++p;
    // The text starts right after '>', keeping leading white space; if only white space comes
    // before the next tag, text stays unset and Empty is passed.
    size_t textStart = p;
    p = SkipWhile(b, n, p, kWhite);
    if (p >= n)
        return E_FAIL;
    VeltraSaxString text;
    if (b[p] != '<' || AtCData(b, n, p))
    {
        // Only the text directly after a start tag is reported, up to the next real tag, raw
        // comments and CDATA included: "<a> x<b/>" gives " x"; text after a child element is
        // passed over by Run's SkipToTag.
        p = SkipToTag(b, n, p);
        text = VeltraSaxString(b + textStart, static_cast<unsigned int>(p - textStart));
    }
    ++d;
    return h->StartElement(&VeltraSaxString::Empty(), &name, &name, &attributes,
                           text.IsSet() ? &text : &VeltraSaxString::Empty(), Position(p),
                           static_cast<unsigned int>(n));
}

// --- Decoding ------------------------------------------------------------------------

struct Entity
{
    const char* text;
    size_t length;
    char value;
};
const Entity kEntities[] = {
    {"&amp;", 5, '&'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'},
};

// A code point XML allows as a character.
bool IsXmlChar(uint32_t c)
{
    // Excludes control characters other than tab, line feed and carriage return, the surrogate
    // range and U+FFFE and U+FFFF.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

void AppendUtf8(std::string& out, uint32_t c)
{
    const wchar_t wide = static_cast<wchar_t>(c);
    char bytes[4];
    // Appends as many bytes as EncodeUtf8Prefix reports writing for the one character.
    out.append(bytes, EncodeUtf8Prefix(&wide, 1, bytes, nullptr));
}

// A numeric character reference "&#x1F600;" or "&#65;" at i: its length, or 0
// when the bytes are not one (no digits, no ";", or not an XML character).
size_t ParseCharReference(const char* s, size_t n, size_t i, uint32_t& value)
{
    size_t q = i + 2;
    // The q > n test comes first, so s[i + 1] is read only when it lies inside the buffer; only
    // lowercase 'x' marks hexadecimal.
    if (q > n || s[i + 1] != '#')
        return 0;
    bool hex = q < n && s[q] == 'x';
    if (hex)
        ++q;
    size_t digitsStart = q;
    uint32_t v = 0;
    for (; q < n; ++q)
    {
        unsigned char c = static_cast<unsigned char>(s[q]);
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        v = v * (hex ? 16 : 10) + digit;
        // Stopping above 0x10FFFF keeps the next multiply within 32 bits (0x10FFFF * 16 + 15 is
        // far below 2^32); "&#x110000;" is rejected.
        if (v > 0x10FFFF)
            return 0;
    }
    if (q == digitsStart || q >= n || s[q] != ';' || !IsXmlChar(v))
        return 0;
    value = v;
    // The length covers '&' through ';': "&#65;" gives 5 with value 65.
    return q + 1 - i;
}

std::string DecodeBytes(const char* s, size_t n)
{
    std::string out;
    // Output never outgrows the input: each reference is at least as long as the bytes it becomes
    // ("&#2048;" is 7 bytes for 3), and comments and CDATA markers only shrink.
    out.reserve(n);
    size_t i = 0;
    while (i < n)
    {
        char c = s[i];
        if (c == '<')
        {
            if (AtComment(s, n, i))
            {
                i = SkipComment(s, n, i);
                continue;
            }
            if (AtCData(s, n, i))
            {
                size_t end = Find(s, n, i + 9, "]]>", 3);
                // CDATA content is copied verbatim with no entity decoding; an unclosed section
                // runs to the end.
                out.append(s + i + 9, end - (i + 9));
                i = end < n ? end + 3 : n;
                continue;
            }
        }
        else if (c == '&')
        {
            size_t used = 0;
            for (const Entity& e : kEntities)
            {
                if (Matches(s, n, i, e.text, e.length))
                {
                    out += e.value;
                    used = e.length;
                    break;
                }
            }
            uint32_t code;
            if (used == 0 && (used = ParseCharReference(s, n, i, code)) != 0)
                AppendUtf8(out, code);
            if (used)
            {
                i += used;
                continue;
            }
            // Any other "&" stays as it is.
        }
        out += c;
        ++i;
    }
    return out;
}

} // namespace

CAtlStringA VeltraSaxString::DecodeA() const
{
    if (IsEmpty())
        return CAtlStringA();
    std::string bytes = DecodeBytes(m_data, m_length);
    return CAtlStringA(bytes.data(), static_cast<int>(bytes.size()));
}

CAtlString VeltraSaxString::Decode() const
{
    if (IsEmpty())
        return CAtlString();
    std::string bytes = DecodeBytes(m_data, m_length);

    // UTF-8 to wide; malformed bytes and UTF-8 forms of surrogates are dropped.
    std::wstring wide(bytes.size(), L'\0');
    const UTF8* src = reinterpret_cast<const UTF8*>(bytes.data());
    const UTF8* srcEnd = src + bytes.size();
    UTF32* dst = reinterpret_cast<UTF32*>(&wide[0]);
    UTF32* dstStart = dst;
    UTF32* dstEnd = dst + wide.size();
    while (src < srcEnd)
    {
        UTF32* before = dst;
        ConversionResult r = ConvertUtf8ToUtf32(&src, srcEnd, &dst, dstEnd, StrictConversion);
        // Drop any surrogate values that came through.
        UTF32* keep = before;
        for (UTF32* q = before; q < dst; ++q)
            if (!(*q >= 0xD800 && *q <= 0xDFFF))
                *keep++ = *q;
        dst = keep;
        if (r == ConversionOK)
            break;
        if (r == TargetExhausted)
            break; // cannot happen: one character per byte at most
        // After a stop on malformed input, the single offending byte is dropped and conversion
        // resumes behind it.
        ++src;     // skip the byte that does not start a well-formed sequence
    }
    return CAtlString(dstStart, static_cast<int>(dst - dstStart));
}

// --- VeltraSaxAttributes ----------------------------------------------------------------

VeltraSaxAttributes::VeltraSaxAttributes()
    : m_names(new VeltraSaxString[kCapacity]), m_values(new VeltraSaxString[kCapacity])
{
}

unsigned int VeltraSaxAttributes::IndexOf(const char* name) const
{
    // A linear search on raw bytes; with duplicate names the first one wins, and m_count means not
    // found.
    for (unsigned int i = 0; i < m_count; ++i)
        if (m_names[i] == name)
            return i;
    return m_count;
}

const VeltraSaxString& VeltraSaxAttributes::GetValue(const char* name) const
{
    unsigned int i = IndexOf(name);
    return i < m_count ? m_values[i] : VeltraSaxString::Empty();
}

bool VeltraSaxAttributes::Add(const VeltraSaxString& name, const VeltraSaxString& value)
{
    m_names[m_count] = name;
    m_values[m_count] = value;
    // Returns false once the count reaches m_capacity, so at most m_capacity - 1 attributes per
    // tag let the parse go on.
    return ++m_count < m_capacity;
}

// --- Parsing -------------------------------------------------------------------------

HRESULT ParseSax(const char* bytes, unsigned int length, VeltraSaxContentHandler* handler)
{
    if (handler == nullptr || (bytes == nullptr && length != 0))
        return E_INVALIDARG;
    // A null buffer with length 0 is accepted as empty; Run then fails with E_FAIL after
    // StartDocument.
    Parser parser(bytes ? bytes : "", length, handler);
    return parser.Run();
}

HRESULT CReadOnlyFileMapping::Open(const CVeltraFilePath& path)
{
    Close();
    if (path.IsEmpty())
        return E_FAIL;
    COutsideFile file = COutsideFile::Open(PathToBytes(path).GetString());
    if (!file.IsOpen())
        return E_FAIL;
    const struct stat& st = file.Status();
    // Sizes above 32 bits are refused because ParseSax takes an unsigned int length.
    if (uint64_t(st.st_size) > UINT32_MAX)
        return E_OUTOFMEMORY;
    const int fd = file.Release();
    m_size = size_t(st.st_size);
    // An empty file is not mapped: data stays null, size 0, and Open still returns S_OK.
    if (m_size > 0)
    {
        void* data = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED)
        {
            close(fd);
            m_size = 0;
            return E_FAIL;
        }
        madvise(data, m_size, MADV_SEQUENTIAL);
        m_data = static_cast<const char*>(data);
        m_mapped = true;
    }
    // Closing the descriptor does not unmap: the mapping stays readable until munmap.
    close(fd);
    return S_OK;
}

void CReadOnlyFileMapping::Close()
{
    // Only a real mapping is unmapped; empty files never set m_mapped.
    if (m_mapped)
        munmap(const_cast<char*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
    m_mapped = false;
}

HRESULT ParseSaxFile(const CVeltraFilePath& path, VeltraSaxContentHandler* handler)
{
    CReadOnlyFileMapping mapping;
    HRESULT hr = mapping.Open(path);
    if (FAILED(hr))
        return hr;
    // The handler's strings point into this local mapping, so a handler must copy any it keeps
    // past its callback.
    return ParseSax(mapping.GetData(), static_cast<unsigned int>(mapping.GetSize()), handler);
}
