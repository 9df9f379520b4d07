/*
 * Escapes byte text and wide text with one template loop. Each unit becomes a code value, and
 * MarkupReplacement maps it, by the options, to an ASCII replacement or to null. The loop then
 * appends either the unit unchanged or the replacement widened to the unit type. The public
 * overloads only adapt std::string, C strings and the CAtl string types to this loop, passing
 * explicit lengths, so a 0 inside a sized text is seen and dropped only when dropNul is set.
 */
#include "platform/xml/MarkupEscape.h"

namespace
{

template <class Char>
void AppendEscaped(std::basic_string<Char>& out, const Char* text, size_t length,
                   const MarkupEscapeOptions& options)
{
    if (text == nullptr)
        return;
    // Reserving the input length covers text with no replacements; each replacement grows the
    // string further.
    out.reserve(out.size() + length);
    for (size_t i = 0; i < length; ++i)
    {
        const Char c = text[i];
        // Characters of wide text are taken as code points; bytes as they are.
        const unsigned long code =
            sizeof(Char) == 1 ? static_cast<unsigned char>(c) : static_cast<unsigned long>(c);
        const char* replacement = MarkupReplacement(code, options);
        // A null replacement keeps the unit; an empty replacement, which dropNul gives for 0,
        // appends nothing, so the unit is removed.
        if (replacement == nullptr)
            out += c;
        else
            for (const char* r = replacement; *r; ++r)
                out += static_cast<Char>(*r);
    }
}

} // namespace

const char* MarkupReplacement(unsigned long c, const MarkupEscapeOptions& options)
{
    switch (c)
    {
    case '&':
        return "&amp;";
    case '<':
        return options.angleBrackets ? "&lt;" : nullptr;
    case '>':
        return options.angleBrackets ? "&gt;" : nullptr;
    case '"':
        return options.quote ? "&quot;" : nullptr;
    case '\'':
        // MarkupApostrophe::Kept falls to null, so the apostrophe is written as it stands.
        return options.apostrophe == MarkupApostrophe::Named     ? "&apos;"
               : options.apostrophe == MarkupApostrophe::Numeric ? "&#39;"
                                                                 : nullptr;
    case '\r':
        return options.carriageReturn ? "&#xD;" : nullptr;
    case '\t':
        return options.tabAndLineFeed ? "&#x9;" : nullptr;
    case '\n':
        return options.tabAndLineFeed ? "&#xA;" : nullptr;
    // Only the sized forms can reach a 0 here, since the C-string overload stops its length at the
    // first 0.
    case 0:
        return options.dropNul ? "" : nullptr;
    default:
        return nullptr;
    }
}

void AppendMarkupEscaped(std::string& out, const char* text, size_t length,
                         const MarkupEscapeOptions& options)
{
    AppendEscaped(out, text, length, options);
}

void AppendMarkupEscaped(std::wstring& out, const wchar_t* text, size_t length,
                         const MarkupEscapeOptions& options)
{
    AppendEscaped(out, text, length, options);
}

std::string MarkupEscaped(const std::string& text, const MarkupEscapeOptions& options)
{
    std::string out;
    AppendEscaped(out, text.data(), text.size(), options);
    return out;
}

std::string MarkupEscaped(const char* text, const MarkupEscapeOptions& options)
{
    std::string out;
    if (text)
        AppendEscaped(out, text, std::char_traits<char>::length(text), options);
    return out;
}

CAtlStringA MarkupEscaped(const CAtlStringA& text, const MarkupEscapeOptions& options)
{
    std::string out;
    AppendEscaped(out, text.GetString(), static_cast<size_t>(text.GetLength()), options);
    return CAtlStringA(out.data(), static_cast<int>(out.size()));
}

CAtlString MarkupEscaped(const CAtlString& text, const MarkupEscapeOptions& options)
{
    std::wstring out;
    AppendEscaped(out, text.GetString(), static_cast<size_t>(text.GetLength()), options);
    return CAtlString(out.c_str(), static_cast<int>(out.size()));
}
