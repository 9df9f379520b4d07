// Drawing pen and highlighter strokes: passes, markers and live drawing,
// probed on offscreen bitmaps.
#include "PagesTestSupport.h"

#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationInkbased.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace pagestest;

namespace
{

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
    HRESULT DrawLines(const VDPen* pen, const VDPointF* points, int count) override
    {
        calls.push_back({pen->GetQPen().color().alpha(), static_cast<float>(pen->GetQPen().widthF()),
                         pen->GetStartCapCode(), pen->GetEndCapCode(), count});
        return VDGraphicsContext::DrawLines(pen, points, count);
    }
    std::vector<LinesCall> calls;
};

struct Canvas
{
    Canvas() : bitmap(new VDBitmap(200, 100)), context(new RecordingContext(bitmap.get())) {}
    int Alpha(int x, int y)
    {
        VDColor c;
        bitmap->GetPixel(x, y, &c);
        return c.GetA();
    }
    std::unique_ptr<VDBitmap> bitmap;
    std::unique_ptr<RecordingContext> context;
};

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
        CComPtr<IAnnotation4Base> pen = Stroke(AnnotationTypePen, {{20, 50}, {180, 50}});
        CLongProp opacity(PropOpacity, c.opacity);
        pen->SetProperty(&opacity);
        CDashStyleProp dash(PropDashStyle, c.dash);
        pen->SetProperty(&dash);
        ASSERT_EQ(pen->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f), S_OK);
        ASSERT_EQ(canvas.context->calls.size(), c.passes);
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
        bool edge = canvas.Alpha(100, 55) > 0 && c.dash == 0;
        EXPECT_EQ(edge, c.passes == 2) << canvas.Alpha(100, 55);
    }
}

TEST(PenRender, NothingOutsideTheClip)
{
    Canvas canvas;
    CComPtr<IAnnotation4Base> pen = Stroke(AnnotationTypePen, {{20, 50}, {180, 50}});
    pen->Render(canvas.context.get(), 500, 500, 10, 10, 0, 1.0f);
    EXPECT_TRUE(canvas.context->calls.empty());
}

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
        pen->EraseAtPoint(100, 50, 10, &r);
        pen->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f);
        std::vector<LinesCall> inner;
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
        pen->BeginCreate(nullptr, 10, 10, 0, 1.0f);
        pen->ContinueCreate(nullptr, 100, 60, 0, 1.0f, &r);
        pen->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f);
        EXPECT_EQ(canvas.context->calls.back().endCap, VDLineCapRound);
        pen->EndCreate(nullptr, 150, 80, 1.0f);
        canvas.context->calls.clear();
        pen->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f);
        EXPECT_EQ(canvas.context->calls.back().endCap, 0x12);
    }
}

TEST(PenRender, DotsAndLiveSegments)
{
    Canvas canvas;
    CComPtr<IAnnotation4Base> dot = Stroke(AnnotationTypePen, {{50, 50}});
    dot->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f);
    EXPECT_EQ(canvas.Alpha(50, 50), 255);

    VDBackingStore store(200, 100, true);
    CComPtr<IAnnotation4Base> live = CreateAnnotation(AnnotationTypePen, nullptr);
    CColorProp black(PropColor, 0);
    live->SetProperty(&black);
    live->BeginCreate(store.GetGraphics(), 20, 20, 0, 1.0f); // a dot at once
    VDColor c;
    store.GetBitmap()->GetPixel(20, 20, &c);
    EXPECT_GT(c.GetA(), 0);
}

TEST(HighlighterRender, OnePointDrawsNothing)
{
    Canvas canvas;
    CComPtr<IAnnotation4Base> h = Stroke(AnnotationTypeHighlighter, {{50, 50}});
    EXPECT_EQ(h->Render(canvas.context.get(), 0, 0, 200, 100, 0, 1.0f), S_OK);
    for (int y = 0; y < 100; y += 2)
        for (int x = 0; x < 200; x += 2)
            ASSERT_EQ(canvas.Alpha(x, y), 0);
}

TEST(HighlighterRender, CrossingSegmentsDoNotDarkenDuringCapture)
{
    VDBackingStore store(200, 100, true);
    CComPtr<IAnnotation4Base> h = CreateAnnotation(AnnotationTypeHighlighter, nullptr);
    CColorProp black(PropColor, 0);
    h->SetProperty(&black);
    CLongProp width(PropLineWidth, 8);
    h->SetProperty(&width);
    auto* ink = static_cast<CAnnotationInkbased*>(static_cast<IAnnotation4Base*>(h));
    const std::vector<VDPointF> path = {{10, 10}, {190, 90}, {190, 10}, {10, 90}};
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
    EXPECT_EQ(crossing.GetA(), alongFirst.GetA());
}

} // namespace
