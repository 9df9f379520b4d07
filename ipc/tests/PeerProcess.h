// Runs tools/ipc-peer.py (the independent protocol peer) as a child process
// and reads its JSON event lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace ipctest
{

// Uses the directory named by the environment variable, or the current directory when it is unset.
// It returns an empty string when the script is not readable, which callers can test to skip.
inline std::string PeerScriptPath()
{
    const char* source = getenv("VX_SOURCE_DIR");
    const std::string path = std::string(source ? source : ".") + "/tools/ipc-peer.py";
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

// Owns a child process joined to it by two pipes. ReadLine and WaitFor read the child's standard
// output, and WriteLine feeds its standard input. The destructor closes the input, waits up to 3 s
// and then kills and reaps the child.
class PeerProcess
{
public:
    // The peer script with these arguments.
    explicit PeerProcess(const std::vector<std::string>& args) : PeerProcess(PeerCommand(args), true) {}
    // Any program: words[0] is looked up in PATH.
    PeerProcess(const std::vector<std::string>& words, bool)
    {
        // The argv pointers point into `words`, which still exists when the child calls execvp.
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        int out[2], in[2];
        // O_CLOEXEC keeps these pipe ends out of other programs. The dup2 copies in the child do
        // not carry the flag, so descriptors 0 and 1 survive exec. If a pipe cannot be made, the
        // object stays with pid and descriptors at -1, so reads give false and the destructor does
        // nothing.
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            dup2(out[1], 1);
            dup2(in[0], 0);
            execvp(argv[0], argv.data());
            // Reached only when exec fails, so Wait then reports 127, the code shells use for a
            // command that cannot run.
            _exit(127);
        }
        // The parent closes the child's ends so that a read sees end of output once the child
        // exits, instead of blocking on a write end it holds itself.
        close(out[1]);
        close(in[0]);
        m_out = out[0];
        m_in = in[1];
    }
    ~PeerProcess()
    {
        if (m_in >= 0)
            close(m_in); // a server started with --until-stdin-closes stops
        // A child still running after 3000 ms is killed with SIGKILL and then reaped so that no
        // zombie stays behind.
        if (m_pid > 0 && Wait(3000) == -1)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The next line; false on time-out or end of output. A time-out of 0
    // still takes what has already arrived.
    bool ReadLine(std::string& line, int timeoutMs = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            // A line already buffered from an earlier read is returned without touching the pipe.
            // A partial line stays in m_buffer for the next call.
            const size_t newline = m_buffer.find('\n');
            if (newline != std::string::npos)
            {
                line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return true;
            }
            if (m_out < 0)
                return false;
            const auto left = std::max<long>(0, long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         deadline - std::chrono::steady_clock::now())
                                                         .count()));
            pollfd p{m_out, POLLIN, 0};
            // poll gives 0 on time-out and -1 on interruption. With time left it tries again, and
            // with none left it gives false, so a time-out of 0 polls exactly once.
            if (poll(&p, 1, int(left)) <= 0)
            {
                if (left == 0)
                    return false;
                continue;
            }
            char chunk[4096];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            // 0 means the child closed its output. Bytes after the last newline are then never
            // returned as a line.
            if (n <= 0)
                return false;
            m_buffer.append(chunk, size_t(n));
        }
    }
    // The next line of the given event ("" when none comes in time).
    std::string WaitFor(const std::string& event, int timeoutMs = 10000)
    {
        // Matches the spacing `"event": "X"` for event X. Output written without the space after
        // the colon would not match.
        const std::string marker = "\"event\": \"" + event + "\"";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        for (;;)
        {
            const auto left = std::max<long>(0, long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         deadline - std::chrono::steady_clock::now())
                                                         .count()));
            if (!ReadLine(line, int(left)))
                return std::string();
            // Every line read while waiting is kept in m_seen, including the ones that did not
            // match, because it is consumed and will not be returned again.
            m_seen.push_back(line);
            if (line.find(marker) != std::string::npos)
                return line;
        }
    }
    // Exit status, or -1 while it still runs after the time-out.
    int Wait(int timeoutMs)
    {
        // Polls with WNOHANG every 2 ms. A child ended by a signal reports 128. Once the child is
        // reaped m_pid is -1, so later calls return 0 at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_pid > 0)
        {
            int status = 0;
            const pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid)
            {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            usleep(2000);
        }
        return 0;
    }
    const std::vector<std::string>& Seen() const { return m_seen; }
    // Writes one line (a newline is added) to the child's input.
    bool WriteLine(const std::string& line)
    {
        const std::string data = line + "\n";
        size_t done = 0;
        // Loops over partial writes. It gives false once input is closed or a write fails, and
        // `done` then stays short of the size.
        while (m_in >= 0 && done < data.size())
        {
            const ssize_t n = write(m_in, data.data() + done, data.size() - done);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return done == data.size();
    }

private:
    // Uses /usr/bin/python3 when it is executable, and otherwise lets execvp search PATH for
    // python3.
    static std::vector<std::string> PeerCommand(const std::vector<std::string>& args)
    {
        std::vector<std::string> words = {
            access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3", PeerScriptPath()};
        words.insert(words.end(), args.begin(), args.end());
        return words;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    std::string m_buffer;
    std::vector<std::string> m_seen;
};

// The integer after "key": in a JSON line, or `fallback`.
inline long JsonInt(const std::string& line, const std::string& key, long fallback = -1)
{
    // The key must be followed by `": "`. strtol skips leading spaces and takes a sign, so
    // `"port": 4100,` gives 4100. A value that is not a number, such as `"port": "x"`, leaves end
    // at start and gives the fallback.
    const std::string marker = "\"" + key + "\": ";
    const size_t at = line.find(marker);
    if (at == std::string::npos)
        return fallback;
    const char* start = line.c_str() + at + marker.size();
    char* end = nullptr;
    const long value = strtol(start, &end, 10);
    return end == start ? fallback : value;
}

inline bool Has(const std::string& line, const std::string& part)
{
    return line.find(part) != std::string::npos;
}

} // namespace ipctest
