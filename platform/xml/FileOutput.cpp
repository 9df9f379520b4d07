/*
 * Replaces files outside a gallery atomically. Each form splits the target path at its last slash,
 * opens that folder as a descriptor and hands the leaf name with a fill callback to ReplaceFileAt,
 * then closes the folder. The forms differ only in what fill writes into the new file: a byte
 * buffer, the caller's own callback, or a checked copy from another descriptor. The UnlessSame
 * form first reads the current target and skips the replace when it already holds the bytes.
 */
#include "platform/xml/FileOutput.h"

#include <cerrno>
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

// ReplaceAt for a target by path: its folder opened as named.
bool ReplaceWith(const CVeltraFilePath& target, const std::function<bool(int fd)>& fill)
{
    if (target.IsEmpty())
        return false;
    // The path bytes are split into folder and leaf, for example "/a/b.xml" gives "/a" and
    // "b.xml", "/b.xml" gives "/" and "b.xml", and a bare "b.xml" gives "." and "b.xml".
    const std::string finalPath = PathToBytes(target).GetString();
    const size_t slash = finalPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : finalPath.substr(0, slash);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    const bool ok =
        ReplaceFileAt(dir, slash == std::string::npos ? finalPath : finalPath.substr(slash + 1), fill);
    // The folder descriptor is closed whether or not the replace succeeded.
    close(dir);
    return ok;
}

} // namespace

bool ReplaceFileOutsideGallery(const CVeltraFilePath& target, const void* data, size_t size)
{
    return ReplaceWith(target, [&](int fd) { return WriteAllBytes(fd, data, size); });
}

bool ReplaceFileOutsideGalleryUnlessSame(const CVeltraFilePath& target, const void* data, size_t size)
{
    if (target.IsEmpty())
        return false;
    // Not the outside-file opener: this compares our own target, and a link there is replaced, never read.
    const int fd =
        open(PathToBytes(target).GetString(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    // A failed open, as with a target that does not exist yet, just means the file is written.
    if (fd >= 0)
    {
        const bool same = FileHoldsExactly(fd, data, size);
        close(fd);
        if (same)
            return true;
    }
    return ReplaceFileOutsideGallery(target, data, size);
}

bool ReplaceFileOutsideGalleryWith(const CVeltraFilePath& target, const std::function<bool(int fd)>& fill)
{
    // An empty std::function fails before any folder is opened.
    return fill && ReplaceWith(target, fill);
}

bool ReplaceFileOutsideGalleryFromFile(const CVeltraFilePath& target, int source, const CCheckedFile& checked)
{
    // A negative source or an invalid check fails at once and leaves the target as it was.
    return source >= 0 && checked.IsValid() &&
           ReplaceWith(target, [&](int fd) { return CopyWholeFile(source, fd, checked); });
}
