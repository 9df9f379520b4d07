/*
 * Exercises the Qt bridging helpers. One wraps a function as a slot. One is an event filter that
 * sends chosen event types to registered handlers. One runs Qt events until a flag, a condition or
 * a time limit ends the wait. One is a thread that runs a function inside its own event loop and
 * keeps its result. The timer cases and the main-thread check need a QCoreApplication to exist on
 * the test thread.
 */
#include "platform/services/QtBridges.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{

TEST(QtfierTest, CallsItsFunctionAndIgnoresAnEmptyOne)
{
    int calls = 0;
    Qtfier fier([&]() { ++calls; });
    // The call is made by name through the meta-object, so Slot must be a registered slot. On the
    // same thread the default connection calls it directly, so calls is already 1 on the next
    // line.
    QMetaObject::invokeMethod(&fier, "Slot");
    EXPECT_EQ(calls, 1);

    // The braces keep this from being parsed as a function declaration. The empty function must
    // simply be skipped.
    Qtfier empty{std::function<void()>()};
    empty.Slot(); // nothing happens
}

TEST(QtEventProxyTest, RoutesChosenTypesOnly)
{
    QObject target;
    QtEventProxy proxy;
    target.installEventFilter(&proxy);
    int seen = 0;
    proxy.AddHandler(QEvent::User,
                     [&](QObject* watched, QEvent*)
                     {
                         EXPECT_EQ(watched, &target);
                         ++seen;
                         return true;
                     });
    // Registering an empty handler is expected to add nothing, so User + 1 events pass through
    // with false.
    proxy.AddHandler(QEvent::User + 1, QtEventProxy::Handler()); // ignored

    QEvent user(QEvent::User);
    QEvent other(static_cast<QEvent::Type>(QEvent::User + 1));
    EXPECT_TRUE(proxy.eventFilter(&target, &user));
    EXPECT_FALSE(proxy.eventFilter(&target, &other));
    // Sending the event goes through the filter installed above, so the handler runs a second time
    // and seen reaches 2.
    QCoreApplication::sendEvent(&target, &user);
    EXPECT_EQ(seen, 2);

    // A later handler replaces the earlier one.
    proxy.AddHandler(QEvent::User, [](QObject*, QEvent*) { return false; });
    EXPECT_FALSE(proxy.eventFilter(&target, &user));
}

TEST(WaitWithQtEventsTest, FlagAlreadySetReturnsAtOnce)
{
    bool flag = true;
    QElapsedTimer clock;
    clock.start();
    // The pointer form waits until *flag equals the given value. Both flags already match and an
    // empty condition ends at once, so all three calls fit well inside 400 ms.
    WaitWithQtEvents(&flag, true).Wait();
    bool cleared = false;
    WaitWithQtEvents(&cleared, false).Wait();
    WaitWithQtEvents(std::function<bool()>()).Wait();
    EXPECT_LT(clock.elapsed(), 400);
}

TEST(WaitWithQtEventsTest, ReturnsAfterAnEventSetsTheFlag)
{
    bool flag = false;
    volatile bool busy = true;
    QTimer::singleShot(20, [&]() { flag = true; });
    // busy is cleared 10 ms after flag is set, so the second wait also has to run events before it
    // can return.
    QTimer::singleShot(30, [&]() { busy = false; });
    WaitWithQtEvents(&flag, true).Wait();
    EXPECT_TRUE(flag);
    WaitWithQtEvents(&busy, false).Wait();
    EXPECT_FALSE(busy);
}

TEST(WaitWithQtEventsTest, TimeLimitEndsAtATickAfterTheLimit)
{
    QElapsedTimer clock;
    clock.start();
    // A plain number is a time limit in milliseconds.
    WaitWithQtEvents waiter(100);
    waiter.Wait();
    const qint64 elapsed = clock.elapsed();
    EXPECT_GT(elapsed, 100);
    // With nothing else happening the first 500 ms tick ends it.
    EXPECT_LT(elapsed, 2000);
}

TEST(WaitWithQtEventsTest, ConditionIsTestedOnTimerTicksWithoutEvents)
{
    // Set from another thread: no event reaches this thread, only the ticks.
    std::atomic<bool> done{false};
    std::thread setter(
        [&]()
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            done = true;
        });
    // The condition form keeps waiting while the function returns true. Here that lasts until the
    // other thread sets done.
    WaitWithQtEvents([&]() { return !done.load(); }).Wait();
    setter.join();
    EXPECT_TRUE(done.load());
}

TEST(QThreadWithLoopTest, ResultsOfFunctionAndEmptyFunction)
{
    QThreadWithLoop zero([]() { return 0; });
    QThreadWithLoop seven([]() { return 7; });
    QThreadWithLoop empty{std::function<int()>()};
    // Each thread is started and awaited in turn. Afterwards isRunning must be false before its
    // result is read.
    for (QThreadWithLoop* t : {&zero, &seven, &empty})
    {
        t->start();
        WaitForThreadWithQtEvents(t);
        EXPECT_FALSE(t->isRunning());
    }
    EXPECT_EQ(zero.GetResult(), 0);
    EXPECT_EQ(seven.GetResult(), 7);
    // A thread given an empty function reports 1 as its result.
    EXPECT_EQ(empty.GetResult(), 1);
}

TEST(QThreadWithLoopTest, FunctionRunsInsideTheWorkersEventLoop)
{
    QThreadWithLoop worker(
        []()
        {
            // A timer of the worker thread only fires when its loop runs.
            bool fired = false;
            QTimer::singleShot(5, [&]() { fired = true; });
            WaitWithQtEvents(&fired, true).Wait();
            // The result is 3 only when the worker's timer fired and the function ran off the main
            // thread; otherwise it is 4.
            return fired && QThread::currentThread() != QCoreApplication::instance()->thread() ? 3 : 4;
        });
    worker.start();
    WaitForThreadWithQtEvents(&worker);
    EXPECT_EQ(worker.GetResult(), 3);
}

TEST(QThreadWithLoopTest, WaitingWakesWhenTheThreadFinishesNotAtTheNextTick)
{
    // Ten short jobs waited for one after the other: far less than ten ticks.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 10; ++i)
    {
        QThreadWithLoop job(
            []()
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return 0;
            });
        job.start();
        WaitForThreadWithQtEvents(&job);
        EXPECT_TRUE(job.isFinished());
    }
    // If each wait ended only at a 500 ms tick, ten jobs would take about 5000 ms. Staying under
    // 2500 ms shows each wait ends when the thread finishes.
    EXPECT_LT(clock.elapsed(), 2500);
}

TEST(QThreadWithLoopTest, WaitingForAThreadNeverStartedReturnsAtOnce)
{
    QThreadWithLoop idle([]() { return 0; });
    WaitForThreadWithQtEvents(&idle);
    // A null thread pointer is accepted and returns at once.
    WaitForThreadWithQtEvents(nullptr);
    EXPECT_EQ(idle.GetResult(), 0);
}

} // namespace
