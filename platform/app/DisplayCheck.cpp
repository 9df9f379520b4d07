#include "platform/app/DisplayCheck.h"

#include "platform/core/TerminalText.h"
#include "platform/files/OutsideFile.h"

#include <QLibraryInfo>
#include <QtGlobal>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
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
#include <functional>
#include <string>
#include <utility>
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

// Waits `pause`, or until the deadline when that comes first.
void PauseBefore(std::chrono::milliseconds pause, Clock::time_point deadline)
{
    const Clock::time_point until = std::min(Clock::now() + pause, deadline);
    while (RemainingMs(until) > 0 && poll(nullptr, 0, RemainingMs(until)) < 0 && errno == EINTR)
    {
    }
}

// A descriptor connected to the address without blocking, or -1 with the
// connection's error in errno. A Unix socket with a full backlog refuses at
// once (EAGAIN): asked again until the deadline, as a busy server empties
// its backlog quickly.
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
        int error = errno;
        if (error == EINPROGRESS || error == EINTR)
        {
            int result = 0;
            socklen_t size = sizeof result;
            if (!WaitFor(fd, POLLOUT, deadline))
                result = ETIMEDOUT;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0)
                result = errno;
            if (result == 0)
                return fd;
            close(fd);
            errno = result;
            return -1;
        }
        close(fd);
        if (error != EAGAIN || RemainingMs(deadline) == 0)
        {
            errno = error;
            return -1;
        }
        PauseBefore(std::chrono::milliseconds(50), deadline);
    }
}

// Writes all of `data` before the deadline; false with the error in errno
// (ETIMEDOUT for a peer that stopped reading).
bool SendAll(int fd, const void* data, size_t length, Clock::time_point deadline)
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
        {
            errno = ETIMEDOUT;
            return false;
        }
    }
    return true;
}

// Whether a failed send or receive means the peer closed the connection
// (an orderly end reads as 0 bytes, the rest as these errors).
bool PeerClosed(int error)
{
    return error == EPIPE || error == ECONNRESET;
}

// How reading a fixed number of bytes ended.
enum class Received
{
    All,
    Closed, // the peer closed or reset the connection first
    Failed, // it fell silent until the deadline, or the read failed
};

// Reads exactly `size` bytes before the deadline; *got (when given) counts
// the bytes that came.
Received ReceiveAll(int fd, unsigned char* answer, size_t size, Clock::time_point deadline,
                    size_t* got = nullptr)
{
    size_t received = 0;
    Received result = Received::All;
    while (received < size)
    {
        const ssize_t count = recv(fd, answer + received, size - received, 0);
        if (count > 0)
            received += static_cast<size_t>(count);
        else if (count == 0 || PeerClosed(errno))
            result = Received::Closed;
        else if (errno != EAGAIN && errno != EINTR)
            result = Received::Failed;
        else if (!WaitFor(fd, POLLIN, deadline))
            result = Received::Failed;
        if (result != Received::All)
            break;
    }
    if (got)
        *got = received;
    return result;
}

size_t Little16(const unsigned char* bytes)
{
    return static_cast<size_t>(bytes[0] | bytes[1] << 8);
}

size_t Padded(size_t length)
{
    return (length + 3) / 4 * 4;
}

// Where an X connection ends, as the Xauthority file names it: the address
// family, the address (the local host's name for a local connection) and
// the display number in decimal.
struct XAuthAddress
{
    uint16_t family = 0;
    std::string address;
    std::string number;
};

constexpr uint16_t kFamilyInternet = 0;
constexpr uint16_t kFamilyInternet6 = 6;
constexpr uint16_t kFamilyLocal = 256;
constexpr uint16_t kFamilyWild = 65535;
constexpr char kCookieName[] = "MIT-MAGIC-COOKIE-1";
// An Xauthority file holds one short entry per display a user reached;
// more than this is no file of cookies.
constexpr size_t kXauthorityLimit = size_t(1) << 20;
constexpr size_t kCookieLimit = 1024;

