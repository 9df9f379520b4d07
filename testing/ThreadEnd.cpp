/*
 * Builds the environment that starts a child under the thread-end injector's hold mode, and reads
 * the injector's report back from the child's standard error. The preload list puts this process's
 * sanitizer runtimes first, then the injector, then glibc's debugging allocator when no sanitizer
 * is present, then whatever LD_PRELOAD already held.
 */
#include "testing/ThreadEnd.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

#ifndef VX_THREAD_END_PRELOAD
#error "VX_THREAD_END_PRELOAD names the injector's library"
#endif

namespace vxtest
{

namespace
{

// The sanitizer runtimes this process loaded as shared libraries: a child
// built the same way needs them first in its preload list.
std::string SanitizerRuntimes()
{
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data)
        {
            // Matches on the base name of each loaded object, but keeps the full path, each
            // followed by a colon that joins it to the injector's path in PreloadList.
            const char* name = info->dlpi_name ? std::strrchr(info->dlpi_name, '/') : nullptr;
            name = name ? name + 1 : info->dlpi_name;
            if (name &&
                (std::strncmp(name, "libasan.", 8) == 0 || std::strncmp(name, "libtsan.", 8) == 0 ||
                 std::strncmp(name, "libubsan.", 9) == 0 || std::strncmp(name, "libclang_rt.", 12) == 0))
            {
                std::string& list = *static_cast<std::string*>(data);
                list += std::string(info->dlpi_name) + ":";
            }
            return 0;
        },
        &found);
    return found;
}

// Whether an address or thread sanitizer watches this process's
// allocations (linked in or loaded).
bool SanitizerAllocator()
{
    return dlsym(RTLD_DEFAULT, "__asan_init") || dlsym(RTLD_DEFAULT, "__tsan_init");
}

std::string PreloadList(bool withCheckingAllocator)
{
    std::string list = SanitizerRuntimes() + VX_THREAD_END_PRELOAD;
    if (withCheckingAllocator)
        list += ":libc_malloc_debug.so.0";
    if (const char* before = std::getenv("LD_PRELOAD"); before && *before)
        list += std::string(":") + before;
    return list;
}

} // namespace

EnvironmentEntries ThreadEndHoldEnvironment(const std::string& library)
{
    // MALLOC_CHECK_=3 makes glibc's checking allocator report a detected heap error and abort.
    const bool checking = !SanitizerAllocator();
    EnvironmentEntries entries{{"LD_PRELOAD", PreloadList(checking)}, {"VX_THREAD_END", "hold:" + library}};
    if (checking)
        entries.emplace_back("MALLOC_CHECK_", "3");
    return entries;
}

int ThreadsHeldUntilExit(const std::string& standardError)
{
    static const std::string kReport = "thread end: held ";
    // rfind takes the last report; atoi reads only the leading count, so "thread end: held 2
    // thread(s) until exit" gives 2.
    const std::string::size_type at = standardError.rfind(kReport);
    if (at == std::string::npos)
        return -1;
    return std::atoi(standardError.c_str() + at + kReport.size());
}

} // namespace vxtest
