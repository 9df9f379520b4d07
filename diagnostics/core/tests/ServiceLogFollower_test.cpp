#include "diagnostics/core/ServiceLogFollower.h"

#include "testing/Sandbox.h"
#include "testing/SecondUser.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vxdiag;

namespace
{

class LogFollowerTest : public vxtest::SandboxTest
{
protected:
    std::string log = sandbox.tmp() + "/service.log";
    QString answer;
    bool connected = true;
    int asked = 0;
    CServiceLogFollower follower{[this]
                                 {
                                     ++asked;
                                     return answer;
                                 },
                                 [this] { return connected; }};

    static void append(const std::string& path, const std::string& text)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(text.data(), qint64(text.size()));
    }
    void append(const std::string& text) { append(log, text); }
    // A sparse file of that size whose last bytes are the text.
    static void sparse(const std::string& path, qint64 size, const std::string& tail)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_TRUE(file.resize(size - qint64(tail.size())));
        ASSERT_TRUE(file.seek(size - qint64(tail.size())));
        file.write(tail.data(), qint64(tail.size()));
    }
    // The bytes one poll reads.
    qint64 PollBytes(CServiceLogFollower::Chunk* chunk = nullptr)
    {
        const qint64 before = follower.BytesRead();
        const CServiceLogFollower::Chunk c = follower.Poll();
        if (chunk)
            *chunk = c;
        return follower.BytesRead() - before;
    }
};

TEST_F(LogFollowerTest, TailThenAppendsThenShrink)
{
    std::string big;
    for (int i = 0; big.size() < 300000; ++i)
        big += "line " + std::to_string(i) + "\n";
    append(big);
    answer = QString::fromStdString(log);

    auto first = follower.Start();
    EXPECT_FALSE(first.clear);
    const QString tail = QString::fromStdString(big.substr(big.size() - 102400)).trimmed();
    EXPECT_TRUE(first.text == tail) << first.text.size(); // the last 100 KB, trimmed
    EXPECT_TRUE(follower.Poll().text.isEmpty());

    append("  appended one\nappended two\n");
    auto more = follower.Poll();
    EXPECT_FALSE(more.clear);
    EXPECT_EQ(more.text, QStringLiteral("appended one\nappended two"));

    ASSERT_TRUE(QFile::resize(QString::fromStdString(log), 0));
    append("fresh start\n");
    auto shrunk = follower.Poll();
    EXPECT_TRUE(shrunk.clear);
    EXPECT_EQ(shrunk.text, QStringLiteral("fresh start"));
    EXPECT_EQ(asked, 1);
}

// A log named only after start-up is read like one named at start: its last
// 100 KB. No request is made while disconnected, and an unanswered one waits
// out the back-off.
TEST_F(LogFollowerTest, LateNamingAndBackOff)
{
    sparse(log, 200 * 1024 * 1024, "the newest line\n");
    follower.SetRetryDelayMs(60 * 60 * 1000);

    connected = false;
    EXPECT_TRUE(follower.Start().text.isEmpty());
    EXPECT_EQ(asked, 0);
    connected = true;
    follower.Poll();
    EXPECT_EQ(asked, 1);
    answer = QString::fromStdString(log);
    follower.Poll(); // within the back-off: not asked again
    EXPECT_EQ(asked, 1);

    follower.SetRetryDelayMs(0);
    EXPECT_TRUE(follower.Poll().text.isEmpty()); // named now
    EXPECT_EQ(asked, 2);
    CServiceLogFollower::Chunk chunk;
    EXPECT_EQ(PollBytes(&chunk), CServiceLogFollower::kLogTailBytes);
    EXPECT_TRUE(chunk.text.endsWith(QLatin1String("the newest line"))) << chunk.text.right(40).toStdString();
    EXPECT_EQ(asked, 2);
}

