/*
 * Implements the library's POSIX primitives: recursive pthread mutexes with a scope guard,
 * manual-reset events made from a non-blocking pipe whose read end is polled, futex wrappers, and
 * a thread base whose Run is stopped through its stop event. WaitForEvents polls a set of handles
 * but reports only one per call, parking the other ready bits as pending so later calls return
 * them without polling. Exceptions build their text on request from errno or a fixed message, and
 * tracing formats under one process-wide lock before handing a copy to the installed sink. The
 * text helpers return new[] arrays, or null on null input or a failed conversion.
 */
#include "ipc/IPCSupport.h"

#include "platform/core/UniChar.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <climits>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace ipc
{

// ---------------------------------------------------------------- locks

CSCriticalSection::CSCriticalSection()
{
    // The recursive type lets a thread that already holds the section lock it again without
    // deadlock; each Lock still needs a matching Unlock.
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

CSCriticalSection::~CSCriticalSection()
{
    pthread_mutex_destroy(&m_mutex);
}

int CSCriticalSection::Lock()
{
    return pthread_mutex_lock(&m_mutex);
}

int CSCriticalSection::Unlock()
{
    return pthread_mutex_unlock(&m_mutex);
}

CCriticalSectionProtectScope::CCriticalSectionProtectScope(CSCriticalSection* section) : m_section(section)
{
    // A null section makes the whole scope a no-op.
    if (m_section)
        m_section->Lock();
}

CCriticalSectionProtectScope::~CCriticalSectionProtectScope()
{
    if (m_section)
        m_section->Unlock();
    m_section = nullptr;
}

// ---------------------------------------------------------------- events

CWaitEvent::CWaitEvent(bool initiallySet)
{
    int fds[2];
    // The event is signalled while the read end holds a byte, so poll on that descriptor sees it
    // as readable; O_NONBLOCK keeps Set's write and Reset's read from ever blocking. A failed
    // pipe2 throws with the errno it left.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw CSystemException();
    m_handle = new EventPollHandle;
    m_handle->descriptor = fds[0];
    // The error and hang-up bits are asked for too, so a broken pipe also wakes a waiter instead
    // of leaving it asleep.
    m_handle->wantedEvents = POLLIN | POLLPRI | POLLERR | POLLHUP;
    m_writeEnd = fds[1];
    if (initiallySet)
        Set();
}

CWaitEvent::~CWaitEvent()
{
    CCriticalSectionProtectScope scope(&m_lock);
    // Handle is nulled under the same lock as Set and Reset, whose checks of m_handle then make
    // any later call do nothing.
    if (m_handle)
    {
        close(m_handle->descriptor);
        close(m_writeEnd);
        delete m_handle;
        m_handle = nullptr;
    }
}

void CWaitEvent::Set()
{
    CCriticalSectionProtectScope scope(&m_lock);
    // The m_set check keeps at most one byte in the pipe: Set, Set writes once, so the single read
    // in Reset always empties it.
    if (m_handle && !m_set)
    {
        const char one = '1';
        ssize_t r;
        do
            r = write(m_writeEnd, &one, 1);
        while (r < 0 && errno == EINTR);
        m_set = true;
    }
}

void CWaitEvent::Reset()
{
    CCriticalSectionProtectScope scope(&m_lock);
    if (!m_handle || !m_set)
        return; // clear: the pipe is empty, nothing to read
    // One read of up to 8 bytes suffices because Set never leaves more than one byte; an
    // interrupted read is retried.
    char byte[8];
    ssize_t r;
    do
        r = read(m_handle->descriptor, byte, sizeof byte);
    while (r < 0 && errno == EINTR);
    m_set = false;
}

bool CWaitEvent::IsSet()
{
    CCriticalSectionProtectScope scope(&m_lock);
    return m_handle && m_set;
}

static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is a plain int");

void FutexWait(std::atomic<int>* word, int expected, const timespec* timeout)
{
    // The kernel sleeps only if the word still equals expected, so a wake between the caller's
    // check and this call is not lost; the result is ignored, so callers must re-check the word
    // after returning.
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void FutexWakeAll(std::atomic<int>* word)
{
    // INT_MAX as the count wakes every waiter on the word.
    syscall(SYS_futex, reinterpret_cast<int*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// ---------------------------------------------------------------- threads

CThreadBase::CThreadBase() : m_stopEvent(false) {}

CThreadBase::~CThreadBase()
{
    // The qualified calls always use this class's Stop and Join; a started thread is signalled and
    // then waited for before the members go away.
    if (m_started)
    {
        CThreadBase::Stop();
        CThreadBase::Join();
    }
}

void* CThreadBase::Entry(void* self)
{
    static_cast<CThreadBase*>(self)->Run();
    return nullptr;
}

void CThreadBase::Start()
{
    // After a first Start, m_started stays true even after Join, so later calls to Start return
    // without creating a thread.
    if (m_started)
        return;
    // Cleared before the thread exists so a new Run does not see a stop left over from earlier.
    m_stopEvent.Reset();
    pthread_t thread;
    if (pthread_create(&thread, nullptr, &CThreadBase::Entry, this) != 0)
        throw CSocketLibException(0);
    m_thread = thread;
    m_hasThread = true;
    m_started = true;
}

void CThreadBase::Stop()
{
    // Stop only signals; Run must watch the stop event and return on its own, and Join then waits
    // for it.
    if (m_started)
        m_stopEvent.Set();
}

void CThreadBase::Join()
{
    if (m_started && m_hasThread)
    {
        if (pthread_join(m_thread, nullptr) == 0)
        {
            // Cleared only when the join succeeds, so a failed join can be retried.
            m_hasThread = false;
            m_thread = pthread_t{};
        }
    }
}

bool CThreadBase::IsCurrentThread() const
{
    return m_hasThread && pthread_equal(m_thread, pthread_self());
}

int64_t MonotonicNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t MonotonicMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int CThreadBase::WaitForEvents(EventPollHandle** handles, int count, int timeoutMs)
{
    if (count <= 0)
        return -1;
    // Bits parked by an earlier call are served first, lowest index first, without polling; they
    // are ORed into reportedEvents, which therefore accumulate.
    for (int i = 0; i < count; ++i)
    {
        if (handles[i]->pendingEvents)
        {
            handles[i]->reportedEvents |= handles[i]->pendingEvents;
            handles[i]->pendingEvents = 0;
            return i;
        }
    }
    // Up to 72 handles use the stack array; a larger set falls back to a heap vector.
    pollfd local[72];
    std::vector<pollfd> heap;
    pollfd* fds = local;
    if (count > 72)
    {
        heap.resize(count);
        fds = heap.data();
    }
    for (int i = 0; i < count; ++i)
    {
        fds[i].fd = handles[i]->descriptor;
        // pollfd.events is a short, so only the low 16 bits of the wanted mask are passed.
        fds[i].events = short(handles[i]->wantedEvents & 0xFFFF);
        fds[i].revents = 0;
    }
    // The deadline is absolute so an interrupted poll waits only the rest: with timeoutMs 100 and
    // a signal after 30 ms, the retry waits about 70 ms.
    const int64_t deadline = timeoutMs >= 0 ? MonotonicMs() + timeoutMs : 0;
    int n;
    for (;;)
    {
        int wait = -1;
        if (timeoutMs >= 0)
            wait = int(std::max<int64_t>(0, deadline - MonotonicMs()));
        n = poll(fds, nfds_t(count), wait);
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    if (n < 0)
        return -1;
    if (n == 0)
        return -2;
    // The first ready handle gets its bits in reportedEvents and is returned; every later ready
    // one keeps its bits in pendingEvents. With handles 0 and 2 ready, this call returns 0 and the
    // next returns 2 at once. The loop stops after counting n ready descriptors.
    int result = -1;
    int seen = 0;
    for (int i = 0; i < count && seen < n; ++i)
    {
        if (!fds[i].revents)
            continue;
        ++seen;
        if (result < 0)
        {
            handles[i]->reportedEvents = uint16_t(fds[i].revents);
            handles[i]->pendingEvents = 0;
            result = i;
        }
        else
        {
            handles[i]->pendingEvents = uint16_t(fds[i].revents);
        }
    }
    return result;
}

// ---------------------------------------------------------------- exceptions

CExceptionBase::CExceptionBase(int32_t category, int32_t code) : m_code(code), m_category(category) {}

// Only code and category are copied; each copy builds its own description texts when asked.
CExceptionBase::CExceptionBase(const CExceptionBase& other)
    : m_code(other.m_code), m_category(other.m_category)
{
}

CExceptionBase& CExceptionBase::operator=(const CExceptionBase& other)
{
    m_code = other.m_code;
    m_category = other.m_category;
    // Cached texts are dropped because they described the old code; they are rebuilt on the next
    // request.
    m_narrow.reset();
    m_wide.reset();
    return *this;
}

CExceptionBase::~CExceptionBase() = default;

static const wchar_t kUnknownError[] = L"Unknown error";

static std::string SystemErrorText(int code)
{
    char buffer[256];
    // The GNU strerror_r returns the message pointer, which may or may not point into buffer, so
    // that pointer is the one used.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    return text ? std::string(text) : std::string();
}

const char* CExceptionBase::GetDescription()
{
    // Each call frees both cached texts, so a pointer from an earlier GetDescription or
    // GetDescriptionW is no longer valid; a category other than 0 or 1 yields null.
    m_narrow.reset();
    m_wide.reset();
    if (m_category == 0)
    {
        char* text = nullptr;
        WideToMultiByteAlloc(kUnknownError, text);
        m_narrow.reset(text);
    }
    else if (m_category == 1)
    {
        std::string text = SystemErrorText(m_code);
        m_narrow.reset(new char[text.size() + 1]);
        memcpy(m_narrow.get(), text.c_str(), text.size() + 1);
    }
    return m_narrow.get();
}

const wchar_t* CExceptionBase::GetDescriptionW()
{
    m_narrow.reset();
    m_wide.reset();
    if (m_category == 0)
    {
        // Sized from the literal, terminator included.
        m_wide.reset(new wchar_t[sizeof kUnknownError / sizeof(wchar_t)]);
        wcscpy(m_wide.get(), kUnknownError);
    }
    else if (m_category == 1)
    {
        wchar_t* text = nullptr;
        MultiByteToWideAlloc(SystemErrorText(m_code).c_str(), text);
        m_wide.reset(text);
    }
    return m_wide.get();
}

void CExceptionBase::Trace()
{
    const char* text = GetDescription();
    IPCTrace("Exception (Error code = %d) : %s\n", int(m_code), text ? text : "<null>");
}

// errno is read at construction, so the exception must be built right after the failing call,
// before anything else can change errno.
CSystemException::CSystemException() : CExceptionBase(1, errno) {}
CSocketException::CSocketException() : CExceptionBase(1, errno) {}
CSocketLibException::CSocketLibException(int32_t code) : CExceptionBase(0, code) {}

// ---------------------------------------------------------------- trace

namespace
{
CSCriticalSection& TraceLock()
{
    // Allocated once and never freed so the lock outlives static destruction; the namespace-scope
    // reference below creates it during static initialisation.
    static CSCriticalSection* lock = new CSCriticalSection; // lives until exit
    return *lock;
}
std::atomic<IPCTraceSink*> g_traceSink{nullptr};
const CSCriticalSection& g_traceLockAtStartUp = TraceLock();
} // namespace

void IPCSetTraceSink(IPCTraceSink* sink)
{
    CCriticalSectionProtectScope scope(&TraceLock());
    g_traceSink.store(sink);
}

void IPCTrace(const char* format, ...)
{
    // An unlocked quick exit when no sink is installed; the sink is loaded again under the lock
    // because it may be cleared in between.
    if (!g_traceSink.load(std::memory_order_acquire))
        return;
    // The static buffer is shared by all callers but only used under the trace lock; text beyond
    // 4095 characters is cut. The sink gets a private copy after the lock is released.
    static char buffer[4096];
    std::string copy;
    IPCTraceSink* sink;
    {
        CCriticalSectionProtectScope scope(&TraceLock());
        sink = g_traceSink.load();
        if (!sink)
            return;
        va_list args;
        va_start(args, format);
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        copy = buffer;
    }
    sink->Write(copy.c_str());
}

// ---------------------------------------------------------------- text

size_t IPCWcsLen(const wchar_t* text)
{
    return wcslen(text);
}

wchar_t* IPCWcsCpy(wchar_t* destination, const wchar_t* source)
{
    return wcscpy(destination, source);
}

wchar_t* IPCWcsNCpy(wchar_t* destination, const wchar_t* source, size_t n)
{
    return wcsncpy(destination, source, n);
}

void WideToMultiByteAlloc(const wchar_t* text, char*& out)
{
    out = nullptr;
    if (!text)
        return;
    // The first call only measures; size_t(-1) means a character the locale cannot express,
    // leaving out null.
    size_t length = wcstombs(nullptr, text, 0);
    if (length == size_t(-1))
        return;
    char* result = new char[length + 1];
    if (wcstombs(result, text, length + 1) == size_t(-1))
    {
        delete[] result;
        return;
    }
    result[length] = 0;
    out = result;
}

void MultiByteToWideAlloc(const char* text, wchar_t*& out)
{
    out = nullptr;
    if (!text)
        return;
    size_t length = mbstowcs(nullptr, text, 0);
    if (length == size_t(-1))
        return;
    wchar_t* result = new wchar_t[length + 1];
    if (mbstowcs(result, text, length + 1) == size_t(-1))
    {
        delete[] result;
        return;
    }
    result[length] = 0;
    out = result;
}

void WideToUtf8Alloc(const wchar_t* text, char*& out)
{
    out = nullptr;
    if (!text)
        return;
    const size_t n = wcslen(text);
    // Four bytes per wide character covers the longest UTF-8 sequence for one code point, plus one
    // for the terminator, written at the index EncodeUtf8Prefix returns.
    char* result = new char[4 * n + 1];
    result[EncodeUtf8Prefix(text, n, result, nullptr)] = 0;
    out = result;
}

void Utf8ToWideAllocN(const char* text, size_t bytes, wchar_t*& out)
{
    out = nullptr;
    if (!text)
        return;
    // One wide character per input byte is enough, since every UTF-8 sequence takes at least one
    // byte.
    wchar_t* result = new wchar_t[bytes + 1];
    result[DecodeUtf8Prefix(text, bytes, result, nullptr)] = 0;
    out = result;
}

void Utf8ToWideAlloc(const char* text, wchar_t*& out)
{
    out = nullptr;
    if (!text)
        return;
    Utf8ToWideAllocN(text, strlen(text), out);
}

} // namespace ipc
