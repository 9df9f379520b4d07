// Drawing pen and highlighter strokes: passes, markers and live drawing,
// probed on offscreen bitmaps.
#include "PagesTestSupport.h"

#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "drawing/VDMatrix.h"
#include "pages/AnnotationInkbased.h"
#include "pages/PolylineSimplifier.h"
#include "pages/tests/support/DenseSpiral.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace pagestest;

namespace
{

// One DrawLines call as RecordingContext saw it: the pen's colour alpha (0 to 255), its width,
// both cap codes and the number of points handed in.
struct LinesCall
{
    int alpha;
    float width;
    int startCap;
    int endCap;
    int count;
};

// A context on a bitmap that records every DrawLines before drawing it.
class RecordingContext : public VDGraphicsContext
{
public:
    explicit RecordingContext(VDBitmap* bitmap) : VDGraphicsContext(bitmap->GetPaintDevice()) {}
    // The call is recorded and then passed on, so the ink still lands on the bitmap for Alpha to
    // probe. Calls are kept in drawing order, so back() is the last pass drawn.
    HRESULT DrawLines(const VDPen* pen, const VDPointF* points, int count) override
    {
        calls.push_back({pen->GetQPen().color().alpha(), static_cast<float>(pen->GetQPen().widthF()),
                         pen->GetStartCapCode(), pen->GetEndCapCode(), count});
        return VDGraphicsContext::DrawLines(pen, points, count);
    }
    // Cleared only by the code that uses it; a second Render appends after the first one's calls.
    std::vector<LinesCall> calls;
};

struct Canvas
{
    // The context is built on bitmap.get(), so bitmap must be declared before context. Members are
    // destroyed in reverse order, so the context goes before the bitmap it paints on.
    Canvas() : bitmap(new VDBitmap(200, 100)), context(new RecordingContext(bitmap.get())) {}
    // Only the alpha channel is read. The probes check ink coverage, not colour.
    int Alpha(int x, int y)
    {
        VDColor c;
        bitmap->GetPixel(x, y, &c);
        return c.GetA();
    }
    std::unique_ptr<VDBitmap> bitmap;
    std::unique_ptr<RecordingContext> context;
};

// Builds a stroke of the given type from the points, with line width `width` (10 by default) and
// colour value 0. Opacity, dash and caps keep the annotation's defaults unless the caller sets
// them.
CComPtr<IAnnotation4Base> Stroke(int type, std::vector<VDPointF> points, int width = 10)
{
    CComPtr<IAnnotation4Base> s = CreateAnnotation(type, nullptr);
    CAtlArray<VDPointF> list;
    for (const VDPointF& p : points)
        list.Add(p);
    s->SetPoints(&list);
    CLongProp w(PropLineWidth, width);
    s->SetProperty(&w);
    CColorProp black(PropColor, 0);
    s->SetProperty(&black);
    return s;
}

// Width 10 and opacity 255 with no dash give two passes: an outer pass at width 11 and alpha 128,
// then an inner pass at width 9. Lowering the opacity to 200 or adding a dash leaves one pass at
// the full width of 10.
TEST(PenRender, OpaqueStrokesGetASoftEdgePass)
{
    const struct
    {
        int opacity;
        int dash;
        size_t passes;
        float innerWidth;
    } cases[] = {{255, 0, 2, 9.0f}, {200, 0, 1, 10.0f}, {255, 1, 1, 10.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.opacity);
        Canvas canvas;
        // The stroke runs along y = 50. The inner 9-unit pen reaches y 54.5 and the outer 11-unit
        // pen reaches y 55.5, so row 55 can only be inked by the outer pass.
        CComPtr<IAnnotation4Base> pen = Stroke(AnnotationTypePen, {{20, 50}, {180, 50}});
        CLongProp opacity(PropOpacity, c.opacity);
        pen->SetProperty(&opacity);
        CDashStyleProp dash(PropDashStyle, c.dash);
        pen->SetProperty(&dash);
        ASSERT_EQ(pen->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f), S_OK);
        ASSERT_EQ(canvas.context->calls.size(), c.passes);
        // The inner pass is drawn last, so it sits at back(). With one pass, back() is the only
        // call.
        const LinesCall& inner = canvas.context->calls.back();
        EXPECT_EQ(inner.width, c.innerWidth);
        EXPECT_EQ(inner.alpha, c.opacity);
        if (c.passes == 2)
        {
            EXPECT_EQ(canvas.context->calls[0].alpha, 128);
            EXPECT_EQ(canvas.context->calls[0].width, 11.0f);
        }
        // Half a pixel beyond the inner pen's edge only the outer pass shows.
        EXPECT_EQ(canvas.Alpha(100, 50), c.opacity);
        // A dashed stroke is forced to false here, so the result does not depend on where the dash
        // pattern falls at x = 100.
        bool edge = canvas.Alpha(100, 55) > 0 && c.dash == 0;
        EXPECT_EQ(edge, c.passes == 2) << canvas.Alpha(100, 55);
    }
}

