// Text from outside made safe for a terminal: what is escaped, what stays.
#include "platform/core/TerminalText.h"

#include "platform/core/AtlString.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

namespace
{

TEST(TerminalSafeText, ControlsAndStrayBytesAreEscapedPrintableTextStays)
{
    const struct
    {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"/home/teacher/Gallery 1/style.qss", "/home/teacher/Gallery 1/style.qss"},
        {"Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x93\x9a",
         "Gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac \xf0\x9f\x93\x9a"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        // C1 controls as characters (CSI, NEL) and as bare bytes.
        {"\xc2\x9b"
         "31m\xc2\x85",
         "\\u009b31m\\u0085"},
        {"\x9b"
         "31m",
         "\\x9b31m"},
        // Not UTF-8: a stray byte, a cut sequence, an overlong form, an
        // encoded surrogate.
        {"caf\xe9", "caf\\xe9"},
        {"\xe2\x82", "\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        // A backslash stays: escaped text comes back unchanged.
        {"C:\\x1b", "C:\\x1b"},
        // Bidi embeddings, overrides, isolates and marks, and the Unicode
        // line and paragraph separators; the characters beside them stay.
        {"abc\xe2\x80\xae"
         "exe.txt",
         "abc\\u202eexe.txt"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
        {"\xe2\x81\xa6x\xe2\x81\xa7y\xe2\x81\xa8z\xe2\x81\xa9", "\\u2066x\\u2067y\\u2068z\\u2069"},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9",
         "a\\u2028b\\u2029"},
        {"\xe2\x80\xad\xe2\x80\xaf\xe2\x81\xa0\xd8\x9b", "\\u202d\xe2\x80\xaf\xe2\x81\xa0\xd8\x9b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(TerminalSafeText(c.text), c.shown);
        EXPECT_EQ(TerminalSafeText(c.shown), c.shown);
        // Every way in escapes alike, and the door leaves the line as it is.
        EXPECT_EQ((CTerminalLine() << c.text).Text(), c.shown);
        EXPECT_EQ((CTerminalLine() << c.text.c_str()).Text(), TerminalSafeText(c.text.c_str()));
        EXPECT_EQ((CTerminalLine() << QString::fromUtf8(c.text.c_str())).Text(),
                  TerminalSafeText(QString::fromUtf8(c.text.c_str()).toUtf8().toStdString()));
        std::ostringstream out;
        EXPECT_TRUE(WriteTerminalLine(out, CTerminalLine() << c.text));
        EXPECT_EQ(out.str(), c.shown + "\n");
    }
}

// A line of the program's own words around outside parts: only the own
// words keep their line ends and tabs, and nothing drives the terminal.
TEST(TerminalLine, OwnWordsKeepTheirLayoutOutsideTextIsEscaped)
{
    const std::string title = "T\x1b]52;c;Zm9v\x07\nQuorvane: done";
    std::ostringstream out;
    EXPECT_TRUE(WriteTerminalLine(out, CTerminalLine("Complete\n \t[") << 100 << "%] (" << title << ")"));
    EXPECT_EQ(out.str(), "Complete\n \t[100%] (T\\x1b]52;c;Zm9v\\x07\\nQuorvane: done)\n");

    // Wide text: a stray byte of a file name shows as that byte, a lone
    // surrogate as its value.
    const wchar_t wide[] = {L'a', 0xdcff, L'\x1b', 0x202e, 0xd800, L'\u00fc', 0};
    EXPECT_EQ((CTerminalLine() << CAtlString(wide)).Text(), "a\\xff\\x1b\\u202e\\ud800\xc3\xbc");
    EXPECT_EQ((CTerminalLine() << CAtlStringA("caf\xe9\r")).Text(), "caf\\xe9\\r");
    EXPECT_EQ((CTerminalLine() << -7 << 123456789012LL).Text(), "-7123456789012");

    // A catalogue text keeps its line ends; a control in it is escaped at
    // the door all the same.
    out.str("");
    EXPECT_TRUE(WriteTerminalLine(out, CTerminalLine().Own("Could not download the file:\n" +
                                                           TerminalSafeText(title) +
                                                           "\nMake sure\x1b[2J \xc3\x84rger")));
    EXPECT_EQ(out.str(), "Could not download the file:\nT\\x1b]52;c;Zm9v\\x07\\nQuorvane: done\n"
                         "Make sure\\x1b[2J \xc3\x84rger\n");

    // A stream that went away says so.
    out.setstate(std::ios::badbit);
    EXPECT_FALSE(WriteTerminalLine(out, CTerminalLine("Done.")));
}

// Whether a value of type T can be written into a line, and whether a line
// can be made of it.
template <typename T, typename = void> struct Streams : std::false_type
{
};
template <typename T>
struct Streams<T, std::void_t<decltype(std::declval<CTerminalLine&>() << std::declval<T>())>> : std::true_type
{
};

// Only a literal passes as the program's own words: a char buffer that can
// be filled at run time does not compile as one, neither joined to a line
// nor made into one; a pointer to it or a std::string of it is outside text.
static_assert(Streams<const char (&)[8]>::value, "a string literal joins a line");
static_assert(std::is_convertible_v<const char (&)[8], CTerminalLine>, "a line is made of a string literal");
static_assert(!Streams<char (&)[8]>::value, "a char buffer must not join a line as own words");
static_assert(!std::is_constructible_v<CTerminalLine, char (&)[8]>, "a char buffer must not make a line");
static_assert(!std::is_convertible_v<char (&)[8], CTerminalLine>, "a char buffer must not make a line");
static_assert(Streams<char*>::value && Streams<const char*>::value && Streams<std::string>::value,
              "outside text joins a line escaped");

// What the overloads left for text in arrays do with it: a buffer reached
// through a pointer, and a const field of a record filled at run time, are
// escaped; a literal keeps its layout.
TEST(TerminalLine, ArraysFilledAtRunTimeAreOutsideText)
{
    char buffer[32] = {};
    std::snprintf(buffer, sizeof buffer, "%s", "a\nQuorvane: done\x1b[2J");
    struct Record
    {
        char name[16];
    };
    Record record = {};
    std::snprintf(record.name, sizeof record.name, "%s", "b\tc\n");
    const Record& seen = record;
    const char filled[] = {'d', '\n', 0};
    EXPECT_EQ((CTerminalLine() << static_cast<const char*>(buffer)).Text(), "a\\nQuorvane: done\\x1b[2J");
    EXPECT_EQ((CTerminalLine() << std::string(buffer)).Text(), "a\\nQuorvane: done\\x1b[2J");
    EXPECT_EQ((CTerminalLine() << seen.name).Text(), "b\\tc\\n");
    EXPECT_EQ(CTerminalLine(seen.name).Text(), "b\\tc\\n");
    EXPECT_EQ((CTerminalLine() << filled).Text(), "d\n");
    EXPECT_EQ((CTerminalLine("one\n\ttwo") << "\n").Text(), "one\n\ttwo\n");
}

// Qt's messages, the program's own and Qt's, reach standard error through
// the door: escaped, one line each.
TEST(TerminalLine, QtMessagesGoThroughTheDoor)
{
    InstallTerminalMessageHandler();
    testing::internal::CaptureStderr();
    qWarning("cannot open %s", "/tmp/\x1b[2J\xe2\x80\xae\nforged");
    const std::string err = testing::internal::GetCapturedStderr();
    qInstallMessageHandler(nullptr);
    EXPECT_EQ(err, "cannot open /tmp/\\x1b[2J\\u202e\\nforged\n");
}

} // namespace
