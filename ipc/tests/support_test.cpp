/*
 * Tests the support layer: the pipe-based CWaitEvent, CThreadBase::WaitForEvents and the thread
 * start, stop and join order, exception descriptions written through the trace sink, trace
 * truncation and locking, and the allocating text converters. Creating a CTraceCollector installs
 * it as the sink, so traces before it go nowhere. WaitForEvents takes an array of poll handles and
 * a timeout in milliseconds and returns the index of a ready handle, or -2 when none is ready.
 */
#include "ipc/tests/IpcTestSupport.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

using namespace ipc;
using namespace ipctest;

namespace
{
// Returns 1 when the pipe polls readable and 0 otherwise, so it tells set from unset but cannot
// count bytes.
int BytesInPipe(CWaitEvent& event)
{
    int n = 0;
    char buffer[8];
    // Peek by polling; the one byte is never consumed by IsSet.
    pollfd p{event.GetHandle()->descriptor, POLLIN, 0};
    // A zero timeout makes poll return at once instead of waiting for a byte.
    if (poll(&p, 1, 0) > 0)
        n = 1;
    (void)buffer;
    return n;
}
} // namespace

TEST(WaitEventTest, SetResetAndOneByte)
{
    CWaitEvent event(false);
    EXPECT_FALSE(event.IsSet());
    // Setting twice is allowed; one Reset then clears the event, so Sets do not pile up.
    event.Set();
    event.Set();
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(BytesInPipe(event), 1);
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(BytesInPipe(event), 0);
    // Reset on an event that is already clear does nothing harmful.
    event.Reset();
    CWaitEvent signalled(true);
    EXPECT_TRUE(signalled.IsSet());
    const int flags = fcntl(event.GetHandle()->descriptor, F_GETFD);
    EXPECT_TRUE(flags & FD_CLOEXEC);
}

TEST(WaitForEventsTest, LowestIndexFirstThenPendingWithoutPolling)
{
    CWaitEvent a, b;
    a.Set();
    b.Set();
    EventPollHandle* handles[2] = {a.GetHandle(), b.GetHandle()};
    // With both set, the lowest index wins.
    EXPECT_EQ(CThreadBase::WaitForEvents(handles, 2, 0), 0);
    a.Reset();
    b.Reset(); // reported from the pending bits anyway
    // The first call also saw b ready and kept that, so b is reported without polling again even
    // though it was reset.
    EXPECT_EQ(CThreadBase::WaitForEvents(handles, 2, 0), 1);
    EXPECT_EQ(CThreadBase::WaitForEvents(handles, 2, 0), -2);
}

TEST(WaitForEventsTest, TimeOutAndInvalidDescriptor)
{
    CWaitEvent a;
    EventPollHandle* handles[1] = {a.GetHandle()};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CThreadBase::WaitForEvents(handles, 1, 50), -2);
    // 45 rather than 50 leaves slack for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EventPollHandle bad;
    // No open descriptor has this number, so poll flags it POLLNVAL; WaitForEvents counts that
    // handle as ready and leaves the bit in reportedEvents.
    bad.descriptor = 1000000;
    bad.wantedEvents = POLLIN;
    EventPollHandle* badHandles[1] = {&bad};
    EXPECT_EQ(CThreadBase::WaitForEvents(badHandles, 1, 0), 0);
    EXPECT_TRUE(bad.reportedEvents & POLLNVAL);
}

namespace
{
// Run blocks on the thread's own stop event with no timeout, so it ends only after Stop; the
// destructor stops and joins so a started thread is finished before the object goes away.
class StopWaiter : public CThreadBase
{
public:
    ~StopWaiter() override
    {
        Stop();
        Join();
    }
    void Run() override
    {
        ++runs;
        EventPollHandle* h[1] = {GetStopEvent()->GetHandle()};
        WaitForEvents(h, 1, -1);
    }
    std::atomic<int> runs{0};
};
} // namespace

TEST(ThreadTest, StartOnceStopJoin)
{
    StopWaiter t;
    // Stop and Join before Start have nothing to act on; a second Start while running starts no
    // second Run.
    t.Stop(); // before start: nothing
    t.Join();
    t.Start();
    t.Start();
    t.Stop();
    t.Join();
    EXPECT_EQ(t.runs.load(), 1);
    t.Start(); // after the end: nothing
    EXPECT_EQ(t.runs.load(), 1);
    {
        StopWaiter running;
        running.Start();
    } // destructor ends it
}

