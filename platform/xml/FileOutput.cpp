#include "platform/xml/FileOutput.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

CAtlStringA PathToBytes(const CVeltraFilePath& path)
{
    return path.GetStringA();
}

namespace
{

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0)
    {
        ssize_t n = write(fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

} // namespace

bool ReplaceFileContents(const CVeltraFilePath& target, const void* data, size_t size)
{
    if (target.IsEmpty())
        return false;
    const std::string finalPath = PathToBytes(target).GetString();
    struct stat old;
    const bool existed = lstat(finalPath.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return false;

    static std::atomic<unsigned> counter{0};
    std::string tempPath;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        tempPath = finalPath + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(counter++);
        fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, static_cast<const unsigned char*>(data), size);
    if (ok && existed)
        ok = fchmod(fd, old.st_mode & 07777) == 0;
    if (ok)
        ok = fsync(fd) == 0;
    if (close(fd) != 0)
        ok = false;
    if (ok)
        ok = rename(tempPath.c_str(), finalPath.c_str()) == 0;
    if (!ok)
        unlink(tempPath.c_str());
    return ok;
}
