// Test helper: sockets standing in for display servers, for the display
// check before a widget application (platform/app/DisplayCheck.h): X and
// Wayland servers that answer, one that wants a cookie, and sockets that
// hold or fool a client (a full backlog, a connection taken and never
// answered, an answer cut short, closed, refused or no server's at all),
// and servers that close their first connections before any answer, as an
// X server does during its reset.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

namespace vxtest
{

// How a test server treats the connections it takes.
enum class DisplayAnswer
{
    None,            // never accepts: the backlog holds every connection of the test
    Hang,            // accepts and never answers
    X,               // answers the X connection set-up with a complete "success", then GetInputFocus
    XSetupOnly,      // a complete "success", then nothing: no request is answered
    XHeaderOnly,     // sends the 8-byte header of a success announcing more, then nothing
    XClose,          // reads the set-up and closes the connection
    XLargest,        // a success of the largest length, with every count at its largest
    XFailed,         // answers "failed" (as a server that wants a cookie)
    XAuthenticate,   // answers "authenticate"
    XCookie,         // as X for the cookie of SetCookie, "failed" for any other set-up
    Garbage,         // answers with text that is no X answer
    Wayland,         // answers a Wayland round trip
    WaylandHeadOnly, // sends the first 8 bytes of the round trip's event, then nothing
};

// Little-endian bytes, appended.
inline void AppendLittle(std::string& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xff);
}

// A complete, consistent "success" answer to the X connection set-up
// (little-endian): vendor "VX", one pixmap format, one 640x480 screen with
// one depth of one TrueColor visual.
inline std::string XSetupSuccess()
{
    std::string body;
    for (uint32_t value : {0u, 0x00400000u, 0x001fffffu, 256u})
        AppendLittle(body, value, 4); // release, resource base and mask, motion buffer
    AppendLittle(body, 2, 2);         // vendor length
    AppendLittle(body, 0xffff, 2);    // maximum request length
    body += std::string("\x01\x01\x00\x00\x20\x20\x08\xff", 8); // screens, formats, orders, units, keycodes
    body.append(4, '\0');
    body += "VX";
    body.append(2, '\0');
    body += std::string("\x18\x20\x20\0\0\0\0\0", 8); // depth 24, 32 bits a pixel, pad 32
    for (uint32_t value : {0x100u, 0x20u, 0xffffffu, 0u, 0u})
        AppendLittle(body, value, 4); // root, colormap, white, black, input masks
    for (uint32_t value : {640u, 480u, 169u, 127u, 1u, 1u})
        AppendLittle(body, value, 2);                   // size in pixels and millimetres, installed maps
    AppendLittle(body, 0x21, 4);                        // root visual
    body += std::string("\x00\x00\x18\x01", 4);         // backing stores, save unders, root depth, depths
    body += std::string("\x18\x00\x01\x00\0\0\0\0", 8); // depth 24 with one visual
    AppendLittle(body, 0x21, 4);
    body += std::string("\x04\x08", 2); // TrueColor, 8 bits an RGB value
    AppendLittle(body, 256, 2);
    for (uint32_t mask : {0xff0000u, 0xff00u, 0xffu, 0u})
        AppendLittle(body, mask, 4);
    std::string reply("\x01\x00\x0b\x00\x00\x00", 6);
    AppendLittle(reply, static_cast<uint32_t>(body.size() / 4), 2);
    return reply + body;
}

// One entry of an Xauthority file (lengths and the family big-endian).
inline std::string XauthorityEntry(uint16_t family, const std::string& address, const std::string& number,
                                   const std::string& name, const std::string& data)
{
    std::string entry;
    const auto big16 = [&](size_t value)
    {
        entry += static_cast<char>(value >> 8 & 0xff);
        entry += static_cast<char>(value & 0xff);
    };
    big16(family);
    for (const std::string* field : {&address, &number, &name, &data})
    {
        big16(field->size());
        entry += *field;
    }
    return entry;
}

