/*
 * Tests how a held annotation draws its selection frame, its handles, the corner button, its
 * indicator icons, the pulse highlight and the tracker glow into a transparent 300 by 300 backing
 * store. Each check reads single pixels back from the store's bitmap after one render call. The
 * fixture installs a tick clock that returns its own `now` field, so time-driven drawing is fixed
 * by the test. Its destructor restores the clock, the button painter and the annotation resource,
 * so page-wide services set in one test do not carry into the next.
 */
#include "PagesTestSupport.h"

#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "pages/PageServices.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pagestest;

namespace
{

// An object at (50, 50), 100 by 100, drawn at zoom 1 into a transparent
// 300 by 300 store: the stroke rectangle is the object's own, the resize
// handle sits at (153.5, 153.5), the rotation handle at (100, 30.5).
class SelectionTest : public ::testing::Test
{
protected:
    SelectionTest() : store(300, 300, true)
    {
        object->SetRect(50, 50, 100, 100);
        // The lambda captures this, which is why the destructor has to replace the clock before
        // the fixture goes away; tests move drawing time by assigning `now`.
        SetPageTickClock([this] { return now; });
    }
    ~SelectionTest() override
    {
        // Default-constructed clock and painter objects and a null resource put the page services
        // back to their unset state.
        SetPageTickClock(TickClock());
        SetButtonPainter(ButtonPainter());
        SetAnnotationResource(nullptr);
    }

    int Alpha(int x, int y)
    {
        VDColor c;
        // An EXPECT rather than an ASSERT, so a failed read is recorded while the caller still
        // gets an alpha value back.
        EXPECT_EQ(store.GetBitmap()->GetPixel(x, y, &c), S_OK);
        return c.GetA();
    }
    VDColor Pixel(int x, int y)
    {
        VDColor c;
        store.GetBitmap()->GetPixel(x, y, &c);
        return c;
    }
    // The strongest alpha along the left frame edge.
    int FrameAlpha()
    {
        // Takes the maximum over x 49 to 51 so anti-aliasing that spreads the edge across
        // neighbouring columns still counts; y stays between 60 and 139, clear of the corners
        // where handles are drawn.
        int best = 0;
        for (int y = 60; y < 140; ++y)
            for (int x = 49; x <= 51; ++x)
                best = std::max(best, Alpha(x, y));
        return best;
    }
    bool Blank()
    {
        // Samples every third pixel in each direction, so it catches drawn areas but not isolated
        // single pixels.
        for (int y = 0; y < 300; y += 3)
            for (int x = 0; x < 300; x += 3)
                if (Alpha(x, y) != 0)
                    return false;
        return true;
    }
    void Lock(int flags)
    {
        // The lock value is a bitmask: 30 is 2 + 4 + 8 + 16, so it includes both the bit 4 used by
        // the size-lock test and the bit 2 used by the corner-button test.
        CLongProp p(PropLocked, flags);
        object->SetProperty(&p);
    }

