/*
 * Moves packets between a port's reader thread and its consumer through two FIFOs, each with its
 * own lock. Each Put sets the matching event and each Get resets it. m_nToSend is changed under
 * the to-send lock together with its FIFO, so HasToSend can read the count without taking that
 * lock.
 */
#include "didir/devices/TwoThreadIOQueue.h"

using ipc::CCriticalSectionProtectScope;

CTwoThreadIOQueue::CTwoThreadIOQueue() : m_receivedEvent(false), m_toSendEvent(false) {}

CTwoThreadIOQueue::~CTwoThreadIOQueue()
{
    for (CVXIOPacket* packet : m_received)
        delete packet;
    for (CVXIOPacket* packet : m_toSend)
        delete packet;
}

void CTwoThreadIOQueue::PutReceived(CVXIOPacket* packet)
{
    PutReceived(&packet, 1);
}

void CTwoThreadIOQueue::PutReceived(CVXIOPacket* const* packets, int count)
{
    if (count <= 0)
        return;
    CCriticalSectionProtectScope scope(&m_receivedLock);
    m_received.insert(m_received.end(), packets, packets + count);
    m_receivedEvent.Set();
}

CVXIOPacket* CTwoThreadIOQueue::GetReceived()
{
    CCriticalSectionProtectScope scope(&m_receivedLock);
    CVXIOPacket* packet = nullptr;
    if (!m_received.empty())
    {
        packet = m_received.front();
        m_received.pop_front();
    }
    // The event is reset even when packets remain, so a consumer must call again until it gets
    // null rather than wait for the event between packets.
    m_receivedEvent.Reset();
    return packet;
}

void CTwoThreadIOQueue::PutToSend(CVXIOPacket* packet)
{
    CCriticalSectionProtectScope scope(&m_toSendLock);
    m_toSend.push_back(packet);
    m_nToSend.fetch_add(1, std::memory_order_acq_rel);
    m_toSendEvent.Set();
}

CVXIOPacket* CTwoThreadIOQueue::GetToSend()
{
    CCriticalSectionProtectScope scope(&m_toSendLock);
    CVXIOPacket* packet = nullptr;
    if (!m_toSend.empty())
    {
        packet = m_toSend.front();
        m_toSend.pop_front();
        m_nToSend.fetch_sub(1, std::memory_order_acq_rel);
    }
    m_toSendEvent.Reset();
    return packet;
}

void CTwoThreadIOQueue::ResetToSendEvent()
{
    CCriticalSectionProtectScope scope(&m_toSendLock);
    m_toSendEvent.Reset();
}