std::string LocalHostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return name;
}

// The user's Xauthority file as the X library finds it: XAUTHORITY (even
// when empty), else .Xauthority in HOME; opened through the outside-file
// opener (a regular file only, links by its rule) and read without
// blocking, at most the size it had when opened (at most 1 MiB). A file
// that would make the read wait (/proc/kmsg, which also reports no size)
// gives no cookie instead of holding the check.
class XAuthority
{
public:
    XAuthority()
    {
        std::string path;
        if (const char* named = std::getenv("XAUTHORITY"))
            path = named;
        else if (const char* home = std::getenv("HOME"))
            path = std::string(home) + (std::strcmp(home, "/") == 0 ? ".Xauthority" : "/.Xauthority");
        if (path.empty())
            return;
        const COutsideFile file = COutsideFile::Open(path);
        const int flags = file.IsOpen() ? fcntl(file.Fd(), F_GETFL) : -1;
        if (flags < 0 || fcntl(file.Fd(), F_SETFL, flags | O_NONBLOCK) != 0)
            return;
        const off_t size = file.Status().st_size;
        m_file.resize(size > 0 ? std::min(static_cast<size_t>(size), kXauthorityLimit) : 0);
        const ssize_t got = m_file.empty() ? 0 : file.ReadAt(0, &m_file[0], m_file.size());
        m_file.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }

    // The MIT-MAGIC-COOKIE-1 for the display, chosen as the X library
    // chooses: the first entry of that kind whose family is "wild" or whose
    // family and address match, and whose display number is empty or
    // matches. Empty when there is none.
    std::string CookieFor(const XAuthAddress& wanted) const
    {
        // Each entry: the family, then the address, number, name and data,
        // each after its length (all big-endian, 16 bits).
        size_t at = 0;
        const auto big16 = [&](size_t* value)
        {
            if (m_file.size() - at < 2)
                return false;
            *value = static_cast<size_t>(static_cast<unsigned char>(m_file[at]) << 8 |
                                         static_cast<unsigned char>(m_file[at + 1]));
            at += 2;
            return true;
        };
        const auto counted = [&](std::string* out)
        {
            size_t length = 0;
            if (!big16(&length) || length > m_file.size() - at)
                return false;
            out->assign(m_file, at, length);
            at += length;
            return true;
        };
        size_t family = 0;
        std::string address, number, name, data;
        while (big16(&family) && counted(&address) && counted(&number) && counted(&name) && counted(&data))
        {
            const bool host = family == kFamilyWild || (family == wanted.family && address == wanted.address);
            const bool display = number.empty() || number == wanted.number;
            if (host && display && name == kCookieName && !data.empty() && data.size() <= kCookieLimit)
                return data;
        }
        return std::string();
    }

private:
    std::string m_file;
};

// The X connection set-up, little-endian, protocol 11.0, with the cookie
// when there is one.
std::string XSetupRequest(const std::string& cookie)
{
    const std::string name = cookie.empty() ? std::string() : std::string(kCookieName);
    std::string request = {'l', 0, 11, 0, 0, 0};
    for (const size_t length : {name.size(), cookie.size()})
    {
        request += static_cast<char>(length & 0xff);
        request += static_cast<char>(length >> 8);
    }
    request.append(2, '\0');
    request += name;
    request.append(Padded(name.size()) - name.size(), '\0');
    request += cookie;
    request.append(Padded(cookie.size()) - cookie.size(), '\0');
    return request;
}

// How a display server answered the check.
enum class Spoke
{
    Yes,     // a display
    Refused, // an X server that refused access
    Closed,  // closed before the first byte of an answer: a server resetting or not yet serving
    No,
};