TEST(ExceptionTest, DescriptionsAndTrace)
{
    CTraceCollector trace;
    CSocketLibException lib(0);
    lib.Trace();
    // CSystemException takes its code from errno when constructed, so errno is set first.
    errno = 2;
    CSystemException system;
    EXPECT_EQ(system.GetErrorCode(), 2);
    EXPECT_EQ(system.GetCategory(), 1);
    system.Trace();
    // The second argument is the error code; with no description the trace prints <null>.
    CExceptionBase other(5, 3);
    other.Trace();
    EXPECT_EQ(other.GetDescription(), nullptr);
    EXPECT_TRUE(trace.Contains("Exception (Error code = 0) : Unknown error\n"));
    EXPECT_TRUE(trace.Contains(std::string("Exception (Error code = 2) : ") + strerror(2)));
    EXPECT_TRUE(trace.Contains("Exception (Error code = 3) : <null>"));
    CSystemException copy(system);
    EXPECT_STREQ(copy.GetDescription(), strerror(2));
    EXPECT_STREQ(lib.GetDescriptionW(), L"Unknown error");
}

TEST(TraceTest, CutsLongTextAndIsSilentWithoutSink)
{
    IPCTrace("nobody listens %d", 1);
    CTraceCollector trace;
    std::string longText(5000, 'x');
    // The trace text is cut to 4095 characters: 5000 in, 4095 out.
    IPCTrace("%s", longText.c_str());
    ASSERT_EQ(trace.m_lines.size(), 1u);
    EXPECT_EQ(trace.m_lines[0].size(), 4095u);
}

namespace
{
// A sink that traces again from Write: fine because Write runs outside the
// trace lock.
class ReentrantSink : public IPCTraceSink
{
public:
    // On the first line, another thread traces and is joined; if Write ran under the trace lock,
    // that thread would block and the join would never return.
    void Write(const char* text) override
    {
        lines.emplace_back(text);
        // Only the first line spawns a thread, because the nested trace comes back into Write.
        if (lines.size() == 1)
        {
            std::thread other([] { IPCTrace("from another thread"); });
            other.join();
        }
    }
    std::vector<std::string> lines;
};
} // namespace

TEST(TraceTest, SinkIsCalledOutsideTheTraceLock)
{
    ReentrantSink sink;
    IPCSetTraceSink(&sink);
    IPCTrace("first");
    // The sink is local, so it is removed before it goes out of scope.
    IPCSetTraceSink(nullptr);
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[1], "from another thread");
}

TEST(TextTest, Utf8Conversions)
{
    struct Case
    {
        const wchar_t* wide;
        const char* utf8;
    } toUtf8[] = {
        {L"", ""},
        {L"\u00e9", "\xC3\xA9"},
        {L"ab\xDC00"
         L"cd",
         "ab"},
        {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& test : toUtf8)
    {
        char* out = nullptr;
        WideToUtf8Alloc(test.wide, out);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, test.utf8);
        delete[] out;
    }
    // Each malformed sequence (cut short, overlong, encoded surrogate) ends the conversion and
    // keeps only what came before it; a four-byte sequence becomes one wchar_t.
    struct Back
    {
        const char* utf8;
        const wchar_t* wide;
    } toWide[] = {
        {"abc\xE4\xB8", L"abc"}, // ends inside a sequence
        {"x\xC0\x80y", L"x"},    // overlong form
        {"\xED\xA0\x80z", L""},  // encoded surrogate
        {"\xF0\x9F\x98\x80!", L"\U0001F600!"},
    };
    for (const auto& test : toWide)
    {
        wchar_t* out = nullptr;
        Utf8ToWideAlloc(test.utf8, out);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, test.wide);
        delete[] out;
    }
    // The outputs start as non-null markers, so the checks prove a null input writes nullptr.
    char* n = reinterpret_cast<char*>(1);
    WideToUtf8Alloc(nullptr, n);
    EXPECT_EQ(n, nullptr);
    wchar_t* w = reinterpret_cast<wchar_t*>(1);
    MultiByteToWideAlloc(nullptr, w);
    EXPECT_EQ(w, nullptr);
    char* m = reinterpret_cast<char*>(1);
    WideToMultiByteAlloc(nullptr, m);
    EXPECT_EQ(m, nullptr);
}
