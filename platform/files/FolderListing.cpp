/*
 * Lists a folder's entry names, by path or by an open descriptor. Both ways end in ReadAll, which
 * skips "." and "..", reads every name and then closes the listing.
 */
#include "platform/files/FolderListing.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{

// Reads and closes the listing.
std::vector<std::string> ReadAll(DIR* listing)
{
    std::vector<std::string> names;
    if (!listing)
        return names;
    while (const dirent* entry = readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}

} // namespace

std::vector<std::string> ListFolder(const std::string& path, bool* opened)
{
    DIR* listing = opendir(path.c_str());
    // Set before reading, so an empty result can be told apart from a folder that could not be
    // opened.
    if (opened)
        *opened = listing != nullptr;
    return ReadAll(listing);
}

std::vector<std::string> ListFolderAt(int folderFd)
{
    // fdopendir takes the descriptor over: it gets a copy, read from the
    // start.
    const int own = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return {};
    DIR* listing = fdopendir(own);
    if (!listing)
    {
        close(own);
        return {};
    }
    // The duplicate shares its read position with folderFd, so an earlier listing through either
    // one would leave it at the end.
    rewinddir(listing);
    return ReadAll(listing);
}
