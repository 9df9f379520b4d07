/*
 * Windows-style temp folder and temp names. GetTempPath gives the user temp folder with a trailing
 * slash. GetTempFileName creates its file exclusively, so no other caller can have taken the name
 * it returns.
 */
#include "platform/files/FileApiParts.h"

using namespace filesparts;
using namespace filesdetail;

// ---------------------------------------------------------------------------
// Temp folder and names

DWORD GetTempPath(DWORD bufferLength, wchar_t* buffer)
{
    std::string folder = SystemUserTempFolder();
    if (folder.empty())
        return 0;
    std::wstring path = Utf8ToWide((folder + "/").c_str());
    const DWORD len = static_cast<DWORD>(path.size());
    // Copies only when the buffer holds the text and its terminator; the return value then is the
    // length without the terminator.
    if (bufferLength < len)
        return len;
    if (bufferLength == len || !buffer)
        return len + 1;
    wmemcpy(buffer, path.c_str(), path.size() + 1);
    return len;
}

UINT GetTempFileName(const wchar_t* dir, const wchar_t* prefix, UINT unique, wchar_t* out)
{
    if (!dir || !out)
        return 0;
    std::wstring base(dir);
    if (base.empty() || base.back() != L'/')
        base += L'/';
    if (prefix)
        base += std::wstring(prefix).substr(0, 3);
    // A name is base, then up to three prefix characters, then the decimal counter: dir "/tmp",
    // prefix "abcd" and unique 7 give "/tmp/abc7", or "/tmp/abc8" when that exists.
    UINT counter = unique;
    for (int attempt = 0; attempt < 100000; ++attempt, ++counter)
    {
        wchar_t name[kMaxPath];
        int n = swprintf(name, kMaxPath, L"%ls%u", base.c_str(), counter);
        if (n < 0 || n >= kMaxPath)
            return 0;
        int fd = open(WideToUtf8(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            close(fd);
            wmemcpy(out, name, static_cast<size_t>(n) + 1);
            return counter;
        }
        if (errno != EEXIST)
            return 0;
    }
    return 0;
}
