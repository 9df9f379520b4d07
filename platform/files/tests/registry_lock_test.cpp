// The write lock of a settings file when a writer died holding the lock file
// beside it: the next save of this layer finds the lock free at once (the
// probe is a lock attempt that does not wait), whatever state the dead
// writer left; a living holder keeps its lock.
#include "platform/files/Registry.h"

#include "testing/RepeatingChild.h"
#include "testing/Sandbox.h"

#include <QFile>
#include <QLockFile>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const CAtlString kId(L"com.veltrasoft.Registry");
const CAtlString kKey(L"Software\\Veltra Technologies Inc.\\Product Update");
const RegistryStore kStore{CAtlString(L"veltrasoft"), CAtlString()};

class RegistryLockTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        file = QString(RegistryStoreFile(kStore, RegistryRootUser));
        lockFile = file + QLatin1String(".lock");
        vxtest::makeDirs(sandbox.configHome());
    }

    // Takes the layer's write lock as a save does, then tries the settings
    // writer's lock file without waiting.
    bool FreeAtOnce() const
    {
        RegistryWriteLock lock{CAtlString(file)};
        QLockFile probe(lockFile);
        const bool taken = probe.tryLock(0);
        if (taken)
            probe.unlock();
        return taken;
    }

    // A child that takes the settings writer's lock file and waits.
    pid_t Holder() const
    {
        int ready[2];
        if (pipe(ready) != 0)
            return -1;
        const pid_t pid = fork();
        if (pid == 0)
        {
            close(ready[0]);
            QLockFile lock(lockFile);
            lock.setStaleLockTime(0);
            (void)!write(ready[1], lock.tryLock(0) ? "y" : "n", 1);
            for (;;)
                pause();
        }
        close(ready[1]);
        char byte = 0;
        (void)!read(ready[0], &byte, 1);
        close(ready[0]);
        return byte == 'y' ? pid : -1;
    }

    static std::vector<RegistryValue> Values(int n)
    {
        std::vector<RegistryValue> values(3);
        values[0].name = L"CheckUpdates";
        values[1].name = L"Interval";
        values[2].name = L"LastChecked";
        for (RegistryValue& value : values)
        {
            value.isInteger = true;
            value.integer = n;
        }
        return values;
    }

    QString file, lockFile;
};

} // namespace

TEST_F(RegistryLockTest, LockFilesOfDeadWritersDoNotBlock)
{
    enum class Left
    {
        EmptyFile,    // killed between creating the lock file and filling it
        KilledReaped, // killed while holding it, its parent has reaped it
        KilledZombie, // killed while holding it, not reaped yet
        LivingHolder, // still running: its lock must hold
    };
    const struct
    {
        const char* name;
        Left left;
    } cases[] = {
        {"empty lock file", Left::EmptyFile},
        {"holder killed and reaped", Left::KilledReaped},
        {"holder killed, not reaped", Left::KilledZombie},
        {"living holder", Left::LivingHolder},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        pid_t holder = -1;
        if (c.left == Left::EmptyFile)
        {
            QFile empty(lockFile);
            ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
        }
        else
        {
            holder = Holder();
            ASSERT_GT(holder, 0);
            if (c.left != Left::LivingHolder)
                kill(holder, SIGKILL);
            if (c.left == Left::KilledReaped)
                waitpid(holder, nullptr, 0);
            if (c.left == Left::KilledZombie) // dead, but not reaped yet
            {
                siginfo_t info{};
                waitid(P_PID, holder, &info, WEXITED | WNOWAIT);
            }
        }
        ASSERT_TRUE(QFile::exists(lockFile));

        EXPECT_EQ(FreeAtOnce(), c.left != Left::LivingHolder);
        if (c.left == Left::LivingHolder)
        {
            EXPECT_TRUE(QFile::exists(lockFile));
            kill(holder, SIGKILL);
        }
        if (holder > 0)
            waitpid(holder, nullptr, 0);
        // Once the holder is gone, saves go through and leave no lock file.
        EXPECT_EQ(RegistryWriteValues(kStore, RegistryRootUser, kKey, Values(1), kId), 0);
        EXPECT_FALSE(QFile::exists(lockFile));
    }
}

TEST_F(RegistryLockTest, SaverKilledMidSaveLeavesNoBlockingLock)
{
    std::mt19937 random{20261215};
    ASSERT_EQ(RegistryWriteValues(kStore, RegistryRootUser, kKey, Values(0), kId), 0);
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        const pid_t pid = vxtest::StartRepeatingChild(
            [](unsigned n) { RegistryWriteValues(kStore, RegistryRootUser, kKey, Values(int(n) + 1), kId); });
        ASSERT_GT(pid, 0);
        usleep(std::uniform_int_distribution<int>(0, 20000)(random));
        kill(pid, SIGKILL);
        // Not reaped before the probe: a parent may look before it reaps.
        siginfo_t info{};
        waitid(P_PID, pid, &info, WEXITED | WNOWAIT);

        EXPECT_TRUE(FreeAtOnce());
        waitpid(pid, nullptr, 0);
        EXPECT_EQ(RegistryWriteValues(kStore, RegistryRootUser, kKey, Values(1000 + round), kId), 0);
        int status = -1;
        EXPECT_EQ(RegistryReadInteger(kStore, RegistryRootUser, kKey, L"LastChecked", -1, status, kId),
                  1000 + round);
    }
}
