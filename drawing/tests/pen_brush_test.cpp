// Pens, line caps, brushes and the value-type conversions.

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDPen.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>

TEST(Types, Conversions)
{
    // The 0xAARRGGBB value 0x80FF0040 splits into alpha 0x80, red 0xFF, green 0x00 and blue 0x40
    // on the Qt side.
    const QColor c = ToQColor(VDColor(0x80FF0040));
    EXPECT_EQ(0x80, c.alpha());
    EXPECT_EQ(0xFF, c.red());
    EXPECT_EQ(0x00, c.green());
    EXPECT_EQ(0x40, c.blue());
    // Codes 0, 1 and 2 map to flat, square and round caps, and 0x12, outside that range, also
    // comes back as a flat cap.
    EXPECT_EQ(Qt::FlatCap, ToQtCapStyle(0));
    EXPECT_EQ(Qt::SquareCap, ToQtCapStyle(1));
    EXPECT_EQ(Qt::RoundCap, ToQtCapStyle(2));
    EXPECT_EQ(Qt::FlatCap, ToQtCapStyle(0x12));
    const VDPointF in[] = {{1.5f, 2}, {3, 4}};
    QPointF q[2];
    // Round trip through QPointF: the second element must come back equal after converting both
    // ways.
    ToQPointFArray(in, 2, q);
    VDPointF back[2];
    FromQPointFArray(q, 2, back);
    EXPECT_EQ(in[1], back[1]);
}

TEST(Pen, WidthAndHighlighter)
{
    // A negative width is replaced by 1.0, while zero and fractional widths are kept as given.
    EXPECT_EQ(1.0, VDPen(VDColor(0xFF000000), -3).GetQPen().widthF());
    EXPECT_EQ(0.0, VDPen(VDColor(0xFF000000), 0).GetQPen().widthF());
    EXPECT_EQ(2.5, VDPen(VDColor(0xFF000000), 2.5f).GetQPen().widthF());

    // The third argument makes a highlighter: its Qt colour keeps the red channel but gets alpha
    // near 0.35, whatever alpha the given colour has.
    VDPen pen(VDColor(0xFFFF0000), 3, true);
    EXPECT_NEAR(0.35, pen.GetQPen().color().alphaF(), 0.005);
    EXPECT_EQ(255, pen.GetQPen().color().red());
    pen.SetColor(VDColor(0x8000FF00));
    // Setting a colour on a highlighter still yields alpha 0.35, so the override is applied again
    // on each colour change.
    EXPECT_NEAR(0.35, pen.GetQPen().color().alphaF(), 0.005);
    pen.SetHighlighter(false);
    // Leaving highlighter mode restores the stored colour's own alpha (0x80), and doing so twice
    // changes nothing.
    EXPECT_EQ(0x80, pen.GetQPen().color().alpha());
    pen.SetHighlighter(false);
    EXPECT_EQ(0x80, pen.GetQPen().color().alpha());
    pen.SetHighlighter(true);
    EXPECT_NEAR(0.35, pen.GetQPen().color().alphaF(), 0.005);
    EXPECT_TRUE(pen.IsHighlighter());

    VDPen plain(VDColor(0xFF000000), 1);
    // A plain pen passes the colour's alpha straight through: 0x40 stays 0x40.
    plain.SetColor(VDColor(0x400000FF));
    EXPECT_EQ(0x40, plain.GetQPen().color().alpha());
}

