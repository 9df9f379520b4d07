#include "platform/xml/XmlHelpers.h"

#include "platform/xml/FileOutput.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/PlainXmlParse.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// --- Parsing -------------------------------------------------------------------------

std::mutex& TinyXmlMutex()
{
    static std::mutex mutex;
    return mutex;
}

namespace
{

// TinyXML builds a document recursively, one stack frame chain per element
// level; deeper documents than this are refused before it sees them.
constexpr long kMaxXmlNesting = 4096;

// A file embedded in a document as Base64 text (a picture, a sound).
constexpr size_t kMaxEmbeddedFileBytes = size_t(64) << 20;

// Walks a document the way TinyXML's UTF-8 parse walks it, to learn how
// deep its recursion would go before TinyXML does. The walk follows the same
// steps at the same bytes: TinyXML's white space (byte order marks
// included), names, attribute values in either quote, character references
// (which may reach as far as the next ";"), multi-byte characters taken
// whole by their lead byte, comments and CDATA sections to their end
// markers, anything else after "<!" or "<?" (declarations apart) to the
// first ">", and an end tag only as the exact "</name>" of the open element.
// Where TinyXML would stop with an error the walk refuses the document, so
// a difference between the two can only refuse, never let a deeper
// document through. The text must be followed by at least eight zero bytes.
class NestingScan
{
public:
    NestingScan(const char* text, long limit) : s(text), m_limit(limit) {}

    // False when the nesting goes beyond the limit or the parse would fail.
    bool Within()
    {
        size_t p = SkipWhite(0);
        while (s[p])
        {
            if (s[p] != '<')
            {
                if (m_open.empty())
                    return true; // TinyXML ends the document here
                if (!Text(p))
                    return false;
            }
            else if (!m_open.empty() && s[p + 1] == '/')
            {
                const Span& name = m_open.back();
                if (strncmp(s + p + 2, s + name.start, name.length) != 0 || s[p + 2 + name.length] != '>')
                    return false;
                p += name.length + 3;
                m_open.pop_back();
            }
            else if (!Node(p))
                return false;
            p = SkipWhite(p);
        }
        return true;
    }

private:
    struct Span
    {
        size_t start;
        size_t length;
    };

    static bool White(char c) { return isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }
    static bool Alpha(unsigned char c) { return c < 127 ? isalpha(c) != 0 : true; }
    static bool AlphaNum(unsigned char c) { return c < 127 ? isalnum(c) != 0 : true; }
    static size_t LeadLength(unsigned char c)
    {
        return c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
    }

    bool At(size_t p, const char* literal) const { return strncmp(s + p, literal, strlen(literal)) == 0; }
    bool AtIgnoringCase(size_t p, const char* literal) const
    {
        for (; *literal; ++p, ++literal)
        {
            unsigned char c = static_cast<unsigned char>(s[p]);
            if (c == 0 || (c < 128 ? tolower(c) : c) != *literal)
                return false;
        }
        return true;
    }