// A listening socket standing in for a display server (X or Wayland),
// closed with the object; a thread answers what connects as `answer` says.
class DisplayServer
{
public:
    explicit DisplayServer(DisplayAnswer answer = DisplayAnswer::None) : m_answer(answer) {}
    // The cookie an XCookie server lets in; set before listening.
    void SetCookie(const std::string& cookie) { m_cookie = cookie; }
    // How the first `count` connections end before any answer, as an X
    // server resetting after its last client left ends them: `unread`
    // closes each with the client's set-up unread (the client reads a
    // reset connection), else after reading it (the client reads the end).
    // Later connections are answered as `answer` says. Set before listening.
    void CloseFirst(int count, bool unread)
    {
        m_closeFirst = count;
        m_closeUnread = unread;
    }
    // How many connections the server has taken so far.
    int Taken() const { return m_takenCount; }
    ~DisplayServer()
    {
        if (m_thread.joinable())
        {
            const char stop = 0;
            (void)!write(m_stop[1], &stop, 1);
            m_thread.join();
        }
        for (int held : m_held)
            close(held);
        for (int end : m_stop)
            if (end >= 0)
                close(end);
        if (fd >= 0)
            close(fd);
    }
    bool ListenUnix(const std::string& path, bool abstract, int backlog = SOMAXCONN)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        std::memcpy(address.sun_path + offset, path.data(), path.size());
        fd = socket(AF_UNIX, SOCK_STREAM, 0);
        const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                                        path.size() + (abstract ? 0 : 1));
        m_address.assign(reinterpret_cast<const char*>(&address), length);
        return bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, backlog) == 0 &&
               Serve();
    }
    bool ListenLoopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fd = socket(AF_INET, SOCK_STREAM, 0);
        return bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               listen(fd, SOMAXCONN) == 0 && Serve();
    }
    // Connects to the Unix socket until its backlog is full (a server that
    // another user stalled).
    bool FillBacklog()
    {
        for (int i = 0; i < 4096; ++i)
        {
            const int client = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (connect(client, reinterpret_cast<const sockaddr*>(m_address.data()),
                        static_cast<socklen_t>(m_address.size())) != 0)
            {
                const bool full = errno == EAGAIN;
                close(client);
                return full;
            }
            m_held.push_back(client);
        }
        return false;
    }
    // Whether a connection the server took is still open (the client has
    // not closed it): asked after the client's exchange is over.
    bool HasOpenClient() const { return OpenClients(0) > 0; }
    // Waits until every connection the server took is closed by its client.
    bool WaitUntilNoClient() const { return OpenClients(-1) == 0; }
    int fd = -1;

