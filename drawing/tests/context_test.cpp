// The drawing context: figures, images, transforms, clipping and state.
// Clipping is checked differentially: what the culled drawing shows inside
// the clip must equal the plain drawing there.

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDMatrix.h"
#include "drawing/VDPen.h"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{

using DrawFn = std::function<void(VDGraphicsContext&)>;

// Renders into a fresh transparent bitmap: with a clip (set in device
// units before the transform, as the backing store does) or without one.
QImage Render(int w, int h, const QTransform& transform, const QRect* deviceClip, const DrawFn& draw,
              bool antialias = false)
{
    // The bitmap starts fully transparent, so any pixel with non-zero alpha afterwards was drawn
    // by the scenario.
    VDBitmap bitmap(w, h);
    {
        // The inner scope destroys the context before the bitmap's pixels are copied out at the
        // end.
        VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
        // Mode 4 turns the painter's antialiasing hint on and 3 turns it off, as the modes test
        // below checks.
        context.SetSmoothingMode(antialias ? 4 : 3);
        // Setting the clip before the transform keeps its rectangle in device pixels whatever
        // transform the scenario uses.
        if (deviceClip)
            context.SetClip(
                VDRectF(deviceClip->x(), deviceClip->y(), deviceClip->width(), deviceClip->height()));
        CVDMatrix matrix;
        matrix.SetQMatrix(transform);
        context.SetTransform(&matrix);
        draw(context);
    }
    return *bitmap.GetQImage();
}

// Number of pixels inside r that differ by more than the tolerance in any channel.
int Differences(const QImage& a, const QImage& b, const QRect& r, int tolerance)
{
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
        {
            // Every channel, alpha included, must be within the tolerance for the pixel to count
            // as equal.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance ||
                std::abs(qBlue(p) - qBlue(q)) > tolerance || std::abs(qAlpha(p) - qAlpha(q)) > tolerance)
            {
                // Setting DRAWING_TEST_DUMP prints at most the first ten differing pixels, so a
                // broken case can be inspected without flooding the output.
                if (getenv("DRAWING_TEST_DUMP") && count < 10)
                    printf("diff at %d,%d: %08x vs %08x\n", x, y, p, q);
                ++count;
            }
        }
    return count;
}

// Counts pixels inside r with non-zero alpha. On a bitmap that started transparent, this is the
// number of pixels drawn there.
int Ink(const QImage& image, const QRect& r)
{
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += qAlpha(image.pixel(x, y)) != 0;
    return count;
}

// A named clipping case: the transform and device clip handed to Render, the drawing to run, and
// whether to antialias, which also loosens the comparison tolerance to 1.
struct Scenario
{
    std::string name;
    QTransform transform;
    QRect clip;
    DrawFn draw;
    bool antialias;
};

// The returned pen is owned by the caller. The two anchor caps are function statics created once
// and shared by every pen made here, so they outlive those pens.
VDPen* ArrowPen(float width, Qt::PenStyle style = Qt::SolidLine)
{
    static std::unique_ptr<VDCustomLineCap> arrow(CreateAnchorLineCap(0x14));
    static std::unique_ptr<VDCustomLineCap> square(CreateAnchorLineCap(0x11));
    VDPen* pen = new VDPen(VDColor(0xFF0000FF), width);
    pen->SetCustomStartCap(square.get());
    pen->SetCustomEndCap(arrow.get());
    if (style == Qt::DashLine)
        pen->SetDashStyle(1);
    return pen;
}

} // namespace

