#include "platform/files/HeldFolder.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

namespace
{

// The parts of a path ("" and "." left out), in order.
void appendParts(const std::string& path, std::deque<std::string>& parts, bool front)
{
    std::deque<std::string> found;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        if (!part.empty() && part != ".")
            found.push_back(part);
        start = end + 1;
    }
    if (front)
        parts.insert(parts.begin(), found.begin(), found.end());
    else
        parts.insert(parts.end(), found.begin(), found.end());
}

constexpr int kMaxLinks = 40; // as the kernel allows on one path

int openPart(int folder, const std::string& part)
{
    return openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::mutex g_heldLock;
std::map<std::wstring, std::weak_ptr<CHeldFolder>> g_held; // under g_heldLock

} // namespace

int OpenFolderWalkingLinks(const std::string& path, bool create, std::string* refusal)
{
    if (path.empty())
    {
        errno = ENOENT;
        return -1;
    }
    const bool absolute = path[0] == '/';
    int fd = open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::deque<std::string> parts;
    appendParts(path, parts, false);
    // The path as walked so far, links replaced by their targets: what a
    // message names.
    std::string walked = absolute ? "" : ".";
    const bool asRoot = geteuid() == 0;
    int links = 0;
    const auto fail = [&](int error, const std::string& text)
    {
        close(fd);
        if (refusal)
            *refusal = text;
        errno = error;
        return -1;
    };
    while (!parts.empty())
    {
        const std::string part = parts.front();
        parts.pop_front();
        const std::string here = walked + "/" + part;
        int sub = openPart(fd, part);
        if (sub < 0 && errno == ENOENT && create && part != "..")
        {
            if (mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST)
                return fail(errno, "cannot create the folder " + here + ": " + strerror(errno));
            sub = openPart(fd, part);
        }
        if (sub >= 0)
        {
            close(fd);
            fd = sub;
            walked = here;
            continue;
        }
        const int error = errno;
        // A link: its owner decides, then its target is walked the same way
        // from where it stands. Its own inode is read, so the link checked
        // is the link followed.
        const int link = openat(fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        if (link < 0 || fstat(link, &st) != 0 || !S_ISLNK(st.st_mode))
        {
            if (link >= 0)
                close(link);
            return fail(error, "cannot open the folder " + here + ": " + strerror(error));
        }
        char target[PATH_MAX];
        const ssize_t length = readlinkat(link, "", target, sizeof target - 1);
        close(link);
        if (asRoot && st.st_uid != 0)
            return fail(ELOOP, "refused: " + here + " is a link that another user owns");
        if (length <= 0 || ++links > kMaxLinks)
            return fail(ELOOP, "cannot open the folder " + here + ": " + strerror(ELOOP));
        const std::string to(target, static_cast<size_t>(length));
        appendParts(to, parts, true);
        if (to[0] == '/')
        {
            const int top = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (top < 0)
                return fail(errno, "cannot open the folder /");
            close(fd);
            fd = top;
            walked.clear();
        }
    }
    return fd;
}

std::shared_ptr<CHeldFolder> CHeldFolder::Hold(const CVeltraDirectoryPath& folder, bool create,
                                               CAtlString* why)
{
    if (folder.IsEmpty())
    {
        if (why)
            *why = L"no folder";
        return nullptr;
    }
    const std::wstring key = folder.GetString().GetString();
    std::lock_guard<std::mutex> lock(g_heldLock);
    const auto found = g_held.find(key);
    if (found != g_held.end())
    {
        // A folder that was removed while held is opened anew.
        struct stat st;
        if (std::shared_ptr<CHeldFolder> held = found->second.lock())
            if (fstat(held->m_fd, &st) == 0 && st.st_nlink > 0)
                return held;
    }
    // Below a folder that is held, the rest is walked from it.
    std::shared_ptr<CHeldFolder> above;
    std::string relative;
    for (const auto& entry : g_held)
    {
        std::shared_ptr<CHeldFolder> held = entry.second.lock();
        std::string rest;
        if (held && held->Below(folder.GetString(), rest) && !rest.empty() &&
            (!above || held->m_path.GetString().GetLength() > above->m_path.GetString().GetLength()))
        {
            above = held;
            relative = rest;
        }
    }
    std::string refusal;
    int fd;
    if (above)
    {
        std::string failedAt;
        fd = OpenFolderBelowAt(above->m_fd, relative, create, &failedAt);
        const int error = errno;
        const bool link = error == ELOOP || error == ENOTDIR;
        if (fd < 0)
            refusal = std::string(link ? "refused: " : "cannot open the folder ") +
                      above->m_path.GetStringA().GetString() + "/" + failedAt +
                      (link ? " is a link or not a folder" : "");
        errno = error;
    }
    else
        fd = OpenFolderWalkingLinks(folder.GetStringA().GetString(), create, &refusal);
    if (fd < 0)
    {
        if (why)
            *why = FileNameBytesToCAtlString(refusal.c_str());
        return nullptr;
    }
    std::shared_ptr<CHeldFolder> held(new CHeldFolder(folder, fd));
    for (auto it = g_held.begin(); it != g_held.end();)
        it = it->second.expired() ? g_held.erase(it) : std::next(it);
    g_held[key] = held;
    return held;
}

CAtlString CHeldFolder::ForReading(const CAtlString& path)
{
    static const bool viaProc = access("/proc/self/fd", X_OK) == 0;
    if (!viaProc)
        return path;
    std::lock_guard<std::mutex> lock(g_heldLock);
    std::shared_ptr<CHeldFolder> nearest;
    std::string relative;
    for (const auto& entry : g_held)
    {
        std::shared_ptr<CHeldFolder> held = entry.second.lock();
        std::string rest;
        if (held && held->Below(path, rest) &&
            (!nearest || held->m_path.GetString().GetLength() > nearest->m_path.GetString().GetLength()))
        {
            nearest = held;
            relative = rest;
        }
    }
    if (!nearest)
        return path;
    std::string through = "/proc/self/fd/" + std::to_string(nearest->m_fd);
    if (!relative.empty())
        through += "/" + relative;
    return FileNameBytesToCAtlString(through.c_str());
}

CHeldFolder::~CHeldFolder()
{
    close(m_fd);
}

bool CHeldFolder::Below(const CAtlString& path, std::string& relative) const
{
    const CAtlString text = NormalizePathText(path);
    const CAtlString own = m_path.GetString();
    if (text == own)
    {
        relative.clear();
        return true;
    }
    if (text.GetLength() <= own.GetLength() + 1 || text.Left(own.GetLength()) != own ||
        text[own.GetLength()] != L'/')
        return false;
    relative = CAtlStringToFileNameBytes(text.Mid(own.GetLength() + 1)).GetString();
    return !relative.empty();
}

int CHeldFolder::OpenFolder(const std::string& relative, bool create) const
{
    return OpenFolderBelowAt(m_fd, relative, create);
}

int CHeldFolder::OpenParent(const std::string& relative, std::string& name, bool create) const
{
    const size_t slash = relative.rfind('/');
    name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
    {
        errno = EINVAL;
        return -1;
    }
    return OpenFolder(slash == std::string::npos ? std::string() : relative.substr(0, slash), create);
}

namespace
{
// Runs op(parent folder, name) for relative below held; false when the
// parent cannot be reached.
template <typename Op> bool atParent(const CHeldFolder& held, const std::string& relative, const Op& op)
{
    std::string name;
    const int parent = held.OpenParent(relative, name);
    if (parent < 0)
        return false;
    const bool ok = op(parent, name.c_str());
    const int error = errno;
    close(parent);
    errno = error;
    return ok;
}
} // namespace

bool CHeldFolder::Stat(const std::string& relative, struct stat& st) const
{
    if (relative.empty())
        return fstat(m_fd, &st) == 0;
    return atParent(*this, relative,
                    [&](int dir, const char* name)
                    { return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0; });
}

int CHeldFolder::OpenFile(const std::string& relative, int flags, mode_t mode) const
{
    int fd = -1;
    atParent(*this, relative,
             [&](int dir, const char* name)
             { return (fd = openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC, mode)) >= 0; });
    return fd;
}

bool CHeldFolder::RemoveFile(const std::string& relative) const
{
    return atParent(*this, relative, [](int dir, const char* name) { return unlinkat(dir, name, 0) == 0; });
}

bool CHeldFolder::RemoveFolder(const std::string& relative) const
{
    return atParent(*this, relative,
                    [](int dir, const char* name) { return unlinkat(dir, name, AT_REMOVEDIR) == 0; });
}