    size_t SkipWhite(size_t p) const
    {
        for (;;)
        {
            const unsigned char* u = reinterpret_cast<const unsigned char*>(s + p);
            if (u[0] == 0xEF &&
                ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF))))
                p += 3;
            else if (u[0] && White(char(u[0])))
                ++p;
            else
                return p;
        }
    }

    // Past the name at p (p itself when none starts there).
    size_t Name(size_t p) const
    {
        if (!(Alpha(static_cast<unsigned char>(s[p])) || s[p] == '_'))
            return p;
        while (s[p] && (AlphaNum(static_cast<unsigned char>(s[p])) || s[p] == '_' || s[p] == '-' ||
                        s[p] == '.' || s[p] == ':'))
            ++p;
        return p;
    }

    // Position of the first ';' at or after p, or the end; remembered, since
    // the walk only moves forward.
    size_t NextSemicolon(size_t p)
    {
        if (m_semicolon < p || m_semicolon == kUnknown)
        {
            const char* hit = strchr(s + p, ';');
            m_semicolon = hit ? size_t(hit - s) : kNone;
        }
        return m_semicolon;
    }

    // One character of text or of an attribute value at p: false when
    // TinyXML fails on it.
    bool Char(size_t& p)
    {
        const size_t length = LeadLength(static_cast<unsigned char>(s[p]));
        if (length > 1)
        {
            for (size_t i = 1; i < length; ++i)
                if (s[p + i] == 0)
                {
                    p += i; // the end of the text: nothing more is parsed
                    return true;
                }
            p += length;
            return true;
        }
        if (s[p] != '&' || s[p + 1] != '#' || s[p + 2] == 0)
        {
            ++p;
            return true;
        }
        // A character reference runs to the next ';' and is valid only when
        // digits of its base fill the stretch back to the last 'x' or '#'.
        const bool hex = s[p + 2] == 'x';
        if (hex && s[p + 3] == 0)
            return false;
        const size_t semicolon = NextSemicolon(p + (hex ? 3 : 2));
        if (semicolon == kNone)
            return false;
        for (size_t q = semicolon - 1; s[q] != (hex ? 'x' : '#'); --q)
            if (!(hex ? isxdigit(static_cast<unsigned char>(s[q])) : (s[q] >= '0' && s[q] <= '9')))
                return false;
        p = semicolon + 1;
        return true;
    }

    // Element text up to the next '<'.
    bool Text(size_t& p)
    {
        while (s[p] && s[p] != '<')
            if (!Char(p))
                return false;
        return true;
    }

    // One attribute "name=value" at p.
    bool Attribute(size_t& p)
    {
        p = SkipWhite(p);
        const size_t end = Name(p);
        if (end == p)
            return false;
        p = SkipWhite(end);
        if (s[p] != '=')
            return s[p] == 0;
        p = SkipWhite(p + 1);
        const char quote = s[p];
        if (quote == '"' || quote == '\'')
        {
            ++p;
            while (s[p] && s[p] != quote)
                if (!Char(p))
                    return false;
            if (s[p])
                ++p;
            return true;
        }
        for (; s[p] && !White(s[p]) && s[p] != '/' && s[p] != '>'; ++p)
            if (s[p] == '"' || s[p] == '\'')
                return false;
        return true;
    }

    bool Declaration(size_t& p)
    {
        p += 5;
        while (s[p])
        {
            if (s[p] == '>')
            {
                ++p;
                return true;
            }
            p = SkipWhite(p);
            if (AtIgnoringCase(p, "version") || AtIgnoringCase(p, "encoding") ||
                AtIgnoringCase(p, "standalone"))
            {
                if (!Attribute(p))
                    return false;
            }
            else
                while (s[p] && s[p] != '>' && !White(s[p]))
                    ++p;
        }
        return true;
    }

    // Past the first `literal` at or after p, or the end.
    size_t PastMarker(size_t p, const char* literal) const
    {
        const char* hit = strstr(s + p, literal);
        return hit ? size_t(hit - s) + strlen(literal) : p + strlen(s + p);
    }

    // The node that starts with '<' at p: a start tag is entered (or closed
    // at once when empty), anything else passed over.
    bool Node(size_t& p)
    {
        if (AtIgnoringCase(p, "<?xml"))
            return Declaration(p);
        if (At(p, "<!--"))
        {
            p = PastMarker(p + 4, "-->");
            return true;
        }
        if (At(p, "<![CDATA["))
        {
            p = PastMarker(p + 9, "]]>");
            return true;
        }
        if (At(p, "<!") || !(Alpha(static_cast<unsigned char>(s[p + 1])) || s[p + 1] == '_'))
        {
            const char* close = strchr(s + p + 1, '>');
            p = close ? size_t(close - s) + 1 : p + 1 + strlen(s + p + 1);
            return true;
        }
        if (long(m_open.size()) + 1 > m_limit)
            return false;
        const size_t nameStart = SkipWhite(p + 1);
        p = Name(nameStart);
        if (p == nameStart)
            return false;
        const Span name{nameStart, p - nameStart};
        for (;;)
        {
            p = SkipWhite(p);
            if (s[p] == 0)
                return true;
            if (s[p] == '/')
            {
                if (s[p + 1] != '>')
                    return false;
                p += 2;
                return true;
            }
            if (s[p] == '>')
            {
                ++p;
                m_open.push_back(name);
                return true;
            }
            if (!Attribute(p))
                return false;
        }
    }

    static constexpr size_t kUnknown = size_t(-1);
    static constexpr size_t kNone = size_t(-2);

    const char* s;
    long m_limit;
    std::vector<Span> m_open;
    size_t m_semicolon = kUnknown;
};

} // namespace

