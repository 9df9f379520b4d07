#include "platform/xml/NumberText.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// Whatever path formats it, the text is printf's in the C locale: ties at
// every number of decimals, values beyond the exact range, tiny and negative
// values, and random ones over many magnitudes.
TEST(NumberText, FixedMatchesPrintf)
{
    std::vector<double> values = {
        0.0,          -0.0,         0.125,  0.375,      2.5,      -2.5,     0.005,
        1.005,        0.0005,       1e-320, -1e-320,    1e15,     9.2e15,   9.3e15,
        1e18,         1e300,        -1e300, 12345.6785, 0.045,    123.4565, 4503599627370497.5,
        9.95,         99.95,        999.95, 9999.95,    -9999.95, 9999.94,  99999.95,
        399999999.95, 399999999.96, 4e8,    -4e8};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 20);
    for (int i = 0; i < 20000; ++i)
        values.push_back(std::ldexp(mantissa(random), exponent(random)));
    for (int i = 0; i < 2000; ++i) // exact ties at two and three decimals
    {
        values.push_back(static_cast<double>(static_cast<int>(random() % 200001) - 100000) / 8.0);
        values.push_back(static_cast<double>(static_cast<int>(random() % 2000001) - 1000000) / 1024.0);
    }
    for (double value : values)
        for (int decimals = 0; decimals <= 6; ++decimals)
        {
            char expected[512], got[512];
            snprintf(expected, sizeof expected, "%.*f", decimals, value);
            FormatFixed(value, decimals, got, sizeof got);
            ASSERT_STREQ(got, expected) << value << " with " << decimals;
        }
}

// Stroke points: floats at one decimal, written by FormatFixedTo without a
// terminator, over the page's range, with their exact ties (quarters).
TEST(NumberText, FloatPointsMatchPrintf)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> where(-70000.0f, 70000.0f);
    std::vector<float> values = {0.05f,   -0.05f,     0.25f,       -0.25f,   0.75f,     1e-30f,
                                 -1e-30f, 3.4e38f,    -3.4e38f,    0.0f,     -0.0f,     1e-45f,
                                 9.5f,    0.95f,      999.95f,     9999.95f, 99999.95f, 3.99e8f,
                                 4.01e8f, 8388608.5f, 16777216.0f, 1e-12f,   0.0499f};
    for (int i = 0; i < 100000; ++i)
        values.push_back(where(random));
    for (int i = 0; i < 20000; ++i)
        values.push_back(static_cast<float>(static_cast<int>(random() % 400001) - 200000) / 4.0f);
    std::uniform_int_distribution<uint32_t> anyBits;
    for (int i = 0; i < 100000; ++i) // every exponent, NaN and infinities among them
    {
        const uint32_t bits = anyBits(random);
        float value;
        memcpy(&value, &bits, sizeof value);
        values.push_back(value);
    }
    for (float value : values)
    {
        char expected[512], got[kFixedTextMax + 1];
        snprintf(expected, sizeof expected, "%.1f", static_cast<double>(value));
        size_t length = FormatFixedTo(value, 1, got);
        got[length] = 0;
        ASSERT_STREQ(got, expected) << value;
        length = FormatFloatTenthsTo(value, got);
        got[length] = 0;
        ASSERT_STREQ(got, expected) << value << " as a float";
    }
}

// A number inside a longer text parses as its copy would, bit for bit,
// whether the fast path or strtod takes it; the byte behind the span is
// never read as part of the number.
TEST(NumberText, SpanParsesAsItsTerminatedCopy)
{
    const char* cases[] = {
        "1.5",
        "-0.25",
        ".5",
        "-.5",
        "12",
        "1e5",
        "1E-3",
        "1e",
        "1e+",
        "0x1A",
        "0X1p3",
        "+3",
        " 7",
        "-",
        ".",
        "",
        "1.5.3",
        "inf",
        "-inf",
        "nan",
        "1e400",
        "1e-400",
        "1,2",
        "3abc",
        "00012",
        "-0",
        "9007199254740993",
        "2.2250738585072011e-308",
        "4.9e-324",
    };
    for (const char* text : cases)
    {
        std::string framed = std::string(text) + "7"; // a digit behind the span must not join it
        const double expected = ParseDoubleC(text);
        const double got = ParseDoubleSpanC(framed.data(), framed.data() + strlen(text));
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << text;
        else
            EXPECT_EQ(memcmp(&expected, &got, sizeof got), 0) << text << ": " << expected << " vs " << got;
    }
    EXPECT_EQ(ParseDoubleSpanC(nullptr, nullptr), 0);
}

} // namespace

TEST(NumberText, IntsAndColoursAsPrintfGivesThem)
{
    const int ints[] = {0, 1, -1, 9, 10, -10, 42, -42, 99999, 1000000, INT_MAX, INT_MIN, INT_MIN + 1};
    for (int value : ints)
    {
        char expected[16];
        snprintf(expected, sizeof expected, "%i", value);
        char text[12];
        EXPECT_EQ(FormatIntTo(value, text), strlen(expected));
        EXPECT_STREQ(text, expected);
    }
    std::mt19937 random(5);
    std::vector<uint32_t> colours = {0, 0xFFFFFFu, 0x0000FFu, 0x00FF00u, 0xFF0000u, 0x0A0B0Cu, 0xFF123456u};
    for (int i = 0; i < 200; ++i)
        colours.push_back(static_cast<uint32_t>(random()));
    for (uint32_t colour : colours)
    {
        char expected[16];
        snprintf(expected, sizeof expected, "#%02x%02x%02x", colour & 0xFFu, (colour >> 8) & 0xFFu,
                 (colour >> 16) & 0xFFu);
        char text[8];
        FormatColourTo(colour, text);
        EXPECT_STREQ(text, expected);
    }
}
