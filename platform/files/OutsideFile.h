// The one way to open a file that comes from outside the program (a
// collection's texts, logo and style sheet, the board service's log, a
// documentation text, a file to be archived): a regular file only, opened
// without blocking and without becoming the controlling terminal, its
// descriptor closed on exec. A FIFO, device, socket or folder at the name
// is refused at once, never waited on.
//
// Links follow the one rule of the held folder: the folders on the way are
// walked as OpenFolderWalkingLinks walks them, and a link at the last name
// is followed the same way (OpenParentWalkingLinks, one walk): a run
// with root rights follows only links that root owns, an ordinary user's
// run follows every link. OutsideLinks::Never refuses a link at the last
// name for everyone (for callers that promise to copy no link).
//
// Root reads for a user only what that user could read: with root rights a
// file reached through a folder another user can change is read only when
// that user could read it themselves, decided on the opened file's owner,
// group, mode and access list as the kernel decides (RootMayRead in
// HeldFolder.h, the rule the held folder's reads pass too, with who counts
// as "that user"). A user's own files are read however many names they
// have; a root-only file given a name in a folder of theirs (a hard link,
// where the kernel does not forbid it) is refused as NotReadableByUser, and
// no link count decides anything. An ordinary user's run reads as the
// kernel lets it.
//
// A refusal's message names the path with its control characters and
// bytes that are not UTF-8 escaped (TerminalSafeText), so it may go to a
// terminal as it is.
//
// Thread: any thread; one object is used by one thread at a time.
#pragma once

#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

enum class OutsideFileError
{
    None,
    Missing,           // no such file (or a folder on the way is missing)
    NotRegular,        // a FIFO, device, socket or folder
    Link,              // a link the rule does not follow
    NotReadableByUser, // with root rights: a user who can change a folder on the way could not read it
    Unreadable,        // any other failure (permissions, ...)
};

enum class OutsideLinks
{
    ByRule, // root follows root-owned links only; others follow links
    Never,  // a link at the last name is refused for everyone
};

// A short English reason for a refusal ("it is not a regular file"), for
// messages and logs.
const char* OutsideFileErrorText(OutsideFileError error);

class COutsideFile
{
public:
    COutsideFile() = default;
    ~COutsideFile();
    COutsideFile(COutsideFile&& other) noexcept;
    COutsideFile& operator=(COutsideFile&& other) noexcept;
    COutsideFile(const COutsideFile&) = delete;
    COutsideFile& operator=(const COutsideFile&) = delete;

    // Opens path (UTF-8 bytes). Not open, with the reason in error (and a
    // sentence naming the path in message), when refused. The descriptor
    // blocks again once open (a regular file never waits).
    static COutsideFile Open(const std::string& path, OutsideFileError* error = nullptr,
                             std::string* message = nullptr, OutsideLinks links = OutsideLinks::ByRule);

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // The file's status when it was opened (its size then included).
    const struct stat& Status() const { return m_status; }
    // Gives up the descriptor; the caller closes it.
    int Release();
    void Close();

    // Reads up to count bytes at offset (EINTR retried, short reads
    // continued); the bytes read, less at the end of the file, -1 on a
    // failure.
    ssize_t ReadAt(off_t offset, char* buffer, size_t count) const;
    // Reads from offset to the end of the file, at most maxBytes; *cut
    // tells whether the file held more. False on a read failure.
    bool ReadBounded(size_t maxBytes, std::string& out, bool* cut = nullptr, off_t offset = 0) const;

private:
    explicit COutsideFile(int fd, const struct stat& st) : m_fd(fd), m_status(st) {}

    int m_fd = -1;
    struct stat m_status = {};
};

// Opens path and reads at most maxBytes of it; *cut tells whether the file
// held more. The reason when it cannot be read (None when it was read).
OutsideFileError ReadOutsideFile(const std::string& path, size_t maxBytes, std::string& out,
                                 bool* cut = nullptr, std::string* message = nullptr);