namespace
{

// Parses text that ends in at least eight zero bytes.
HRESULT ParsePaddedXmlText(TiXmlDocument& document, const std::string& padded, bool condense)
{
    // The system's own plain documents are read directly; TinyXML reads the
    // rest. Both build the same document.
    if (!condense && document.NoChildren())
    {
        {
            // The switch is left as a TinyXML parse leaves it.
            TinyXmlLock lock(TinyXmlMutex());
            TiXmlBase::SetCondenseWhiteSpace(false);
        }
        document.SetTabSize(0);
        if (ParsePlainXml(document, padded.c_str(), kMaxXmlNesting))
            return S_OK;
    }
    if (!NestingScan(padded.data(), kMaxXmlNesting).Within())
    {
        document.Clear();
        document.SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UTF8);
        return E_INVALIDARG;
    }
    TinyXmlLock lock(TinyXmlMutex());
    TiXmlBase::SetCondenseWhiteSpace(condense);
    // Nothing reads node rows and columns; without a tab size TinyXML does
    // not count them, which is a tenth of a large page's parse.
    document.SetTabSize(0);
    document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return document.Error() ? E_INVALIDARG : S_OK;
}

} // namespace

HRESULT ParseXmlTextCondensed(TiXmlDocument& document, const char* text, bool condense)
{
    // TinyXML may step a few bytes past the terminator on malformed UTF-8:
    // parse a copy that ends in several zero bytes.
    std::string padded(text ? text : "");
    padded.append(8, '\0');
    return ParsePaddedXmlText(document, padded, condense);
}

HRESULT ParseXmlText(TiXmlDocument& document, const char* text)
{
    return ParseXmlTextCondensed(document, text, false);
}

HRESULT ParseXmlText(TiXmlDocument* document, const char* text)
{
    return document ? ParseXmlText(*document, text) : E_INVALIDARG;
}

HRESULT LoadXmlFile(TiXmlDocument& document, const CVeltraFilePath& path)
{
    // Read straight into the padded buffer the parser needs: a large page
    // is copied once, not twice. As text, the file ends at its first zero
    // byte.
    if (path.IsEmpty())
        return E_INVALIDARG;
    FILE* f = path.Open("rb");
    if (f == nullptr)
        return E_INVALIDARG;
    std::string padded;
    const long size = path.GetSize();
    if (size > 0)
        padded.reserve(static_cast<size_t>(size) + 9);
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        padded.append(chunk, got);
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed)
        return E_INVALIDARG;
    padded.resize(strlen(padded.c_str()));
    padded.append(8, '\0');
    return ParsePaddedXmlText(document, padded, false);
}

CAtlString XmlLoadProblem(const TiXmlDocument& document)
{
    CAtlString text = L"cannot be read";
    if (document.Error())
        text.Format(L"%ls at line %d", UTF8ToCAtlString(document.ErrorDesc()).GetString(),
                    document.ErrorRow());
    return text;
}

HRESULT LoadXmlFile(TiXmlDocument* document, const CVeltraFilePath& path)
{
    return document ? LoadXmlFile(*document, path) : E_INVALIDARG;
}

// --- Reading -------------------------------------------------------------------------

