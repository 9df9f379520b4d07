#include "didir/devices/COMPort.h"
#include "didir/devices/tests/DeviceTestSupport.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

using namespace devtest;

namespace
{

struct Settings
{
    uint32_t baud;
    uint8_t data, parity, stop;
    bool operator==(const Settings& o) const
    {
        return baud == o.baud && data == o.data && parity == o.parity && stop == o.stop;
    }
};

std::ostream& operator<<(std::ostream& out, const Settings& s)
{
    return out << s.baud << " " << int(s.data) << " " << int(s.parity) << " " << int(s.stop);
}

Settings Current(CSerialLine& line)
{
    Settings s{0, 0, 0, 0};
    line.GetSettings(&s.baud, &s.data, &s.parity, &s.stop);
    return s;
}

// Clears what a paced clock watches when the scope ends.
template <typename T> struct PeerScope
{
    explicit PeerScope(std::atomic<T*>& watched) : watched(watched) {}
    ~PeerScope() { watched = nullptr; }
    std::atomic<T*>& watched;
};

class SerialTest : public vxtest::SandboxTest
{
protected:
    PtyPair pty;
    FakeLineOps ops;
};

} // namespace

TEST_F(SerialTest, OpenResultsAndFlags)
{
    CCOMPort port(&ops);
    EXPECT_EQ(port.Open((sandbox.root() + "/dev/ttyS7").c_str()), ENOENT);
    EXPECT_FALSE(port.IsLineOpen());
    EXPECT_EQ(port.GetDescriptor(), -1);

    ASSERT_EQ(port.Open(pty.slavePath.c_str()), 0);
    EXPECT_TRUE(ops.lastFlags & O_NONBLOCK);
    EXPECT_EQ(Current(port), (Settings{9600, 8, 0, 0}));
    EXPECT_EQ(ops.Modem(), TIOCM_RTS); // DTR off, RTS on
    port.Close();
    EXPECT_FALSE(port.IsLineOpen());

    // A /dev/cu. path is opened blocking (it does not exist here).
    port.Open("/dev/cu.vx-no-such-line");
    EXPECT_FALSE(ops.lastFlags & O_NONBLOCK);
}

