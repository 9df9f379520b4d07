#include "platform/services/SingleInstance.h"
#include "testing/Sandbox.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// A running lock_holder process.
class Holder
{
public:
    explicit Holder(const QString& path, char id, bool asNobody = false)
    {
        QStringList args{path, QString(QChar(id))};
        if (asNobody)
        {
            args.prepend(QStringLiteral(LOCK_HOLDER));
            args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--"} + args;
            m_process.start(QStandardPaths::findExecutable("setpriv"), args);
        }
        else
        {
            m_process.start(QStringLiteral(LOCK_HOLDER), args);
        }
        if (m_process.waitForStarted(5000))
        {
            while (!m_process.canReadLine() && m_process.waitForReadyRead(5000))
            {
            }
            m_answer = QString::fromUtf8(m_process.readLine()).trimmed();
        }
    }
    ~Holder() { Release(); }

    const QString& answer() const { return m_answer; }

    void Release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            Kill();
    }
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
    QString m_answer;
};

bool CanSwitchUser()
{
    return geteuid() == 0 && !QStandardPaths::findExecutable("setpriv").isEmpty();
}

class SingleInstanceTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        program = sandbox.root() + "/program";
        std::ofstream(program) << "x";
    }
    std::string program;
};

TEST_F(SingleInstanceTest, SecondInstanceRefusedUntilFirstEnds)
{
    auto first = std::make_unique<CSingleInstanceSemaphore>(CAtlStringA(program.c_str()), 'q');
    ASSERT_TRUE(first->m_bHeld);
    ASSERT_GE(first->m_nSemId, 0);

    // Owner only, so other users can neither take nor free it.
    semid_ds info{};
    ASSERT_EQ(semctl(first->m_nSemId, 0, IPC_STAT, &info), 0);
    EXPECT_EQ(info.sem_perm.mode & 0777, 0600u);

    {
        CSingleInstanceSemaphore second(CAtlStringA(program.c_str()), 'q');
        EXPECT_FALSE(second.m_bHeld);
    }
    // The refused object left the holder's set alone.
    Holder other(QString::fromStdString(program), 'q');
    EXPECT_EQ(other.answer(), "refused");

    // Another identifier is another lock.
    CSingleInstanceSemaphore otherId(CAtlStringA(program.c_str()), 'r');
    EXPECT_TRUE(otherId.m_bHeld);

    first.reset();
    CSingleInstanceSemaphore after(CAtlStringA(program.c_str()), 'q');
    EXPECT_TRUE(after.m_bHeld);
}

TEST_F(SingleInstanceTest, RefusedWhileAnotherProcessHolds)
{
    Holder holder(QString::fromStdString(program), 'q');
    ASSERT_EQ(holder.answer(), "held");
    {
        CSingleInstanceSemaphore lock(CAtlStringA(program.c_str()), 'q');
        EXPECT_FALSE(lock.m_bHeld);
    }
    holder.Release();
    CSingleInstanceSemaphore lock(CAtlStringA(program.c_str()), 'q');
    EXPECT_TRUE(lock.m_bHeld);
}

TEST_F(SingleInstanceTest, KilledHoldersLockIsTakenOver)
{
    Holder holder(QString::fromStdString(program), 'k');
    ASSERT_EQ(holder.answer(), "held");
    holder.Kill();
    CSingleInstanceSemaphore lock(CAtlStringA(program.c_str()), 'k');
    EXPECT_TRUE(lock.m_bHeld);
}

TEST_F(SingleInstanceTest, MissingExecutableIsNotHeld)
{
    CSingleInstanceSemaphore lock(CAtlStringA((sandbox.root() + "/missing").c_str()), 'q');
    EXPECT_FALSE(lock.m_bHeld);
    EXPECT_EQ(lock.m_nSemId, -1);
}

TEST_F(SingleInstanceTest, SimultaneousStartsHaveOneWinner)
{
    for (int round = 0; round < 20; ++round)
    {
        constexpr int kStarts = 6;
        std::vector<std::unique_ptr<CSingleInstanceSemaphore>> locks(kStarts);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < kStarts; ++i)
        {
            threads.emplace_back(
                [&, i]()
                {
                    while (!go.load())
                    {
                    }
                    locks[i] = std::make_unique<CSingleInstanceSemaphore>(CAtlStringA(program.c_str()), 'z');
                });
        }
        go = true;
        for (auto& t : threads)
            t.join();
        int held = 0;
        for (auto& l : locks)
            held += l->m_bHeld ? 1 : 0;
        ASSERT_EQ(held, 1) << "round " << round;
    }
}

// The key file must be reachable by the other user: the helper itself.
TEST_F(SingleInstanceTest, AnotherUsersLockIsReportedHeldNotStolen)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root and setpriv";
    const QString key = QStringLiteral(LOCK_HOLDER);

    Holder nobody(key, 'u', true);
    ASSERT_EQ(nobody.answer(), "held");
    {
        CSingleInstanceSemaphore lock(CAtlStringA(key.toUtf8().constData()), 'u');
        EXPECT_FALSE(lock.m_bHeld);
    }
    // Still held by the other user after our refused attempt.
    Holder again(key, 'u');
    EXPECT_EQ(again.answer(), "refused");
}

TEST_F(SingleInstanceTest, OtherUserCannotTakeOrFreeOurLock)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root and setpriv";
    const QString key = QStringLiteral(LOCK_HOLDER);

    CSingleInstanceSemaphore mine(CAtlStringA(key.toUtf8().constData()), 'v');
    ASSERT_TRUE(mine.m_bHeld);
    Holder nobody(key, 'v', true);
    EXPECT_EQ(nobody.answer(), "refused");
    nobody.Release();
    semid_ds info{};
    EXPECT_EQ(semctl(mine.m_nSemId, 0, IPC_STAT, &info), 0);
    EXPECT_EQ(semctl(mine.m_nSemId, 0, GETVAL), 1);
}

} // namespace
