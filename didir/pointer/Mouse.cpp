#include "didir/pointer/Mouse.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xinerama.h>

#include <cstdlib>
#include <unistd.h>

namespace
{

// The GUI's X connection; null without an X11 platform.
Display* GuiDisplay()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

} // namespace

QMyMouseEvent::QMyMouseEvent(uint32_t action, uint32_t button, bool mapped, int32_t x, int32_t y,
                             int32_t steps)
    : QEvent(QEvent::Type(kType)), m_nAction(action), m_nButton(button), m_bMapped(mapped), m_nX(x), m_nY(y),
      m_nSteps(steps)
{
}

QMyMouseEvent::~QMyMouseEvent() = default;

CMouse::CMouse(DisplaySource displaySource) : QObject(nullptr), m_displaySource(std::move(displaySource)) {}

CMouse::~CMouse() = default;

unsigned CMouse::XButton(uint32_t button, bool mapped)
{
    if (mapped)
        button = MapButton(button);
    switch (button)
    {
    case 1:
        return 3;
    case 2:
        return 2;
    default:
        return 1;
    }
}

void CMouse::Post(uint32_t action, uint32_t button, bool mapped, int32_t x, int32_t y, int32_t steps)
{
    QCoreApplication::postEvent(this, new QMyMouseEvent(action, button, mapped, x, y, steps));
}

void CMouse::ButtonDown(uint32_t button, bool mapped)
{
    Post(0, button, mapped, 0, 0, 0);
}

void CMouse::MoveBy(int32_t dx, int32_t dy)
{
    Post(1, 0, false, dx, dy, 0);
}

void CMouse::ButtonUp(uint32_t button, bool mapped)
{
    Post(2, button, mapped, 0, 0, 0);
}

void CMouse::Click(uint32_t button, bool mapped)
{
    Post(3, button, mapped, 0, 0, 0);
}

void CMouse::Wheel(int32_t steps)
{
    Post(4, 0, false, 0, 0, steps);
}

void CMouse::MoveToButtonDown(uint32_t button, int32_t x, int32_t y, bool mapped)
{
    Post(5, button, mapped, x, y, 0);
}

void CMouse::MoveTo(int32_t x, int32_t y)
{
    Post(6, 0, false, x, y, 0);
}

void CMouse::ButtonUpAt(uint32_t button, int32_t x, int32_t y, bool mapped)
{
    Post(7, button, mapped, x, y, 0);
}

bool CMouse::EnsureDisplay()
{
    if (m_pDisplay)
        return true;
    Display* display = m_displaySource ? m_displaySource() : GuiDisplay();
    if (!display)
        return false;
    m_pDisplay = display;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    m_bXTest = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    if (XineramaQueryExtension(display, &eventBase, &errorBase))
        m_bXinerama = XineramaIsActive(display);
    if (m_nScreen < 0)
        m_nScreen = DefaultScreen(display);
    return true;
}

void CMouse::Press(unsigned xButton, bool down)
{
    if (m_bXTest)
        XTestFakeButtonEvent(m_pDisplay, xButton, down ? True : False, 0);
    XFlush(m_pDisplay);
}

void CMouse::Warp(int32_t x, int32_t y)
{
    int screen = m_bXinerama ? DefaultScreen(m_pDisplay) : m_nScreen;
    // A screen the display does not have would index past its screen list.
    if (screen < 0 || screen >= ScreenCount(m_pDisplay))
        screen = DefaultScreen(m_pDisplay);
    XWarpPointer(m_pDisplay, None, XRootWindow(m_pDisplay, screen), 0, 0, 0, 0, x, y);
    XFlush(m_pDisplay);
}

bool CMouse::event(QEvent* e)
{
    if (e->type() != QEvent::Type(QMyMouseEvent::kType))
        return QObject::event(e);
    const auto* action = static_cast<const QMyMouseEvent*>(e);
    if (!EnsureDisplay())
        return true;
    const unsigned xButton = XButton(action->m_nButton, action->m_bMapped);
    switch (action->m_nAction)
    {
    case 0:
        Press(xButton, true);
        break;
    case 1:
        if (m_bXTest)
            XTestFakeRelativeMotionEvent(m_pDisplay, action->m_nX, action->m_nY, 0);
        else
            XWarpPointer(m_pDisplay, None, None, 0, 0, 0, 0, action->m_nX, action->m_nY);
        XFlush(m_pDisplay);
        break;
    case 2:
    case 7:
        Press(xButton, false);
        break;
    case 3:
        usleep(1000);
        Press(xButton, true);
        Press(xButton, false);
        break;
    case 4:
    {
        if (action->m_nSteps == 0)
            break;
        const unsigned wheelButton = action->m_nSteps > 0 ? 4 : 5;
        if (m_bXTest)
        {
            for (int32_t i = 0; i < std::abs(action->m_nSteps); ++i)
            {
                XTestFakeButtonEvent(m_pDisplay, wheelButton, True, 0);
                XTestFakeButtonEvent(m_pDisplay, wheelButton, False, 0);
            }
        }
        XFlush(m_pDisplay);
        break;
    }
    case 5:
        Warp(action->m_nX, action->m_nY);
        Press(xButton, true);
        break;
    case 6:
        Warp(action->m_nX, action->m_nY);
        break;
    default:
        break;
    }
    return true;
}
