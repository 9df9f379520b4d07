#include "platform/files/HeldFolder.h"

#include "platform/files/FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

bool RunsWithRootRights()
{
    return geteuid() == 0;
}

bool FollowLinkOwnedBy(uid_t owner)
{
    return !RunsWithRootRights() || owner == 0;
}

namespace
{

// The tags and the read and write bits of an access list entry, as the
// kernel stores the list in the file's "system.posix_acl_access"
// attribute: a little-endian 32-bit version (2), then entries of a 16-bit
// tag, 16-bit permissions and a 32-bit user or group id, in tag order.
enum : uint16_t
{
    kOwnerEntry = 0x01,
    kUserEntry = 0x02,
    kOwningGroupEntry = 0x04,
    kGroupEntry = 0x08,
    kMaskEntry = 0x10,
    kOthersEntry = 0x20,
};
constexpr uint16_t kReadBit = 4;
constexpr uint16_t kWriteBit = 2;
constexpr uint32_t kListVersion = 2;
constexpr size_t kListHeader = 4;
constexpr size_t kListEntry = 8;

struct ListEntry
{
    uint16_t tag = 0;
    uint16_t perm = 0;
    uint32_t id = 0;
};

// Who may do what to a file: its access list where it has one, else its
// mode bits as the three entries of a list without a mask.
struct Permissions
{
    uid_t owner = 0;
    gid_t group = 0;
    std::vector<ListEntry> entries; // owner, users, owning group, groups, others
    bool hasMask = false;
    uint16_t mask = 7;

