// Pointer injection against real X servers: the one of xvfb-run (with the
// X test extension) through the GUI's own connection, and an Xvfb started
// here without it.
#include "didir/pointer/Mouse.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A second connection with a window over the whole screen that records
// the button events it receives.
class Observer
{
public:
    explicit Observer(const char* displayName)
    {
        // A server just started may take a moment to accept connections.
        for (int attempt = 0; attempt < 40 && !m_display; ++attempt)
        {
            m_display = XOpenDisplay(displayName);
            if (!m_display)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
        m_window =
            XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0, DisplayWidth(m_display, screen),
                          DisplayHeight(m_display, screen), 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        for (;;)
        {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == MapNotify)
                break;
        }
    }
    ~Observer()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }
    Display* display() const { return m_display; }

    // Button events ("+3", "-3") that arrive within timeoutMs.
    std::vector<std::string> Buttons(int timeoutMs = 300)
    {
        std::vector<std::string> out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            QCoreApplication::processEvents();
            while (XPending(m_display))
            {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == ButtonPress || e.type == ButtonRelease)
                    out.push_back((e.type == ButtonPress ? "+" : "-") + std::to_string(e.xbutton.button));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return out;
    }
    std::pair<int, int> Pointer()
    {
        Window root, child;
        int x = 0, y = 0, wx, wy;
        unsigned mask;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};

// Delivers the posted actions and waits until the server has handled the
// requests they made (by default on the GUI's own connection).
void Deliver(Display* display = nullptr)
{
    for (int i = 0; i < 5; ++i)
    {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!display)
    {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        display = x11 ? x11->display() : nullptr;
    }
    if (display)
        XSync(display, False);
}

// An Xvfb of our own, without the X test extension, on a display number
// of its own (another is tried when that one is taken).
class PlainXvfb
{
public:
    // Without XTEST unless asked; `xinerama` turns that extension on.
    explicit PlainXvfb(bool xinerama = false)
    {
        for (int attempt = 0; attempt < 6 && m_name.empty(); ++attempt)
        {
            const std::string name = ":" + std::to_string(400 + (getpid() * 7 + attempt * 37) % 500);
            m_pid = fork();
            if (m_pid == 0)
            {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                if (xinerama)
                    execlp("Xvfb", "Xvfb", name.c_str(), "+xinerama", "-screen", "0", "640x480x24",
                           "-nolisten", "tcp", static_cast<char*>(nullptr));
                else
                    execlp("Xvfb", "Xvfb", name.c_str(), "-extension", "XTEST", "-screen", "0", "640x480x24",
                           "-nolisten", "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            // Ready once a client can connect; a server that exits lost the
            // display number to another.
            for (int wait = 0; wait < 200; ++wait)
            {
                if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                {
                    m_pid = -1;
                    break;
                }
                if (Display* probe = XOpenDisplay(name.c_str()))
                {
                    XCloseDisplay(probe);
                    m_name = name;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (m_name.empty() && m_pid > 0)
            {
                kill(m_pid, SIGTERM);
                waitpid(m_pid, nullptr, 0);
                m_pid = -1;
            }
        }
    }
    ~PlainXvfb()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
};

class PointerX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under xvfb-run with the x11 label";
        ASSERT_TRUE(observer.ok());
    }
    Observer observer{nullptr};
    CMouse mouse;
};

} // namespace

TEST_F(PointerX11Test, ButtonsAndWheel)
{
    struct Case
    {
        const char* name;
        std::function<void(CMouse&)> act;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"wheel as the first action", [](CMouse& m) { m.Wheel(3); }, {"+4", "-4", "+4", "-4", "+4", "-4"}},
        {"right", [](CMouse& m) { m.ButtonDown(1, false), m.ButtonUp(1, false); }, {"+3", "-3"}},
        {"left", [](CMouse& m) { m.ButtonDown(0, true), m.ButtonUp(0, true); }, {"+1", "-1"}},
        {"other codes act as left",
         [](CMouse& m) { m.ButtonDown(7, false), m.ButtonUp(7, false); },
         {"+1", "-1"}},
        {"middle click", [](CMouse& m) { m.Click(2, true); }, {"+2", "-2"}},
        {"wheel down", [](CMouse& m) { m.Wheel(-2); }, {"+5", "-5", "+5", "-5"}},
        {"no steps", [](CMouse& m) { m.Wheel(0); }, {}},
    };
    for (const Case& c : cases)
    {
        c.act(mouse);
        Deliver();
        EXPECT_EQ(observer.Buttons(), c.events) << c.name;
    }
    EXPECT_TRUE(mouse.HasXTest());
}

TEST_F(PointerX11Test, Moves)
{
    mouse.MoveTo(100, 200);
    Deliver();
    EXPECT_EQ(observer.Pointer(), std::make_pair(100, 200));
    mouse.MoveBy(5, -3);
    Deliver();
    EXPECT_EQ(observer.Pointer(), std::make_pair(105, 197));
    mouse.m_nScreen = 7; // a screen the display lacks: the default one
    mouse.MoveTo(20, 30);
    Deliver();
    EXPECT_EQ(observer.Pointer(), std::make_pair(20, 30));
    mouse.MoveToButtonDown(1, 50, 60, false);
    mouse.ButtonUpAt(1, 10, 10, false); // releases without moving
    Deliver();
    EXPECT_EQ(observer.Pointer(), std::make_pair(50, 60));
    EXPECT_EQ(observer.Buttons(), (std::vector<std::string>{"+3", "-3"}));
}

TEST_F(PointerX11Test, WorkerThreadCallsRunInOrder)
{
    mouse.MoveTo(0, 0);
    Deliver();
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 100; ++i)
                mouse.MoveBy(1, 2);
            mouse.MoveTo(300, 300);
            mouse.MoveBy(-7, 4);
        });
    worker.join();
    Deliver();
    EXPECT_EQ(observer.Pointer(), std::make_pair(293, 304));
}

TEST(PointerPlainXTest, FallbackWithoutXTest)
{
    PlainXvfb server;
    ASSERT_FALSE(server.name().empty());
    Observer observer(server.name().c_str());
    ASSERT_TRUE(observer.ok());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    {
        CMouse mouse([display] { return display; });
        mouse.MoveTo(100, 100);
        mouse.MoveBy(5, -3); // warps relative to where the pointer is
        mouse.ButtonDown(0, false);
        mouse.Wheel(2);
        mouse.ButtonUp(0, false);
        Deliver(display);
        EXPECT_FALSE(mouse.HasXTest());
        EXPECT_EQ(observer.Pointer(), std::make_pair(105, 97));
        EXPECT_TRUE(observer.Buttons().empty());
    }
    XCloseDisplay(display);
}

TEST(PointerPlainXTest, AbsoluteMoveWithXinerama)
{
    PlainXvfb server(true);
    ASSERT_FALSE(server.name().empty());
    Observer observer(server.name().c_str());
    ASSERT_TRUE(observer.ok());
    Display* display = XOpenDisplay(server.name().c_str());
    ASSERT_NE(display, nullptr);
    {
        CMouse mouse([display] { return display; });
        mouse.m_nScreen = 5; // not used while Xinerama is active
        mouse.MoveTo(100, 200);
        Deliver(display);
        EXPECT_TRUE(mouse.HasXinerama());
        EXPECT_TRUE(mouse.HasXTest());
        EXPECT_EQ(observer.Pointer(), std::make_pair(100, 200));
    }
    XCloseDisplay(display);
}
