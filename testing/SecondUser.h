// The second, unprivileged user of the tests that run as root ("nobody"):
// hands it a file, folder or link, as a user would own what it planted,
// and runs a piece of a test as that user. A third user ("daemon") owns
// what yet another user planted where the second user runs.
#pragma once

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace vxtest
{

// Gives path itself (a link, not its target) to the second user; false when
// there is no such user or the change failed (needs root).
inline bool GiveToSecondUser(const std::string& path)
{
    const passwd* nobody = getpwnam("nobody");
    return nobody && lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}

// Gives path itself (a link, not its target) to the third user, with that
// user's group; false when there is no such user or the change failed.
inline bool GiveToThirdUser(const std::string& path)
{
    const passwd* daemon = getpwnam("daemon");
    return daemon && lchown(path.c_str(), daemon->pw_uid, daemon->pw_gid) == 0;
}

// Runs check in a forked child that has become the second user (needs
// root): 1 when it answered true, 0 when false, -1 when the child could not
// become that user or did not end by itself. The child ends with _exit, so
// nothing of the test's own state is torn down twice; what check needs must
// be reachable by that user.
inline int RunAsSecondUser(const std::function<bool()>& check)
{
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return -1;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
    {
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(3);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return -1;
    return WEXITSTATUS(status) == 0 ? 1 : 0;
}

} // namespace vxtest
