// A window handle: one 32-bit X11 window id; 0 stands for no window.
#pragma once

#include <cstdint>

class CVXTraceRequest
{
public:
    CVXTraceRequest() = default;
    // A Qt WId (64-bit on this platform) narrows to the 32-bit X id.
    explicit CVXTraceRequest(uint64_t window) : m_window(uint32_t(window)) {}

    void Set(uint64_t window) { m_window = uint32_t(window); }
    void Clear() { m_window = 0; }
    bool IsEmpty() const { return m_window == 0; }
    uint32_t GetWindow() const { return m_window; }

    bool operator==(const CVXTraceRequest& other) const { return m_window == other.m_window; }
    bool operator!=(const CVXTraceRequest& other) const { return m_window != other.m_window; }

private:
    uint32_t m_window = 0;
};