// The clip rectangle starts at (500, 500), well clear of the stroke's 20..180 by 50 extent. Render
// must then issue no DrawLines at all, not even an empty one.
TEST(PenRender, NothingOutsideTheClip)
{
    Canvas canvas;
    CComPtr<IAnnotation4Base> pen = Stroke(AnnotationTypePen, {{20, 50}, {180, 50}});
    pen->Render(canvas.context.get(), 500, 500, 10, 10, 0, 1.0f);
    EXPECT_TRUE(canvas.context->calls.empty());
}

// The cap codes 0x14 and 0x12 are only compared as given. Width 2 at full opacity still gets the
// 128-alpha outer pass, which the alpha filter below removes.
TEST(PenRender, MarkersOnlyOnTheOuterEnds)
{
    auto markedPen = []
    {
        CComPtr<IAnnotation4Base> pen = Stroke(AnnotationTypePen, {{0, 50}, {100, 50}, {200, 50}}, 2);
        CLineCapProp start(PropStartCap, 0x14), end(PropEndCap, 0x12);
        pen->SetProperty(&start);
        pen->SetProperty(&end);
        return pen;
    };
    // Two runs after a cut in the middle: the start marker on the first, the
    // end marker on the last.
    {
        Canvas canvas;
        CComPtr<IAnnotation4Base> pen = markedPen();
        RECT r;
        // Erasing with radius 10 at the middle point (100, 50) cuts the three-point stroke into
        // two runs.
        pen->EraseAtPoint(100, 50, 10, &r);
        pen->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f);
        std::vector<LinesCall> inner;
        // Only the alpha-255 inner passes are kept, so each run counts once and the 128-alpha
        // soft-edge passes are ignored.
        for (const LinesCall& c : canvas.context->calls)
            if (c.alpha == 255)
                inner.push_back(c);
        ASSERT_EQ(inner.size(), 2u);
        EXPECT_EQ(inner[0].startCap, 0x14);
        EXPECT_EQ(inner[0].endCap, VDLineCapRound);
        EXPECT_EQ(inner[1].startCap, VDLineCapRound);
        EXPECT_EQ(inner[1].endCap, 0x12);
    }
    // The first point erased: no start marker.
    {
        Canvas canvas;
        CComPtr<IAnnotation4Base> pen = markedPen();
        RECT r;
        // Erasing at (0, 50) removes the first point. The remaining run must drop the start marker
        // but keep the end marker.
        pen->EraseAtPoint(0, 50, 10, &r);
        pen->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f);
        EXPECT_EQ(canvas.context->calls.back().startCap, VDLineCapRound);
        EXPECT_EQ(canvas.context->calls.back().endCap, 0x12);
    }
    // While capturing: no end marker yet.
    {
        Canvas canvas;
        CComPtr<IAnnotation4Base> pen = CreateAnnotation(AnnotationTypePen, nullptr);
        CLineCapProp end(PropEndCap, 0x12);
        pen->SetProperty(&end);
        RECT r;
        // BeginCreate and ContinueCreate run without a context. The stroke is drawn only by the
        // Render call that follows.
        pen->BeginCreate(nullptr, 10, 10, 0, 1.0f);
        pen->ContinueCreate(nullptr, 100, 60, 0, 1.0f, &r);
        pen->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f);
        EXPECT_EQ(canvas.context->calls.back().endCap, VDLineCapRound);
        pen->EndCreate(nullptr, 150, 80, 1.0f);
        // Cleared so that back() reflects only the render after EndCreate.
        canvas.context->calls.clear();
        pen->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f);
        EXPECT_EQ(canvas.context->calls.back().endCap, 0x12);
    }
}

