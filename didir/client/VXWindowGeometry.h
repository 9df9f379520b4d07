// Where a top-level X window lies on the screen, behind a small interface so
// tests can substitute it. The X implementation keeps one display connection
// per thread (opened on first use, closed when the thread ends) instead of
// opening one for every contact message, and reuses a window's position until
// the window reports a change (at most 200 ms).
#pragma once

#include <cstdint>

class IVXWindowGeometry
{
public:
    virtual ~IVXWindowGeometry() = default;
    // The window's outer rectangle in root coordinates (left, top, right,
    // bottom); false without a display or for an unknown window.
    virtual bool GetWindowScreenRect(uint32_t window, int rect[4]) = 0;
};

// The process-wide X implementation.
IVXWindowGeometry* VXGetXWindowGeometry();
