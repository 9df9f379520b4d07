// Test helper: takes the single-instance lock for a path and identifier,
// prints "held" or "refused", and keeps it until its standard input closes.
#include "platform/services/SingleInstance.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3 || argv[2][0] == '\0')
    {
        std::fprintf(stderr, "usage: %s PATH IDENTIFIER\n", argv[0]);
        return 2;
    }
    CSingleInstanceSemaphore lock(CAtlStringA(argv[1]), argv[2][0]);
    std::printf("%s\n", lock.m_bHeld ? "held" : "refused");
    std::fflush(stdout);
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0)
    {
    }
    return lock.m_bHeld ? 0 : 1;
}
