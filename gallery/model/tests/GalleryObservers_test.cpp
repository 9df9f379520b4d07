/*
 * Tests the static observer list of CGallery: AddObserver and RemoveObserver change it, and
 * NotifyNodeChanged calls every registered observer in one pass. The tests cover duplicates,
 * observers that change the list during a pass, registration racing with notification on several
 * threads, and removal while another thread is inside a call. The list is shared by all tests, so
 * each test removes every observer it added before it ends. Otherwise a later test would call into
 * a destroyed Recorder.
 */
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryNode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{

struct Recorder : IGalleryObserver
{
    std::vector<int> events;
    std::vector<size_t> sizes;
    std::function<void()> action;
    void OnGalleryChanged(int event, const CGalleryNodeArray* nodes) override
    {
        events.push_back(event);
        // 99 marks a null array, so a test can tell it apart from an empty one. The first test
        // expects 0 for a nullptr node, which shows that a null node still arrives as an empty,
        // non-null array.
        sizes.push_back(nodes ? nodes->GetCount() : 99);
        if (action)
            action();
    }
};

TEST(GalleryObservers, DoubleRegistrationAndNullNode)
{
    Recorder r;
    CGallery::AddObserver(&r);
    // Registration is not deduplicated: the second add makes event 5 arrive twice. One
    // RemoveObserver then takes out only one copy, so event 3 is recorded once.
    CGallery::AddObserver(&r);
    CGallery::NotifyNodeChanged(5, nullptr);
    EXPECT_EQ(r.events, (std::vector<int>{5, 5}));
    EXPECT_EQ(r.sizes, (std::vector<size_t>{0, 0}));
    CGallery::RemoveObserver(&r);
    CGalleryNode node = {nullptr, GalleryNodeKind::File};
    CGallery::NotifyNodeChanged(3, &node);
    EXPECT_EQ(r.events, (std::vector<int>{5, 5, 3}));
    // A notification for one node hands over an array of count 1.
    EXPECT_EQ(r.sizes.back(), 1u);
    CGallery::RemoveObserver(&r);
    CGallery::RemoveObserver(&r); // not registered: nothing
    CGallery::NotifyNodeChanged(4, nullptr);
    EXPECT_EQ(r.events.size(), 3u);
}

// In pass 1, first removes itself from inside its own call. second slides into first's slot, and
// the pass's position has already moved past that slot, so second misses the event while third
// still gets it. In pass 2, second adds late, and late is called before the pass ends.
TEST(GalleryObservers, SelfRemovalSkipsTheNextAndAdditionsRunInThePass)
{
    Recorder first, second, third, late;
    first.action = [&] { CGallery::RemoveObserver(&first); };
    second.action = [&]
    {
        // The guard keeps second from adding late again on later passes.
        if (late.events.empty())
            CGallery::AddObserver(&late);
    };
    CGallery::AddObserver(&first);
    CGallery::AddObserver(&second);
    CGallery::AddObserver(&third);
    CGallery::NotifyNodeChanged(1, nullptr);
    EXPECT_EQ(first.events.size(), 1u);
    EXPECT_EQ(second.events.size(), 0u); // moved into first's place and skipped
    EXPECT_EQ(third.events.size(), 1u);
    EXPECT_EQ(late.events.size(), 0u);
    CGallery::NotifyNodeChanged(2, nullptr);
    EXPECT_EQ(second.events.size(), 1u);
    EXPECT_EQ(late.events.size(), 1u); // added during the pass, called in it
    for (Recorder* r : {&second, &third, &late})
        CGallery::RemoveObserver(r);
}

// Three threads each run 300 add/notify/remove cycles, which makes 900 notifications. Each one can
// reach stays at most once, which gives the upper bound.
TEST(GalleryObservers, ConcurrentRegistrationAndNotification)
{
    struct Counter : IGalleryObserver
    {
        std::atomic<int> calls{0};
        void OnGalleryChanged(int, const CGalleryNodeArray*) override { ++calls; }
    };
    Counter stays;
    CGallery::AddObserver(&stays);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back(
            [&]
            {
                // Each thread registers its own stack object, so every self-removal takes out a
                // different entry.
                Counter own;
                for (int i = 0; i < 300; ++i)
                {
                    CGallery::AddObserver(&own);
                    CGallery::NotifyNodeChanged(7, nullptr);
                    CGallery::RemoveObserver(&own);
                }
            });
    for (std::thread& t : threads)
        t.join();
    CGallery::RemoveObserver(&stays);
    stop = true;
    // Each notification sees the observer registered for the whole run,
    // except when another thread's self-removal moved it back one place.
    EXPECT_GT(stays.calls.load(), 0);
    EXPECT_LE(stays.calls.load(), 900);
}

// RemoveObserver must block until a call already running on another thread has returned.
TEST(GalleryObservers, RemovalWaitsForACallOnAnotherThread)
{
    struct Slow : IGalleryObserver
    {
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        std::atomic<bool> finished{false};
        void OnGalleryChanged(int, const CGalleryNodeArray*) override
        {
            entered = true;
            while (!release)
                std::this_thread::yield();
            finished = true;
        }
    } slow;
    CGallery::AddObserver(&slow);
    std::thread notifier([] { CGallery::NotifyNodeChanged(7, nullptr); });
    // Spin until the notifier is inside OnGalleryChanged, so that the removal below really
    // overlaps the call.
    while (!slow.entered)
        std::this_thread::yield();
    std::atomic<bool> removed{false};
    std::thread remover(
        [&]
        {
            CGallery::RemoveObserver(&slow);
            removed = true;
        });
    // The pause gives the remover time to finish if it were not going to wait. removed still false
    // after it shows that it is blocked.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(removed); // the observer is still in use: it must not be freed yet
    slow.release = true;
    remover.join();
    // finished set before the remover joins shows that removal returned only after the call ended.
    EXPECT_TRUE(slow.finished);
    notifier.join();
}

} // namespace