TEST(Pen, StylesCapsJoins)
{
    VDPen pen(VDColor(0xFF000000), 2);
    // A new pen defaults to square caps and bevel joins.
    EXPECT_EQ(Qt::SquareCap, pen.GetQPen().capStyle());
    EXPECT_EQ(Qt::BevelJoin, pen.GetQPen().joinStyle());
    const struct
    {
        int code;
        Qt::PenStyle style;
    } dashes[] = {{0, Qt::SolidLine},      {1, Qt::DashLine}, {2, Qt::DotLine}, {3, Qt::DashDotLine},
                  {4, Qt::DashDotDotLine}, {5, Qt::NoPen},    {9, Qt::NoPen},   {-1, Qt::NoPen}};
    // Codes 0 to 4 select the dash styles; 5 and codes outside that range, such as 9 or -1, give
    // NoPen, so nothing is stroked.
    for (const auto& d : dashes)
    {
        pen.SetDashStyle(d.code);
        EXPECT_EQ(d.style, pen.GetQPen().style()) << d.code;
    }
    pen.SetStartCap(2);
    pen.SetEndCap(0);
    // A QPen holds one cap style; after start cap 2 and then end cap 0 it reports the flat cap
    // that code 0 maps to.
    EXPECT_EQ(Qt::FlatCap, pen.GetQPen().capStyle());
    pen.SetLineJoin(3);
    // Join code 3 is not kept and reads back as 0, while 2 reads back unchanged.
    EXPECT_EQ(0, pen.GetLineJoin());
    pen.SetLineJoin(2);
    EXPECT_EQ(2, pen.GetLineJoin());
    EXPECT_EQ(S_OK, pen.SetMiterLimit(10));
}

TEST(Pen, BrushTracking)
{
    VDPen pen(VDColor(0xFF112233), 1);
    VDBrush* first = pen.GetBrush();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(VDBrushTypeSolidColor, first->GetType());
    // GetBrush returns the same object on repeated calls while the pen's brush is unchanged.
    EXPECT_EQ(first, pen.GetBrush());
    EXPECT_EQ(E_INVALIDARG, pen.SetBrush(nullptr));
    VDHatchBrush hatch(3, VDColor(0xFF000000));
    EXPECT_EQ(S_OK, pen.SetBrush(&hatch));
    VDBrush* second = pen.GetBrush();
    ASSERT_NE(nullptr, second);
    // After SetBrush the pen reports the new brush's type, hatch here, instead of the solid colour
    // brush it started with.
    EXPECT_EQ(VDBrushTypeHatchFill, second->GetType());

    VDLinearGradientBrush gradient(VDRectF(0, 0, 10, 10), 0xFF000000, 0xFFFFFFFF, 1);
    // Building a pen from a brush applies the same width rule: -1 becomes 1.0.
    VDPen fromBrush(&gradient, -1);
    EXPECT_EQ(1.0, fromBrush.GetQPen().widthF());
    ASSERT_NE(nullptr, fromBrush.GetBrush());
    EXPECT_EQ(VDBrushTypeLinearGradient, fromBrush.GetBrush()->GetType());
}

TEST(Pen, CustomCaps)
{
    VDPen pen(VDColor(0xFF000000), 4);
    // A new pen reports cap code 2 at both ends.
    EXPECT_EQ(2, pen.GetStartCapCode());
    EXPECT_EQ(2, pen.GetEndCapCode());
    EXPECT_EQ(E_INVALIDARG, pen.SetCustomStartCap(nullptr));
    // Only codes 0x11 to 0x14 create anchor caps; the neighbours 0x10 and 0x15 yield null.
    EXPECT_EQ(nullptr, CreateAnchorLineCap(0x10));
    EXPECT_EQ(nullptr, CreateAnchorLineCap(0x15));
    for (int code = 0x11; code <= 0x14; ++code)
    {
        // The caller owns the returned cap and frees it here through unique_ptr.
        std::unique_ptr<VDCustomLineCap> cap(CreateAnchorLineCap(code));
        ASSERT_NE(nullptr, cap);
        EXPECT_EQ(code, cap->GetCapData()->capCode);
        // Each cap records its own code; the width scale is 1.25 for each of them except 0x14,
        // which uses 1.0.
        EXPECT_FLOAT_EQ(code == 0x14 ? 1.0f : 1.25f, cap->GetWidthScale());
    }
    std::unique_ptr<VDCustomLineCap> arrow(CreateAnchorLineCap(0x14));
    // Setting a custom end cap changes only the end code, to 0x14; the start code stays 2.
    pen.SetCustomEndCap(arrow.get());
    EXPECT_EQ(0x14, pen.GetEndCapCode());
    EXPECT_EQ(2, pen.GetStartCapCode());
}

