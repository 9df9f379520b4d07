// Bridges between plain function objects and Qt's event loops.
//
//   Qtfier            a function object as a Qt slot ("Slot()")
//   QtEventProxy      an event filter that routes chosen event types to handlers
//   WaitWithQtEvents  waits for a condition while the calling thread keeps
//                     processing its events
//   QThreadWithLoop   runs a function object inside a worker thread that has
//                     its own event loop and hands back the function's result
#pragma once

#include <QObject>
#include <QThread>
#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <mutex>
#include <map>

class QEvent;

class Qtfier : public QObject
{
    Q_OBJECT
public:
    explicit Qtfier(const std::function<void()>& function);
    ~Qtfier() override;

public slots:
    // Calls the function object; an empty one does nothing.
    void Slot();

private:
    std::function<void()> m_function;
};

class QtEventProxy : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<bool(QObject* watched, QEvent* event)>;

    QtEventProxy();
    ~QtEventProxy() override;

    // Stores the handler for the event type, replacing an earlier one; an
    // empty handler is ignored.
    void AddHandler(int eventType, const Handler& handler);

    // The handler's answer for the event's type; false (the event goes on to
    // its receiver) when no handler is stored for the type.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::map<int, Handler> m_handlers;
};

class WaitWithQtEvents : public QObject
{
    Q_OBJECT
public:
    // Waits while *flag is false (waitUntilSet true) or while it is true
    // (waitUntilSet false). The flag stays the caller's and must outlive the
    // waiter; it is read afresh on every test.
    WaitWithQtEvents(bool* flag, bool waitUntilSet);
    WaitWithQtEvents(volatile bool* flag, bool waitUntilSet);
    // Waits while the function object returns true; an empty one never waits.
    explicit WaitWithQtEvents(const std::function<bool()>& keepWaiting);
    // Waits until the given time has passed since construction.
    explicit WaitWithQtEvents(int milliseconds);
    ~WaitWithQtEvents() override;

    // Processes the calling thread's events, blocking for more between
    // rounds, until the condition no longer holds. A 500 ms timer makes sure
    // the condition is tested at least that often; any event (and DummySlot)
    // also leads to a test. Returns at once when the condition is false.
    void Wait();

    // The interval of the wake-up timer.
    static constexpr int WakeIntervalMs = 500;

public slots:
    void DummySlot();

private:
    std::function<bool()> m_keepWaiting;
    QElapsedTimer m_clock;
};

class QThreadWithLoop : public QThread
{
public:
    explicit QThreadWithLoop(const std::function<int()>& function);
    ~QThreadWithLoop() override;

    // The result of the last finished run (0 before any run).
    int GetResult() const { return m_nResult.load(); }

    // Called from the worker's event loop shortly after it starts: ends the
    // loop with the function's result, or 1 for an empty function object.
    void RunFunction();

protected:
    void run() override;

private:
    // The function is read by the worker and dropped by the destructor; the
    // lock makes that order visible to thread checkers.
    std::mutex m_functionMutex;
    std::function<int()> m_function;
    std::atomic<int> m_nResult{0};
};

// Waits, processing the calling thread's events, until the thread no longer
// runs. Returns as soon as the thread has finished (its finished() signal
// wakes the wait), at once when it is not running.
void WaitForThreadWithQtEvents(QThread* thread);