TEST_F(SerialTest, SettingsTable)
{
    CCOMPort port(&ops);
    EXPECT_FALSE(port.SetSettings(9600, 8, 0, 0)); // closed
    ASSERT_EQ(port.Open(pty.slavePath.c_str()), 0);
    struct Case
    {
        Settings in;
        bool ok;
        Settings out;
    };
    const Case cases[] = {
        {{19200, 7, 2, 0}, true, {19200, 7, 2, 0}},
        {{57600, 8, 1, 1}, true, {57600, 8, 1, 2}}, // 1.5 stop bits read back as two
        {{1200, 5, 0, 1}, true, {1200, 5, 0, 1}},   // with CS5 CSTOPB reads as 1.5
        {{2400, 6, 0, 2}, true, {2400, 6, 0, 2}},
        {{9600, 9, 0, 0}, false, {2400, 6, 0, 2}},
        {{9600, 8, 3, 0}, false, {2400, 6, 0, 2}},
        {{9600, 8, 0, 3}, false, {2400, 6, 0, 2}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(port.SetSettings(c.in.baud, c.in.data, c.in.parity, c.in.stop), c.ok) << c.in;
        EXPECT_EQ(Current(port), c.out) << c.in;
    }
}

TEST_F(SerialTest, NextSettingsCycle)
{
    CCOMPort port(&ops);
    ASSERT_EQ(port.Open(pty.slavePath.c_str()), 0);
    const Settings expected[] = {
        {9600, 8, 1, 2}, {9600, 8, 0, 0}, {19200, 8, 0, 0}, {57600, 8, 0, 0}, {9600, 8, 1, 2}};
    for (const Settings& e : expected)
    {
        Settings s{0, 0, 0, 0};
        EXPECT_TRUE(port.NextSettings(&s.baud, &s.data, &s.parity, &s.stop));
        EXPECT_EQ(s, e);
        EXPECT_EQ(Current(port), e);
    }
    // A setting outside the cycle is applied again unchanged; a missing
    // out-pointer writes nothing.
    port.SetSettings(38400, 8, 0, 0);
    Settings s{1, 1, 1, 1};
    EXPECT_TRUE(port.NextSettings(&s.baud, &s.data, &s.parity, nullptr));
    EXPECT_EQ(s, (Settings{1, 1, 1, 1}));
    EXPECT_EQ(Current(port), (Settings{38400, 8, 0, 0}));
}

TEST_F(SerialTest, LineFunctions)
{
    CCOMPort port(&ops);
    ASSERT_EQ(port.Open(pty.slavePath.c_str()), 0);
    ops.ClearCalls();
    struct Case
    {
        int code;
        bool result;
        const char* call;
    };
    const Case cases[] = {{1, true, "flow2"},  {2, true, "flow3"},  {3, true, "rts+"},   {4, true, "rts-"},
                          {5, true, "dtr+"},   {6, true, "dtr-"},   {8, true, "flow0"},  {9, true, "flow1"},
                          {0, false, nullptr}, {7, false, nullptr}, {10, false, nullptr}};
    for (const Case& c : cases)
    {
        ops.ClearCalls();
        EXPECT_EQ(port.SetLine(c.code), c.result) << c.code;
        const auto calls = ops.Calls();
        if (c.call)
            EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.code;
        else
            EXPECT_TRUE(calls.empty()) << c.code;
    }
    // A line that does not read back as set is reported.
    ops.brokenModem = true;
    EXPECT_FALSE(port.SetLine(3));
    EXPECT_TRUE(port.SetLine(4));
}

TEST_F(SerialTest, ReadWithTimeout)
{
    ScaledClock clock(20);
    ClockScope scope(&clock);
    CCOMPort port(&ops);
    ASSERT_EQ(port.Open(pty.slavePath.c_str()), 0);
    // Bytes sent into the pty reach the line a moment later.
    auto arrived = [&]
    {
        pollfd p{pty.slave, POLLIN, 0};
        return poll(&p, 1, 5000) == 1;
    };
    uint8_t buffer[8];
    int got = -1;
    EXPECT_TRUE(port.ReadWithTimeout(buffer, 0, &got, 200));
    EXPECT_EQ(got, 0);
    pty.Send({1, 2, 3});
    ASSERT_TRUE(arrived());
    EXPECT_FALSE(port.ReadWithTimeout(buffer, 5, &got, 200));
    EXPECT_EQ(got, 3);
    pty.Send({4, 5});
    ASSERT_TRUE(arrived());
    EXPECT_TRUE(port.ReadWithTimeout(buffer, 2, &got, 200));
    EXPECT_EQ(buffer[1], 5);
}

TEST_F(SerialTest, DataBothWays)
{
    CThreadedCOMPort port(&ops);
    // Written while closed: stays queued until the line is open.
    auto* early = new CVXIOPacket;
    early->SetBytes(false, true, 2, 0, 0x30);
    port.Write(early);
    ASSERT_EQ(port.Open(pty.slavePath.c_str()), 0);
    EXPECT_EQ(pty.Receive(1), (std::vector<uint8_t>{0x30}));

    pty.Send({0x10, 0x20, 0x30});
    std::unique_ptr<CVXIOPacket> packet(WaitPacket(port));
    ASSERT_TRUE(packet);
    EXPECT_EQ(Bytes(packet.get()), (std::vector<uint8_t>{0, 0x10, 0x20, 0x30}));

    auto* feature = new CVXIOPacket;
    feature->SetBytes(true, true, 3, 0, 0x99, 0x98);
    port.Write(feature);
    auto* data = new CVXIOPacket;
    data->SetBytes(false, true, 3, 0, 0x41, 0x42);
    port.Write(data);
    EXPECT_EQ(pty.Receive(2), (std::vector<uint8_t>{0x41, 0x42}));
    EXPECT_TRUE(pty.Receive(1, 100).empty());

    // A second Open while the reader runs fails at once.
    EXPECT_EQ(port.Open(pty.slavePath.c_str()), CThreadedPort::kBusy);
    port.Close();
    EXPECT_FALSE(port.IsLineOpen());
    EXPECT_FALSE(port.IsRunning());
}

// A burst larger than many reads: every byte arrives once and in order, in
// packets of report id 0 and at most one read buffer of payload each.
TEST_F(SerialTest, BurstArrivesWholeInOrder)
{
    CThreadedCOMPort port(&ops);
    ASSERT_EQ(port.Open(pty.slavePath.c_str()), 0);
    std::vector<uint8_t> sent(200000);
    for (size_t i = 0; i < sent.size(); ++i)
        sent[i] = uint8_t(i * 7 + i / 251);
    pty.Send(sent);
    std::vector<uint8_t> got;
    while (got.size() < sent.size())
    {
        std::unique_ptr<CVXIOPacket> packet(WaitPacket(port));
        ASSERT_TRUE(packet) << "stalled after " << got.size() << " bytes";
        ASSERT_EQ(packet->GetReportId(), 0);
        ASSERT_GE(packet->GetPayloadLength(), 1);
        ASSERT_LE(packet->GetPayloadLength(), 2048);
        got.insert(got.end(), packet->GetPayload(), packet->GetPayload() + packet->GetPayloadLength());
    }
    EXPECT_TRUE(got == sent);
    port.Close();
}

TEST_F(SerialTest, FailedOpenJoinsAndCanRetry)
{
    CThreadedCOMPort port(&ops);
    EXPECT_EQ(port.Open((sandbox.root() + "/ttyS0").c_str()), ENOENT);
    EXPECT_FALSE(port.IsRunning());
    // Nothing open: identification and detection answer at once.
    EXPECT_EQ(port.GetIdentification(), "");
    EXPECT_FALSE(port.DetectSettings(true));
    EXPECT_EQ(port.Open(pty.slavePath.c_str()), 0);
    EXPECT_TRUE(port.IsLineOpen());
}

TEST_F(SerialTest, IdentificationAnswers)
{
    // The clock stands still while an answer is on its way through the pty,
    // so the answer arrives within the reading's deadline however late the
    // machine delivers it.
    struct Line
    {
        const PtyPair& pty;
        FakeLineOps& ops;
        std::atomic<uint64_t> sent{0};
    };
    std::atomic<const Line*> current{nullptr};
    PacedClock clock(5,
                     [&]
                     {
                         const Line* line = current.load();
                         return !line || line->sent <= line->ops.bytesRead + line->pty.SlaveUnread();
                     });
    ClockScope scope(&clock);
    struct Case
    {
        std::vector<uint8_t> answer;
        std::string text;
    };
    const Case cases[] = {
        {{'M'}, "M"},
        {{0x08, 0x10, 0x09}, "(0)"},
        {{0x4D, 0x28, 0x58, 0x59, 0x29}, "M(XY)"},
        {{0x55, 0x4D, 0x28, 0x41, 0x29, 0x42}, "M(A)"}, // noise before the start is skipped
        {{}, ""},
        {std::vector<uint8_t>(300, '('), std::string(255, '(')},
    };
    for (const Case& c : cases)
    {
        PtyPair line;
        FakeLineOps fake;
        const int master = line.master;
        bool answered = false;
        Line watched{line, fake};
        fake.onModem = [&](int modem)
        {
            // The device answers once powered by both lines.
            if (modem == (TIOCM_DTR | TIOCM_RTS) && !answered && !c.answer.empty())
            {
                answered = true;
                const ssize_t written = write(master, c.answer.data(), c.answer.size());
                watched.sent += written > 0 ? uint64_t(written) : 0;
            }
        };
        current = &watched;
        CThreadedCOMPort port(&fake);
        // Off the clock before the line goes (the port's reader still runs).
        const PeerScope scope(current);
        ASSERT_EQ(port.Open(line.slavePath.c_str()), 0);
        port.SetSettings(19200, 7, 2, 0);
        EXPECT_EQ(port.GetIdentification(), c.text);
        // Lines back at DTR off and RTS on, settings restored.
        EXPECT_EQ(fake.Modem(), TIOCM_RTS);
        EXPECT_EQ(Current(port), (Settings{19200, 7, 2, 0}));
        port.Close();
        // Closed: the previous text without touching the line.
        fake.ClearCalls();
        EXPECT_EQ(port.GetIdentification(), c.text);
        EXPECT_TRUE(fake.Calls().empty());
    }
}

namespace
{

// A board on the far end of the pty that answers the probe of its own
// line setting.
class BoardPeer
{
public:
    BoardPeer(PtyPair& pty, FakeLineOps& ops, Settings setting, std::vector<uint8_t> command,
              std::vector<uint8_t> answer)
        : m_pty(pty), m_ops(ops),
          m_thread(
              [&pty, &ops, setting, command, answer, this]
              {
                  std::vector<uint8_t> seen;
                  while (!m_stop)
                  {
                      pollfd p{pty.master, POLLIN, 0};
                      if (poll(&p, 1, 5) <= 0)
                          continue;
                      uint8_t buffer[256];
                      const ssize_t n = read(pty.master, buffer, sizeof buffer);
                      if (n <= 0)
                          continue;
                      seen.insert(seen.end(), buffer, buffer + n);
                      if (std::search(seen.begin(), seen.end(), command.begin(), command.end()) != seen.end())
                      {
                          seen.clear();
                          if (Current(ops) == setting)
                          {
                              pty.Send(answer);
                              m_sent += answer.size();
                          }
                      }
                      m_taken += uint64_t(n);
                  }
              })
    {
    }
    ~BoardPeer()
    {
        m_stop = true;
        m_thread.join();
    }
    // The board took in all the port wrote, and its answers reached the port
    // or wait on the port's side of the pty.
    bool Settled() const
    {
        return m_taken == m_ops.bytesWritten && m_sent <= m_ops.bytesRead + m_pty.SlaveUnread();
    }

private:
    static Settings Current(FakeLineOps& ops)
    {
        const termios t = ops.Attributes();
        CCOMPort probe; // only for the mapping
        (void)probe;
        Settings s{0, 8, 0, 0};
        const speed_t speed = cfgetospeed(&t);
        s.baud = speed == B9600 ? 9600 : speed == B19200 ? 19200 : speed == B57600 ? 57600 : 0;
        s.data = (t.c_cflag & CSIZE) == CS8 ? 8 : 7;
        s.parity = !(t.c_cflag & PARENB) ? 0 : (t.c_cflag & PARODD) ? 1 : 2;
        s.stop = (t.c_cflag & CSTOPB) ? 2 : 0;
        return s;
    }
    const PtyPair& m_pty;
    FakeLineOps& m_ops;
    std::atomic<uint64_t> m_taken{0};
    std::atomic<uint64_t> m_sent{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST_F(SerialTest, DetectionProbes)
{
    // The clock stands still until the board thread has taken in each probe
    // and its answer has come through the pty: the read windows see the
    // answer however late the machine lets the board run.
    std::atomic<const BoardPeer*> board{nullptr};
    PacedClock clock(5,
                     [&]
                     {
                         const BoardPeer* peer = board.load();
                         return !peer || peer->Settled();
                     });
    ClockScope scope(&clock);
    struct Case
    {
        Settings board;
        std::vector<uint8_t> command;
        std::vector<uint8_t> answer;
        bool detected;
        Settings after;
    };
    const Case cases[] = {
        {{19200, 8, 0, 0}, {0xE1, 0x00, 0x00, 0xE1}, {0x00, 0xD2, 0x00}, true, {19200, 8, 0, 0}},
        {{57600, 8, 0, 0}, {0x18, 0x16, 0x02}, {0x16, 0x02, 0x01}, true, {57600, 8, 0, 0}},
        {{9600, 8, 1, 2}, {0x55, 0xAA, 0x16, 0x02}, {0x00, 0x55, 0xAA, 0x16, 0x02}, true, {9600, 8, 1, 2}},
        {{38400, 8, 0, 0}, {0x18, 0x16, 0x02}, {0x16, 0x02}, false, {9600, 8, 0, 0}},
    };
    for (const Case& c : cases)
    {
        PtyPair line;
        FakeLineOps fake;
        CThreadedCOMPort port(&fake);
        ASSERT_EQ(port.Open(line.slavePath.c_str()), 0);
        BoardPeer peer(line, fake, c.board, c.command, c.answer);
        board = &peer;
        // Off the clock before the board goes (the port's reader still runs).
        const PeerScope scope(board);
        fake.ClearCalls();
        EXPECT_EQ(port.DetectSettings(true), c.detected) << c.board;
        EXPECT_EQ(Current(port), c.after) << c.board;
        // Three RTS pulses came first.
        const auto calls = fake.Calls();
        std::vector<std::string> pulses;
        for (const std::string& call : calls)
            if (call == "rts+" || call == "rts-")
                pulses.push_back(call);
        ASSERT_GE(pulses.size(), 6u);
        EXPECT_EQ(std::vector<std::string>(pulses.begin(), pulses.begin() + 6),
                  (std::vector<std::string>{"rts-", "rts+", "rts-", "rts+", "rts-", "rts+"}));
    }
}
