// The trace window on a real X server (the x11 label's): shown full screen as the
// workbench shows it, it starts the trace with its X window id, draws the
// service's contacts where the mapping puts them on the screen, and Escape
// ends the trace. Saved as PNG for a person to look at.
#include "diagnostics/ui/tests/TraceTestSupport.h"

#include <QScreen>
#include <QWindow>

using namespace vxdiag;

using namespace tracetest;

namespace
{

class TraceOnX11 : public TraceFixture
{
};

TEST_F(TraceOnX11, FullScreenTraceEndsWithEscape)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_workbench->SetCurrentDidir(1);
    QPointer<CVXDiagTrace> trace = new CVXDiagTrace(m_workbench);
    m_traces.push_back(trace);
    trace->ShowFullScreen();
    ASSERT_TRUE(WaitGui([&] { return trace->windowHandle() && trace->windowHandle()->isExposed(); }));
    const QSize screen = trace->screen()->geometry().size();
    ASSERT_TRUE(
        WaitGui([&] { return trace->GetTraceImage() && trace->GetTraceImage()->size() == trace->size(); }));

    const std::string started = m_service->WaitForMessage(DidirMsgStartTrace);
    ASSERT_FALSE(started.empty());
    EXPECT_NE(started.find(didirtest::Format("\"payload\": \"%08x\"", unsigned(trace->winId()))),
              std::string::npos)
        << started;

    // The window covers the screen (no window manager runs here), and the
    // board's centre lands on its centre.
    const QSize size = trace->size();
    EXPECT_TRUE(trace->isFullScreen());
    EXPECT_EQ(size, screen);
    Tool(1, 0xFF0000, 60);
    Contact(1024, 2048, 1);
    Contact(3072, 2048, 2);
    const QPoint centre(size.width() / 2, size.height() / 2);
    const QImage image = PaintedOnce(trace, centre);
    EXPECT_EQ(Classify(image.pixelColor(centre)), Colour::Blue);
    EXPECT_GT(Count(image, Around(size.width() / 4, centre.y(), 5), Colour::Red), 5);
    EXPECT_GT(Count(image, Around(size.width() * 3 / 4, centre.y(), 5), Colour::Red), 5);
    EXPECT_EQ(Classify(image.pixelColor(centre.x(), size.height() / 4)), Colour::White);
    SaveScreenshot(*trace, "diagnostics_trace_x11.png");

    ASSERT_TRUE(Activate(trace));
    Type(trace, Qt::Key_Escape);
    EXPECT_FALSE(m_service->WaitForMessage(DidirMsgStopTrace).empty());
    EXPECT_TRUE(WaitGui(
        [&]
        {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return trace.isNull();
        }));
}

} // namespace