private:
    bool Serve()
    {
        if (m_answer == DisplayAnswer::None)
            return true;
        if (pipe(m_stop) != 0)
            return false;
        m_thread = std::thread([this] { Run(); });
        return true;
    }
    void Run()
    {
        for (;;)
        {
            pollfd entries[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(entries, 2, -1) < 0 || entries[1].revents)
                break;
            const int client = accept(fd, nullptr, nullptr);
            if (client < 0)
                continue;
            if (m_takenCount++ < m_closeFirst)
            {
                std::string unused;
                pollfd request[2] = {{client, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
                if (m_closeUnread)
                    (void)poll(request, 2, -1); // the set-up has come, or the test ends
                else
                    (void)ReadRequest(client, &unused);
                close(client);
                continue;
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_taken.push_back(client);
            }
            std::string cookie;
            if (m_answer == DisplayAnswer::Hang || !ReadRequest(client, &cookie))
                continue;
            const std::string reply = Reply(cookie);
            (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            if (m_answer == DisplayAnswer::XClose)
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                close(client);
                m_taken.pop_back();
            }
            else if (reply == XSetupSuccess() && m_answer != DisplayAnswer::XSetupOnly &&
                     !AnswerInputFocus(client))
                break;
        }
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (int client : m_taken)
            close(client);
        m_taken.clear();
    }
    // How many taken connections are still open after waiting up to
    // timeoutMs (-1: until each is closed) for their clients to close them.
    int OpenClients(int timeoutMs) const
    {
        std::vector<int> clients;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            clients = m_taken;
        }
        int open = 0;
        for (int client : clients)
        {
            bool closed = false;
            pollfd entry{client, POLLIN, 0};
            while (!closed && poll(&entry, 1, timeoutMs) > 0)
            {
                char byte;
                const ssize_t got = recv(client, &byte, 1, MSG_DONTWAIT);
                closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
            }
            open += closed ? 0 : 1;
        }
        return open;
    }
    // Reads the client's first request, GetInputFocus (4 bytes, as the
    // display check sends it), and sends its reply: sequence 1, focus on
    // the root window. False when asked to stop meanwhile.
    bool AnswerInputFocus(int client)
    {
        unsigned char request[4];
        size_t got = 0;
        while (got < sizeof request)
        {
            pollfd entries[2] = {{client, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(entries, 2, -1) < 0 || entries[1].revents)
                return false;
            const ssize_t n = recv(client, request + got, sizeof request - got, 0);
            if (n <= 0)
                return true; // the client went away
            got += static_cast<size_t>(n);
        }
        if (request[0] != 43)
            return true;
        std::string reply("\x01\x01\x01\x00\x00\x00\x00\x00", 8);
        AppendLittle(reply, 0x100, 4);
        reply.append(20, '\0');
        (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        return true;
    }
    // Reads the 12 bytes both set-ups begin with; for an X answer, the
    // authorisation name and data after them, and the cookie when it is one.
    bool ReadRequest(int client, std::string* cookie)
    {
        unsigned char head[12];
        if (recv(client, head, sizeof head, MSG_WAITALL) != 12)
            return false;
        if (m_answer == DisplayAnswer::Wayland || m_answer == DisplayAnswer::WaylandHeadOnly ||
            m_answer == DisplayAnswer::Garbage)
            return true;
        const size_t name = head[6] | head[7] << 8;
        const size_t data = head[8] | head[9] << 8;
        std::string rest((name + 3) / 4 * 4 + (data + 3) / 4 * 4, '\0');
        if (!rest.empty() && recv(client, &rest[0], rest.size(), MSG_WAITALL) != ssize_t(rest.size()))
            return false;
        if (rest.compare(0, name, "MIT-MAGIC-COOKIE-1") == 0 && name == 18)
            *cookie = rest.substr((name + 3) / 4 * 4, data);
        return true;
    }
    std::string Reply(const std::string& cookie) const
    {
        const std::string failed("\x00\x04\x0b\x00\x00\x00\x02\x00nope\x00\x00\x00\x00", 16);
        switch (m_answer)
        {
        case DisplayAnswer::X:
        case DisplayAnswer::XSetupOnly:
            return XSetupSuccess();
        case DisplayAnswer::XHeaderOnly:
            return XSetupSuccess().substr(0, 8);
        case DisplayAnswer::XClose:
            return std::string();
        case DisplayAnswer::XLargest:
        {
            std::string reply("\x01\x00\x0b\x00\x00\x00\xff\xff", 8);
            reply.append(16, '\0');
            reply += std::string("\xff\xff\xff\xff\xff\xff", 6); // vendor, request length, screens, formats
            reply.resize(8 + 4 * 0xffff, '\xff');
            return reply;
        }
        case DisplayAnswer::XFailed:
            return failed;
        case DisplayAnswer::XAuthenticate:
            return std::string("\x02\x00\x00\x00\x00\x00\x02\x00more\x00\x00\x00\x00", 16);
        case DisplayAnswer::XCookie:
            return !m_cookie.empty() && cookie == m_cookie ? XSetupSuccess() : failed;
        case DisplayAnswer::Garbage:
            return "HTTP/1.1 400 Bad Request\r\n\r\n";
        default:
        {
            const uint32_t done[3] = {2, 12u << 16, 1};
            const std::string event(reinterpret_cast<const char*>(done), sizeof done);
            return m_answer == DisplayAnswer::WaylandHeadOnly ? event.substr(0, 8) : event;
        }
        }
    }

    DisplayAnswer m_answer;
    std::string m_cookie;
    int m_closeFirst = 0;
    bool m_closeUnread = false;
    std::atomic<int> m_takenCount{0};
    std::string m_address;
    std::vector<int> m_held;
    mutable std::mutex m_mutex;
    std::vector<int> m_taken; // the connections the thread took
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace vxtest
