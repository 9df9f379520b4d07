// What every threaded port shares: the reader thread, the packet queue, the
// path copy and the open hand-shake between the consumer and the thread.
#pragma once

#include "didir/devices/DeviceThread.h"
#include "didir/devices/TwoThreadIOQueue.h"

#include <atomic>
#include <string>

class CThreadedPort : public CDeviceThread
{
public:
    CThreadedPort();
    ~CThreadedPort() override;

    // The next received packet or null; the caller deletes it.
    CVXIOPacket* Read() { return m_queue.GetReceived(); }
    // Signalled while received packets wait.
    ipc::EventPollHandle* GetReadEvent() const { return m_queue.GetReceivedHandle(); }
    // The queue, then the reader thread, own the packet.
    void Write(CVXIOPacket* packet) { m_queue.PutToSend(packet); }

    // Error number returned by Open while the reader thread still runs.
    static constexpr int kBusy = 16;

protected:
    // Starts the reader thread on `path` and waits until it has tried to
    // open the device; a thread whose open failed is joined before return.
    int OpenThreaded(const char* path);
    // Stops and joins the reader thread; frees the path.
    void CloseThreaded();
    // On the reader thread: publishes the open attempt's result.
    void FinishOpen(int result);
    // Waits for `done`, giving up when the reader thread has ended.
    void WaitDone(ipc::CWaitEvent& done);
    void OnThreadEnd() override;

    std::string m_path;
    CTwoThreadIOQueue m_queue;
    ipc::CWaitEvent m_openDone;
    std::atomic<int> m_nOpenResult{0};
};
