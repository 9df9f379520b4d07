// Sound extraction from gallery packages: which entries count as the sound,
// and hostile entries passed over. Fixtures are written by Python's zipfile.
#include "gallery/install/ZipSounds.h"
#include "platform/archive/tests/ZipTestSupport.h"
#include "testing/Sandbox.h"
#include "testing/TreeListing.h"

#include <gtest/gtest.h>

using namespace ziptest;

namespace
{

CVeltraFilePath FilePath(const std::string& path)
{
    return CVeltraFilePath(CAtlString(path.c_str()));
}

std::string Content(const std::string& path)
{
    return vxtest::readFile(path).value_or("<missing>");
}

class ZipSoundsTest : public ::testing::Test
{
protected:
    // Each test gets its own temporary folder for archives and targets.
    vxtest::TempDir dir{"zipsounds"};
};

// The expected results show that only entries under lowercase "sounds/" count, and that a
// backslash acts as a separator. Inner folders are dropped, so the file lands at the target name.
// Entries with ".." or symlinks are passed over while a later plain entry is still taken, and with
// only a symlink nothing is found.
TEST_F(ZipSoundsTest, Sounds)
{
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        bool found;
        const char* content;
    };
    const std::vector<Case> cases = {
        {"folder entry only", {{"sounds/", "", Flags({{"dir", true}})}}, false, nullptr},
        {"capital letter", {{"Sounds/a.wav", "A", {}}}, false, nullptr},
        {"backslash", {{"sounds\\bell.wav", "bell", {}}}, true, "bell"},
        {"inner folders dropped",
         {{"sounds/", "", Flags({{"dir", true}})}, {"sounds/x/ring.wav", "ring", {}}},
         true,
         "ring"},
        {"hostile entries passed over",
         {{"sounds/../evil.wav", "evil", {}},
          {"sounds/link.wav", "/etc/passwd", Flags({{"symlink", true}})},
          {"sounds/ok.wav", "ok", {}}},
         true,
         "ok"},
        {"symlink only", {{"sounds/link.wav", "/etc/passwd", Flags({{"symlink", true}})}}, false, nullptr},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        // Each case gets its own archive and target folder, so no result leaks into the next case.
        const std::string archive = dir.file("s" + std::to_string(i) + ".zip");
        const std::string folder = dir.file("t" + std::to_string(i));
        MakeZip(archive, c.entries);
        const std::string target = folder + "/sound.wav";
        EXPECT_EQ(ExtractZipSounds(FilePath(archive), FilePath(target)), c.found) << c.what;
        if (c.content)
        {
            EXPECT_EQ(Content(target), c.content) << c.what;
        }
        std::vector<std::string> expected;
        if (c.found)
            expected.push_back("sound.wav");
        // The target folder must hold only sound.wav when a sound is found, and nothing otherwise.
        EXPECT_EQ(vxtest::treePaths(folder), expected) << c.what;
    }
    // The ".." entry must not have escaped into the temporary folder.
    EXPECT_FALSE(Exists(dir.file("evil.wav")));
}

} // namespace
