/*
 * Implements the temp folders and environment swap declared in Sandbox.h. TempDir makes a unique
 * folder below a base temp folder fixed once per process and removes the whole tree when
 * destroyed. Sandbox builds its folders inside its TempDir and points variables at them through
 * setEnv, which records each variable's earlier value first; its destructor restores those values
 * before m_dir removes the tree.
 */
#include "testing/Sandbox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vxtest
{
namespace
{
std::string baseTemp()
{
    // The sandbox's own temp folder is made below the temp folder the test
    // process was started with, never below one a previous sandbox set.
    static const std::string base = []
    {
        // The base is also kept in the environment, so a process started later inherits the
        // original base even after a sandbox has pointed TMPDIR into itself.
        const char* t = getenv("VX_TEST_TMP_BASE");
        if (!t || !*t)
            t = getenv("TMPDIR");
        std::string b = (t && *t) ? t : "/tmp";
        setenv("VX_TEST_TMP_BASE", b.c_str(), 1);
        return b;
    }();
    return base;
}
} // namespace

TempDir::TempDir(const std::string& prefix)
{
    std::string tmpl = baseTemp() + "/" + prefix + ".XXXXXX";
    std::string buf = tmpl;
    // mkdtemp replaces the XXXXXX in buf in place; tmpl stays unchanged for the error message.
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + tmpl + ": " + strerror(errno));
    m_path = buf;
}

TempDir::~TempDir()
{
    removeTree(m_path);
}

std::string TempDir::file(const std::string& rel) const
{
    return m_path + "/" + rel;
}

std::string TempDir::write(const std::string& rel, const std::string& content) const
{
    std::string p = file(rel);
    // file() always inserts a slash, so rfind never returns npos here.
    auto slash = p.rfind('/');
    makeDirs(p.substr(0, slash));
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p;
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool makeDirs(const std::string& path)
{
    if (path.empty())
        return true;
    std::string cur;
    size_t pos = 0;
    while (pos != std::string::npos)
    {
        // Searching from pos + 1 skips a leading slash: "/a/b" makes "/a", then "/a/b" once find
        // returns npos.
        pos = path.find('/', pos + 1);
        cur = path.substr(0, pos);
        if (cur.empty())
            continue;
        if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    // The final check fails when something other than a folder already sits at path.
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool removeTree(const std::string& path)
{
    struct stat st;
    // lstat, not stat, so a link to a folder is unlinked below rather than descended into; a path
    // already gone counts as removed.
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT;
    if (S_ISDIR(st.st_mode))
    {
        // Adding owner rwx lets a read-only folder be listed and emptied; failures on children
        // show up as rmdir failing.
        chmod(path.c_str(), st.st_mode | S_IRWXU);
        if (DIR* d = opendir(path.c_str()))
        {
            while (dirent* e = readdir(d))
            {
                if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
                    continue;
                removeTree(path + "/" + e->d_name);
            }
            closedir(d);
        }
        return rmdir(path.c_str()) == 0;
    }
    return unlink(path.c_str()) == 0;
}

Sandbox::Sandbox() : m_dir("vxsandbox")
{
    for (const auto& d : {home(), configHome(), configDirs(), tmp(), prefix()})
        makeDirs(d);
    setEnv("HOME", home());
    setEnv("XDG_CONFIG_HOME", configHome());
    setEnv("XDG_CONFIG_DIRS", configDirs());
    setEnv("TMPDIR", tmp());
    setEnv("VELTRA_PREFIX", prefix());
    setEnv("QT_QPA_PLATFORM", "offscreen");
}

Sandbox::~Sandbox()
{
    for (const auto& [name, value] : m_saved)
    {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

void Sandbox::remember(const std::string& name)
{
    // Only the first value is kept, so repeated calls still restore what was there before the
    // sandbox.
    if (m_saved.count(name))
        return;
    const char* v = getenv(name.c_str());
    m_saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
}

void Sandbox::setEnv(const std::string& name, const std::string& value)
{
    remember(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void Sandbox::unsetEnv(const std::string& name)
{
    remember(name);
    unsetenv(name.c_str());
}

} // namespace vxtest
