// Text from outside made safe for a terminal: what is escaped, what stays.
#include "platform/core/TerminalText.h"

#include <gtest/gtest.h>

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
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(TerminalSafeText(c.text), c.shown);
        EXPECT_EQ(TerminalSafeText(c.shown), c.shown);
    }
}

} // namespace