// After the set-up, GetInputFocus (opcode 43, one 4-byte unit) as the X
// library's XSync sends it; the server goes on answering when its reply
// (type 1, sequence 1, 32 bytes with no extra length) comes. An event the
// server sends meanwhile (32 bytes, any other type but 0, an error) is
// passed over.
bool AnswersRoundTrip(int fd, Clock::time_point deadline)
{
    const unsigned char request[4] = {43, 0, 1, 0};
    if (!SendAll(fd, request, sizeof request, deadline))
        return false;
    unsigned char reply[32];
    do
    {
        if (ReceiveAll(fd, reply, sizeof reply, deadline) != Received::All)
            return false;
    } while (reply[0] > 1);
    const bool noExtra = reply[4] == 0 && reply[5] == 0 && reply[6] == 0 && reply[7] == 0;
    return reply[0] == 1 && Little16(reply + 2) == 1 && noExtra;
}

// Sends the set-up and reads the whole reply its header announces (at most
// 8 + 4 * 65535 bytes): a display only for a complete success that one
// round trip follows. A server that closes the connection before the first
// byte of its reply has not answered at all.
Spoke SpeaksX(int fd, const std::string& request, Clock::time_point deadline)
{
    std::vector<unsigned char> reply(8);
    if (!SendAll(fd, request.data(), request.size(), deadline))
        return PeerClosed(errno) ? Spoke::Closed : Spoke::No;
    size_t got = 0;
    const Received header = ReceiveAll(fd, reply.data(), 8, deadline, &got);
    if (header != Received::All)
        return header == Received::Closed && got == 0 ? Spoke::Closed : Spoke::No;
    XSetupReply answer = ParseXSetupReply(reply.data(), reply.size());
    if (answer == XSetupReply::Failed || answer == XSetupReply::Authenticate)
        return Spoke::Refused;
    if (answer == XSetupReply::Short)
    {
        reply.resize(8 + 4 * Little16(&reply[6]));
        if (ReceiveAll(fd, reply.data() + 8, reply.size() - 8, deadline) != Received::All)
            return Spoke::No;
        answer = ParseXSetupReply(reply.data(), reply.size());
    }
    return answer == XSetupReply::Success && AnswersRoundTrip(fd, deadline) ? Spoke::Yes : Spoke::No;
}

// wl_display.sync with a new callback object 2; a Wayland compositor
// answers with the callback's "done" (object 2, opcode 0, 12 bytes) or, for
// a compositor that lists the deletion first, the display's "delete_id"
// (object 1, opcode 1) of object 2. The whole event is read.
Spoke SpeaksWayland(int fd, Clock::time_point deadline)
{
    const uint32_t request[3] = {1, 12u << 16, 2};
    uint32_t answer[3] = {};
    if (!SendAll(fd, request, sizeof request, deadline) ||
        ReceiveAll(fd, reinterpret_cast<unsigned char*>(answer), sizeof answer, deadline) != Received::All)
        return Spoke::No;
    const bool done = answer[0] == 2 && answer[1] == 12u << 16;
    const bool deleted = answer[0] == 1 && answer[1] == (12u << 16 | 1) && answer[2] == 2;
    return done || deleted ? Spoke::Yes : Spoke::No;
}

// What asking one display server gave: whether it is a display (with the
// check's connection to it, kept open, or -1 where none is kept), whether
// an X server refused access, and whether a server is there that has not
// answered yet (it closed the connection before any answer, or its socket
// file refused the connection).
struct ServerAnswer
{
    bool found = false;
    bool refused = false;
    bool notYet = false;
    int connection = -1;

    // The answer of two ways to the same server, this one asked first.
    ServerAnswer Or(const ServerAnswer& later) const
    {
        ServerAnswer both = found ? *this : later;
        both.refused = refused || later.refused;
        both.notYet = notYet || later.notYet;
        return both;
    }
};

// The answer for a connected descriptor: kept open for a display, closed
// otherwise.
ServerAnswer Answer(int fd, Spoke spoke)
{
    ServerAnswer answer;
    answer.found = spoke == Spoke::Yes;
    answer.refused = spoke == Spoke::Refused;
    answer.notYet = spoke == Spoke::Closed;
    if (answer.found)
        answer.connection = fd;
    else
        close(fd);
    return answer;
}

