// A fault injector at the end of threads, loaded into a test's child with
// LD_PRELOAD (testing/ThreadEnd.h starts it that way). VX_THREAD_END says
// what it does:
//
//   delay:<microseconds>  every thread started after the load waits that
//       long after its start routine has returned, before its end-of-thread
//       clean-up (thread-local objects, thread-specific data) runs. A
//       library's thread (Qt's network thread among them) whose owner waits
//       only for its start routine's end then ends later than its owner
//       assumes, as on a loaded machine.
//   hold:<name>  forces the worst order of a thread's end against the exit
//       of the process, for the thread-specific data of a library whose file
//       name contains <name> (its keys made with a destructor in that
//       library): such a thread's clean-up has begun, and then everything
//       the exit handlers free is freed under it. On a detached thread (one
//       nobody joins) the destructor of that data, once called, waits until
//       the exit handlers have run. When the process exits, before any exit
//       handler runs, it waits (up to a minute) until every other thread
//       that holds such data waits in its destructor or is gone; the
//       injector's own handler, registered when it is loaded and so run
//       after every handler registered later, then releases the waiting
//       threads and waits (up to a minute) until they are gone.
//
// At exit, hold mode writes one line to standard error: "thread end: held
// <n> thread(s) until exit", so a test knows the order was forced; or
// "thread end: gave up waiting for <n> thread(s)" when threads holding the
// data did not reach their end.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace
{

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using KeyCreateFunction = int (*)(pthread_key_t*, void (*)(void*));
using SetSpecificFunction = int (*)(pthread_key_t, const void*);
using AtExitFunction = int (*)(void (*)(void*), void*, void*);
using Destructor = void (*)(void*);

enum class Mode
{
    None,
    Delay,
    Hold
};

Mode g_mode = Mode::None;
long g_delayUs = 0;
char g_library[256];
// How long exit waits for threads to reach their end, and to be gone.
constexpr long kWaitLimitMs = 60000;

void SleepUs(long us)
{
    timespec left{us / 1000000, (us % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR)
    {
    }
}

long MillisecondsSince(const timespec& start)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

pid_t ThreadId()
{
    return static_cast<pid_t>(syscall(SYS_gettid));
}

bool TaskExists(pid_t tid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/self/task/%d", static_cast<int>(tid));
    return access(path, F_OK) == 0;
}

// delay: the start routine's end, then the wait.

struct Start
{
    void* (*routine)(void*);
    void* arg;
};

void* DelayedStart(void* p)
{
    const Start start = *static_cast<Start*>(p);
    free(p);
    void* const result = start.routine(start.arg);
    SleepUs(g_delayUs);
    return result;
}

// hold: the threads that hold the library's data, under one lock.

struct Holder
{
    pid_t tid;
    bool waiting; // in its destructor, until exit releases it
};

constexpr int kMaxHolders = 256;
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;
Holder g_holders[kMaxHolders];
int g_holderCount = 0;
bool g_exitStarted = false; // the barrier at the start of exit has run
bool g_released = false;    // the exit handlers have run
int g_heldCount = 0;        // threads that waited in their destructor
int g_gaveUp = 0;           // threads the barrier stopped waiting for
pid_t g_held[kMaxHolders];

Holder* FindHolder(pid_t tid)
{
    for (int i = 0; i < g_holderCount; ++i)
        if (g_holders[i].tid == tid)
            return &g_holders[i];
    return nullptr;
}

void AddHolder(pid_t tid)
{
    if (!FindHolder(tid) && g_holderCount < kMaxHolders)
        g_holders[g_holderCount++] = Holder{tid, false};
}

void RemoveHolder(pid_t tid)
{
    if (Holder* holder = FindHolder(tid))
        *holder = g_holders[--g_holderCount];
}

// The keys made with a destructor in the library, and their destructors:
// glibc hands a destructor only the data, so each one gets a trampoline of
// its own.
constexpr std::size_t kMaxKeys = 64;
std::atomic<Destructor> g_destructors[kMaxKeys];
std::atomic<pthread_key_t> g_keys[kMaxKeys];
std::atomic<bool> g_keyMade[kMaxKeys];
std::atomic<std::size_t> g_keyCount{0};

bool IsLibraryKey(pthread_key_t key)
{
    const std::size_t count = std::min(g_keyCount.load(), kMaxKeys);
    for (std::size_t i = 0; i < count; ++i)
        if (g_keyMade[i].load() && g_keys[i].load() == key)
            return true;
    return false;
}

bool ThisThreadIsDetached()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    int state = PTHREAD_CREATE_JOINABLE;
    pthread_attr_getdetachstate(&attr, &state);
    pthread_attr_destroy(&attr);
    return state == PTHREAD_CREATE_DETACHED;
}

template <std::size_t Slot> void HeldDestructor(void* data)
{
    const pid_t self = ThreadId();
    if (ThisThreadIsDetached())
    {
        pthread_mutex_lock(&g_lock);
        if (!g_released)
        {
            AddHolder(self);
            if (Holder* holder = FindHolder(self))
                holder->waiting = true;
            if (g_heldCount < kMaxHolders)
                g_held[g_heldCount++] = self;
            pthread_cond_broadcast(&g_changed);
            while (!g_released)
                pthread_cond_wait(&g_changed, &g_lock);
        }
        pthread_mutex_unlock(&g_lock);
    }
    g_destructors[Slot].load()(data);
    pthread_mutex_lock(&g_lock);
    RemoveHolder(self);
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_lock);
}

