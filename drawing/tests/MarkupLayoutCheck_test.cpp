// Outside markup laid out first by the child under its limits: markup whose
// layout never ends is shown as its plain text, ordinary markup stays rich,
// and a child that is missing, crashes, runs out of memory or never answers
// refuses what it was given. A link at the child's name is never followed;
// as root only a child that root owns and no other user can change, on a
// way no other user can change, is started, and for an ordinary user only
// the user's or root's on such a way. One child serves a checker's
// documents, each sent once, whichever thread started it; a child killed
// from outside is replaced, and the document it was killed on goes once
// more to a fresh child; a missing child is said once.
#include "drawing/MarkupLayoutCheck.h"
#include "drawing/SafeTextDocument.h"
#include "testing/ChildMeasure.h"
#include "testing/EndlessMarkup.h"
#include "testing/OutsideMarkup.h"
#include "testing/Sandbox.h"
#include "testing/LinkRacer.h"
#include "testing/SecondUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextCursor>
#include <QTranslator>

#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sched.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{

MarkupLayoutJob Job(const QString& markup)
{
    MarkupLayoutJob job;
    job.markup = *CSafeTextDocument::BoundedMarkup(markup);
    job.width = 100;
    return job;
}

const QString Ordinary = QStringLiteral("<p>The licensee may use <b>bold</b> content.</p> end");

// One step of a checker's run: its jobs, their answers, and the children
// started and documents sent so far.
struct CheckStep
{
    const char* name;
    std::vector<MarkupLayoutJob> jobs;
    std::vector<bool> laidOut;
    int starts;
    int sent;
};

void TakeSteps(CMarkupLayoutCheck& check, const std::vector<CheckStep>& steps)
{
    for (const CheckStep& step : steps)
    {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(step.laidOut, check.LaidOut(step.jobs));
        EXPECT_EQ(step.starts, check.ChildStarts());
        EXPECT_EQ(step.sent, check.DocumentsSent());
    }
}

// The processes this one started that have not been reaped.
std::set<pid_t> ChildrenOfThisProcess()
{
    std::set<pid_t> children;
    DIR* processes = opendir("/proc");
    while (const dirent* entry = processes ? readdir(processes) : nullptr)
    {
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        if (pid <= 0 || !std::getline(stat, line) || line.rfind(')') == std::string::npos)
            continue;
        // After the name: the state, then the parent.
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + line.rfind(')') + 1, " %c %ld", &state, &parent) == 2 &&
            parent == long(getpid()))
            children.insert(pid);
    }
    if (processes)
        closedir(processes);
    return children;
}

// Waits until the file at path exists (a stand-in made its mark); false
// after a minute.
bool WaitForFile(const std::string& path)
{
    for (int i = 0; i < 60000; ++i)
    {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        usleep(1000);
    }
    return false;
}

// The lines of text that hold part.
int LinesWith(const std::string& text, const std::string& part)
{
    int lines = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++lines;
    return lines;
}

} // namespace

// Through the document's one entry: markup within the bounds whose layout
// never ends becomes its plain text; the same kinds, ordinary, stay rich.
TEST(MarkupLayoutCheck, EndlessMarkupBecomesItsPlainText)
{
    for (const vxtest::EndlessMarkup& markup : vxtest::EndlessMarkups())
    {
        SCOPED_TRACE(markup.name);
        ASSERT_TRUE(CSafeTextDocument::IsBoundedMarkup(markup.text));
        CSafeTextDocument document;
        EXPECT_EQ(markup.rich, document.SetOutsideHtml(markup.text, 100));
        EXPECT_EQ(markup.rich, vxtest::ShowsBold(document));
        EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("bold end")));
        EXPECT_GT(document.size().height(), 0);
    }
}

// One child takes every document; after one it was stopped on, a new child
// takes the rest.
TEST(MarkupLayoutCheck, ManyDocumentsGoToOneChild)
{
    const QString endless = vxtest::EndlessMarkups().front().text;
    const std::vector<bool> laidOut =
        LaidOutWithinLimits({Job(Ordinary), Job(endless), Job(Ordinary), Job(endless), Job(Ordinary)});
    EXPECT_EQ((std::vector<bool>{true, false, true, false, true}), laidOut);
    EXPECT_TRUE(LaidOutWithinLimits({}).empty());
}

