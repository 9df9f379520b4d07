// Serial reader over a pty, side by side with a plain read loop on the
// same kind of line: throughput of the same bytes, the CPU time and context
// switches they cost, and the CPU an open, idle port costs.
//
//   build/bench/didir_serial_bench [megabytes] [rounds]
#include "didir/devices/COMPort.h"

#include <algorithm>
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

// Reads that returned bytes, summed over both plain sides and every round. Divides the byte total
// for the bytes-per-read figure.
size_t g_plainReads = 0;
// Set by RunPlainRaw and RunPlainSame just before PlainLoop, because Side::Measure takes only a
// function of size_t and leaves no other way to pass the choice.
bool g_sameLineSettings = false;
// Packets taken from the threaded port, summed over every round.
size_t g_packets = 0;

// Opens a pty pair already in raw mode. Both sides open the slave again by its name, and the
// destructor closes both ends.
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

// Runs on its own thread and writes `total` bytes of 0x5A in chunks of at most 4096. Short writes
// or failed writes are retried until the sum reaches `total`.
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
    // Opened a second time, nonblocking, so each read returns at once with whatever the slave
    // holds.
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
        // The poll result is not checked. After at most 100 ms the read tries anyway, and an empty
        // read returns -1 and counts nothing.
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
    // Decimal megabytes per second: 64,000,000 bytes in 0.5 s gives 128.0.
    return double(total) / seconds / 1e6;
}

double ThreadedPort(size_t total)
{
    Pty pty;
    CThreadedCOMPort port;
    // A port that fails to open reports 0 MB/s for the round.
    if (port.Open(pty.name) != 0)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread writer(Feed, pty.master, total);
    size_t got = 0;
    ipc::EventPollHandle* handles[] = {port.GetReadEvent()};
    while (got < total)
    {
        ipc::CThreadBase::WaitForEvents(handles, 1, 100);
        // Drains every queued packet through the CThreadedPort version of Read until it returns
        // null. Each packet is deleted here by the consumer.
        while (CVXIOPacket* packet = port.CThreadedPort::Read())
        {
            // GetPayloadLength leaves out the leading report-id byte, so only line bytes are
            // counted.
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

long ContextSwitches()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// One side's figures over the rounds: throughput, and what the whole
// process (the feeding thread included, the same on every side) spent per
// megabyte in CPU time and context switches.
struct Side
{
    std::vector<double> mbps, cpuPerMb, switchesPerMb;
    void Measure(double (*run)(size_t), size_t total)
    {
        const double cpu = CpuMs();
        const long switches = ContextSwitches();
        mbps.push_back(run(total));
        const double mb = double(total) / 1e6;
        // Example: 320 ms of CPU over 64 MB gives 5.0 ms CPU/MB.
        cpuPerMb.push_back((CpuMs() - cpu) / mb);
        switchesPerMb.push_back(double(ContextSwitches() - switches) / mb);
    }
};

double Median(std::vector<double> v)
{
    // Takes the vector by value, so sorting leaves the caller's round order alone. Example:
    // {7,1,5,3} sorts to {1,3,5,7}, and the median is (3+5)/2 = 4.
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Best(const std::vector<double>& v)
{
    // Highest throughput of the rounds. main keeps rounds at least 1, so the vector is never empty
    // here.
    return *std::max_element(v.begin(), v.end());
}

void Print(const char* name, const Side& side)
{
    std::printf("  %-32s %7.1f %7.1f MB/s  %6.2f ms CPU/MB  %6.0f switches/MB\n", name, Best(side.mbps),
                Median(side.mbps), Median(side.cpuPerMb), Median(side.switchesPerMb));
}

double RunPlainRaw(size_t total)
{
    g_sameLineSettings = false;
    return PlainLoop(total);
}

double RunPlainSame(size_t total)
{
    g_sameLineSettings = true;
    return PlainLoop(total);
}

} // namespace

int main(int argc, char** argv)
{
    // A non-numeric argument reads as 0 megabytes.
    const size_t megabytes = argc > 1 ? size_t(std::atoi(argv[1])) : 64;
    // Clamped to at least 1, so Best and Median always get at least one value.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Decimal megabytes: 64 gives 64,000,000 bytes.
    const size_t total = megabytes * 1000 * 1000;
    Side plain, plainSame, threaded;
    for (int round = 0; round < rounds; ++round)
    {
        // The three sides alternate within each round, so changes in machine load over the run
        // fall on all of them alike.
        plain.Measure(RunPlainRaw, total);
        plainSame.Measure(RunPlainSame, total);
        threaded.Measure(ThreadedPort, total);
    }
    std::printf("throughput over a pty, %zu MB, %d rounds side by side: best, median; medians per MB\n",
                megabytes, rounds);
    Print("plain read loop, raw line", plain);
    Print("plain read loop, the port's line", plainSame);
    Print("CThreadedCOMPort", threaded);
    std::printf("  CThreadedCOMPort against the plain loop: best %.2fx raw, %.2fx same line; "
                "median %.2fx raw, %.2fx same line\n",
                Best(threaded.mbps) / Best(plain.mbps), Best(threaded.mbps) / Best(plainSame.mbps),
                Median(threaded.mbps) / Median(plain.mbps), Median(threaded.mbps) / Median(plainSame.mbps));
    // g_plainReads covers both plain sides, hence twice the bytes. Example: 64 MB and 5 rounds
    // give 640,000,000 bytes over the plain reads.
    std::printf("  bytes per read: plain %.0f, port %.0f\n",
                2.0 * rounds * double(total) / double(g_plainReads),
                rounds * double(total) / double(g_packets));

    // A fresh pty that nobody writes to, so the port sits idle.
    Pty pty;
    CThreadedCOMPort port;
    port.Open(pty.name);
    // The 200 ms wait keeps the port's start-up work out of the measured window.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double before = CpuMs();
    const long switches = ContextSwitches();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double used = CpuMs() - before;
    std::printf("idle open port: %.1f ms CPU in %.1f s (%.3f%%), %ld context switches\n", used,
                Seconds(start), used / (Seconds(start) * 10.0), ContextSwitches() - switches);
    port.Close();
    return 0;
}
