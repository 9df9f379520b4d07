// Access control lists for tests: sets entries on a file with the system's
// setfacl (package "acl"), run without a shell, and tells whether the
// sandbox's file system keeps lists at all.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vxtest
{

// Adds or changes the entries ("u:nobody:---,m::r--", as setfacl -m takes
// them) of path's access list; false when setfacl is missing or refused.
inline bool SetAccessList(const std::string& path, const std::string& entries)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, STDERR_FILENO);
        execlp("setfacl", "setfacl", "-m", entries.c_str(), "--", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether files in folder keep an access list (a probe file is made and
// removed).
inline bool AccessListsWork(const std::string& folder)
{
    const std::string probe = folder + "/.acl-probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    const bool works = SetAccessList(probe, "u:nobody:r--");
    unlink(probe.c_str());
    return works;
}

} // namespace vxtest
