#include "platform/app/DisplayCheck.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

bool ConnectsUnix(const std::string& path, bool abstract)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return connected;
}

// A connection to TCP `port` of a loopback host name or address.
bool ConnectsLoopback(const std::string& host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
        return false;
    bool connected = false;
    for (addrinfo* entry = list; entry && !connected; entry = entry->ai_next)
    {
        const int fd = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (fd < 0)
            continue;
        connected = connect(fd, entry->ai_addr, entry->ai_addrlen) == 0;
        close(fd);
    }
    freeaddrinfo(list);
    return connected;
}

bool IsLoopbackHost(const std::string& host)
{
    if (host == "localhost" || host == "::1")
        return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

bool X11DisplayAnswers(const std::string& display)
{
    if (display.empty())
        return false;
    if (display[0] == '/')
        return ConnectsUnix(display, false);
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
        return ConnectsUnix(path, true) || ConnectsUnix(path, false);
    }
    if (!IsLoopbackHost(host))
        return true; // another host: Qt's own connection decides
    return ConnectsLoopback(host, 6000 + std::atoi(number.c_str()));
}

bool WaylandSocketAnswers()
{
    const std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    if (name[0] == '/')
        return ConnectsUnix(name, false);
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    return !runtime.empty() && ConnectsUnix(runtime + "/" + name, false);
}

bool PlatformAnswers(const std::string& platform, const std::string& x11Display)
{
    if (platform == "xcb")
        return X11DisplayAnswers(x11Display);
    if (platform.compare(0, 7, "wayland") == 0)
        return WaylandSocketAnswers();
    return !platform.empty();
}

} // namespace

bool CanOpenDisplay(int argc, const char* const* argv)
{
    std::string display = OptionValue(argc, argv, "-display");
    if (display.empty())
        display = Environment("DISPLAY");
    std::string platforms = OptionValue(argc, argv, "-platform");
    if (platforms.empty())
        platforms = Environment("QT_QPA_PLATFORM");
    if (platforms.empty())
        return X11DisplayAnswers(display) || WaylandSocketAnswers();
    size_t start = 0;
    while (start <= platforms.size())
    {
        size_t end = platforms.find(';', start);
        if (end == std::string::npos)
            end = platforms.size();
        const std::string entry = platforms.substr(start, end - start);
        if (PlatformAnswers(entry.substr(0, entry.find(':')), display))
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
