// Serial reader over a pty, side by side with a plain read loop on the
// same kind of line: throughput of the same bytes, and the CPU an open,
// idle port costs.
//
//   build/bench/didir_serial_bench [megabytes]
#include "didir/devices/COMPort.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

size_t g_plainReads = 0;
bool g_sameLineSettings = false;
size_t g_packets = 0;

struct Pty
{
    int master = -1, slave = -1;
    char name[256] = {};
    Pty()
    {
        termios raw{};
        cfmakeraw(&raw);
        openpty(&master, &slave, name, &raw, nullptr);
    }
    ~Pty()
    {
        close(master);
        close(slave);
    }
};

void Feed(int fd, size_t total)
{
    std::vector<uint8_t> chunk(4096, 0x5A);
    size_t sent = 0;
    while (sent < total)
    {
        const ssize_t n = write(fd, chunk.data(), std::min(chunk.size(), total - sent));
        if (n > 0)
            sent += size_t(n);
    }
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PlainLoop(size_t total)
{
    Pty pty;
    const int fd = open(pty.name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (g_sameLineSettings)
    {
        // The line settings the port puts on an opened line.
        termios attributes{};
        tcgetattr(fd, &attributes);
        attributes.c_iflag = INPCK | IXANY;
        attributes.c_oflag = 0;
        attributes.c_cflag = CS8 | CREAD | CLOCAL;
        attributes.c_lflag = NOFLSH;
        attributes.c_cc[VMIN] = 0;
        attributes.c_cc[VTIME] = 50;
        cfsetispeed(&attributes, B9600);
        cfsetospeed(&attributes, B9600);
        tcsetattr(fd, TCSAFLUSH, &attributes);
    }
    std::vector<uint8_t> buffer(2048);
    const auto start = std::chrono::steady_clock::now();
    std::thread writer(Feed, pty.master, total);
    size_t got = 0;
    while (got < total)
    {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 100);
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n > 0)
        {
            got += size_t(n);
            ++g_plainReads;
        }
    }
    const double seconds = Seconds(start);
    writer.join();
    close(fd);
    return double(total) / seconds / 1e6;
}

double ThreadedPort(size_t total)
{
    Pty pty;
    CThreadedCOMPort port;
    if (port.Open(pty.name) != 0)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread writer(Feed, pty.master, total);
    size_t got = 0;
    ipc::EventPollHandle* handles[] = {port.GetReadEvent()};
    while (got < total)
    {
        ipc::CThreadBase::WaitForEvents(handles, 1, 100);
        while (CVXIOPacket* packet = port.CThreadedPort::Read())
        {
            got += size_t(packet->GetPayloadLength());
            ++g_packets;
            delete packet;
        }
    }
    const double seconds = Seconds(start);
    writer.join();
    port.Close();
    return double(total) / seconds / 1e6;
}

double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1e3 + usage.ru_utime.tv_usec / 1e3 + usage.ru_stime.tv_sec * 1e3 +
           usage.ru_stime.tv_usec / 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    const size_t megabytes = argc > 1 ? size_t(std::atoi(argv[1])) : 64;
    const size_t total = megabytes * 1000 * 1000;
    double plain = 0, plainSame = 0, threaded = 0;
    for (int round = 0; round < 5; ++round)
    {
        g_sameLineSettings = false;
        plain = std::max(plain, PlainLoop(total));
        g_sameLineSettings = true;
        plainSame = std::max(plainSame, PlainLoop(total));
        threaded = std::max(threaded, ThreadedPort(total));
    }
    std::printf("throughput over a pty, %zu MB, best of 5\n", megabytes);
    std::printf("  plain read loop, raw line          %8.1f MB/s\n", plain);
    std::printf("  plain read loop, the port's line   %8.1f MB/s\n", plainSame);
    std::printf("  CThreadedCOMPort                   %8.1f MB/s  (%.2fx raw, %.2fx same line)\n", threaded,
                threaded / plain, threaded / plainSame);
    std::printf("  bytes per read: plain %.0f, port %.0f\n", 10.0 * double(total) / double(g_plainReads),
                5.0 * double(total) / double(g_packets));

    Pty pty;
    CThreadedCOMPort port;
    port.Open(pty.name);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double before = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double used = CpuMs() - before;
    std::printf("idle open port: %.1f ms CPU in %.1f s (%.3f%%)\n", used, Seconds(start),
                used / (Seconds(start) * 10.0));
    port.Close();
    return 0;
}