    VDBackingStore store;
    Held object;
    // Starts at 10000, the same start time that the pulse test passes, so elapsed time is `now`
    // minus 10000.
    uint32_t now = 10000;
};

TEST_F(SelectionTest, FrameAndHandlesOfAnUnlockedObject)
{
    // Flags 0x70 include the 0x40 corner-button bit (0x30 alone draws no button), and the last
    // argument picks the active colouring of the handles.
    ASSERT_EQ(object->RenderSelection(store.GetGraphics(), 1.0f, 0x70, true), S_OK);
    EXPECT_GE(FrameAlpha(), 200);
    // (157, 157) lies inside the resize circle centred at (153.5, 153.5), and (100, 27) lies
    // inside the rotation handle centred at (100, 30.5).
    EXPECT_EQ(Pixel(157, 157), VDColor(0xFFFFFFFF));              // white resize circle
    EXPECT_EQ(Pixel(100, 27), VDColor::FromArgb(255, 0, 128, 0)); // green rotation handle
    EXPECT_EQ(Alpha(100, 60), 0);                                 // the body stays clear
}

TEST_F(SelectionTest, LockedFrameIsFaintWithoutHandles)
{
    Lock(30);
    object->RenderSelection(store.GetGraphics(), 1.0f, 0x70, false);
    int alpha = FrameAlpha();
    EXPECT_GT(alpha, 0);
    // A locked frame is still drawn, but its alpha stays at 64 or less instead of reaching the 200
    // of an unlocked frame.
    EXPECT_LE(alpha, 64);
    EXPECT_EQ(Alpha(157, 157), 0);
    EXPECT_EQ(Alpha(100, 27), 0);
}

TEST_F(SelectionTest, SizeLockDropsOnlyTheResizeCircle)
{
    Lock(4);
    object->RenderSelection(store.GetGraphics(), 1.0f, 0x70, false);
    EXPECT_EQ(Alpha(157, 157), 0);
    // With the active argument false, the rotation handle is drawn light grey (211, 211, 211)
    // instead of green.
    EXPECT_EQ(Pixel(100, 27), VDColor::FromArgb(255, 211, 211, 211)); // grey when not active
}

TEST_F(SelectionTest, ClonerFrameIsFaintWithAllHandles)
{
    // A cloner keeps every handle fully opaque while its frame is as faint as a locked one.
    CBoolProp cloner(PropCloner, true);
    object->SetProperty(&cloner);
    object->RenderSelection(store.GetGraphics(), 1.0f, 0x70, false);
    EXPECT_LE(FrameAlpha(), 64);
    EXPECT_EQ(Alpha(157, 157), 255);
    EXPECT_EQ(Alpha(100, 27), 255);
}

// Records each painter call. The colour is kept as a raw ARGB value so that its top byte can be
// compared as the alpha.
struct ButtonCall
{
    VDPointF topLeft;
    int size;
    bool arrow;
    uint32_t colour;
};

TEST_F(SelectionTest, CornerButtonGoesToThePainter)
{
    std::vector<ButtonCall> calls;
    SetButtonPainter(
        [&calls](VDGraphicsContext*, VDColor colour, VDPointF topLeft, int size, bool arrow) {
            calls.push_back({topLeft, size, arrow, colour.GetValue()});
        });
    // At zoom 1 the top-left is (149.5 - 8, 50.5 - 8): half of the 16-pixel button is taken off
    // the top-right corner point. At zoom 2 the corner (149.75, 50.25) is scaled first, giving
    // (291.5, 92.5). Lock bit 2 turns the arrow off.
    const struct
    {
        const char* name;
        float zoom;
        int lock;
        VDPointF topLeft;
        bool arrow;
    } cases[] = {
        {"plain", 1.0f, 0, VDPointF(141.5f, 42.5f), true},
        {"locked", 1.0f, 2, VDPointF(141.5f, 42.5f), false},
        {"zoom 2", 2.0f, 0, VDPointF(2 * 149.75f - 8, 2 * 50.25f - 8), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        calls.clear();
        // Lock is called in every case, including with 0, because the object carries its lock over
        // from the previous iteration.
        Lock(c.lock);
        object->RenderSelection(store.GetGraphics(), c.zoom, 0x40, false);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NEAR(calls[0].topLeft.x, c.topLeft.x, 1e-3);
        EXPECT_NEAR(calls[0].topLeft.y, c.topLeft.y, 1e-3);
        EXPECT_EQ(calls[0].size, 16);
        EXPECT_EQ(calls[0].arrow, c.arrow);
        EXPECT_EQ(calls[0].colour >> 24, 0xFFu);
    }
    calls.clear();
    // 0x30 lacks the 0x40 bit, so the painter must not be called at all.
    object->RenderSelection(store.GetGraphics(), 1.0f, 0x30, false); // no corner flag
    EXPECT_TRUE(calls.empty());
    // No painter: nothing is painted for the button.
    SetButtonPainter(ButtonPainter());
    VDBackingStore other(300, 300, true);
    // Both a real corner point and the NoCornerButton value are drawn with no painter installed,
    // and the store must stay transparent.
    object->DrawCornerButton(other.GetGraphics(), 1.0f, VDPointF(149.5f, 50.5f), false);
    object->DrawCornerButton(other.GetGraphics(), 1.0f, NoCornerButton, false);
    VDColor c;
    other.GetBitmap()->GetPixel(149, 50, &c);
    EXPECT_EQ(c.GetA(), 0);
}

class RecordingResource : public IAnnotationResource
{
public:
    // Each icon call is appended as its kind plus the box; returning S_OK lets the renderer go on
    // to the next icon.
    HRESULT DrawWebLinkIcon(VDGraphicsContext*, float x, float y, float w, float h) override
    {
        calls.push_back("web " + Box(x, y, w, h));
        return S_OK;
    }
    HRESULT DrawPageLinkIcon(VDGraphicsContext*, float x, float y, float w, float h) override
    {
        calls.push_back("page " + Box(x, y, w, h));
        return S_OK;
    }
    HRESULT DrawSoundIcon(VDGraphicsContext*, float x, float y, float w, float h) override
    {
        calls.push_back("sound " + Box(x, y, w, h));
        return S_OK;
    }
    HRESULT DrawLockIcon(VDGraphicsContext*, float x, float y, float w, float h) override
    {
        calls.push_back("lock " + Box(x, y, w, h));
        return S_OK;
    }
    static std::string Box(float x, float y, float w, float h)
    {
        char text[96];
        // %g drops trailing zeros, so 50.0 prints as "50" and 141.5 as "141.5", which matches the
        // expected strings.
        snprintf(text, sizeof text, "%g,%g,%g,%g", x, y, w, h);
        return text;
    }
    std::vector<std::string> calls;
};

TEST_F(SelectionTest, IndicatorIconsOnlyWithAResource)
{
    CStringProp link(PropShortcut, L"page://Intro");
    object->SetProperty(&link);
    CStringProp sound(PropSoundToken, L"bell.wav");
    object->SetProperty(&sound);
    object->RenderHyperlinkIndicator(store.GetGraphics(), 1.0f);
    object->RenderSoundIndicator(store.GetGraphics(), 1.0f);
    // Without a resource neither indicator draws anything, even though a link and a sound are both
    // set.
    EXPECT_TRUE(Blank());

    auto resource = std::make_shared<RecordingResource>();
    SetAnnotationResource(resource);
    object->RenderHyperlinkIndicator(store.GetGraphics(), 1.0f);
    object->RenderSoundIndicator(store.GetGraphics(), 1.0f);
    Lock(30);
    object->RenderSelection(store.GetGraphics(), 1.0f, 0x40, false);
    EXPECT_EQ(resource->calls,
              (std::vector<std::string>{"page 50,132,18,18", "sound 68,132,18,18", "lock 141.5,42.5,16,16"}));
}

TEST_F(SelectionTest, PulseWithoutAResource)
{
    CStringProp link(PropShortcut, L"http://x.org");
    object->SetProperty(&link);
    // Grown by 6, the box becomes (44, 126, 30, 30): (46, 128) falls inside it and (40, 120) falls
    // outside.
    now = 10300; // 300 ms: the box (50, 132, 18, 18) grown by 6
    EXPECT_EQ(object->RenderIndicatorHighlight(store.GetGraphics(), 1.0f, 10000), S_OK);
    VDColor inside = Pixel(46, 128);
    // Without a resource the pulse is a faint, green-leaning fill of alpha 25.
    EXPECT_EQ(inside.GetA(), 25);
    EXPECT_GT(inside.GetG(), inside.GetR());
    EXPECT_EQ(Alpha(40, 120), 0);
    EXPECT_EQ(Alpha(100, 100), 0);

    Held quiet;
    VDBackingStore other(300, 300, true);
    quiet->RenderIndicatorHighlight(other.GetGraphics(), 1.0f, 10000);
    VDColor c;
    other.GetBitmap()->GetPixel(320, 240, &c);
    // The object `quiet` has no link and no sound, so its highlight must leave every sampled pixel
    // clear.
    for (int y = 0; y < 300; y += 5)
        for (int x = 0; x < 300; x += 5)
        {
            other.GetBitmap()->GetPixel(x, y, &c);
            ASSERT_EQ(c.GetA(), 0);
        }
}

TEST(PulseGrowth, TwoPulsesInTwoAndAHalfSeconds)
{
    const struct
    {
        uint32_t t;
        float x, y;
    } cases[] = {{0, 0, 0},        {300, 6, 6},  {624, 12, 12},  {700, 11, 11},   {710, 10, 10.8f},
                 {1249, 0, 0.02f}, {1300, 1, 1}, {2000, 10, 10}, {2010, 9, 9.8f}, {2600, 0, 0}};
    // Growth rises by about 6 every 300 ms to a peak of 12 at 624, shrinks back towards 0 near
    // 1249, then repeats as a second pulse that has ended by 2600. While it shrinks, y lags
    // slightly behind x (for example 10.8 against 10 at 710), which is why y is compared with a
    // tolerance. Starting x and y at -1 proves that both are written.
    for (const auto& c : cases)
    {
        float x = -1, y = -1;
        CAnnotationBase::PulseGrowth(c.t, &x, &y);
        EXPECT_FLOAT_EQ(x, c.x) << c.t;
        EXPECT_NEAR(y, c.y, 1e-4) << c.t;
    }
}

TEST_F(SelectionTest, TrackerGlowIsBlue)
{
    // The glow runs along the object's outline: (50, 100) is on the left edge and is
    // blue-dominant, while the centre (100, 100) stays clear.
    object->RenderTracker(store.GetGraphics(), 1.0f);
    VDColor c = Pixel(50, 100);
    EXPECT_GT(c.GetA(), 0);
    EXPECT_GT(c.GetB(), c.GetR());
    EXPECT_EQ(Alpha(100, 100), 0);
}

} // namespace
