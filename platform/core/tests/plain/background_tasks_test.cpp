// Shared background threads: every job runs, on other threads, several at
// once; a job that throws leaves its thread serving the next ones.
#include "platform/core/BackgroundTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace
{

TEST(BackgroundTasks, EveryJobRunsBesideTheCaller)
{
    ASSERT_GE(BackgroundThreadCount(), 1u);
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

} // namespace