namespace
{

// The attribute's raw value, or null for a null element or a missing one.
const char* RawAttribute(const TiXmlElement* element, const char* name)
{
    if (element == nullptr || name == nullptr)
        return nullptr;
    return element->Attribute(name);
}

// The value for the typed readers: E_INVALIDARG when missing, E_FAIL when empty.
HRESULT NonEmptyAttribute(const TiXmlElement* element, const char* name, const char*& value)
{
    value = RawAttribute(element, name);
    if (value == nullptr)
        return E_INVALIDARG;
    return *value ? S_OK : E_FAIL;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Removes every occurrence of `what` from the text.
CAtlStringA RemoveAll(const char* text, const char* what)
{
    CAtlStringA out;
    const size_t length = strlen(what);
    const char* p = text;
    while (const char* hit = strstr(p, what))
    {
        out.Append(p, int(hit - p));
        p = hit + length;
    }
    out += p;
    return out;
}

} // namespace

HRESULT GetXmlAttributeStringA(const TiXmlElement* element, const char* name, CAtlStringA& value)
{
    const char* raw = RawAttribute(element, name);
    if (raw == nullptr)
        return E_INVALIDARG;
    value = raw;
    return S_OK;
}

namespace
{

// The leading number of the text as a float; infinity for a non-finite
// number or one beyond the range of a float.
float ParseFiniteFloat(const char* raw)
{
    const double v = ParseDoubleC(raw);
    return std::isfinite(v) && std::fabs(v) <= double(FLT_MAX) ? static_cast<float>(v) : INFINITY;
}

// A non-empty attribute converted with `convert`.
template <class T, class Convert>
HRESULT ReadNonEmpty(const TiXmlElement* element, const char* name, T& value, Convert convert)
{
    const char* raw;
    HRESULT hr = NonEmptyAttribute(element, name, raw);
    if (SUCCEEDED(hr))
        value = convert(raw);
    return hr;
}

} // namespace

HRESULT GetXmlAttributeString(const TiXmlElement* element, const char* name, CAtlString& value)
{
    return ReadNonEmpty(element, name, value,
                        [](const char* raw) { return UTF8ToCAtlString(CAtlStringA(raw)); });
}

HRESULT GetXmlAttributeFloat(const TiXmlElement* element, const char* name, float& value)
{
    float read = 0;
    HRESULT hr = ReadNonEmpty(element, name, read, [](const char* raw) { return ParseFiniteFloat(raw); });
    if (SUCCEEDED(hr) && !std::isfinite(read))
        hr = E_INVALIDARG; // no number a page could hold: as if missing
    if (SUCCEEDED(hr))
        value = read;
    return hr;
}

HRESULT GetXmlAttributeInt(const TiXmlElement* element, const char* name, int32_t& value)
{
    return ReadNonEmpty(
        element, name, value,
        [](const char* raw)
        {
            long long v = strtoll(raw, nullptr, 10);
            return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
        });
}

HRESULT GetXmlAttributeStrokeWidth(const TiXmlElement* element, const char* name, int32_t& value)
{
    int32_t width;
    HRESULT hr = GetXmlAttributeInt(element, name, width);
    if (SUCCEEDED(hr))
        value = std::clamp<int32_t>(width, 0, kMaxXmlStrokeWidth);
    return hr;
}

HRESULT GetXmlAttributeBool(const TiXmlElement* element, const char* name, bool& value)
{
    int32_t v;
    HRESULT hr = GetXmlAttributeInt(element, name, v);
    if (SUCCEEDED(hr))
        value = v != 0;
    return hr;
}

HRESULT GetXmlAttributeColor(const TiXmlElement* element, const char* name, uint32_t& value)
{
    const char* raw;
    HRESULT hr = NonEmptyAttribute(element, name, raw);
    if (FAILED(hr))
        return hr;
    if (strcmp(raw, "none") == 0)
    {
        value = 0xFFFFFFFFu;
        return S_OK;
    }
    if (raw[0] != '#')
        return E_FAIL;
    uint32_t rgb[3];
    for (int i = 0; i < 3; ++i)
    {
        int high = HexDigit(raw[1 + 2 * i]);
        int low = high < 0 ? -1 : HexDigit(raw[2 + 2 * i]);
        if (low < 0)
            return E_FAIL;
        rgb[i] = uint32_t(high * 16 + low);
    }
    value = rgb[0] | (rgb[1] << 8) | (rgb[2] << 16);
    return S_OK;
}

HRESULT GetXmlListAttribute(const TiXmlElement* element, const char* name, CAtlArray<CAtlStringA>& items)
{
    const char* raw = RawAttribute(element, name);
    if (raw == nullptr)
        return E_INVALIDARG;
    items.RemoveAll();
    const char* p = raw;
    for (;;)
    {
        const char* comma = strchr(p, ',');
        if (comma == nullptr)
        {
            items.Add(CAtlStringA(p));
            break;
        }
        items.Add(CAtlStringA(p, int(comma - p)));
        p = comma + 1;
    }
    return S_OK;
}

HRESULT GetXmlDataUriAttribute(const TiXmlElement* element, const char* name, CAtlStringA& value)
{
    static const char kPrefix[] = "data:;base64,";
    const char* raw = RawAttribute(element, name);
    if (raw == nullptr)
        return E_INVALIDARG;
    if (strstr(raw, kPrefix) == nullptr)
        return E_FAIL;
    value = RemoveAll(raw, kPrefix);
    return S_OK;
}

HRESULT GetXmlFlashDataUri(const TiXmlElement* element, const char* name, CAtlStringA& value)
{
    static const char kPrefix[] = "data:application/x-shockwave-flash;base64,";
    const char* raw = RawAttribute(element, name);
    if (raw == nullptr)
        return E_INVALIDARG;
    if (strncmp(raw, kPrefix, sizeof kPrefix - 1) != 0)
        return E_FAIL;
    value = RemoveAll(RemoveAll(raw, kPrefix), " ");
    return S_OK;
}

namespace
{

// The element's first child when it is a text node, else null.
const TiXmlText* LeadingText(const TiXmlElement* element)
{
    const TiXmlNode* first = element ? element->FirstChild() : nullptr;
    return first ? first->ToText() : nullptr;
}

} // namespace

HRESULT GetXmlElementTextA(const TiXmlElement* element, CAtlStringA& text)
{
    const TiXmlText* leading = LeadingText(element);
    if (leading == nullptr)
        return E_INVALIDARG;
    text = leading->Value();
    return S_OK;
}

HRESULT GetXmlElementText(const TiXmlElement* element, CAtlString& text)
{
    if (element == nullptr)
        return E_INVALIDARG;
    if (const TiXmlText* leading = LeadingText(element))
        text = UTF8ToCAtlString(CAtlStringA(leading->Value()));
    return S_OK;
}

HRESULT GetXmlNodeValue(const TiXmlNode* node, CAtlStringA& value)
{
    if (node == nullptr)
        return E_INVALIDARG;
    value = node->Value();
    return S_OK;
}

TiXmlElement* GetXmlFirstChildElement(TiXmlNode* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    return name ? node->FirstChildElement(name) : node->FirstChildElement();
}

HRESULT GetXmlChildElements(TiXmlNode* node, CAtlArray<TiXmlElement*>& elements)
{
    elements.RemoveAll();
    if (node == nullptr)
        return E_INVALIDARG;
    // Counted first: the array grows by a bounded step, so adding many
    // children one at a time would copy it over and over.
    size_t count = 0;
    for (TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
        ++count;
    elements.GrowBuffer(count);
    for (TiXmlElement* child = node->FirstChildElement(); child; child = child->NextSiblingElement())
        elements.Add(child);
    return S_OK;
}

HRESULT GetXmlElementAttributes(TiXmlElement* element, CAtlArray<TiXmlAttribute*>& attributes)
{
    if (element == nullptr)
        return E_INVALIDARG;
    for (TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        attributes.Add(a);
    return S_OK;
}

HRESULT FindXmlElementsByPath(TiXmlElement* start, CAtlArray<TiXmlElement*>& elements, const char* path)
{
    if (path == nullptr || strchr(path, '/') == nullptr)
        return E_INVALIDARG;
    // The steps behind each "/"; text in front of the first one is dropped.
    const char* p = strchr(path, '/') + 1;
    CAtlArray<TiXmlElement*> current;
    if (start)
        current.Add(start);
    for (;;)
    {
        const char* slash = strchr(p, '/');
        CAtlStringA step = slash ? CAtlStringA(p, int(slash - p)) : CAtlStringA(p);
        CAtlArray<TiXmlElement*> next;
        for (size_t i = 0; i < current.GetCount(); ++i)
            for (TiXmlElement* child = current[i]->FirstChildElement(); child;
                 child = child->NextSiblingElement())
                if (strcmp(child->Value(), step) == 0)
                    next.Add(child);
        current.Copy(next);
        if (slash == nullptr)
            break;
        p = slash + 1;
    }
    elements.Copy(current);
    return S_OK;
}

// --- Writing -------------------------------------------------------------------------

HRESULT WriteXmlElement(IVeltraXMLWriter* writer, const TiXmlElement* element)
{
    if (element == nullptr || writer == nullptr)
        return E_INVALIDARG;
    HRESULT hr = writer->StartElement(element->Value());
    for (const TiXmlAttribute* a = element->FirstAttribute(); a && SUCCEEDED(hr); a = a->Next())
        hr = writer->WriteAttribute(a->Name(), a->Value());
    if (const TiXmlText* leading = LeadingText(element); leading && SUCCEEDED(hr))
    {
        if (strcmp(element->Value(), "persistence") == 0)
            hr = WriteXmlCData(writer, leading->Value());
        else
            hr = WriteXmlTextA(writer, leading->Value());
    }
    for (const TiXmlElement* child = element->FirstChildElement(); child && SUCCEEDED(hr);
         child = child->NextSiblingElement())
        hr = WriteXmlElement(writer, child);
    HRESULT hrEnd = writer->EndElement(element->Value());
    return FAILED(hr) ? hr : hrEnd;
}

HRESULT GetXmlElementAsText(const TiXmlElement* element, CAtlStringA& text)
{
    if (element == nullptr)
        return E_INVALIDARG;
    CComPtr<IVeltraXMLWriter> writer;
    HRESULT hr = CreateXmlStringWriter(&writer);
    if (FAILED(hr))
        return hr;
    hr = WriteXmlElement(writer, element);
    if (FAILED(hr))
        return hr;
    text = writer->GetXml();
    return S_OK;
}

HRESULT WriteXmlDataUriAttribute(IVeltraXMLWriter* writer, const char* name, const void* bytes, size_t count)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    return writer->WriteAttribute(name, Base64EncodeToStringA(bytes, count, "data:;base64,"));
}

// --- Base64 ------------------------------------------------------------------------

namespace
{

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each character in the alphabet, -1 for "=", -2 for anything else.
struct DecodeTable
{
    signed char value[256];
    DecodeTable()
    {
        memset(value, -2, sizeof value);
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
        value[static_cast<unsigned char>('=')] = -1;
    }
};
const DecodeTable kDecode;

// Encoded length of count bytes; false when it does not fit in size_t.
bool EncodedLength(size_t count, size_t& length)
{
    size_t groups = count / 3 + (count % 3 ? 1 : 0);
    if (groups > SIZE_MAX / 4)
        return false;
    length = groups * 4;
    return true;
}

void EncodeInto(const unsigned char* in, size_t count, char* out)
{
    size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = kAlphabet[(v >> 6) & 63];
        *out++ = kAlphabet[v & 63];
    }
    if (i < count)
    {
        uint32_t v = uint32_t(in[i]) << 16;
        if (i + 1 < count)
            v |= uint32_t(in[i + 1]) << 8;
        *out++ = kAlphabet[v >> 18];
        *out++ = kAlphabet[(v >> 12) & 63];
        *out++ = i + 1 < count ? kAlphabet[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
}

// Decodes groups of four characters, handing each group's bytes to `sink`
// (false from it stops with false). A "=" only shortens its own group.
template <class Sink> bool DecodeGroups(const char* text, size_t length, Sink&& sink)
{
    if (text == nullptr)
        return false;
    if (length >= 2 && text[0] == '+' && text[1] == ' ')
    {
        text += 2;
        length -= 2;
    }
    if (length == 0 || text[0] == 0)
        return false;
    for (size_t g = 0; g + 4 <= length; g += 4)
    {
        int a = kDecode.value[static_cast<unsigned char>(text[g])];
        int b = kDecode.value[static_cast<unsigned char>(text[g + 1])];
        int c = kDecode.value[static_cast<unsigned char>(text[g + 2])];
        int d = kDecode.value[static_cast<unsigned char>(text[g + 3])];
        if (a < 0 || b < 0 || c < -1 || d < -1)
            return false;
        unsigned char bytes[3];
        size_t n = 1;
        bytes[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (c >= 0)
        {
            bytes[n++] = static_cast<unsigned char>(((b & 15) << 4) | (c >> 2));
            if (d >= 0)
                bytes[n++] = static_cast<unsigned char>(((c & 3) << 6) | d);
        }
        if (!sink(bytes, n))
            return false;
    }
    return true;
}

} // namespace

bool Base64Encode(const void* bytes, size_t count, char* out, size_t capacity, size_t* outLength)
{
    size_t length;
    if (!EncodedLength(count, length))
        return false;
    if (outLength)
        *outLength = length;
    if (capacity < length || (count > 0 && (bytes == nullptr || out == nullptr)))
        return false;
    EncodeInto(static_cast<const unsigned char*>(bytes), count, out);
    return true;
}

CAtlStringA Base64EncodeToStringA(const void* bytes, size_t count, const char* prefix)
{
    CAtlStringA text(prefix ? prefix : "");
    size_t length;
    const size_t start = size_t(text.GetLength());
    if (!EncodedLength(count, length) || length > size_t(INT_MAX - 1) - start || (count && bytes == nullptr))
        return text;
    if (length == 0)
        return text;
    char* buffer = text.GetBufferSetLength(int(start + length));
    EncodeInto(static_cast<const unsigned char*>(bytes), count, buffer + start);
    text.ReleaseBuffer(int(start + length));
    return text;
}

HRESULT Base64EncodeFile(const CVeltraFilePath& path, CAtlStringA& text, const char* prefix)
{
    if (!path.Exists())
        return E_INVALIDARG;
    unsigned char* bytes = nullptr;
    const long size = path.ReadAll(&bytes, kMaxEmbeddedFileBytes);
    std::unique_ptr<unsigned char[]> holder(bytes);
    if (size < 0 || (size > 0 && bytes == nullptr))
        return E_INVALIDARG;
    text = Base64EncodeToStringA(bytes, size_t(size), prefix);
    return S_OK;
}

bool Base64Decode(const char* text, size_t length, unsigned char* out, size_t capacity, size_t* outLength)
{
    size_t produced = 0;
    bool ok = DecodeGroups(text, length,
                           [&](const unsigned char* bytes, size_t n)
                           {
                               if (capacity - produced < n)
                                   return false;
                               memcpy(out + produced, bytes, n);
                               produced += n;
                               return true;
                           });
    if (ok && outLength)
        *outLength = produced;
    return ok;
}

bool Base64Decode(const char* text, size_t length, unsigned char* out, size_t* inOutLength)
{
    if (inOutLength == nullptr)
        return false;
    return Base64Decode(text, length, out, *inOutLength, inOutLength);
}

HRESULT Base64DecodeToFile(const CVeltraFilePath& path, const char* text, size_t length)
{
    if (path.IsEmpty())
        return E_INVALIDARG;
    // Decode completely before touching the file: a bad text must not cost the
    // user the file that is already there.
    std::vector<unsigned char> decoded;
    // Fewer than four characters give an empty file.
    size_t skipped = (length >= 2 && text && text[0] == '+' && text[1] == ' ') ? 2 : 0;
    if (text != nullptr && length - skipped >= 4)
    {
        decoded.reserve(length / 4 * 3 + 3);
        bool ok = DecodeGroups(text, length,
                               [&](const unsigned char* bytes, size_t n)
                               {
                                   decoded.insert(decoded.end(), bytes, bytes + n);
                                   return true;
                               });
        if (!ok)
            return E_FAIL;
    }
    if (ReplaceFileOutsideGallery(path, decoded.data(), decoded.size()))
        return S_OK;
    // A file that cannot be created at all is a bad path; anything else is a
    // failed write.
    CAtlStringA bytes = PathToBytes(path);
    std::string folder = bytes.GetString();
    folder = folder.substr(0, folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    return access(folder.empty() ? "." : folder.c_str(), W_OK) == 0 ? E_FAIL : E_INVALIDARG;
}