template <std::size_t... Slots>
constexpr std::array<Destructor, sizeof...(Slots)> Trampolines(std::index_sequence<Slots...>)
{
    return {&HeldDestructor<Slots>...};
}

bool InLibrary(Destructor destructor)
{
    Dl_info info;
    if (!destructor || dladdr(reinterpret_cast<void*>(destructor), &info) == 0 || !info.dli_fname)
        return false;
    const char* name = strrchr(info.dli_fname, '/');
    return strstr(name ? name + 1 : info.dli_fname, g_library) != nullptr;
}

// Registered after every other exit handler, so it runs before all of them:
// waits until every other thread that holds the library's data waits in its
// destructor or is gone.
void ExitBarrier(void*)
{
    const pid_t self = ThreadId();
    pthread_mutex_lock(&g_lock);
    if (g_exitStarted)
    {
        pthread_mutex_unlock(&g_lock);
        return;
    }
    g_exitStarted = true;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;)
    {
        int pending = 0;
        for (int i = 0; i < g_holderCount;)
        {
            const Holder holder = g_holders[i];
            if (holder.tid != self && !holder.waiting && !TaskExists(holder.tid))
            {
                RemoveHolder(holder.tid);
                continue;
            }
            pending += holder.tid != self && !holder.waiting ? 1 : 0;
            ++i;
        }
        if (pending == 0 || MillisecondsSince(start) > kWaitLimitMs)
        {
            g_gaveUp = pending;
            break;
        }
        // A thread that goes without its destructor says nothing: look again
        // now and then.
        timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 1000000;
        if (until.tv_nsec >= 1000000000)
        {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        pthread_cond_timedwait(&g_changed, &g_lock, &until);
    }
    pthread_mutex_unlock(&g_lock);
}

// Run after the other exit handlers: releases the waiting threads and waits
// until they are gone.
void ReleaseAtExit()
{
    pthread_mutex_lock(&g_lock);
    g_released = true;
    const int count = g_heldCount;
    pid_t held[kMaxHolders];
    std::copy(g_held, g_held + count, held);
    pthread_cond_broadcast(&g_changed);
    pthread_mutex_unlock(&g_lock);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int i = 0; i < count; ++i)
        while (TaskExists(held[i]) && MillisecondsSince(start) <= kWaitLimitMs)
            SleepUs(200);
    if (g_gaveUp > 0)
        fprintf(stderr, "thread end: gave up waiting for %d thread(s)\n", g_gaveUp);
    else
        fprintf(stderr, "thread end: held %d thread(s) until exit\n", count);
}

