// The messages between a program and its markup layout child read back as
// their readers read them, byte for byte: numbers little-endian.
#include "drawing/MarkupLayoutMessage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace
{

using namespace VDMarkupLayoutMessage;

// The answer's height as the caller reads it: whole pixels rounded up, held
// to the largest int, not known (-1) for what is no height.
TEST(MarkupLayoutMessage, TheAnswerCarriesTheHeight)
{
    const double largest = std::numeric_limits<int>::max();
    const struct
    {
        const char* name;
        double height;
        int read;
    } cases[] = {
        {"none", 0, 0},
        {"one pixel", 1, 1},
        {"a fraction past a pixel", 41.25, 42},
        {"the largest int", largest, INT_MAX},
        {"half a pixel below the largest int", largest - 0.5, INT_MAX},
        {"past the largest int", 1e12, INT_MAX},
        {"infinite", std::numeric_limits<double>::infinity(), INT_MAX},
        {"not known", -1, -1},
        {"a fraction below 0", -0.25, -1},
        {"not a number", std::nan(""), -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QByteArray answer = LaidOutAnswer(c.height);
        EXPECT_EQ(answer.size(), AnswerBytes);
        int height = 7;
        EXPECT_TRUE(ReadAnswer(answer, height));
        EXPECT_EQ(height, c.read);
    }
    EXPECT_EQ(LaidOutAnswer(0x01020304), QByteArray("R\x04\x03\x02\x01", 5));
    EXPECT_EQ(LaidOutAnswer(-1), QByteArray("R\xFF\xFF\xFF\xFF", 5));
    // What is no answer: no height read.
    for (const QByteArray& wrong : {QByteArray(), QByteArray("R"), QByteArray("R\0\0\0", 4),
                                    QByteArray("X\0\0\0\0", 5), QByteArray("R\0\0\0\0\0", 6)})
    {
        int height = 7;
        EXPECT_FALSE(ReadAnswer(wrong, height)) << wrong.toHex().toStdString();
        EXPECT_EQ(height, -1);
    }
}

// A document's header: width, font length and markup length, each 32 bits
// little-endian, read back as written.
TEST(MarkupLayoutMessage, TheHeaderReadsBack)
{
    const QByteArray message = DocumentMessage(0x0102, "font", "<b>x</b>");
    EXPECT_EQ(message, QByteArray("\x02\x01\0\0\x04\0\0\0\x08\0\0\0", HeaderBytes) + "font<b>x</b>");
    unsigned char bytes[HeaderBytes];
    std::copy(message.begin(), message.begin() + HeaderBytes, bytes);
    Header header;
    ASSERT_TRUE(ReadHeader(bytes, header));
    EXPECT_EQ(header.width, 0x0102u);
    EXPECT_EQ(header.fontBytes, 4u);
    EXPECT_EQ(header.markupBytes, 8u);
}

} // namespace