using Handshake = std::function<Spoke(int fd, Clock::time_point deadline)>;

ServerAnswer AnswersUnix(const std::string& path, bool abstract, const Handshake& handshake,
                         Clock::time_point deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof(address.sun_path))
        return {};
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    const int fd =
        ConnectBefore(AF_UNIX, SOCK_STREAM, 0, reinterpret_cast<const sockaddr*>(&address), length, deadline);
    if (fd < 0)
    {
        // A socket file that refuses: its server is starting, or gone.
        ServerAnswer none;
        none.notYet = !abstract && errno == ECONNREFUSED;
        return none;
    }
    return Answer(fd, handshake(fd, deadline));
}

// The Xauthority address of a TCP connection as the X library names it: the
// local host for 127.0.0.1 and ::1 (a v4-mapped address counts as IPv4),
// else the peer's address itself.
XAuthAddress TcpAuthAddress(const sockaddr* peer, const std::string& number)
{
    XAuthAddress where;
    where.number = number;
    const unsigned char* bytes = nullptr;
    if (peer->sa_family == AF_INET6)
    {
        const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr;
        if (!IN6_IS_ADDR_V4MAPPED(&address))
        {
            where.family = IN6_IS_ADDR_LOOPBACK(&address) ? kFamilyLocal : kFamilyInternet6;
            where.address.assign(reinterpret_cast<const char*>(&address), sizeof address);
        }
        else
            bytes = reinterpret_cast<const unsigned char*>(&address) + 12;
    }
    else
        bytes = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(peer)->sin_addr);
    if (bytes)
    {
        const bool loopback = bytes[0] == 127 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1;
        where.family = loopback ? kFamilyLocal : kFamilyInternet;
        where.address.assign(reinterpret_cast<const char*>(bytes), 4);
    }
    if (where.family == kFamilyLocal)
        where.address = LocalHostName();
    return where;
}

// An X server on TCP `port` of a loopback host name or address.
ServerAnswer AnswersLoopback(const std::string& host, int port, const std::string& number,
                             const XAuthority& authority, Clock::time_point deadline)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0)
        return {};
    ServerAnswer answered;
    for (addrinfo* entry = list; entry && !answered.found; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET && entry->ai_family != AF_INET6)
            continue;
        const int fd = ConnectBefore(entry->ai_family, entry->ai_socktype, entry->ai_protocol, entry->ai_addr,
                                     entry->ai_addrlen, deadline);
        if (fd < 0)
            continue;
        const std::string cookie = authority.CookieFor(TcpAuthAddress(entry->ai_addr, number));
        answered = answered.Or(Answer(fd, SpeaksX(fd, XSetupRequest(cookie), deadline)));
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

// Asks a local X socket with the cookie for display `number`.
ServerAnswer AnswersLocalX(const std::string& path, bool abstract, const std::string& number,
                           const XAuthority& authority, Clock::time_point deadline)
{
    const std::string request = XSetupRequest(authority.CookieFor({kFamilyLocal, LocalHostName(), number}));
    return AnswersUnix(
        path, abstract, [&](int fd, Clock::time_point until) { return SpeaksX(fd, request, until); },
        deadline);
}