TEST(Context, CulledDrawingMatchesPlainDrawingInsideTheClip)
{
    // A 5x3 red and green checkerboard, scaled up to 40x30, so that image placement errors show as
    // colour shifts.
    QImage texture(5, 3, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            texture.setPixel(x, y, (x + y) % 2 ? 0xFFFF0000 : 0xFF00FF00);
    // The image is held in a shared pointer so that the lambda capturing it by value keeps it
    // alive for both renders.
    auto picture = std::make_shared<VDImage>(texture.scaled(40, 30));

    const QTransform none;
    QTransform shifted; // logical (-100, -100) is the device origin
    shifted.translate(100, 100);
    QTransform zoomed;
    zoomed.scale(8, 8);
    // Qt applies the translation inside the scaled system, so device = 8 * (logical - 20). For
    // example, logical (25,26) lands at device (40,48).
    zoomed.translate(-20, -20);

    const std::vector<Scenario> scenarios = {
        {"solid polyline leaving and returning", none, QRect(40, 40, 60, 60),
         [](VDGraphicsContext& c)
         {
             VDPen pen(VDColor(0xFF000000), 3);
             const VDPointF pts[] = {{10, 50}, {70, 50}, {150, 60}, {150, 140}, {60, 90}, {5, 95}};
             // The first three vertices leave the 40..99 clip to the right, and the stroke comes
             // back through it and out again on the left.
             EXPECT_EQ(S_OK, c.DrawLines(&pen, pts, 6));
         },
         false},
        {"negative logical coordinates of a translated page", shifted, QRect(0, 0, 121, 121),
         [](VDGraphicsContext& c)
         {
             VDPen pen(VDColor(0xFF000000), 4);
             const VDPointF pts[] = {{-95, -90}, {-20, -60}, {-70, -5}, {10, -40}, {-99, 15}};
             c.DrawLines(&pen, pts, 5);
             // Logical x -130..-30 becomes device -30..70, so the rectangle's top-left corner is
             // off the bitmap while its right side crosses the clip.
             c.DrawRectangle(&pen, VDRectF(-130, -80, 100, 30)); // first corner outside
         },
         false},
        {"zoomed page", zoomed, QRect(0, 0, 101, 101),
         [](VDGraphicsContext& c)
         {
             VDPen pen(VDColor(0xFF000000), 1.5f);
             const VDPointF pts[] = {{0, 0}, {25, 26}, {60, 22}, {22, 31}, {0, 80}};
             c.DrawLines(&pen, pts, 5);
         },
         false},
        {"zig-zag with every vertex outside", none, QRect(50, 50, 40, 40),
         [](VDGraphicsContext& c)
         {
             VDPen pen(VDColor(0xFF000000), 2);
             std::vector<VDPointF> pts;
             for (int i = 0; i < 12; ++i)
                 pts.push_back(VDPointF(40 + 6 * i, i % 2 ? 150.0f : -10.0f));
             c.DrawLines(&pen, pts.data(), int(pts.size()));
         },
         false},
        {"segments beyond each side of the clip, then through it", none, QRect(50, 50, 40, 40),
         [](VDGraphicsContext& c)
         {
             VDPen pen(VDColor(0xFF000000), 3);
             // The first four segments run wholly beyond one side of the clip each, before the
             // path dives through it.
             const VDPointF pts[] = {{0, 2},    {150, 0},   {156, 150}, {2, 155},   {0, 4},  {70, 72},
                                     {158, 75}, {157, 152}, {88, 159},  {120, 100}, {30, 35}};
             c.DrawLines(&pen, pts, 11);
         },
         false},
        {"long random stroke around and through the clip", none, QRect(60, 60, 30, 30),
         [](VDGraphicsContext& c)
         {
             // Mostly hops between points beyond the box's sides (wholly
             // beyond one side or crossing it), in every position of a group
             // of four.
             VDPen pen(VDColor(0xFF000000), 1);
             std::vector<VDPointF> pts;
             unsigned seed = 12345;
             for (int i = 0; i < 400; ++i)
             {
                 // A fixed linear congruential seed makes the 400-point path identical on every
                 // run, and therefore identical in both renders.
                 seed = seed * 1103515245u + 12345u;
                 const float u = float((seed >> 8) % 1000) / 1000.0f,
                             v = float((seed >> 18) % 1000) / 1000.0f;
                 // The top four bits pick one of four sides. For example, u = 0.5 gives along =
                 // 80, and off ranges 0..6 just inside the 160-pixel bitmap edge.
                 const int side = int(seed >> 28) % 4;
                 const float along = 10 + 140 * u, off = 6 * v;
                 pts.push_back(side == 0   ? VDPointF(along, off)
                               : side == 1 ? VDPointF(154 - off, along)
                               : side == 2 ? VDPointF(along, 154 - off)
                                           : VDPointF(off, along));
             }
             c.DrawLines(&pen, pts.data(), int(pts.size()));
         },
         false},
        {"dashed line leaving and returning", none, QRect(30, 30, 50, 80),
         [](VDGraphicsContext& c)
         {
             // Square caps: period 5w + 2(w/2) = 12; every segment is two periods.
             std::unique_ptr<VDPen> pen(new VDPen(VDColor(0xFF000000), 2));
             pen->SetDashStyle(1);
             // Each segment is 24 units long, exactly two dash periods, so dashes and corners line
             // up the same way in the culled and plain renders.
             const VDPointF pts[] = {{40, 40}, {64, 40}, {88, 40}, {112, 40}, {112, 64},
                                     {88, 64}, {64, 64}, {40, 64}, {40, 88},  {64, 88}};
             c.DrawLines(pen.get(), pts, 10);
         },
         false},
        {"anchor caps of a line starting outside", none, QRect(20, 20, 60, 60),
         [](VDGraphicsContext& c)
         {
             std::unique_ptr<VDPen> pen(ArrowPen(6));
             // The clip starts at x = 20, so a stroke starting at x = 14 puts the start cap partly
             // outside it.
             const VDPointF a[] = {{14, 40}, {60, 40}, {60, 60}}; // start just outside
             c.DrawLines(pen.get(), a, 3);
             const VDPointF b[] = {{50, 75}, {50, 120}, {90, 120}, {84, 70}}; // end outside
             c.DrawLines(pen.get(), b, 4);
         },
         false},
        {"anti-aliased strokes and caps", shifted, QRect(0, 0, 121, 121),
         [](VDGraphicsContext& c)
         {
             std::unique_ptr<VDPen> pen(ArrowPen(3.5f));
             const VDPointF pts[] = {{-98.3f, -90.1f}, {-20.7f, -60.2f}, {-70.4f, -5.5f}, {30.2f, 40.6f}};
             c.DrawLines(pen.get(), pts, 4);
         },
         true},
        {"texture rectangle", none, QRect(33, 27, 30, 20),
         [](VDGraphicsContext& c)
         {
             VDImage tile(QImage(":/nothing.png"));
             VDBitmap pattern(7, 5);
             for (int y = 0; y < 5; ++y)
                 for (int x = 0; x < 7; ++x)
                 {
                     const VDColor col((x * 3 + y) % 4 ? 0xFF102030 : 0xFFF0E0D0);
                     pattern.SetPixel(x, y, &col);
                 }
             VDTextureBrush brush(&pattern, 0);
             // The 90x70 fill covers the whole 33,27 30x20 clip, so the culled fill must keep the
             // 7x5 pattern's phase anchored to the same origin.
             c.FillRectangle(&brush, VDRectF(11, 13, 90, 70));
         },
         false},
        {"polygons and paths", shifted, QRect(10, 10, 80, 80),
         [](VDGraphicsContext& c)
         {
             VDSolidBrush red(VDColor(0xFFFF0000));
             // Edges that run exactly through pixel centres can round either
             // way once a polygon is cut; real outlines do not.
             const VDPointF star[] = {
                 {-100.3f, -60.1f}, {60.2f, -50.4f}, {-80.1f, 40.3f}, {-40.2f, -120.3f}, {-20.4f, 60.1f}};
             c.FillPolygon(&red, star, 5, 1);
             // The half-transparent start colour makes any double fill where the ellipse and
             // rectangle overlap show up as a difference.
             VDLinearGradientBrush grad(VDRectF(-90, -90, 120, 120), 0x8000FF00, 0xFF0000FF, 1);
             VDGraphicsPath path;
             path.AddEllipse(-120, -30, 200, 90);
             path.AddRectangle(VDRectF(-60, -110, 30, 200));
             c.FillPath(&grad, &path);
         },
         false},
        {"images at a point", shifted, QRect(20, 20, 60, 60),
         [picture](VDGraphicsContext& c)
         {
             // The 40x30 image at logical (-115,-110) lands at device (-15,-10), so only its edge
             // reaches the clip at 20.
             c.DrawImage(picture.get(), VDPointF(-115, -110)); // mostly left of the clip
             c.DrawImage(picture.get(), -50, -50);             // well inside
             // Device (75,55) to (115,85) crosses the clip's right edge at x = 80.
             c.DrawImage(picture.get(), VDPointF(-25, -45));   // over the right edge
         },
         false},
    };

    for (const Scenario& s : scenarios)
    {
        const QImage plain = Render(160, 160, s.transform, nullptr, s.draw, s.antialias);
        const QImage culled = Render(160, 160, s.transform, &s.clip, s.draw, s.antialias);
        // The clip is intersected with the 160x160 bitmap so that the pixel loops stay in range.
        const QRect inside = s.clip & QRect(0, 0, 160, 160);
        EXPECT_GT(Ink(plain, inside), 0) << s.name; // the case draws something there
        // Inside the clip, the culled render must match the plain one exactly, or within 1 per
        // channel when antialiased.
        EXPECT_EQ(0, Differences(plain, culled, inside, s.antialias ? 1 : 0)) << s.name;
        // Any ink in the culled render outside the clip means the clip was not honoured.
        EXPECT_EQ(0, Ink(culled, QRect(0, 0, 160, 160)) - Ink(culled, inside)) << s.name;
    }
}

TEST(Context, LineArguments)
{
    VDBitmap bitmap(20, 20);
    VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
    VDPen pen(VDColor(0xFF000000), 1);
    const VDPointF pts[] = {{1, 1}, {10, 10}};
    // Too few points (0 or 1) is a drawing failure, while a negative count or a null pen or point
    // array is an argument error.
    EXPECT_EQ(E_FAIL, context.DrawLines(&pen, pts, 1));
    EXPECT_EQ(E_FAIL, context.DrawLines(&pen, pts, 0));
    EXPECT_EQ(E_INVALIDARG, context.DrawLines(&pen, pts, -1));
    EXPECT_EQ(E_INVALIDARG, context.DrawLines(nullptr, pts, 2));
    EXPECT_EQ(E_INVALIDARG, context.DrawLines(&pen, nullptr, 2));
    EXPECT_EQ(S_OK, context.DrawLine(&pen, 1, 1, 10, 10));
    EXPECT_EQ(E_INVALIDARG, context.DrawPolygon(&pen, pts, 0));
    EXPECT_EQ(E_INVALIDARG, context.DrawRectangle(nullptr, 0, 0, 5, 5));
    EXPECT_EQ(E_INVALIDARG, context.DrawPath(&pen, nullptr));
    VDSolidBrush brush(VDColor(0xFF000000));
    EXPECT_EQ(E_INVALIDARG, context.FillPolygon(&brush, nullptr, 3));
    EXPECT_EQ(E_INVALIDARG, context.FillRectangle(nullptr, VDRectF(0, 0, 1, 1)));
    EXPECT_EQ(E_INVALIDARG, context.FillPie(nullptr, VDRectF(0, 0, 1, 1), 0, 90));
    EXPECT_EQ(E_INVALIDARG, context.DrawImage(nullptr, VDPointF(0, 0)));
    // The null-image overloads differ in their codes: the point and DrawImageAt forms report an
    // argument error, and the rectangle, coordinate and section forms report a failure.
    EXPECT_EQ(E_FAIL, context.DrawImage(nullptr, VDRectF(0, 0, 1, 1)));
    EXPECT_EQ(E_FAIL, context.DrawImage(nullptr, 0, 0, 1, 1));
    EXPECT_EQ(E_INVALIDARG, context.DrawImageAt(nullptr, VDRectF(0, 0, 1, 1), 0, 0, 1, 1));
    EXPECT_EQ(E_FAIL, context.DrawImageSection(nullptr, 0, 0, 0, 0, 1, 1));
    EXPECT_EQ(E_INVALIDARG, context.SetTextOption(0, 0, nullptr));
}

TEST(Context, SolidFillsAreExactAndLeaveNoBrush)
{
    VDBitmap bitmap(20, 20);
    VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
    VDSolidBrush brush(VDColor(0xFF336699));
    EXPECT_EQ(S_OK, context.FillRectangle(&brush, 2, 3, 5, 4));
    // Fills leave the painter with no brush, so a later stroke does not fill as well.
    EXPECT_EQ(Qt::NoBrush, context.GetPainter()->brush().style());
    const VDPointF tri[] = {{10, 10}, {19, 10}, {19, 19}};
    EXPECT_EQ(S_OK, context.FillPolygon(&brush, tri, 3));
    EXPECT_EQ(Qt::NoBrush, context.GetPainter()->brush().style());
    EXPECT_EQ(Qt::NoPen, context.GetPainter()->pen().style());
    // A clip the polygon does not touch: nothing drawn, no brush left.
    context.SetClip(VDRectF(0, 0, 2, 2));
    const VDPointF far[] = {{100, 100}, {120, 100}, {110, 120}};
    EXPECT_EQ(S_OK, context.FillPolygon(&brush, far, 3));
    EXPECT_EQ(Qt::NoBrush, context.GetPainter()->brush().style());
    // The painter is ended explicitly because the context is still alive while the pixels are
    // read.
    context.GetPainter()->end();
    const QImage& image = *bitmap.GetQImage();
    // The rectangle at (2,3) of size 5x4 covers pixels x 2..6 and y 3..6, so (6,6) is filled and
    // (7,6) is not.
    EXPECT_EQ(0xFF336699u, image.pixel(2, 3));
    EXPECT_EQ(0xFF336699u, image.pixel(6, 6));
    EXPECT_EQ(0u, image.pixel(7, 6));
    EXPECT_EQ(0u, image.pixel(0, 0));
}

TEST(Context, EmptyClipDrawsNothing)
{
    VDBitmap bitmap(20, 20);
    {
        VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
        // A zero-size clip must suppress all drawing, while the calls still report success.
        context.SetClip(VDRectF(5, 5, 0, 0));
        VDPen pen(VDColor(0xFF000000), 3);
        VDSolidBrush brush(VDColor(0xFF000000));
        const VDPointF pts[] = {{0, 0}, {20, 20}};
        EXPECT_EQ(S_OK, context.DrawLines(&pen, pts, 2));
        EXPECT_EQ(S_OK, context.FillRectangle(&brush, VDRectF(0, 0, 20, 20)));
    }
    EXPECT_EQ(0, Ink(*bitmap.GetQImage(), QRect(0, 0, 20, 20)));
}

TEST(Context, ModesAndHintsStartAtZero)
{
    // A default-constructed context has no device and no painter. Drawing then fails instead of
    // dereferencing a missing painter.
    VDGraphicsContext empty;
    EXPECT_FALSE(empty.GetDeviceFlag());
    EXPECT_EQ(0, empty.GetSmoothingMode());
    EXPECT_EQ(0, empty.GetTextRenderingHint());
    EXPECT_EQ(nullptr, empty.GetPaintDevice());
    VDPen pen(VDColor(0xFF000000), 1);
    EXPECT_EQ(E_FAIL, empty.DrawLine(&pen, 0.0f, 0.0f, 1.0f, 1.0f)); // no painter: no crash

    VDBitmap bitmap(4, 4);
    VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
    EXPECT_EQ(0, context.GetSmoothingMode());
    EXPECT_EQ(bitmap.GetQImage(), context.GetPaintDevice());
    context.SetDeviceFlag(true);
    EXPECT_TRUE(context.GetDeviceFlag());

    EXPECT_EQ(S_OK, context.SetSmoothingMode(4));
    EXPECT_TRUE(context.GetPainter()->testRenderHint(QPainter::Antialiasing));
    EXPECT_EQ(S_OK, context.SetSmoothingMode(3));
    EXPECT_FALSE(context.GetPainter()->testRenderHint(QPainter::Antialiasing));
    // An out-of-range mode is rejected, yet the getter reports the value passed and the antialias
    // hint stays as it was.
    EXPECT_EQ(E_INVALIDARG, context.SetSmoothingMode(5));
    EXPECT_EQ(5, context.GetSmoothingMode());
    EXPECT_FALSE(context.GetPainter()->testRenderHint(QPainter::Antialiasing));

    EXPECT_EQ(S_OK, context.SetTextRenderingHint(1));
    EXPECT_FALSE(context.GetPainter()->testRenderHint(QPainter::TextAntialiasing));
    EXPECT_EQ(S_OK, context.SetTextRenderingHint(4));
    EXPECT_TRUE(context.GetPainter()->testRenderHint(QPainter::TextAntialiasing));
    // As with smoothing, an invalid hint is reported back by the getter, and negative hints are
    // rejected too.
    EXPECT_EQ(E_INVALIDARG, context.SetTextRenderingHint(7));
    EXPECT_EQ(7, context.GetTextRenderingHint());
    EXPECT_EQ(E_INVALIDARG, context.SetTextRenderingHint(-1));
}

TEST(Context, Transforms)
{
    VDBitmap bitmap(4, 4);
    VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
    CVDMatrix twice;
    twice.Scale(2, 2);
    context.MultiplyTransform(&twice);
    context.MultiplyTransform(&twice);
    CVDMatrix current;
    ASSERT_EQ(S_OK, context.GetTransform(&current));
    // Two multiplications by a 2x scale compose to 4.
    EXPECT_EQ(4, current.GetQMatrix().m11());
    context.TranslateTransform(1, 0); // applied before the scale
    context.GetTransform(&current);
    // The translation of 1 is applied in logical units before the accumulated 4x scale, so the
    // device offset is 4.
    EXPECT_EQ(4, current.GetQMatrix().dx());
    context.SetTransform(&twice);
    context.GetTransform(&current);
    EXPECT_EQ(2, current.GetQMatrix().m11());
    EXPECT_EQ(0, current.GetQMatrix().dx());
    context.ScaleTransform(3, 3);
    context.GetTransform(&current);
    // Scaling multiplies into the current 2x transform: 2 * 3 = 6.
    EXPECT_EQ(6, current.GetQMatrix().m22());
    context.ResetTransform();
    context.GetTransform(&current);
    EXPECT_TRUE(current.GetQMatrix().isIdentity());
    EXPECT_EQ(E_INVALIDARG, context.GetTransform(nullptr));
    EXPECT_EQ(E_INVALIDARG, context.SetTransform(nullptr));
    EXPECT_EQ(E_INVALIDARG, context.MultiplyTransform(nullptr));
}

TEST(Context, ClipBoundsAndState)
{
    VDBitmap bitmap(50, 40);
    VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
    context.TranslateTransform(-10, -5);
    EXPECT_FALSE(context.GetPainter()->hasClipping());
    VDRectF bounds;
    // With no clip set, the bounds are the 50x40 viewport mapped back through the translation of
    // (-10,-5), and the call leaves a clip installed on the painter.
    ASSERT_EQ(S_OK, context.GetClipBounds(&bounds));
    EXPECT_FLOAT_EQ(10, bounds.x); // the viewport in logical units
    EXPECT_FLOAT_EQ(5, bounds.y);
    EXPECT_FLOAT_EQ(50, bounds.width);
    EXPECT_FLOAT_EQ(40, bounds.height);
    EXPECT_TRUE(context.GetPainter()->hasClipping());
    EXPECT_EQ(E_INVALIDARG, context.GetClipBounds(nullptr));

    context.ResetTransform();
    context.Save();
    context.SetClip(VDRectF(1, 2, 3, 4));
    context.GetClipBounds(&bounds);
    EXPECT_FLOAT_EQ(1, bounds.x);
    EXPECT_FLOAT_EQ(4, bounds.height);
    context.Save();
    context.SetClipRect(VDRectF(0, 0, 8, 8));
    context.Restore();
    context.GetClipBounds(&bounds);
    // Restore returns to the 1,2,3,4 clip saved before the 8x8 rectangle was set.
    EXPECT_FLOAT_EQ(3, bounds.width);
    context.Restore();
    context.GetClipBounds(&bounds);
    // The outer Restore goes back to the state before the first Save, whose clip was the viewport
    // installed by GetClipBounds.
    EXPECT_FLOAT_EQ(50, bounds.width);
    context.ResetClip();
    EXPECT_FALSE(context.GetPainter()->hasClipping());
}

TEST(Context, OtherFiguresDraw)
{
    VDBitmap bitmap(40, 40);
    {
        VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
        VDPen pen(VDColor(0xFF000000), 1);
        VDSolidBrush brush(VDColor(0xFFFF0000));
        EXPECT_EQ(S_OK, context.DrawEllipse(&pen, 0, 0, 10, 10));
        // The negative size normalises to (22,22,8,8), which covers (26,26).
        EXPECT_EQ(S_OK, context.FillEllipse(&brush, VDRectF(30, 30, -8, -8))); // normalised
        EXPECT_EQ(S_OK, context.FillPie(&brush, VDRectF(0, 20, 20, 20), 0, 90));
        VDGraphicsPath path;
        path.AddLine(20.0f, 0.0f, 30.0f, 0.0f);
        EXPECT_EQ(S_OK, context.DrawPath(&pen, &path));
    }
    const QImage& image = *bitmap.GetQImage();
    EXPECT_EQ(0xFFFF0000u, image.pixel(26, 26));
    EXPECT_EQ(0xFFFF0000u, image.pixel(15, 27)); // upper right quarter of the pie
    // (5,35) is in the lower-left quarter of the pie's circle centred at (10,30), outside the
    // 0..90 sweep.
    EXPECT_EQ(0u, image.pixel(5, 35));
    // The path is a horizontal line along y = 0 from x 20 to 30, so (25,0) must be inked.
    EXPECT_NE(0u, image.pixel(25, 0));
}

TEST(Context, ImagesScaledAndSections)
{
    QImage source(4, 4, QImage::Format_ARGB32_Premultiplied);
    source.fill(0xFF00FF00);
    source.setPixel(3, 3, 0xFFFF0000);
    VDImage image(source);
    VDBitmap bitmap(20, 20);
    {
        VDGraphicsContext context(static_cast<VDImage*>(&bitmap));
        // The 4x4 source doubles to 8x8 without smoothing, so each source pixel becomes an exact
        // 2x2 block.
        EXPECT_EQ(S_OK, context.DrawImage(&image, VDRectF(0, 0, 8, 8)));
        EXPECT_FALSE(context.GetPainter()->testRenderHint(QPainter::SmoothPixmapTransform));
        // Copies only source pixel (3,3), the red one, to device (10,10), leaving (11,11) empty.
        EXPECT_EQ(S_OK, context.DrawImageSection(&image, 10, 10, 3, 3, 1, 1));
        // The source's top-left 2x2 is stretched onto 12,0 4x4, so (15,3) is green.
        EXPECT_EQ(S_OK, context.DrawImageAt(&image, VDRectF(12, 0, 4, 4), 0, 0, 2, 2));
        VDBitmap none;
        EXPECT_EQ(S_OK, context.DrawImage(&none, 0, 0, 4, 4)); // no pixels: nothing to draw
    }
    const QImage& out = *bitmap.GetQImage();
    EXPECT_EQ(0xFF00FF00u, out.pixel(1, 1));
    EXPECT_EQ(0xFFFF0000u, out.pixel(10, 10));
    EXPECT_EQ(0u, out.pixel(11, 11));
    EXPECT_EQ(0xFF00FF00u, out.pixel(15, 3));
}
