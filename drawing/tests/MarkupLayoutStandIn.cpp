// Stand-ins for the markup layout child, started in its place by the tests:
// one that dies of a signal when the first document arrives
// (MARKUP_STANDIN_CRASH), one that reads everything and never answers.
#include <csignal>
#include <unistd.h>

int main()
{
    char buffer[4096];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0)
    {
#ifdef MARKUP_STANDIN_CRASH
        std::raise(SIGSEGV);
#endif
    }
    return 0;
}
