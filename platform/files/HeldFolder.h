// A folder held open while files below it are written: opened once, its
// path walked one part at a time, and from then on every file and folder
// below it is reached relative to the descriptor (openat and friends),
// never by path again. A folder swapped for a link while it is held changes
// nothing: the writes go on in the folder that was opened.
//
// The walk opens each part without following a link. A link on the way is
// followed, its target walked the same way, unless the process runs as root
// and another user owns the link: root never trusts a link that someone
// else could have planted (the kernel's rule for links in shared folders,
// applied to the whole path), so a link planted before the open is refused
// as surely as one swapped in later. Below the held folder no link is
// followed at all.
//
// One folder is held once: Hold gives every caller that asks for the same
// path while some holder lives the same descriptor. Thread-safe.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class CHeldFolder
{
public:
    // The folder held (with create, missing parts are made, 0755); null
    // with the reason in why when it cannot be opened or a link on the way
    // is refused.
    static std::shared_ptr<CHeldFolder> Hold(const CVeltraDirectoryPath& folder, bool create = false,
                                             CAtlString* why = nullptr);
    ~CHeldFolder();
    CHeldFolder(const CHeldFolder&) = delete;
    CHeldFolder& operator=(const CHeldFolder&) = delete;

    int Fd() const { return m_fd; }
    const CVeltraDirectoryPath& Path() const { return m_path; }

    // For reading a path that may lie below a folder some caller holds: the
    // path through the held descriptor (/proc/self/fd/N/rest), so that what
    // is read comes from the folder being written; the path as given when
    // no held folder contains it or /proc is not there.
    static CAtlString ForReading(const CAtlString& path);

    // The part of path below this folder ("" for the folder itself), as
    // the bytes the *at calls take; false when path is not below it.
    bool Below(const CAtlString& path, std::string& relative) const;

    // The folder relative to this one, each part opened without following
    // a link (made with create); -1 with errno set. The caller closes it.
    int OpenFolder(const std::string& relative, bool create = false) const;
    // The folder that holds relative (as OpenFolder) and relative's last
    // name; -1 with errno set. The caller closes it.
    int OpenParent(const std::string& relative, std::string& name, bool create = false) const;

    // lstat of relative; false when it does not exist or cannot be reached.
    bool Stat(const std::string& relative, struct stat& st) const;
    // Opens the file relative (never through a link, O_NOFOLLOW added).
    int OpenFile(const std::string& relative, int flags, mode_t mode = 0) const;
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
