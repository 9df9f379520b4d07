#include "platform/core/TerminalText.h"

#include "platform/core/UniChar.h"

#include <cstdio>
#include <vector>

namespace
{

void appendEscape(std::string& out, const char* format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

} // namespace

std::string TerminalSafeText(const std::string& text)
{
    // Decoded as a file name is: a byte outside well-formed UTF-8 becomes
    // U+DC00 plus the byte, which no well-formed text decodes to.
    std::vector<wchar_t> wide(text.size() + 1);
    const size_t count = DecodeFileName(text.data(), text.size(), wide.data());
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned c = static_cast<unsigned>(wide[i]);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7f)
            appendEscape(out, "\\x%02x", c);
        else if (c >= 0x80 && c < 0xa0)
            appendEscape(out, "\\u%04x", c);
        else if (c >= 0xdc80 && c <= 0xdcff)
            appendEscape(out, "\\x%02x", c - 0xdc00);
        else
        {
            char bytes[4];
            out.append(bytes, EncodeUtf8Prefix(&wide[i], 1, bytes, nullptr));
        }
    }
    return out;
}
