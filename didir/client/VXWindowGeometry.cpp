#include "didir/client/VXWindowGeometry.h"

#include <X11/Xlib.h>

#include <mutex>

namespace
{
// Errors of our own requests (an unknown window) are reported through the
// request's status; without this handler Xlib would end the process.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// One display connection per thread; a thread that found no display does
// not try again.
class CThreadDisplay
{
public:
    ~CThreadDisplay()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Display* Get()
    {
        if (!m_tried)
        {
            m_tried = true;
            static std::once_flag once;
            std::call_once(once, [] { XSetErrorHandler(IgnoreXError); });
            m_display = XOpenDisplay(nullptr);
        }
        return m_display;
    }

private:
    Display* m_display = nullptr;
    bool m_tried = false;
};

class CXWindowGeometry : public IVXWindowGeometry
{
public:
    bool GetWindowScreenRect(uint32_t window, int rect[4]) override
    {
        thread_local CThreadDisplay display;
        Display* d = display.Get();
        if (!d || window == 0)
            return false;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, Window(window), &attributes))
            return false;
        // Without the translation the position relative to the parent stands.
        int x = attributes.x;
        int y = attributes.y;
        Window child = 0;
        if (!XTranslateCoordinates(d, Window(window), attributes.root, -attributes.border_width,
                                   -attributes.border_width, &x, &y, &child))
        {
            x = attributes.x;
            y = attributes.y;
        }
        rect[0] = x;
        rect[1] = y;
        rect[2] = x + attributes.width;
        rect[3] = y + attributes.height;
        return true;
    }
};
} // namespace

IVXWindowGeometry* VXGetXWindowGeometry()
{
    static CXWindowGeometry geometry;
    return &geometry;
}
