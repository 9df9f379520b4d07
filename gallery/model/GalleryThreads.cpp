/*
 * Runs a job's Run() either on the caller's thread or on a new thread, in two variants: one built
 * on std::thread and one on QThread with an event loop on the worker. Both store the HRESULT, turn
 * any exception into E_ABORT, and notify an optional observer, on the running thread, when the job
 * ends. The std::thread variant lets a waiting job be woken by a cancel flag and condition
 * variable. CGalleryUnlockScope releases the gallery lock for the lifetime of the scope.
 */
#include "gallery/model/GalleryThreads.h"

#include "gallery/model/startup/GalleryLocations.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <ctime>
#include <system_error>

CGalleryThreadBase::CGalleryThreadBase() = default;

CGalleryThreadBase::~CGalleryThreadBase()
{
    // Cancel runs first so a job waiting in WaitForCancel wakes up and the join below can finish.
    Cancel();
    std::lock_guard<std::mutex> guard(m_joinMutex);
    if (!m_thread.joinable())
        return;
    // On its own worker thread a join would throw, so the thread is detached instead.
    if (m_thread.get_id() == std::this_thread::get_id())
        m_thread.detach();
    else
        m_thread.join();
}

void CGalleryThreadBase::SetObserver(IGalleryThreadObserver* observer)
{
    m_observer.store(observer, std::memory_order_release);
}

HRESULT CGalleryThreadBase::Start(bool synchronous)
{
    {
        std::lock_guard<std::mutex> guard(m_joinMutex);
        // A still-joinable thread from an earlier asynchronous start makes a second start fail
        // until Join is called.
        if (m_thread.joinable())
            return E_UNEXPECTED;
        if (!synchronous)
        {
            try
            {
                m_thread = std::thread([this] { ThreadMain(); });
            }
            catch (const std::system_error&)
            {
                return E_FAIL;
            }
            return S_OK;
        }
    }
    // A synchronous run happens outside the lock, on the caller's thread, and leaves no thread to
    // join.
    ThreadMain();
    return S_OK;
}

void CGalleryThreadBase::ThreadMain()
{
    m_running.store(true, std::memory_order_release);
    HRESULT hr = E_ABORT;
    try
    {
        hr = Run();
    }
    catch (...)
    {
        hr = E_ABORT;
    }
    // The result is stored before m_running drops, so a reader that sees the job stopped also sees
    // its result.
    m_result.store(hr, std::memory_order_release);
    m_running.store(false, std::memory_order_release);
    if (IGalleryThreadObserver* observer = m_observer.load(std::memory_order_acquire))
        observer->OnThreadFinished(this);
}

void CGalleryThreadBase::Join()
{
    std::lock_guard<std::mutex> guard(m_joinMutex);
    // Joining from the worker thread itself is skipped, and the thread stays joinable.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void CGalleryThreadBase::Cancel()
{
    {
        // The flag is set under m_signalMutex so a waiter cannot test it and then miss this notify
        // before it goes to sleep.
        std::lock_guard<std::mutex> guard(m_signalMutex);
        m_cancel.store(true, std::memory_order_release);
    }
    m_signal.notify_all();
}

void CGalleryThreadBase::CancelAndJoin()
{
    Cancel();
    Join();
}

int CGalleryThreadBase::Sleep(double seconds)
{
    // The negated test also catches NaN. Example: 1.25 seconds splits into 1 s and 250000000 ns.
    // The nanosleep result (-1 when interrupted) is returned, and Cancel does not cut the sleep
    // short.
    if (!(seconds > 0))
        return 0;
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    timespec request{};
    request.tv_sec = static_cast<time_t>(whole);
    request.tv_nsec = static_cast<long>(fraction * 1000000000.0);
    return nanosleep(&request, nullptr);
}

bool CGalleryThreadBase::Pause(double seconds)
{
    // A pause function, when one is set, replaces the cancellable wait entirely.
    if (m_pause)
        return m_pause(*this, seconds);
    return WaitForCancel(seconds);
}

bool CGalleryThreadBase::WaitForCancel(double seconds)
{
    std::unique_lock<std::mutex> lock(m_signalMutex);
    // Returns true when cancelled and false when the time ran out; a zero wait only reads the
    // flag.
    if (!(seconds > 0))
        return IsCancelled();
    const auto span = std::chrono::duration<double>(seconds);
    return m_signal.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(span),
                             [this] { return IsCancelled(); });
}

