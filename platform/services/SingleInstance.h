// One running instance per installed program: a System V semaphore set of one
// semaphore, keyed on the program's executable file and a one-character
// identifier. The semaphore's value is 1 while a holder runs; the +1 carries
// SEM_UNDO, so the kernel frees the lock however the holder ends.
#pragma once

#include "platform/core/AtlString.h"

class CSingleInstanceSemaphore
{
public:
    // Tries to take the lock; m_bHeld tells the result. Never blocks.
    CSingleInstanceSemaphore(const CAtlStringA& executablePath, char identifier);
    // Removes the semaphore set when this object holds the lock.
    ~CSingleInstanceSemaphore();

    CSingleInstanceSemaphore(const CSingleInstanceSemaphore&) = delete;
    CSingleInstanceSemaphore& operator=(const CSingleInstanceSemaphore&) = delete;

    bool m_bHeld;
    int m_nSemId;
};
