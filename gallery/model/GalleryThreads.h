// The gallery's worker threads: a job supplies its body (Run); the base runs
// it on a new thread or synchronously on the caller, keeps the cancel flag,
// the running flag and the result, and tells an observer when the job ends.
//
// CGalleryThreadBase runs on a plain thread; CQtGalleryThreadBase runs its job
// inside the thread's own Qt event loop, so the job may use Qt objects that
// need one. Flags and result are atomics: they are shared between the
// controlling thread and the worker without a lock. An exception that leaves
// a job ends it with E_ABORT.
//
// Owners stop a job by Cancel, Join, then delete. A derived class whose Run
// uses its own members calls CancelAndJoin() (Qt base: CancelAndWait()) in its
// destructor, before those members go; the bases' destructors do it again as
// a last resort.
#pragma once

#include "platform/core/WinTypes.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CGalleryThreadBase;
class CQtGalleryThreadBase;

// Told once per run, on the thread that ran the job, after the result is
// stored.
class IGalleryThreadObserver
{
public:
    virtual ~IGalleryThreadObserver() = default;
    virtual void OnThreadFinished(CGalleryThreadBase* thread) { (void)thread; }
    virtual void OnThreadFinished(CQtGalleryThreadBase* thread) { (void)thread; }
};

// How a job pauses: waits up to seconds and answers true when the pause was
// ended by a cancel. The default waits on the thread's cancel signal, so a
// cancel ends the pause at once; tests install their own.
using GalleryPauseFunction = std::function<bool(CGalleryThreadBase& thread, double seconds)>;

class CGalleryThreadBase
{
public:
    CGalleryThreadBase();
    // Cancels and joins a job still running on its own thread (a thread that
    // destroys its own object is detached instead).
    virtual ~CGalleryThreadBase();
    CGalleryThreadBase(const CGalleryThreadBase&) = delete;
    CGalleryThreadBase& operator=(const CGalleryThreadBase&) = delete;

    void SetObserver(IGalleryThreadObserver* observer);
    // synchronous: runs the job on the caller and answers S_OK; else starts a
    // thread (E_FAIL when it cannot be created, and the job does not run).
    // E_UNEXPECTED while an earlier thread of this object is not joined.
    HRESULT Start(bool synchronous);
    // Waits for the job's thread, if one was started; at once otherwise.
    void Join();
    // Sets the cancel flag for good and wakes a pause.
    void Cancel();
    void CancelAndJoin();
    bool IsCancelled() const { return m_cancel.load(std::memory_order_acquire); }
    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    HRESULT GetResult() const { return m_result.load(std::memory_order_acquire); }
    // The cancel flag itself, for operations that poll it (node sorting).
    const std::atomic<bool>* GetCancelFlag() const { return &m_cancel; }

    // Sleeps the calling thread for max(seconds, 0); the nanosleep result.
    static int Sleep(double seconds);
    // A hook jobs call between steps; does nothing.
    virtual void Idle() {}

    // Pauses through the installed pause function; true when cancelled.
    bool Pause(double seconds);
    // The default pause: waits on the cancel signal for up to seconds; true
    // when cancelled (also when the flag was already set).
    bool WaitForCancel(double seconds);
    // Replaces the pause (an empty function restores the default). Set it
    // before Start.
    void SetPauseFunction(GalleryPauseFunction pause);

protected:
    // The job body; its answer becomes the result.
    virtual HRESULT Run() = 0;

private:
    void ThreadMain();

    std::atomic<bool> m_cancel{false};
    std::atomic<IGalleryThreadObserver*> m_observer{nullptr};
    std::atomic<bool> m_running{false};
    std::atomic<HRESULT> m_result{0};
    std::thread m_thread;
    std::mutex m_joinMutex;
    std::mutex m_signalMutex;
    std::condition_variable m_signal;
    GalleryPauseFunction m_pause;
};

// The same contract on a QThread whose job runs inside the thread's event
// loop. Run is the job; run (QThread's) is not to be overridden again.
class CQtGalleryThreadBase : public QThread
{
public:
    CQtGalleryThreadBase();
    // Cancels and waits for a thread still running.
    ~CQtGalleryThreadBase() override;

    void SetObserver(IGalleryThreadObserver* observer);
    void Cancel() { m_cancel.store(true, std::memory_order_release); }
    bool IsCancelled() const { return m_cancel.load(std::memory_order_acquire); }
    // Both QThread::isRunning and the running flag.
    bool IsRunning() const;
    HRESULT GetResult() const { return m_result.load(std::memory_order_acquire); }
    // synchronous: the job on the caller; else the thread with the stored
    // priority. S_OK.
    HRESULT Start(bool synchronous);
    // Priority becomes QThread::LowPriority, at once when running.
    void SetLowPriority();
    // Waits until IsRunning is false, processing the caller's events.
    void WaitWithEvents();
    void CancelAndWait();
    // Runs the job and ends the thread's event loop with its result.
    void ExecuteAndExit();
    // QThread::msleep of max(seconds, 0) in whole milliseconds.
    static void Sleep(double seconds);

protected:
    virtual HRESULT Run() = 0;
    void run() override;

private:
    void ThreadMain(bool synchronous);
    HRESULT RunGuarded();

    std::atomic<bool> m_cancel{false};
    std::atomic<IGalleryThreadObserver*> m_observer{nullptr};
    std::atomic<bool> m_running{false};
    std::atomic<HRESULT> m_result{0};
    std::atomic<int> m_priority{static_cast<int>(QThread::InheritPriority)};
    // Taken by the job's last step and after QThread::wait, so the end of
    // the job visibly happens before whatever follows the wait.
    std::mutex m_endMutex;
};

// Releases the gallery lock for its scope and takes it again at the end:
// a worker holds no lock while it opens a collection, builds a folder node or
// notifies observers.
class CGalleryUnlockScope
{
public:
    CGalleryUnlockScope();
    ~CGalleryUnlockScope();
    CGalleryUnlockScope(const CGalleryUnlockScope&) = delete;
    CGalleryUnlockScope& operator=(const CGalleryUnlockScope&) = delete;
};