class MarkupLayoutChild : public vxtest::SandboxTest
{
protected:
    // A copy of the child in the sandbox (relative may name a folder made
    // before) with the mode.
    std::string CopyOfTheChild(const std::string& relative, mode_t mode)
    {
        const std::string copy = sandbox.root() + "/" + relative;
        EXPECT_TRUE(QFile::copy(MarkupLayoutProgramBesideThisOne(), QString::fromStdString(copy)));
        EXPECT_EQ(0, chmod(copy.c_str(), mode));
        return copy;
    }
};

TEST_F(MarkupLayoutChild, ThatCannotLayOutRefuses)
{
    const std::string text = sandbox.root() + "/not-a-program";
    {
        QFile file(QString::fromStdString(text));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho R\n");
    }
    ASSERT_EQ(0, chmod(text.c_str(), 0755));
    // 1.4 MB of short paragraphs: 40 MiB to lay out.
    const QString big = QStringLiteral("<p>lesson words here</p>").repeated(60000);
    struct Case
    {
        const char* name;
        QString program;
        QString markup;
        bool laidOut;
        std::uint64_t memory = MarkupLayoutLimits().memoryBytes;
    };
    std::vector<Case> cases = {
        {"the child beside the test", MarkupLayoutProgramBesideThisOne(), Ordinary, true},
        {"a copy of it", QString::fromStdString(CopyOfTheChild("copy", 0755)), Ordinary, true},
        {"a missing child", QString::fromStdString(sandbox.root() + "/missing"), Ordinary, false},
        {"a folder", QString::fromStdString(sandbox.root()), Ordinary, false},
        {"a script", QString::fromStdString(text), Ordinary, false},
        {"a child that crashes", QStringLiteral(CRASHING_CHILD), Ordinary, false},
        {"a child that never answers", QStringLiteral(SILENT_CHILD), Ordinary, false},
    };
    // Memory is limited only outside the sanitizers, whose shadow memory
    // does not go with a limit.
    if (!vxtest::kSanitizedBuild)
    {
        cases.push_back({"1.4 MB within 512 MiB", MarkupLayoutProgramBesideThisOne(), big, true});
        cases.push_back({"1.4 MB within 16 MiB", MarkupLayoutProgramBesideThisOne(), big, false, 16 << 20});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MarkupLayoutLimits limits;
        limits.program = c.program;
        limits.memoryBytes = c.memory;
        // Time enough for layout, so that only memory stops the child.
        limits.processorTime = std::chrono::seconds(60);
        limits.answerDeadline = std::chrono::minutes(2);
        limits.answerWallTime = std::chrono::minutes(2);
        if (c.program == QLatin1String(SILENT_CHILD))
            limits.answerDeadline = std::chrono::milliseconds(100);
        // Two documents each, so that the second goes to a new child when
        // the first ended one (the large one alone).
        std::vector<MarkupLayoutJob> jobs(c.markup == big ? 1 : 2, Job(c.markup));
        EXPECT_EQ(std::vector<bool>(jobs.size(), c.laidOut), LaidOutWithinLimits(jobs, limits));
    }
}

TEST_F(MarkupLayoutChild, AsRootOnlyOneRootOwnsAndNoOtherUserCanWrite)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root rights";
    struct Case
    {
        const char* name;
        mode_t mode;
        bool secondUsers;
        bool laidOut;
    };
    const Case cases[] = {
        {"root's, 0755", 0755, false, true},
        {"root's, 0500", 0500, false, true},
        {"root's, group-writable", 0775, false, false},
        {"root's, writable by all", 0757, false, false},
        {"another user's, 0755", 0755, true, false},
    };
    int i = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string copy = CopyOfTheChild("child" + std::to_string(i++), c.mode);
        if (c.secondUsers)
        {
            ASSERT_TRUE(vxtest::GiveToSecondUser(copy));
        }
        MarkupLayoutLimits limits;
        limits.program = QString::fromStdString(copy);
        EXPECT_EQ(std::vector<bool>{c.laidOut}, LaidOutWithinLimits({Job(Ordinary)}, limits));
    }
}

// A link at the child's name is not followed, whoever runs the check: the
// file the name holds is the one started.
TEST_F(MarkupLayoutChild, ALinkAtItsNameIsNotStarted)
{
    const std::string copy = CopyOfTheChild("child", 0755);
    const std::string link = sandbox.root() + "/" + MarkupLayoutProgramName;
    ASSERT_EQ(0, symlink(copy.c_str(), link.c_str()));
    for (const auto& [program, laidOut] : {std::pair(link, false), std::pair(copy, true)})
    {
        SCOPED_TRACE(program);
        MarkupLayoutLimits limits;
        limits.program = QString::fromStdString(program);
        CMarkupLayoutCheck check(limits);
        EXPECT_EQ(std::vector<bool>{laidOut}, check.LaidOut({Job(Ordinary)}));
        EXPECT_EQ(laidOut ? 1 : 0, check.ChildStarts());
    }
}

