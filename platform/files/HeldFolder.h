// A folder held open while files below it are read and written: opened
// once by the action that works in it, and from then on every file and
// folder below it is reached relative to the descriptor (openat and
// friends), never by path again. The action hands the held folder down to
// every call that reads or writes below it; nothing looks a held folder up
// by its path. A folder swapped for a link while it is held changes
// nothing: the work goes on in the folder that was opened.
//
// The link rule, on the way to the folder and below it alike: a run with
// root rights follows a link only when root owns it (root never trusts a
// link that someone else could have planted, the kernel's rule for links
// in shared folders applied to the whole path), so a link planted before
// the open is refused as surely as one swapped in later; an ordinary
// user's run follows links as any program does. A link's target is walked
// by the same rule, one part at a time.
//
// The read rule, for a run with root rights: a file reached through a
// folder another user can change is read only when that user could read it
// themselves, decided on the opened file, never on its link count (see
// FolderChangers and RootMayRead). Every read below a held folder
// (OpenFile, ReadFile) and every read of the outside-file opener passes it;
// a folder below a held folder is handed out only as a held folder of its
// own (HoldBelow, HoldParent), so a walk below one reaches a file only by
// asking the rule.
//
// A held folder is a value: copies share the descriptor (shared_ptr).
// Thread-safe: its members only read the descriptor.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

// Whether the running process has root rights (its effective user is root):
// the test behind every rule that treats such a run apart.
bool RunsWithRootRights();

// Whether the running process follows a link that owner owns: always for
// an ordinary user's run; with root rights only a link root owns.
bool FollowLinkOwnedBy(uid_t owner);

// Whom a walk trusts (OpenParentWalkingLinks): whose links it follows and
// whose changes to the folders on its way it leaves out of FolderChangers.
// - ThisRun, the held folder's and the outside-file opener's: the link rule
//   of the running process (FollowLinkOwnedBy), changers counted only with
//   root rights;
// - UserOrRoot, for every run as a run with root rights walks, with "the
//   running user (its effective user) or root" in place of "root": a link
//   is followed only when one of them owns it, and every other user who
//   could change a folder on the way is counted, for an ordinary user's
//   run too. For a run with root rights the two are the same.
enum class WalkTrust
{
    ThisRun,
    UserOrRoot,
};

// Who besides root could change what the folders on the way to a file hold,
// so that a name there may be theirs to choose (a hard link they made to
// any file they may link, a file they renamed into place):
// - a folder's owner (any user but root), who may always give themselves
//   the right to write it;
// - every entry of the folder's permissions that lets write: without an
//   access control list its group (every member) and others (everyone);
//   with one, as the kernel applies it, each named user and each group
//   (the owning group and the named ones) whose entry lets write under the
//   list's mask, and everyone when others' entry lets write. A folder whose
//   list cannot be read counts everyone;
// - in a sticky folder the group and others only count for the file's own
//   name: a folder or link on the way (a link is followed only when root
//   owns it) is changed there only by its owner or the folder's, both
//   counted, while anyone who may write the folder may have made the last
//   name, as a hard link.
// The folders on the way are every folder a walk looks a name up in, from
// "/" (or from the held folder, with what was on the way to it) through the
// targets of the links followed to the folder that holds the file. Filled
// with root rights, and by a walk that trusts the user or root
// (WalkTrust::UserOrRoot) for every run; else left empty: an ordinary
// user's run reads as the kernel lets it.
struct FolderChangers
{
    bool everyone = false;
    std::vector<uid_t> users;
    std::vector<gid_t> groups; // every member of each
    // Besides root, the user whose own folders and write rights are not
    // counted: the running user under WalkTrust::UserOrRoot, else root.
    // Groups count whoever their members are.
    uid_t trusted = 0;
    // The first folder on the way that counted anyone, or the first link
    // refused on it, as the walk named it (for messages); empty when none.
    std::string first;

    // Counts the folder open as fd (its status st); lastName when the name
    // looked up in it is the file's own.
    void Add(int fd, const struct stat& st, bool lastName);
    bool Any() const { return everyone || !users.empty() || !groups.empty(); }
};

// The one door of every read with root rights: whether the file open as
// file, in the folder open as folder, reached through the folders way
// counts, may be read. It may when everyone who could change one of those
// folders or the file's own could read the file themselves, decided on the
// opened file as the kernel decides an open for reading, from its access
// control list where it has one (read from the descriptor), else from its
// mode bits as a list of the owner, owning group and others entries:
// - a user: the file's owner may (they may give themselves the right);
//   else a named user entry decides, under the mask; else the group entries
//   the user matches (the owning group's and the named groups', each under
//   the mask): read when any of them grants, refused when none does; else
//   others' entry;
// - a group's members: refused when the list names a member and refuses
//   them; else the group's own entry decides (a member with no other group
//   has only that one); a group without an entry of its own needs every
//   group entry and others' entry to grant (a member may match any of them
//   or none);
// - everyone: every entry but the owner's grants (others', every named
//   user's, every group's).
// Owner, group, mode and list are those of the opened file, which another
// user cannot change on a file that is not theirs; the link count plays no
// part, so a user's own hard-linked files are read and a root-only file
// given a name in a folder of theirs is not. A file whose list cannot be
// read is refused when anyone could change the way. Always true for an
// ordinary user's run. False sets errno to EACCES.
bool RootMayRead(const FolderChangers& way, int folder, int file);

// The first folder on the way that a hold with create could not make, and
// the system's reason (an errno value): what a message names, rather than
// the folder asked for, which merely does not exist then. Empty when no
// folder failed to be made.
struct FolderNotMade
{
    CVeltraDirectoryPath folder;
    int error = 0;

