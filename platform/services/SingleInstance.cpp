#include "platform/services/SingleInstance.h"

#include <cerrno>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/types.h>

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

} // namespace

CSingleInstanceSemaphore::CSingleInstanceSemaphore(const CAtlStringA& executablePath, char identifier)
    : m_bHeld(false), m_nSemId(-1)
{
    const key_t key = ftok(static_cast<const char*>(executablePath), identifier);
    if (key == static_cast<key_t>(-1))
        return;

    for (int attempt = 0; attempt < kAttempts; ++attempt)
    {
        int semId = semget(key, 1, 0);
        if (semId < 0)
        {
            if (errno != ENOENT)
                return; // EACCES: another user's instance holds it
            // A new set starts with the value 0 (free).
            semId = semget(key, 1, IPC_CREAT | IPC_EXCL | kSemaphoreMode);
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
            return;    // EAGAIN: another instance holds it
        m_nSemId = -1; // the set went away under us: look again
    }
}

CSingleInstanceSemaphore::~CSingleInstanceSemaphore()
{
    if (m_bHeld && m_nSemId >= 0)
        semctl(m_nSemId, 0, IPC_RMID);
}