// As root the child is started only where no other user could have put it:
// the file and every folder on its way from "/" are root's and no other
// user can change them (a sticky folder on the way, as /tmp is, changes
// nothing that root owns in it, but anyone who may write it may have made a
// name in it); a link that another user made is not followed.
TEST_F(MarkupLayoutChild, AsRootOnlyOnAWayNoOtherUserCanChange)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root rights";
    const std::string root = sandbox.root();
    const std::string child = MarkupLayoutProgramName;
    // A folder below the sandbox with the mode, root's or the second user's.
    const auto folder = [&](const std::string& relative, mode_t mode, bool secondUser)
    {
        const std::string path = root + "/" + relative;
        return mkdir(path.c_str(), 0700) == 0 && chmod(path.c_str(), mode) == 0 &&
               (!secondUser || vxtest::GiveToSecondUser(path));
    };
    // A link that the second user made.
    const auto usersLink = [&](const std::string& target, const std::string& relative)
    {
        const std::string path = root + "/" + relative;
        return symlink(target.c_str(), path.c_str()) == 0 && vxtest::GiveToSecondUser(path);
    };
    ASSERT_TRUE(folder("roots", 0755, false));
    ASSERT_TRUE(folder("sticky", 01777, false));
    ASSERT_TRUE(folder("sticky/roots", 0755, false));
    ASSERT_TRUE(folder("world", 0777, false));
    ASSERT_TRUE(folder("users", 0755, true));
    ASSERT_TRUE(folder("users/roots", 0755, false));
    for (const std::string& at : {"roots", "sticky/roots", "sticky", "world", "users", "users/roots"})
        CopyOfTheChild(at + "/" + child, 0755);
    ASSERT_TRUE(usersLink(root + "/roots/" + child, "sticky/linked"));
    ASSERT_TRUE(usersLink(root + "/roots", "sticky/linkedFolder"));
    const struct
    {
        const char* name;
        std::string program;
        bool started;
    } cases[] = {
        {"root's folder", "roots/" + child, true},
        {"root's folder in a sticky folder", "sticky/roots/" + child, true},
        {"another user's link in a sticky folder", "sticky/linked", false},
        {"through another user's link to root's folder", "sticky/linkedFolder/" + child, false},
        {"root's file in a sticky folder", "sticky/" + child, false},
        {"a folder everyone may write", "world/" + child, false},
        {"another user's folder", "users/" + child, false},
        {"root's folder in another user's", "users/roots/" + child, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MarkupLayoutLimits limits;
        limits.program = QString::fromStdString(root + "/" + c.program);
        CMarkupLayoutCheck check(limits);
        testing::internal::CaptureStderr();
        EXPECT_EQ(std::vector<bool>{c.started}, check.LaidOut({Job(Ordinary)}));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.started ? 1 : 0, check.ChildStarts());
        EXPECT_EQ(c.started, said.find("is not started with root rights") == std::string::npos) << said;
    }
}

