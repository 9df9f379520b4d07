// Fonts, string formats and the text operations of the drawing context.
// Text is pinned to DejaVu Sans; checks use measured sizes, not images.

#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

namespace
{

// Every font here uses this family, so the metrics the tests compute agree with the ones the code
// under test sees.
const char* const kFamily = "DejaVu Sans";

// Converts UTF-8 test literals, through QString, to the string type the drawing API takes.
CAtlString W(const char* s)
{
    return CAtlString(QString::fromUtf8(s));
}

// Bounding box of every pixel with ink.
QRect InkBounds(const QImage& image)
{
    // A default QRect is null and uniting it with a pixel gives that pixel, so the result stays
    // null only when no pixel has ink.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(Font, SizesAndStyles)
{
    // A size near zero comes out as 1.0 point; 12.5 is kept exactly.
    EXPECT_EQ(1.0, VDFont(W(kFamily), 0.00001f, 0).GetQFont().pointSizeF());
    EXPECT_EQ(12.5, VDFont(W(kFamily), 12.5f, 0).GetQFont().pointSizeF());
    // Style 3 sets bold and italic together; style 12 sets underline and strike-out but not bold.
    const VDFont bi(W(kFamily), 10, 3);
    EXPECT_EQ(QFont::Bold, bi.GetQFont().weight());
    EXPECT_TRUE(bi.GetQFont().italic());
    const VDFont us(W(kFamily), 10, 12);
    EXPECT_TRUE(us.GetQFont().underline());
    EXPECT_TRUE(us.GetQFont().strikeOut());
    EXPECT_FALSE(us.GetQFont().bold());
    // QFontInfo checks the family that was actually resolved, not only the name that was
    // requested.
    EXPECT_EQ(QString(kFamily), QFontInfo(us.GetQFont()).family());
    const VDFont negative(W(kFamily), -4, 0); // Qt keeps its default size
    EXPECT_GT(negative.GetQFont().pointSizeF(), 0);
    EXPECT_FLOAT_EQ(float(QFontMetrics(bi.GetQFont()).height()), bi.GetHeight());
}

TEST(Font, FamilyMetrics)
{
    VDFont font(W(kFamily), 16, 0);
    VDFontFamily family;
    // A family not yet filled by GetFamily returns 0 for its metrics.
    EXPECT_EQ(0, family.GetCellAscent(0)); // no font yet: no metrics, no crash
    EXPECT_EQ(0, family.GetLineSpacing(0));
    ASSERT_EQ(S_OK, font.GetFamily(&family));
    const QFontMetrics metrics(font.GetQFont());
    // The metrics come from the font that filled the family; the style argument does not change
    // them, as styles 0 and 3 give the same ascent.
    EXPECT_EQ(metrics.ascent(), family.GetCellAscent(0));
    EXPECT_EQ(metrics.ascent(), family.GetCellAscent(3));
    EXPECT_EQ(metrics.descent(), family.GetCellDescent(1));
    EXPECT_EQ(metrics.lineSpacing(), family.GetLineSpacing(2));
    EXPECT_EQ(E_INVALIDARG, font.GetFamily(nullptr));
}

TEST(StringFormat, FlagsAndWrapping)
{
    // Flag 0x1000 alone turns wrapping off.
    EXPECT_EQ(QTextOption::NoWrap, VDStringFormat(0x1000).GetQTextOption().wrapMode());
    const VDStringFormat combined(0x1001);
    // With flag 1 added the format still wraps at words and is not right-to-left; GetFormatFlags
    // returns the stored value.
    EXPECT_EQ(QTextOption::WordWrap, combined.GetQTextOption().wrapMode());
    EXPECT_NE(Qt::RightToLeft, combined.GetQTextOption().textDirection());
    EXPECT_EQ(0x1001, combined.GetFormatFlags());
    // 0x2000 lets a line break anywhere when a word does not fit.
    EXPECT_EQ(QTextOption::WrapAtWordBoundaryOrAnywhere, VDStringFormat(0x2000).GetQTextOption().wrapMode());
    // Only the exact values act; combinations are only stored.
    EXPECT_EQ(QTextOption::WordWrap, VDStringFormat(0x3000).GetQTextOption().wrapMode());
}

TEST(StringFormat, Alignment)
{
    VDStringFormat rtlLater;
    rtlLater.SetFormatFlags(1);
    rtlLater.SetAlignment(0);
    // Flag 1 mirrors only alignments set after it: flag first, then alignment 0, gives right
    // alignment, while the reverse order keeps it left.
    EXPECT_TRUE(rtlLater.GetQTextOption().alignment() & Qt::AlignRight);
    VDStringFormat rtlEarlier;
    rtlEarlier.SetAlignment(0);
    rtlEarlier.SetFormatFlags(1);
    EXPECT_TRUE(rtlEarlier.GetQTextOption().alignment() & Qt::AlignLeft);

    VDStringFormat fresh;
    // A default format reports alignment 1; formats built with flags 0 or 0x1000 report 0, and
    // flag 1 gives 2.
    EXPECT_EQ(1, fresh.GetAlignment());
    EXPECT_EQ(0, VDStringFormat(0).GetAlignment());
    EXPECT_EQ(0, VDStringFormat(0x1000).GetAlignment());
    EXPECT_EQ(2, VDStringFormat(1).GetAlignment());
    fresh.SetAlignment(2);
    EXPECT_EQ(2, fresh.GetAlignment());
    fresh.SetAlignment(0); // bits add up; left is tested first
    EXPECT_EQ(0, fresh.GetAlignment());

    VDStringFormat lines;
    lines.SetLineAlignment(1);
    // Line alignment reads back what was set; a default format starts at 2.
    EXPECT_EQ(1, lines.GetLineAlignment());
    lines.SetLineAlignment(0);
    EXPECT_EQ(0, lines.GetLineAlignment());
    VDStringFormat bottom;
    EXPECT_EQ(2, bottom.GetLineAlignment());
}

TEST(StringFormat, TrimmingTabsRanges)
{
    VDStringFormat format;
    format.SetTrimming(3);
    // Trimming 3 and 9 both wrap anywhere, 0 turns wrapping off and 5 wraps at words; GetTrimming
    // returns the stored value in each case.
    EXPECT_EQ(QTextOption::WrapAnywhere, format.GetQTextOption().wrapMode());
    EXPECT_EQ(3, format.GetTrimming());
    format.SetTrimming(9);
    EXPECT_EQ(QTextOption::WrapAnywhere, format.GetQTextOption().wrapMode());
    EXPECT_EQ(9, format.GetTrimming());
    format.SetTrimming(0);
    EXPECT_EQ(QTextOption::NoWrap, format.GetQTextOption().wrapMode());
    format.SetTrimming(5);
    EXPECT_EQ(QTextOption::WordWrap, format.GetQTextOption().wrapMode());

    float first = -1, stops[4] = {-1, -1, -1, -1};
    int count = -1;
    // With no stops set the count is 0 and the first offset is left untouched at -1.
    EXPECT_EQ(S_OK, format.GetTabStops(&first, &count, stops));
    EXPECT_EQ(0, count);
    EXPECT_EQ(-1, first);
    const float values[] = {20, 30};
    // A non-zero count with a null array is rejected and stores nothing.
    EXPECT_EQ(E_INVALIDARG, format.SetTabStops(10, 2, nullptr));
    ASSERT_EQ(S_OK, format.SetTabStops(10, 2, values));
    format.GetTabStops(&first, &count, stops);
    EXPECT_EQ(10, first);
    EXPECT_EQ(2, count);
    EXPECT_EQ(20, stops[0]);
    EXPECT_EQ(30, stops[1]);

    const VDCharacterRange ranges[] = {{0, 3}, {4, 2}};
    // The range count reads back as set, and passing 0 with null clears the ranges.
    format.SetMeasurableCharacterRanges(2, ranges);
    EXPECT_EQ(2, format.GetMeasurableCharacterRangeCount());
    format.SetMeasurableCharacterRanges(0, nullptr);
    EXPECT_EQ(0, format.GetMeasurableCharacterRangeCount());
}

class TextTest : public ::testing::Test
{
protected:
    // The font is declared before the metrics so it is constructed first; the metrics are built
    // from it.
    VDFont font{W(kFamily), 12, 0};
    QFontMetrics metrics{font.GetQFont()};
    // Width in whole pixels, used to check that trimmed text fits its box.
    int Width(const QString& s) const { return metrics.horizontalAdvance(s); }
};

TEST_F(TextTest, TrimmedTextCases)
{
    const QString longText = QStringLiteral("The quick brown fox jumps over the lazy dog");
    // Two pixels more than one line's height leaves room for a single line.
    const float oneLine = float(metrics.height() + 2);
    VDStringFormat endFormat;
    endFormat.SetTrimming(3);
    VDStringFormat middleFormat;
    middleFormat.SetTrimming(5);
    VDStringFormat noTrim;
    noTrim.SetTrimming(2);

    // Fits, or trimming not asked for, or no width: whole text.
    EXPECT_EQ(longText, VDGraphicsContext::TrimmedText(longText, &font, 1000, oneLine, &endFormat));
    // Trimming 2 never shortens the text, even at width 50, and width 0 is treated as no limit.
    EXPECT_EQ(longText, VDGraphicsContext::TrimmedText(longText, &font, 50, oneLine, &noTrim));
    EXPECT_EQ(longText, VDGraphicsContext::TrimmedText(longText, &font, 0, oneLine, &endFormat));

    // End ellipsis: the longest prefix that fits with "..." on the one line.
    const float w = 100;
    // With width 100 the result is a prefix of the text plus "...", and the prefix with the dots
    // fits in 100 pixels.
    const QString end = VDGraphicsContext::TrimmedText(longText, &font, w, oneLine, &endFormat);
    ASSERT_TRUE(end.endsWith("..."));
    const QString prefix = end.left(end.size() - 3);
    EXPECT_TRUE(longText.startsWith(prefix));
    EXPECT_LE(Width(prefix) + Width("..."), int(w));

    // Middle ellipsis on one line: head and tail of equal length.
    const QString middle = VDGraphicsContext::TrimmedText(longText, &font, w, oneLine, &middleFormat);
    const int dots = int(middle.indexOf("..."));
    ASSERT_GT(dots, 0);
    const QString head = middle.left(dots);
    const QString tail = middle.mid(dots + 3);
    // Head and tail have the same character count, taken from the two ends of the original.
    EXPECT_EQ(head.size(), tail.size());
    EXPECT_TRUE(longText.startsWith(head));
    EXPECT_TRUE(longText.endsWith(tail));
    EXPECT_LE(Width(middle), int(w));

    // Too low for a line: nothing.
    EXPECT_EQ(QString(), VDGraphicsContext::TrimmedText(longText, &font, w, 2, &endFormat));

    // One character wider than the rectangle still fills the first line.
    EXPECT_EQ(QString("W..."),
              VDGraphicsContext::TrimmedText(QStringLiteral("WWWW"), &font, 3, oneLine, &endFormat));
}

TEST_F(TextTest, MiddleEllipsisKeepsEarlierLines)
{
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta iota");
    VDStringFormat middle;
    middle.SetTrimming(5);
    // Four pixels past "alpha beta gamma" makes the first line hold exactly those three words.
    const float w = float(Width("alpha beta gamma")) + 4;
    // Room for two lines: two line spacings plus two pixels.
    const float twoLines = float(2 * metrics.lineSpacing()) + 2;
    const QString out = VDGraphicsContext::TrimmedText(text, &font, w, twoLines, &middle);
    ASSERT_TRUE(out.contains("..."));
    // The first fitted line comes first, unchanged.
    EXPECT_TRUE(out.startsWith(QStringLiteral("alpha beta gamma "))) << out.toStdString();
    // The text after the ellipsis must be a tail of the original.
    EXPECT_TRUE(text.endsWith(out.mid(out.indexOf("...") + 3)));
}

TEST_F(TextTest, MeasureString)
{
    VDBitmap bitmap(400, 100);
    VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
    VDStringFormat format;
    const VDPointF origin(17.5f, 3.25f);
    VDRectF result;
    // Length -1 measures the whole string; from an origin the rectangle starts at the origin and
    // is one line high.
    ASSERT_EQ(S_OK, context.MeasureString(W("Hello"), -1, &font, &origin, &format, &result));
    EXPECT_FLOAT_EQ(17.5f, result.x);
    EXPECT_FLOAT_EQ(3.25f, result.y);
    EXPECT_NEAR(Width("Hello"), result.width, 1.0);
    EXPECT_NEAR(metrics.height(), result.height, 1.0);
    // The overload without a format, with length 5, gives the same width.
    ASSERT_EQ(S_OK, context.MeasureString(W("Hello"), 5, &font, &origin, &result));
    EXPECT_FLOAT_EQ(17.5f, result.x);
    EXPECT_NEAR(Width("Hello"), result.width, 1.0);

    const VDRectF layout(10, 20, 300, 50);
    // Measured in a layout rectangle, the result does not start left of it.
    ASSERT_EQ(S_OK, context.MeasureString(W("Hello"), 5, &font, &layout, &format, &result));
    EXPECT_NEAR(Width("Hello"), result.width, 1.0);
    EXPECT_GE(result.x, 10);

    // A null font, format or result pointer is rejected with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, context.MeasureString(W("x"), 1, nullptr, &origin, &result));
    EXPECT_EQ(E_INVALIDARG, context.MeasureString(W("x"), 1, &font, &origin, nullptr, &result));
    EXPECT_EQ(E_INVALIDARG, context.MeasureString(W("x"), 1, &font, &layout, &format, nullptr));
}

TEST_F(TextTest, DrawStringPlacement)
{
    VDSolidBrush black(VDColor(0xFF000000));
    VDStringFormat format;
    format.SetAlignment(0);
    format.SetLineAlignment(0);
    VDBitmap bitmap(300, 120);
    {
        VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
        ASSERT_EQ(S_OK, context.DrawString(W("HHH"), 3, &font, VDPointF(50, 10), &format, &black));
        // The painter is left without pen and brush.
        EXPECT_EQ(Qt::NoPen, context.GetPainter()->pen().style());
        EXPECT_EQ(Qt::NoBrush, context.GetPainter()->brush().style());
        // A null format or a null brush is rejected with E_INVALIDARG.
        EXPECT_EQ(E_INVALIDARG, context.DrawString(W("x"), 1, &font, VDPointF(0, 0), nullptr, &black));
        EXPECT_EQ(E_INVALIDARG, context.DrawString(W("x"), 1, &font, VDPointF(0, 0), &format, nullptr));
    }
    // The context's scope has closed, so painting has finished before the pixels are read.
    const QRect ink = InkBounds(*bitmap.GetQImage());
    ASSERT_FALSE(ink.isNull());
    // Near alignment: the text starts at the origin's x; top line alignment
    // puts the line one line height below the origin's y.
    EXPECT_NEAR(50, ink.left(), 3);
    // Ink starts no higher than one line height below y = 10 (one pixel allowed for rounding) and
    // ends within two line heights.
    EXPECT_GE(ink.top(), 10 + metrics.height() - 1);
    EXPECT_LE(ink.bottom(), 10 + 2 * metrics.height());

    VDBitmap plain(300, 120);
    {
        VDGraphicsContext context(static_cast<VDImage*>(&plain));
        // Without a format the line starts at the origin, so the ink must lie in [10, 10 +
        // height).
        ASSERT_EQ(S_OK, context.DrawString(W("HHH"), 3, &font, VDPointF(50, 10), &black));
    }
    const QRect plainInk = InkBounds(*plain.GetQImage());
    EXPECT_NEAR(50, plainInk.left(), 3);
    EXPECT_GE(plainInk.top(), 10);
    EXPECT_LT(plainInk.bottom(), 10 + metrics.height());
}

TEST_F(TextTest, DrawStringTrimmed)
{
    VDSolidBrush black(VDColor(0xFF000000));
    VDStringFormat format;
    format.SetTrimming(3);
    VDBitmap bitmap(300, 60);
    VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
    // An 80-pixel box one line high at x 10, so the ink must stay between x 10 and 90.
    const VDRectF rect(10, 10, 80, float(metrics.height() + 2));
    ASSERT_EQ(S_OK, context.DrawStringTrimmed(W("A rather long label for a small box"), -1, &font, &rect,
                                              &format, &black));
    EXPECT_EQ(Qt::NoPen, context.GetPainter()->pen().style());
    // A null rectangle or a null brush is rejected with E_INVALIDARG.
    EXPECT_EQ(E_INVALIDARG, context.DrawStringTrimmed(W("x"), -1, &font, nullptr, &format, &black));
    EXPECT_EQ(E_INVALIDARG, context.DrawStringTrimmed(W("x"), -1, &font, &rect, &format, nullptr));
    // The context is still alive here, so the painter is ended explicitly before the image is
    // read.
    context.GetPainter()->end();
    const QRect ink = InkBounds(*bitmap.GetQImage());
    ASSERT_FALSE(ink.isNull());
    EXPECT_GE(ink.left(), 10);
    EXPECT_LE(ink.right(), 90);
}
