// Runs the calling test program in a private network namespace of its own
// (loopback only, brought up), so the fixed discovery group and port can be
// used without meeting other programs. Needs root or CAP_SYS_ADMIN; tests skip
// when it cannot be had.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ipctest
{

// Enters the namespace once per process (from the main thread, before the
// test starts any thread); later calls report the first result.
inline bool EnterPrivateNetwork(std::string* why)
{
    static int state = -1;
    static std::string reason;
    if (state < 0)
    {
        state = 0;
        if (unshare(CLONE_NEWNET) != 0)
            reason = std::string("unshare(CLONE_NEWNET) failed: ") + strerror(errno);
        else
        {
            const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq request{};
            strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
            if (s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0)
            {
                request.ifr_flags = short(request.ifr_flags | IFF_UP);
                if (ioctl(s, SIOCSIFFLAGS, &request) == 0)
                    state = 1;
            }
            if (state == 0)
                reason = std::string("cannot bring up lo: ") + strerror(errno);
            if (s >= 0)
                close(s);
        }
    }
    if (why)
        *why = reason;
    return state == 1;
}

} // namespace ipctest

// First statement of a test that needs the private network.
#define IPC_REQUIRE_PRIVATE_NETWORK()                                                                        \
    do                                                                                                       \
    {                                                                                                        \
        std::string why_;                                                                                    \
        if (!ipctest::EnterPrivateNetwork(&why_))                                                            \
            GTEST_SKIP() << "no private network namespace (" << why_ << "); discovery tests need one";       \
    } while (0)
