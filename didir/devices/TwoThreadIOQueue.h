// The crossing point between a port's reader thread and its consumer: two
// FIFOs of packets, each with its own lock and its own manual-reset event.
// Nobody blocks in here; waiting is done on the events' poll handles.
#pragma once

#include "didir/devices/VXIOPacket.h"
#include "ipc/IPCSupport.h"

#include <atomic>
#include <deque>

class CTwoThreadIOQueue
{
public:
    CTwoThreadIOQueue();
    // Deletes every packet still queued; the reader thread must have ended.
    virtual ~CTwoThreadIOQueue();
    CTwoThreadIOQueue(const CTwoThreadIOQueue&) = delete;
    CTwoThreadIOQueue& operator=(const CTwoThreadIOQueue&) = delete;

    // Reader thread side: device to consumer.
    void PutReceived(CVXIOPacket* packet);
    // Several packets in one locked step, in order: the consumer is woken
    // once for all of them.
    void PutReceived(CVXIOPacket* const* packets, int count);
    // Consumer side; resets the received event in every case.
    CVXIOPacket* GetReceived();

    // Consumer side: consumer to device.
    void PutToSend(CVXIOPacket* packet);
    // Reader thread side; resets the to-send event in every case.
    CVXIOPacket* GetToSend();
    void ResetToSendEvent();
    // A hint for the reader's next time-out.
    bool HasToSend() const { return m_nToSend.load(std::memory_order_acquire) > 0; }

    ipc::EventPollHandle* GetReceivedHandle() const { return m_receivedEvent.GetHandle(); }
    ipc::EventPollHandle* GetToSendHandle() const { return m_toSendEvent.GetHandle(); }

private:
    std::deque<CVXIOPacket*> m_received;
    std::deque<CVXIOPacket*> m_toSend;
    ipc::CWaitEvent m_receivedEvent;
    ipc::CWaitEvent m_toSendEvent;
    ipc::CSCriticalSection m_receivedLock;
    ipc::CSCriticalSection m_toSendLock;
    std::atomic<int> m_nToSend{0};
};
