#include "platform/files/SystemPlaces.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string envOr(const char* name, const char* fallback)
{
    const char* v = getenv(name);
    return (v && *v) ? std::string(v) : std::string(fallback);
}

std::string stripTrailingSlashes(std::string s)
{
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// A folder we may keep private files in: a real folder (lstat, so a symlink
// never qualifies), owned by us, with no access for group or others.
bool isPrivateFolder(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 0077) == 0;
}

} // namespace

std::string SystemPrefixFolder()
{
    return stripTrailingSlashes(envOr("VELTRA_PREFIX", "/usr/local"));
}

std::string SystemMachineConfigFolder()
{
    std::string dirs = envOr("XDG_CONFIG_DIRS", "");
    std::string first = dirs.substr(0, dirs.find(':'));
    return first.empty() ? std::string("/etc/xdg") : stripTrailingSlashes(first);
}

std::string SystemHomeFolder()
{
    return envOr("HOME", "");
}

std::string SystemUserConfigFolder()
{
    std::string xdg = envOr("XDG_CONFIG_HOME", "");
    if (!xdg.empty())
        return stripTrailingSlashes(xdg);
    return stripTrailingSlashes(SystemHomeFolder()) + "/.config";
}

std::string SystemLoginName()
{
    struct passwd pw;
    struct passwd* result = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_name &&
        *result->pw_name)
        return result->pw_name;
    return std::to_string(static_cast<unsigned long>(getuid()));
}

std::string SystemUserTempFolder()
{
    const std::string base = stripTrailingSlashes(envOr("TMPDIR", "/tmp"));
    const std::string wanted = (base == "/" ? std::string() : base) + "/" + SystemLoginName();

    mkdir(wanted.c_str(), 0700);
    if (isPrivateFolder(wanted))
        return wanted;

    // The folder is missing, foreign, a link or open to others: never use it.
    // One that is (or was) open to others may hold links and files others
    // planted, so it is not made private again either: a fresh private
    // folder is made beside it instead.
    static std::mutex lock;
    static std::map<std::string, std::string> fallbacks;
    std::lock_guard<std::mutex> guard(lock);
    auto it = fallbacks.find(wanted);
    if (it != fallbacks.end() && isPrivateFolder(it->second))
        return it->second;
    std::string tmpl = wanted + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        return std::string();
    fallbacks[wanted] = tmpl;
    return tmpl;
}
