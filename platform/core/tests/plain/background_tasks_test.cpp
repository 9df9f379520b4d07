// Shared background threads: every job runs, on other threads, several at
// once; a job that throws leaves its thread serving the next ones; a process
// that may use one processor gets no thread, one that may use two gets two.
#include "platform/core/BackgroundTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sched.h>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

TEST(BackgroundTasks, EveryJobRunsBesideTheCaller)
{
    if (BackgroundThreadCount() == 0)
        GTEST_SKIP() << "fewer than two usable processors";
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
    std::set<std::thread::id> threads;
    constexpr int kJobs = 500;
    for (int i = 0; i < kJobs; ++i)
    {
        const bool queued = RunInBackground(
            [&, i]
            {
                if (i % 7 == 0)
                    throw std::runtime_error("a failing job");
                std::lock_guard<std::mutex> lock(mutex);
                threads.insert(std::this_thread::get_id());
                ++finished;
                done.notify_all();
            });
        ASSERT_TRUE(queued);
    }
    std::unique_lock<std::mutex> lock(mutex);
    const int expected = kJobs - (kJobs + 6) / 7;
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return finished == expected; }));
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(threads.size(), BackgroundThreadCount());
    EXPECT_FALSE(RunInBackground(nullptr));
}

// Jobs run at once where there are threads for them: two jobs that each wait
// for the other both finish.
TEST(BackgroundTasks, JobsRunSideBySide)
{
    if (BackgroundThreadCount() < 2)
        GTEST_SKIP() << "one background thread";
    std::atomic<int> arrived{0};
    std::atomic<int> finished{0};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(RunInBackground(
            [&]
            {
                ++arrived;
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (arrived < 2 && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
                if (arrived == 2)
                    ++finished;
            }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (finished < 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(finished.load(), 2);
}

// A child process made to run on the first `processors` processors it may
// use: how many threads its pool offers, and whether a job handed to it
// runs (-1 when the child could not be set up).
int PoolInChildWith(int processors)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            _exit(255);
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu)
        {
            if (CPU_ISSET(cpu, &allowed))
            {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        }
        if (CPU_COUNT(&chosen) != processors || sched_setaffinity(0, sizeof chosen, &chosen) != 0)
            _exit(255);
        const unsigned count = BackgroundThreadCount();
        std::mutex mutex;
        std::condition_variable done;
        bool ran = false;
        const bool queued = RunInBackground(
            [&]
            {
                std::lock_guard<std::mutex> lock(mutex);
                ran = true;
                done.notify_all();
            });
        if (queued)
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!done.wait_for(lock, std::chrono::seconds(30), [&] { return ran; }))
                _exit(254);
        }
        _exit(static_cast<int>(count * 2 + (queued ? 1 : 0)));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The pool is sized from the processors the process may use, not from the
// machine's: with one it takes no job (the caller does the work itself).
TEST(BackgroundTasks, SizedFromTheUsableProcessors)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const struct
    {
        int processors;
        unsigned threads;
    } cases[] = {{1, 0}, {2, 2}};
    for (const auto& c : cases)
    {
        if (CPU_COUNT(&allowed) < c.processors)
            continue;
        const int answer = PoolInChildWith(c.processors);
        ASSERT_GE(answer, 0) << c.processors;
        EXPECT_EQ(static_cast<unsigned>(answer / 2), c.threads) << c.processors;
        EXPECT_EQ(answer % 2 == 1, c.threads > 0) << c.processors;
    }
}

} // namespace