void CGalleryThreadBase::SetPauseFunction(GalleryPauseFunction pause)
{
    m_pause = std::move(pause);
}

// ---------------------------------------------------------------------------

CQtGalleryThreadBase::CQtGalleryThreadBase() : QThread(nullptr) {}

CQtGalleryThreadBase::~CQtGalleryThreadBase()
{
    CancelAndWait();
}

void CQtGalleryThreadBase::SetObserver(IGalleryThreadObserver* observer)
{
    m_observer.store(observer, std::memory_order_release);
}

bool CQtGalleryThreadBase::IsRunning() const
{
    // QThread's state and the flag must both say running, so a synchronous run never reports as
    // running.
    return isRunning() && m_running.load(std::memory_order_acquire);
}

HRESULT CQtGalleryThreadBase::Start(bool synchronous)
{
    if (synchronous)
    {
        ThreadMain(true);
        return S_OK;
    }
    m_running.store(true, std::memory_order_release);
    start(static_cast<QThread::Priority>(m_priority.load()));
    return S_OK;
}

void CQtGalleryThreadBase::run()
{
    ThreadMain(false);
}

HRESULT CQtGalleryThreadBase::RunGuarded()
{
    try
    {
        return Run();
    }
    catch (...)
    {
        return E_ABORT;
    }
}

void CQtGalleryThreadBase::ThreadMain(bool synchronous)
{
    m_running.store(true, std::memory_order_release);
    if (synchronous)
        m_result.store(RunGuarded(), std::memory_order_release);
    else
    {
        SetLowPriority();
        // The job starts from inside the loop, so it has a working event
        // loop on its own thread for the whole of its run.
        QTimer timer;
        timer.setSingleShot(true);
        timer.setInterval(1);
        // The timer lives on the worker thread, so its timeout, and with it ExecuteAndExit, runs
        // there once exec() starts the loop.
        QObject::connect(&timer, &QTimer::timeout, &timer, [this] { ExecuteAndExit(); });
        timer.start();
        // exec() returns after ExecuteAndExit calls exit.
        exec();
        timer.stop();
    }
    if (IGalleryThreadObserver* observer = m_observer.load(std::memory_order_acquire))
        observer->OnThreadFinished(this);
    // CancelAndWait takes m_endMutex after wait(), so it cannot return while this last store is
    // still in progress.
    std::lock_guard<std::mutex> guard(m_endMutex);
    m_running.store(false, std::memory_order_release);
}

void CQtGalleryThreadBase::ExecuteAndExit()
{
    const HRESULT hr = RunGuarded();
    m_result.store(hr, std::memory_order_release);
    // The HRESULT doubles as the loop's exit code; m_result already holds it.
    exit(static_cast<int>(hr));
}

void CQtGalleryThreadBase::SetLowPriority()
{
    m_priority.store(static_cast<int>(QThread::LowPriority));
    if (isRunning())
        setPriority(QThread::LowPriority);
}

void CQtGalleryThreadBase::WaitWithEvents()
{
    QTimer timer;
    timer.setInterval(500);
    // The no-op 500 ms timer wakes processEvents at least twice a second, so IsRunning is
    // rechecked even when no other events arrive.
    QObject::connect(&timer, &QTimer::timeout, &timer, [] {});
    timer.start();
    while (IsRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    timer.stop();
}

void CQtGalleryThreadBase::CancelAndWait()
{
    Cancel();
    // Waiting from the worker thread itself is skipped, because that wait could not finish.
    if (QThread::currentThread() != this)
    {
        wait();
        std::lock_guard<std::mutex> guard(m_endMutex);
    }
}

void CQtGalleryThreadBase::Sleep(double seconds)
{
    // The sleep is truncated to whole milliseconds, so 0.0015 s sleeps 1 ms, and Cancel does not
    // cut it short.
    if (seconds > 0)
        QThread::msleep(static_cast<unsigned long>(seconds * 1000.0));
}

// ---------------------------------------------------------------------------

CGalleryUnlockScope::CGalleryUnlockScope()
{
    UnlockGallery();
}

CGalleryUnlockScope::~CGalleryUnlockScope()
{
    LockGallery();
}
