// Save and SaveAsCollection killed at random points: the file on disk is
// always the old one or the new one, never a mix or a stump.
#include "installer/core/Configuration.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;

namespace
{

std::string U8(const CAtlString& text)
{
    return CAtlStringToUTF8(text).GetString();
}

CVeltraDirectoryPath Dir(const std::string& path)
{
    return CVeltraDirectoryPath(UTF8ToCAtlString(path.c_str()));
}

void Fill(CConfiguration& configuration, const wchar_t* title)
{
    configuration.SetGalleryName(L"Gallery");
    configuration.SetIdentifier(L"http://gid");
    configuration.SetTitle(title);
    std::map<CAtlString, CAtlString> categories;
    for (int i = 0; i < 200; ++i) // a file of some size, so a kill can land inside a write
        categories[CAtlString(std::to_wstring(i).c_str())] = CAtlString(L"guid-") + title;
    configuration.SetCategories(categories);
}

// Runs the saving loop in a child and kills it at a random moment once the
// loop runs.
template <typename Save> void KillWhileSaving(Save save, std::mt19937& random)
{
    // The child writes one byte to this pipe once its configuration is filled, and the parent
    // blocks reading it, so the random delay counts from the first save rather than from the fork.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(ready[0]);
        CConfiguration configuration;
        Fill(configuration, L"new");
        (void)!write(ready[1], "r", 1);
        // The child never leaves this loop; only the SIGKILL below ends it, so it never returns
        // into the test framework.
        for (;;)
            save(configuration);
    }
    close(ready[1]);
    char byte = 0;
    (void)!read(ready[0], &byte, 1);
    close(ready[0]);
    // Waits 0 to 3000 microseconds; a draw of 1200, for example, kills the child 1.2 ms into its
    // saves.
    usleep(std::uniform_int_distribution<int>(0, 3000)(random));
    kill(pid, SIGKILL);
    int status = 0;
    // Reaping the child here means no killed save is still running when the caller reads the
    // folder.
    waitpid(pid, &status, 0);
}

class SaveInterruptedTest : public vxtest::SandboxTest
{
protected:
    vxtest::TempDir work{"save-killed"};
    // A fixed seed makes the kill moments repeat from run to run.
    std::mt19937 random{20261214};
};

TEST_F(SaveInterruptedTest, SaveLeavesTheOldOrTheNewFile)
{
    const std::string folder = work.path() + "/saved";
    ASSERT_TRUE(vxtest::makeDirs(folder));
    CConfiguration old;
    Fill(old, L"old");
    // Saving "old" first means every round starts from a complete file, so a title that is neither
    // points at the interrupted save.
    ASSERT_TRUE(old.Save(Dir(folder)));
    for (int round = 0; round < 25; ++round)
    {
        KillWhileSaving([&](CConfiguration& c) { c.Save(Dir(folder)); }, random);
        CConfiguration read;
        ASSERT_TRUE(read.Load(Dir(folder))) << "round " << round;
        const std::string title = U8(read.Application->Title);
        EXPECT_TRUE(title == "old" || title == "new") << title;
        EXPECT_EQ(read.Gallery->Categories.size(), 200u);
        // Category "7" must carry the GUID written with the same title as the application, which
        // catches a file mixing the old and the new save.
        EXPECT_EQ(U8(read.Gallery->Categories[L"7"].GUID), "guid-" + title);
    }
}

TEST_F(SaveInterruptedTest, SaveAsCollectionLeavesTheOldOrTheNewFile)
{
    const std::string target = work.path() + "/target";
    ASSERT_TRUE(vxtest::makeDirs(target));
    CConfiguration old;
    Fill(old, L"old");
    ASSERT_TRUE(old.SaveAsCollection(Dir(target)));
    const CVeltraFilePath file(UTF8ToCAtlString((target + "/Gallery.gallerycollection").c_str()));
    for (int round = 0; round < 25; ++round)
    {
        KillWhileSaving([&](CConfiguration& c) { c.SaveAsCollection(Dir(target)); }, random);
        CConfiguration opened;
        // The collection is reopened from its file each round; a failed open stops the test at
        // that round.
        ASSERT_TRUE(OpenConfigurationCollection(opened, file)) << "round " << round;
        const std::string title = U8(opened.Application->Title);
        EXPECT_TRUE(title == "old" || title == "new") << title;
    }
}

} // namespace
