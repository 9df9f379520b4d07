// The player bridge through the recording container: input messages and
// their lParam, player commands, movie activation, loading, pen strokes,
// the modified flag, instance-addressed calls, repaint areas and resizing
// for the movie.
#include "drawing/VDGraphicsContext.h"
#include "pages/rich/tests/FlashTestSupport.h"

#include <functional>

using namespace flashtest;

namespace
{

class FlashBridgeTest : public FlashTest
{
};

// Records the id passed with each frame-change notice, so tests can count the notices and check
// which id each carried.
class Sink : public IActiveContentSink
{
public:
    void OnFrameChanged(int32_t id) override { ids.push_back(id); }
    std::vector<int32_t> ids;
};

TEST_F(FlashBridgeTest, InputMessagesCarryPlayerPixels)
{
    // Each mouse message packs the page point minus the object origin at 100,50, times the zoom,
    // which is why 100,50 gives 0,0 at every zoom. For example 110,55 at zoom 2 becomes 20,10, and
    // 102,51 at zoom 0.5 becomes 1,0 after truncation. Right-button messages pass the page point
    // unchanged, and key messages split the given lParam into low and high words, so 0x14B0001
    // gives 1,331.
    auto object = Placed();
    for (float zoom : {0.5f, 1.0f, 2.0f, 3.0f})
        object->LeftButtonDown(1, 100, 50, zoom);
    object->LeftButtonDown(1, 110, 55, 2.0f);
    object->MouseMove(0, 110, 55, 3.0f);
    object->LeftButtonUp(0, 102, 51, 0.5f);
    object->RightButtonDown(0, 150, 40);
    object->RightButtonUp(8, 150, 40);
    object->Char(1, 0, 65);
    object->KeyDown(37, 0x14B0001);
    object->KeyUp(37, 7);
    EXPECT_EQ((std::vector<std::string>{"Message 513 1 0,0", "Message 513 1 0,0", "Message 513 1 0,0",
                                        "Message 513 1 0,0", "Message 513 1 20,10", "Message 512 0 30,15",
                                        "Message 514 0 1,0", "Message 516 0 150,40", "Message 517 8 150,40",
                                        "Message 258 65 1,0", "Message 256 37 1,331", "Message 257 37 7,0"}),
              calls);
}

TEST_F(FlashBridgeTest, PlayerCommands)
{
    // Each row gives a command number, the calls it must produce and the answer. Command 0 first
    // sends a right-button-down message with 2 at 300,300 and answers 10. Commands 2 to 6 answer
    // their own number, 8 and 9 set the command flag on and off, and 10 and -1 reach the player
    // not at all.
    const struct
    {
        int command;
        std::vector<std::string> calls;
        int answer;
    } cases[] = {
        {0, {"Message 516 2 300,300", "Command0"}, 10},
        {1, {"Command1"}, 0},
        {2, {"Command2"}, 2},
        {3, {"Command3"}, 3},
        {4, {"Command4"}, 4},
        {5, {"Command5"}, 5},
        {6, {"Command6"}, 6},
        {7, {"Command7"}, 0},
        {8, {"SetCommandFlag 1"}, 0},
        {9, {"SetCommandFlag 0"}, 0},
        {10, {}, 0},
        {-1, {}, 0},
    };
    auto object = Placed();
    for (const auto& c : cases)
    {
        calls.clear();
        EXPECT_EQ(c.answer, object->ExecutePlayerCommand(c.command)) << c.command;
        EXPECT_EQ(c.calls, calls) << c.command;
    }
}

TEST_F(FlashBridgeTest, ActivationOnceDeactivationEachTime)
{
    auto object = Placed();
    // Activating at 110,60 sends message 6 with 2 and the offset 10,10 from the origin, while
    // deactivating sends it with 0 and 0,0. "Deactivate" is recorded twice, across Activate(false)
    // and DeactivateMovie, and "Activate" once after each activation path.
    object->Activate(true, 110, 60, 1.0f);
    object->ActivateMovie();
    EXPECT_TRUE(object->IsMovieActive());
    object->Activate(false, 100, 50, 1.0f);
    object->DeactivateMovie();
    EXPECT_FALSE(object->IsMovieActive());
    object->ActivateMovie();
    EXPECT_EQ((std::vector<std::string>{"Message 6 2 10,10", "Activate", "Message 6 0 0,0", "Deactivate",
                                        "Deactivate", "Activate"}),
              calls);
}

TEST_F(FlashBridgeTest, LoadingTheMovieOnceUntilItIsUnloaded)
{
    Owner owner("/movies");
    auto object =
        Load("<flash x='10' y='20' width='30' height='40' xlink:href='m.swf'/>", AnnotationTypeFlash, &owner);
    // Clears the calls made by loading the element, so only the movie calls below are compared.
    calls.clear();
    object->LoadMovie(reinterpret_cast<void*>(5));
    // A second LoadMovie while a movie is loaded is ignored, so the host handle stays 5.
    // UnloadMovie sends Command1, and the next load then goes through with handle 6.
    object->LoadMovie(reinterpret_cast<void*>(6));
    EXPECT_EQ(reinterpret_cast<void*>(5), object->GetHostHandle());
    object->UnloadMovie();
    object->LoadMovie(reinterpret_cast<void*>(6));
    EXPECT_EQ(reinterpret_cast<void*>(6), object->GetHostHandle());
    // The rectangle is the object's edges: left 10, top 20, right 10+30 = 40 and bottom 20+40 =
    // 60. The path is the href resolved against the owner folder.
    EXPECT_EQ((std::vector<std::string>{"LoadMovie /movies/m.swf 5 10,20,40,60", "Command1",
                                        "LoadMovie /movies/m.swf 6 10,20,40,60"}),
              calls);
    EXPECT_EQ("/movies/m.swf", Utf8(object->GetHrefFilePath().GetString()));
}

TEST_F(FlashBridgeTest, PenStrokesSmoothedIntoThreePointsOrPassedAsOne)
{
    program.resizable = true; // movie units are page units x zoom
    for (bool smooth : {false, true})
    {
        auto object = Placed();
        // SetSmoothInk acts only for the object's own id; other ids are ignored, as the
        // instance-addressed test shows.
        object->SetSmoothInk(object->GetInstanceId(), smooth);
        calls.clear();
        object->BeginPenStroke(110, 60, L"a", L"b", L"c", L"d", 3, 1.0f);
        object->ContinuePenStroke(120, 60, 3, 1.0f);
        object->ContinuePenStroke(130, 60, 3, 1.0f);
        object->EndPenStroke(140, 60, 3, 1.0f);
        const auto continued = Calls("ContinuePenStroke");
        // With smoothing, each of the two continued points is sent as three calls, giving 6;
        // without it each point is passed on once. Begin and end are never multiplied, and Begin
        // joins its four strings, "a" to "d", into "abcd".
        EXPECT_EQ(smooth ? 6u : 2u, continued.size()) << smooth;
        EXPECT_EQ("BeginPenStroke 10,10 abcd 3", calls.front());
        EXPECT_EQ("EndPenStroke 40,10 3", calls.back());
        if (!smooth)
        {
            EXPECT_EQ((std::vector<std::string>{"ContinuePenStroke 20,10 3", "ContinuePenStroke 30,10 3"}),
                      continued);
        }
    }
}

TEST_F(FlashBridgeTest, WhatMarksTheObjectModified)
{
    using Step = std::function<void(CoAnnotationFlash*)>;
    // Each row makes one call on a fresh object and says whether the object must end up modified.
    // Mouse moves, right clicks, continued strokes, the alternate relay, requests, subscriptions,
    // persistence data and a title for another id leave it unmodified. Clicks, keys, ended
    // strokes, pen messages, the other relays, its own title, zoom and snapshots mark it modified.
    const struct
    {
        const char* what;
        Step step;
        bool modified;
    } cases[] = {
        {"mouse move", [](CoAnnotationFlash* o) { o->MouseMove(0, 1, 1, 1.0f); }, false},
        {"left down", [](CoAnnotationFlash* o) { o->LeftButtonDown(0, 1, 1, 1.0f); }, true},
        {"left up", [](CoAnnotationFlash* o) { o->LeftButtonUp(0, 1, 1, 1.0f); }, true},
        {"right down", [](CoAnnotationFlash* o) { o->RightButtonDown(0, 1, 1); }, false},
        {"key", [](CoAnnotationFlash* o) { o->KeyDown(1, 0); }, true},
        {"char", [](CoAnnotationFlash* o) { o->Char(0, 0, 65); }, true},
        {"pen continue", [](CoAnnotationFlash* o) { o->ContinuePenStroke(1, 1, 0, 1.0f); }, false},
        {"pen end", [](CoAnnotationFlash* o) { o->EndPenStroke(1, 1, 0, 1.0f); }, true},
        {"pen message", [](CoAnnotationFlash* o) { o->SendPenMessage(L"", L"", L"", L"", L"", 0); }, true},
        {"relay", [](CoAnnotationFlash* o) { o->RelayToMovie(L"a", L"b"); }, true},
        {"relay ex", [](CoAnnotationFlash* o) { o->RelayToMovieEx(L"a", L"b"); }, true},
        {"relay alt", [](CoAnnotationFlash* o) { o->RelayToMovieAlt(L"a", L"b"); }, false},
        {"movie request", [](CoAnnotationFlash* o) { o->SetMovieRequest(o->GetInstanceId(), true); }, false},
        {"drop request", [](CoAnnotationFlash* o) { o->RequestDrop(o->GetInstanceId()); }, false},
        {"pen subscription", [](CoAnnotationFlash* o) { o->SubscribePen(o->GetInstanceId()); }, false},
        {"title", [](CoAnnotationFlash* o) { o->SetTitle(o->GetInstanceId(), L"t"); }, true},
        {"title of another", [](CoAnnotationFlash* o) { o->SetTitle(o->GetInstanceId() + 1, L"t"); }, false},
        {"zoom", [](CoAnnotationFlash* o) { o->SendZoomToMovie(o->GetInstanceId()); }, true},
        {"persistence", [](CoAnnotationFlash* o) { o->SetPersistenceData(L"x", L""); }, false},
        {"snapshot",
         [](CoAnnotationFlash* o)
         {
             CAtlString path;
             o->SaveSnapshotImage(0, 0, 1, 1, &path, 1.0f);
         },
         true},
    };
    for (const auto& c : cases)
    {
        auto object = Placed();
        c.step(object);
        EXPECT_EQ(c.modified, object->IsModified()) << c.what;
    }
}

TEST_F(FlashBridgeTest, InstanceAddressedCallsActOnlyOnTheirId)
{
    auto object = Placed();
    // This id is 7 above the object's own, so every call below must ignore it. Nothing may change
    // state, mark the object modified or reach the player.
    const int other = object->GetInstanceId() + 7;
    object->SetSmoothInk(other, true);
    object->SetMovieRequest(other, true);
    object->SendZoomToMovie(other);
    object->ResizeForMovie(other, 10, 10);
    object->RequestDrop(other);
    object->SetTitle(other, L"t");
    object->ShowTitleBar(other, false);
    object->SetMovieInteraction(other, true, false);
    object->ShowSelectionHandles(other, false);
    object->SubscribePen(other);
    EXPECT_FALSE(object->SmoothsInk());
    EXPECT_FALSE(object->HasMovieRequest());
    EXPECT_FALSE(object->AcceptsDrop());
    EXPECT_TRUE(object->GetTitle().IsEmpty());
    EXPECT_TRUE(object->ShowsTitleBar());
    EXPECT_FALSE(object->IsMovieInteractive());
    EXPECT_TRUE(object->TestsMovieHits());
    EXPECT_TRUE(object->ShowsSelectionHandles());
    EXPECT_FALSE(object->IsPenSubscribed());
    EXPECT_FALSE(object->IsModified());
    EXPECT_TRUE(calls.empty());

    const int id = object->GetInstanceId();
    object->SetMovieRequest(id, true);
    EXPECT_TRUE(object->HasMovieRequest());
    // ClearMovieRequest takes no id and clears the request set above.
    object->ClearMovieRequest();
    EXPECT_FALSE(object->HasMovieRequest());
    object->SendZoomToMovie(id);
    // The zoom reaches the player as 100 together with the object's own id.
    EXPECT_EQ((std::vector<std::string>{"SetZoom " + std::to_string(id) + " 100"}), calls);
    object->SubscribePen(id);
    EXPECT_TRUE(object->IsPenSubscribed());
    object->UnsubscribePen(id);
    EXPECT_FALSE(object->IsPenSubscribed());
}

TEST_F(FlashBridgeTest, RepaintAreaUnionAndSiteNotice)
{
    auto object = Placed();
    // The value set through PropTableValue is the id the sink receives with each notice.
    CLongProp id(PropTableValue, 42);
    object->SetProperty(&id);
    // Without a sink the call still succeeds, even with a null rectangle.
    EXPECT_EQ(S_OK, object->InvalidateMovieRect(nullptr)) << "no sink: nobody is told";
    Sink sink;
    CComPtr<IAnnotation4ActiveContent> active;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IAnnotation4ActiveContent, reinterpret_cast<void**>(&active)));
    active->SetActiveContentSink(&sink);

    // The update area is the union of the object's rectangle, starting at 100,50, and the given
    // rectangle in page units. Its right edge is therefore 520 and its bottom 410, giving a width
    // of 420 and a height of 360.
    const RECT outside = {500, 400, 520, 410};
    object->InvalidateMovieRect(&outside);
    VDRectF area = object->GetUpdateArea();
    EXPECT_FLOAT_EQ(100.0f, area.x);
    EXPECT_FLOAT_EQ(50.0f, area.y);
    EXPECT_FLOAT_EQ(420.0f, area.width);
    EXPECT_FLOAT_EQ(360.0f, area.height);

    VDBitmap image(8, 8);
    std::unique_ptr<VDGraphicsContext> context(VDGraphicsContext::FromImage(&image));
    // Rendering resets the update area to a unit area at the origin. The zero-height rectangle
    // from 10 to 30 at y 10 then unions to 0,0 with width 30 and height 10.
    object->Render(context.get(), 0, 0, 1000, 1000, 0, 1.0f);
    area = object->GetUpdateArea();
    EXPECT_FLOAT_EQ(1.0f, area.width) << "a render leaves a unit area";
    const RECT flat = {10, 10, 30, 10};
    object->InvalidateMovieRect(&flat);
    area = object->GetUpdateArea();
    EXPECT_FLOAT_EQ(0.0f, area.x);
    EXPECT_FLOAT_EQ(30.0f, area.width);
    EXPECT_FLOAT_EQ(10.0f, area.height);
    // There is one notice per invalidation made after the sink was set, each carrying id 42.
    EXPECT_EQ((std::vector<int32_t>{42, 42}), sink.ids);

    object->Deactivate();
    object->InvalidateMovieRect(nullptr);
    // After Deactivate, further invalidations notify nobody.
    EXPECT_EQ(2u, sink.ids.size()) << "deactivation drops the sink";
}