TEST(PenRender, DotsAndLiveSegments)
{
    Canvas canvas;
    // A single point still renders as a visible dot, fully opaque at its own position.
    CComPtr<IAnnotation4Base> dot = Stroke(AnnotationTypePen, {{50, 50}});
    dot->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f);
    EXPECT_EQ(canvas.Alpha(50, 50), 255);

    VDBackingStore store(200, 100, true);
    CComPtr<IAnnotation4Base> live = CreateAnnotation(AnnotationTypePen, nullptr);
    CColorProp black(PropColor, 0);
    live->SetProperty(&black);
    // BeginCreate draws straight onto the store's graphics with no Render call. The line width is
    // left at its default.
    live->BeginCreate(store.GetGraphics(), 20, 20, 0, 1.0f); // a dot at once
    VDColor c;
    store.GetBitmap()->GetPixel(20, 20, &c);
    EXPECT_GT(c.GetA(), 0);
}

// Unlike the pen, a one-point highlighter still returns S_OK but leaves every sampled pixel clear.
// Every second column and row is probed, which gives 5,000 samples.
TEST(HighlighterRender, OnePointDrawsNothing)
{
    Canvas canvas;
    CComPtr<IAnnotation4Base> h = Stroke(AnnotationTypeHighlighter, {{50, 50}});
    EXPECT_EQ(h->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f), S_OK);
    for (int y = 0; y < 100; y += 2)
        for (int x = 0; x < 200; x += 2)
            ASSERT_EQ(canvas.Alpha(x, y), 0);
}

// The path forms a bow tie. The segment from (10,10) to (190,90) and the one from (190,10) to
// (10,90) both pass through (100, 50). (55, 30) lies on the first segment at a quarter of its
// length.
TEST(HighlighterRender, CrossingSegmentsDoNotDarkenDuringCapture)
{
    VDBackingStore store(200, 100, true);
    CComPtr<IAnnotation4Base> h = CreateAnnotation(AnnotationTypeHighlighter, nullptr);
    CColorProp black(PropColor, 0);
    h->SetProperty(&black);
    CLongProp width(PropLineWidth, 8);
    h->SetProperty(&width);
    // The cast through IAnnotation4Base relies on the highlighter object being a
    // CAnnotationInkbased.
    auto* ink = static_cast<CAnnotationInkbased*>(static_cast<IAnnotation4Base*>(h));
    const std::vector<VDPointF> path = {{10, 10}, {190, 90}, {190, 10}, {10, 90}};
    // Each pass grows the point list by one and asks for just the newest segment, as during
    // capture. The first pass has a single point.
    for (size_t n = 1; n <= path.size(); ++n)
    {
        CAtlArray<VDPointF> prefix;
        for (size_t i = 0; i < n; ++i)
            prefix.Add(path[i]);
        h->SetPoints(&prefix);
        ink->DrawNewSegment(store.GetGraphics(), 1.0f);
    }
    VDColor crossing, alongFirst;
    store.GetBitmap()->GetPixel(100, 50, &crossing);
    store.GetBitmap()->GetPixel(55, 30, &alongFirst);
    EXPECT_GT(alongFirst.GetA(), 0);
    // Equal alpha at the crossing and on a plain stretch means the second pass over the same pixel
    // added no further ink.
    EXPECT_EQ(crossing.GetA(), alongFirst.GetA());
}

// --- Strokes with many more points than pixels ------------------------------------

// A spiral around (128, 128), about 2,800 units long.
std::vector<VDPointF> DenseSpiral(size_t count)
{
    return pagestest::DenseSpiral(count, 128, 128, 10, 110);
}

// The point is projected onto the segment, t is clamped to [0, 1], and the distance to that
// clamped point is returned. For example, (5,3) against (0,0)–(10,0) gives t 0.5 and distance 3,
// while (-4,3) clamps to t 0 and gives 5. A zero-length segment measures to a.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double vx = bx - ax, vy = by - ay;
    const double length2 = vx * vx + vy * vy;
    double t = length2 > 0 ? ((px - ax) * vx + (py - ay) * vy) / length2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// The reduction is made of points of the stroke, in order, keeps both ends'