// What a service may name as its log, one case each: the bytes each tick
// reads stay bounded, anything but a regular file is named once and never
// opened for reading, and a file that comes back is followed again.
TEST_F(LogFollowerTest, WhateverTheServiceNamesReadingStaysBounded)
{
    const qint64 kTail = CServiceLogFollower::kLogTailBytes;
    const qint64 kTick = CServiceLogFollower::kMaxReadBytes;
    const qint64 k2GiB = qint64(2) << 30;
    const struct Case
    {
        const char* name;
        // Turns the followed log into the case's file; returns false to skip.
        std::function<bool(const std::string& log)> change;
        std::vector<qint64> ticks; // bytes read by the next ticks
        bool cleared;              // the first of those ticks drops the view
        bool toldUnreadable;       // the first tick names the log as unreadable
    } cases[] = {
        {"replaced by a 2 GiB sparse file",
         [](const std::string& path)
         {
             const std::string other = path + ".new";
             sparse(other, k2GiB, "end\n");
             return ::rename(other.c_str(), path.c_str()) == 0;
         },
         {kTail, 0, 0},
         true,
         false},
        {"grown in place to 2 GiB",
         [](const std::string& path) { return ::truncate(path.c_str(), k2GiB) == 0; },
         {kTick, kTick, kTick},
         false,
         false},
        {"shrunk",
         [](const std::string& path) { return ::truncate(path.c_str(), 10) == 0; },
         {10, 0},
         true,
         false},
        {"a FIFO",
         [](const std::string& path)
         { return ::unlink(path.c_str()) == 0 && ::mkfifo(path.c_str(), 0600) == 0; },
         {0, 0},
         false,
         true},
        {"a folder",
         [](const std::string& path)
         { return ::unlink(path.c_str()) == 0 && ::mkdir(path.c_str(), 0700) == 0; },
         {0, 0},
         false,
         true},
        {"a device",
         [](const std::string& path)
         { return ::unlink(path.c_str()) == 0 && ::symlink("/dev/zero", path.c_str()) == 0; },
         {0, 0},
         false,
         true},
        {"gone", [](const std::string& path) { return ::unlink(path.c_str()) == 0; }, {0, 0}, false, false},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = sandbox.tmp() + "/log" + std::to_string(++round);
        append(path, "first line\nsecond line\n");
        CServiceLogFollower one([&] { return QString::fromStdString(path); }, [] { return true; });
        EXPECT_EQ(one.Start().text, QStringLiteral("first line\nsecond line"));
        ASSERT_TRUE(c.change(path));
        for (size_t tick = 0; tick < c.ticks.size(); ++tick)
        {
            const qint64 before = one.BytesRead();
            const CServiceLogFollower::Chunk chunk = one.Poll();
            EXPECT_EQ(one.BytesRead() - before, c.ticks[tick]) << "tick " << tick;
            if (tick == 0)
            {
                EXPECT_EQ(chunk.clear, c.cleared);
                EXPECT_EQ(chunk.text.contains(QLatin1String("cannot be read")), c.toldUnreadable)
                    << chunk.text.toStdString();
            }
            else
            {
                EXPECT_FALSE(chunk.text.contains(QLatin1String("cannot be read"))); // said once
            }
        }
        // A regular file in its place again is read from its last 100 KB,
        // the note dropped. (Made before the old one goes, so that it does not
        // get the old one's inode number.)
        append(path + ".back", "back again\n");
        ::rmdir(path.c_str());
        ::unlink(path.c_str());
        ASSERT_EQ(::rename((path + ".back").c_str(), path.c_str()), 0);
        const CServiceLogFollower::Chunk back = one.Poll();
        EXPECT_EQ(back.text, QStringLiteral("back again"));
        EXPECT_EQ(back.clear, true);
    }
}

