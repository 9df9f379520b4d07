/*
 * Keeps the log mask and the stopped flag, and forwards each mask to be sent through the callback.
 * An empty callback sends nothing.
 */
#include "diagnostics/core/LoggingState.h"

namespace vxdiag
{

void CLoggingState::SetBit(int bit, bool on)
{
    // While stopped the mask still changes but is not sent.
    m_mask = on ? (m_mask | bit) : (m_mask & ~bit);
    if (!m_stopped && m_send)
        m_send(m_mask);
}

void CLoggingState::EnsureBit(int bit)
{
    m_mask |= bit;
    if (m_send)
        m_send(m_mask);
}

void CLoggingState::ClearBitAndSend(int bit)
{
    m_mask &= ~bit;
    if (m_send)
        m_send(m_mask);
}

void CLoggingState::Toggle()
{
    if (!m_stopped)
    {
        m_stopped = true;
        // The mask is kept, so a start restores the bits. For example, 0x6 stopped and then
        // started sends 0x7.
        if (m_send)
            m_send(0);
        return;
    }
    m_stopped = false;
    m_mask |= LoggingNormal;
    if (m_send)
        m_send(m_mask);
}

void CLoggingState::Connected(int serviceMask)
{
    // For example, a service mask of 0x10 becomes 0x11.
    m_mask = serviceMask | LoggingNormal;
    m_stopped = false; // the service logs again
    if (m_send)
        m_send(m_mask);
}

} // namespace vxdiag
