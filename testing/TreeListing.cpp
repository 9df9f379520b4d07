/*
 * Lists a folder tree recursively into a sorted map from relative path to a description of each
 * entry, using lstat so links are described but never followed or descended into. treePaths asks
 * for stamps so that no file is read just to get the names.
 */
#include "testing/TreeListing.h"

#include "testing/Sandbox.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxtest
{
namespace
{
void listInto(const std::string& root, const std::string& rel, TreeDetail detail,
              std::map<std::string, std::string>& out)
{
    DIR* d = opendir((root + rel).c_str());
    if (!d)
        return;
    while (dirent* e = readdir(d))
    {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        const std::string path = rel + "/" + e->d_name;
        const std::string full = root + path;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0)
            continue;
        // rel starts empty and each level adds "/" before the name, so the path "/a/b.txt" becomes
        // the key "a/b.txt".
        std::string& what = out[path.substr(1)];
        if (detail == TreeDetail::Stamp)
            what = std::to_string(st.st_size) + "@" + std::to_string(st.st_mtim.tv_sec) + "." +
                   std::to_string(st.st_mtim.tv_nsec);
        else if (S_ISLNK(st.st_mode))
        {
            char target[4096] = {};
            // At most 4095 bytes are read so the zeroed buffer stays terminated; a failed readlink
            // leaves the value "-> " alone.
            const ssize_t n = readlink(full.c_str(), target, sizeof target - 1);
            what = "-> " + std::string(target, n > 0 ? size_t(n) : 0);
        }
        else if (S_ISDIR(st.st_mode))
            what = "<dir>";
        else
            what = readFile(full).value_or("<unreadable>");
        // Under lstat a link to a folder is no folder, so only real folders are entered; a
        // subfolder that cannot be opened just adds nothing below it.
        if (S_ISDIR(st.st_mode))
            listInto(root, path, detail, out);
    }
    closedir(d);
}
} // namespace

std::map<std::string, std::string> listTree(const std::string& root, TreeDetail detail)
{
    std::map<std::string, std::string> out;
    listInto(root, "", detail, out);
    return out;
}

std::vector<std::string> treePaths(const std::string& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : listTree(root, TreeDetail::Stamp))
        paths.push_back(entry.first);
    return paths;
}

} // namespace vxtest