// An ordinary user's program finds at the child's name, in a sticky folder
// everyone may write (a program copied alone into /tmp), another user's
// program that would answer "laid out" for anything: it is not started, the
// text is shown plain and the one line says why, in words true for that
// user; in a folder of the user's own the child starts and the text stays
// rich. Run as the second user ("nobody"), the stand-in planted by a third
// ("daemon"); the stand-in leaves a mark when it runs.
TEST_F(MarkupLayoutChild, AUserStartsNoChildAnotherUserCouldHavePut)
{
    // getpwnam's answers share one buffer: each is copied at once.
    const passwd* second = vxtest::OtherUser();
    const passwd user = second ? *second : passwd{};
    const passwd* third = getpwnam("daemon");
    const passwd other = third ? *third : passwd{};
    if (!second || !third)
        GTEST_SKIP() << "needs root rights, a second user (\"nobody\") and a third (\"daemon\")";
    vxtest::SharedFolder shared("vxmarkupchild");
    ASSERT_FALSE(shared.path().empty());
    const std::string s = shared.path();
    const std::string child = MarkupLayoutProgramName;
    const auto place = [&](const QString& from, const std::string& relative, uid_t owner, gid_t group)
    {
        const std::string path = s + "/" + relative;
        return QFile::copy(from, QString::fromStdString(path)) && chown(path.c_str(), owner, group) == 0 &&
               chmod(path.c_str(), 0755) == 0;
    };
    const auto folder = [&](const std::string& relative, mode_t mode, uid_t owner, gid_t group)
    {
        const std::string path = s + "/" + relative;
        return mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), owner, group) == 0 &&
               chmod(path.c_str(), mode) == 0;
    };
    ASSERT_TRUE(folder("sticky", 01777, 0, 0));
    ASSERT_TRUE(place(QStringLiteral(ANSWERING_CHILD), "sticky/" + child, other.pw_uid, other.pw_gid));
    ASSERT_TRUE(folder("own", 0755, user.pw_uid, user.pw_gid));
    ASSERT_TRUE(place(MarkupLayoutProgramBesideThisOne(), "own/" + child, user.pw_uid, user.pw_gid));
    const struct
    {
        const char* name;
        std::string program;
        bool started;
    } cases[] = {
        {"another user's program in a sticky folder", "sticky/" + child, false},
        {"the user's own folder", "own/" + child, true},
    };
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string mark = s + "/own/mark" + std::to_string(++i);
        const std::string said = sandbox.root() + "/said" + std::to_string(i);
        const int saidFd = open(said.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(saidFd, 0);
        // The user's run: the text as a view shows it, through the checker
        // with the child at the name; what it says goes to the file.
        EXPECT_EQ(1, vxtest::RunAsSecondUser(
                         [&]
                         {
                             dup2(saidFd, STDERR_FILENO);
                             setenv("MARKUP_STANDIN_MARK", mark.c_str(), 1);
                             MarkupLayoutLimits limits;
                             limits.program = QString::fromStdString(s + "/" + c.program);
                             CMarkupLayoutCheck check(limits);
                             CSafeTextDocument document;
                             const bool rich = document.SetOutsideHtml(Ordinary, 100, &check);
                             return rich == c.started && vxtest::ShowsBold(document) == c.started &&
                                    document.toPlainText().contains(QStringLiteral("bold content")) &&
                                    check.ChildStarts() == (c.started ? 1 : 0);
                         }));
        close(saidFd);
        EXPECT_NE(0, access(mark.c_str(), F_OK)) << "the other user's program ran";
        const std::string line = vxtest::readFile(said).value_or("");
        if (c.started)
        {
            EXPECT_EQ(std::string::npos, line.find("Markup layout child")) << line;
        }
        else
        {
            EXPECT_NE(
                std::string::npos,
                line.find("Markup layout child " + s + "/" + c.program +
                          " is not started (it must be this user's own file or root's, not a link, and no "
                          "other user may change it or a folder on its way); rich texts are shown as plain "
                          "text"))
                << line;
        }
    }
}

// The child lives as long as the program, not as the thread that started
// it: after that thread has ended, the next document goes to the same child.
TEST(MarkupLayoutCheck, TheChildOutlivesTheThreadThatStartedIt)
{
    CMarkupLayoutCheck check;
    std::thread([&check] { EXPECT_EQ(std::vector<bool>{true}, check.LaidOut({Job(Ordinary)})); }).join();
    EXPECT_EQ(std::vector<bool>{true}, check.LaidOut({Job(Ordinary + QStringLiteral(" later"))}));
    EXPECT_EQ(1, check.ChildStarts());
}

// A child killed while it waited for the next document is found dead
// before that document is sent: a fresh child lays it out. A document the
// child was stopped on at its limit stays refused and is not sent again.
TEST(MarkupLayoutCheck, AChildKilledBetweenDocumentsIsReplaced)
{
    const std::set<pid_t> before = ChildrenOfThisProcess();
    CMarkupLayoutCheck check;
    ASSERT_EQ(std::vector<bool>{true}, check.LaidOut({Job(Ordinary)}));
    std::set<pid_t> started = ChildrenOfThisProcess();
    for (const pid_t pid : before)
        started.erase(pid);
    ASSERT_EQ(1u, started.size());
    const pid_t child = *started.begin();
    // Killed, and ended (not yet reaped) before the next document.
    ASSERT_EQ(0, kill(child, SIGKILL));
    siginfo_t ended = {};
    ASSERT_EQ(0, waitid(P_PID, id_t(child), &ended, WEXITED | WNOWAIT));

    const MarkupLayoutJob endless = Job(vxtest::EndlessMarkups().front().text);
    TakeSteps(check, {
                         {"a fresh child lays out the next document",
                          {Job(Ordinary + QStringLiteral(" next"))},
                          {true},
                          2,
                          2},
                         {"a document past the limit is refused", {endless}, {false}, 2, 3},
                         {"and is not sent again",
                          {endless, Job(Ordinary + QStringLiteral(" last"))},
                          {false, true},
                          3,
                          4},
                     });
}