    // What entry e grants as the kernel applies it: the mask bounds every
    // entry but the owner's and others'.
    uint16_t granted(const ListEntry& e) const
    {
        const bool masked = e.tag == kUserEntry || e.tag == kGroupEntry || e.tag == kOwningGroupEntry;
        return masked && hasMask ? (e.perm & mask) : e.perm;
    }
    bool grants(const ListEntry& e, uint16_t bit) const { return (granted(e) & bit) != 0; }
    // The group an entry names (the owning group's entry names the file's).
    gid_t groupOf(const ListEntry& e) const { return e.tag == kOwningGroupEntry ? group : e.id; }
};

uint32_t littleEndian(const unsigned char* p, size_t bytes)
{
    uint32_t value = 0;
    for (size_t i = bytes; i-- > 0;)
        value = (value << 8) | p[i];
    return value;
}

// The access list attribute of the file open as fd, read from the
// descriptor (through /proc for a descriptor opened with O_PATH, which
// fgetxattr refuses). Empty with true when the file has none (or its file
// system knows none); false when it cannot be read.
bool readListAttribute(int fd, std::vector<unsigned char>& bytes)
{
    static const char kName[] = "system.posix_acl_access";
    bytes.clear();
    std::string viaProc; // for an O_PATH descriptor
    bool proc = false;
    for (int tries = 0; tries < 8; ++tries)
    {
        ssize_t size = proc ? getxattr(viaProc.c_str(), kName, nullptr, 0) : fgetxattr(fd, kName, nullptr, 0);
        if (size < 0 && errno == EBADF && !proc)
        {
            proc = true;
            viaProc = "/proc/self/fd/" + std::to_string(fd);
            continue;
        }
        if (size < 0)
            return errno == ENODATA || errno == ENOTSUP;
        if (size == 0)
            return true;
        bytes.resize(static_cast<size_t>(size));
        size = proc ? getxattr(viaProc.c_str(), kName, bytes.data(), bytes.size())
                    : fgetxattr(fd, kName, bytes.data(), bytes.size());
        if (size < 0 && errno == ERANGE)
            continue; // grew since it was measured
        if (size < 0)
        {
            bytes.clear();
            return errno == ENODATA || errno == ENOTSUP;
        }
        bytes.resize(static_cast<size_t>(size));
        return true;
    }
    return false;
}

// The permissions of the file open as fd (its status st); false when its
// access list cannot be read or is not one the kernel would keep.
bool permissionsOf(int fd, const struct stat& st, Permissions& out)
{
    out = Permissions();
    out.owner = st.st_uid;
    out.group = st.st_gid;
    std::vector<unsigned char> bytes;
    if (!readListAttribute(fd, bytes))
        return false;
    if (bytes.empty())
    {
        out.entries = {{kOwnerEntry, static_cast<uint16_t>((st.st_mode >> 6) & 7), 0},
                       {kOwningGroupEntry, static_cast<uint16_t>((st.st_mode >> 3) & 7), 0},
                       {kOthersEntry, static_cast<uint16_t>(st.st_mode & 7), 0}};
        return true;
    }
    if (bytes.size() < kListHeader || (bytes.size() - kListHeader) % kListEntry != 0 ||
        littleEndian(bytes.data(), 4) != kListVersion)
        return false;
    int owners = 0, owningGroups = 0, others = 0, masks = 0, named = 0;
    for (size_t at = kListHeader; at < bytes.size(); at += kListEntry)
    {
        ListEntry e;
        e.tag = static_cast<uint16_t>(littleEndian(&bytes[at], 2));
        e.perm = static_cast<uint16_t>(littleEndian(&bytes[at + 2], 2) & 7);
        e.id = littleEndian(&bytes[at + 4], 4);
        switch (e.tag)
        {
        case kOwnerEntry:
            ++owners;
            break;
        case kOwningGroupEntry:
            ++owningGroups;
            break;
        case kOthersEntry:
            ++others;
            break;
        case kUserEntry:
        case kGroupEntry:
            ++named;
            break;
        case kMaskEntry:
            ++masks;
            out.hasMask = true;
            out.mask = e.perm;
            continue;
        default:
            return false;
        }
        out.entries.push_back(e);
    }
    return owners == 1 && owningGroups == 1 && others == 1 && masks <= 1 && (named == 0 || masks == 1);
}

// Whether user is a member of group (their own group or one of the others
// the user database gives them); false for a user it does not know.
bool userInGroup(uid_t user, gid_t group)
{
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (found->pw_gid == group)
        return true;
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
    {
        groups.resize(static_cast<size_t>(count));
        if (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    groups.resize(static_cast<size_t>(count));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Whether user could read (bit kReadBit) or write (kWriteBit) the file
// themselves, as the kernel decides: the owner (who may give themselves the
// right); else their own entry; else the group entries they match, granted
// when any grants and refused when none does; else others' entry.
bool userCould(uid_t user, const Permissions& p, uint16_t bit)
{
    if (user == p.owner)
        return true;
    for (const ListEntry& e : p.entries)
        if (e.tag == kUserEntry && e.id == user)
            return p.grants(e, bit);
    bool matched = false;
    for (const ListEntry& e : p.entries)
        if ((e.tag == kOwningGroupEntry || e.tag == kGroupEntry) && userInGroup(user, p.groupOf(e)))
        {
            if (p.grants(e, bit))
                return true;
            matched = true;
        }
    if (matched)
        return false;
    for (const ListEntry& e : p.entries)
        if (e.tag == kOthersEntry)
            return p.grants(e, bit);
    return false;
}

// Whether every member of group could do it: no user the list names and
// refuses is a member; and the group's own entry grants, or the group has
// none and every group entry and others' entry grant (a member matches some
// of them or none).
bool groupCould(gid_t group, const Permissions& p, uint16_t bit)
{
    for (const ListEntry& e : p.entries)
        if (e.tag == kUserEntry && e.id != p.owner && !p.grants(e, bit) && userInGroup(e.id, group))
            return false;
    bool own = false;
    for (const ListEntry& e : p.entries)
        if ((e.tag == kOwningGroupEntry || e.tag == kGroupEntry) && p.groupOf(e) == group)
        {
            if (p.grants(e, bit))
                return true;
            own = true;
        }
    if (own)
        return false; // for a member with no other group it is their only entry
    for (const ListEntry& e : p.entries)
        if (e.tag != kOwnerEntry && !p.grants(e, bit))
            return false;
    return true;
}

// Whether anyone at all could do it: every entry but the owner's grants
// (others', every named user's and every group's).
bool everyoneCould(const Permissions& p, uint16_t bit)
{
    for (const ListEntry& e : p.entries)
        if (e.tag != kOwnerEntry && !p.grants(e, bit))
            return false;
    return true;
}

} // namespace

void FolderChangers::Add(int fd, const struct stat& st, bool lastName)
{
    const auto addUser = [this](uid_t user)
    {
        if (user != 0 && user != trusted && std::find(users.begin(), users.end(), user) == users.end())
            users.push_back(user);
    };
    const auto addGroup = [this](gid_t group)
    {
        if (std::find(groups.begin(), groups.end(), group) == groups.end())
            groups.push_back(group);
    };
    addUser(st.st_uid);
    // In a sticky folder the group and others change only what they own.
    if ((st.st_mode & S_ISVTX) && !lastName)
        return;
    // With a list the group bits are its mask, which bounds every entry
    // but the owner's and others': without them only others may write.
    if (!(st.st_mode & S_IWGRP))
    {
        everyone = everyone || (st.st_mode & S_IWOTH) != 0;
        return;
    }
    Permissions p;
    if (!permissionsOf(fd, st, p))
    {
        everyone = true; // a list that cannot be read may let anyone write
        return;
    }
    // Every entry that lets write counts (the owner's is counted above):
    // a named user, a group's members, or everyone for others'.
    for (const ListEntry& e : p.entries)
    {
        if (e.tag == kOwnerEntry || !p.grants(e, kWriteBit))
            continue;
        if (e.tag == kUserEntry)
            addUser(e.id);
        else if (e.tag == kOthersEntry)
            everyone = true;
        else
            addGroup(p.groupOf(e));
    }
}

namespace
{
// RootMayRead for the permission bit: reading (kReadBit) or writing
// (kWriteBit) the file.
bool rootMay(const FolderChangers& way, int folder, int file, uint16_t bit)
{
    if (!RunsWithRootRights())
        return true;
    FolderChangers changers = way;
    struct stat st;
    bool may = fstat(folder, &st) == 0;
    if (may)
        changers.Add(folder, st, true);
    // Where nobody else could have named the file, root opens it; else the
    // file's own permissions decide (a list that cannot be read refuses).
    struct stat fileStatus;
    Permissions p;
    if (may && changers.Any())
        may = fstat(file, &fileStatus) == 0 && permissionsOf(file, fileStatus, p);
    if (may && changers.Any())
    {
        may = !changers.everyone || everyoneCould(p, bit);
        for (const gid_t group : changers.groups)
            may = may && groupCould(group, p, bit);
        for (const uid_t user : changers.users)
            may = may && userCould(user, p, bit);
    }
    if (!may)
        errno = EACCES;
    return may;
}
} // namespace

bool RootMayRead(const FolderChangers& way, int folder, int file)
{
    return rootMay(way, folder, file, kReadBit);
}

namespace
{

// The parts of a path ("" and "." left out), in order.
std::deque<std::string> partsOf(const std::string& path)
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
    return found;
}

constexpr int kMaxLinks = 40; // as the kernel allows on one path

int openPart(int folder, const std::string& part)
{
    return openat(folder, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The link at name in folder, when it is one: its owner and its target.
// The link's own inode is read, so the link checked is the link followed.
bool readLink(int folder, const std::string& name, uid_t& owner, std::string& target)
{
    const int link = openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (link < 0)
        return false;
    struct stat st;
    char bytes[PATH_MAX];
    ssize_t length = -1;
    if (fstat(link, &st) == 0 && S_ISLNK(st.st_mode))
        length = readlinkat(link, "", bytes, sizeof bytes - 1);
    close(link);
    if (length <= 0)
        return false;
    owner = st.st_uid;
    target.assign(bytes, static_cast<size_t>(length));
    return true;
}

// One walk: a folder descriptor (owned) and the path it stands for, links
// replaced by their targets (what a message names).
struct Walk
{
    int fd = -1;
    std::string walked;
    int links = 0;
    std::string refusal;
    // The first folder that could not be made, and why (errno).
    std::string notMade;
    int notMadeError = 0;
    // Who could change the folders looked in so far (with root rights, or
    // for every run when the walk trusts only the user or root).
    FolderChangers changers;
    WalkTrust trust = WalkTrust::ThisRun;

    ~Walk()
    {
        const int error = errno;
        if (fd >= 0)
            close(fd);
        errno = error;
    }
    // Counts the folder fd as one on the way: a name that is no file's own
    // (a folder or link) was looked up in it.
    void lookedIn()
    {
        struct stat st;
        if ((trust == WalkTrust::UserOrRoot || RunsWithRootRights()) && fstat(fd, &st) == 0)
            changers.Add(fd, st, false);
        if (changers.Any() && changers.first.empty())
            changers.first = walked.empty() ? "/" : walked;
    }
    // Whether a link that owner owns is followed.
    bool follows(uid_t owner) const
    {
        return trust == WalkTrust::UserOrRoot ? owner == 0 || owner == geteuid() : FollowLinkOwnedBy(owner);
    }
    int fail(int error, const std::string& text)
    {
        refusal = text;
        errno = error;
        return -1;
    }
    // Moves to the top folder for an absolute link target.
    bool restartAtTop()
    {
        const int top = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (top < 0)
            return false;
        close(fd);
        fd = top;
        walked.clear();
        return true;
    }
    // The link at name under the link rule: its target's parts put in
    // front of parts (from "/" for an absolute one); -1 when name is no
    // link (error kept) or the link is refused.
    int follow(const std::string& name, int error, std::deque<std::string>& parts)
    {
        const std::string here = walked + "/" + name;
        // The name was looked up here, whether it turns out to be a link to
        // follow, a refused one or none (what was walked when it failed).
        lookedIn();
        uid_t owner = 0;
        std::string target;
        if (!readLink(fd, name, owner, target))
            return fail(error, "cannot open the folder " + here + ": " + strerror(error));
        if (!follows(owner))
        {
            if (changers.first.empty())
                changers.first = here;
            return fail(ELOOP, "refused: " + here + " is a link that another user owns");
        }
        if (++links > kMaxLinks)
            return fail(ELOOP, "cannot open the folder " + here + ": " + strerror(ELOOP));
        const std::deque<std::string> more = partsOf(target);
        parts.insert(parts.begin(), more.begin(), more.end());
        if (target[0] == '/' && !restartAtTop())
            return fail(errno, "cannot open the folder /");
        return 0;
    }
    // Walks parts from fd, making missing ones with create; 0, or -1 with
    // errno and refusal set.
    int walk(std::deque<std::string> parts, bool create)
    {
        while (!parts.empty())
        {
            const std::string part = parts.front();
            parts.pop_front();
            const std::string here = walked + "/" + part;
            int sub = openPart(fd, part);
            if (sub < 0 && errno == ENOENT && create && part != "..")
            {
                if (mkdirat(fd, part.c_str(), 0755) != 0 && errno != EEXIST)
                {
                    notMade = here;
                    notMadeError = errno;
                    return fail(errno, "cannot create the folder " + here + ": " + strerror(errno));
                }
                sub = openPart(fd, part);
            }
            if (sub >= 0)
            {
                lookedIn();
                close(fd);
                fd = sub;
                walked = here;
                continue;
            }
            if (follow(part, errno, parts) < 0)
                return -1;
        }
        return 0;
    }
    // While name in fd is a link the rule lets us follow, fd and name
    // become its target's folder and last name; -1 when a link is refused
    // or its target's folder cannot be reached.
    int resolveLast(std::string& name)
    {
        struct stat st;
        while (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        {
            std::deque<std::string> parts;
            if (follow(name, ELOOP, parts) < 0)
                return -1;
            if (parts.empty())
            {
                name = ".";
                return 0;
            }
            name = parts.back();
            parts.pop_back();
            if (walk(parts, false) < 0)
                return -1;
        }
        return 0;
    }
    int release()
    {
        const int out = fd;
        fd = -1;
        return out;
    }
};

// A walk below folder along relative (".." refused), to the folder itself
// (last false) or to the folder of its last name.
bool walkBelow(int folder, const std::string& relative, bool create, bool toParent, Walk& w,
               std::string* last = nullptr)
{
    std::deque<std::string> parts = partsOf(relative);
    for (const std::string& part : parts)
        if (part == "..")
        {
            errno = EINVAL;
            return false;
        }
    if (toParent)
    {
        if (parts.empty())
        {
            errno = EINVAL;
            return false;
        }
        *last = parts.back();
        parts.pop_back();
    }
    w.fd = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    return w.fd >= 0 && w.walk(parts, create) == 0;
}

} // namespace

namespace
{
// A walk that starts at the top folder for an absolute path, else at the
// working folder; false with errno set when that cannot be opened.
bool startAt(const std::string& path, Walk& w)
{
    const bool absolute = path[0] == '/';
    w.fd = open(absolute ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    w.walked = absolute ? "" : ".";
    return w.fd >= 0;
}

int refused(Walk& w, std::string* refusal)
{
    const int error = errno;
    if (refusal)
        *refusal = w.refusal;
    errno = error;
    return -1;
}
} // namespace

namespace
{
int openFolderWalkingLinks(const std::string& path, bool create, std::string* refusal, FolderChangers* way,
                           FolderNotMade* notMade = nullptr)
{
    if (path.empty())
    {
        errno = ENOENT;
        return -1;
    }
    Walk w;
    if (!startAt(path, w))
        return -1;
    if (w.walk(partsOf(path), create) < 0)
    {
        if (notMade && !w.notMade.empty())
        {
            const int error = errno;
            *notMade = FolderNotMade{CVeltraDirectoryPath(FileNameBytesToCAtlString(w.notMade.c_str())),
                                     w.notMadeError};
            errno = error;
        }
        return refused(w, refusal);
    }
    if (way)
        *way = w.changers;
    return w.release();
}
} // namespace

int OpenFolderWalkingLinks(const std::string& path, bool create, std::string* refusal)
{
    return openFolderWalkingLinks(path, create, refusal, nullptr);
}

int OpenParentWalkingLinks(const std::string& path, std::string& name, bool followLast, std::string* refusal,
                           FolderChangers* way, WalkTrust trust)
{
    if (path.empty())
    {
        errno = ENOENT;
        return -1;
    }
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
    {
        errno = EISDIR;
        return -1;
    }
    std::deque<std::string> parts = partsOf(path);
    parts.pop_back(); // last
    Walk w;
    w.trust = trust;
    if (trust == WalkTrust::UserOrRoot)
        w.changers.trusted = geteuid();
    if (!startAt(path, w))
        return -1;
    name = last;
    if (w.walk(parts, false) < 0 || (followLast && w.resolveLast(name) < 0))
    {
        const int error = errno;
        if (way)
            *way = w.changers;
        errno = error;
        return refused(w, refusal);
    }
    if (name == ".")
    {
        errno = EISDIR; // a link to a top folder
        return -1;
    }
    if (way)
        *way = w.changers;
    return w.release();
}

std::shared_ptr<CHeldFolder> CHeldFolder::Hold(const CVeltraDirectoryPath& folder, bool create,
                                               CAtlString* why, FolderNotMade* notMade)
{
    if (notMade)
        *notMade = FolderNotMade();
    if (folder.IsEmpty())
    {
        if (why)
            *why = L"no folder";
        return nullptr;
    }
    std::string refusal;
    FolderChangers way;
    const int fd = openFolderWalkingLinks(folder.GetStringA().GetString(), create, &refusal, &way, notMade);
    if (fd < 0)
    {
        const int error = errno;
        if (why)
            *why = FileNameBytesToCAtlString(refusal.c_str());
        errno = error;
        return nullptr;
    }
    return std::shared_ptr<CHeldFolder>(new CHeldFolder(folder, fd, std::move(way)));
}

std::shared_ptr<CHeldFolder> CHeldFolder::HoldBelow(const std::string& relative, bool create,
                                                    CAtlString* why) const
{
    Walk w;
    w.walked = m_path.GetStringA().GetString();
    w.changers = m_way;
    if (!walkBelow(m_fd, relative, create, false, w))
    {
        if (why)
            *why = FileNameBytesToCAtlString(
                (w.refusal.empty() ? "cannot open the folder " + w.walked + "/" + relative : w.refusal)
                    .c_str());
        return nullptr;
    }
    const CVeltraDirectoryPath path(
        relative.empty() ? m_path.GetString()
                         : CVeltraFilePath(m_path, FileNameBytesToCAtlString(relative.c_str())).GetString());
    return std::shared_ptr<CHeldFolder>(new CHeldFolder(path, w.release(), std::move(w.changers)));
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
    Walk w;
    return walkBelow(m_fd, relative, create, false, w) ? w.release() : -1;
}

std::shared_ptr<CHeldFolder> CHeldFolder::HoldParent(const std::string& relative, std::string& name,
                                                     bool create) const
{
    Walk w;
    w.walked = m_path.GetStringA().GetString();
    w.changers = m_way;
    if (!walkBelow(m_fd, relative, create, true, w, &name))
        return nullptr;
    if (name.empty() || name == "." || name == "..")
    {
        errno = EINVAL;
        return nullptr;
    }
    std::string parent;
    std::deque<std::string> parts = partsOf(relative);
    parts.pop_back(); // name
    for (const std::string& part : parts)
        parent += (parent.empty() ? "" : "/") + part;
    const CVeltraDirectoryPath path(
        parent.empty() ? m_path.GetString()
                       : CVeltraFilePath(m_path, FileNameBytesToCAtlString(parent.c_str())).GetString());
    return std::shared_ptr<CHeldFolder>(new CHeldFolder(path, w.release(), std::move(w.changers)));
}

namespace
{
// Runs op(parent folder, name) for relative below held; false when the
// parent cannot be reached. With followLast, a link at the last name is
// followed under the link rule first.
// op also gets who could change the folders on the way to the parent.
template <typename Op>
bool atParent(const CHeldFolder& held, const std::string& relative, bool followLast, const Op& op)
{
    Walk w;
    w.changers = held.Way();
    std::string name;
    if (!walkBelow(held.Fd(), relative, false, true, w, &name))
        return false;
    if (followLast && w.resolveLast(name) < 0)
        return false;
    return op(w.fd, name.c_str(), w.changers);
}
} // namespace

bool CHeldFolder::Stat(const std::string& relative, struct stat& st) const
{
    if (relative.empty())
        return fstat(m_fd, &st) == 0;
    return atParent(*this, relative, false,
                    [&](int dir, const char* name, const FolderChangers&)
                    { return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0; });
}

namespace
{
// Opens name in dir as flags ask, with root rights, after the rule. An
// open that only reads (or only looks, O_PATH) opens the file as asked and
// asks the read rule on it before anything is read. One that can change
// the file (O_WRONLY, O_RDWR, O_TRUNC) or make it (O_CREAT) first opens
// the file at the name as a path alone (nothing read, changed, made or
// waited on), asks the rule on that descriptor (the read rule when the
// open can read the file, the same rule for writing), and only then opens
// it as asked, through that very descriptor (/proc/self/fd), so the file
// opened is the one checked, whatever the name holds by then. A missing
// name that flags create is made by an exclusive create, which needs no
// rule; one made by someone else meanwhile is checked as it is.
int openChecked(int dir, const char* name, int flags, mode_t mode, const FolderChangers& way)
{
    const bool path = (flags & O_PATH) != 0;
    const int access = flags & O_ACCMODE;
    const bool reads = path || access != O_WRONLY;
    const bool writes = !path && (access != O_RDONLY || (flags & O_TRUNC) != 0);
    if (path || (!writes && (flags & O_CREAT) == 0))
    {
        const int fd = openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0 || RootMayRead(way, dir, fd))
            return fd;
        close(fd);
        errno = EACCES;
        return -1;
    }
    for (int tries = 0; tries < 8; ++tries)
    {
        const int checked = openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (checked < 0 && errno == ENOENT && (flags & O_CREAT) != 0)
        {
            const int made = openat(dir, name, flags | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (made >= 0 || errno != EEXIST)
                return made;
            continue;
        }
        if (checked < 0)
            return -1;
        // A link at the name is not opened, as O_NOFOLLOW refuses it.
        struct stat st;
        bool may = fstat(checked, &st) == 0;
        if (may && S_ISLNK(st.st_mode))
        {
            errno = ELOOP;
            may = false;
        }
        may = may && (!reads || RootMayRead(way, dir, checked)) &&
              (!writes || rootMay(way, dir, checked, kWriteBit));
        if (!may)
        {
            const int error = errno;
            close(checked);
            errno = error;
            return -1;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(checked);
        const int fd = open(self.c_str(), (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW)) | O_CLOEXEC);
        const int error = errno;
        close(checked);
        errno = error;
        return fd;
    }
    errno = EEXIST;
    return -1;
}
} // namespace

int CHeldFolder::OpenFile(const std::string& relative, int flags, mode_t mode) const
{
    // Only an existing file opened for reading alone is reached through a link.
    const bool follow = (flags & (O_CREAT | O_WRONLY | O_RDWR | O_TRUNC)) == 0;
    // A file this very open makes (O_CREAT with O_EXCL, or an unnamed
    // O_TMPFILE) asks no rule: nobody else named it, and it holds nothing
    // yet. O_PATH makes nothing (the kernel ignores O_CREAT with it).
    const bool makes = (flags & O_PATH) == 0 && ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) ||
                                                 (flags & O_TMPFILE) == O_TMPFILE);
    int fd = -1;
    atParent(*this, relative, follow,
             [&](int dir, const char* name, const FolderChangers& way)
             {
                 // Every other open asks the rule before it can read or
                 // change the file; for an ordinary user's run the rule is
                 // the kernel's own.
                 fd = makes || !RunsWithRootRights() ? openat(dir, name, flags | O_NOFOLLOW | O_CLOEXEC, mode)
                                                     : openChecked(dir, name, flags, mode, way);
                 return fd >= 0;
             });
    return fd;
}

bool CHeldFolder::Exists(const std::string& relative) const
{
    if (relative.empty())
        return true;
    return atParent(*this, relative, true,
                    [](int dir, const char* name, const FolderChangers&)
                    {
                        struct stat st;
                        return fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode);
                    });
}

bool CHeldFolder::ReadFile(const std::string& relative, std::string& bytes, size_t maximum) const
{
    bytes.clear();
    const int fd = OpenFile(relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok =
        fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= maximum;
    if (ok)
    {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size())
        {
            const ssize_t n = read(fd, &bytes[done], bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break; // shrank: what was there
            done += static_cast<size_t>(n);
        }
        bytes.resize(done);
    }
    close(fd);
    return ok;
}

std::vector<std::string> CHeldFolder::List(const std::string& relative) const
{
    const int fd = OpenFolder(relative);
    if (fd < 0)
        return {};
    std::vector<std::string> names = ListFolderAt(fd);
    close(fd);
    return names;
}

bool CHeldFolder::RemoveFile(const std::string& relative) const
{
    return atParent(*this, relative, false,
                    [](int dir, const char* name, const FolderChangers&)
                    { return unlinkat(dir, name, 0) == 0; });
}

bool CHeldFolder::RemoveFolder(const std::string& relative) const
{
    return atParent(*this, relative, false,
                    [](int dir, const char* name, const FolderChangers&)
                    { return unlinkat(dir, name, AT_REMOVEDIR) == 0; });
}
