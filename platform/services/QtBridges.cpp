#include "platform/services/QtBridges.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <memory>

Qtfier::Qtfier(const std::function<void()>& function) : m_function(function) {}

Qtfier::~Qtfier()
{
    m_function = nullptr;
}

void Qtfier::Slot()
{
    if (m_function)
        m_function();
}

QtEventProxy::QtEventProxy() = default;

QtEventProxy::~QtEventProxy() = default;

void QtEventProxy::AddHandler(int eventType, const Handler& handler)
{
    if (!handler)
        return;
    m_handlers[eventType] = handler;
}

bool QtEventProxy::eventFilter(QObject* watched, QEvent* event)
{
    if (!event)
        return false;
    auto it = m_handlers.find(static_cast<int>(event->type()));
    if (it == m_handlers.end())
        return false;
    return it->second(watched, event);
}

WaitWithQtEvents::WaitWithQtEvents(bool* flag, bool waitUntilSet)
{
    m_keepWaiting = [flag, waitUntilSet]() { return *flag != waitUntilSet; };
}

WaitWithQtEvents::WaitWithQtEvents(volatile bool* flag, bool waitUntilSet)
{
    m_keepWaiting = [flag, waitUntilSet]() { return *flag != waitUntilSet; };
}

WaitWithQtEvents::WaitWithQtEvents(const std::function<bool()>& keepWaiting) : m_keepWaiting(keepWaiting)
{
    if (!m_keepWaiting)
        m_keepWaiting = []() { return false; };
}

WaitWithQtEvents::WaitWithQtEvents(int milliseconds)
{
    m_clock.start();
    m_keepWaiting = [this, milliseconds]() { return milliseconds >= m_clock.elapsed(); };
}

WaitWithQtEvents::~WaitWithQtEvents()
{
    m_keepWaiting = nullptr;
}

void WaitWithQtEvents::Wait()
{
    if (!m_keepWaiting())
        return;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, &WaitWithQtEvents::DummySlot);
    timer.setInterval(WakeIntervalMs);
    timer.start();
    while (m_keepWaiting())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    timer.stop();
}

void WaitWithQtEvents::DummySlot() {}

QThreadWithLoop::QThreadWithLoop(const std::function<int()>& function) : m_function(function) {}

QThreadWithLoop::~QThreadWithLoop()
{
    std::lock_guard<std::mutex> lock(m_functionMutex);
    m_function = nullptr;
}

void QThreadWithLoop::RunFunction()
{
    std::function<int()> function;
    {
        std::lock_guard<std::mutex> lock(m_functionMutex);
        function = m_function;
    }
    exit(function ? function() : 1);
}

void QThreadWithLoop::run()
{
    // Both objects are made here, so they belong to the worker thread.
    auto timer = std::make_unique<QTimer>();
    auto starter = std::make_unique<Qtfier>([this]() { RunFunction(); });
    timer->setSingleShot(true);
    timer->setInterval(1);
    QObject::connect(timer.get(), &QTimer::timeout, starter.get(), &Qtfier::Slot);
    timer->start();
    const int result = exec();
    starter.reset();
    timer.reset();
    // Last touch of the object on this thread, under the lock the destructor
    // takes too.
    std::lock_guard<std::mutex> lock(m_functionMutex);
    m_nResult = result;
}

void WaitForThreadWithQtEvents(QThread* thread)
{
    if (!thread)
        return;
    // The finished() signal is posted to this thread, which wakes the wait
    // at once instead of at the next timer tick. It comes just before the
    // thread counts as no longer running, so after it the thread is joined.
    auto finished = std::make_shared<bool>(false);
    WaitWithQtEvents waiter([thread, finished]() { return !*finished && thread->isRunning(); });
    QObject::connect(
        thread, &QThread::finished, &waiter, [finished]() { *finished = true; }, Qt::QueuedConnection);
    waiter.Wait();
    if (*finished)
        thread->wait();
}
