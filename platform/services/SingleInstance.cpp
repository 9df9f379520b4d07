#include "platform/services/SingleInstance.h"

#include <cerrno>
#include <cstdint>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

namespace
{

// Owner only: another user may neither take nor free this user's lock.
constexpr int kSemaphoreMode = 0600;

// Opening, creating and taking are separate calls; a set that another start
// creates or removes in between sends us round once more.
constexpr int kAttempts = 4;

// Wait-for-zero and +1 in one operation, so two starts cannot both win.
bool TakeAtomically(int semId)
{
    sembuf ops[2] = {};
    ops[0].sem_num = 0;
    ops[0].sem_op = 0;
    ops[0].sem_flg = IPC_NOWAIT;
    ops[1].sem_num = 0;
    ops[1].sem_op = 1;
    ops[1].sem_flg = SEM_UNDO | IPC_NOWAIT;
    return semop(semId, ops, 2) == 0;
}

// A set we may rely on: one semaphore, made and owned by this user, owner
// only.
bool IsTrusted(int semId, uid_t user)
{
    semid_ds info{};
    if (semctl(semId, 0, IPC_STAT, &info) != 0)
        return false;
    return info.sem_perm.uid == user && info.sem_perm.cuid == user &&
           (info.sem_perm.mode & 0777) == kSemaphoreMode && info.sem_nsems == 1;
}

enum class Found
{
    Trusted, // semId is this user's set
    None,    // no set at key index `freeIndex`, the first such key
    Nothing, // every key is taken by sets we do not trust (or failed)
};

// Looks through the user's keys for the user's own set; remembers the first
// key no set uses.
Found Look(const key_t* keys, uid_t user, int& semId, int& freeIndex)
{
    freeIndex = -1;
    for (int i = 0; i < CSingleInstanceSemaphore::kKeys; ++i)
    {
        if (keys[i] == static_cast<key_t>(-1))
            continue;
        const int id = semget(keys[i], 1, 0);
        if (id < 0)
        {
            if (errno == ENOENT && freeIndex < 0)
                freeIndex = i;
            continue; // EACCES and the like: another user's set
        }
        if (IsTrusted(id, user))
        {
            semId = id;
            return Found::Trusted;
        }
    }
    return freeIndex >= 0 ? Found::None : Found::Nothing;
}

} // namespace

key_t CSingleInstanceSemaphore::KeyFor(const CAtlStringA& executablePath, char identifier, uid_t user,
                                       int index)
{
    const key_t base = ftok(static_cast<const char*>(executablePath), identifier);
    if (base == static_cast<key_t>(-1))
        return static_cast<key_t>(-1);
    // SplitMix64 over the file's key, the user and the index.
    uint64_t x =
        (uint64_t(uint32_t(base)) << 32 | uint32_t(user)) ^ (uint64_t(index) * 0x9E3779B97F4A7C15ull);
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    const key_t key = static_cast<key_t>(uint32_t(x));
    // Neither IPC_PRIVATE nor the failure value.
    return key == IPC_PRIVATE || key == static_cast<key_t>(-1) ? static_cast<key_t>(1 + index) : key;
}

CSingleInstanceSemaphore::CSingleInstanceSemaphore(const CAtlStringA& executablePath, char identifier)
    : m_bHeld(false), m_nSemId(-1)
{
    const uid_t user = geteuid();
    key_t keys[kKeys];
    for (int i = 0; i < kKeys; ++i)
        keys[i] = KeyFor(executablePath, identifier, user, i);
    if (keys[0] == static_cast<key_t>(-1))
        return;

    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        int semId = -1;
        int freeIndex = -1;
        const Found found = Look(keys, user, semId, freeIndex);
        if (found == Found::Nothing)
            return;
        if (found == Found::None)
        {
            // A new set starts with the value 0 (free).
            semId = semget(keys[freeIndex], 1, IPC_CREAT | IPC_EXCL | kSemaphoreMode);
            if (semId < 0)
            {
                if (errno == EEXIST)
                    continue; // another start created it first
                return;
            }
        }
        m_nSemId = semId;
        if (TakeAtomically(semId))
        {
            m_bHeld = true;
            return;
        }
        if (errno != EIDRM && errno != EINVAL)
            return;    // EAGAIN: another instance of this user holds it
        m_nSemId = -1; // the set went away under us: look again
    }
}

CSingleInstanceSemaphore::~CSingleInstanceSemaphore()
{
    if (m_bHeld && m_nSemId >= 0)
        semctl(m_nSemId, 0, IPC_RMID);
}