// Asks the X display once.
ServerAnswer AskX11Display(const std::string& display, Clock::time_point deadline)
{
    if (display.empty())
        return {};
    if (display[0] == '/') // a socket path is display 0 to the X library
        return AnswersLocalX(display, false, "0", XAuthority(), deadline);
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
        return {};
    std::string number = host.substr(colon + 1, host.find('.', colon) - colon - 1);
    host.erase(colon);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5)
        return {};
    number = std::to_string(std::atoi(number.c_str()));
    if (host.size() > 1 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (protocol == "unix" || (protocol.empty() && (host.empty() || host == "unix")))
    {
        const XAuthority authority;
        const std::string path = "/tmp/.X11-unix/X" + number;
        const ServerAnswer abstractSocket = AnswersLocalX(path, true, number, authority, deadline);
        if (abstractSocket.found)
            return abstractSocket;
        return abstractSocket.Or(AnswersLocalX(path, false, number, authority, deadline));
    }
    if (!IsLoopbackHost(host))
    {
        ServerAnswer elsewhere; // another host: Qt's own connection decides
        elsewhere.found = true;
        return elsewhere;
    }
    return AnswersLoopback(host, 6000 + std::atoi(number.c_str()), number, XAuthority(), deadline);
}

// An X server that resets when its last client leaves (as xvfb-run's does)
// closes the connections that arrive during the reset before it answers
// their set-up, and a server still starting refuses them on its socket
// file: such a display is asked again until the deadline, after a pause
// that doubles each time up to kLongestPause. A reset takes a tenth of a
// second on an idle machine and more than a second on a busy one (the
// server compiles its keyboard map again). An answer (a display, a
// refusal, anything else a server said) and a display with no server are
// final.
constexpr std::chrono::milliseconds kFirstPause{10};
constexpr std::chrono::milliseconds kLongestPause{100};