TEST_F(FlashBridgeTest, ResizeForTheMovieStaysOnThePage)
{
    // Each row sets whether the player is resizable, an offset moving the object right, the size
    // the movie asks for and the expected rectangle. The new rectangle keeps the old centre at 250
    // plus the offset, 150, and is then pushed back inside the page. A 1000-wide rectangle moves
    // to x 0 and a 400-tall one to y 0. A 400-wide one centred at 650 would end at 850, so it
    // shifts to end at 800.
    const struct
    {
        bool resizable;
        float dx;
        int cx, cy;
        VDRectF rect;
    } cases[] = {
        // Resizable: movie pixels are page units. Centre 250 + dx, 150.
        {true, 0, 100, 60, VDRectF(200, 120, 100, 60)},
        {true, 0, 1000, 100, VDRectF(0, 100, 1000, 100)},
        {true, 0, 700, 400, VDRectF(0, 0, 700, 400)},
        {true, 400, 300, 60, VDRectF(500, 120, 300, 60)},
        {true, 400, 400, 60, VDRectF(400, 120, 400, 60)},
        // Unreadable movie (natural size 0): scale 1 instead of infinity.
        {false, 0, 100, 60, VDRectF(200, 120, 100, 60)},
    };
    for (const auto& c : cases)
    {
        program.resizable = c.resizable;
        auto object = Placed();
        object->Offset(c.dx, 0);
        Sink sink;
        object->SetActiveContentSink(&sink);
        object->ResizeForMovie(object->GetInstanceId(), c.cx, c.cy);
        float x, y, w, h;
        object->GetRect(&x, &y, &w, &h);
        EXPECT_FLOAT_EQ(c.rect.x, x) << c.cx;
        EXPECT_FLOAT_EQ(c.rect.y, y) << c.cx;
        EXPECT_FLOAT_EQ(c.rect.width, w) << c.cx;
        EXPECT_FLOAT_EQ(c.rect.height, h) << c.cx;
        // Each resize sends exactly one frame-change notice and marks the object modified.
        EXPECT_EQ(1u, sink.ids.size());
        EXPECT_TRUE(object->IsModified());
    }
}

TEST_F(FlashBridgeTest, RelaysPassTheirArgumentsOn)
{
    auto object = Placed();
    // RelayToPlayer is recorded as "Relay", and SendPenMessage joins its five strings ahead of the
    // number.
    object->RelayToPlayer(L"get", L"x");
    object->RelayToMovie(L"set", L"\u00e9");
    object->RelayToMovieEx(L"a", L"b");
    object->RelayToMovieAlt(L"c", L"d");
    object->SendPenMessage(L"1", L"2", L"3", L"4", L"5", 9);
    EXPECT_EQ((std::vector<std::string>{"Relay get x", "RelayToMovie set \u00e9", "RelayToMovieEx a b",
                                        "RelayToMovieAlt c d", "SendPenMessage 12345 9"}),
              calls);
}

} // namespace
