// One running instance of an installed program per user: a System V
// semaphore set of one semaphore, keyed on the program's executable file, a
// one-character identifier and the user. The semaphore's value is 1 while a
// holder runs; the +1 carries SEM_UNDO, so the kernel frees the lock however
// the holder ends.
//
// The set is created owner-only (0600): another user may neither take nor
// free a user's lock, and users do not lock each other out. A set is trusted
// only when IPC_STAT shows it was made by this user (creator and owner) with
// mode 0600; a set another user placed under one of our keys is passed over
// for the next of a few keys derived the same way, so it can neither block
// the program nor let a second instance of the same user run.
#pragma once

#include "platform/core/AtlString.h"

#include <sys/types.h>

class CSingleInstanceSemaphore
{
public:
    // Tries to take the lock; m_bHeld tells the result. Never blocks.
    CSingleInstanceSemaphore(const CAtlStringA& executablePath, char identifier);
    // Removes the semaphore set when this object holds the lock.
    ~CSingleInstanceSemaphore();

    CSingleInstanceSemaphore(const CSingleInstanceSemaphore&) = delete;
    CSingleInstanceSemaphore& operator=(const CSingleInstanceSemaphore&) = delete;

    // How many keys a user's lock may use, tried in order.
    static constexpr int kKeys = 16;
    // The key number `index` (0 .. kKeys-1) of a user's lock; -1 when the
    // executable cannot be examined.
    static key_t KeyFor(const CAtlStringA& executablePath, char identifier, uid_t user, int index);

    bool m_bHeld;
    int m_nSemId;
};
