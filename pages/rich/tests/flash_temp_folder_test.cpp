// Private temp folders of Flash objects: one object's clean-up never touches
// another's files, and links planted inside are removed without following.
#include "pages/rich/FlashTempFolder.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Uses lstat so that a symlink counts as present even when its target is gone; the link test needs
// this to see that the link itself was removed.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Writes content to a new file named name inside folder and returns its full path. A failed fopen
// is recorded as a test failure, but the path is still returned so the later Exists checks fail
// visibly.
std::string Put(const CVeltraDirectoryPath& folder, const char* name, const char* content)
{
    const std::string path = std::string(folder.GetStringA().GetString()) + "/" + name;
    FILE* f = fopen(path.c_str(), "w");
    EXPECT_NE(nullptr, f) << path;
    if (f)
    {
        fputs(content, f);
        fclose(f);
    }
    return path;
}

class FlashTempFolderTest : public vxtest::SandboxTest
{
};

TEST_F(FlashTempFolderTest, EachObjectCleansOnlyItsOwnFolder)
{
    auto first = std::make_unique<CFlashTempFolder>();
    CFlashTempFolder second;
    // The folder is made only on demand: before the first Get the object reports that it has none.
    EXPECT_FALSE(second.IsCreated());
    const CVeltraDirectoryPath a = first->Get(), b = second.Get();
    ASSERT_FALSE(a.IsEmpty());
    ASSERT_FALSE(b.IsEmpty());
    EXPECT_FALSE(a.GetString() == b.GetString());
    EXPECT_EQ(0, std::string(a.GetStringA().GetString()).rfind(sandbox.root(), 0))
        << "below the sandbox temp";

    // Both files have the same name, so only the folder decides which one Empty removes.
    const std::string mine = Put(a, "snapshot.png", "a"), theirs = Put(b, "snapshot.png", "b");
    second.Empty();
    EXPECT_FALSE(Exists(theirs));
    EXPECT_TRUE(Exists(mine));

    // After Empty, Get hands out a usable folder again. Destroying the other object must leave
    // this new file alone.
    const CVeltraDirectoryPath again = second.Get();
    const std::string kept = Put(again, "kept.png", "b");
    first.reset();
    // Destroying the object removes its whole folder, not just the files inside it.
    EXPECT_FALSE(Exists(a.GetStringA().GetString()));
    EXPECT_TRUE(Exists(kept));
}

TEST_F(FlashTempFolderTest, PlantedLinksAreRemovedNotFollowed)
{
    vxtest::TempDir outside;
    const std::string target = outside.write("precious/file.txt", "keep");
    std::string link;
    {
        CFlashTempFolder folder;
        const CVeltraDirectoryPath path = folder.Get();
        link = std::string(path.GetStringA().GetString()) + "/link";
        // One link points to a directory outside the folder and one to a file there. Clean-up must
        // unlink both rather than descend into them or delete their targets.
        ASSERT_EQ(0, symlink(outside.file("precious").c_str(), link.c_str()));
        ASSERT_EQ(0, symlink(target.c_str(), (link + "-file").c_str()));
    }
    EXPECT_FALSE(Exists(link));
    EXPECT_FALSE(Exists(link + "-file"));
    EXPECT_TRUE(Exists(target));
}

} // namespace
