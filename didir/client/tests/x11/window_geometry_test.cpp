// Contact coordinates against a real X server (Xvfb): a window mapped at a
// known place turns screen coordinates into window-relative ones.
#include "../ClientTestSupport.h"

#include "didir/client/VXWindowGeometry.h"
#include "didir/protocol/DidirMessageIds.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <gtest/gtest.h>

#include <thread>

using namespace ipc;
using namespace didirtest;

namespace
{
// Each test gets its own X connection, a 400x300 window mapped at screen position (150,120) and a
// fresh client reporting to m_recorder; tests skip without a private network or a DISPLAY.
class ClientWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!ipctest::EnterPrivateNetwork(&why))
            GTEST_SKIP() << why;
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run with the x11 label)";
        // The x11 label's server was started for this run: one that does
        // not answer fails the test.
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            GTEST_FAIL() << "the X server of DISPLAY " << getenv("DISPLAY") << " does not answer";
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True; // placed exactly, whatever manages windows
        m_window =
            XCreateWindow(m_display, DefaultRootWindow(m_display), 150, 120, 400, 300, 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        XMapWindow(m_display, m_window);
        // Waits until the server has created and mapped the window, so its geometry is settled
        // before any test queries it.
        XSync(m_display, False);
        VXSDKWaits waits = ShortWaits();
        waits.DiscoveryTimeoutMs = 30;
        CVXSDKInternal::SetWaits(waits);
        m_client.reset(new CVXSDKInternal(DidirClientId));
        m_recorder.m_client = m_client.get();
        m_client->SetEventHandler(&m_recorder);
    }
    void TearDown() override
    {
        m_client.reset();
        // A skipped or failed SetUp may leave no display open, and then no window exists either.
        if (m_display)
        {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    // Serializes an int message with the given id and hands its bytes straight to the client's
    // incoming path, as if the service had sent them.
    void Feed(std::vector<int32_t> values, int32_t id)
    {
        CObjectPtr<MessageIntf> message(new CVariableIntMessage(id, std::move(values)));
        CObjectPtr<MessageBufferIntf> body;
        message->Serialize(body);
        m_client->OnIncomingMessage(body);
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    Recorder m_recorder;
    std::unique_ptr<CVXSDKInternal> m_client;
};
} // namespace

TEST_F(ClientWindows, TheWindowsScreenRectangleIsFound)
{
    int rect[4] = {};
    ASSERT_TRUE(m_client->GetWindowScreenRect(CVXTraceRequest(m_window), rect));
    // The rectangle is left, top, right, bottom: 150+400 gives 550 and 120+300 gives 420.
    EXPECT_EQ(rect[0], 150);
    EXPECT_EQ(rect[1], 120);
    EXPECT_EQ(rect[2], 550);
    EXPECT_EQ(rect[3], 420);
    EXPECT_FALSE(m_client->GetWindowScreenRect(CVXTraceRequest(0x7FFFFF), rect)); // no such window
}

TEST_F(ClientWindows, ProjectedContactsArriveWindowRelative)
{
    m_client->AttachWindow(CVXTraceRequest(m_window), true);
    // Screen point (500,300) minus the window origin (150,120) gives (350,180); 7 and 8 pass
    // through, and the last value 2 makes it a move.
    Feed({500, 300, 7, 8, 2}, DidirMsgContactProjected);
    EXPECT_EQ(m_recorder.Lines(), std::vector<std::string>{"OnXYMove(350,180,7,8)"});
}

TEST_F(ClientWindows, TheWindowOfMessage118IsTheSecondaryWindowOnlyDuringTheCallback)
{
    // The sixth value names the window; (160,130) becomes (10,10) relative to it, and the fifth
    // value 1 makes it a down.
    Feed({160, 130, 1, 2, 1, int32_t(m_window)}, DidirMsgContactWindow);
    EXPECT_EQ(m_recorder.Lines(),
              std::vector<std::string>{Format("OnXYDown(10,10,1,2) sec=%u", unsigned(m_window))});
    EXPECT_TRUE(m_client->GetSecondaryWindow().IsEmpty());
}

TEST_F(ClientWindows, WithoutADisplayCoordinatesPassUnchanged)
{
    m_client->AttachWindow(CVXTraceRequest(m_window), true);
    // Saved so it can be restored afterwards; an unset DISPLAY is kept as an empty string.
    const std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    // A thread of its own: the display connection is kept per thread.
    std::thread([&] { Feed({500, 300, 7, 8, 3}, DidirMsgContactProjected); }).join();
    setenv("DISPLAY", display.c_str(), 1);
    // With no display the screen point (500,300) reaches the handler unchanged, and the last value
    // 3 makes it an up.
    EXPECT_EQ(m_recorder.Lines(), std::vector<std::string>{"OnXYUp(500,300,7,8)"});
}
