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
// A held folder is a value: copies share the descriptor (shared_ptr).
// Thread-safe: its members only read the descriptor.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

// Whether the running process has root rights (its effective user is root):
// the test behind every rule that treats such a run apart.
bool RunsWithRootRights();

// Whether the running process follows a link that owner owns: always for
// an ordinary user's run; with root rights only a link root owns.
bool FollowLinkOwnedBy(uid_t owner);

class CHeldFolder
{
public:
    // The folder held (with create, missing parts are made, 0755); null
    // with the reason in why (and errno set) when it cannot be opened or a
    // link on the way is refused ("refused: <link> is a link that another
    // user owns").
    static std::shared_ptr<CHeldFolder> Hold(const CVeltraDirectoryPath& folder, bool create = false,
                                             CAtlString* why = nullptr);
    // The folder relative to this one held on its own (walked from this
    // one's descriptor, never by path); null with the reason in why.
    std::shared_ptr<CHeldFolder> HoldBelow(const std::string& relative, bool create = false,
                                           CAtlString* why = nullptr) const;
    ~CHeldFolder();
    CHeldFolder(const CHeldFolder&) = delete;
    CHeldFolder& operator=(const CHeldFolder&) = delete;

    int Fd() const { return m_fd; }
    // The path the folder was held at: for messages and for naming what
    // lies below it, never for reaching it.
    const CVeltraDirectoryPath& Path() const { return m_path; }

    // The part of path below this folder ("" for the folder itself), as
    // the bytes the *at calls take; false when path is not below it.
    bool Below(const CAtlString& path, std::string& relative) const;

    // The folder relative to this one, walked under the link rule (made
    // with create); -1 with errno set. A part ".." in relative is refused.
    // The caller closes it.
    int OpenFolder(const std::string& relative, bool create = false) const;
    // The folder that holds relative (as OpenFolder) and relative's last
    // name; -1 with errno set. The caller closes it.
    int OpenParent(const std::string& relative, std::string& name, bool create = false) const;

    // lstat of relative (its last name itself, even a link); false when it
    // does not exist or cannot be reached.
    bool Stat(const std::string& relative, struct stat& st) const;
    // Opens the file relative. Its last name is followed under the link
    // rule when flags open an existing file for reading; a file that is
    // created or written is never reached through a link (O_NOFOLLOW).
    int OpenFile(const std::string& relative, int flags, mode_t mode = 0) const;
    // Whether relative names something (a link followed under the rule).
    bool Exists(const std::string& relative) const;
    // The whole regular file relative (as OpenFile reads it, without
    // blocking on a FIFO or device), at most maximum bytes; false when it
    // cannot be read, is no regular file or is larger.
    bool ReadFile(const std::string& relative, std::string& bytes, size_t maximum) const;
    // The names in the folder relative ("." and ".." left out).
    std::vector<std::string> List(const std::string& relative) const;
    // Removes the name relative (a link itself; never a folder).
    bool RemoveFile(const std::string& relative) const;
    // Removes the folder relative when it is empty.
    bool RemoveFolder(const std::string& relative) const;

private:
    CHeldFolder(const CVeltraDirectoryPath& path, int fd) : m_path(path), m_fd(fd) {}

    const CVeltraDirectoryPath m_path;
    const int m_fd;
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
// gives it. The caller closes it.
int OpenParentWalkingLinks(const std::string& path, std::string& name, bool followLast,
                           std::string* refusal = nullptr);
