// The suite's own program is started, for every user, only from a file and a
// way that no other user controls: the file is the running user's or root's
// and no other user may write it, no other user may change a folder on its
// way from "/" (in a sticky folder others may write, anyone may have made
// the file's own name), and a link on the way is followed only when the user
// or root owns it. A way another user could change is the reason given,
// also when something else failed on it. The programs started are copies of
// touch that leave a mark, so a program that must not run is seen not to.
// Needs root rights to act as the running user ("nobody") and another user
// ("daemon"); skipped without them.
#include "platform/app/OwnProgram.h"

#include "testing/LinkRacer.h"
#include "testing/SecondUser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

const char* const kChild = "VeltraMarkupLayout";

// The names of the refusals, for messages.
const char* NameOf(OwnProgramRefusal why)
{
    switch (why)
    {
    case OwnProgramRefusal::None:
        return "started";
    case OwnProgramRefusal::Missing:
        return "Missing";
    case OwnProgramRefusal::NotAProgram:
        return "NotAProgram";
    case OwnProgramRefusal::NotRootsOwn:
        return "NotRootsOwn";
    case OwnProgramRefusal::NoResources:
        return "NoResources";
    }
    return "?";
}

// Starts program (a copy of touch) to leave the mark; the refusal, after
// the program, when started, has ended.
OwnProgramRefusal StartAndEnd(const std::string& program, const std::string& mark)
{
    COwnProgram child;
    OwnProgramStart start;
    start.program = QString::fromStdString(program);
    start.arguments = {mark};
    const OwnProgramRefusal why = child.Start(start);
    // Its end closes the socket: the exchange returns then.
    if (why == OwnProgramRefusal::None)
        child.Exchange(QByteArray(), 1, std::chrono::seconds(60), std::chrono::seconds(60));
    return why;
}

class OwnProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // getpwnam's answers share one buffer: each is copied at once.
        const passwd* second = vxtest::OtherUser();
        if (second)
            user = {second->pw_uid, second->pw_gid};
        const passwd* third = getpwnam("daemon");
        if (third)
            other = {third->pw_uid, third->pw_gid};
        if (!second || !third)
            GTEST_SKIP() << "needs root rights, a second user (\"nobody\") and a third (\"daemon\")";
        ASSERT_FALSE(shared.path().empty());
        ASSERT_FALSE(usersOwn.path().empty());
        s = shared.path();
        u = usersOwn.path();
        ASSERT_EQ(0, chown(u.c_str(), user.uid, user.gid));
        ASSERT_TRUE(Folder(u + "/marks", 0755, user.uid, user.gid));
    }

    // Paths are below the shared folder, or absolute.
    std::string At(const std::string& path) const { return path[0] == '/' ? path : s + "/" + path; }
    bool Folder(const std::string& relative, mode_t mode, uid_t owner = 0, gid_t group = 0)
    {
        const std::string path = At(relative);
        return mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), owner, group) == 0 &&
               chmod(path.c_str(), mode) == 0;
    }
    // A copy of touch at relative with the owner and mode.
    bool Program(const std::string& relative, mode_t mode, uid_t owner = 0, gid_t group = 0)
    {
        const std::string path = At(relative);
        {
            std::ifstream in("/usr/bin/touch", std::ios::binary);
            std::ofstream out(path, std::ios::binary);
            out << in.rdbuf();
            if (!in || !out)
                return false;
        }
        return chown(path.c_str(), owner, group) == 0 && chmod(path.c_str(), mode) == 0;
    }
    bool Link(const std::string& target, const std::string& relative, uid_t owner)
    {
        const std::string path = At(relative);
        return symlink(target.c_str(), path.c_str()) == 0 && lchown(path.c_str(), owner, 0) == 0;
    }
    std::string Mark(int i) const { return u + "/marks/" + std::to_string(i); }

    struct Ids
    {
        uid_t uid = 0;
        gid_t gid = 0;
    };
    Ids user;  // who runs the program
    Ids other; // another user, who planted what it meets
    vxtest::SharedFolder shared{"vxownprogram"};
    vxtest::SharedFolder usersOwn{"vxownprogram-user"}; // the user's own, right in /tmp
    std::string s;
    std::string u;
};

struct Way
{
    const char* name;
    std::string program; // below the shared folder, or absolute
    OwnProgramRefusal why;
};

} // namespace

