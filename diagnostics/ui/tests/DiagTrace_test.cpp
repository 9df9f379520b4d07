// The trace window against the stand-in board service: the service's
// contacts reach the window through the client and the event bridge, and
// the marks and lines show where the board-to-window mapping puts them; the
// keys clear the trace or close the window and end the trace.
#include "diagnostics/ui/tests/TraceTestSupport.h"

#include <climits>

using namespace vxdiag;

using namespace tracetest;

namespace
{

class TraceWindowTest : public TraceFixture
{
};

struct MappingCase
{
    const char* name;
    int board;
    QPoint contact;    // board units
    QPoint pixel;      // where the mark's centre lands
    QRect range;       // left, top, width, height in use
    QSize markHalf;    // board units
    QPoint topEdgeDot; // a pixel on the mark's top edge
};

// A down event leaves the outline of a red square of about 6 x 6 pixels
// around the mapped point, and nothing else.
TEST_F(TraceWindowTest, DownMarksLandWhereTheRangeMapsThem)
{
    const MappingCase cases[] = {
        {"full range", 1, {2048, 2048}, {512, 384}, {0, 0, 4096, 4096}, {12, 16}, {512, 381}},
        {"zero range counts as 0..4096",
         2,
         {2048, 2048},
         {512, 384},
         {0, 0, 4096, 4096},
         {12, 16},
         {512, 381}},
        {"origin and extent", 3, {2500, 2024}, {500, 384}, {2000, 1000, 1024, 2048}, {3, 8}, {500, 381}},
    };
    for (const MappingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        CVXDiagTrace* trace = Open(c.board, QSize(1024, 768));
        ASSERT_NE(trace->GetTraceImage(), nullptr);
        EXPECT_EQ(trace->GetCoordinateRange(), c.range);
        EXPECT_EQ(QSize(trace->GetMarkHalfWidth(), trace->GetMarkHalfHeight()), c.markHalf);
        Contact(c.contact.x(), c.contact.y(), 1);
        const QImage image = PaintedOnce(trace, c.topEdgeDot);
        EXPECT_GT(Count(image, Around(c.pixel.x(), c.pixel.y(), 5), Colour::Red), 10);
        EXPECT_EQ(Classify(image.pixelColor(c.pixel)), Colour::White) << "an outline, not filled";
        EXPECT_EQ(CountMarkedOutside(image, Around(c.pixel.x(), c.pixel.y(), 6)), 0);
        EXPECT_EQ(trace->GetLastPoint(), c.contact);
        trace->close();
    }
}

// The window opens at the board's screen point and starts the trace with
// its window id.
TEST_F(TraceWindowTest, OpensAtTheBoardAndStartsTheTrace)
{
    m_workbench->SetCurrentDidir(1);
    CVXDiagTrace* trace = new CVXDiagTrace(m_workbench);
    m_traces.push_back(trace);
    EXPECT_EQ(trace->pos(), QPoint(20, 30));
    EXPECT_EQ(trace->windowTitle(), QStringLiteral("Trace - Veltra Didir Diagnostics"));
    EXPECT_TRUE(trace->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(m_service->WaitForMessage(DidirMsgStartTrace, 300).empty()) << "not before it is shown";
    trace->resize(400, 300);
    trace->show();
    const std::string started = m_service->WaitForMessage(DidirMsgStartTrace);
    ASSERT_FALSE(started.empty());
    EXPECT_NE(started.find(didirtest::Format("\"payload\": \"%08x\"", unsigned(trace->winId()))),
              std::string::npos)
        << started;
    trace->resize(500, 300);
    WaitGui([trace] { return trace->GetTraceImage() && trace->GetTraceImage()->width() == 500; });
    EXPECT_TRUE(m_service->WaitForMessage(DidirMsgStartTrace, 300).empty()) << "started once";
}

// A move draws a line in the tool's colour and width from the last point
// and marks both ends; the board chosen later in the main window changes
// nothing of the mapping.
TEST_F(TraceWindowTest, MovesDrawToolColouredLinesBetweenMarks)
{
    CVXDiagTrace* trace = Open(1, QSize(1024, 768));
    m_workbench->SetCurrentDidir(3);
    Tool(1, 0xFF0000, 40); // blue, 40 board units (10 x 7.5 pixels)
    Contact(1024, 1024, 1);
    Contact(3072, 3072, 2);
    const QImage image = PaintedOnce(trace, {512, 384});
    EXPECT_EQ(Classify(image.pixelColor(512, 384)), Colour::Blue);
    EXPECT_GT(Count(image, Around(640, 480, 2), Colour::Blue), 20);
    EXPECT_GT(Count(image, Around(256, 192, 5), Colour::Red), 10) << "start marked";
    EXPECT_GT(Count(image, Around(768, 576, 5), Colour::Red), 10) << "end marked";
    EXPECT_EQ(Classify(image.pixelColor(512, 600)), Colour::White);
    EXPECT_EQ(Classify(image.pixelColor(700, 300)), Colour::White);
    EXPECT_EQ(trace->GetLastPoint(), QPoint(3072, 3072));
    SaveScreenshot(*trace, "diagnostics_trace.png");
}

// Before any down event a move starts at board point (0, 0) in black, width
// 1; Delete and C empty the window but keep the last point, so the next line
// starts where the last one ended.
TEST_F(TraceWindowTest, ClearKeysEmptyTheWindowAndKeepTheLastPoint)
{
    for (int key : {int(Qt::Key_Delete), int(Qt::Key_C)})
    {
        SCOPED_TRACE(key);
        CVXDiagTrace* trace = Open(1, QSize(1024, 768));
        ASSERT_TRUE(Activate(trace));
        Contact(2048, 2048, 2);
        QImage image = PaintedOnce(trace, {256, 192});
        EXPECT_EQ(Classify(image.pixelColor(256, 192)), Colour::Grey) << "thin black line";
        EXPECT_GT(Count(image, Around(0, 0, 4), Colour::Red), 3) << "start (0, 0) marked";
        Type(trace, key);
        image = trace->grab().toImage();
        EXPECT_EQ(CountMarkedOutside(image, QRect()), 0);
        Contact(2048, 0, 2);
        image = PaintedOnce(trace, {512, 192});
        EXPECT_EQ(Classify(image.pixelColor(512, 192)), Colour::Grey);
        EXPECT_EQ(Classify(image.pixelColor(256, 192)), Colour::White) << "the cleared line stays gone";
        trace->close();
    }
}

// Escape, Return and the keypad's Enter close the window, which ends the
// trace with the service and deletes itself.
TEST_F(TraceWindowTest, CloseKeysEndTheTrace)
{
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {{Qt::Key_Escape, Qt::NoModifier},
                {Qt::Key_Return, Qt::NoModifier},
                {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.key);
        QPointer<CVXDiagTrace> trace = Open(1, QSize(300, 200));
        ASSERT_FALSE(m_service->WaitForMessage(DidirMsgStartTrace).empty());
        ASSERT_TRUE(Activate(trace));
        EXPECT_TRUE(m_service->WaitForMessage(DidirMsgStopTrace, 200).empty());
        Type(trace, k.key, k.modifiers);
        EXPECT_FALSE(m_service->WaitForMessage(DidirMsgStopTrace).empty());
        EXPECT_TRUE(WaitGui(
            [&]
            {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return trace.isNull();
            }));
        EXPECT_TRUE(m_service->WaitForMessage(DidirMsgStopTrace, 300).empty()) << "ended once";
    }
}

// A window destroyed without closing (its owner went) still ends the trace.
TEST_F(TraceWindowTest, DestroyedWindowEndsTheTrace)
{
    CVXDiagTrace* trace = Open(1, QSize(300, 200));
    ASSERT_FALSE(m_service->WaitForMessage(DidirMsgStartTrace).empty());
    m_traces.clear();
    delete trace;
    EXPECT_FALSE(m_service->WaitForMessage(DidirMsgStopTrace).empty());
    EXPECT_TRUE(m_service->WaitForMessage(DidirMsgStopTrace, 300).empty());
}

// Points far outside the range (any 32-bit value may come from the wire)
// draw nothing in the window's interior and overflow nothing.
TEST_F(TraceWindowTest, FarOffPointsAreHarmless)
{
    CVXDiagTrace* trace = Open(1, QSize(320, 240));
    Tool(1, 0x00FF00, 4);
    Contact(INT_MAX, INT_MIN, 1);
    Contact(INT_MIN, INT_MAX, 2);
    Contact(INT_MIN, INT_MIN, 2);
    Contact(2048, 2048, 1);
    const QImage image = PaintedOnce(trace, {160, 117});
    EXPECT_GT(Count(image, Around(160, 120, 4), Colour::Red), 5);
    EXPECT_EQ(trace->GetLastPoint(), QPoint(2048, 2048));
}

// A window the workbench outlives by nothing: when the workbench goes first
// the window closes without reaching the gone facades.
TEST_F(TraceWindowTest, WorkbenchGoingFirstClosesTheWindow)
{
    QPointer<CVXDiagTrace> trace = Open(1, QSize(300, 200));
    m_main.reset();
    EXPECT_TRUE(WaitGui(
        [&]
        {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return trace.isNull();
        }));
}

} // namespace
