// Locks, poll-able events, threads, exceptions, trace output and the small
// text helpers that every part of the IPC library is built from.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <string>

namespace ipc
{

// Recursive mutex.
class CSCriticalSection
{
public:
    CSCriticalSection();
    virtual ~CSCriticalSection();
    CSCriticalSection(const CSCriticalSection&) = delete;
    CSCriticalSection& operator=(const CSCriticalSection&) = delete;

    virtual int Lock();
    virtual int Unlock();

private:
    pthread_mutex_t m_mutex;
};

// Locks a section (when not null) for the lifetime of the scope.
class CCriticalSectionProtectScope
{
public:
    explicit CCriticalSectionProtectScope(CSCriticalSection* section);
    virtual ~CCriticalSectionProtectScope();
    CCriticalSectionProtectScope(const CCriticalSectionProtectScope&) = delete;
    CCriticalSectionProtectScope& operator=(const CCriticalSectionProtectScope&) = delete;

private:
    CSCriticalSection* m_section;
};

// One descriptor waited for by CThreadBase::WaitForEvents.
struct EventPollHandle
{
    int32_t descriptor = -1;
    // poll bits; only the low 16 reach poll. Atomic: a sending thread may
    // ask for writability while the owning thread polls.
    std::atomic<uint32_t> wantedEvents{0};
    uint16_t reportedEvents = 0; // bits of the last report (accumulated)
    uint16_t pendingEvents = 0;  // bits seen while another handle was reported
};

class CSEventBase
{
public:
    CSEventBase() = default;
    virtual ~CSEventBase() = default;
    CSEventBase(const CSEventBase&) = delete;
    CSEventBase& operator=(const CSEventBase&) = delete;

    EventPollHandle* GetHandle() const { return m_handle; }
    void SetHandle(EventPollHandle* handle) { m_handle = handle; }

protected:
    EventPollHandle* m_handle = nullptr;
};

// Manual-reset event on a close-on-exec pipe: readable while signalled.
class CWaitEvent : public CSEventBase
{
public:
    explicit CWaitEvent(bool initiallySet = false);
    ~CWaitEvent() override;

    virtual void Set();
    virtual void Reset();
    virtual bool IsSet();

private:
    CSCriticalSection m_lock;
    int m_writeEnd = -1;
    bool m_set = false; // mirrors the pipe's one byte; changed under m_lock
};

// Sleeps while `*word` equals `expected` (a relative time-out or null for
// none); returns on a wake, a signal, a spurious wake-up or a changed word.
void FutexWait(std::atomic<int>* word, int expected, const timespec* timeout);
// Wakes every thread sleeping on `word`.
void FutexWakeAll(std::atomic<int>* word);

class CThreadBase
{
public:
    CThreadBase();
    virtual ~CThreadBase();
    CThreadBase(const CThreadBase&) = delete;
    CThreadBase& operator=(const CThreadBase&) = delete;

    virtual void Run() = 0;
    virtual void Start();
    virtual void Stop();
    virtual void Join();

    // Waits until one handle reports events; returns its index, -2 on
    // time-out and -1 when poll fails. A negative time-out waits forever.
    // Interrupted polls are resumed with the remaining time.
    static int WaitForEvents(EventPollHandle** handles, int count, int timeoutMs);

    // True on the thread that runs this object's Run.
    bool IsCurrentThread() const;

protected:
    CWaitEvent* GetStopEvent() { return &m_stopEvent; }

private:
    static void* Entry(void* self);

    pthread_t m_thread{};
    bool m_hasThread = false;
    CWaitEvent m_stopEvent;
    bool m_started = false;
};

// Exceptions: category 0 = library error, 1 = system error (code = errno).
class CExceptionBase
{
public:
    CExceptionBase(int32_t category, int32_t code);
    CExceptionBase(const CExceptionBase& other);
    CExceptionBase& operator=(const CExceptionBase& other);
    virtual ~CExceptionBase();

    int32_t GetErrorCode() const { return m_code; }
    int32_t GetCategory() const { return m_category; }
    // Texts owned by the exception, valid until the next call; may be null.
    const char* GetDescription();
    const wchar_t* GetDescriptionW();

    virtual void Trace();

private:
    int32_t m_code;
    int32_t m_category;
    std::unique_ptr<char[]> m_narrow;
    std::unique_ptr<wchar_t[]> m_wide;
};

class CSystemException : public CExceptionBase
{
public:
    CSystemException();
};

class CSocketException : public CExceptionBase
{
public:
    CSocketException();
};

class CSocketLibException : public CExceptionBase
{
public:
    explicit CSocketLibException(int32_t code);
};

// Receiver of trace text; installed with IPCSetTraceSink. Write is called
// outside the library's trace lock, with a copy of the formatted text.
// The monotonic clock of the library's time-outs and deadlines.
int64_t MonotonicNs();
int64_t MonotonicMs();

class IPCTraceSink
{
public:
    virtual ~IPCTraceSink() = default;
    virtual void Write(const char* text) = 0;
};

void IPCSetTraceSink(IPCTraceSink* sink);
void IPCTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Wide and multibyte helpers. Allocating ones hand out arrays the caller
// frees with delete[]; the out-parameter is null on null input or failure.
size_t IPCWcsLen(const wchar_t* text);
wchar_t* IPCWcsCpy(wchar_t* destination, const wchar_t* source);
wchar_t* IPCWcsNCpy(wchar_t* destination, const wchar_t* source, size_t n);
void WideToMultiByteAlloc(const wchar_t* text, char*& out);
void MultiByteToWideAlloc(const char* text, wchar_t*& out);
// UTF-8 <-> UTF-32; text is cut at the first character the strict
// conversion rejects (surrogates, ill-formed or truncated sequences).
void WideToUtf8Alloc(const wchar_t* text, char*& out);
void Utf8ToWideAlloc(const char* text, wchar_t*& out);
// The same for a counted input (no terminator needed).
void Utf8ToWideAllocN(const char* text, size_t bytes, wchar_t*& out);

} // namespace ipc
