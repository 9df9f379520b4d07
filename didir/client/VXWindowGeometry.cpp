#include "didir/client/VXWindowGeometry.h"

#include <X11/Xlib.h>

#include <chrono>
#include <map>
#include <mutex>

namespace
{
// A position read from the server is reused until the window reports a
// change (configure, reparent, map, unmap, destroy: window managers send a
// synthetic configure notification when they move a frame) and for at most
// this long, so even an unreported move of an ancestor is seen soon.
constexpr int64_t MaxAgeNs = 200 * 1000000LL;
// The connection is read for change reports at most this often: a flood of
// contact messages costs no system call each.
constexpr int64_t EventCheckNs = 2 * 1000000LL;
constexpr size_t MaxCachedWindows = 32;

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

    bool GetRect(Window window, int rect[4])
    {
        Display* d = Get();
        if (!d || window == 0)
            return false;
        const int64_t now = NowNs();
        if (now - m_checkedNs >= EventCheckNs)
        {
            m_checkedNs = now;
            DropChanged(d);
        }
        auto it = m_cache.find(window);
        if (it != m_cache.end() && now - it->second.readNs < MaxAgeNs)
        {
            for (int i = 0; i < 4; ++i)
                rect[i] = it->second.rect[i];
            return true;
        }
        if (it == m_cache.end())
        {
            if (m_cache.size() >= MaxCachedWindows)
                m_cache.clear();
            // Watch before reading, so a change after the read is not missed.
            XSelectInput(d, window, StructureNotifyMask);
        }
        Entry entry;
        if (!Read(d, window, entry.rect))
        {
            m_cache.erase(window);
            return false;
        }
        entry.readNs = now;
        m_cache[window] = entry;
        for (int i = 0; i < 4; ++i)
            rect[i] = entry.rect[i];
        return true;
    }

private:
    struct Entry
    {
        int rect[4];
        int64_t readNs;
    };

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

    // Forgets windows that reported a change; never blocks.
    void DropChanged(Display* d)
    {
        while (XEventsQueued(d, QueuedAfterReading) > 0)
        {
            XEvent event;
            XNextEvent(d, &event);
            switch (event.type)
            {
            case ConfigureNotify:
            case ReparentNotify:
            case MapNotify:
            case UnmapNotify:
            case GravityNotify:
            case DestroyNotify:
                m_cache.erase(event.xany.window);
                break;
            default:
                break;
            }
        }
    }

    static bool Read(Display* d, Window window, int rect[4])
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, window, &attributes))
            return false;
        // Without the translation the position relative to the parent stands.
        int x = attributes.x;
        int y = attributes.y;
        Window child = 0;
        if (!XTranslateCoordinates(d, window, attributes.root, -attributes.border_width,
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

    Display* m_display = nullptr;
    bool m_tried = false;
    int64_t m_checkedNs = 0;
    std::map<Window, Entry> m_cache;
};

class CXWindowGeometry : public IVXWindowGeometry
{
public:
    bool GetWindowScreenRect(uint32_t window, int rect[4]) override
    {
        thread_local CThreadDisplay display;
        return display.GetRect(Window(window), rect);
    }
};
} // namespace

IVXWindowGeometry* VXGetXWindowGeometry()
{
    static CXWindowGeometry geometry;
    return &geometry;
}
