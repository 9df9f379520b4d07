// Load tests over loopback: many clients sending async and blocking
// messages, also while signals interrupt every system call.
#include "ipc/tests/LoadFixture.h"

TEST_F(LoadTest, OneClient)
{
    RunLoad(1, 2000, 50, 1);
}
TEST_F(LoadTest, SixtyOneClients)
{
    RunLoad(61, 200, 5, 4);
}
TEST_F(LoadTest, SixtyTwoClients)
{
    RunLoad(62, 200, 5, 4);
}
TEST_F(LoadTest, TwoHundredClients)
{
    RunLoad(200, 100, 5, 8);
}

namespace
{
void OnSignal(int) {}
} // namespace

TEST_F(LoadTest, SignalsAtOneKilohertzLoseNothing)
{
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal; // no SA_RESTART: calls see EINTR
    sigemptyset(&action.sa_mask);
    struct sigaction previous
    {
    };
    sigaction(SIGUSR1, &action, &previous);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread signaller(
        [&]
        {
            while (!stop.load())
            {
                kill(getpid(), SIGUSR1);
                ++sent;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    ++baseThreads; // the signalling thread
    RunLoad(62, 200, 5, 4);
    stop = true;
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_GT(sent.load(), 10);
}