TEST(Pen, ArrowCapGeometry)
{
    VDPen pen(VDColor(0xFF000000), 4);
    // Tip (16.5, 0), base corners (6.5, 5) and (6.5, -5).
    const QRectF bounds = GetAnchorCapBounds(0x14, &pen, VDPointF(0, 0), VDPointF(10, 0));
    // The box is placed around the end point (10, 0), not the start, and covers both base corners
    // and the tip.
    EXPECT_NEAR(6.5, bounds.left(), 1e-4);
    EXPECT_NEAR(16.5, bounds.right(), 1e-4);
    EXPECT_NEAR(-5, bounds.top(), 1e-4);
    EXPECT_NEAR(5, bounds.bottom(), 1e-4);
    // Code 2 is not an anchor cap code, so its bounds come back null.
    EXPECT_TRUE(GetAnchorCapBounds(2, &pen, VDPointF(0, 0), VDPointF(10, 0)).isNull());
    // A segment without length has no direction: no cap.
    EXPECT_TRUE(GetAnchorCapBounds(0x14, &pen, VDPointF(3, 3), VDPointF(3, 3)).isNull());

    const QRectF round = GetAnchorCapBounds(0x12, &pen, VDPointF(0, 0), VDPointF(10, 0));
    // With pen width 4 the round cap's diameter is 2.2 × 4 = 8.8, centred on the end point at x =
    // 10.
    EXPECT_NEAR(8.8, round.width(), 1e-4); // diameter 2.2 w
    EXPECT_NEAR(10, round.center().x(), 1e-4);
}

TEST(Pen, DrawnCapsFillTheirShape)
{
    // Anchor caps drawn at a line end: tolerant pixel checks.
    for (int code = 0x11; code <= 0x14; ++code)
    {
        // A fresh transparent 40×40 image for each code, so one cap's ink cannot affect the next
        // code's checks.
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        {
            // The painter is scoped so it has finished before the pixels are read.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            VDPen pen(VDColor(0xFF0000FF), 4);
            DrawAnchorCap(code, &painter, &pen, QPointF(0, 20), QPointF(20, 20));
            if (code != 0x12)
            {
                // Each cap except 0x12 leaves the painter without a pen, so its shape is made by
                // filling alone.
                EXPECT_EQ(Qt::NoPen, painter.pen().style());
            }
        }
        // The segment ends at (20, 20), so that end point must lie inside each cap shape.
        EXPECT_EQ(0xFF0000FFu, image.pixel(20, 20)) << code; // centre is ink
        EXPECT_EQ(0u, image.pixel(2, 2)) << code;            // far corner is not
        // Without a pen there is no width to size the cap from, and the bounds are null.
        const QRectF b = GetAnchorCapBounds(code, nullptr, VDPointF(0, 20), VDPointF(20, 20));
        EXPECT_TRUE(b.isNull());
    }
}

TEST(Brush, KindsAndColours)
{
    VDSolidBrush solid(VDColor(0xFF00FF00));
    VDLinearGradientBrush gradient(VDPointF(0, 0), VDPointF(1, 1), 0xFF000000, 0xFFFFFFFF);
    VDHatchBrush hatch(0, VDColor(0xFF000000));
    VDTextureBrush texture(nullptr, 0);
    // Type codes: solid 0, texture 1, linear gradient 2, hatch 3.
    EXPECT_EQ(0, solid.GetType());
    EXPECT_EQ(2, gradient.GetType());
    EXPECT_EQ(3, hatch.GetType());
    EXPECT_EQ(1, texture.GetType());

    EXPECT_EQ(S_OK, solid.SetColor(VDColor(0xFFFF0000)));
    EXPECT_EQ(QColor(255, 0, 0), solid.GetQBrush()->color());
    const QBrush before = *hatch.GetQBrush();
    // Only a solid brush accepts SetColor; gradient, hatch and texture brushes return E_FAIL, and
    // the hatch brush is checked to be left as it was.
    EXPECT_EQ(E_FAIL, gradient.SetColor(VDColor(0xFFFF0000)));
    EXPECT_EQ(E_FAIL, hatch.SetColor(VDColor(0xFFFF0000)));
    EXPECT_EQ(E_FAIL, texture.SetColor(VDColor(0xFFFF0000)));
    EXPECT_EQ(before, *hatch.GetQBrush());

    // Translation works on a texture brush only: a solid brush returns E_FAIL, and ResetTransform
    // on a texture brush is E_NOTIMPL.
    EXPECT_EQ(S_OK, texture.TranslateTransform(5, 5));
    EXPECT_EQ(E_FAIL, solid.TranslateTransform(5, 5));
    EXPECT_EQ(E_NOTIMPL, texture.ResetTransform());

    const QBrush assigned(Qt::red, Qt::Dense3Pattern);
    // SetQBrush replaces the Qt brush as given, even with a pattern style on a solid brush.
    solid.SetQBrush(assigned);
    EXPECT_EQ(assigned, *solid.GetQBrush());
}

