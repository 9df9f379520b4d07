// display-standin: listens where a display server would and answers its
// clients' first exchange as told, for tests that start it as another user
// (a socket somebody else bound) and for manual probing.
//
//   display-standin <answer> <path> abstract|file
//
// <answer> is one of: x (a complete success, and the reply to the first
// request), x-setup-only (a complete success, then silence), x-header-only
// (a success header announcing more, then silence), x-close, x-largest, x-failed,
// x-authenticate, garbage, hang, wayland, wayland-head-only. "abstract"
// binds the abstract name "@<path>", "file" a socket file at <path>.
// Writes "listening" and a line end on standard output once clients can
// connect, and ends when its standard input ends.
#include "testing/DisplayServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

int main(int argc, char** argv)
{
    using Answer = vxtest::DisplayAnswer;
    const std::pair<const char*, Answer> answers[] = {
        {"x", Answer::X},
        {"x-setup-only", Answer::XSetupOnly},
        {"x-header-only", Answer::XHeaderOnly},
        {"x-close", Answer::XClose},
        {"x-largest", Answer::XLargest},
        {"x-failed", Answer::XFailed},
        {"x-authenticate", Answer::XAuthenticate},
        {"garbage", Answer::Garbage},
        {"hang", Answer::Hang},
        {"wayland", Answer::Wayland},
        {"wayland-head-only", Answer::WaylandHeadOnly},
    };
    const std::pair<const char*, Answer>* chosen = nullptr;
    for (const auto& answer : answers)
        if (argc == 4 && std::strcmp(argv[1], answer.first) == 0)
            chosen = &answer;
    const bool abstract = argc == 4 && std::strcmp(argv[3], "abstract") == 0;
    if (!chosen || (!abstract && std::strcmp(argv[3], "file") != 0))
    {
        std::fprintf(stderr, "usage: display-standin <answer> <path> abstract|file\n");
        return 2;
    }
    vxtest::DisplayServer server(chosen->second);
    if (!server.ListenUnix(argv[2], abstract))
    {
        std::perror(argv[2]);
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    char ignored[64];
    while (read(0, ignored, sizeof ignored) > 0)
    {
    }
    if (!abstract)
        unlink(argv[2]);
    return 0;
}
