/*
 * Tests how a text run draws onto a 400 by 200 bitmap. RecordingContext intercepts each
 * FillRectangle and DrawString, records the geometry, brush alpha, font size and styles and part
 * of the current transform, then forwards the call so pixels still land on the bitmap. Each test
 * builds a Canvas, renders runs made by MakeRun, and checks the recorded calls, sometimes the
 * pixels, and that the context transform is back to identity afterwards.
 */
#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDMatrix.h"
#include "pages/rich/tests/RichTestSupport.h"

#include <vector>

using namespace richtest;

namespace
{

// One recorded draw; bar separates a filled rectangle from a string, width and height stay zero
// for strings, and pointSize and the style flags are filled only for strings.
struct DrawCall
{
    bool bar;
    float x, y, width, height; // bar rectangle, or the string's origin
    float scaleX, scaleY, dx;  // transform while drawing
    int alpha;
    float pointSize;
    bool underline, strikeOut;
};

// A context on a bitmap that records each bar and string it draws.
class RecordingContext : public VDGraphicsContext
{
public:
    // The base context paints into the bitmap's paint device, so recorded draws still produce
    // pixels that tests read back with GetPixel.
    explicit RecordingContext(VDBitmap* bitmap) : VDGraphicsContext(bitmap->GetPaintDevice()) {}
    HRESULT FillRectangle(const VDBrush* brush, float x, float y, float width, float height) override
    {
        DrawCall call{true, x, y, width, height, 0, 0, 0, 0, 0, false, false};
        Transform(call);
        call.alpha = brush->GetQBrush()->color().alpha();
        calls.push_back(call);
        // Forwarding after recording keeps the real drawing, which the pixel checks depend on.
        return VDGraphicsContext::FillRectangle(brush, x, y, width, height);
    }
    HRESULT DrawString(const CAtlString& text, int count, const VDFont* font, const VDPointF& origin,
                       const VDStringFormat* format, const VDBrush* brush) override
    {
        DrawCall call{false, origin.x, origin.y, 0, 0, 0, 0, 0, 0, 0, false, false};
        Transform(call);
        call.alpha = brush->GetQBrush()->color().alpha();
        // The size of the font actually passed in, so a scripted run shows its reduced size rather
        // than its nominal one.
        call.pointSize = float(font->GetQFont().pointSizeF());
        call.underline = font->GetQFont().underline();
        call.strikeOut = font->GetQFont().strikeOut();
        calls.push_back(call);
        return VDGraphicsContext::DrawString(text, count, font, origin, format, brush);
    }
    // Copies matrix elements 0, 3 and 4 into scaleX, scaleY and dx; the other three elements are
    // not recorded.
    void Transform(DrawCall& call) const
    {
        CVDMatrix m;
        GetTransform(&m);
        float e[6];
        m.GetElements(e);
        call.scaleX = e[0];
        call.scaleY = e[3];
        call.dx = e[4];
    }
    std::vector<DrawCall> calls;
};

struct Canvas
{
    Canvas() : bitmap(new VDBitmap(400, 200)), context(new RecordingContext(bitmap.get())) {}
    // Sums element 4 and element 0, so an identity matrix gives 0 + 1 = 1, which is why tests
    // compare it with 1; a matrix with element 0 at 2 and element 4 at 20 would give 22.
    float TransformX() const
    {
        CVDMatrix m;
        context->GetTransform(&m);
        float e[6];
        m.GetElements(e);
        return e[4] + e[0];
    }
    std::unique_ptr<VDBitmap> bitmap;
    std::unique_ptr<RecordingContext> context;
};

const VDRectF kClip(0, 0, 400, 200);

// Each case renders a run at baseline 50, size 12, and checks the call count and whether the first
// call is a bar. The run spans x 10 to 70, so a clip starting at 70 only touches it and nothing
// draws, while one starting at 69 overlaps and draws. Size 12 under a minimum of 13 draws a bar
// instead of text; tabs only, empty text and a zero-width character draw nothing.
TEST(TextRunDrawing, WhatIsDrawn)
{
    struct Case
    {
        const char* name;
        const wchar_t* text;
        float x, width;
        VDRectF clip;
        float minSize;
        size_t calls;
        bool bar;
    };
    const Case cases[] = {
        {"text", L"Hello", 10, 60, kClip, 0, 1, false},
        {"tabs only", L"\t\t", 10, 60, kClip, 0, 0, false},
        {"empty", L"", 10, 60, kClip, 0, 0, false},
        {"touches the clip's left edge", L"Hello", 10, 60, VDRectF(70, 0, 100, 200), 0, 0, false},
        {"overlaps the clip by a bit", L"Hello", 10, 60, VDRectF(69, 0, 100, 200), 0, 1, false},
        {"below the minimum size", L"Hello", 10, 60, kClip, 13, 1, true},
        {"zero-width characters", L"\x200B", 10, 60, kClip, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        Canvas canvas;
        std::unique_ptr<CTextRun> run(MakeRun(c.text, c.x, 50, 12, c.width));
        run->Render(canvas.context.get(), c.clip, 200, c.minSize);
        ASSERT_EQ(canvas.context->calls.size(), c.calls) << c.name;
        if (c.calls)
        {
            EXPECT_EQ(canvas.context->calls[0].bar, c.bar) << c.name;
        }
        // Holds even when nothing was drawn.
        EXPECT_EQ(canvas.TransformX(), 1) << c.name; // identity again
    }
}

// Size 8 is under the minimum 10, so a bar replaces the text: x 10 and width 40 match the run,
// height 6 is three quarters of 8, y 44 is 50 - 6 so the bar sits on the baseline, and alpha 100
// is the passed 201 halved with integer division. Pixel (30, 47) lies inside the bar and proves it
// reached the bitmap.
TEST(TextRunDrawing, BarIsThreeQuartersHighAtHalfOpacity)
{
    Canvas canvas;
    std::unique_ptr<CTextRun> run(MakeRun(L"tiny", 10, 50, 8, 40));
    run->Render(canvas.context.get(), kClip, 201, 10);
    ASSERT_EQ(canvas.context->calls.size(), 1u);
    const DrawCall& bar = canvas.context->calls[0];
    EXPECT_EQ(bar.x, 10);
    EXPECT_EQ(bar.y, 44);
    EXPECT_EQ(bar.width, 40);
    EXPECT_EQ(bar.height, 6);
    EXPECT_EQ(bar.alpha, 100);
    VDColor c;
    canvas.bitmap->GetPixel(30, 47, &c);
    EXPECT_GT(c.GetA(), 0);
}

TEST(TextRunDrawing, StretchedToTheLaidOutWidth)
{
    // Measure the run once, then lay it out at twice that width.
    Canvas probe;
    std::unique_ptr<CTextRun> run(MakeRun(L"Stretch", 20, 60, 12, 50));
    run->Render(probe.context.get(), kClip, 255, 0);
    ASSERT_EQ(probe.context->calls.size(), 1u);
    // If the first render scaled the string by s to fit the laid-out width 50, its natural width
    // is 50 / s.
    const float measured = 50 / probe.context->calls[0].scaleX;

    Canvas canvas;
    // Twice the natural width should give a horizontal scale of 2, while the string itself is
    // drawn at origin x 0 and the transform's dx of 20 places it.
    run->m_advanceWidth = 2 * measured;
    run->Render(canvas.context.get(), kClip, 255, 0);
    ASSERT_EQ(canvas.context->calls.size(), 1u);
    const DrawCall& call = canvas.context->calls[0];
    EXPECT_NEAR(call.scaleX, 2, 1e-4);
    EXPECT_EQ(call.scaleY, 1);
    EXPECT_EQ(call.dx, 20);
    EXPECT_EQ(call.alpha, 255);
    EXPECT_EQ(call.x, 0);
    // Ink only within the stretched box.
    bool inside = false;
    for (int y = 40; y < 64; ++y)
        for (int x = 0; x < 400; ++x)
        {
            VDColor c;
            canvas.bitmap->GetPixel(x, y, &c);
            if (c.GetA() > 0)
            {
                EXPECT_GE(x, 19);
                // Allows two pixels of spill past the stretched right edge, and one to the left of
                // x 20.
                EXPECT_LE(x, int(20 + 2 * measured + 2));
                inside = true;
            }
        }
    EXPECT_TRUE(inside);
}

// A 24 pt superscript with script size 14 is drawn at 14 pt with underline kept and strike-out not
// set on the font. Its baseline becomes 50 minus the 14 pt reference font's cell ascent minus the
// offset 6. The bar decision uses the nominal 24, so a minimum of 20 still draws text.
TEST(TextRunDrawing, ScriptSizeOffsetAndStyles)
{
    Canvas canvas;
    std::unique_ptr<CTextRun> run(MakeRun(L"2", 10, 50, 24, 10));
    run->m_format.m_superscript = true;
    run->m_format.m_scriptSize = 14;
    run->m_format.m_baselineOffset = -6;
    run->m_format.m_underline = true;
    run->m_format.m_strikeOut = true;
    // The box for the clip test uses the nominal size: top 26.
    run->Render(canvas.context.get(), VDRectF(0, 0, 400, 27), 255, 20);
    ASSERT_EQ(canvas.context->calls.size(), 1u);
    const DrawCall& call = canvas.context->calls[0];
    EXPECT_FALSE(call.bar); // 24 is not below 20
    EXPECT_FLOAT_EQ(call.pointSize, 14);
    EXPECT_TRUE(call.underline);
    EXPECT_FALSE(call.strikeOut);
    VDFont font(L"Arial", 14, 4);
    VDFontFamily family;
    family.SetFont(&font);
    EXPECT_EQ(call.y, 50 - family.GetCellAscent(4) - 6);
    // Style 4 is the same value used to build the reference font for the ascent.
    EXPECT_EQ(run->GetFontStyle(), 4);
}

// Size 1e30 and a NaN x; the test only requires both renders to return and the transform to end at
// identity.
TEST(TextRunDrawing, HugeAndNonFiniteNumbersStaySafe)
{
    Canvas canvas;
    std::unique_ptr<CTextRun> huge(MakeRun(L"x", 10, 50, 1e30f, 30));
    huge->Render(canvas.context.get(), kClip, 255, 0);
    std::unique_ptr<CTextRun> nan(MakeRun(L"x", std::nanf(""), 50, 12, 30));
    nan->Render(canvas.context.get(), kClip, 255, 0);
    EXPECT_EQ(canvas.TransformX(), 1);
}

// The first line's runs sit at y 90, 100 and 95, and the layout height is 100. The line stops at
// run b, so c is skipped despite lying above 100, and the second line still draws d, giving 2
// calls.
TEST(TextRunDrawing, DrawRunsStopsALineAtTheLayoutHeight)
{
    Canvas canvas;
    auto text = Text({Paragraph(
        {Line({MakeRun(L"a", 10, 90, 12, 10), MakeRun(L"b", 30, 100, 12, 10), MakeRun(L"c", 50, 95, 12, 10)}),
         Line({MakeRun(L"d", 10, 50, 12, 10)})})});
    text->DrawRuns(canvas.context.get(), kClip, 400, 100, 255, 0);
    EXPECT_EQ(canvas.context->calls.size(), 2u);
}

} // namespace