// A child killed from outside after it took a document and before it
// answered was not stopped on that document: a fresh child takes it once
// more, and only a document that also ends the second child is refused
// (and not sent again). A child that crashes on a document or does not
// answer in time refuses it at once.
TEST_F(MarkupLayoutChild, ADocumentWhoseChildWasKilledGoesOnceMore)
{
    const std::string kills = sandbox.root() + "/kills";
    sandbox.setEnv("MARKUP_STANDIN_KILLS", kills);
    const struct
    {
        const char* name;
        QString program;
        int kills;
        bool laidOut;
        int starts;
        int sent;
    } cases[] = {
        {"killed once", QStringLiteral(ANSWERING_CHILD), 1, true, 2, 2},
        {"killed twice", QStringLiteral(ANSWERING_CHILD), 2, false, 2, 2},
        {"crashed", QStringLiteral(CRASHING_CHILD), 0, false, 1, 1},
        {"never answered", QStringLiteral(SILENT_CHILD), 0, false, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(kills) << c.kills << "\n";
        MarkupLayoutLimits limits;
        limits.program = c.program;
        limits.answerDeadline =
            std::chrono::milliseconds(c.program == QLatin1String(SILENT_CHILD) ? 100 : 60000);
        CMarkupLayoutCheck check(limits);
        EXPECT_EQ(std::vector<bool>{c.laidOut}, check.LaidOut({Job(Ordinary)}));
        EXPECT_EQ(c.starts, check.ChildStarts());
        EXPECT_EQ(c.sent, check.DocumentsSent());
        // Its answer is known: it is not sent again.
        EXPECT_EQ(std::vector<bool>{c.laidOut}, check.LaidOut({Job(Ordinary)}));
        EXPECT_EQ(c.sent, check.DocumentsSent());
    }
}

// The answer's deadline is the child's own time, not the wall clock: a
// child that a busy machine gives a processor only now and then is waited
// for however long its answer takes on the wall clock, while one that uses
// its deadline of processor time, or is held up that long without
// answering (asleep), is given up on. The busy machine is made here: one
// processor for the test's thread (and so for the child it starts) and for
// a loop at ordinary priority; the child, at the lowest, gets about one part
// in seventy of it.
TEST_F(MarkupLayoutChild, TheAnswersDeadlineIsTheChildsOwnTime)
{
    cpu_set_t all;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof all, &all));
    int processor = 0;
    while (!CPU_ISSET(processor, &all))
        ++processor;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    const struct
    {
        const char* name;
        QString program;
        const char* work; // milliseconds of processor time before each answer
        bool busyMachine;
        std::chrono::milliseconds deadline;
        bool laidOut;
    } cases[] = {
        {"answers after 20 ms of processor time, given one rarely", QStringLiteral(ANSWERING_CHILD), "20",
         true, std::chrono::milliseconds(500), true},
        {"uses its deadline of processor time", QStringLiteral(ANSWERING_CHILD), "600000", false,
         std::chrono::milliseconds(300), false},
        {"held up without answering", QStringLiteral(SILENT_CHILD), "0", false,
         std::chrono::milliseconds(300), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sandbox.setEnv("MARKUP_STANDIN_WORK", c.work);
        if (c.busyMachine)
            sandbox.setEnv("MARKUP_STANDIN_NICE", "1");
        else
            sandbox.unsetEnv("MARKUP_STANDIN_NICE");
        pid_t busy = -1;
        if (c.busyMachine)
        {
            ASSERT_EQ(0, sched_setaffinity(0, sizeof one, &one));
            busy = fork();
            if (busy == 0)
                for (;;)
                {
                }
            ASSERT_GT(busy, 0);
        }
        MarkupLayoutLimits limits;
        limits.program = c.program;
        limits.answerDeadline = c.deadline;
        // The bound in wall time stays out of it (TheWaitHasABoundInWallTime).
        limits.answerWallTime = std::chrono::minutes(2);
        CMarkupLayoutCheck check(limits);
        EXPECT_EQ(std::vector<bool>{c.laidOut}, check.LaidOut({Job(Ordinary)}));
        if (busy > 0)
        {
            kill(busy, SIGKILL);
            waitpid(busy, nullptr, 0);
            ASSERT_EQ(0, sched_setaffinity(0, sizeof all, &all));
        }
    }
}

