// The fault injector at the end of threads (testing/ThreadEndPreload.cpp)
// for a test's child process, loaded with LD_PRELOAD.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vxtest
{

// Names and values to add to a child's environment.
using EnvironmentEntries = std::vector<std::pair<std::string, std::string>>;

// Holds, on the child's detached threads, the end-of-thread clean-up of
// thread state that the library (a part of its file name, "libcrypto")
// keeps, until the child runs its exit handlers: such a thread's clean-up
// has begun when everything the exit handlers free is freed under it, the
// worst order a thread's end can take against the exit of the process.
// glibc's checking allocator comes with it, so a double free that order
// causes aborts the child every time (under a sanitizer, whose runtime
// then comes first, the sanitizer catches it instead).
EnvironmentEntries ThreadEndHoldEnvironment(const std::string& library);
// Delays the end of every thread of the child by the given microseconds,
// after its start routine returned (for measured runs, not for tests).
EnvironmentEntries ThreadEndDelayEnvironment(long microseconds);
// The count of threads held as the injector reports it on standard error
// when the child exits; -1 when the text holds no such report.
int ThreadsHeldUntilExit(const std::string& standardError);

} // namespace vxtest
