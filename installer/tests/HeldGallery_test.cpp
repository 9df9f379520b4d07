// Root installs into a gallery folder whose parent another user owns. That
// user swaps the folder for a link to a folder of root's (the canary) in a
// loop while root installs, updates and uninstalls, or plants the link
// before the run: the canary never receives anything, and every run either
// succeeds in the real folder or fails with a message. A link root owns on
// the way is followed as before.
#include "installer/tests/RunProgram.h"
#include "testing/LinkRacer.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

using installertest::Outcome;

// The runs here race another user's loop: each may take five minutes.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args)
{
    return installertest::RunProgram(program, args, {}, 300000);
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsLink(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Everything below a folder, as paths relative to it.
void ListTree(const std::string& folder, const std::string& prefix, std::vector<std::string>& out)
{
    DIR* d = opendir(folder.c_str());
    if (!d)
        return;
    while (const dirent* e = readdir(d))
    {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        out.push_back(prefix + name);
        struct stat st;
        if (lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            ListTree(folder + "/" + name, prefix + name + "/", out);
    }
    closedir(d);
}

std::vector<std::string> Tree(const std::string& folder)
{
    std::vector<std::string> out;
    ListTree(folder, "", out);
    return out;
}

const char kRecord1[] = "<categories>\n"
                        "    <category id=\"http://sci-0001/bio\" version=\"1.0\" />\n"
                        "    <category id=\"http://sci-0001/chem\" version=\"1.0\" />\n"
                        "</categories>\n";
const char kRecord2[] = "<categories>\n"
                        "    <category id=\"http://sci-0001/bio\" version=\"2.0\" />\n"
                        "    <category id=\"http://sci-0001/chem\" version=\"2.0\" />\n"
                        "</categories>\n";

// The other user's loop that trades the folder and its link to the canary.
using Racer = vxtest::LinkRacer;

class HeldGalleryTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: root's install is what a link of another user must not redirect";
        m_user = getpwnam("nobody");
        if (!m_user)
            GTEST_SKIP() << "no user \"nobody\" to be the other user";
        sandbox.setEnv("QT_QPA_PLATFORM", "offscreen");
        // A folder every user can pass through (the sandbox's own is
        // private), holding the other user's home and root's canary.
        char pattern[] = "/tmp/quorvane-held-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_shared = pattern;
        ASSERT_EQ(chmod(m_shared.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(Home().c_str(), 0755), 0);
        ASSERT_EQ(chown(Home().c_str(), m_user->pw_uid, m_user->pw_gid), 0);
        ASSERT_EQ(mkdir(Canary().c_str(), 0755), 0);
        ASSERT_EQ(RunProgram(SAMPLE_PATH, {Cd("1"), "--items", "150", "--bytes", "300"}).code, 0);
        ASSERT_EQ(
            RunProgram(SAMPLE_PATH, {Cd("2"), "--items", "150", "--bytes", "300", "--version", "2.0"}).code,
            0);
    }
    void TearDown() override
    {
        if (!m_shared.empty())
            vxtest::removeTree(m_shared);
    }

    std::string Home() const { return m_shared + "/home"; }
    std::string Canary() const { return m_shared + "/canary"; }
    std::string Gallery() const { return Home() + "/G"; }
    std::string Cd(const std::string& version) const { return sandbox.root() + "/cd" + version; }
    std::vector<std::string> Install(const std::string& version, const std::string& destination) const
    {
        return {"--installall", "-configuration", Cd(version) + "/Sample Science.gallerycollection",
                "-destination", destination};
    }
    Outcome Quorvane(const std::vector<std::string>& args) const { return RunProgram(QUORVANE_PATH, args); }
    // A link of the other user's at path, to target.
    void PlantLink(const std::string& target, const std::string& path) const
    {
        ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
        ASSERT_EQ(lchown(path.c_str(), m_user->pw_uid, m_user->pw_gid), 0);
    }

    const passwd* m_user = nullptr;
    std::string m_shared;
};

// Install, update and uninstall while the other user swaps the folder for a
// link to the canary: the canary stays empty after every run; a run that
// succeeds did its work in the real folder, one that fails says why.
TEST_F(HeldGalleryTest, ASwapDuringTheRunNeverRedirectsRootsWrites)
{
    const std::string link = Home() + "/G.link";
    PlantLink(Canary(), link);
    const struct
    {
        const char* step;
        std::vector<std::string> args;
        std::string record; // after a success; "" for the removal
    } steps[] = {
        {"install", Install("1", Gallery()), kRecord1},
        {"update", Install("2", Gallery()), kRecord2},
        {"uninstall", {"--uninstall", "-guid", "sci-0001"}, ""},
    };
    // Each round the link stands for a shorter share of the time: early
    // rounds catch the opening walk, later ones let runs get under way.
    const unsigned timings[][2] = {{2000, 1000}, {500, 3000}, {200, 5000}};
    int succeeded = 0;
    for (int round = 0; round < 3; ++round)
    {
        for (const auto& step : steps)
        {
            const std::string what = std::string(step.step) + " in round " + std::to_string(round);
            if (!Exists(Gallery()))
                ASSERT_EQ(mkdir(Gallery().c_str(), 0755), 0);
            Racer racer(*m_user, Gallery(), link, timings[round][0], timings[round][1]);
            ASSERT_TRUE(racer.Start()) << what;
            const Outcome run = Quorvane(step.args);
            racer.Stop();

            EXPECT_EQ(Tree(Canary()), std::vector<std::string>{}) << what;
            ASSERT_FALSE(IsLink(Gallery())) << what;
            if (run.code != 0)
            {
                EXPECT_NE(run.err, "") << what;
                continue;
            }
            ++succeeded;
            if (!step.record.empty())
            {
                EXPECT_EQ(vxtest::readFile(Gallery() + "/Uninstall/updateinfo.xml").value_or(""), step.record)
                    << what << run.err;
                EXPECT_TRUE(Exists(Gallery() + "/chem_149.txt")) << what;
            }
            else
                EXPECT_FALSE(Exists(Gallery() + "/imsmanifest.xml")) << what;
        }
        // The next round starts from an uninstalled gallery.
        if (Exists(Gallery() + "/imsmanifest.xml"))
            Quorvane({"--uninstall", "-guid", "sci-0001"});
    }
    EXPECT_EQ(Tree(Canary()), std::vector<std::string>{});
    std::printf("%d of 9 runs succeeded while the folder was swapped\n", succeeded);
}

// A link the other user planted before the run, at the gallery's folder or
// on the way to it: refused, naming the link, with nothing written through
// it; the same for a removal of a gallery whose folder became such a link.
TEST_F(HeldGalleryTest, APlantedLinkIsRefusedAndNamed)
{
    ASSERT_EQ(mkdir((m_shared + "/real").c_str(), 0755), 0);
    PlantLink(Canary(), Gallery());
    PlantLink(m_shared + "/real", Home() + "/way");
    const struct
    {
        std::string destination;
        std::string link;
    } cases[] = {
        {Gallery(), Gallery()},
        {Home() + "/way/G", Home() + "/way"},
    };
    for (const auto& c : cases)
    {
        const Outcome run = Quorvane(Install("1", c.destination));
        EXPECT_EQ(run.code, 1) << c.destination;
        EXPECT_EQ(run.out, "") << c.destination;
        EXPECT_EQ(run.err, "Quorvane: refused: " + c.link + " is a link that another user owns\n")
            << c.destination;
        EXPECT_EQ(Tree(Canary()), std::vector<std::string>{});
        EXPECT_EQ(Tree(m_shared + "/real"), std::vector<std::string>{});
    }

    // Installed into the real folder, then swapped for the link: the
    // removal is refused the same way and the gallery stays.
    ASSERT_EQ(unlink(Gallery().c_str()), 0);
    Outcome run = Quorvane(Install("1", Gallery()));
    ASSERT_EQ(run.code, 0) << run.err;
    ASSERT_EQ(rename(Gallery().c_str(), (Gallery() + ".real").c_str()), 0);
    PlantLink(Canary(), Gallery());
    run = Quorvane({"--uninstall", "-guid", "sci-0001"});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "Quorvane: refused: " + Gallery() + " is a link that another user owns\n");
    EXPECT_EQ(Tree(Canary()), std::vector<std::string>{});
    EXPECT_TRUE(Exists(Gallery() + ".real/chem_149.txt"));
}

// A link root owns on the way (a system folder that is a link) is followed
// as before: the install lands in its target, and the removal works.
TEST_F(HeldGalleryTest, ALinkRootOwnsOnTheWayStillWorks)
{
    const std::string system = m_shared + "/system";
    ASSERT_EQ(mkdir(system.c_str(), 0755), 0);
    ASSERT_EQ(symlink("system", (m_shared + "/galleries").c_str()), 0);
    const std::string gallery = m_shared + "/galleries/G";
    Outcome run = Quorvane(Install("1", gallery));
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(vxtest::readFile(system + "/G/Uninstall/updateinfo.xml").value_or(""), kRecord1);
    EXPECT_TRUE(Exists(system + "/G/chem_149.txt"));
    run = Quorvane({"--uninstall", "-guid", "sci-0001"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_FALSE(Exists(system + "/G"));
    EXPECT_TRUE(IsLink(m_shared + "/galleries"));
}

// An update over an item name that is a hard link to a set-user-ID program
// of root's: the item becomes a plain file with the collection's bytes, the
// program keeps its bytes and bits.
TEST_F(HeldGalleryTest, AnUpdateOverAHardLinkToASetUserIdProgramGivesAPlainFile)
{
    const std::string gallery = m_shared + "/rootgallery", program = m_shared + "/system/program";
    ASSERT_EQ(mkdir((m_shared + "/system").c_str(), 0755), 0);
    {
        FILE* f = fopen(program.c_str(), "w");
        ASSERT_TRUE(f);
        fputs("program", f);
        fclose(f);
    }
    ASSERT_EQ(chmod(program.c_str(), 04755), 0);
    Outcome run = Quorvane(Install("1", gallery));
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string item = gallery + "/chem_149.txt";
    ASSERT_EQ(unlink(item.c_str()), 0);
    ASSERT_EQ(link(program.c_str(), item.c_str()), 0);

    run = Quorvane(Install("2", gallery));
    EXPECT_EQ(run.code, 0) << run.err;
    struct stat st;
    ASSERT_EQ(lstat(item.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07000, 0u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_NE(vxtest::readFile(item).value_or("program"), "program");
    ASSERT_EQ(lstat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 04755u);
    EXPECT_EQ(vxtest::readFile(program).value_or(""), "program");
}

} // namespace
