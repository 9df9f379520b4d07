// Kill tests: a child process that repeats one step (a save) from the moment
// it reports ready, so that a kill at a random moment cuts a step short.
#pragma once

#include <functional>
#include <sys/types.h>
#include <unistd.h>

namespace vxtest
{

// Forks a child that calls step(0), step(1), ... until it is killed, and
// returns its pid once it is about to start; -1 when the fork failed. The
// caller kills and reaps it.
inline pid_t StartRepeatingChild(const std::function<void(unsigned)>& step)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(ready[0]);
        (void)!write(ready[1], "r", 1);
        for (unsigned n = 0;; ++n)
            step(n);
    }
    close(ready[1]);
    char byte = 0;
    if (pid > 0)
        (void)!read(ready[0], &byte, 1);
    close(ready[0]);
    return pid;
}

} // namespace vxtest
