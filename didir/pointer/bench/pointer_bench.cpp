// 10 000 relative pointer moves on one Xvfb: the injector, then xdotool
// running a script of the same moves.
//
//   build/bench/didir_pointer_bench [moves]
#include "didir/pointer/Mouse.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

pid_t StartXvfb(std::string* name)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    if (n <= 0)
        return -1;
    *name = ":" + std::string(buffer, size_t(n - (buffer[n - 1] == '\n' ? 1 : 0)));
    return pid;
}

int Dx(int i)
{
    return (i % 2) ? 3 : -3;
}
int Dy(int i)
{
    return (i % 3) - 1;
}

} // namespace

int main(int argc, char** argv)
{
    const int moves = argc > 1 ? std::atoi(argv[1]) : 10000;
    std::string display;
    const pid_t xvfb = StartXvfb(&display);
    if (xvfb < 0)
    {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    // The injector: post every move, deliver them, wait for the server.
    CMouse mouse;
    mouse.MoveTo(640, 512);
    QCoreApplication::processEvents();
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < moves; ++i)
        mouse.MoveBy(Dx(i), Dy(i));
    QCoreApplication::processEvents();
    XSync(x11->display(), False);
    const double injector = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // xdotool reading the same moves as a script from its standard input.
    char scriptName[] = "/tmp/vxpointerXXXXXX";
    const int fd = mkstemp(scriptName);
    std::string script;
    for (int i = 0; i < moves; ++i)
        script += "mousemove_relative -- " + std::to_string(Dx(i)) + " " + std::to_string(Dy(i)) + "\n";
    (void)!write(fd, script.data(), script.size());
    lseek(fd, 0, SEEK_SET);
    const auto peerStart = std::chrono::steady_clock::now();
    const pid_t peer = fork();
    if (peer == 0)
    {
        dup2(fd, 0);
        execlp("xdotool", "xdotool", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(peer, &status, 0);
    const double xdotool =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - peerStart).count();
    close(fd);
    unlink(scriptName);

    std::printf("%d relative moves on one Xvfb\n", moves);
    std::printf("  CMouse (XTest)   %8.3f s  %10.0f moves/s\n", injector, moves / injector);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        std::printf("  xdotool script   %8.3f s  %10.0f moves/s  -> injector %.1fx\n", xdotool,
                    moves / xdotool, xdotool / injector);
    else
        std::printf("  xdotool failed (status %d): is it installed?\n", status);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return 0;
}
