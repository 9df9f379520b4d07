/*
 * Tests whether a file can be made in a folder by creating, writing and removing a probe file in
 * the nearest existing folder on its path. When it cannot, it reports the errno behind the
 * refusal.
 */
#include "installer/core/PathSelector.h"

#include "platform/files/FilePath.h"
#include "platform/files/HeldFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane
{

namespace
{

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

bool PathSelector::CheckWritePermission(const CAtlString& folder, int* error, CAtlString* refusal)
{
    int ignored = 0;
    // why refers either to *error or to a local, so the body stores reasons without checking for
    // null. It starts at EACCES, which is the reason left for an empty path, a path with no
    // existing part, or an existing part that is not a folder.
    int& why = error ? *error : ignored;
    why = EACCES;
    std::string path = CAtlStringToUTF8(CVeltraDirectoryPath(folder).GetString()).GetString();
    if (path.empty())
        return false;
    // The nearest part that exists; it must be a folder.
    while (!Exists(path))
    {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return false;
        // For /home/u/new/sub where only /home/u exists, the loop stops at /home/u. A leading
        // slash reduces to "/", and a relative name without a slash gives up.
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    if (!IsFolder(path))
        return false;
    // The probe goes into that folder as held, never through a link that
    // root must not trust.
    std::string refused;
    const int dir = OpenFolderWalkingLinks(path, false, &refused);
    if (dir < 0)
    {
        why = errno;
        if (refusal && why == ELOOP)
            *refusal = FileNameBytesToCAtlString(refused.c_str());
        return false;
    }
    bool written = false;
    for (int n = 0; n < 1000; ++n)
    {
        // The names run test.tmp, test1.tmp, and so on up to test999.tmp, and a name that is
        // already taken moves on to the next. If all of them are taken, the result is false with
        // EACCES.
        const std::string probe = "test" + (n ? std::to_string(n) : std::string()) + ".tmp";
        const int fd = openat(dir, probe.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            why = errno;
            break;
        }
        written = write(fd, "test", 4) == 4;
        if (!written)
            why = errno;
        close(fd);
        unlinkat(dir, probe.c_str(), 0);
        if (written)
            why = 0;
        break;
    }
    close(dir);
    return written;
}

} // namespace quorvane
