/*
 * Manages the reader thread's start, stop and open hand-shake. OpenThreaded starts the thread and
 * blocks until FinishOpen or the thread's end signals m_openDone. WaitDone lets consumer requests
 * stop waiting if the thread has died.
 */
#include "didir/devices/ThreadedPort.h"

CThreadedPort::CThreadedPort() : m_openDone(false) {}

CThreadedPort::~CThreadedPort()
{
    // Derived ports close in their own destructors; this is the last guard.
    StopAndJoin();
}

int CThreadedPort::OpenThreaded(const char* path)
{
    if (IsRunning())
        return kBusy;
    // This reaps a thread that already ended on its own before another one is started.
    Join();
    m_path = path ? path : "";
    // The event is reset before the start, so a signal left over from an earlier run cannot end
    // the wait early.
    m_openDone.Reset();
    Start();
    ipc::EventPollHandle* handles[] = {m_openDone.GetHandle()};
    ipc::CThreadBase::WaitForEvents(handles, 1, -1);
    const int result = m_nOpenResult;
    // A thread whose open failed returns right after FinishOpen, so joining it here is short.
    if (result != 0)
        Join();
    return result;
}

void CThreadedPort::CloseThreaded()
{
    StopAndJoin();
    m_path.clear();
    m_path.shrink_to_fit();
}

void CThreadedPort::FinishOpen(int result)
{
    m_nOpenResult = result;
    m_openDone.Set();
}

void CThreadedPort::WaitDone(ipc::CWaitEvent& done)
{
    ipc::EventPollHandle* handles[] = {done.GetHandle()};
    // The 200 ms slices let the wait give up when the thread has ended without signalling done.
    while (ipc::CThreadBase::WaitForEvents(handles, 1, 200) != 0)
    {
        if (!IsRunning())
            return;
    }
}

void CThreadedPort::OnThreadEnd()
{
    // This wakes an opener even if the thread ends before FinishOpen is called.
    m_openDone.Set();
}
