// Another user racing root: a forked child that has become that user and
// trades each real name and its link in one step (renameat2 with
// RENAME_EXCHANGE), pair after pair, again and again, the link standing for
// linkUs and the real entry for realUs microseconds, so the real entry is
// never missing. It stops when killed, when the parent goes or after a
// bounded number of swaps. Stop puts every real entry back at its name.
#pragma once

#include "testing/Sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vxtest
{

// The other user of a racer test ("nobody"); null when the test cannot race
// (not run as root, or no such user).
inline const passwd* OtherUser()
{
    return geteuid() == 0 ? getpwnam("nobody") : nullptr;
}

// A folder below /tmp that every user can pass through (the sandbox's own
// is private), removed with everything in it at the end; path() is empty
// when it could not be made.
class SharedFolder
{
public:
    explicit SharedFolder(const std::string& prefix)
    {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(&pattern[0]) && chmod(pattern.c_str(), 0755) == 0)
            m_path = pattern;
    }
    ~SharedFolder()
    {
        if (!m_path.empty())
            removeTree(m_path);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

class LinkRacer
{
public:
    // pairs: (real name, link name) in the same folder.
    LinkRacer(const passwd& user, std::vector<std::pair<std::string, std::string>> pairs, unsigned linkUs,
              unsigned realUs)
        : m_uid(user.pw_uid), m_gid(user.pw_gid), m_pairs(std::move(pairs)), m_linkUs(linkUs),
          m_realUs(realUs)
    {
    }
    LinkRacer(const passwd& user, std::string real, std::string link, unsigned linkUs, unsigned realUs)
        : LinkRacer(user, {{std::move(real), std::move(link)}}, linkUs, realUs)
    {
    }
    ~LinkRacer() { Stop(); }
    LinkRacer(const LinkRacer&) = delete;
    LinkRacer& operator=(const LinkRacer&) = delete;

    bool Start()
    {
        int ready[2];
        if (pipe(ready) != 0)
            return false;
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0)
        {
            close(ready[0]);
            if (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0)
                _exit(2);
            (void)!write(ready[1], "r", 1);
            close(ready[1]);
            for (unsigned n = 0; n < 2000000 && getppid() == parent; ++n)
            {
                for (const auto& pair : m_pairs)
                    if (renameat2(AT_FDCWD, pair.first.c_str(), AT_FDCWD, pair.second.c_str(),
                                  RENAME_EXCHANGE) != 0)
                        _exit(3);
                usleep(n % 2 ? m_realUs : m_linkUs);
            }
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        const bool started = m_pid > 0 && read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        return started;
    }

    // Stops the swaps and puts each real entry back at its name.
    void Stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        for (const auto& pair : m_pairs)
            if (IsLink(pair.first) && Exists(pair.second) && !IsLink(pair.second))
                renameat2(AT_FDCWD, pair.first.c_str(), AT_FDCWD, pair.second.c_str(), RENAME_EXCHANGE);
    }

    static bool Exists(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    static bool IsLink(const std::string& path)
    {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

private:
    uid_t m_uid;
    gid_t m_gid;
    std::vector<std::pair<std::string, std::string>> m_pairs;
    unsigned m_linkUs, m_realUs;
    pid_t m_pid = -1;
};

} // namespace vxtest
