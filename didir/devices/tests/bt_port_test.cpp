/*
 * Tests the threaded Bluetooth port against a fake channel factory. The factory hands the port one
 * end of a socket pair per channel and keeps the other end, so the test can send reports in and
 * read requests out. The tests cover report parsing, where writes go, cleanup after a refused
 * channel, a hang-up that must not make the reader spin, the inquiry printout and its class
 * filter, and the real stack on a machine with no adapter.
 */
#include "didir/devices/BTPort.h"
#include "didir/devices/BtBackend.h"
#include "didir/devices/DeviceScans.h"
#include "didir/devices/tests/DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/time.h>

using namespace devtest;

namespace
{

// The slate's two channels as socket pairs; the port gets one end of each.
class FakeSlate : public IBtChannelFactory
{
public:
    // Installs itself as the channel factory for its lifetime. The destructor closes the peer ends
    // it still holds; a test that closes a peer itself sets it to -1 so it is not closed twice.
    FakeSlate() { SetBtChannelFactory(this); }
    ~FakeSlate() override
    {
        SetBtChannelFactory(nullptr);
        for (int fd : peers)
            if (fd >= 0)
                close(fd);
    }
    // Records every address asked for, refused ones included, before refusing refusedPsm with -1.
    // Psm 17 stores its peer in peers[0], read back as control(), and any other psm in peers[1].
    // SOCK_SEQPACKET keeps message boundaries, so each send arrives as one message.
    int Connect(const std::string& address, uint16_t psm) override
    {
        addresses.push_back(address);
        if (psm == refusedPsm)
            return -1;
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
            return -1;
        peers[psm == 17 ? 0 : 1] = pair[1];
        return pair[0];
    }
    int control() const { return peers[0]; }
    int interrupt() const { return peers[1]; }
    // Whatever arrives on a channel within timeoutMs.
    static std::vector<uint8_t> Receive(int fd, int timeoutMs)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return {};
        uint8_t buffer[256];
        const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::vector<uint8_t>(buffer, buffer + n) : std::vector<uint8_t>{};
    }

    int peers[2] = {-1, -1};
    uint16_t refusedPsm = 0;
    std::vector<std::string> addresses;
};

// Counts the descriptors from 0 to 1023 that fcntl accepts; anything at 1024 or above is not seen.
int OpenDescriptors()
{
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            ++count;
    return count;
}

// User plus system CPU time of the whole process in milliseconds, so the port's reader thread is
// counted too.
long ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000 + usage.ru_stime.tv_sec * 1000 +
           usage.ru_stime.tv_usec / 1000;
}

} // namespace

TEST(BtPortTest, ReportsAndRequests)
{
    FakeSlate slate;
    CThreadedBTPort port;
    ASSERT_EQ(port.Open("00:11:22:33:44:55"), 0);
    // One open connects twice to the same address, once per channel.
    EXPECT_EQ(slate.addresses, (std::vector<std::string>{"00:11:22:33:44:55", "00:11:22:33:44:55"}));

    const uint8_t report[] = {0xA1, 0x01, 0x10, 0x20};
    const uint8_t headerOnly[] = {0xA1};
    // The header-only message must yield no packet, and the report must arrive without its first
    // byte: the only packet is 0x01, 0x10, 0x20.
    ASSERT_EQ(send(slate.interrupt(), headerOnly, 1, 0), 1);
    ASSERT_EQ(send(slate.interrupt(), report, 4, 0), 4);
    std::unique_ptr<CVXIOPacket> packet(WaitPacket(port));
    ASSERT_TRUE(packet);
    EXPECT_EQ(Bytes(packet.get()), (std::vector<uint8_t>{0x01, 0x10, 0x20}));
    EXPECT_EQ(port.Read(), nullptr);

    struct Case
    {
        bool feature;
        std::vector<uint8_t> control;
    };
    // A feature write is expected on the control channel as 0x53, 0x03, 0x00, and a non-feature
    // write is expected nowhere within 200 ms. The interrupt check uses a zero timeout, so it only
    // sees what has already arrived.
    const Case cases[] = {{true, {0x53, 0x03, 0x00}}, {false, {}}, {true, {0x53, 0x03, 0x00}}};
    for (const Case& c : cases)
    {
        auto* out = new CVXIOPacket;
        out->SetBytes(c.feature, true, 3, 0x09, 0x08, 0x07);
        port.Write(out);
        EXPECT_EQ(FakeSlate::Receive(slate.control(), c.control.empty() ? 200 : 2000), c.control);
        EXPECT_TRUE(FakeSlate::Receive(slate.interrupt(), 0).empty());
    }
    port.Close();
}