// Behind the child's own time the wait has a bound in wall time, so no
// other user's load holds a window: a child that can run but is given no
// processor, and one whose kernel keeps no counts (its "schedstat" reads
// zero while it has run), are stopped at the bound (killed and reaped; the
// next document starts a fresh child) and the text refused, with the line
// said once; counts of zero are no counts, so such a child's deadline runs
// on the wall clock; and a child given no processor that answers within the
// bound is believed, however far past its deadline on the wall clock. The
// kernel's accounting the checker reads is the stand-in's, as the test
// wrote it into a proc folder of its own, so the machine's load decides
// nothing.
TEST_F(MarkupLayoutChild, TheWaitHasABoundInWallTime)
{
    using std::chrono::milliseconds;
    // Runnable, one tick of its own; then with counts of zero, nine ticks.
    const char* const runnable = "R 1 1 1 0 -1 0 0 0 0 0 1 0";
    const char* const ran = "R 1 1 1 0 -1 0 0 0 0 0 7 2";
    const struct
    {
        const char* name;
        QString program;
        const char* schedstat;
        const char* stat;  // after the name: the state to the system ticks
        const char* pause; // wall-time milliseconds before the answer
        milliseconds deadline;
        milliseconds wallTime;
        bool laidOut;
        bool tooLong;
    } cases[] = {
        {"runnable, given no processor, never answering", QStringLiteral(SILENT_CHILD), "5000000 0 2",
         runnable, "0", milliseconds(60000), milliseconds(300), false, true},
        {"counts of zero while it runs", QStringLiteral(SILENT_CHILD), "0 0 0", ran, "0", milliseconds(60000),
         milliseconds(300), false, true},
        {"counts of zero: its deadline runs on the wall clock", QStringLiteral(SILENT_CHILD), "0 0 0", ran,
         "0", milliseconds(300), milliseconds(60000), false, false},
        {"runnable, given no processor, answering past its deadline within the bound",
         QStringLiteral(ANSWERING_CHILD), "5000000 0 2", runnable, "600", milliseconds(300),
         milliseconds(60000), true, false},
    };
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string proc = sandbox.root() + "/proc" + std::to_string(++i);
        const std::string mark = sandbox.root() + "/mark" + std::to_string(i);
        ASSERT_EQ(0, mkdir(proc.c_str(), 0700));
        sandbox.setEnv("MARKUP_STANDIN_PROC", proc);
        sandbox.setEnv("MARKUP_STANDIN_SCHEDSTAT", c.schedstat);
        sandbox.setEnv("MARKUP_STANDIN_STAT", c.stat);
        sandbox.setEnv("MARKUP_STANDIN_PAUSE", c.pause);
        sandbox.setEnv("MARKUP_STANDIN_MARK", mark);
        MarkupLayoutLimits limits;
        limits.program = c.program;
        limits.answerDeadline = c.deadline;
        limits.answerWallTime = c.wallTime;
        limits.procRoot = QString::fromStdString(proc);
        CMarkupLayoutCheck check(limits);
        // Its accounting is written before its mark, and read from the
        // document on.
        check.StartEarly();
        ASSERT_TRUE(WaitForFile(mark));
        const QDir children(QString::fromStdString(proc), QString(), QDir::Name,
                            QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(1u, children.entryList().size());
        const pid_t first = pid_t(children.entryList().front().toInt());
        testing::internal::CaptureStderr();
        const MarkupLayoutAnswer answer = check.Answers({Job(Ordinary)}).front();
        EXPECT_EQ(c.laidOut, answer.laidOut);
        EXPECT_EQ(c.tooLong, answer.notice.contains(QStringLiteral("did not answer within 1 s")))
            << answer.notice.toStdString();
        // A child given up on was killed and reaped; one that answered runs.
        EXPECT_EQ(c.laidOut, kill(first, 0) == 0);
        if (!c.laidOut)
        {
            // The next document goes to a fresh child, given up on alike;
            // the line is said once.
            ASSERT_EQ(0, unlink(mark.c_str()));
            check.StartEarly();
            ASSERT_TRUE(WaitForFile(mark));
            EXPECT_EQ(std::vector<bool>{false}, check.LaidOut({Job(Ordinary + QStringLiteral(" next"))}));
            EXPECT_EQ(2, check.ChildStarts());
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.tooLong ? 1 : 0, LinesWith(said, "did not answer within")) << said;
    }
    for (const char* name : {"MARKUP_STANDIN_PROC", "MARKUP_STANDIN_SCHEDSTAT", "MARKUP_STANDIN_STAT",
                             "MARKUP_STANDIN_PAUSE", "MARKUP_STANDIN_MARK"})
        sandbox.unsetEnv(name);
}

