/*
 * Exercises the geometry of one page object held through the Held wrapper: bounds with and without
 * handle room, zoom-dependent size checks, turning points, hit codes, angle snapping, rectangle
 * relations, dragging the resize and rotation handles, mapping into new bounds and finishing a
 * created rectangle. Each test builds a fresh object and sets its frame with SetRect, then sets
 * any rotation or properties before the query they must affect. Table-driven tests trace each row
 * with SCOPED_TRACE so that a failure names its case. ClockTest replaces the page tick clock with
 * a fixed counter for each test and restores a default clock in TearDown.
 */
#include "PagesTestSupport.h"

#include "pages/AnnotationBase.h"
#include "pages/PageServices.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pagestest;

namespace
{

// Compares each edge on its own, so a failure names the edge that is off rather than reporting one
// whole RECT as different.
void ExpectRect(const RECT& r, int left, int top, int right, int bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(AnnotationGeometry, BoundsWithAndWithoutHandles)
{
    // Each row holds the frame, rotation, handle choice, zoom and expected bounds. In the first
    // row the frame 10,20 to 110,70 grows by 4 on the left and top and by 3 on the right and
    // bottom. At zoom 2 those margins halve, so the right edge 110 + 1.5 truncates to 111.
    const struct
    {
        float x, y, w, h, rotation;
        bool handles;
        float zoom;
        RECT expected;
    } cases[] = {
        {10, 20, 100, 50, 0, false, 1.0f, {6, 16, 113, 73}},
        {10, 20, 100, 50, 0, false, 2.0f, {8, 18, 111, 71}},
        // 16 more above, 7 more to the right and below, nothing to the left.
        {10, 20, 100, 50, 0, true, 2.0f, {8, 2, 118, 78}},
        // Narrower than 8 once grown: 4.5 more to the left.
        {10, 20, 0, 50, 0, true, 2.0f, {3, 2, 18, 78}},
        // Turned a quarter: the box of the turned corners, truncated toward 0.
        {10, 20, 100, 50, 90, false, 1.0f, {31, -8, 88, 98}},
    };
    for (const auto& c : cases)
    {
        Held a;
        a->SetRect(c.x, c.y, c.w, c.h);
        a->SetRotation(c.rotation);
        RECT r = a->GetBounds(c.handles, c.zoom);
        SCOPED_TRACE(testing::Message() << c.w << " handles " << c.handles << " zoom " << c.zoom);
        ExpectRect(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
}

TEST(AnnotationGeometry, SizeTestsForHandlesAndIndicators)
{
    Held a;
    // A 100 by 1 frame passes the handle check but fails the indicator check, so the two checks
    // use different limits.
    a->SetRect(0, 0, 100, 1);
    EXPECT_TRUE(a->IsLargeEnoughForHandles(1.0f));
    EXPECT_FALSE(a->IsLargeEnoughForIndicators(1.0f));
    a->SetRect(0, 0, 10, 10);
    // The same 10 by 10 frame fails at zoom 1 and passes at zoom 4, and 33 by 33 passes at 1 but
    // fails at 0.5, so a larger zoom lets a smaller frame qualify.
    EXPECT_FALSE(a->IsLargeEnoughForHandles(1.0f));
    EXPECT_TRUE(a->IsLargeEnoughForHandles(4.0f));
    a->SetRect(0, 0, 33, 33);
    EXPECT_TRUE(a->IsLargeEnoughForIndicators(1.0f));
    EXPECT_FALSE(a->IsLargeEnoughForIndicators(0.5f));
}

TEST(AnnotationGeometry, RotatingPointsTurnsClockwiseOnScreen)
{
    Held a;
    // The centre is (50,50). With y growing downward, a 90 degree turn carries the point above the
    // centre to the point right of it, which is clockwise on screen.
    a->SetRect(0, 0, 100, 100);
    a->SetRotation(90);
    VDPointF p(50, 0); // straight above the centre
    a->RotatePoint(p);
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 50, 1e-3);
    // UnrotatePoint must return the turned point to where it started.
    a->UnrotatePoint(p);
    EXPECT_NEAR(p.x, 50, 1e-3);
    EXPECT_NEAR(p.y, 0, 1e-3);
    a->SetRotation(0.00005f); // below the threshold: nothing turns
    VDPointF q(3, 4);
    a->RotatePoint(q);
    EXPECT_EQ(q, VDPointF(3, 4));
    // All four corners start at the same point and only the first is checked, turned about the
    // given centre in the same way as RotatePoint.
    VDPointF corners[4] = {VDPointF(50, 0), VDPointF(50, 0), VDPointF(50, 0), VDPointF(50, 0)};
    RotateCornersAbout(corners, 90, VDPointF(50, 50));
    EXPECT_NEAR(corners[0].x, 100, 1e-3);
    EXPECT_NEAR(corners[0].y, 50, 1e-3);
}

// An object at (100, 100), 200 by 100: handle frame (96.5, 96.5, 207, 107),
// resize point (303.5, 203.5), rotation point (200, 80.5), corner button
// (299.5, 100.5), left corner button (92.5, 100.5).
struct HitCase
{
    const char* name;
    int x, y;
    float zoom;
    // Selects which hit kinds the caller asks for. A kind missing from the flags is reported as a
    // miss, as the resize handle row with the flag off shows.
    int flags;
    // Runs on the fresh object after SetRect and before HitTest.
    std::function<void(CTestAnnotation*)> setup;
    // This is the code HitTest returns; every miss row expects 1.
    int expected;
    // Holds the link or sound text that HitTest writes out; it is empty when nothing carries text.
    const char* text;
};

TEST(AnnotationGeometry, HitCodes)
{
    auto none = [](CTestAnnotation*) {};
    // Builds a setup that gives the object a shortcut and an area value. The rows use area 1 for a
    // link on the whole object and 0 for a link reached only through its indicator.
    auto link = [](const wchar_t* l, int area)
    {
        return [l, area](CTestAnnotation* a)
        {
            CStringProp p(PropShortcut, l);
            a->SetProperty(&p);
            CLongProp ar(PropShortcutArea, area);
            a->SetProperty(&ar);
        };
    };
    // Builds a setup that adds a sound token and launch value. It can add a link first, so that
    // the sound indicator sits beside the link indicator.
    auto sound = [](int launch, bool withLink)
    {
        return [launch, withLink](CTestAnnotation* a)
        {
            if (withLink)
            {
                CStringProp l(PropShortcut, L"http://x.org");
                a->SetProperty(&l);
            }
            CStringProp s(PropSoundToken, L"bell.wav");
            a->SetProperty(&s);
            CLongProp p(PropSoundLaunch, launch);
            a->SetProperty(&p);
        };
    };
    auto locked = [](int flags)
    {
        return [flags](CTestAnnotation* a)
        {
            CLongProp p(PropLocked, flags);
            a->SetProperty(&p);
        };
    };
    // A whole-object link wins over a sound launch on the same body point. Locks remove handles by
    // kind, and indicators are hit only strictly inside, since x 100 on the frame edge misses
    // while 105 hits. Zoom -1 behaves as zoom 1, and zoom 0 hits nothing.
    const HitCase cases[] = {
        {"body", 150, 150, 1.0f, 0x2, none, 2, ""},
        {"zoom -1 is 1", 150, 150, -1.0f, 0x2, none, 2, ""},
        {"zoom 0 hits nothing", 150, 150, 0.0f, 0x2, none, 1, ""},
        {"no flags", 150, 150, 1.0f, 0, none, 1, ""},
        {"outside", 600, 600, 1.0f, 0x2, none, 1, ""},
        {"whole-object link", 150, 150, 1.0f, 0x2, link(L"http://x.org", 1), 128, "http://x.org"},
        {"link area beats sound", 150, 150, 1.0f, 0x2,
         [](CTestAnnotation* a)
         {
             CStringProp l(PropShortcut, L"http://x.org");
             a->SetProperty(&l);
             CLongProp ar(PropShortcutArea, 1);
             a->SetProperty(&ar);
             CStringProp s(PropSoundToken, L"bell.wav");
             a->SetProperty(&s);
             CLongProp sl(PropSoundLaunch, 1);
             a->SetProperty(&sl);
         },
         128, "http://x.org"},
        {"body launches sound", 150, 150, 1.0f, 0x2, sound(1, false), 256, "bell.wav"},
        {"resize handle", 303, 203, 1.0f, 0x10, none, 16, ""},
        {"resize handle, flag off", 303, 203, 1.0f, 0x2, none, 1, ""},
        {"rotation handle", 200, 80, 1.0f, 0x20, none, 32, ""},
        {"locked: no handles", 303, 203, 1.0f, 0x30, locked(30), 1, ""},
        {"size lock only: rotation still", 200, 80, 1.0f, 0x30, locked(4), 32, ""},
        {"corner button", 299, 100, 1.0f, 0x40, none, 64, ""},
        {"left corner button", 97, 100, 1.0f, 0x40, none, 2, ""},
        {"link indicator", 105, 190, 1.0f, 0x80, link(L"http://x.org", 0), 128, "http://x.org"},
        {"link indicator edge is outside", 100, 190, 1.0f, 0x80, link(L"http://x.org", 0), 1, ""},
        {"sound indicator beside the link", 125, 190, 1.0f, 0x100, sound(0, true), 256, "bell.wav"},
        {"sound indicator hidden by launch", 105, 190, 1.0f, 0x100, sound(1, false), 1, ""},
    };
    for (const HitCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Held a;
        a->SetRect(100, 100, 200, 100);
        c.setup(a.object);
        CAtlString text;
        EXPECT_EQ(a->HitTest(c.x, c.y, c.zoom, c.flags, &text), c.expected);
        EXPECT_EQ(Utf8(text), c.text);
    }
}

TEST(AnnotationGeometry, RotatedObjectsAreHitWhereTheyAreDrawn)
{
    Held a;
    // After a quarter turn the drawn shape spans x 150 to 250 and y 50 to 250. So (200,240) is
    // inside it, while (290,150), which lies inside the unturned frame, is outside.
    a->SetRect(100, 100, 200, 100); // centre (200, 150)
    a->SetRotation(90);             // drawn 100 wide, 200 high
    EXPECT_EQ(a->HitTest(200, 240, 1.0f, 0x2, nullptr), 2);
    EXPECT_EQ(a->HitTest(290, 150, 1.0f, 0x2, nullptr), 1);
    // Mirrored objects are tested on the mirrored point.
    CBoolProp flip(PropFlipHorizontal, true);
    a->SetProperty(&flip);
    EXPECT_EQ(a->HitTest(200, 240, 1.0f, 0x2, nullptr), 2);
}

TEST(AnnotationGeometry, CornerButtonIsAbsentOffThePage)
{
    Held a;
    a->SetRect(100, 100, 200, 100);
    // For the 200 by 100 frame at (100,100), the button sits at (299.5,100.5), just inside the
    // top-right corner.
    VDPointF p = a->GetCornerButtonPoint(1.0f);
    EXPECT_NEAR(p.x, 299.5f, 1e-4);
    EXPECT_NEAR(p.y, 100.5f, 1e-4);
    // For a frame spanning x 900 to 1000, GetCornerButtonPoint returns the NoCornerButton marker,
    // and HitTestCornerButton reports a miss even at that corner.
    a->SetRect(900, 100, 100, 50);
    p = a->GetCornerButtonPoint(1.0f);
    EXPECT_EQ(p, NoCornerButton);
    EXPECT_EQ(a->HitTestCornerButton(VDPointF(995, 100), 1.0f), 1);
}

TEST(AnnotationGeometry, SnapAngle)
{
    // Angles less than 3 degrees from a quarter snap to it: 2.7 becomes 0, 92.7 becomes 90 and 268
    // becomes 270, while 93 and 273.2 stay. Out-of-range input is reduced first, so 725 gives 5,
    // and -1 and 358 both snap to 0. NaN gives 0.
    const struct
    {
        float in, out;
    } cases[] = {{-1, 0},          {91, 90},    {93, 93},   {358, 0},     {725, 5},
                 {2.7f, 0},        {92.7f, 90}, {180, 180}, {268, 270},   {272.4f, 270},
                 {273.2f, 273.2f}, {360, 0},    {-360, 0},  {1e30f, 120}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_NEAR(SnapAngle(c.in), c.out, 1e-3) << c.in;
}

TEST(AnnotationGeometry, RectRelation)
{
    // The cases show three results: 1 for apart or merely touching, 2 when the first lies inside
    // or mostly covers the second, and 4 for a partial overlap. Exactly half of a 10 by 10 square
    // is still 4, while 8 of 10 already counts as 2.
    const struct
    {
        const char* name;
        VDRectF a, b;
        int expected;
    } cases[] = {
        {"same", {0, 0, 10, 10}, {0, 0, 10, 10}, 2},
        {"exactly half", {0, 0, 10, 10}, {5, 0, 10, 10}, 4},
        {"most", {0, 0, 10, 10}, {2, 0, 10, 10}, 2},
        {"apart", {0, 0, 10, 10}, {20, 20, 5, 5}, 1},
        {"touching edge", {0, 0, 10, 10}, {10, 0, 5, 5}, 1},
        {"horizontal line crossing", {0, 5, 10, 0}, {2, 0, 4, 10}, 4},
        {"horizontal line inside", {0, 5, 10, 0}, {-1, 0, 20, 10}, 2},
        {"vertical line crossing", {5, 0, 0, 10}, {0, 2, 10, 4}, 4},
        {"line apart", {0, 5, 10, 0}, {0, 20, 10, 10}, 1},
        {"point", {5, 5, 0, 0}, {0, 0, 10, 10}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RectRelation(c.a, c.b), c.expected) << c.name;

    // This is a zero-height line object. A lasso crossing its middle must not report 1, and a
    // rectangle far away must.
    Held line;
    line->SetRect(0, 50, 100, 0);
    RECT lasso = {20, 0, 60, 100};
    EXPECT_NE(line->IntersectsRect(lasso), 1);
    RECT far = {200, 200, 300, 300};
    EXPECT_EQ(line->IsInsideRect(far), 1);
}

TEST(AnnotationGeometry, RotationHandleSnapsToTheQuarters)
{
    const struct
    {
        // The frame 0 to 100 has its centre at (50,50). Dragging the rotation handle above it
        // gives 0, to its right 90, below 180 and to its left 270, and the up-right diagonal
        // (150,-50) gives 45.
        float x, y, rotation;
    } cases[] = {{50, -100, 0}, {200, 50, 90}, {50, 200, 180}, {-100, 50, 270}, {150, -50, 45}};
    for (const auto& c : cases)
    {
        Held a;
        a->SetRect(0, 0, 100, 100);
        EXPECT_EQ(a->PositionHandle(32, 1.0f, c.x, c.y, false, nullptr), S_OK);
        EXPECT_NEAR(a->GetRotation(), c.rotation, 1e-3) << c.x << "," << c.y;
    }
    Held a;
    // PositionHandle accepts codes 16 and 32 but refuses 64 with E_INVALIDARG.
    EXPECT_EQ(a->PositionHandle(64, 1.0f, 0, 0, false, nullptr), E_INVALIDARG);
    a->SetRotation(33);
    EXPECT_EQ(a->PositionHandle(32, 1.0f, 320, 240, false, nullptr), S_OK); // on the centre
    EXPECT_EQ(a->GetRotation(), 33.0f);
}

// Reports a 5 by 5 minimum, so that a resize below that size can be refused.
class MinimumSizeObject : public CTestAnnotation
{
public:
    MinimumSizeObject() : CTestAnnotation(nullptr, AnnotationTypeShape) {}
    void GetMinimumSize(float* w, float* h) override
    {
        *w = 5;
        *h = 5;
    }
};

TEST(AnnotationGeometry, ResizingByHandle)
{
    Held a;
    a->SetRect(100, 100, 200, 100);
    float distance = -1;
    // The resize point sits 3.5 beyond the bottom-right corner, at 303.5 for a corner at 300.
    // Dragging it to (403.5,303.5) therefore puts the corner at (400,300), giving 300 by 200 with
    // no distance left between pointer and handle.
    EXPECT_EQ(a->PositionHandle(16, 1.0f, 403.5f, 303.5f, false, &distance), S_OK);
    float x, y, w, h;
    a->GetRect(&x, &y, &w, &h);
    EXPECT_FLOAT_EQ(x, 100);
    EXPECT_FLOAT_EQ(y, 100);
    EXPECT_FLOAT_EQ(w, 300);
    EXPECT_FLOAT_EQ(h, 200);
    EXPECT_EQ(distance, 0.0f);

    // Smaller than the class's minimum: ignored.
    MinimumSizeObject* m = new MinimumSizeObject;
    m->SetRect(100, 100, 200, 100);
    // The corner would land at 102, leaving a 2 by 2 frame under the 5 by 5 minimum, so the width
    // stays 200.
    m->PositionHandle(16, 1.0f, 105.5f, 105.5f, false, nullptr);
    m->GetRect(&x, &y, &w, &h);
    EXPECT_FLOAT_EQ(w, 200);
    // This object was created with new and never wrapped, so it is released by hand.
    m->Release();

    // Keeping the aspect: the grown frame keeps its ratio.
    Held k;
    // The ratio is checked on the frame plus 7, the size of the handle frame around it (207 by 107
    // for a 200 by 100 object). Snapping to that ratio leaves some distance between the pointer
    // and the handle.
    k->SetRect(0, 0, 200, 100);
    k->PositionHandle(16, 1.0f, 500, 300, true, &distance);
    k->GetRect(&x, &y, &w, &h);
    EXPECT_NEAR(x, 0, 1e-3);
    EXPECT_NEAR(y, 0, 1e-3);
    EXPECT_NEAR((w + 7) / (h + 7), 207.0f / 107.0f, 1e-3);
    EXPECT_GT(w, 200);
    EXPECT_GT(distance, 0.0f);
}

TEST(AnnotationGeometry, ResizingATurnedObjectKeepsItsTopLeftOnScreen)
{
    Held a;
    a->SetRect(100, 100, 200, 100);
    a->SetRotation(30);
    // The top-left corner is turned into screen space before and after the drag, and it must land
    // in the same place though the width changed.
    VDPointF before(100, 100);
    a->RotatePoint(before);
    VDPointF pointer(350, 260);
    a->PositionHandle(16, 1.0f, pointer.x, pointer.y, false, nullptr);
    float x, y, w, h;
    a->GetRect(&x, &y, &w, &h);
    VDPointF after(x, y);
    a->RotatePoint(after);
    EXPECT_NEAR(after.x, before.x, 1e-3);
    EXPECT_NEAR(after.y, before.y, 1e-3);
    EXPECT_NE(w, 200.0f);
}

// Answers a read of PropLineDirection with 3 and records any value written, so the test can see
// that MapToNewBounds reads the direction and writes it back.
class DirectionObject : public CTestAnnotation
{
public:
    DirectionObject() : CTestAnnotation(nullptr, AnnotationTypeStraightLine) {}
    HRESULT GetProperty(CAnnProp* v) override
    {
        if (v->id == PropLineDirection)
        {
            static_cast<CLongProp*>(v)->value = 3;
            return S_OK;
        }
        return CTestAnnotation::GetProperty(v);
    }
    HRESULT SetProperty(const CAnnProp* v) override
    {
        if (v->id == PropLineDirection)
        {
            setDirection = static_cast<const CLongProp*>(v)->value;
            return S_OK;
        }
        return CTestAnnotation::SetProperty(v);
    }
    // Stays 0 until a PropLineDirection value is written.
    int setDirection = 0;
};

TEST(AnnotationGeometry, MapToNewBounds)
{
    const struct
    {
        // Holds the old left, top, right and bottom, then the new ones. Old 0 to 100 into new 0 to
        // 200 by 0 to 50 scales the rect 10,10,20,20 by 2 across and 0.5 down, giving 20,5,40,10.
        // A frame moved by 50 shifts the rect to 60,60. An angle of 30 over an unchanged frame
        // leaves it as it was.
        float frame[8];
        float angle;
        float expected[4];
    } cases[] = {
        {{0, 0, 100, 100, 0, 0, 200, 50}, 0, {20, 5, 40, 10}},
        {{0, 0, 100, 100, 50, 50, 150, 150}, 0, {60, 60, 20, 20}},
        {{0, 0, 100, 100, 0, 0, 100, 100}, 30, {10, 10, 20, 20}},
    };
    for (const auto& c : cases)
    {
        DirectionObject* a = new DirectionObject;
        a->SetRect(10, 10, 20, 20);
        const float* f = c.frame;
        EXPECT_EQ(a->MapToNewBounds(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], c.angle), S_OK);
        float x, y, w, h;
        a->GetRect(&x, &y, &w, &h);
        EXPECT_NEAR(x, c.expected[0], 1e-3);
        EXPECT_NEAR(y, c.expected[1], 1e-3);
        EXPECT_NEAR(w, c.expected[2], 1e-3);
        EXPECT_NEAR(h, c.expected[3], 1e-3);
        EXPECT_EQ(a->setDirection, 3); // property 31 set again with what was read
        a->Release();
    }
}

// Creation timing follows the fixture's now value instead of a real clock. TearDown installs a
// default TickClock, so later tests do not see this lambda.
class ClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPageTickClock([this] { return now; });
    }
    void TearDown() override { SetPageTickClock(TickClock()); }
    uint32_t now = 1000;
};

TEST_F(ClockTest, FinishCreateRectClickOrDrag)
{
    // A click is a finish within 200 ticks and close to the start. (12,11) after 200 ticks gives
    // the default size 100 by 50, while 201 ticks or a 4 unit move keep the dragged size. A drag
    // from (10,10) to (0,4) is normalised to x 0, y 4, 10 by 6.
    const struct
    {
        const char* name;
        uint32_t elapsed;
        VDPointF end;
        float expected[4];
    } cases[] = {
        {"click", 200, VDPointF(12, 11), {10, 10, 100, 50}},
        {"too slow for a click", 201, VDPointF(12, 11), {10, 10, 2, 1}},
        {"too far for a click", 50, VDPointF(14, 10), {10, 10, 4, 0}},
        {"drag up and left", 500, VDPointF(0, 4), {0, 4, 10, 6}},
        {"clock wrapped", 100, VDPointF(10, 10), {10, 10, 100, 50}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Held a;
        a->SetRect(10, 10, 40, 20);
        // Starting 16 ticks before the 32-bit counter wraps, now becomes 0xFFFFFFF0 + 100, which
        // wraps to 84. The unsigned difference is still 100, so the row counts as a click.
        uint32_t start = std::string(c.name) == "clock wrapped" ? 0xFFFFFFF0u : 1000u;
        a->SetCreationStartTime(start);
        now = start + c.elapsed;
        VDPointF end = c.end;
        EXPECT_EQ(a->FinishCreateRect(VDPointF(10, 10), end, 100), S_OK);
        float x, y, w, h;
        a->GetRect(&x, &y, &w, &h);
        EXPECT_FLOAT_EQ(x, c.expected[0]);
        EXPECT_FLOAT_EQ(y, c.expected[1]);
        EXPECT_FLOAT_EQ(w, c.expected[2]);
        EXPECT_FLOAT_EQ(h, c.expected[3]);
        // When a click gave the default size, the end point is moved to the far corner: (10,10)
        // plus 100 by 50.
        if (w == 100)
        {
            EXPECT_EQ(end, VDPointF(110, 60));
        }
    }
}

TEST(AnnotationGeometry, IntegerRectHelpers)
{
    Held a;
    a->SetRect(0, 0, 100, 50);
    a->SetRotation(90);
    RECT in = {0, 0, 100, 50};
    // A 100 by 50 frame turned a quarter about its centre (50,25) covers 25 to 75 across and -25
    // to 75 down.
    RECT r = a->GetRotatedIntRectBounds(in);
    ExpectRect(r, 25, -25, 75, 75);
    CBoolProp flip(PropFlipHorizontal, true);
    a->SetProperty(&flip);
    RECT f = {10, 0, 30, 10};
    // The flip mirrors within the object's 0 to 100 width, so 10 to 30 becomes 70 to 90.
    a->FlipIntRect(f);
    ExpectRect(f, 70, 0, 90, 10);
}

} // namespace
