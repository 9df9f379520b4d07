// display-standin: listens where a display server would and answers its
// clients' first exchange as told, for tests that start it as another user
// (a socket somebody else bound) and for manual probing.
//
//   display-standin <answer> <path> abstract|file [close-first=N|reset-first=N]
//
// <answer> is one of: x (a complete success, and the reply to the first
// request), x-setup-only (a complete success, then silence), x-header-only
// (a success header announcing more, then silence), x-close, x-largest, x-failed,
// x-authenticate, garbage, hang, wayland, wayland-head-only. "abstract"
// binds the abstract name "@<path>", "file" a socket file at <path>.
// "close-first=N" ends the first N connections before any answer, after
// reading their set-up, "reset-first=N" with the set-up unread (the client
// reads a reset connection): as an X server ends the connections that
// arrive while it resets; later ones are answered as <answer> says.
// Writes "listening" and a line end on standard output once clients can
// connect, and ends when its standard input ends.
#include "testing/DisplayServer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
        if ((argc == 4 || argc == 5) && std::strcmp(argv[1], answer.first) == 0)
            chosen = &answer;
    const bool abstract = (argc == 4 || argc == 5) && std::strcmp(argv[3], "abstract") == 0;
    // The connections ended first: "close-first=N" or "reset-first=N".
    long closed = 0;
    bool unread = false;
    bool usable = chosen && (abstract || std::strcmp(argv[3], "file") == 0);
    if (usable && argc == 5)
    {
        const std::string option = argv[4];
        const size_t equals = option.find('=');
        const std::string name = option.substr(0, equals);
        char* end = nullptr;
        closed = equals == std::string::npos ? -1 : std::strtol(option.c_str() + equals + 1, &end, 10);
        unread = name == "reset-first";
        usable = (unread || name == "close-first") && end && *end == '\0' && closed >= 0 && closed <= 1000000;
    }
    if (!usable)
    {
        std::fprintf(stderr,
                     "usage: display-standin <answer> <path> abstract|file [close-first=N|reset-first=N]\n");
        return 2;
    }
    vxtest::DisplayServer server(chosen->second);
    server.CloseFirst(static_cast<int>(closed), unread);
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
