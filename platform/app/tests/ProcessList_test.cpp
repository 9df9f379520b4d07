// The /proc lister over a fake tree: whose processes count (the effective
// uid of "status"), which are running (not Z or X in "stat", even with ")"
// in the command name), what is read of each, and the process count of the
// desktop helpers over the same rules.
#include "platform/app/DesktopHelpers.h"
#include "platform/app/ProcessList.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace
{

struct Fake
{
    std::string folder;
    std::string comm;
    std::string cmdline; // NUL-separated, as the kernel writes it
    char state;
    unsigned realUser;
    unsigned effectiveUser;
    bool withStatus;
};

class FakeTree
{
public:
    explicit FakeTree(const std::vector<Fake>& processes)
    {
        for (const Fake& p : processes)
        {
            m_dir.write(p.folder + "/comm", p.comm + "\n");
            m_dir.write(p.folder + "/cmdline", p.cmdline);
            m_dir.write(p.folder + "/stat", p.folder + " (" + p.comm + ") " + p.state + " 1 1 1 0 -1\n");
            if (p.withStatus)
                m_dir.write(p.folder + "/status", "Name:\t" + p.comm + "\nState:\t" + p.state + "\nUid:\t" +
                                                      std::to_string(p.realUser) + "\t" +
                                                      std::to_string(p.effectiveUser) + "\t0\t0\n");
        }
        m_dir.write("cpuinfo", "processor\t: 0\n");
    }
    QString Root() const { return QString::fromStdString(m_dir.path()); }

private:
    vxtest::TempDir m_dir{"proc"};
};

const unsigned kMe = unsigned(geteuid());
const unsigned kOther = kMe + 1000;

std::vector<Fake> Processes()
{
    using namespace std::string_literals;
    return {
        {"40", "board-service", "/opt/bin/board-service\0-start\0"s, 'S', kMe, kMe, true},
        {"300", "board-service", "/opt/bin/board-service\0"s, 'Z', kMe, kMe, true}, // ended
        {"301", "board-service", "/opt/bin/board-service\0"s, 'X', kMe, kMe, true}, // dead
        {"302", "board-service", "/opt/bin/board-service\0"s, 'R', kOther, kOther, true},
        {"303", "board-service", "/opt/bin/board-service\0"s, 'S', kMe, kOther, true}, // setuid away
        {"304", "board-service", "/opt/bin/board-service\0"s, 'S', kOther, kMe, true}, // setuid to us
        {"305", "x) Z (y", "x\0"s, 'S', kMe, kMe, true},                               // ")" in the name
        {"306", "board-service", "/opt/bin/board-service\0"s, 'S', kMe, kMe, false},   // vanished
        {"41", "VeltraDidirServ", "/opt/bin/VeltraDidirService\0"s, 'S', kMe, kMe, true},
        {"5", "tail", "tail\0-f\0/var/log/board-service.log\0"s, 'S', kMe, kMe, true},
        {"self", "board-service", "x\0"s, 'S', kMe, kMe, true}, // not a process id
        {"+7", "board-service", "x\0"s, 'S', kMe, kMe, true},
    };
}

TEST(ProcessList, RunningProcessesOfTheEffectiveUserInIdOrder)
{
    const FakeTree tree(Processes());
    const std::vector<CProcessInfo> own = ListOwnProcesses(tree.Root());
    std::vector<int> pids;
    for (const CProcessInfo& p : own)
        pids.push_back(p.pid);
    EXPECT_EQ(pids, (std::vector<int>{5, 40, 41, 304, 305}));
    ASSERT_EQ(own.size(), 5u);
    EXPECT_EQ(own[0].commandName, QStringLiteral("tail"));
    EXPECT_EQ(own[0].commandLine, QStringList({"tail", "-f", "/var/log/board-service.log"}));
    EXPECT_EQ(own[1].commandLine, QStringList({"/opt/bin/board-service", "-start"}));
    EXPECT_EQ(own[4].commandName, QStringLiteral("x) Z (y"));

    std::vector<int> others;
    for (const CProcessInfo& p : ListUserProcesses(tree.Root(), kOther))
        others.push_back(p.pid);
    EXPECT_EQ(others, (std::vector<int>{302, 303}));
    EXPECT_TRUE(ListOwnProcesses(tree.Root() + QStringLiteral("/missing")).empty());
}

TEST(ProcessList, ZombiesAndCuts)
{
    const FakeTree tree(Processes());
    EXPECT_TRUE(IsZombieProcess(tree.Root(), 300));
    EXPECT_TRUE(IsZombieProcess(tree.Root(), 301));
    EXPECT_FALSE(IsZombieProcess(tree.Root(), 40));
    EXPECT_FALSE(IsZombieProcess(tree.Root(), 305));
    EXPECT_FALSE(IsZombieProcess(tree.Root(), 999)); // gone altogether

    EXPECT_EQ(CommandNameCut(QStringLiteral("VeltraDidirService")), QStringLiteral("VeltraDidirServ"));
    EXPECT_EQ(CommandNameCut(QStringLiteral("short")), QStringLiteral("short"));
}

// The count holds the cut name anywhere in the command name, over the
// running processes of the user only.
TEST(ProcessList, CountRunningProcessesOverTheSameRules)
{
    const FakeTree tree(Processes());
    const struct
    {
        const char* name;
        int count;
    } cases[] = {
        {"board-service", 2},      // 40 and 304: not the ended, dead or other users' ones
        {"VeltraDidirService", 1}, // cut to the kernel's 15 bytes
        {"VeltraDidirServiceX", 1},
        {"service", 2}, // a part of the command name
        {"tail", 1},
        {"board-service.log", 0}, // only in arguments
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountRunningProcesses(QString::fromUtf8(c.name), tree.Root()), c.count) << c.name;
}

} // namespace
