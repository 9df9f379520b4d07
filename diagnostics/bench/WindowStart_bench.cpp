// How long VXDiagnostics takes from its start to a shown window, without a
// board service and with the stand-in service running, side by side with a
// peer: a program that shows an empty QMainWindow (this program itself with
// --peer). Each start is a fresh process, offscreen, in a sandbox (and a
// private network when it may have one); the time runs from fork to the
// line "window shown" the program writes through its start-up trace.
//
//   diagnostics_window_start_bench [--runs 10]
#include "didir/client/tests/ClientTestSupport.h"
#include "testing/NetNamespace.h"
#include "testing/Sandbox.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string Argument(int argc, char** argv, const char* name, const char* fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

int Peer(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(980, 600);
    window.show();
    QTimer::singleShot(0, &window, [] { fprintf(stderr, "window shown\n"); });
    return app.exec();
}

// Milliseconds from fork to the marker on the child's standard error; -1
// when the child ended without it.
double TimeToWindow(const std::vector<std::string>& command)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> args;
        for (const std::string& word : command)
            args.push_back(const_cast<char*>(word.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string seen;
    double ms = -1;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        seen.append(buffer, size_t(got));
        if (seen.find("window shown") != std::string::npos)
        {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    close(pipeFds[0]);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return ms;
}

void Report(const char* name, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.empty() || ms.front() < 0)
    {
        printf("%-40s no window\n", name);
        return;
    }
    printf("%-40s runs %2zu  min %7.1f ms  median %7.1f ms  max %7.1f ms\n", name, ms.size(), ms.front(),
           ms[ms.size() / 2], ms.back());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--peer") == 0)
        return Peer(argc, argv);
    const int runs = std::max(1, std::atoi(Argument(argc, argv, "--runs", "10").c_str()));
    std::string folder = argv[0];
    folder = folder.substr(0, folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    const std::string build = (folder.empty() ? std::string(".") : folder) + "/..";
    if (!getenv("VX_BINARY_DIR"))
        setenv("VX_BINARY_DIR", build.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_LOGGING_RULES", "vxdiag.start.debug=true", 1);
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return 1;
    self[length] = 0;
    const std::string program = build + "/diagnostics/VXDiagnostics";

    std::string why;
    if (!ipctest::EnterPrivateNetwork(&why))
        fprintf(stderr, "no private network (%s): running on the host's loopback\n", why.c_str());
    vxtest::Sandbox sandbox;

    const auto measure = [&](const std::vector<std::string>& command)
    {
        std::vector<double> ms;
        TimeToWindow(command); // warm the caches once
        for (int i = 0; i < runs; ++i)
            ms.push_back(TimeToWindow(command));
        return ms;
    };
    Report("empty QMainWindow (peer)", measure({self, "--peer"}));
    Report("VXDiagnostics, no board service", measure({program}));
    {
        didirtest::StandIn service;
        Report("VXDiagnostics, stand-in service running", measure({program}));
    }
    return 0;
}