// Where another user could change the way to the child, the line names the
// file or folder at fault and what to do, in the session's language, and
// comes with each text shown plain for the window: an ordinary user's tree
// installed with group write (umask 002) on a folder, or on the program.
// Run as the second user ("nobody") with the German catalogue loaded, as
// a German session's program loads it.
TEST_F(MarkupLayoutChild, TheLineNamesWhatIsAtFaultAndTheRemedy)
{
    const passwd* second = vxtest::OtherUser();
    if (!second)
        GTEST_SKIP() << "needs root rights and a second user (\"nobody\")";
    const passwd user = *second;
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(PLATFORM_UI_QM))) << PLATFORM_UI_QM;
    QCoreApplication::installTranslator(&german);
    vxtest::SharedFolder shared("vxmarkupgroup");
    ASSERT_FALSE(shared.path().empty());
    const std::string s = shared.path();
    const std::string child = MarkupLayoutProgramName;
    const auto own = [&](const std::string& path, mode_t mode)
    { return chown(path.c_str(), user.pw_uid, user.pw_gid) == 0 && chmod(path.c_str(), mode) == 0; };
    const struct
    {
        const char* name;
        mode_t folder;
        mode_t program;
        std::string atFault;
    } cases[] = {
        {"a folder the group may write", 0775, 0755, "/bin"},
        {"a program the group may write", 0755, 0775, "/bin/" + child},
    };
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string tree = s + "/tree" + std::to_string(++i);
        ASSERT_EQ(0, mkdir(tree.c_str(), 0700));
        ASSERT_TRUE(own(tree, 0755));
        ASSERT_EQ(0, mkdir((tree + "/bin").c_str(), 0700));
        ASSERT_TRUE(own(tree + "/bin", c.folder));
        const std::string program = tree + "/bin/" + child;
        ASSERT_TRUE(QFile::copy(QStringLiteral(ANSWERING_CHILD), QString::fromStdString(program)));
        ASSERT_TRUE(own(program, c.program));
        const std::string atFault = tree + c.atFault;
        const std::string said = sandbox.root() + "/said" + std::to_string(i);
        const int saidFd = open(said.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_GE(saidFd, 0);
        const QString remedy = QStringLiteral("Andere Benutzer dürfen %1 schreiben: Entfernen Sie das "
                                              "Schreibrecht für Gruppe und andere (chmod g-w,o-w '%1').")
                                   .arg(QString::fromStdString(atFault));
        EXPECT_EQ(1, vxtest::RunAsSecondUser(
                         [&]
                         {
                             dup2(saidFd, STDERR_FILENO);
                             MarkupLayoutLimits limits;
                             limits.program = QString::fromStdString(program);
                             CMarkupLayoutCheck check(limits);
                             CSafeTextDocument document;
                             const bool rich = document.SetOutsideHtml(Ordinary, 100, &check);
                             const MarkupLayoutAnswer again = check.Answers({Job(Ordinary)}).front();
                             return !rich && check.ChildStarts() == 0 &&
                                    document.ChildNotice().endsWith(remedy) &&
                                    document.ChildNotice().startsWith(QStringLiteral("Das Layoutprogramm")) &&
                                    again.notice == document.ChildNotice();
                         }));
        close(saidFd);
        const QString line = QString::fromStdString(vxtest::readFile(said).value_or(""));
        EXPECT_EQ(1, LinesWith(line.toStdString(), "Das Layoutprogramm")) << line.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("wird nicht gestartet"))) << line.toStdString();
        EXPECT_TRUE(line.contains(remedy + QLatin1Char('\n'))) << line.toStdString();
    }
    QCoreApplication::removeTranslator(&german);
}

