// The copy of a program that another user runs: taken with what it loads
// from its folder into a folder that user reaches, even from a folder only
// its owner may enter, and gone with the object.
#include "testing/ProgramCopy.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace
{

mode_t ModeOf(const std::string& path)
{
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(ProgramCopy, TheProgramItsChildAndTranslationsReachTheSecondUser)
{
    // A build folder only its owner may enter, holding a program (this
    // test itself), the markup child, a translation and a file the
    // program does not load.
    vxtest::TempDir build("private-build");
    ASSERT_EQ(ModeOf(build.path()), 0700u);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string program = build.path() + "/Program";
    ASSERT_TRUE(vxtest::programcopy::CopyFile(self, program, 0700));
    build.write("VeltraMarkupLayout", "child");
    build.write("Program_de.qm", "catalogue");
    build.write("notes.txt", "left behind");
    const std::string fixture = build.write("data/fixture.xml", "<fixture/>");

    std::string folder;
    {
        const vxtest::ProgramCopy copy({program}, {fixture});
        ASSERT_EQ(copy.WhyNot(), "");
        folder = copy.Folder();
        EXPECT_EQ(folder.rfind("/tmp/", 0), 0u) << folder;
        EXPECT_EQ(copy.Path(program), folder + "/Program");
        EXPECT_EQ(copy.Path(fixture), folder + "/fixture.xml");
        EXPECT_EQ(copy.Path("/elsewhere/Other"), "");
        const struct
        {
            const char* name;
            mode_t mode; // 0: not copied
            const char* content;
        } cases[] = {
            {"", 0755, nullptr},
            {"/Program", 0755, nullptr},
            {"/VeltraMarkupLayout", 0755, "child"},
            {"/Program_de.qm", 0644, "catalogue"},
            {"/fixture.xml", 0644, "<fixture/>"},
            {"/notes.txt", 0, nullptr},
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(ModeOf(folder + c.name), c.mode);
            if (c.content)
                EXPECT_EQ(vxtest::readFile(folder + c.name).value_or(""), c.content);
        }
        EXPECT_EQ(vxtest::readFile(folder + "/Program"), vxtest::readFile(self));
        if (geteuid() == 0)
        {
            const std::string copied = copy.Path(program);
            EXPECT_EQ(vxtest::RunAsSecondUser([&] { return access(copied.c_str(), X_OK) == 0; }), 1);
            EXPECT_EQ(vxtest::RunAsSecondUser([&] { return access(program.c_str(), X_OK) == 0; }), 0);
        }
    }
    EXPECT_NE(access(folder.c_str(), F_OK), 0);
}

TEST(ProgramCopy, WhatCannotBeCopiedIsSaidInOneLine)
{
    vxtest::TempDir build("private-build");
    const struct
    {
        const char* what;
        std::string program;
        const char* said;
    } cases[] = {
        {"a program that is not there", build.path() + "/Missing", " is no file to copy"},
        {"a folder in its place", build.path(), " is no file to copy"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const vxtest::ProgramCopy copy({c.program});
        EXPECT_EQ(copy.WhyNot(), c.program + c.said);
        EXPECT_EQ(copy.WhyNot().find('\n'), std::string::npos);
    }
}

} // namespace