TEST(Brush, GradientModes)
{
    // The rectangle spans x 10..110 and y 20..70 (right = 10 + 100, bottom = 20 + 50).
    const VDRectF rect(10, 20, 100, 50);
    const struct
    {
        int mode;
        QPointF start, end;
    } cases[] = {
        {0, {10, 20}, {10, 70}},  {1, {10, 20}, {110, 20}}, {2, {10, 20}, {110, 70}},
        {3, {110, 20}, {10, 70}}, {7, {10, 20}, {110, 70}},
    };
    for (const auto& c : cases)
    {
        // Mode 0 runs top to bottom, 1 left to right, 2 top-left to bottom-right and 3 top-right
        // to bottom-left; mode 7 gives the same stops as mode 2.
        VDLinearGradientBrush brush(rect, 0xFF000000, 0xFFFFFFFF, c.mode);
        const auto* g = static_cast<const QLinearGradient*>(brush.GetQBrush()->gradient());
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(c.start, g->start()) << c.mode;
        EXPECT_EQ(c.end, g->finalStop()) << c.mode;
    }
}

TEST(Brush, HatchStyles)
{
    const struct
    {
        int style;
        Qt::BrushStyle qt;
    } cases[] = {{0, Qt::HorPattern},        {3, Qt::CrossPattern},   {4, Qt::CrossPattern},
                 {6, Qt::Dense7Pattern},     {17, Qt::Dense1Pattern}, {18, Qt::DiagCrossPattern},
                 {52, Qt::DiagCrossPattern}, {53, Qt::SolidPattern},  {54, Qt::NoBrush},
                 {-1, Qt::NoBrush}};
    // Styles 3 and 4 both give a cross pattern, 18 and 52 a diagonal cross, 53 a solid brush, and
    // 54 or a negative style no brush at all.
    for (const auto& c : cases)
        EXPECT_EQ(c.qt, VDHatchBrush(c.style, VDColor(0xFF000000)).GetQBrush()->style()) << c.style;
}

TEST(Brush, MirroredTextureTiles)
{
    // Each row of the 4×2 source is two red pixels followed by two blue ones.
    QImage source(4, 2, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixel(x, y, x < 2 ? 0xFFFF0000 : 0xFF0000FF);
    VDImage image(source);
    // Wrap mode 1 mirrors the tiles: across the 8 target pixels row 1 reads blue, blue, red, red,
    // blue, blue, red, red.
    VDTextureBrush brush(&image, 1);
    VDBitmap target(8, 2);
    {
        // The context is scoped so its painting has ended before the bitmap is read.
        VDGraphicsContext context(static_cast<VDImage*>(&target));
        context.FillRectangle(&brush, VDRectF(0, 0, 8, 2));
    }
    VDColor c;
    for (int x = 0; x < 8; ++x)
    {
        target.GetPixel(x, 1, &c);
        EXPECT_EQ((x % 4) < 2 ? 0xFF0000FFu : 0xFFFF0000u, c.argb) << x;
    }
    // The source image stays the caller's and is unchanged.
    EXPECT_EQ(0xFFFF0000u, image.GetQImage()->pixel(0, 0));
}
