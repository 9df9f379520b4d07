#include "platform/services/SingleInstance.h"
#include "testing/ProgramCopy.h"
#include "testing/Sandbox.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace
{

// How long a helper may take to start, answer or end: only a bound for one
// that hangs. The tests wait for the event itself (the helper's line, its
// end), never for a moment, so a loaded machine only makes them slower.
constexpr int kHelperBoundMs = 120000;

// A running lock_holder process.
class Holder
{
public:
    // As another user (through setpriv) when `user` is not -1: then
    // `holder` is a copy of the helper that user can run.
    explicit Holder(const QString& path, char id, int user = -1, const QString& holder = QString())
    {
        QStringList args{path, QString(QChar(id))};
        if (user >= 0)
        {
            args.prepend(holder);
            const QString id = QString::number(user);
            args = QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--"} + args;
            m_process.start(QStandardPaths::findExecutable("setpriv"), args);
        }
        else
        {
            m_process.start(QStringLiteral(LOCK_HOLDER), args);
        }
        const QDeadlineTimer bound(kHelperBoundMs);
        if (m_process.waitForStarted(int(std::max<qint64>(bound.remainingTime(), 1))))
        {
            // Its one line ("held" or "refused"); none when it ends without.
            while (!m_process.canReadLine() && !bound.hasExpired() &&
                   m_process.waitForReadyRead(int(std::max<qint64>(bound.remainingTime(), 1))))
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
        if (!m_process.waitForFinished(kHelperBoundMs))
            Kill();
    }
    // Returns once the helper is gone (and the kernel has undone its hold).
    void Kill()
    {
        m_process.kill();
        m_process.waitForFinished(kHelperBoundMs);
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

// Runs a command as another user; its exit code (-1 when it did not run).
int RunAs(int user, const QString& program, const QStringList& args)
{
    QProcess p;
    const QString id = QString::number(user);
    p.start(QStandardPaths::findExecutable("setpriv"),
            QStringList{"--reuid=" + id, "--regid=" + id, "--clear-groups", "--", program} + args);
    if (!p.waitForFinished(kHelperBoundMs))
    {
        p.kill();
        p.waitForFinished(kHelperBoundMs);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A set placed under one of a user's keys by somebody else: root makes it,
// then hands it to `owner` with `mode`; `value` 1 makes it look held.
int Squat(key_t key, uid_t owner, int mode, int value)
{
    const int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (id < 0)
        return -1;
    semctl(id, 0, SETVAL, value);
    semid_ds info{};
    semctl(id, 0, IPC_STAT, &info);
    info.sem_perm.uid = owner;
    info.sem_perm.mode = mode;
    return semctl(id, 0, IPC_SET, &info) == 0 ? id : -1;
}

constexpr char kInNamespace[] = "VX_SINGLE_INSTANCE_IN_IPC_NAMESPACE";
constexpr char kHolderCopy[] = "VX_SINGLE_INSTANCE_HOLDER_COPY";

// Three users (root, 65534, 65533, and two more that find their keys
// squatted) in a private IPC namespace, so that no set of this machine is
// touched: every user gets one instance, none blocks or frees another's, and
// sets others placed under a user's keys are passed over.
TEST_F(SingleInstanceTest, OneInstancePerUserInAPrivateIpcNamespace)
{
    if (!getenv(kInNamespace))
    {
        if (!CanSwitchUser() || QStandardPaths::findExecutable("unshare").isEmpty())
            GTEST_SKIP() << "needs root, setpriv and unshare";
        // The other users run a copy of the helper, which they can reach
        // wherever the build lies.
        const vxtest::ProgramCopy copy({LOCK_HOLDER});
        if (!copy.WhyNot().empty())
            GTEST_SKIP() << copy.WhyNot();
        // The same test again, inside a new IPC namespace.
        QProcess inner;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kInNamespace, "1");
        env.insert(kHolderCopy, QString::fromStdString(copy.Path(LOCK_HOLDER)));
        inner.setProcessEnvironment(env);
        inner.setProcessChannelMode(QProcess::MergedChannels);
        inner.start(QStandardPaths::findExecutable("unshare"),
                    {"--ipc", "--", QFileInfo("/proc/self/exe").symLinkTarget(),
                     "--gtest_filter=SingleInstanceTest.OneInstancePerUserInAPrivateIpcNamespace"});
        ASSERT_TRUE(inner.waitForFinished(2 * kHelperBoundMs));
        const QString output = QString::fromUtf8(inner.readAll());
        EXPECT_EQ(inner.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    // The key file must be reachable by every user: the helper itself, in
    // the copy the outer run made.
    ASSERT_TRUE(getenv(kHolderCopy));
    const QString key = QString::fromLocal8Bit(getenv(kHolderCopy));
    const CAtlStringA keyA(key.toUtf8().constData());

    // Another user's instance neither blocks nor is blocked.
    Holder nobody(key, 'u', 65534, key);
    ASSERT_EQ(nobody.answer(), "held");
    Holder other(key, 'u', 65533, key);
    EXPECT_EQ(other.answer(), "held");
    CSingleInstanceSemaphore mine(keyA, 'u');
    ASSERT_TRUE(mine.m_bHeld);
    semid_ds info{};
    ASSERT_EQ(semctl(mine.m_nSemId, 0, IPC_STAT, &info), 0);
    EXPECT_EQ(info.sem_perm.mode & 0777, 0600u);
    EXPECT_EQ(info.sem_perm.uid, 0u);

    // But each user runs one instance.
    for (int user : {65534, 65533})
    {
        Holder second(key, 'u', user, key);
        EXPECT_EQ(second.answer(), "refused") << user;
    }
    {
        CSingleInstanceSemaphore second(keyA, 'u');
        EXPECT_FALSE(second.m_bHeld);
    }

    // Another user can neither free nor reset our lock.
    EXPECT_NE(RunAs(65534, "ipcrm", {"-s", QString::number(mine.m_nSemId)}), 0);
    EXPECT_EQ(semctl(mine.m_nSemId, 0, GETVAL), 1);

    // Sets others placed under a user's keys: owned by someone else, open to
    // everybody, or handed to the user by their creator. None is trusted.
    struct Squatted
    {
        const char* what;
        int user;
        uid_t owner;
        int mode;
        int value;
    } squatted[] = {
        {"another user's private set", 65532, 65534, 0600, 1},
        {"a set open to everybody, looking held", 65531, 65531, 0666, 1},
        {"a set open to everybody, looking free", 65530, 65530, 0666, 0},
        {"a set made by root and given to the user", 65529, 65529, 0600, 1},
    };
    for (const Squatted& s : squatted)
    {
        SCOPED_TRACE(s.what);
        for (int i = 0; i < 3; ++i)
            ASSERT_GE(Squat(CSingleInstanceSemaphore::KeyFor(keyA, 'u', uid_t(s.user), i), s.owner, s.mode,
                            s.value),
                      0);
        Holder first(key, 'u', s.user, key);
        EXPECT_EQ(first.answer(), "held");
        Holder second(key, 'u', s.user, key);
        EXPECT_EQ(second.answer(), "refused");
        // Nothing else can be told apart from the squatted sets' values.
        first.Release();
        Holder after(key, 'u', s.user, key);
        EXPECT_EQ(after.answer(), "held");
    }
    // The keys differ by user and by identifier.
    EXPECT_NE(CSingleInstanceSemaphore::KeyFor(keyA, 'u', 0, 0),
              CSingleInstanceSemaphore::KeyFor(keyA, 'u', 1, 0));
    EXPECT_NE(CSingleInstanceSemaphore::KeyFor(keyA, 'u', 0, 0),
              CSingleInstanceSemaphore::KeyFor(keyA, 'v', 0, 0));
    EXPECT_EQ(CSingleInstanceSemaphore::KeyFor(CAtlStringA("/no/such/file"), 'u', 0, 0), key_t(-1));
}

} // namespace
