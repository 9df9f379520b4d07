// The one door to the terminal. Every line a program of the suite writes to
// standard output or standard error is composed as a CTerminalLine and
// written by WriteTerminalLine; Qt's own messages reach standard error the
// same way once InstallTerminalMessageHandler has run.
//
// Text from outside (a file or folder name, a collection's titles, a
// server's words, a translation) is escaped as it joins the line: every
// control character (C0, DEL, C1), every byte that is not well-formed UTF-8
// and every bidi control is written as a visible escape ("\n", "\t", "\r",
// "\x1b", "\xff", "\u009b", "\u202e"), so a name can neither drive the
// terminal, reorder what is shown, nor forge a line of its own. Printable
// text, UTF-8 included, stays as it is, and so does a backslash: text that
// went through once comes back unchanged, so a message composed of escaped
// parts may be escaped again.
//
// Only the program's own words (string literals, and the untranslated texts
// of a program's catalogue through Own) may carry line ends and tabs; the
// door escapes everything else in them too. A char buffer filled at run time
// cannot pass for a literal: it does not compile as one.
#pragma once

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <string>
#include <type_traits>

class QString;
class CAtlString;
class CAtlStringA;

// Text from outside as it may be shown on a terminal (see above).
std::string TerminalSafeText(const std::string& text);

class CTerminalLine
{
public:
    CTerminalLine() = default;
    // The program's own words, as written: a string literal. A const array
    // that its text does not fill to the end (a field of a record filled at
    // run time, seen through a const reference) is escaped as outside text.
    template <size_t N> CTerminalLine(const char (&own)[N]) { *this << own; }
    template <size_t N> CTerminalLine& operator<<(const char (&own)[N])
    {
        const size_t length = strnlen(own, N);
        if (length + 1 == N)
            m_text.append(own, length);
        else
            *this << std::string(own, length);
        return *this;
    }
    // A buffer that can change is never the program's own words: a char
    // array that is not const does not compile here. Hand it in as outside
    // text (a std::string of it, or a const char* to it).
    template <size_t N> CTerminalLine(char (&buffer)[N]) = delete;
    template <size_t N> CTerminalLine& operator<<(char (&buffer)[N]) = delete;
    // Text from outside, escaped. A pointer to characters is outside text
    // too; only a string literal counts as the program's own.
    CTerminalLine& operator<<(const std::string& outside);
    template <
        typename Pointer,
        std::enable_if_t<std::is_same_v<Pointer, const char*> || std::is_same_v<Pointer, char*>, int> = 0>
    CTerminalLine& operator<<(Pointer outside)
    {
        return *this << std::string(outside ? outside : "");
    }
    CTerminalLine& operator<<(const QString& outside);
    // UTF-8.
    CTerminalLine& operator<<(const CAtlStringA& outside);
    // Wide text; a character U+DC80..U+DCFF stands for the stray byte of a
    // file name, as the file name codec decodes it.
    CTerminalLine& operator<<(const CAtlString& outside);
    CTerminalLine& operator<<(int number);
    CTerminalLine& operator<<(long long number);
    // An untranslated text of the program's own catalogue (it may hold line
    // ends), with any outside part already escaped.
    CTerminalLine& Own(const std::string& text);

    // The line as composed, without its line end.
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

enum class TerminalStream
{
    Output,
    Error,
};

// Writes the line and a line end to standard output or error and flushes;
// false when the stream cannot take it (a reader that went away).
bool WriteTerminalLine(TerminalStream stream, const CTerminalLine& line);
// The same to a stream a test hands in.
bool WriteTerminalLine(std::ostream& stream, const CTerminalLine& line);

// Sends every message Qt itself or the program reports through Qt's logging
// (qWarning, qCDebug, ...) through the door to standard error, escaped as
// text from outside, in Qt's own format (QT_MESSAGE_PATTERN applies). For
// the programs' start, before anything may report.
void InstallTerminalMessageHandler();