TEST(BtPortTest, RefusedInterruptChannelLeavesNothingOpen)
{
    FakeSlate slate;
    // Only the second connect is refused, so the control connect succeeds first and fills
    // peers[0].
    slate.refusedPsm = 19;
    CThreadedBTPort port;
    const int before = OpenDescriptors();
    EXPECT_EQ(port.Open("00:11:22:33:44:55"), 1);
    EXPECT_FALSE(port.IsRunning());
    EXPECT_FALSE(port.IsOpen());
    // The test closes its own end of the control pair before counting, because that end belongs to
    // the fake, not to the port.
    close(slate.peers[0]);
    slate.peers[0] = -1;
    // The accepted control channel was closed again.
    EXPECT_EQ(OpenDescriptors(), before);
    port.Close(); // frees the address copy; nothing to stop
}

TEST(BtPortTest, HangUpDoesNotSpin)
{
    FakeSlate slate;
    CThreadedBTPort port;
    ASSERT_EQ(port.Open("00:11:22:33:44:55"), 0);
    // Closing both peer ends hangs up the port's sockets; the 50 ms sleep lets the reader notice
    // before CPU time is measured.
    close(slate.peers[1]);
    close(slate.peers[0]);
    slate.peers[0] = slate.peers[1] = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const long before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const long used = ProcessCpuMs() - before;
    // Under 100 ms of CPU across 500 ms of wall time. After the hang-up the reader thread keeps
    // running while the port reports closed, until Close stops it.
    EXPECT_LT(used, 100) << "the reader kept waking after the hang-up";
    EXPECT_TRUE(port.IsRunning());
    EXPECT_FALSE(port.IsOpen());
    port.Close();
    EXPECT_FALSE(port.IsRunning());
}

TEST(BtPortTest, InquiryPrintsAndFiltersByClass)
{
    struct Inquiry : IBtInquiry
    {
        std::vector<CBtInquiryResponse> Inquire() override
        {
            // Only the first response's class passes the filter, yet both are printed, each class
            // byte in hex without leading zeros, as in 0x00 shown as 0.
            CBtInquiryResponse slate{"00:11:22:33:44:55", {0x80, 0x25, 0x00}};
            CBtInquiryResponse other{"66:77:88:99:AA:BB", {0x00, 0x25, 0x80}};
            return {slate, other};
        }
    } inquiry;
    SetBtInquiry(&inquiry);
    std::vector<std::string> found;
    testing::internal::CaptureStdout();
    EnumerateBluetoothSlates(
        [&](const char* address)
        {
            found.push_back(address);
            return false;
        });
    const std::string out = testing::internal::GetCapturedStdout();
    SetBtInquiry(nullptr);
    EXPECT_EQ(found, std::vector<std::string>{"00:11:22:33:44:55"});
    EXPECT_EQ(out, "found 00:11:22:33:44:55 class=80:25:0\nfound 66:77:88:99:AA:BB class=0:25:80\n");
}

TEST(BtPortTest, RealStackStartsClean)
{
    // No adapter on this machine: the inquiry lists nothing, connects fail.
    EXPECT_TRUE(BtInquiry().Inquire().empty());
    CThreadedBTPort port;
    EXPECT_EQ(port.Open("00:11:22:33:44:55"), 1);
    EXPECT_EQ(port.Open("not an address"), 1);
}