ServerAnswer X11DisplayAnswers(const std::string& display, Clock::time_point deadline)
{
    std::chrono::milliseconds pause = kFirstPause;
    for (;;)
    {
        const ServerAnswer answer = AskX11Display(display, deadline);
        if (answer.found || answer.refused || !answer.notYet || RemainingMs(deadline) == 0)
            return answer;
        PauseBefore(pause, deadline);
        pause = std::min(pause * 2, kLongestPause);
    }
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

ServerAnswer WaylandSocketAnswers(Clock::time_point deadline)
{
    const std::string path = WaylandSocketPath();
    return path.empty() ? ServerAnswer() : AnswersUnix(path, false, SpeaksWayland, deadline);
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

// Asks the display servers in turn; the first that is a display ends the
// query, and its connection goes to the result.
struct DisplayQuery
{
    std::string x11Display;
    std::vector<std::string> pluginFolders;
    bool refused = false;
    int connection = -1;

    bool Take(const ServerAnswer& answer)
    {
        refused = refused || answer.refused;
        connection = answer.connection;
        return answer.found;
    }
    bool X11()
    {
        return HasPlatformPlugin(pluginFolders, false) &&
               Take(X11DisplayAnswers(x11Display, Clock::now() + kServerTimeLimit));
    }
    bool Wayland()
    {
        return HasPlatformPlugin(pluginFolders, true) &&
               Take(WaylandSocketAnswers(Clock::now() + kServerTimeLimit));
    }

    bool PlatformAnswers(const std::string& platform)
    {
        if (platform == "xcb")
            return X11();
        if (platform.compare(0, 7, "wayland") == 0)
            return Wayland();
        return !platform.empty();
    }
    bool AnyAnswers(const std::string& platforms)
    {
        if (platforms.empty())
            return X11() || Wayland();
        size_t start = 0;
        while (start <= platforms.size())
        {
            size_t end = platforms.find(';', start);
            if (end == std::string::npos)
                end = platforms.size();
            const std::string entry = platforms.substr(start, end - start);
            if (PlatformAnswers(entry.substr(0, entry.find(':'))))
                return true;
            start = end + 1;
        }
        return false;
    }
};

void Replace(std::string& text, const std::string& marker, const std::string& value)
{
    const size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
}

} // namespace

XSetupReply ParseXSetupReply(const unsigned char* bytes, size_t size)
{
    if (size < 8)
        return XSetupReply::Short;
    switch (bytes[0])
    {
    case 0:
        return XSetupReply::Failed;
    case 2:
        return XSetupReply::Authenticate;
    case 1:
        break;
    default:
        return XSetupReply::Invalid;
    }
    if (Little16(bytes + 2) != 11)
        return XSetupReply::Invalid;
    const size_t total = 8 + 4 * Little16(bytes + 6);
    if (size < total)
        return XSetupReply::Short;
    if (size > total || total < 40)
        return XSetupReply::Invalid;
    // The fixed part (32 bytes after the header), the vendor (padded), the
    // pixmap formats (8 bytes each), then each screen (40 bytes) with its
    // depths (8 bytes) and their visuals (24 bytes): exactly the total.
    const size_t screens = bytes[28];
    if (screens == 0)
        return XSetupReply::Invalid;
    size_t at = 40 + Padded(Little16(bytes + 24)) + 8 * size_t(bytes[29]);
    for (size_t screen = 0; screen < screens; ++screen)
    {
        if (at + 40 > total)
            return XSetupReply::Invalid;
        const size_t depths = bytes[at + 39];
        at += 40;
        for (size_t depth = 0; depth < depths; ++depth)
        {
            if (at + 8 > total)
                return XSetupReply::Invalid;
            at += 8 + 24 * Little16(bytes + at + 2);
        }
    }
    return at == total ? XSetupReply::Success : XSetupReply::Invalid;
}

CheckedDisplay::CheckedDisplay(DisplayState state, int connection, std::string display)
    : m_state(state), m_connection(connection), m_display(std::move(display))
{
}

CheckedDisplay::~CheckedDisplay()
{
    Close();
}

CheckedDisplay::CheckedDisplay(CheckedDisplay&& other) noexcept
    : m_state(other.m_state), m_connection(std::exchange(other.m_connection, -1)),
      m_display(std::move(other.m_display))
{
}

CheckedDisplay& CheckedDisplay::operator=(CheckedDisplay&& other) noexcept
{
    if (this != &other)
    {
        Close();
        m_state = other.m_state;
        m_connection = std::exchange(other.m_connection, -1);
        m_display = std::move(other.m_display);
    }
    return *this;
}

void CheckedDisplay::Close()
{
    if (m_connection >= 0)
        close(m_connection);
    m_connection = -1;
}

CheckedDisplay CheckDisplay(int argc, const char* const* argv)
{
    DisplayQuery query;
    query.pluginFolders = PlatformPluginFolders(argc, argv);
    query.x11Display = OptionValue(argc, argv, "-display");
    if (query.x11Display.empty())
        query.x11Display = Environment("DISPLAY");
    std::string platforms = OptionValue(argc, argv, "-platform");
    if (platforms.empty())
        platforms = Environment("QT_QPA_PLATFORM");
    if (query.AnyAnswers(platforms))
        return CheckedDisplay(DisplayState::Found, query.connection, query.x11Display);
    return CheckedDisplay(query.refused ? DisplayState::Refused : DisplayState::Missing, -1,
                          query.x11Display);
}

bool CanOpenDisplay(int argc, const char* const* argv)
{
    return static_cast<bool>(CheckDisplay(argc, argv));
}

const char kDisplayRefusedSentence[] = QT_TRANSLATE_NOOP(
    "QObject", "%1: the display %2 refused access; set XAUTHORITY to the file that holds its cookie");

std::string NoDisplayLine(const CheckedDisplay& checked, const std::string& sentence,
                          const std::string& refusedPattern)
{
    if (checked.State() != DisplayState::Refused)
        return sentence;
    std::string line = refusedPattern;
    Replace(line, "%1", sentence.substr(0, sentence.find(": ")));
    Replace(line, "%2", checked.Display());
    return line;
}

CheckedDisplay RequireDisplay(int argc, const char* const* argv, const char* sentence)
{
    CheckedDisplay checked = CheckDisplay(argc, argv);
    if (!checked)
    {
        WriteTerminalLine(TerminalStream::Error, CTerminalLine() << NoDisplayLine(checked, sentence));
    }
    return checked;
}