    bool IsEmpty() const { return folder.IsEmpty(); }
};

class CHeldFolder
{
public:
    // The folder held (with create, missing parts are made, 0755); null
    // with the reason in why (and errno set) when it cannot be opened or a
    // link on the way is refused ("refused: <link> is a link that another
    // user owns"). A folder that could not be made is named in why ("cannot
    // create the folder <folder>: <reason>") and, when asked, in notMade.
    static std::shared_ptr<CHeldFolder> Hold(const CVeltraDirectoryPath& folder, bool create = false,
                                             CAtlString* why = nullptr, FolderNotMade* notMade = nullptr);
    // The folder relative to this one held on its own (walked from this
    // one's descriptor, never by path); null with the reason in why.
    std::shared_ptr<CHeldFolder> HoldBelow(const std::string& relative, bool create = false,
                                           CAtlString* why = nullptr) const;
    // The folder that holds relative, held as HoldBelow holds it, and
    // relative's last name; null with errno set (EINVAL for a relative
    // without a last name).
    std::shared_ptr<CHeldFolder> HoldParent(const std::string& relative, std::string& name,
                                            bool create = false) const;
    ~CHeldFolder();
    CHeldFolder(const CHeldFolder&) = delete;
    CHeldFolder& operator=(const CHeldFolder&) = delete;

    // The folder's descriptor, for its status and for what is made,
    // renamed or removed in it; a file in it is opened for reading only
    // through OpenFile, and a folder below it only as a held folder
    // (HoldBelow), so every read below a held folder passes the read rule.
    int Fd() const { return m_fd; }
    // The path the folder was held at: for messages and for naming what
    // lies below it, never for reaching it.
    const CVeltraDirectoryPath& Path() const { return m_path; }

    // The part of path below this folder ("" for the folder itself), as
    // the bytes the *at calls take; false when path is not below it.
    bool Below(const CAtlString& path, std::string& relative) const;

    // lstat of relative (its last name itself, even a link); false when it
    // does not exist or cannot be reached.
    bool Stat(const std::string& relative, struct stat& st) const;
    // Opens the file relative. Its last name is followed under the link
    // rule when flags open an existing file for reading alone; a file that
    // is created or written is never reached through a link (O_NOFOLLOW).
    // Whatever the flags, an existing file passes the rule before the open
    // can read or change it: an open that can read it (O_RDONLY, O_RDWR,
    // O_PATH) asks RootMayRead, one that can change it (O_WRONLY, O_RDWR,
    // O_TRUNC) the same rule for writing (everyone who could change the way
    // could write the file themselves). With root rights an open that can
    // change or create the file opens it as a path first and, once the rule
    // lets it, as asked through the checked descriptor, so O_TRUNC empties
    // only a file the rule let be changed; one that only reads or looks is
    // checked on the file it opened, before anything is read. A file this
    // very open makes (O_CREAT with O_EXCL, O_TMPFILE) asks no rule. -1
    // with errno EACCES when the rule refuses.
    int OpenFile(const std::string& relative, int flags, mode_t mode = 0) const;
    // Whether relative names something (a link followed under the rule).
    bool Exists(const std::string& relative) const;
    // The whole regular file relative (as OpenFile reads it, without
    // blocking on a FIFO or device), at most maximum bytes; false when it
    // cannot be read (errno EACCES when RootMayRead refuses it), is no
    // regular file or is larger.
    bool ReadFile(const std::string& relative, std::string& bytes, size_t maximum) const;
    // The names in the folder relative ("." and ".." left out).
    std::vector<std::string> List(const std::string& relative) const;
    // Removes the name relative (a link itself; never a folder).
    bool RemoveFile(const std::string& relative) const;
    // Removes the folder relative when it is empty.
    bool RemoveFolder(const std::string& relative) const;

    // Who could change the folders on the way to this one (this one left
    // out): what its reads start from.
    const FolderChangers& Way() const { return m_way; }

private:
    // The folder relative to this one, walked under the link rule (made
    // with create); -1 with errno set. A part ".." in relative is refused.
    // The caller closes it. Kept inside: a folder below is handed out held.
    int OpenFolder(const std::string& relative, bool create = false) const;
    CHeldFolder(const CVeltraDirectoryPath& path, int fd, FolderChangers way)
        : m_path(path), m_fd(fd), m_way(std::move(way))
    {
    }

    const CVeltraDirectoryPath m_path;
    const int m_fd;
    const FolderChangers m_way;
};

// Opens the folder at path (UTF-8 bytes) as CHeldFolder::Hold walks it
// (missing parts made with create); -1 with errno set, and *refusal (when
// given) the message for a refused link or the part that failed.
int OpenFolderWalkingLinks(const std::string& path, bool create, std::string* refusal = nullptr);

// Opens the folder that holds path's last name, walked as
// OpenFolderWalkingLinks walks it, and gives that name. With followLast a
// link at the last name is followed by the same rule, its target walked
// one part at a time, until the name is no link: name and the folder are
// then the target's. -1 with errno set (EISDIR for a path that ends in a
// folder: "/", "x/", "x/.", "x/..") and *refusal as OpenFolderWalkingLinks
// gives it. *way (when given) tells who could change the folders on the
// way to the one returned (that one left out), for RootMayRead; when the
// walk fails, who could change the folders it looked in, the one it failed
// in included. trust says whose links are followed and who is counted in
// *way (WalkTrust); by default the running process's rule. The caller
// closes it.
int OpenParentWalkingLinks(const std::string& path, std::string& name, bool followLast,
                           std::string* refusal = nullptr, FolderChangers* way = nullptr,
                           WalkTrust trust = WalkTrust::ThisRun);
