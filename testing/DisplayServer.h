// Test helper: sockets standing in for display servers, for the display
// check before a widget application (platform/app/DisplayCheck.h): X and
// Wayland servers that answer, and sockets that hold a client (a full
// backlog, a connection taken and never answered, an answer no server gives).
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace vxtest
{

// How a test server treats the connections it takes.
enum class DisplayAnswer
{
    None,    // never accepts: the backlog holds every connection of the test
    Hang,    // accepts and never answers
    X,       // answers the X connection set-up with "success"
    XCookie, // answers it with "failed" (no cookie was given)
    Garbage, // answers with text that is no X answer
    Wayland, // answers a Wayland round trip
};

// A listening socket standing in for a display server (X or Wayland),
// closed with the object; a thread answers what connects as `answer` says.
class DisplayServer
{
public:
    explicit DisplayServer(DisplayAnswer answer = DisplayAnswer::None) : m_answer(answer) {}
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
        std::vector<int> taken;
        for (;;)
        {
            pollfd entries[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(entries, 2, -1) < 0 || entries[1].revents)
                break;
            const int client = accept(fd, nullptr, nullptr);
            if (client < 0)
                continue;
            taken.push_back(client);
            char request[12];
            if (m_answer == DisplayAnswer::Hang || recv(client, request, sizeof request, MSG_WAITALL) != 12)
                continue;
            std::string reply;
            switch (m_answer)
            {
            case DisplayAnswer::X:
                reply.assign("\x01\x00\x0b\x00\x00\x00\x00\x00", 8);
                break;
            case DisplayAnswer::XCookie:
                reply.assign("\x00\x04\x0b\x00\x00\x00\x02\x00nope\x00\x00\x00\x00", 16);
                break;
            case DisplayAnswer::Garbage:
                reply = "HTTP/1.1 400 Bad Request\r\n\r\n";
                break;
            default:
            {
                const uint32_t done[3] = {2, 12u << 16, 1};
                reply.assign(reinterpret_cast<const char*>(done), sizeof done);
            }
            }
            (void)!send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        for (int client : taken)
            close(client);
    }

    DisplayAnswer m_answer;
    std::string m_address;
    std::vector<int> m_held;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

} // namespace vxtest
