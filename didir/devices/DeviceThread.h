// Reader-thread base of the device ports: a thread that can be started
// again once it has ended and been joined, with an atomic running flag.
#pragma once

#include "ipc/IPCSupport.h"

#include <atomic>
#include <pthread.h>

class CDeviceThread : public ipc::CThreadBase
{
public:
    CDeviceThread() = default;
    // A derived class stops and joins its thread in its own destructor.
    ~CDeviceThread() override;

    // Starts the thread unless it runs; an ended thread is joined first.
    // Throws ipc::CSocketLibException(0) when no thread can be made.
    void Start() override;
    // Signals the stop event while the thread runs.
    void Stop() override;
    // Waits for the thread's end when one was started and not yet joined.
    void Join() override;
    // Stop, then Join.
    void StopAndJoin();

    // True from Start until the thread body has returned.
    bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }

protected:
    ipc::EventPollHandle* StopHandle() { return GetStopEvent()->GetHandle(); }
    // Called on the thread after Run returned, before it counts as ended.
    virtual void OnThreadEnd() {}

private:
    static void* Entry(void* self);

    pthread_t m_thread{};
    bool m_bHasThread = false; // touched only by the owner's thread
    std::atomic<bool> m_bRunning{false};
};
