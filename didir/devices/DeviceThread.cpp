/*
 * Runs the derived class's Run on a pthread. Start resets the stop event and creates the thread.
 * Entry calls Run, then OnThreadEnd, then clears the running flag. Stop signals the event, and
 * Join reaps the thread. m_bHasThread marks a thread not yet joined, so each thread is joined
 * once.
 */
#include "didir/devices/DeviceThread.h"

CDeviceThread::~CDeviceThread()
{
    // The thread body is gone by now: a derived destructor must have joined.
    if (m_bHasThread)
        pthread_join(m_thread, nullptr);
}

void* CDeviceThread::Entry(void* self)
{
    auto* thread = static_cast<CDeviceThread*>(self);
    thread->Run();
    thread->OnThreadEnd();
    thread->m_bRunning.store(false, std::memory_order_release);
    return nullptr;
}

void CDeviceThread::Start()
{
    if (IsRunning())
        return;
    // A thread that ended but was never joined is reaped before its handle is replaced.
    Join();
    GetStopEvent()->Reset();
    m_bRunning.store(true, std::memory_order_release);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &CDeviceThread::Entry, this) != 0)
    {
        m_bRunning.store(false, std::memory_order_release);
        throw ipc::CSocketLibException(0);
    }
    m_thread = thread;
    m_bHasThread = true;
}

void CDeviceThread::Stop()
{
    if (m_bHasThread)
        GetStopEvent()->Set();
}

void CDeviceThread::Join()
{
    if (!m_bHasThread)
        return;
    pthread_join(m_thread, nullptr);
    m_bHasThread = false;
    m_thread = pthread_t{};
}

void CDeviceThread::StopAndJoin()
{
    Stop();
    Join();
}