// As root, a link another user owns at the log path is not followed: a
// root-only file a user links there is neither read nor copied.
TEST_F(LogFollowerTest, LinkIsNotFollowedAsRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const std::string secret = sandbox.tmp() + "/secret";
    append(secret, "root only\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(secret.c_str(), log.c_str()), 0);
    ASSERT_TRUE(vxtest::GiveToSecondUser(log));
    answer = QString::fromStdString(log);
    const CServiceLogFollower::Chunk first = follower.Start();
    EXPECT_FALSE(first.text.contains(QLatin1String("root only")));
    EXPECT_TRUE(first.text.contains(QLatin1String("cannot be read")));
    EXPECT_EQ(follower.BytesRead(), 0);
    const std::string copy = sandbox.tmp() + "/copy.log";
    EXPECT_EQ(follower.CopyLog(QString::fromStdString(copy)), CServiceLogFollower::CopyResult::Failed);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(copy)));
}

// Root reads for a user only what that user could read: a root-only log
// given a name in a folder of the second user's (root makes the link here,
// as the kernel lets such a user) is not read nor copied as root, and the
// view says why; that user's own log is read as root whatever its names,
// and by that user ("nobody").
TEST_F(LogFollowerTest, RootReadsALogOnlyWhenTheFoldersUserCouldReadIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    for (const std::string& folder : {sandbox.root(), sandbox.tmp()})
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const std::string secret = sandbox.tmp() + "/secret";
    append(secret, "root only\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const std::string users = sandbox.tmp() + "/users";
    ASSERT_TRUE(vxtest::makeDirs(users));
    append(users + "/own.log", "user log\n");
    ASSERT_EQ(::chmod((users + "/own.log").c_str(), 0600), 0);
    ASSERT_EQ(::link(secret.c_str(), (users + "/service.log").c_str()), 0);
    ASSERT_EQ(::link((users + "/own.log").c_str(), (users + "/service2.log").c_str()), 0);
    for (const std::string& path : {users, users + "/own.log"})
        ASSERT_TRUE(vxtest::GiveToSecondUser(path));

    struct
    {
        const char* name;
        QString text; // of the first tick ("%1" the log's path)
    } cases[] = {
        {"/service.log", QStringLiteral("The board service's log %1 cannot be read: it lies where another "
                                        "user can change it, and that user could not read it.")},
        {"/service2.log", QStringLiteral("user log")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = users + c.name;
        const bool refused = c.text.contains(QLatin1String("%1"));
        CServiceLogFollower one([&] { return QString::fromStdString(path); }, [] { return true; });
        const CServiceLogFollower::Chunk first = one.Start();
        EXPECT_EQ(first.text, refused ? c.text.arg(QString::fromStdString(path)) : c.text);
        EXPECT_EQ(one.BytesRead() == 0, refused);
        const std::string copy = sandbox.tmp() + "/copy.log";
        EXPECT_EQ(one.CopyLog(QString::fromStdString(copy)), refused
                                                                 ? CServiceLogFollower::CopyResult::Failed
                                                                 : CServiceLogFollower::CopyResult::Copied);
        EXPECT_EQ(QFile::exists(QString::fromStdString(copy)), !refused);
        ::unlink(copy.c_str());
    }
    const std::string path = users + "/service2.log";
    EXPECT_EQ(vxtest::RunAsSecondUser(
                  [&]
                  {
                      CServiceLogFollower one([&] { return QString::fromStdString(path); },
                                              [] { return true; });
                      return one.Start().text == QStringLiteral("user log");
                  }),
              1);
}

// A read cut inside a multi-byte character finishes it on the next tick.
TEST_F(LogFollowerTest, CharactersSplitBetweenTicks)
{
    append("start\n");
    answer = QString::fromStdString(log);
    follower.Start();
    append("gr\xC3");
    EXPECT_EQ(follower.Poll().text, QStringLiteral("gr"));
    append("\xBC\xC3\x9F\n");
    EXPECT_EQ(follower.Poll().text, QString::fromUtf8("\xC3\xBC\xC3\x9F"));
}

TEST_F(LogFollowerTest, CopyLog)
{
    const std::string copy = sandbox.tmp() + "/copy.log";
    const QString target = QString::fromStdString(copy);
    EXPECT_EQ(follower.CopyLog(target), CServiceLogFollower::CopyResult::NoLogKnown);
    answer = QString::fromStdString(log);
    follower.Start();
    EXPECT_EQ(follower.CopyLog(target), CServiceLogFollower::CopyResult::LogMissing);
    append("one\ntwo\n");
    append(copy, "what was there before\n");
    EXPECT_EQ(follower.CopyLog(target), CServiceLogFollower::CopyResult::Copied);
    EXPECT_EQ(vxtest::readFile(copy).value_or(""), "one\ntwo\n");
    ::unlink(log.c_str());
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    EXPECT_EQ(follower.CopyLog(target), CServiceLogFollower::CopyResult::Failed); // does not block
    EXPECT_EQ(vxtest::readFile(copy).value_or(""), "one\ntwo\n");
}

// A log the service keeps writing while it is copied: the copy is the log's
// start as checked at the open, whole and unmixed, and it ends (it stops at
// the checked size instead of following the writer).
TEST_F(LogFollowerTest, AGrowingLogIsCopiedAsChecked)
{
    const std::string checked(1 << 20, 'c');
    append(checked);
    answer = QString::fromStdString(log);
    follower.Start();
    std::atomic<bool> stop{false};
    std::atomic<long long> appended{0};
    std::thread writer(
        [&]
        {
            const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            const std::string more(64 << 10, 'g');
            while (fd >= 0 && !stop && appended < (64 << 20))
                if (::write(fd, more.data(), more.size()) > 0)
                    appended += static_cast<long long>(more.size());
            if (fd >= 0)
                ::close(fd);
        });
    while (appended == 0) // the log grows before the copy begins
        std::this_thread::yield();
    const std::string copy = sandbox.tmp() + "/copy.log";
    const CServiceLogFollower::CopyResult result = follower.CopyLog(QString::fromStdString(copy));
    stop = true;
    writer.join();
    EXPECT_EQ(result, CServiceLogFollower::CopyResult::Copied);
    const std::string copied = vxtest::readFile(copy).value_or("");
    const std::string all = vxtest::readFile(log).value_or("");
    EXPECT_GE(copied.size(), checked.size());
    EXPECT_TRUE(all.compare(0, copied.size(), copied) == 0) << "the copy is not the log's start";
}

// The log's folder walked under the link rule (as root): the log lies in
// logroot/logs, logroot a user's; the user swaps logs for a link to a
// root-only folder holding a service.log. The log view and the copy refuse
// it and read nothing; a link root owns is followed.
TEST_F(LogFollowerTest, LogFolderSwappedForALinkAsRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const std::string rootOnly = sandbox.tmp() + "/rootonly";
    ASSERT_TRUE(vxtest::makeDirs(rootOnly));
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
    append(rootOnly + "/service.log", "root only\n");
    const struct
    {
        const char* name;
        bool usersLink; // the link belongs to the user (else to root)
        bool read;      // the root-only log is shown
    } cases[] = {{"the user's link", true, false}, {"root's own link", false, true}};
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string logroot = sandbox.tmp() + "/logroot" + std::to_string(++round);
        ASSERT_TRUE(vxtest::makeDirs(logroot + "/logs"));
        append(logroot + "/logs/service.log", "user log\n");
        ASSERT_TRUE(vxtest::GiveToSecondUser(logroot));
        ASSERT_TRUE(vxtest::GiveToSecondUser(logroot + "/logs"));
        ASSERT_TRUE(vxtest::GiveToSecondUser(logroot + "/logs/service.log"));
        const std::string path = logroot + "/logs/service.log";
        CServiceLogFollower one([&] { return QString::fromStdString(path); }, [] { return true; });
        EXPECT_EQ(one.Start().text, QStringLiteral("user log"));

        ASSERT_EQ(::rename((logroot + "/logs").c_str(), (logroot + "/logs.old").c_str()), 0);
        ASSERT_EQ(::symlink(rootOnly.c_str(), (logroot + "/logs").c_str()), 0);
        if (c.usersLink)
        {
            ASSERT_TRUE(vxtest::GiveToSecondUser(logroot + "/logs"));
        }
        const qint64 before = one.BytesRead();
        const CServiceLogFollower::Chunk chunk = one.Poll();
        EXPECT_EQ(chunk.text.contains(QLatin1String("root only")), c.read) << chunk.text.toStdString();
        EXPECT_EQ(chunk.text.contains(QLatin1String("cannot be read")), !c.read);
        EXPECT_EQ(one.BytesRead() - before, c.read ? 10 : 0);
        const std::string copy = sandbox.tmp() + "/copy" + std::to_string(round) + ".log";
        EXPECT_EQ(one.CopyLog(QString::fromStdString(copy)),
                  c.read ? CServiceLogFollower::CopyResult::Copied : CServiceLogFollower::CopyResult::Failed);
        EXPECT_EQ(vxtest::readFile(copy).has_value(), c.read);
    }
}

// A log made anew between two ticks is shown from its start, cleared
// first, whether it got a new inode number or the old one: removed and made
// again (file systems reuse inode numbers at once), or emptied and written
// again past the place read.
TEST_F(LogFollowerTest, LogMadeAnewIsShownFromItsStart)
{
    const std::string anew = "new start\nand a second, longer line than the old log had\n";
    const struct
    {
        const char* name;
        std::function<bool(const std::string&)> makeAnew;
    } cases[] = {
        {"removed and made again",
         [&](const std::string& path)
         {
             if (::unlink(path.c_str()) != 0)
                 return false;
             append(path, anew);
             return true;
         }},
        {"emptied and written again",
         [&](const std::string& path)
         {
             if (::truncate(path.c_str(), 0) != 0)
                 return false;
             append(path, anew);
             return true;
         }},
    };
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = sandbox.tmp() + "/anew" + std::to_string(++round);
        append(path, "old one\nold two\n");
        CServiceLogFollower one([&] { return QString::fromStdString(path); }, [] { return true; });
        EXPECT_EQ(one.Start().text, QStringLiteral("old one\nold two"));
        EXPECT_TRUE(one.Poll().text.isEmpty());
        ASSERT_TRUE(c.makeAnew(path));
        const CServiceLogFollower::Chunk chunk = one.Poll();
        EXPECT_TRUE(chunk.clear);
        EXPECT_EQ(chunk.text.toStdString(), QString::fromStdString(anew).trimmed().toStdString());
        append(path, "appended\n");
        const CServiceLogFollower::Chunk next = one.Poll();
        EXPECT_FALSE(next.clear);
        EXPECT_EQ(next.text, QStringLiteral("appended"));
    }
}

