#include "platform/xml/PlainXmlParse.h"

#include <cctype>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace
{

// What the readers stop at inside text (`kText`) and quoted values
// (`kValue`): the end, a reference, a byte that starts a UTF-8 sequence (its
// followers are checked), and '<' or the quotes respectively.
enum : unsigned char
{
    kText = 1,
    kValue = 2
};

struct StopTable
{
    unsigned char bits[256] = {};
    StopTable()
    {
        bits[0] = bits[static_cast<unsigned char>('&')] = kText | kValue;
        for (int c = 0xC2; c <= 0xF4; ++c)
            bits[c] = kText | kValue;
        bits[static_cast<unsigned char>('<')] |= kText;
        bits[static_cast<unsigned char>('"')] |= kValue;
        bits[static_cast<unsigned char>('\'')] |= kValue;
    }
};

const StopTable kStops;

bool IsWhite(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsNameStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':';
}

class PlainParser
{
public:
    PlainParser(const char* text, long maxNesting)
        : p(reinterpret_cast<const unsigned char*>(text)), m_maxNesting(maxNesting)
    {
    }

    bool Document(TiXmlDocument& document)
    {
        if (!SkipWhite() || *p == 0)
            return false;
        if (p[0] == '<' && p[1] == '?')
        {
            if (!Declaration(document) || !SkipWhite())
                return false;
        }
        while (*p)
        {
            if (p[0] != '<' || !IsNameStart(p[1]) || !Elements(&document) || !SkipWhite())
                return false;
        }
        return !document.NoChildren();
    }

private:
    // Past white space as TinyXML sees it. False where TinyXML would skip
    // more than ASCII white space: a byte order mark, or a byte above ASCII
    // that the locale calls a space.
    bool SkipWhite()
    {
        while (IsWhite(*p))
            ++p;
        if (*p < 0x80)
            return true;
        if (p[0] == 0xEF &&
            ((p[1] == 0xBB && p[2] == 0xBF) || (p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))))
            return false;
        return !isspace(*p);
    }

    // An ASCII name at p that TinyXML reads the same way.
    bool Name(std::string& name)
    {
        if (!IsNameStart(*p))
            return false;
        const unsigned char* start = p;
        while (IsNameChar(*p))
            ++p;
        if (*p >= 0x7F) // TinyXML takes these as letters
            return false;
        name.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start));
        return true;
    }

    // One stop byte of text or of a value at p: a named reference or a
    // whole UTF-8 sequence appended. False for anything else.
    bool Special(std::string& out)
    {
        if (*p == '&')
        {
            static const struct
            {
                const char* text;
                size_t length;
                char value;
            } entities[] = {{"&amp;", 5, '&'},
                            {"&lt;", 4, '<'},
                            {"&gt;", 4, '>'},
                            {"&quot;", 6, '"'},
                            {"&apos;", 6, '\''}};
            for (const auto& entity : entities)
                if (strncmp(reinterpret_cast<const char*>(p), entity.text, entity.length) == 0)
                {
                    out += entity.value;
                    p += entity.length;
                    return true;
                }
            return false;
        }
        const size_t length = *p <= 0xDF ? 2 : *p <= 0xEF ? 3 : 4;
        if (*p < 0xC2 || *p > 0xF4)
            return false;
        for (size_t i = 1; i < length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF)
                return false;
        out.append(reinterpret_cast<const char*>(p), length);
        p += length;
        return true;
    }

    // The value after an opening quote, through the closing one.
    bool Value(unsigned char quote, std::string& out)
    {
        out.clear();
        for (;;)
        {
            const unsigned char* run = p;
            while (!(kStops.bits[*p] & kValue))
                ++p;
            out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
            if (*p == quote)
            {
                ++p;
                return true;
            }
            if (*p == '"' || *p == '\'')
                out += static_cast<char>(*p++);
            else if (*p == 0 || !Special(out))
                return false;
        }
    }

    // Text from `start` up to the next '<'.
    bool Text(const unsigned char* start, std::string& out)
    {
        out.clear();
        p = start;
        for (;;)
        {
            const unsigned char* run = p;
            while (!(kStops.bits[*p] & kText))
                ++p;
            out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
            if (*p == '<')
                return true;
            if (*p == 0 || !Special(out))
                return false;
        }
    }

    // name = 'value' at p, with white space around '='.
    bool Attribute(std::string& name, std::string& value)
    {
        if (!Name(name) || !SkipWhite() || *p != '=')
            return false;
        ++p;
        if (!SkipWhite() || (*p != '"' && *p != '\''))
            return false;
        const unsigned char quote = *p++;
        return Value(quote, value);
    }

    bool Declaration(TiXmlDocument& document)
    {
        if (strncmp(reinterpret_cast<const char*>(p), "<?xml", 5) != 0 || !IsWhite(p[5]))
            return false;
        p += 5;
        std::string version, encoding, standalone;
        for (;;)
        {
            if (*p == '>')
            {
                ++p;
                break;
            }
            if (!SkipWhite() || *p == 0)
                return false;
            std::string* field = nullptr;
            for (auto [key, target] : {std::pair<const char*, std::string*>{"version", &version},
                                       {"encoding", &encoding},
                                       {"standalone", &standalone}})
                if (strncasecmp(reinterpret_cast<const char*>(p), key, strlen(key)) == 0)
                {
                    // TinyXML takes any name that begins so, in any case.
                    if (!Attribute(m_name, *target) || m_name != key)
                        return false;
                    field = target;
                    break;
                }
            if (field != nullptr)
                continue;
            while (*p && *p != '>' && !IsWhite(*p))
            {
                if (*p >= 0x80)
                    return false;
                ++p;
            }
        }
        document.LinkEndChild(new TiXmlDeclaration(version, encoding, standalone));
        return true;
    }

    // The element starting at p (a '<' and a name) with everything in it,
    // linked to `top`. Elements are kept on a stack of their own, so the
    // depth costs no recursion.
    bool Elements(TiXmlNode* top)
    {
        std::vector<TiXmlElement*> open;
        TiXmlNode* parent = top;
        for (;;)
        {
            // A start tag.
            if (static_cast<long>(open.size()) + 1 > m_maxNesting)
                return false;
            ++p;
            if (!Name(m_name))
                return false;
            TiXmlElement* element = new TiXmlElement(m_name);
            parent->LinkEndChild(element);
            bool empty = false;
            for (;;)
            {
                if (!SkipWhite() || *p == 0)
                    return false;
                if (*p == '/')
                {
                    if (p[1] != '>')
                        return false;
                    p += 2;
                    empty = true;
                    break;
                }
                if (*p == '>')
                {
                    ++p;
                    break;
                }
                if (!Attribute(m_name, m_value) || element->Attribute(m_name) != nullptr)
                    return false;
                element->SetAttribute(m_name, m_value);
            }
            if (!empty)
            {
                open.push_back(element);
                parent = element;
            }
            else if (open.empty())
                return true;
            // The open element's content up to its next start tag.
            for (;;)
            {
                const unsigned char* withWhite = p;
                if (!SkipWhite() || *p == 0)
                    return false;
                if (*p != '<')
                {
                    if (!Text(withWhite, m_value))
                        return false;
                    parent->LinkEndChild(new TiXmlText(m_value));
                    continue;
                }
                if (IsNameStart(p[1]))
                    break;
                if (p[1] != '/')
                    return false;
                const std::string& name = open.back()->ValueStr();
                if (strncmp(reinterpret_cast<const char*>(p) + 2, name.c_str(), name.size()) != 0)
                    return false;
                p += 2 + name.size();
                if (!SkipWhite() || *p != '>')
                    return false;
                ++p;
                open.pop_back();
                if (open.empty())
                    return true;
                parent = open.back();
            }
        }
    }

    const unsigned char* p;
    long m_maxNesting;
    std::string m_name;
    std::string m_value;
};

} // namespace

bool ParsePlainXml(TiXmlDocument& document, const char* text, long maxNesting)
{
    if (text == nullptr || !document.NoChildren())
        return false;
    if (PlainParser(text, maxNesting).Document(document))
    {
        document.ClearError();
        return true;
    }
    document.Clear();
    return false;
}