// Run as an ordinary user: another user's program at the child's name in a
// sticky folder everyone may write (a program copied alone into /tmp) is
// not run, nor one reached through another user's folder or link, nor one
// others may write; the user's own folder in /tmp (sticky above it), the
// user's own link to it and root's folder start it.
TEST_F(OwnProgramTest, AUserStartsOnlyWhatNoOtherUserControls)
{
    const uid_t me = user.uid;
    const gid_t mine = user.gid;
    const uid_t they = other.uid;
    const std::string child = kChild;
    ASSERT_TRUE(Folder("sticky", 01777));
    ASSERT_TRUE(Program("sticky/" + child, 0755, they, other.gid));
    ASSERT_TRUE(Program("sticky/mine", 0755, me, mine));
    ASSERT_TRUE(Program(u + "/" + child, 0755, me, mine));
    ASSERT_TRUE(Program(u + "/groupWritable", 0775, me, mine));
    ASSERT_TRUE(Program(u + "/othersWritable", 0757, me, mine));
    ASSERT_TRUE(Link(u, u + "/mineToOwn", me));
    ASSERT_TRUE(Link(u, "sticky/theirsToOwn", they));
    ASSERT_TRUE(Folder("theirs", 0755, they));
    ASSERT_TRUE(Folder("theirs/own", 0755, me, mine));
    ASSERT_TRUE(Program("theirs/own/" + child, 0755, me, mine));
    ASSERT_TRUE(Folder("group", 0775, 0, other.gid));
    ASSERT_TRUE(Program("group/" + child, 0755));
    ASSERT_TRUE(Folder("roots", 0755));
    ASSERT_TRUE(Program("roots/" + child, 0755));
    const Way ways[] = {
        {"another user's file at the name in a sticky folder", "sticky/" + child,
         OwnProgramRefusal::NotRootsOwn},
        {"the user's own file in a sticky folder", "sticky/mine", OwnProgramRefusal::NotRootsOwn},
        {"another user's folder on the way", "theirs/own/" + child, OwnProgramRefusal::NotRootsOwn},
        {"another user's link on the way", "sticky/theirsToOwn/" + child, OwnProgramRefusal::NotRootsOwn},
        {"a folder another user's group may write", "group/" + child, OwnProgramRefusal::NotRootsOwn},
        {"a file the group may write", u + "/groupWritable", OwnProgramRefusal::NotRootsOwn},
        {"a file others may write", u + "/othersWritable", OwnProgramRefusal::NotRootsOwn},
        {"nothing at the name in a sticky folder", "sticky/absent", OwnProgramRefusal::NotRootsOwn},
        {"nothing on the way in another user's folder", "theirs/absent/" + child,
         OwnProgramRefusal::NotRootsOwn},
        {"nothing at the name in the user's own folder", u + "/absent", OwnProgramRefusal::Missing},
        {"the user's own folder in /tmp", u + "/" + child, OwnProgramRefusal::None},
        {"the user's own link on the way", u + "/mineToOwn/" + child, OwnProgramRefusal::None},
        {"root's file in root's folder", "roots/" + child, OwnProgramRefusal::None},
    };
    int i = 0;
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        const std::string program = At(way.program);
        const std::string mark = Mark(++i);
        EXPECT_EQ(1, vxtest::RunAsSecondUser(
                         [&]
                         {
                             const OwnProgramRefusal why = StartAndEnd(program, mark);
                             if (why != way.why)
                                 std::fprintf(stderr, "%s: %s, not %s\n", way.name, NameOf(why),
                                              NameOf(way.why));
                             return why == way.why;
                         }));
        EXPECT_EQ(way.why == OwnProgramRefusal::None, access(mark.c_str(), F_OK) == 0) << "the program ran";
    }
}

// With root rights the same rule holds for root's own: a name that is not
// there is refused for the way when another user could change the folder
// it failed in (what that user did there is the reason, not a missing
// file), and said missing in root's own folder.
TEST_F(OwnProgramTest, AWayAnotherUserCanChangeIsTheReasonForRoot)
{
    ASSERT_TRUE(Folder("theirs", 0755, other.uid));
    ASSERT_TRUE(Program("theirs/notAFolder", 0755));
    ASSERT_TRUE(Folder("roots", 0755));
    ASSERT_TRUE(Program(std::string("roots/") + kChild, 0755));
    ASSERT_TRUE(Link(s + "/roots", "theirs/toRoots", other.uid));
    const std::string child = kChild;
    const Way ways[] = {
        {"a folder missing in another user's folder", "theirs/absent/" + child,
         OwnProgramRefusal::NotRootsOwn},
        {"a file where another user's folder holds a folder", "theirs/notAFolder/" + child,
         OwnProgramRefusal::NotRootsOwn},
        {"another user's link", "theirs/toRoots/" + child, OwnProgramRefusal::NotRootsOwn},
        {"a folder missing in root's folder", "roots/absent/" + child, OwnProgramRefusal::Missing},
        {"root's own", "roots/" + child, OwnProgramRefusal::None},
    };
    int i = 100;
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        const std::string mark = Mark(++i);
        EXPECT_STREQ(NameOf(way.why), NameOf(StartAndEnd(At(way.program), mark)));
        EXPECT_EQ(way.why == OwnProgramRefusal::None, access(mark.c_str(), F_OK) == 0) << "the program ran";
    }
}
