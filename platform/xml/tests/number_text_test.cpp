#include "platform/xml/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace
{

// Each printf format the page files use, in a German locale, gives what
// printf gives in the C locale.
TEST(NumberText, FixedFormatsIgnoreTheLocale)
{
    const char* old = setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    bool german = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const struct
    {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {
        {1.25, 2, "1.25"},          {-0.001, 2, "-0.00"}, {2.5, 0, "2"},     {3.5, 0, "4"}, {0.05, 1, "0.1"},
        {1234.5678, 3, "1234.568"}, {1.5, 6, "1.500000"}, {-2.0, 1, "-2.0"}, {1.0, 7, ""},  {1.0, -1, ""},
    };
    for (const auto& c : cases)
    {
        char text[64];
        EXPECT_STREQ(FormatFixed(c.value, c.decimals, text, sizeof text), c.expected)
            << c.value << " with " << c.decimals;
    }
    char small[4];
    EXPECT_STREQ(FormatFixed(123.25, 2, small, sizeof small), "");
    EXPECT_DOUBLE_EQ(ParseDoubleC("2.75,1"), 2.75);
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_TRUE(german) << "locale de_DE.UTF-8 is missing: run `make deps`";
}

} // namespace