// One child, started early or at the first document, takes every document
// and each document is sent once: a known
// answer (the same markup, width and font) is given again, a document the
// child was stopped on is refused without being sent again, and the next new
// document starts a fresh child.
TEST(MarkupLayoutCheck, OneChildAndEachDocumentSentOnce)
{
    const MarkupLayoutJob a = Job(Ordinary);
    const MarkupLayoutJob b = Job(Ordinary + QStringLiteral(" more"));
    MarkupLayoutJob wider = a;
    wider.width = 300;
    MarkupLayoutJob bigger = a;
    bigger.font.setPointSize(a.font.pointSize() + 4);
    const MarkupLayoutJob endless = Job(vxtest::EndlessMarkups().front().text);
    const MarkupLayoutJob fresh = Job(Ordinary + QStringLiteral(" fresh"));
    const std::vector<CheckStep> steps = {
        {"the child started early takes the first document", {a}, {true}, 1, 1},
        {"a known one is not sent again", {a, b, b}, {true, true, true}, 1, 2},
        {"another width or font is another document", {wider, bigger}, {true, true}, 1, 4},
        {"markup that never ends stops the child", {endless}, {false}, 1, 5},
        {"and is not sent again", {b, endless, a}, {true, false, true}, 1, 5},
        {"a new document starts a fresh child", {fresh}, {true}, 2, 6},
    };
    CMarkupLayoutCheck check;
    check.StartEarly();
    check.StartEarly();
    EXPECT_EQ(1, check.ChildStarts());
    EXPECT_EQ(0, check.DocumentsSent());
    TakeSteps(check, steps);
}

// The answers kept are bounded (the oldest go first), and one child takes a
// bounded number of documents before a fresh one takes over.
TEST(MarkupLayoutCheck, KeptAnswersAndDocumentsOfOneChildAreBounded)
{
    MarkupLayoutLimits limits;
    limits.keptAnswers = 2;
    CMarkupLayoutCheck check(limits);
    std::vector<MarkupLayoutJob> jobs;
    for (int i = 0; i <= VDOutsideMarkup::ChildDocuments; ++i)
        jobs.push_back(Job(Ordinary + QString::number(i)));
    EXPECT_EQ(std::vector<bool>(jobs.size(), true), check.LaidOut(jobs));
    EXPECT_EQ(2, check.ChildStarts());
    const int sent = check.DocumentsSent();
    EXPECT_EQ(int(jobs.size()), sent);
    // The last two are known; the first was let go.
    check.LaidOut({jobs.back(), jobs[jobs.size() - 2]});
    EXPECT_EQ(sent, check.DocumentsSent());
    check.LaidOut({jobs.front()});
    EXPECT_EQ(sent + 1, check.DocumentsSent());
}

// A child that cannot be started is said once on standard error, naming the
// file looked for; every document is refused (shown plain).
TEST_F(MarkupLayoutChild, MissingIsSaidOnce)
{
    const QString missing = QString::fromStdString(sandbox.root() + "/bin/VeltraMarkupLayout");
    MarkupLayoutLimits limits;
    limits.program = missing;
    CMarkupLayoutCheck check(limits);
    testing::internal::CaptureStderr();
    const std::vector<bool> first = check.LaidOut({Job(Ordinary), Job(Ordinary + QStringLiteral("!"))});
    const std::vector<bool> again = check.LaidOut({Job(Ordinary)});
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ((std::vector<bool>{false, false}), first);
    EXPECT_EQ(std::vector<bool>{false}, again);
    EXPECT_EQ(0, check.ChildStarts());
    const QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(1, lines.size()) << said.toStdString();
    EXPECT_TRUE(lines.front().contains(missing)) << said.toStdString();

    // Once the child is there, the documents are laid out after all.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(sandbox.root() + "/bin")));
    ASSERT_TRUE(QFile::copy(MarkupLayoutProgramBesideThisOne(), missing));
    ASSERT_EQ(0, chmod(missing.toLocal8Bit().constData(), 0755));
    EXPECT_EQ(std::vector<bool>{true}, check.LaidOut({Job(Ordinary)}));
}

// The child gives the height of what it laid out: the height the document
// has at that width and font here.
TEST(MarkupLayoutCheck, TheAnswerGivesTheLaidOutHeight)
{
    const QString markup = QStringLiteral("<h1>Licence</h1>") +
                           QStringLiteral("<p>The licensee may use the pages in lessons.</p>").repeated(40);
    CMarkupLayoutCheck check;
    for (const int width : {120, 400})
    {
        SCOPED_TRACE(width);
        const QFont font(QStringLiteral("Liberation Sans"), 11);
        const MarkupLayoutAnswer answer = check.Answers({{markup, width, font}}).front();
        ASSERT_TRUE(answer.laidOut);
        CSafeTextDocument here;
        here.setDefaultFont(font);
        here.setTextWidth(width);
        here.setHtml(markup);
        EXPECT_EQ(int(std::ceil(here.size().height())), answer.height);
        // Kept with the answer.
        EXPECT_EQ(answer.height, check.Answers({{markup, width, font}}).front().height);
    }
    EXPECT_EQ(2, check.DocumentsSent());
}
