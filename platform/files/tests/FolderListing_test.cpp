// Folder listings: every name but "." and ".." (hidden ones included), by
// path (a link to a folder followed) or from an open folder, which stays
// open and usable; a folder that cannot be opened lists nothing and says so.
#include "platform/files/FolderListing.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using Names = std::vector<std::string>;

Names Sorted(Names names)
{
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FolderListing, ListsEveryNameButDotAndDotDot)
{
    vxtest::TempDir dir;
    dir.write("full/a.txt", "a");
    dir.write("full/.hidden", "h");
    dir.write("full/sub/inner.txt", "i");
    vxtest::makeDirs(dir.file("empty"));
    dir.write("file.txt", "f");
    ASSERT_EQ(symlink("full", dir.file("link").c_str()), 0);

    struct Case
    {
        const char* path;
        Names names;
        bool opened;
    } cases[] = {
        {"full", {".hidden", "a.txt", "sub"}, true},
        {"link", {".hidden", "a.txt", "sub"}, true},
        {"empty", {}, true},
        {"missing", {}, false},
        {"file.txt", {}, false},
    };
    for (const Case& c : cases)
    {
        bool opened = !c.opened;
        EXPECT_EQ(Sorted(ListFolder(dir.file(c.path), &opened)), c.names) << c.path;
        EXPECT_EQ(opened, c.opened) << c.path;
    }
}

TEST(FolderListing, AnOpenFolderStaysOpenAndIsListedWholeEachTime)
{
    vxtest::TempDir dir;
    dir.write("one", "1");
    dir.write("two", "2");
    const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Sorted(ListFolderAt(fd)), (Names{"one", "two"}));
    // Names removed after the listing: the folder is still there to act on.
    ASSERT_EQ(unlinkat(fd, "one", 0), 0);
    EXPECT_EQ(Sorted(ListFolderAt(fd)), (Names{"two"}));
    EXPECT_EQ(close(fd), 0);
    EXPECT_TRUE(ListFolderAt(-1).empty());
}

} // namespace
