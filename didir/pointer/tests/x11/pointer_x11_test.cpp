// Pointer injection against real X servers: the x11 label's (with the
// X test extension) through the GUI's own connection, and an Xvfb started
// here without it.
#include "didir/pointer/Mouse.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <qguiapplication_platform.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cerrno>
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

// An Xvfb of our own, without the X test extension, on the display number
// the server takes itself (-displayfd writes it once the server listens):
// no other server on the machine, another suite's included, can have it.
class PlainXvfb
{
public:
    // Without XTEST unless asked; `xinerama` turns that extension on.
    explicit PlainXvfb(bool xinerama = false)
    {
        int number[2];
        if (pipe2(number, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            dup2(number[1], 3);
            if (xinerama)
                execlp("Xvfb", "Xvfb", "-displayfd", "3", "+xinerama", "-screen", "0", "640x480x24",
                       "-nolisten", "tcp", static_cast<char*>(nullptr));
            else
                execlp("Xvfb", "Xvfb", "-displayfd", "3", "-extension", "XTEST", "-screen", "0", "640x480x24",
                       "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(number[1]);
        // The number and its line end; the pipe's end without them is a
        // server that did not start.
        std::string digits;
        char c = 0;
        for (;;)
        {
            const ssize_t got = read(number[0], &c, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != 1 || c == '\n')
                break;
            digits += c;
        }
        close(number[0]);
        if (m_pid > 0 && c == '\n' && !digits.empty())
            m_name = ":" + digits;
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
        ASSERT_EQ(QGuiApplication::platformName(), "xcb")
            << "run with the x11 label (on an X server of its own)";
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
