// The fault injector at the end of threads (testing/ThreadEndPreload.cpp)
// for a test's child process, loaded with LD_PRELOAD. (Its delay mode, for
// measured runs rather than tests, is set by hand: see that file.)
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
// keeps, until the child's exit handlers have run, and makes the exit wait
// until every thread holding that state has reached its clean-up: such a
// thread's clean-up has begun when everything the exit handlers free is
// freed under it, the worst order a thread's end can take against the exit
// of the process, forced every time.
// glibc's checking allocator comes with it, so a double free that order
// causes aborts the child every time (under a sanitizer, whose runtime
// then comes first, the sanitizer catches it instead).
EnvironmentEntries ThreadEndHoldEnvironment(const std::string& library);
// The count of threads held as the injector reports it on standard error
// when the child exits; -1 when the text holds no such report.
int ThreadsHeldUntilExit(const std::string& standardError);

} // namespace vxtest
