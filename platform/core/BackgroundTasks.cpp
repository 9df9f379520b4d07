#include "platform/core/BackgroundTasks.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace
{

class BackgroundThreads
{
public:
    static BackgroundThreads& Get()
    {
        // Lives as long as the process: its threads may still be waiting at
        // exit. A child made by fork has none of them (and its copy of the
        // lock may be held): it starts afresh.
        static const bool made = []
        {
            s_current = new BackgroundThreads;
            pthread_atfork(nullptr, nullptr, [] { s_current = new BackgroundThreads; });
            return true;
        }();
        (void)made;
        return *s_current;
    }

    unsigned Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Most();
    }

    bool Run(std::function<void()> job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (Most() == 0)
            return false;
        // One more thread while the queue is longer than those waiting.
        if (m_started < m_most && m_jobs.size() + 1 > m_idle)
        {
            try
            {
                std::thread([this] { Serve(); }).detach();
                ++m_started;
            }
            catch (const std::exception&)
            {
                if (m_started == 0)
                    return false;
            }
        }
        m_jobs.push_back(std::move(job));
        m_queued.notify_one();
        return true;
    }

private:
    BackgroundThreads() = default;

    // The processors this process may run on, at the first use (a child may
    // be given fewer than its parent had): none below two, at most eight.
    unsigned Most()
    {
        if (!m_sized)
        {
            m_sized = true;
            cpu_set_t usable;
            CPU_ZERO(&usable);
            const int processors = sched_getaffinity(0, sizeof usable, &usable) == 0 ? CPU_COUNT(&usable) : 1;
            m_most = processors < 2 ? 0 : (processors > 8 ? 8 : static_cast<unsigned>(processors));
        }
        return m_most;
    }

    void Serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            ++m_idle;
            m_queued.wait(lock, [this] { return !m_jobs.empty(); });
            --m_idle;
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            try
            {
                job();
            }
            catch (...)
            {
                // A job's failure is its own: the thread goes on serving.
            }
            job = nullptr; // what it holds goes here, not under the lock
            lock.lock();
        }
    }

    static inline BackgroundThreads* s_current = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_queued;
    std::deque<std::function<void()>> m_jobs;
    bool m_sized = false;
    unsigned m_most = 0;
    unsigned m_started = 0;
    unsigned m_idle = 0;
};

} // namespace

bool RunInBackground(std::function<void()> job)
{
    return job && BackgroundThreads::Get().Run(std::move(job));
}

unsigned BackgroundThreadCount()
{
    return BackgroundThreads::Get().Count();
}
