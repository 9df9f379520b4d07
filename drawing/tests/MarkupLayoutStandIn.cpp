// Stand-ins for the markup layout child, started in its place by the tests:
// one that dies of a signal when the first document arrives
// (MARKUP_STANDIN_CRASH), one that reads everything and never answers, and
// one that answers every document as laid out, except while the count in
// the file MARKUP_STANDIN_KILLS names is above 0: it then takes one off and
// is ended by SIGTERM, as a kill from outside would end it, before it
// answers (MARKUP_STANDIN_ANSWER). The answering one first uses the
// processor time that MARKUP_STANDIN_WORK gives in milliseconds (none
// without it), at the lowest priority when MARKUP_STANDIN_NICE is set. Each
// makes the file MARKUP_STANDIN_MARK names when it starts, so a test sees
// that it ran; before that, when MARKUP_STANDIN_PROC names a folder, it
// writes there the kernel's accounting of itself as a test wants the
// checker to read it (<pid>/schedstat, MARKUP_STANDIN_SCHEDSTAT, and
// <pid>/stat, MARKUP_STANDIN_STAT after its name). The answering one waits
// MARKUP_STANDIN_PAUSE milliseconds of wall time before each answer, when
// given.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Reads exactly size bytes; false at the end of the input.
bool ReadExactly(unsigned char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t got = read(STDIN_FILENO, data, size);
        if (got <= 0)
            return false;
        data += got;
        size -= std::size_t(got);
    }
    return true;
}

// Whether a kill is left in the count file (one is then taken off).
bool KilledNow()
{
    const char* counter = std::getenv("MARKUP_STANDIN_KILLS");
    FILE* file = counter ? std::fopen(counter, "r+") : nullptr;
    if (!file)
        return false;
    int left = 0;
    const bool kill = std::fscanf(file, "%d", &left) == 1 && left > 0;
    if (kill)
    {
        std::rewind(file);
        std::fprintf(file, "%d\n", left - 1);
    }
    std::fclose(file);
    return kill;
}

// Uses milliseconds of this process's processor time.
void Work(long milliseconds)
{
    const auto now = []
    {
        timespec t = {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    const std::int64_t until = now() + std::int64_t(milliseconds) * 1000000;
    while (now() < until)
    {
    }
}

// Writes text to the file at path; false when it cannot.
bool WriteFile(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return false;
    const bool written = std::fputs(text.c_str(), file) >= 0;
    return std::fclose(file) == 0 && written;
}

// The kernel's accounting of this process as the test wants it read.
bool WriteProcess()
{
    const char* root = std::getenv("MARKUP_STANDIN_PROC");
    if (!root)
        return true;
    const char* schedstat = std::getenv("MARKUP_STANDIN_SCHEDSTAT");
    const char* stat = std::getenv("MARKUP_STANDIN_STAT");
    const std::string pid = std::to_string(getpid());
    const std::string folder = std::string(root) + "/" + pid;
    return mkdir(folder.c_str(), 0700) == 0 &&
           WriteFile(folder + "/schedstat", std::string(schedstat ? schedstat : "") + "\n") &&
           WriteFile(folder + "/stat", pid + " (standin) " + (stat ? stat : "") + "\n");
}

} // namespace

int main()
{
    if (!WriteProcess())
        return 1;
    if (const char* mark = std::getenv("MARKUP_STANDIN_MARK"))
        if (FILE* file = std::fopen(mark, "w"))
            std::fclose(file);
#ifdef MARKUP_STANDIN_ANSWER
    const char* work = std::getenv("MARKUP_STANDIN_WORK");
    if (std::getenv("MARKUP_STANDIN_NICE") && nice(19) < 0)
        return 1;
    // A document: a header of three 32-bit little-endian numbers (width,
    // font bytes, markup bytes), then the font and the markup.
    for (;;)
    {
        unsigned char header[12];
        if (!ReadExactly(header, sizeof header))
            return 0;
        std::uint64_t rest = 0;
        for (int field = 1; field < 3; ++field)
            for (int byte = 3; byte >= 0; --byte)
                rest += std::uint64_t(header[field * 4 + byte]) << (8 * byte);
        for (unsigned char skipped[4096]; rest > 0;)
        {
            const std::size_t size = rest < sizeof skipped ? std::size_t(rest) : sizeof skipped;
            if (!ReadExactly(skipped, size))
                return 0;
            rest -= size;
        }
        if (KilledNow())
            std::raise(SIGTERM);
        if (work)
            Work(std::atol(work));
        if (const char* pause = std::getenv("MARKUP_STANDIN_PAUSE"))
        {
            const long milliseconds = std::atol(pause);
            timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000};
            while (nanosleep(&wait, &wait) != 0)
            {
            }
        }
        // Laid out, its height not known.
        const char laidOut[] = {'R', '\xFF', '\xFF', '\xFF', '\xFF'};
        if (write(STDOUT_FILENO, laidOut, sizeof laidOut) != ssize_t(sizeof laidOut))
            return 1;
    }
#else
    char buffer[4096];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0)
    {
#ifdef MARKUP_STANDIN_CRASH
        std::raise(SIGSEGV);
#endif
    }
    return 0;
#endif
}
