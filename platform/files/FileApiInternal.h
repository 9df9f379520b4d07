// Helpers shared by the sources of the files library (not for other users).
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace filesdetail
{
// The bytes of a path as the operating system takes it, whatever the
// process locale: UTF-8, with U+DC80..U+DCFF back to the single bytes they
// stand for (DecodeFileName in UniChar.h). Null, or a text no name on disk
// can have (another surrogate, a value above 10FFFF), gives "", which every
// file operation refuses.
std::string WideToUtf8(const wchar_t* text);
// The wide text of a path the operating system gave, lossless: bytes that
// are not UTF-8 become U+DC80..U+DCFF (null gives "").
std::wstring Utf8ToWide(const char* text);

// Well-formed UTF-8 only: false for any bad sequence, surrogate or value
// above U+10FFFF.
bool DecodeUtf8Strict(const char* text, size_t length, std::wstring& out);
bool EncodeUtf8Strict(const wchar_t* text, size_t length, std::string& out);

// A temp file beside dest that replaces it only when complete. Write to
// fd(), then commit(): a new file gets newFileMode, a replaced regular file
// keeps its mode and owner; with failIfExists an existing dest is never
// touched. Without a successful commit nothing at dest changes and the temp
// file is removed. Where the file system allows, the temp file has no name
// until commit (O_TMPFILE): a new dest is then linked in one step, with one
// change to its folder instead of a create and a rename, and an interrupted
// process leaves no temp file behind.
class ReplacementFile
{
public:
    // dest's folder opened by path.
    explicit ReplacementFile(const std::string& dest);
    // name in the open folder dir (not owned; it stays open while this lives).
    ReplacementFile(int dir, const std::string& name);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    int fd() const { return m_fd; }
    bool commit(mode_t newFileMode, bool failIfExists);

private:
    void create();
    bool linkNamed(const std::string& name) const;
    bool replaceByLink();

    int m_dir = -1;
    bool m_ownsDir = false;
    std::string m_name;
    std::string m_temp; // in m_dir
    int m_fd = -1;
    bool m_unnamed = false;
};

// The process's file creation mask, read without changing it.
mode_t ProcessUmask();

// CopyFileContents; with failIfExists the copy is placed only when dest
// does not exist (decided atomically by link()).
int CopyFileContentsEx(const char* src, const char* dest, bool failIfExists);
} // namespace filesdetail