__attribute__((constructor)) void Load()
{
    const char* setting = getenv("VX_THREAD_END");
    if (!setting)
        return;
    if (strncmp(setting, "delay:", 6) == 0)
    {
        g_delayUs = strtol(setting + 6, nullptr, 10);
        g_mode = g_delayUs > 0 ? Mode::Delay : Mode::None;
    }
    else if (strncmp(setting, "hold:", 5) == 0 && setting[5] && strlen(setting + 5) < sizeof g_library)
    {
        strcpy(g_library, setting + 5);
        g_mode = Mode::Hold;
        atexit(ReleaseAtExit);
    }
}

// The next definition of a function this library stands in for. No
// function-local static: a sanitizer's runtime calls these functions while
// it starts, before it can guard a static's initialisation.
template <typename Function> Function Next(std::atomic<void*>& slot, const char* name)
{
    void* found = slot.load();
    if (!found)
    {
        found = dlsym(RTLD_NEXT, name);
        slot.store(found);
    }
    return reinterpret_cast<Function>(found);
}

std::atomic<void*> g_nextCreate{nullptr};
std::atomic<void*> g_nextKeyCreate{nullptr};
std::atomic<void*> g_nextSetSpecific{nullptr};
std::atomic<void*> g_nextAtExit{nullptr};
constexpr std::array<Destructor, kMaxKeys> kTrampolines = Trampolines(std::make_index_sequence<kMaxKeys>());

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*routine)(void*),
                              void* arg)
{
    const auto real = Next<CreateFunction>(g_nextCreate, "pthread_create");
    if (g_mode != Mode::Delay)
        return real(thread, attr, routine, arg);
    auto* start = static_cast<Start*>(malloc(sizeof(Start)));
    if (!start)
        return EAGAIN;
    *start = Start{routine, arg};
    const int result = real(thread, attr, DelayedStart, start);
    if (result != 0)
        free(start);
    return result;
}

extern "C" int pthread_key_create(pthread_key_t* key, void (*destructor)(void*))
{
    const auto real = Next<KeyCreateFunction>(g_nextKeyCreate, "pthread_key_create");
    if (g_mode != Mode::Hold || !InLibrary(destructor))
        return real(key, destructor);
    const std::size_t slot = g_keyCount.fetch_add(1);
    if (slot >= kMaxKeys)
        return real(key, destructor);
    g_destructors[slot].store(destructor);
    const int result = real(key, kTrampolines[slot]);
    if (result == 0)
    {
        g_keys[slot].store(*key);
        g_keyMade[slot].store(true);
    }
    return result;
}

extern "C" int pthread_setspecific(pthread_key_t key, const void* value)
{
    const auto real = Next<SetSpecificFunction>(g_nextSetSpecific, "pthread_setspecific");
    const int result = real(key, value);
    if (g_mode == Mode::Hold && result == 0 && IsLibraryKey(key))
    {
        pthread_mutex_lock(&g_lock);
        if (value)
            AddHolder(ThreadId());
        else
            RemoveHolder(ThreadId());
        pthread_mutex_unlock(&g_lock);
    }
    return result;
}

// Every exit handler registered is followed by the barrier, so the barrier
// is always the handler registered last: the first to run at exit.
extern "C" int __cxa_atexit(void (*function)(void*), void* arg, void* dso)
{
    const auto real = Next<AtExitFunction>(g_nextAtExit, "__cxa_atexit");
    const int result = real(function, arg, dso);
    if (g_mode == Mode::Hold && result == 0)
        real(ExitBarrier, nullptr, nullptr);
    return result;
}