// segments, and every point left out lies within half a device pixel of
// the drawn segment that spans it.
TEST(HugeStrokes, ReductionStaysWithinHalfADevicePixel)
{
    const std::vector<VDPointF> spiral = DenseSpiral(20000);
    const struct
    {
        const char* name;
        CVDMatrix toDevice;
        size_t count;
        bool reduced;
    } cases[] = {
        {"as drawn", CVDMatrix(), 20000, true},
        {"zoomed out and turned", CVDMatrix(0.2f, 0.15f, -0.15f, 0.2f, 40.0f, -3.0f), 20000, true},
        {"zoomed in far enough", CVDMatrix(8, 0, 0, 8, 0, 0), 20000, false},
        {"few points", CVDMatrix(0.01f, 0, 0, 0.01f, 0, 0), 63, false},
        {"every tenth point, more pixels than points", CVDMatrix(), 2000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<VDPointF> points;
        // With a stride of 10, the 2,000 points are every tenth point of the 20,000-point spiral.
        const size_t stride = c.count == 2000 ? 10 : 1;
        for (size_t i = 0; points.size() < c.count; i += stride)
            points.push_back(spiral[i]);
        // The sentinel checks that a false return leaves the output vector untouched.
        std::vector<VDPointF> reduced = {VDPointF(1, 2)};
        ASSERT_EQ(ReducePolylineForDevice(points.data(), points.size(), c.toDevice, &reduced), c.reduced);
        if (!c.reduced)
        {
            EXPECT_EQ(reduced.size(), 1u);
            continue;
        }
        ASSERT_GE(reduced.size(), 4u);
        // A reduction must drop more than half the points to count.
        EXPECT_LT(reduced.size(), points.size() / 2);
        // The first two and last two points must survive, so the first and last segments keep
        // their exact directions.
        EXPECT_TRUE(reduced[0] == points[0] && reduced[1] == points[1]);
        EXPECT_TRUE(reduced.end()[-2] == points.end()[-2] && reduced.back() == points.back());
        const QTransform& m = c.toDevice.GetQMatrix();
        size_t next = 0; // the index of the next kept point in `reduced`
        double worst = 0;
        // The kept points are matched by exact equality as they appear in order. Every other point
        // is measured against the kept segment that spans it.
        for (size_t i = 0; i < points.size(); ++i)
        {
            if (next < reduced.size() && points[i] == reduced[next])
            {
                ++next;
                continue;
            }
            // A dropped point before any kept point would mean the first point was lost.
            ASSERT_GT(next, 0u);
            ASSERT_LT(next, reduced.size()) << "a point out of order at " << i;
            // All three points are mapped to device space first, so the 0.5 bound is in device
            // pixels and not in stroke units.
            const QPointF p = m.map(QPointF(points[i].x, points[i].y));
            const QPointF a = m.map(QPointF(reduced[next - 1].x, reduced[next - 1].y));
            const QPointF b = m.map(QPointF(reduced[next].x, reduced[next].y));
            worst = std::max(worst, DistanceToSegment(p.x(), p.y(), a.x(), a.y(), b.x(), b.y()));
        }
        // If next stops short, some reduced points were not found among the stroke's points in
        // order.
        EXPECT_EQ(next, reduced.size()) << "points of the reduction that are not the stroke's";
        EXPECT_LE(worst, 0.5);
    }
}

// Every polyline is drawn with the given points in place of the ones handed
// in: the stroke drawn in full with exactly the pens Render chose.
class FullPathContext : public VDGraphicsContext
{
public:
    // Because the pen is passed through unchanged, passes, widths, caps and alpha match what
    // Render chose. Only the geometry is swapped for the full list.
    FullPathContext(QImage* image, std::vector<VDPointF> full)
        : VDGraphicsContext(image), m_full(std::move(full))
    {
    }
    HRESULT DrawLines(const VDPen* pen, const VDPointF*, int) override
    {
        return VDGraphicsContext::DrawLines(pen, m_full.data(), int(m_full.size()));
    }

private:
    std::vector<VDPointF> m_full;
};

// Records the point count of each DrawLines and then draws normally. Used to see whether Render
// handed over a reduced list.
class CountingContext : public VDGraphicsContext
{
public:
    explicit CountingContext(QImage* image) : VDGraphicsContext(image) {}
    HRESULT DrawLines(const VDPen* pen, const VDPointF* points, int count) override
    {
        counts.push_back(count);
        return VDGraphicsContext::DrawLines(pen, points, count);
    }
    std::vector<int> counts;
};

// Pixels of `a` with more ink than any pixel of `b` within one pixel of it.
int InkBeyondOnePixel(const QImage& a, const QImage& b)
{
    // For each pixel of a, the strongest alpha of b in the 3×3 neighbourhood is taken, with
    // b.valid skipping pixels off the edge. A pixel counts when a exceeds that by more than 8. For
    // example, 200 against 195 is not counted, but 200 against 150 is. The check is one-sided, so
    // callers run it both ways.
    int far = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
        {
            int nearest = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (b.valid(x + dx, y + dy))
                        nearest = std::max(nearest, qAlpha(b.pixel(x + dx, y + dy)));
            far += qAlpha(a.pixel(x, y)) > nearest + 8 ? 1 : 0;
        }
    return far;
}

QImage Canvas256()
{
    // The image is cleared to transparent, so any alpha above 0 is ink.
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The reduced drawing against the drawing of every point, pixel by pixel:
// the ink of each lies within a pixel of the other's.
TEST(HugeStrokes, DrawnLikeEveryPoint)
{
    const std::vector<VDPointF> spiral = DenseSpiral(20000);
    const struct
    {
        const char* name;
        int type;
        int width;
        int opacity;
        float rotation;
        float zoom;
        bool reduced;
    } cases[] = {
        {"opaque pen, two passes", AnnotationTypePen, 4, 255, 0, 1, true},
        {"translucent pen", AnnotationTypePen, 3, 180, 0, 1, true},
        {"turned pen", AnnotationTypePen, 4, 255, 30, 1, true},
        {"pen zoomed out", AnnotationTypePen, 8, 255, 0, 0.5f, true},
        {"highlighter", AnnotationTypeHighlighter, 12, 255, 0, 1, true},
        {"pen zoomed in", AnnotationTypePen, 4, 255, 0, 8, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CComPtr<IAnnotation4Base> stroke = Stroke(c.type, spiral, c.width);
        // Opacity is set only on pens; highlighters keep their fixed opacity.
        if (c.type == AnnotationTypePen)
        {
            CLongProp opacity(PropOpacity, c.opacity);
            stroke->SetProperty(&opacity);
        }
        stroke->SetRotation(c.rotation);
        // The context is scaled before Render. The clip is 256 / zoom stroke units, so it covers
        // the whole 256-pixel image: at zoom 0.5 that is 512 units, at zoom 8 it is 32.
        auto draw = [&](VDGraphicsContext* context)
        {
            context->ScaleTransform(c.zoom, c.zoom);
            ASSERT_EQ(stroke->Render(context, 0, 0, 256 / c.zoom, 256 / c.zoom, 0, c.zoom), S_OK);
        };
        QImage reduced = Canvas256(), full = Canvas256();
        std::vector<int> counts;
        {
            // Each context lives in its own block and is destroyed before its counts or its image
            // are used.
            CountingContext context(&reduced);
            draw(&context);
            counts = context.counts;
        }
        {
            FullPathContext context(&full, spiral);
            draw(&context);
        }
        ASSERT_FALSE(counts.empty());
        // Each call counts as reduced when it passes fewer than 10,000 points, half of 20,000. The
        // zoomed-in case must instead pass at least that many in every call.
        for (int count : counts)
            EXPECT_EQ(count < int(spiral.size()) / 2, c.reduced) << count;
        EXPECT_EQ(InkBeyondOnePixel(reduced, full), 0);
        EXPECT_EQ(InkBeyondOnePixel(full, reduced), 0);
    }

    // The comparison tells a stroke two pixels off.
    std::vector<VDPointF> shifted = spiral;
    // Moving the full path 2 units right gives a control that InkBeyondOnePixel must flag. Its 3×3
    // window tolerates only one pixel of offset.
    for (VDPointF& p : shifted)
        p.x += 2;
    QImage a = Canvas256(), b = Canvas256();
    {
        CountingContext context(&a);
        Stroke(AnnotationTypePen, spiral, 4)->Render(&context, 0, 0, 256, 256, 0, 1);
    }
    {
        FullPathContext context(&b, shifted);
        Stroke(AnnotationTypePen, spiral, 4)->Render(&context, 0, 0, 256, 256, 0, 1);
    }
    // Over 100 flagged pixels shows the comparison is not blind to a real offset.
    EXPECT_GT(InkBeyondOnePixel(a, b), 100);
}

} // namespace
