#include "platform/app/DisplayCheck.h"

#include <QLibraryInfo>

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The value after `option` ("-name" or "--name") in argv; empty when absent.
std::string OptionValue(int argc, const char* const* argv, const char* option)
{
    std::string found;
    for (int i = 1; i + 1 < argc; ++i)
    {
        const char* argument = argv[i];
        if (argument[0] == '-' && argument[1] == '-')
            ++argument;
        if (std::strcmp(argument, option) == 0)
            found = argv[++i];
    }
    return found;
}

using Clock = std::chrono::steady_clock;

// Each display server (the X display, the Wayland socket) is asked within
// this time, whatever it does: a socket whose backlog is full, or one that
// takes the connection and never answers, gives "no display" instead of a
// wait, and a stalled X display leaves the Wayland socket its own time.
constexpr std::chrono::milliseconds kServerTimeLimit{2000};

int RemainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on fd until the deadline.
bool WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;)
    {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, RemainingMs(deadline));
        if (ready > 0)
            return (entry.revents & events) != 0;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// A descriptor connected to the address without blocking, or -1. A Unix
// socket with a full backlog refuses at once (EAGAIN): asked again until the
// deadline, as a busy server empties its backlog quickly.
int ConnectBefore(int family, int type, int protocol, const sockaddr* address, socklen_t length,
                  Clock::time_point deadline)
{
    for (;;)
    {
        const int fd = socket(family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, protocol);
        if (fd < 0)
            return -1;
        if (connect(fd, address, length) == 0)
            return fd;
        const int error = errno;
        if (error == EINPROGRESS || error == EINTR)
        {
            int result = 0;
            socklen_t size = sizeof result;
            if (WaitFor(fd, POLLOUT, deadline) && getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) == 0 &&
                result == 0)
                return fd;
            close(fd);
            return -1;
        }
        close(fd);
        if (error != EAGAIN || RemainingMs(deadline) == 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, RemainingMs(deadline))));
    }
}

// Writes all of `data` and reads exactly `size` bytes back before the deadline.
bool Exchange(int fd, const void* data, size_t length, unsigned char* answer, size_t size,
              Clock::time_point deadline)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_t sent = 0;
    while (sent < length)
    {
        const ssize_t written = send(fd, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (written > 0)
            sent += static_cast<size_t>(written);
        else if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else if (!WaitFor(fd, POLLOUT, deadline))
            return false;
    }
    size_t received = 0;
    while (received < size)
    {
        const ssize_t got = recv(fd, answer + received, size - received, 0);
        if (got > 0)
            received += static_cast<size_t>(got);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
        else if (!WaitFor(fd, POLLIN, deadline))
            return false;
    }
    return true;
}

// The X connection set-up without authorisation, little-endian, protocol
// 11.0; the server's first 8 bytes answer it. A server that wants a cookie
// says "failed" or "authenticate": still an X server, which Qt then asks
// with the cookie.
bool SpeaksX(int fd, Clock::time_point deadline)
{
    const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    unsigned char answer[8] = {};
    if (!Exchange(fd, request, sizeof request, answer, sizeof answer, deadline))
        return false;
    const unsigned major = answer[2] | answer[3] << 8;
    switch (answer[0])
    {
    case 0: // failed
    case 1: // success
        return major == 11;
    case 2: // authenticate
        return true;
    default:
        return false;
    }
}

// wl_display.sync with a new callback object 2; a Wayland compositor
// answers with an event for object 2 (done) or 1 (the display's delete_id).
bool SpeaksWayland(int fd, Clock::time_point deadline)
{
    const uint32_t request[3] = {1, 12u << 16, 2};
    uint32_t answer[2] = {};
    if (!Exchange(fd, request, sizeof request, reinterpret_cast<unsigned char*>(answer), sizeof answer,
                  deadline))
        return false;
    const uint32_t size = answer[1] >> 16;
    return (answer[0] == 1 || answer[0] == 2) && size >= 8 && size % 4 == 0;
}

using Handshake = bool (*)(int fd, Clock::time_point deadline);

bool AnswersUnix(const std::string& path, bool abstract, Handshake handshake, Clock::time_point deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd =
        ConnectBefore(AF_UNIX, SOCK_STREAM, 0, reinterpret_cast<const sockaddr*>(&address), length, deadline);
    if (fd < 0)
        return false;
    const bool answered = handshake(fd, deadline);
    close(fd);
    return answered;
}

// An X server on TCP `port` of a loopback host name or address.
bool AnswersLoopback(const std::string& host, int port, Clock::time_point deadline)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
        return false;
    bool answered = false;
    for (addrinfo* entry = list; entry && !answered; entry = entry->ai_next)
    {
        const int fd = ConnectBefore(entry->ai_family, entry->ai_socktype, entry->ai_protocol, entry->ai_addr,
                                     entry->ai_addrlen, deadline);
        if (fd < 0)
            continue;
        answered = SpeaksX(fd, deadline);
        close(fd);
    }
    freeaddrinfo(list);
    return answered;
}

bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host == "::1")
        return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool X11DisplayAnswers(const std::string& display, Clock::time_point deadline)
{
    if (display.empty())
        return false;
    if (display[0] == '/')
        return AnswersUnix(display, false, SpeaksX, deadline);
    // [protocol/][host]:number[.screen]
    std::string host = display;
    std::string protocol;
    const size_t slash = host.find('/');
    if (slash != std::string::npos)
    {
        protocol = host.substr(0, slash);
        host.erase(0, slash + 1);
    }
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string number = host.substr(colon + 1, host.find('.', colon) - colon - 1);
    host.erase(colon);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5)
        return false;
    if (host.size() > 1 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix")))
    {
        const std::string path = "/tmp/.X11-unix/X" + number;
        return AnswersUnix(path, true, SpeaksX, deadline) || AnswersUnix(path, false, SpeaksX, deadline);
    }
    if (!IsLoopbackHost(host))
        return true; // another host: Qt's own connection decides
    return AnswersLoopback(host, 6000 + std::atoi(number.c_str()), deadline);
}

// The socket WAYLAND_DISPLAY names as the Wayland client library takes it:
// an absolute path, or a plain name inside XDG_RUNTIME_DIR (an absolute
// folder); a relative name with a "/" would reach outside it and names
// nothing. Empty when there is none.
std::string WaylandSocketPath()
{
    const std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        return std::string();
    if (name[0] == '/')
        return name;
    if (name.find('/') != std::string::npos || name == "." || name == "..")
        return std::string();
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (runtime.empty() || runtime[0] != '/')
        return std::string();
    return runtime + "/" + name;
}

bool WaylandSocketAnswers(Clock::time_point deadline)
{
    const std::string path = WaylandSocketPath();
    return !path.empty() && AnswersUnix(path, false, SpeaksWayland, deadline);
}

// The folders Qt looks for platform plugins in: the one of
// "-platformpluginpath" or QT_QPA_PLATFORM_PLUGIN_PATH, then "platforms"
// below each library path (QT_PLUGIN_PATH, Qt's own plugin folder, the
// program's folder).
std::vector<std::string> PlatformPluginFolders(int argc, const char* const* argv)
{
    std::vector<std::string> folders;
    std::string direct = OptionValue(argc, argv, "-platformpluginpath");
    if (direct.empty())
        direct = Environment("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!direct.empty())
        folders.push_back(direct);
    std::vector<std::string> libraries;
    const std::string pluginPath = Environment("QT_PLUGIN_PATH");
    for (size_t start = 0; start < pluginPath.size();)
    {
        size_t end = pluginPath.find(':', start);
        if (end == std::string::npos)
            end = pluginPath.size();
        if (end > start)
            libraries.push_back(pluginPath.substr(start, end - start));
        start = end + 1;
    }
    libraries.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
    char program[4096];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length > 0)
    {
        const std::string path(program, static_cast<size_t>(length));
        libraries.push_back(path.substr(0, path.rfind('/')));
    }
    for (const std::string& library : libraries)
        folders.push_back(library + "/platforms");
    return folders;
}

// Whether a plugin file for the platform lies in one of the folders:
// "libqxcb.so" for "xcb", "libqwayland-*.so" for the Wayland platforms.
bool HasPlatformPlugin(const std::vector<std::string>& folders, bool wayland)
{
    for (const std::string& folder : folders)
    {
        DIR* listing = opendir(folder.c_str());
        if (!listing)
            continue;
        bool found = false;
        while (const dirent* entry = readdir(listing))
        {
            const std::string name = entry->d_name;
            const bool library = name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0;
            found = library && (wayland ? name.compare(0, 12, "libqwayland-") == 0 : name == "libqxcb.so");
            if (found)
                break;
        }
        closedir(listing);
        if (found)
            return true;
    }
    return false;
}

struct DisplayQuery
{
    std::string x11Display;
    std::vector<std::string> pluginFolders;

    bool X11() const
    {
        return HasPlatformPlugin(pluginFolders, false) &&
               X11DisplayAnswers(x11Display, Clock::now() + kServerTimeLimit);
    }
    bool Wayland() const
    {
        return HasPlatformPlugin(pluginFolders, true) &&
               WaylandSocketAnswers(Clock::now() + kServerTimeLimit);
    }

    bool PlatformAnswers(const std::string& platform) const
    {
        if (platform == "xcb")
            return X11();
        if (platform.compare(0, 7, "wayland") == 0)
            return Wayland();
        return !platform.empty();
    }
};

} // namespace

bool CanOpenDisplay(int argc, const char* const* argv)
{
    DisplayQuery query;
    query.pluginFolders = PlatformPluginFolders(argc, argv);
    query.x11Display = OptionValue(argc, argv, "-display");
    if (query.x11Display.empty())
        query.x11Display = Environment("DISPLAY");
    std::string platforms = OptionValue(argc, argv, "-platform");
    if (platforms.empty())
        platforms = Environment("QT_QPA_PLATFORM");
    if (platforms.empty())
        return query.X11() || query.Wayland();
    size_t start = 0;
    while (start <= platforms.size())
    {
        size_t end = platforms.find(';', start);
        if (end == std::string::npos)
            end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        if (query.PlatformAnswers(entry.substr(0, entry.find(':'))))
            return true;
        start = end + 1;
    }
    return false;
}

bool RequireDisplay(int argc, const char* const* argv, const char* sentence)
{
    if (CanOpenDisplay(argc, argv))
        return true;
    std::fprintf(stderr, "%s\n", sentence);
    std::fflush(stderr);
    return false;
}
