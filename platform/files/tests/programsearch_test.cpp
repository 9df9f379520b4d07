// The one search for programs on PATH against what the kernel starts: an
// entry is resolved as exec resolves it (".." after a link goes up from the
// link's target), and relative and empty entries are skipped.
#include "platform/files/ProgramSearch.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// What the program prints when started through execv (by its path) or
// execvp (by its name, on this process's PATH); "" when none started.
std::string Started(const std::string& program, bool search)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "";
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (search)
            execvp(program.c_str(), argv);
        else
            execv(program.c_str(), argv);
        _exit(127);
    }
    close(pipeEnds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

class ProgramSearchTest : public vxtest::SandboxTest
{
protected:
    void Stub(const std::string& folder, const std::string& says)
    {
        ASSERT_TRUE(vxtest::makeDirs(folder));
        const std::string path = folder + "/vxprog";
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_TRUE(f);
        fprintf(f, "#!/bin/sh\necho %s\n", says.c_str());
        fclose(f);
        ASSERT_EQ(chmod(path.c_str(), 0755), 0);
    }
};

TEST_F(ProgramSearchTest, EntriesAreResolvedAsTheKernelResolvesThem)
{
    const std::string r = sandbox.root();
    Stub(r + "/a/bin", "a");
    Stub(r + "/real/x/bin", "x");
    ASSERT_TRUE(vxtest::makeDirs(r + "/real/x/deep"));
    ASSERT_EQ(symlink((r + "/real/x/deep").c_str(), (r + "/a/link").c_str()), 0);
    struct Case
    {
        std::string path; // PATH
        std::string says; // what the program found says ("" for none)
        bool asExec;      // execvp finds the same one
    };
    const Case cases[] = {
        // ".." after a link: up from the link's target, not back to "a".
        {r + "/a/link/../bin", "x", true},
        {r + "/a/link/../../x/bin", "x", true},
        {r + "/a/link/../nothing:" + r + "/a/bin", "a", true},
        {r + "/a/./bin/", "a", true},
        // Relative and empty entries name folders below the working
        // folder: skipped, where exec would look (here, "a/bin" below it).
        {"a/bin:" + r + "/real/x/bin", "x", false},
        {":.:a/bin", "", false},
    };
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(r.c_str()), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        sandbox.setEnv("PATH", c.path);
        const QString found = FindProgramOnPath(QStringLiteral("vxprog"));
        EXPECT_EQ(found.isEmpty(), c.says.empty()) << found.toStdString();
        if (!found.isEmpty())
        {
            EXPECT_TRUE(found.startsWith(QLatin1Char('/'))) << found.toStdString();
            EXPECT_EQ(Started(QFile::encodeName(found).toStdString(), false), c.says + "\n");
        }
        if (c.asExec)
        {
            EXPECT_EQ(Started("vxprog", true), c.says + "\n");
        }
    }
    ASSERT_EQ(chdir(here), 0);
}

} // namespace
