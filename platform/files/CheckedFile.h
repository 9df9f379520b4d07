// A file as it was looked at before it is copied: every copy of a file
// that was checked (its size reckoned with, its kind and place judged)
// takes this, and the copy verifies it on the descriptor it reads, before
// the first byte and again after the last, before the copy is placed. A
// copy is of the file checked, as it was checked, or it fails: never cut,
// never another file's bytes.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class CCheckedFile
{
public:
    // Checks nothing: no file passes.
    CCheckedFile() = default;
    // The regular file whose status (stat or fstat) st is, as it is then:
    // a copy reads the same file (device and inode) with the same size,
    // modification time and change time, before and after it reads.
    explicit CCheckedFile(const struct stat& st);
    // A log its writer only appends to, as it was at st: the same file,
    // holding at least the checked size before and after the copy, which
    // takes its first Size() bytes (what was checked) and no more.
    static CCheckedFile GrowingLog(const struct stat& st);

    bool IsValid() const { return m_valid; }
    // The bytes a copy takes.
    off_t Size() const { return m_size; }
    // Whether the file open at fd is still this file as it was checked.
    bool IsStill(int fd) const;

private:
    bool m_valid = false;
    bool m_growing = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    struct timespec m_modified = {};
    struct timespec m_changed = {};
};

// The checked file open at fd read whole into out: exactly Size() bytes,
// read only when fd is the file as checked and only kept when it still is
// after the read. False (out empty) otherwise.
bool ReadCheckedFile(int fd, const CCheckedFile& checked, std::string& out);
