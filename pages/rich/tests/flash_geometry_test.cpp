// The Flash object's drawing, bounds, title bar, hit tests under the lock
// flags and the mappings between page, player and movie coordinates.
#include "drawing/VDGraphicsContext.h"
#include "pages/rich/tests/FlashTestSupport.h"

#include <QImage>

#include <memory>

using namespace flashtest;

namespace
{

// Fixture for geometry tests; movies lives as long as the test, so the movie file written by
// WithMovie stays readable.
class FlashGeometryTest : public FlashTest
{
protected:
    // A movie of the given natural size, loaded at 100, 50, 300 x 200.
    CComPtr<CoAnnotationFlash> WithMovie(int width, int height)
    {
        Owner owner(movies.path());
        movies.write("m.swf", Movie(width, height));
        auto object = Load("<flash x='100' y='50' width='300' height='200' xlink:href='m.swf'/>",
                           AnnotationTypeFlash, &owner);
        calls.clear();
        return object;
    }
    vxtest::TempDir movies;
};

// Whether anything was painted into the image.
bool Painted(const VDBitmap& image)
{
    // Returns at the first pixel with non-zero alpha; the tests rely on a new VDBitmap reading
    // back as fully transparent.
    const QImage* q = const_cast<VDBitmap&>(image).GetQImage();
    for (int y = 0; y < q->height(); ++y)
        for (int x = 0; x < q->width(); ++x)
            if (qAlpha(q->pixel(x, y)) != 0)
                return true;
    return false;
}

TEST_F(FlashGeometryTest, BoundsGrowBySixteenScreenPixels)
{
    auto object = Placed();
    for (float zoom : {1.0f, 3.0f, 0.5f})
    {
        // The base class bounds are fetched with a qualified call so they can be compared with the
        // grown override.
        const RECT base = object->CAnnotationBase::GetBounds(true, zoom);
        const RECT grown = object->GetBounds(true, zoom);
        // The growth is 16 screen pixels in page units, truncated: 16 at zoom 1, 5 at zoom 3 (from
        // 5.33) and 32 at zoom 0.5.
        const int grow = static_cast<int>(16.0f / zoom);
        EXPECT_EQ(base.left - grow, grown.left) << zoom;
        EXPECT_EQ(base.top - grow, grown.top) << zoom;
        EXPECT_EQ(base.right + grow, grown.right) << zoom;
        EXPECT_EQ(base.bottom + grow, grown.bottom) << zoom;
    }
}

TEST_F(FlashGeometryTest, TitleBarSitsAboveTheObjectAndStaysOnThePage)
{
    // At zoom 1 the bar is 24 high and sits 28 above the object (y 100 gives 72); at zoom 2 it is
    // 12 high at 83.5. At y 10 it would start at -18, so it is held at 0.
    const struct
    {
        const char* y;
        float zoom;
        VDRectF bar;
    } cases[] = {
        {"100", 1.0f, VDRectF(94.5f, 72.0f, 310.0f, 24.0f)},
        {"10", 1.0f, VDRectF(94.5f, 0.0f, 310.0f, 24.0f)},
        {"100", 2.0f, VDRectF(94.75f, 83.5f, 310.0f, 12.0f)},
    };
    for (const auto& c : cases)
    {
        auto object = Load(std::string("<flash x='100' y='") + c.y + "' width='300' height='200'/>");
        const VDRectF bar = object->GetTitleBarRect(c.zoom);
        EXPECT_FLOAT_EQ(c.bar.x, bar.x) << c.y << " at " << c.zoom;
        EXPECT_FLOAT_EQ(c.bar.y, bar.y) << c.y << " at " << c.zoom;
        EXPECT_FLOAT_EQ(c.bar.width, bar.width);
        EXPECT_FLOAT_EQ(c.bar.height, bar.height);
    }
}

TEST_F(FlashGeometryTest, HitTestsUnderLockFlags)
{
    // Object 100, 50, 300 x 200; the handle frame is 3.5 + 5 outside it.
    const struct
    {
        const char* what;
        int locks;
        bool interactive;
        bool playerHit;
        int x, y, flags, hit;
    } cases[] = {
        {"left edge", 0, false, false, 100, 150, 0x400, 0x400},
        {"right edge", 0, false, false, 400, 150, 0x400, 1},
        {"inside, link flag", 0, false, false, 200, 150, 0x80, 2},
        {"inside, body flag only", 0, false, false, 200, 150, 0x2, 1},
        {"title bar", 0, false, false, 250, 40, 0x42, 2},
        {"title bar without the button flag", 0, false, false, 250, 40, 0x2, 1},
        {"movie takes the click", 0, true, true, 200, 150, 0x400, 1},
        {"interactive, not on an active point", 0, true, false, 200, 150, 0x400, 0x400},
        {"locked everything, inside", LockAll, false, false, 200, 150, 0x400, 0x400},
    };
    for (const auto& c : cases)
    {
        // program.hit decides whether the fake player reports an active point at the clicked spot.
        program.hit = c.playerHit;
        auto object = Placed();
        CLongProp locks(PropLocked, c.locks);
        object->SetProperty(&locks);
        // Interaction is switched on or off for each case. The calls are cleared afterwards so
        // only the calls made by HitTest are compared.
        object->SetMovieInteraction(object->GetInstanceId(), c.interactive, true);
        calls.clear();
        EXPECT_EQ(c.hit, object->HitTest(c.x, c.y, 1.0f, c.flags, nullptr)) << c.what;
        if (c.interactive)
        {
            // An interactive object asks the player with object-local coordinates, the click minus
            // the origin 100, 50.
            EXPECT_EQ((std::vector<std::string>{"HitTest " + std::to_string(c.x - 100) + "," +
                                                std::to_string(c.y - 50)}),
                      Calls("HitTest"))
                << c.what;
        }
    }
}

TEST_F(FlashGeometryTest, HandlesAndTheRotationPointMoveWithTheTitleBar)
{
    auto object = Placed();
    // The resize point is the frame's bottom-right corner, locked or not.
    CLongProp sizeLocked(PropLocked, LockNoResize);
    object->SetProperty(&sizeLocked);
    // 408.5 and 258.5 are the object's right and bottom edges (400, 250) plus the 3.5 + 5 frame.
    EXPECT_EQ(HitResizeHandle, object->HitTestHandles(VDPointF(408.5f, 258.5f), 1.0f, HitTestFlagResize));
    // Free with the title bar: 5 + 16 above the base's rotation point (250, 25.5).
    EXPECT_EQ(HitRotationHandle, object->HitTestHandles(VDPointF(250.0f, 4.5f), 1.0f, HitTestFlagRotate));
    EXPECT_EQ(HitNothing, object->HitTestHandles(VDPointF(250.0f, 25.5f), 1.0f, HitTestFlagRotate));
    object->ShowTitleBar(object->GetInstanceId(), false);
    // With the title bar hidden the frame margin is 0 and the rotation point goes back to the base
    // one.
    EXPECT_FLOAT_EQ(0.0f, object->GetFrameMargin());
    EXPECT_EQ(HitRotationHandle, object->HitTestHandles(VDPointF(250.0f, 25.5f), 1.0f, HitTestFlagRotate));
    object->ShowTitleBar(object->GetInstanceId(), true);
    CLongProp positionLocked(PropLocked, LockNoMove);
    object->SetProperty(&positionLocked);
    // With movement locked, the rotation point is the base one even though the title bar is shown.
    EXPECT_EQ(HitRotationHandle, object->HitTestHandles(VDPointF(250.0f, 25.5f), 1.0f, HitTestFlagRotate));
    object->ShowSelectionHandles(object->GetInstanceId(), false);
    // Hiding the selection handles removes the resize handle as well.
    EXPECT_EQ(HitNothing, object->HitTestHandles(VDPointF(408.5f, 258.5f), 1.0f, HitTestFlagResize));
}

TEST_F(FlashGeometryTest, Mappings)
{
    // A 600 x 400 movie in a 300 x 200 object: each page unit is two movie units.
    auto object = WithMovie(600, 400);
    for (float zoom : {0.5f, 1.0f, 2.0f})
    {
        const VDPointF origin = object->PageToPlayer(100, 50, zoom);
        EXPECT_FLOAT_EQ(0.0f, origin.x) << zoom;
        EXPECT_FLOAT_EQ(0.0f, origin.y) << zoom;
    }
    // Player coordinates grow with the zoom: the far corner is 300 x 200 from the origin, times 2.
    const VDPointF far = object->PageToPlayer(400, 250, 2.0f);
    EXPECT_FLOAT_EQ(600.0f, far.x);
    EXPECT_FLOAT_EQ(400.0f, far.y);

    // With false only the scale applies, so 10 movie units become 5 page units; with true the
    // object origin 100, 50 is added.
    const VDPointF size = object->MovieToPage(10, 10, 1.0f, false);
    EXPECT_FLOAT_EQ(5.0f, size.x);
    EXPECT_FLOAT_EQ(5.0f, size.y);
    const VDPointF point = object->MovieToPage(10, 10, 1.0f, true);
    EXPECT_FLOAT_EQ(105.0f, point.x);
    EXPECT_FLOAT_EQ(55.0f, point.y);
    const VDPointF movie = object->PageToMovie(105, 55, 1.0f);
    EXPECT_FLOAT_EQ(10.0f, movie.x);
    EXPECT_FLOAT_EQ(10.0f, movie.y);

    // Rotated half a turn: the object's top-left is the player's bottom-right.
    object->SetRotation(180.0f);
    const VDPointF turned = object->PageToPlayer(100, 50, 1.0f);
    EXPECT_NEAR(300.0f, turned.x, 1e-3);
    EXPECT_NEAR(200.0f, turned.y, 1e-3);

    // An unreadable movie maps one to one, never to infinity.
    auto unread = Placed();
    ASSERT_EQ(0, unread->GetNaturalSize().cx);
    const VDPointF plain = unread->PageToMovie(110, 70, 1.0f);
    EXPECT_FLOAT_EQ(10.0f, plain.x);
    EXPECT_FLOAT_EQ(20.0f, plain.y);
    const VDPointF back = unread->MovieToPage(10, 20, 1.0f, true);
    EXPECT_FLOAT_EQ(110.0f, back.x);
    EXPECT_FLOAT_EQ(70.0f, back.y);
}

TEST_F(FlashGeometryTest, RenderResizesThePlayerOncePerZoom)
{
    VDBitmap image(64, 64);
    std::unique_ptr<VDGraphicsContext> context(VDGraphicsContext::FromImage(&image));
    const struct
    {
        bool resizable;
        std::vector<float> zooms;
        std::vector<std::string> sizes;
        float lastZoom;
    } cases[] = {
        {false, {2.0f, 2.0f}, {"SetSize 600x400"}, 2.0f},
        {true, {2.0f, 2.0f}, {"SetSize 600x400", "SetSize 600x400"}, 2.0f},
        {false, {-1.0f}, {}, 1.0f},
        {false, {2.0f, 0.5f}, {"SetSize 600x400", "SetSize 150x100"}, 0.5f},
    };
    for (const auto& c : cases)
    {
        program.resizable = c.resizable;
        auto object = Placed();
        for (float zoom : c.zooms)
            EXPECT_EQ(S_OK, object->Render(context.get(), 0, 0, 1000, 1000, 0, zoom));
        EXPECT_EQ(c.sizes, Calls("SetSize"));
        EXPECT_FLOAT_EQ(c.lastZoom, object->GetLastZoom());
        EXPECT_EQ(c.zooms.size(), Calls("Render 255 300").size()) << "the whole object, full opacity";
    }

    auto object = Placed();
    // The clip 500, 500, 10 x 10 does not meet the object, so no player call is made and the last
    // zoom is not updated.
    EXPECT_EQ(S_OK, object->Render(context.get(), 500, 500, 10, 10, 0, 2.0f));
    EXPECT_TRUE(calls.empty()) << "outside the clip nothing happens";
    EXPECT_FLOAT_EQ(1.0f, object->GetLastZoom());
    EXPECT_EQ(S_OK, object->Render(context.get(), 0, 0, 1000, 1000, 1, 1.0f));
    EXPECT_TRUE(Calls("Render").empty()) << "the snapshot form does not ask the player to paint";
    EXPECT_FALSE(Painted(image)) << "no picture from the player or a resource";
}

TEST_F(FlashGeometryTest, SelectionIsDrawnOnlyWhileHandlesAreShown)
{
    auto object = Load("<flash x='10' y='30' width='40' height='20'/>");
    for (bool shown : {false, true})
    {
        // The handle state is set before rendering, and the title is set so there is something to
        // draw once handles are shown.
        object->ShowSelectionHandles(object->GetInstanceId(), shown);
        object->SetTitle(object->GetInstanceId(), L"Clock");
        VDBitmap image(64, 64);
        std::unique_ptr<VDGraphicsContext> context(VDGraphicsContext::FromImage(&image));
        EXPECT_EQ(S_OK, object->RenderSelection(context.get(), 1.0f, 0x70, true));
        // Ending the context before reading ensures all of the selection's drawing has reached the
        // image.
        context.reset();
        EXPECT_EQ(shown, Painted(image));
    }
}

TEST_F(FlashGeometryTest, MovesAndHandleDragsReachThePlayer)
{
    auto object = Placed();
    object->Offset(10, 5);
    // The player gets left, top, right, bottom: the origin 100, 50 moved by 10, 5, with the size
    // 300 x 200 unchanged.
    EXPECT_EQ((std::vector<std::string>{"SetRect 110,55,410,255"}), Calls("SetRect"));
    calls.clear();
    float distance = 0;
    object->PositionHandle(HitResizeHandle, 1.0f, 500, 300, false, &distance);
    ASSERT_EQ(1u, Calls("SetRect").size());
    float x, y, w, h;
    object->GetRect(&x, &y, &w, &h);
    // The single SetRect carries the new right and bottom edges, truncated to int, with the
    // top-left unchanged.
    EXPECT_EQ("SetRect 110,55," + std::to_string(static_cast<int>(x + w)) + "," +
                  std::to_string(static_cast<int>(y + h)),
              Calls("SetRect")[0]);
}

} // namespace
