#include "platform/core/TerminalText.h"

#include "platform/core/AtlString.h"
#include "platform/core/UniChar.h"

#include <QString>

#include <cstdio>
#include <iostream>
#include <vector>

namespace
{

void appendEscape(std::string& out, const char* format, unsigned value)
{
    char escape[12];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

// Characters that reorder or break what a terminal shows without being
// controls: the bidi embeddings, overrides and isolates, the three
// direction marks, and the line and paragraph separators.
bool isLayoutControl(unsigned c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

// Appends the characters escaped; with keepLayout, line ends and tabs stay
// (the program's own words).
void appendEscaped(std::string& out, const wchar_t* text, size_t count, bool keepLayout)
{
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned c = static_cast<unsigned>(text[i]);
        if (keepLayout && (c == '\n' || c == '\t'))
            out += static_cast<char>(c);
        else if (c == '\n')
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
        else if (isLayoutControl(c) || (c >= 0xd800 && c <= 0xdfff))
            appendEscape(out, "\\u%04x", c);
        else if (c > 0x10ffff)
            appendEscape(out, "\\U%08x", c);
        else
        {
            char bytes[4];
            out.append(bytes, EncodeUtf8Prefix(&text[i], 1, bytes, nullptr));
        }
    }
}

std::string escapeBytes(const std::string& text, bool keepLayout)
{
    // Decoded as a file name is: a byte outside well-formed UTF-8 becomes
    // U+DC00 plus the byte, which no well-formed text decodes to.
    std::vector<wchar_t> wide(text.size() + 1);
    const size_t count = DecodeFileName(text.data(), text.size(), wide.data());
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, wide.data(), count, keepLayout);
    return out;
}

void messageToTerminal(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    WriteTerminalLine(TerminalStream::Error, CTerminalLine() << qFormatLogMessage(type, context, message));
}

} // namespace

std::string TerminalSafeText(const std::string& text)
{
    return escapeBytes(text, false);
}

CTerminalLine& CTerminalLine::operator<<(const std::string& outside)
{
    m_text += TerminalSafeText(outside);
    return *this;
}

CTerminalLine& CTerminalLine::operator<<(const QString& outside)
{
    // Qt writes a lone surrogate as U+FFFD.
    return *this << outside.toUtf8().toStdString();
}

CTerminalLine& CTerminalLine::operator<<(const CAtlStringA& outside)
{
    return *this << std::string(outside.GetString(), static_cast<size_t>(outside.GetLength()));
}

CTerminalLine& CTerminalLine::operator<<(const CAtlString& outside)
{
    appendEscaped(m_text, outside.GetString(), static_cast<size_t>(outside.GetLength()), false);
    return *this;
}

CTerminalLine& CTerminalLine::operator<<(int number)
{
    return *this << static_cast<long long>(number);
}

CTerminalLine& CTerminalLine::operator<<(long long number)
{
    m_text += std::to_string(number);
    return *this;
}

CTerminalLine& CTerminalLine::Own(const std::string& text)
{
    m_text += escapeBytes(text, true);
    return *this;
}

bool WriteTerminalLine(std::ostream& stream, const CTerminalLine& line)
{
    // Everything once more, line ends and tabs apart: the program's own
    // words carry nothing else, and escaped text comes back unchanged. One
    // write for the line and its end, so lines of two threads do not mix.
    stream << escapeBytes(line.Text(), true) + '\n' << std::flush;
    return stream.good();
}

bool WriteTerminalLine(TerminalStream stream, const CTerminalLine& line)
{
    return WriteTerminalLine(stream == TerminalStream::Output ? std::cout : std::cerr, line);
}

void InstallTerminalMessageHandler()
{
    qInstallMessageHandler(messageToTerminal);
}