// A line longer than the bound is cut there with a mark (never inside a
// character) and the rest of it dropped up to its end, however many ticks
// it spans: a line without end adds the bound once.
TEST_F(LogFollowerTest, LongLinesAreCutWithAMark)
{
    const int kLine = CServiceLogFollower::kMaxLineBytes;
    const QString mark = QString::fromUtf8(" \xE2\x80\xA6");
    answer = QString::fromStdString(log);
    append("start\n");
    follower.Start();

    // Three ticks' worth of one line without end.
    append(std::string(3 * CServiceLogFollower::kMaxReadBytes, 'x'));
    const CServiceLogFollower::Chunk first = follower.Poll();
    EXPECT_EQ(first.text, QString(kLine, QLatin1Char('x')) + mark);
    for (int tick = 0; tick < 3; ++tick)
        EXPECT_TRUE(follower.Poll().text.isEmpty()) << "tick " << tick;
    append("y\nnext line\n");
    EXPECT_EQ(follower.Poll().text, QStringLiteral("next line"));

    // Two-byte characters across the bound, and lines around a long one.
    std::string umlauts;
    for (int i = 0; i < kLine; ++i)
        umlauts += "\xC3\xBC"; // ü
    append("x" + umlauts + "\nshort\n");
    EXPECT_EQ(follower.Poll().text,
              QStringLiteral("x") + QString(kLine / 2 - 1, QChar(0xFC)) + mark + QStringLiteral("\nshort"));
}

} // namespace
