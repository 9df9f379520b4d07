// The second, unprivileged user of the tests that run as root ("nobody"):
// hands it a file, folder or link, as a user would own what it planted.
#pragma once

#include <pwd.h>
#include <string>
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

} // namespace vxtest
