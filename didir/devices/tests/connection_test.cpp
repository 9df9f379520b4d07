/*
 * Tests CreateConnection and the connections it makes for each port kind. The fixture installs
 * fake USB and HID backends and a manual clock for every test. The tests check what each kind
 * returns from its calls when the device is missing or broken, and run a full serial round trip
 * over a pseudo-terminal. They also check an access-denied open in a forked child, the factory's
 * failure and trace line when no descriptor is free, and the real USB and HID backends finding
 * nothing.
 */
#include "didir/devices/VXConnection.h"
#include "didir/devices/tests/DeviceTestSupport.h"
#include "didir/devices/tests/FakeHid.h"
#include "didir/devices/tests/FakeUsb.h"
#include "platform/core/SanitizedBuild.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <grp.h>
#include <sys/wait.h>

using namespace devtest;

namespace
{

// The minimal record the factory needs: the port kind, plus the name used as both port name and
// display name, with m_bFlag1 set to 1.
CVXDeviceInfo Record(eVXPortType kind, const CAtlString& name)
{
    CVXDeviceInfo info;
    info.m_nPortType = kind;
    info.m_strPortName = name;
    info.m_strDisplayName = name;
    info.m_bFlag1 = 1;
    return info;
}

// Members are built in declaration order and destroyed in reverse. The clock scope holds the
// clock's address, so the clock is declared first and outlives the scope.
class ConnectionTest : public vxtest::SandboxTest
{
protected:
    ManualClock clock;
    ClockScope clockScope{&clock};
    FakeUsb usb;
    FakeHid hid;
};

// Collects each line the IPC layer traces while this object is installed as its sink.
struct TraceLines : ipc::IPCTraceSink
{
    std::vector<std::string> lines;
    void Write(const char* text) override { lines.push_back(text); }
};

// Counts the descriptors from 0 to 4095 that fcntl accepts.
int OpenDescriptors()
{
    int count = 0;
    for (int fd = 0; fd < 4096; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            ++count;
    return count;
}

} // namespace

TEST_F(ConnectionTest, PortKinds)
{
    // hiddev5 exists but fails to open with EIO, so kind 3 separates a missing node (hiddev4, not
    // found) from one that fails to open.
    hid.Add("/dev/hiddev5", kVeltraUsbVendorId, 1).openError = EIO;
    // No node exists at this sandbox path, so serial kinds 0 and 1 report not found.
    const CAtlString missingNode(CAtlString(sandbox.root().c_str()) + L"/dev/ttyS0");
    struct Case
    {
        uint32_t kind;
        CAtlString name;
        eVXOpenResult open;
        const wchar_t* identification;
        bool settings;
    };
    // Kinds 3 to 5 report DOES NOT APPLY as identification and the others an empty string. No kind
    // accepts settings while closed. Kind 5 gets a Bluetooth address and is expected to fail to
    // open.
    const Case cases[] = {
        {0, missingNode, eVXOpenNotFound, L"", false},
        {1, missingNode, eVXOpenNotFound, L"", false},
        {2, L"002:005:0", eVXOpenNotFound, L"", false},
        {3, L"/dev/hiddev4", eVXOpenNotFound, L"DOES NOT APPLY", false},
        {3, L"/dev/hiddev5", eVXOpenFailed, L"DOES NOT APPLY", false},
        {4, L"002:005:1", eVXOpenNotFound, L"DOES NOT APPLY", false},
        {5, L"00:11:22:33:44:55", eVXOpenFailed, L"DOES NOT APPLY", false},
        {9, L"/dev/ttyS0", eVXOpenFailed, L"", false},
    };
    for (const Case& c : cases)
    {
        const CVXDeviceInfo info = Record(eVXPortType(c.kind), c.name);
        std::unique_ptr<IVXConnection> connection(CreateConnection(&info));
        ASSERT_TRUE(connection);
        EXPECT_EQ(connection->m_deviceInfo.m_strPortName, c.name);
        EXPECT_EQ(connection->Open(), c.open) << c.kind;
        EXPECT_FALSE(connection->IsOpen()) << c.kind;
        EXPECT_EQ(connection->Read(), nullptr);
        EXPECT_EQ(connection->GetIdentification(), CAtlString(c.identification)) << c.kind;
        EXPECT_EQ(connection->SetSettings(9600, 8, 0, 0), c.settings) << c.kind;
        uint32_t baud;
        uint8_t data, parity, stop;
        EXPECT_FALSE(connection->NextSettings(&baud, &data, &parity, &stop));
        EXPECT_FALSE(connection->DetectSettings(false));
        // Only kinds above 5 are expected to have no read event.
        EXPECT_EQ(connection->GetReadEvent() == nullptr, c.kind > 5);
        connection->Close();
    }
    // Kind 9 leaves a written packet with the caller.
    const CVXDeviceInfo info = Record(eVXPortType(9), L"x");
    std::unique_ptr<IVXConnection> connection(CreateConnection(&info));
    std::unique_ptr<CVXIOPacket> packet(new CVXIOPacket);
    connection->Write(packet.get());
    // A null record yields no connection at all.
    EXPECT_EQ(CreateConnection(nullptr), nullptr);
}

TEST_F(ConnectionTest, SerialConnectionOverAPty)
{
    // Clears the device clock the fixture installed, so this connection runs without the manual
    // clock.
    SetDeviceClock(nullptr);
    PtyPair pty;
    ASSERT_TRUE(vxtest::makeDirs(sandbox.root() + "/dev"));
    const std::string node = sandbox.root() + "/dev/ttyS0";
    // The sandbox node is a symlink to the pty's slave, so the connection opens a real terminal
    // through a /dev/ttyS-style path.
    ASSERT_EQ(symlink(pty.slavePath.c_str(), node.c_str()), 0);
    // Counted before the connection exists, so the check after the block shows that destroying it
    // left no descriptor open.
    const int before = OpenDescriptors();
    {
        const CVXDeviceInfo info = Record(eVXPortCOM, CAtlString(node.c_str()));
        std::unique_ptr<IVXConnection> connection(CreateConnection(&info));
        ASSERT_EQ(connection->Open(), eVXOpenOK);
        EXPECT_TRUE(connection->IsOpen());
        EXPECT_TRUE(connection->SetSettings(19200, 8, 0, 0));
        uint32_t baud = 0;
        EXPECT_TRUE(connection->GetSettings(&baud, nullptr, nullptr, nullptr));
        EXPECT_EQ(baud, 19200u);
        pty.Send({0x61});
        std::unique_ptr<CVXIOPacket> packet(WaitPacket(*connection));
        ASSERT_TRUE(packet);
        // The expected packet has a 0 byte before the one byte that was sent.
        EXPECT_EQ(Bytes(packet.get()), (std::vector<uint8_t>{0, 0x61}));
        auto* out = new CVXIOPacket;
        out->SetBytes(false, false, 1, 0x62);
        connection->Write(out);
        EXPECT_EQ(pty.Receive(1), std::vector<uint8_t>{0x62});
        // Deleting the open connection ends its reader and closes the line.
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(ConnectionTest, AccessDenied)
{
    ASSERT_TRUE(vxtest::makeDirs(sandbox.root() + "/dev"));
    const std::string node = sandbox.root() + "/dev/ttyS1";
    // Creates an empty file to stand in for the node; close(open(...)) leaves no descriptor
    // behind.
    close(open(node.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
    // Root, who ignores the file's mode, opens it as an unprivileged user,
    // whom its 0600 keeps out; an ordinary user is kept out of their own
    // file by mode 0.
    const bool root = geteuid() == 0;
    ASSERT_EQ(chmod(node.c_str(), root ? 0600 : 0), 0);
    // Others need search permission on the sandbox root so the unprivileged child can reach the
    // file at all.
    ASSERT_EQ(chmod(sandbox.root().c_str(), 0755), 0);
    // As a non-root user, if the mode-0 file still opens, the denial cannot be tested, so the test
    // is skipped.
    if (const int fd = root ? -1 : open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
    {
        close(fd);
        GTEST_SKIP() << "this run opens a file whatever its mode, and without root rights cannot run as "
                        "another user";
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // As root, the child drops supplementary groups, then the group, then the user, all to id
        // 65534. The group must change while the child is still root, because after setresuid it
        // could no longer change it. Exit code 10 marks a failed drop and 11 a wrong open result.
        if (root && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                     setresuid(65534, 65534, 65534) != 0))
            _exit(10);
        const CVXDeviceInfo info = Record(eVXPortCOM, CAtlString(node.c_str()));
        std::unique_ptr<IVXConnection> connection(CreateConnection(&info));
        _exit(connection && connection->Open() == eVXOpenAccessDenied ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ConnectionTest, NoFreeDescriptors)
{
    // The undefined-behaviour sanitizer checks an object's type by writing
    // its memory to a pipe of its own, which a process without a free
    // descriptor cannot make: it takes every exception then for an object
    // of no type. The ordinary build runs this test.
    if (VxSanitizedBuild)
        GTEST_SKIP() << "the sanitizers' checks need descriptors of their own";
    TraceLines trace;
    ipc::IPCSetTraceSink(&trace);
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit low = saved;
    // Lowers only the soft limit to 256, then fills every free descriptor with dups of descriptor
    // 0, so the factory has none left.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (;;)
    {
        const int fd = dup(0);
        if (fd < 0)
            break;
        filler.push_back(fd);
    }
    const CVXDeviceInfo info = Record(eVXPortCOM, L"/dev/ttyS0");
    // Called while no descriptor is free. The filler, the limit and the trace sink are all
    // restored before any assertion, so a failing check does not leave the process starved.
    IVXConnection* failed = CreateConnection(&info);
    for (int fd : filler)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ipc::IPCSetTraceSink(nullptr);
    EXPECT_EQ(failed, nullptr);
    // Exactly one trace line is expected, and it must begin with the error code 24 text.
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0].rfind("Exception (Error code = 24)", 0), 0u) << trace.lines[0];
    // Once descriptors are free again, the same record yields a connection, so the failure left
    // nothing behind.
    std::unique_ptr<IVXConnection> later(CreateConnection(&info));
    EXPECT_TRUE(later);
}

TEST_F(ConnectionTest, RealBackendsFindNothing)
{
    // Clearing the fixture's fakes sends these connections to the real USB and HID code, which
    // finds none of these devices here.
    SetUsbBackend(nullptr);
    SetHidDevice(nullptr);
    const CVXDeviceInfo usbRecord = Record(eVXPortUSB, L"001:001:0");
    std::unique_ptr<IVXConnection> connection(CreateConnection(&usbRecord));
    EXPECT_EQ(connection->Open(), eVXOpenNotFound);
    const CVXDeviceInfo bridge = Record(eVXPortProlific, L"001:002:0");
    connection.reset(CreateConnection(&bridge));
    EXPECT_EQ(connection->Open(), eVXOpenNotFound);
    const CVXDeviceInfo hidRecord = Record(eVXPortHID, CAtlString((sandbox.root() + "/hiddev0").c_str()));
    connection.reset(CreateConnection(&hidRecord));
    EXPECT_EQ(connection->Open(), eVXOpenNotFound);
}
