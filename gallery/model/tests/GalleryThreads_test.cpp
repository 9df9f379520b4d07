// Worker-thread bases: where a job runs, how cancel, exceptions, observers
// and early destruction end it.
#include "gallery/model/GalleryThreads.h"
#include "gallery/model/startup/GalleryLocations.h"

#include <QCoreApplication>

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace
{

// Counts finish notifications and records whether the thread still reported running at that
// moment. sawRunning starts true, so a test that expects false fails when no call came.
class Counter : public IGalleryThreadObserver
{
public:
    std::atomic<int> calls{0};
    std::atomic<bool> sawRunning{true};
    void OnThreadFinished(CGalleryThreadBase* thread) override
    {
        sawRunning = thread->IsRunning();
        ++calls;
    }
    void OnThreadFinished(CQtGalleryThreadBase* thread) override
    {
        sawRunning = thread->IsRunning();
        ++calls;
    }
};

// A job that records its thread, then waits for a cancel when asked to.
class Job : public CGalleryThreadBase
{
public:
    // Return ends Run with 42, Throw raises an exception, and WaitForCancelFlag blocks for up to
    // an hour or until a cancel arrives.
    enum Mode
    {
        Return,
        Throw,
        WaitForCancelFlag
    };
    explicit Job(Mode m = Return) : mode(m) {}
    // Cancels and joins here, so deleting a job whose Run is still waiting ends the run instead of
    // freeing the job under its worker.
    ~Job() override { CancelAndJoin(); }
    Mode mode;
    std::atomic<bool> sawCancelAtStart{false};
    std::thread::id ranOn;
    std::atomic<bool> started{false};

protected:
    // Records the thread and the cancel flag before anything else, so tests can see where Run
    // executed and what it saw at start; started is set last, as the signal that both are written.
    HRESULT Run() override
    {
        ranOn = std::this_thread::get_id();
        sawCancelAtStart = IsCancelled();
        started = true;
        if (mode == Throw)
            throw std::runtime_error("job failed");
        // WaitForCancel returns true on a cancel, which becomes E_ABORT.
        if (mode == WaitForCancelFlag)
            return WaitForCancel(3600) ? E_ABORT : S_OK;
        return 42;
    }
};

// Start(true) runs Run on the caller before returning, so the result is ready at once and Join has
// nothing to wait for. The observer is told once, after the job has stopped reporting running.
TEST(GalleryThreadBase, SynchronousRunsOnCallerAndJoinReturnsAtOnce)
{
    Job job;
    Counter observer;
    job.SetObserver(&observer);
    ASSERT_EQ(job.Start(true), S_OK);
    EXPECT_EQ(job.ranOn, std::this_thread::get_id());
    EXPECT_EQ(job.GetResult(), 42);
    job.Join();
    EXPECT_EQ(observer.calls, 1);
    EXPECT_FALSE(observer.sawRunning);
    EXPECT_FALSE(job.IsRunning());
}

// Start does not clear an earlier Cancel: Run, on a different thread, sees IsCancelled right away.
TEST(GalleryThreadBase, ThreadedRunCallsObserverOnceAndCancelBeforeStartIsSeen)
{
    Job job;
    Counter observer;
    job.SetObserver(&observer);
    job.Cancel();
    ASSERT_EQ(job.Start(false), S_OK);
    job.Join();
    EXPECT_NE(job.ranOn, std::this_thread::get_id());
    EXPECT_TRUE(job.sawCancelAtStart);
    EXPECT_EQ(observer.calls, 1);
}

// In both modes the exception is caught, and the result becomes E_ABORT.
TEST(GalleryThreadBase, ExceptionEndsJobWithAbort)
{
    for (bool synchronous : {true, false})
    {
        Job job(Job::Throw);
        job.Start(synchronous);
        job.Join();
        EXPECT_EQ(job.GetResult(), E_ABORT) << synchronous;
        EXPECT_FALSE(job.IsRunning());
    }
}

// A job that throws while it holds the gallery lock through the guard.
class LockingThrower : public CGalleryThreadBase
{
public:
    ~LockingThrower() override { CancelAndJoin(); }

protected:
    // Takes the lock, drops it and takes it back through the unlock scope, then throws while the
    // guard still holds it.
    HRESULT Run() override
    {
        CGalleryLockGuard lock;
        {
            CGalleryUnlockScope unlocked;
        }
        throw std::runtime_error("job failed under the lock");
    }
};

TEST(GalleryThreadBase, ExceptionUnderTheLockLeavesItFree)
{
    LockingThrower job;
    ASSERT_EQ(job.Start(false), S_OK);
    job.Join();
    EXPECT_EQ(job.GetResult(), E_ABORT);
    // The worker is gone; had it kept the lock, this thread would wait for
    // it for ever.
    std::thread other(
        []
        {
            CGalleryLockGuard guard;
            EXPECT_TRUE(guard.IsLocked());
        });
    other.join();
}

// Spins until Run has set started, so delete meets a job that is already running.
TEST(GalleryThreadBase, DestroyingARunningJobCancelsAndJoins)
{
    auto* job = new Job(Job::WaitForCancelFlag);
    ASSERT_EQ(job->Start(false), S_OK);
    while (!job->started)
        std::this_thread::yield();
    delete job; // would hang for an hour without the cancel signal
    SUCCEED();
}

TEST(GalleryThreadBase, SleepIgnoresNonPositiveTimes)
{
    EXPECT_EQ(CGalleryThreadBase::Sleep(-1), 0);
    EXPECT_EQ(CGalleryThreadBase::Sleep(0), 0);
    EXPECT_EQ(CGalleryThreadBase::Sleep(0.001), 0);
}

TEST(GalleryThreadBase, PauseGoesThroughInstalledFunction)
{
    Job job;
    double asked = 0;
    // Pause hands the seconds to the installed function and returns its answer. After the function
    // is cleared, a cancelled job's Pause(3600) is expected to return true.
    job.SetPauseFunction(
        [&](CGalleryThreadBase&, double seconds)
        {
            asked = seconds;
            return true;
        });
    EXPECT_TRUE(job.Pause(15));
    EXPECT_EQ(asked, 15);
    job.SetPauseFunction(nullptr);
    job.Cancel();
    EXPECT_TRUE(job.Pause(3600));
}

TEST(GalleryThreadBase, UnlockScopeLetsAnotherThreadTakeTheLock)
{
    // This thread holds the lock. Inside the scope the lock is released, so the other thread's
    // guard gets it and join returns. At the end of the scope the lock is taken back before
    // UnlockGallery.
    ASSERT_EQ(LockGallery(), S_OK);
    {
        CGalleryUnlockScope unlocked;
        std::thread other(
            []
            {
                CGalleryLockGuard guard;
                EXPECT_TRUE(guard.IsLocked());
            });
        other.join();
    }
    UnlockGallery();
}

class QtJob : public CQtGalleryThreadBase
{
public:
    // Cancels and waits, so a QtJob that leaves scope never outlives its thread.
    ~QtJob() override { CancelAndWait(); }
    std::atomic<bool> hadEventLoop{false};
    bool doThrow = false;

protected:
    HRESULT Run() override
    {
        if (doThrow)
            throw std::runtime_error("job failed");
        // A queued call reaches this thread only through its event loop.
        hadEventLoop = QThread::currentThread()->eventDispatcher() != nullptr;
        return 7;
    }
};

TEST(QtGalleryThreadBase, RunsInsideItsOwnEventLoop)
{
    int argc = 0;
    // Creates a core application only when none exists, and deletes only that one; delete on
    // nullptr does nothing.
    QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, nullptr);
    {
        QtJob job;
        Counter observer;
        job.SetObserver(&observer);
        EXPECT_FALSE(job.IsRunning());
        job.Start(false);
        job.WaitWithEvents();
        // QThread::wait blocks until the thread has ended, so the checks below read a finished
        // job.
        job.wait();
        EXPECT_FALSE(job.IsRunning());
        EXPECT_EQ(job.GetResult(), 7);
        EXPECT_TRUE(job.hadEventLoop);
        EXPECT_EQ(observer.calls, 1);

        QtJob failing;
        failing.doThrow = true;
        // Start(true) runs Run on the caller, so the thrown exception has become E_ABORT by the
        // time Start returns.
        failing.Start(true);
        EXPECT_EQ(failing.GetResult(), E_ABORT);
    }
    delete app;
}

} // namespace
