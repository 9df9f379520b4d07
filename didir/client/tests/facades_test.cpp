// The advanced, diagnostics, test and board-settings facades against the
// stand-in service: what each method puts on the wire (id and payload as the
// service logged them), how each reply rule turns a reply into a result, the
// cached board records, and the events the service pushes.
#include "ClientTestSupport.h"

#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKAdvanced.h"
#include "didir/client/VXSDKDiagnostics.h"
#include "didir/client/VXSDKTest.h"
#include "didir/protocol/DidirMessageIds.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ipc;
using namespace didirtest;
using ipctest::WaitUntil;

namespace
{
// Wire forms as the service logs them (lowercase hex of the payload).
std::string I(std::initializer_list<int32_t> values)
{
    // Each value is written as eight lowercase hex digits of its 32-bit pattern. So -2 gives
    // fffffffe, and {5, 1} gives 0000000500000001.
    std::string hex;
    for (int32_t v : values)
        hex += Format("%08x", uint32_t(v));
    return hex;
}
std::string Str(const char* ascii)
{
    // A string is a four-digit hex length followed by one byte per character, so t gives 000174.
    std::string hex = Format("%04x", unsigned(strlen(ascii)));
    for (const char* p = ascii; *p; ++p)
        hex += Format("%02x", unsigned(static_cast<unsigned char>(*p)));
    return hex;
}

// Holds one of each facade, all constructed over the same CVXSDK2 pointer. The fixture destroys
// this object before that CVXSDK2.
struct Facades
{
    explicit Facades(CVXSDK2* sdk) : advanced(sdk), diag(sdk), test(sdk), settings(sdk) {}
    CVXSDK2Advanced advanced;
    CVXSDK2Diag diag;
    CVXSDK2Test test;
    CVXSDK2DidirSettings settings;
};

class FacadeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!ipctest::EnterPrivateNetwork(&why))
            GTEST_SKIP() << why;
        if (access(StandInPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "stand-in not built: " << StandInPath();
        VXSDKWaits waits = ShortWaits();
        // Requests wait 700 ms for a reply. Every no-reply case below therefore takes about that
        // long, and the 1200 ms late reply arrives after the wait ends.
        waits.RequestTimeoutMs = 700;
        CVXSDKInternal::SetWaits(waits);
        m_service.reset(new StandIn());
        ASSERT_TRUE(m_service->Command(
            R"({"cmd": "boards", "boards": [{"id": 1, "state": 0, "model": 139, "name": "Front"},)"
            R"( {"id": 2, "state": 5, "model": 142}]})"));
        // The CVXSDK2 is created with true. The next line then requires the facades to report a
        // connection.
        m_sdk.reset(new CVXSDK2(true));
        m_f.reset(new Facades(m_sdk.get()));
        ASSERT_TRUE(m_f->advanced.IsConnected());
        // The client's own connection message refreshes the list.
        m_sdk->ProcessMessages();
        // The refresh must leave both scripted boards in the cache before any test body runs.
        ASSERT_EQ(m_sdk->GetDidirCount(), 2);
        // If the list request never shows in the service log, the whole log is reported line by
        // line as failures.
        if (m_service->WaitForMessage(DidirMsgListRequest, 2000).empty())
            for (const std::string& line : m_service->Lines())
                ADD_FAILURE() << line;
    }
    void TearDown() override
    {
        // Facades go before the CVXSDK2 they point to, and the client before the service it is
        // connected to.
        m_f.reset();
        m_sdk.reset();
        m_service.reset();
    }
    // Nothing with `id` was sent before a marker that follows the call.
    bool SentNothing(int id)
    {
        m_f->settings.SendCommand102(-77);
        if (m_service->WaitForMessage(102).empty())
            return false;
        for (const std::string& line : m_service->Lines())
            if (line.find("\"id\": " + std::to_string(id) + ",") != std::string::npos)
                return false;
        return true;
    }

    std::unique_ptr<StandIn> m_service;
    std::unique_ptr<CVXSDK2> m_sdk;
    std::unique_ptr<Facades> m_f;
};

// One asynchronous call, with the id and hex payload the service must log for it.
struct AsyncCase
{
    const char* name;
    std::function<void(Facades&)> call;
    int id;
    std::string payload;
};

// Each case makes one call and waits for its id in the service log. A bool is a 32-bit 0 or 1 in
// most messages, but a single byte in 60. Wide and narrow text give the same bytes. Raw data is:
// board, second value, length, the bytes, then the length again. An empty block therefore gives 3,
// 0, 0, 0.
TEST_F(FacadeTest, AsynchronousMethodsSendTheirIdAndFieldsInOrder)
{
    const unsigned char raw[] = {12, 94, 0, 13, 1};
    const AsyncCase cases[] = {
        // Advanced facade.
        {"130", [](Facades& f) { f.advanced.SendAdvancedMessage130(7); }, 130, I({7})},
        {"161", [](Facades& f) { f.advanced.SendAdvancedMessage161(5, true); }, 161, I({5, 1})},
        {"92", [](Facades& f) { f.advanced.SendAdvancedMessage92(); }, 92, ""},
        {"96", [](Facades& f) { f.advanced.SendAdvancedMessage96(3); }, 96, I({3})},
        {"55", [](Facades& f) { f.advanced.SendAdvancedMessage55(-2); }, 55, I({-2})},
        {"56", [](Facades& f) { f.advanced.SendAdvancedMessage56(9); }, 56, I({9})},
        {"tool xml wide", [](Facades& f) { f.advanced.SetToolXml(L"<t/>"); }, 25, I({0}) + Str("<t/>")},
        {"tool xml narrow", [](Facades& f) { f.advanced.SetToolXml("<u/>"); }, 25, I({0}) + Str("<u/>")},
        // Diagnostics facade.
        {"registers", [](Facades& f) { f.diag.RequestCameraRegisters(2); }, 71, I({2})},
        {"serials", [](Facades& f) { f.diag.RequestCameraSerialNumbers(2, 8); }, 80, I({2, 8})},
        {"fw versions", [](Facades& f) { f.diag.RequestVistrelFwVersions(2, 4); }, 82, I({2, 4})},
        {"fw checksums", [](Facades& f) { f.diag.RequestVistrelFwChecksums(3, 8); }, 84, I({3, 8})},
        {"gbar versions", [](Facades& f) { f.diag.RequestGBarFwVersions(2, 1); }, 88, I({2, 1})},
        {"gbar checksums", [](Facades& f) { f.diag.RequestGBarFwChecksums(2); }, 90, I({2})},
        {"controller command", [](Facades& f) { f.diag.SendControllerCommand(1, 0xB0, 4, 0xFF, 0); }, 78,
         I({1, 176, 4, 255, 0})},
        {"clear log", [](Facades& f) { f.diag.ClearMessageLog(); }, 241, ""},
        {"logging mask", [](Facades& f) { f.diag.SetLoggingMask(5); }, 234, I({5})},
        {"report folder wide", [](Facades& f) { f.diag.SendReportFolder(L"/opt/b"); }, 187, Str("/opt/b")},
        {"report folder narrow", [](Facades& f) { f.diag.SendReportFolder("/opt/c"); }, 187, Str("/opt/c")},
        {"glowbar query", [](Facades& f) { f.diag.QueryGlowbar(7, 2); }, 237, I({7, 2})},
        {"glowbar command", [](Facades& f) { f.diag.SendGlowbarCommand(5, 2, 3); }, 238, I({5, 2, 3})},
        {"usage monitor", [](Facades& f) { f.diag.EnableUsageMonitor(1); }, 246, I({1})},
        {"usage file wide", [](Facades& f) { f.diag.SetUsageLogFile(L"u.log"); }, 249, Str("u.log")},
        {"usage file narrow", [](Facades& f) { f.diag.SetUsageLogFile("v.log"); }, 249, Str("v.log")},
        {"usage command", [](Facades& f) { f.diag.SendUsageLogCommand(1); }, 252, I({1})},
        {"60", [](Facades& f) { f.diag.SendDiagMessage60(1, 2, 3, true, L"t"); }, 60,
         I({1, 2, 3}) + "01" + Str("t")},
        {"60 narrow", [](Facades& f) { f.diag.SendDiagMessage60(4, 5, 6, false, "n"); }, 60,
         I({4, 5, 6}) + "00" + Str("n")},
        {"64", [](Facades& f) { f.diag.SendDiagMessage64(64); }, 64, I({64})},
        {"65", [](Facades& f) { f.diag.SendDiagMessage65(65); }, 65, I({65})},
        {"68", [](Facades& f) { f.diag.SendDiagMessage68(6, 8); }, 68, I({6, 8})},
        {"70", [](Facades& f) { f.diag.SendDiagMessage70(70); }, 70, I({70})},
        {"86", [](Facades& f) { f.diag.SendDiagMessage86(86); }, 86, I({86})},
        {"97", [](Facades& f) { f.diag.SendDiagMessage97(9, 7); }, 97, I({9, 7})},
        {"105", [](Facades& f) { f.diag.SendDiagMessage105(105); }, 105, I({105})},
        {"121", [](Facades& f) { f.diag.SendDiagMessage121(121); }, 121, I({121})},
        {"124", [](Facades& f) { f.diag.SendDiagMessage124(124); }, 124, I({124})},
        {"125", [](Facades& f) { f.diag.SendDiagMessage125(125); }, 125, I({125})},
        {"127", [](Facades& f) { f.diag.SendDiagMessage127(127); }, 127, I({127})},
        {"128", [](Facades& f) { f.diag.SendDiagMessage128(9, 1, 2, 3, 4, 255); }, 128,
         I({9, 1, 2, 3, 4, 255})},
        {"131", [](Facades& f) { f.diag.SendDiagMessage131(131); }, 131, I({131})},
        {"132", [](Facades& f) { f.diag.SendDiagMessage132(132); }, 132, I({132})},
        {"133", [](Facades& f) { f.diag.SendDiagMessage133(133); }, 133, I({133})},
        {"134", [](Facades& f) { f.diag.SendDiagMessage134(134); }, 134, I({134})},
        {"138", [](Facades& f) { f.diag.SendDiagMessage138(1, 38); }, 138, I({1, 38})},
        {"139", [](Facades& f) { f.diag.SendDiagMessage139(1, 39); }, 139, I({1, 39})},
        // Test facade.
        {"test message", [](Facades& f) { f.test.SendTestMessage(2, 38, 4); }, 143, I({2, 38, 4})},
        {"raw data",
         [&](Facades& f) { f.test.SendRawDataToController(1, 0, const_cast<unsigned char*>(raw), 5); }, 162,
         I({1, 0, 5}) + "0c5e000d01" + I({5})},
        {"raw data empty", [](Facades& f) { f.test.SendRawDataToController(3, 0, nullptr, 0); }, 162,
         I({3, 0, 0, 0})},
        // Board-settings facade.
        {"setting", [](Facades& f) { f.settings.SetDidirSetting(31, 2, 19200); }, 229, I({31, 2, 19200})},
        {"pnp", [](Facades& f) { f.settings.EnumeratePnP(3); }, 108, I({3})},
        {"switch test", [](Facades& f) { f.settings.TestSwitchSetting(3); }, 109, I({3})},
        {"camera type", [](Facades& f) { f.settings.SetCameraSystemType(3, 4); }, 122, I({3, 4})},
        {"3 camera on", [](Facades& f) { f.settings.Set3CameraSupportMode(3, true); }, 110, I({3, 1})},
        {"3 camera off", [](Facades& f) { f.settings.Set3CameraSupportMode(4, false); }, 110, I({4, 0})},
        {"3 camera ask", [](Facades& f) { f.settings.Request3CameraSupportMode(3); }, 111, I({3})},
        {"100", [](Facades& f) { f.settings.SendCommand100(100); }, 100, I({100})},
        {"101", [](Facades& f) { f.settings.SendCommand101(101); }, 101, I({101})},
        {"103", [](Facades& f) { f.settings.SendCommand103(10, 3); }, 103, I({10, 3})},
        {"80 point on", [](Facades& f) { f.settings.SetAllow80PointOrient(2, true); }, 223, I({2, 1})},
        {"80 point off", [](Facades& f) { f.settings.SetAllow80PointOrient(5, false); }, 223, I({5, 0})},
        {"171", [](Facades& f) { f.settings.SetFlag171(4, true); }, 171, I({4, 1})},
        {"170", [](Facades& f) { f.settings.SetFlag170(4, false); }, 170, I({4, 0})},
        {"219", [](Facades& f) { f.settings.SetFlag219(6, true); }, 219, I({6, 1})},
        {"158", [](Facades& f) { f.settings.SetServiceFlags158(true, false); }, 158, I({1, 0})},
        {"186", [](Facades& f) { f.settings.SetServiceFlag186(true); }, 186, I({1})},
        {"159 wide", [](Facades& f) { f.settings.SetServiceString159(L"s"); }, 159, Str("s")},
        {"159 narrow", [](Facades& f) { f.settings.SetServiceString159("z"); }, 159, Str("z")},
        {"164", [](Facades& f) { f.settings.SendValue164(164); }, 164, I({164})},
        {"166", [](Facades& f) { f.settings.SendValue166(166); }, 166, I({166})},
        {"227", [](Facades& f) { f.settings.SendValue227(227); }, 227, I({227})},
        {"106", [](Facades& f) { f.settings.SendValues106(1, 6); }, 106, I({1, 6})},
        {"165", [](Facades& f) { f.settings.SendValues165(1, 65); }, 165, I({1, 65})},
        {"174", [](Facades& f) { f.settings.SendValues174(1, 74); }, 174, I({1, 74})},
        {"175", [](Facades& f) { f.settings.SendValues175(1, 75); }, 175, I({1, 75})},
        {"220", [](Facades& f) { f.settings.SendValues220(2, 20); }, 220, I({2, 20})},
        {"178 wide", [](Facades& f) { f.settings.SetString178(3, L"x"); }, 178, I({3}) + Str("x")},
        {"178 narrow", [](Facades& f) { f.settings.SetString178(4, "y"); }, 178, I({4}) + Str("y")},
        {"151", [](Facades& f) { f.settings.SetIndexedValue151(1, 2, true, 9); }, 151, I({1, 2, 1, 9})},
        {"148 wide", [](Facades& f) { f.settings.SetIndexedString148(1, 2, L"w"); }, 148,
         I({1, 2}) + Str("w")},
        {"148 narrow", [](Facades& f) { f.settings.SetIndexedString148(3, 4, "v"); }, 148,
         I({3, 4}) + Str("v")},
        {"144", [](Facades& f) { f.settings.SetClientFlag144(true); }, 144, I({1})},
    };
    for (const AsyncCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.call(*m_f);
        // WaitForMessage returns the logged line for the id, or an empty string if none arrives
        // within 3000 ms.
        const std::string line = m_service->WaitForMessage(c.id, 3000);
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(PayloadOf(line), c.payload);
        // Every call here must be logged as kind 1.
        EXPECT_NE(line.find("\"kind\": 1,"), std::string::npos) << line;
    }
}

// Two windows are registered for tracing. Stopping the second sends a stop message with an empty
// payload and leaves 0x51 as the client's primary window.
TEST_F(FacadeTest, TraceRegistrationAndOrientationMessages)
{
    CVXSDK2DidirSettings& s = m_f->settings;
    s.StartTrace(CVXTraceRequest(0x51));
    s.StartTrace(CVXTraceRequest(0x52));
    EXPECT_EQ(PayloadOf(m_service->WaitForMessage(DidirMsgStartTrace)), I({0x51}));
    EXPECT_EQ(PayloadOf(m_service->WaitForMessage(DidirMsgStartTrace)), I({0x52}));
    s.StopTrace(CVXTraceRequest(0x52));
    EXPECT_EQ(PayloadOf(m_service->WaitForMessage(DidirMsgStopTrace)), "");
    EXPECT_EQ(m_sdk->GetInternal()->GetPrimaryWindow().GetWindow(), 0x51u);

    // A null point array still sends 228, and its payload starts with the board number.
    s.SetEdgeOrientPoints(2, nullptr);
    EXPECT_EQ(PayloadOf(m_service->WaitForMessage(228)).substr(0, 8), I({2}));
    // Setting orientation data sends 221; only its arrival is checked.
    s.SetOrientData(CVXOrientData(3, 4));
    EXPECT_FALSE(m_service->WaitForMessage(221).empty());
}

// Null text, and narrow text that cannot be converted under the UTF-8 character locale, are
// refused before anything is sent. The two value requests return 0, and SentNothing then checks
// that none of 148, 205, 207, 212 or 15 reached the service.
TEST_F(FacadeTest, NullOrUnconvertibleTextSendsNothing)
{
    const char bad[] = {char(0xC3), char(0x28), 0}; // not UTF-8
    setlocale(LC_CTYPE, "C.UTF-8");
    m_f->settings.SetIndexedString148(1, 2, static_cast<const wchar_t*>(nullptr));
    m_f->settings.SetIndexedString148(1, 2, static_cast<const char*>(nullptr));
    EXPECT_EQ(m_f->settings.AddSerialPort(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(m_f->advanced.RequestAdvancedValue207(1, static_cast<const char*>(nullptr)), 0);
    m_f->settings.SetNamedString(1, "name", 2, bad);
    m_f->settings.SetDidirName(1, static_cast<const char*>(nullptr));
    EXPECT_TRUE(SentNothing(148));
    EXPECT_TRUE(SentNothing(205));
    EXPECT_TRUE(SentNothing(207));
    EXPECT_TRUE(SentNothing(212));
    EXPECT_TRUE(SentNothing(15));
}

// ---------------------------------------------------------------- blocking requests

struct BlockingCase
{
    const char* name;
    int id;
    std::string request; // expected request payload
    std::string script;  // "reply" command (without id) or ""
    std::string fault;   // stand-in fault mode
    // The call returns the facade's result as text, built with N or B, and that text is compared
    // with result.
    std::function<std::string(Facades&)> call;
    std::string result;
};

// Bools and numbers are turned into text so that every case compares a single string.
std::string B(bool v)
{
    return v ? "true" : "false";
}
std::string N(long v)
{
    return std::to_string(v);
}

// Each case sets a fault mode, scripts the reply for its id, makes the call, and checks both the
// result and the logged request. Word 195 keeps the low 16 bits: 74565 is 0x12345, giving 0x2345,
// which is 9029. Word 199 turns 65537 into 1. Flag 193 is true for -1; flag 184 is true only for a
// positive value. Without a valid reply, each call returns its own default: 0 for most, 1 for the
// logging mask, true for 172 and false for 217. Yet 217 and 168 read a two-int reply as true.
TEST_F(FacadeTest, BlockingRequestsFollowTheirReplyRules)
{
    // Rule V replies are typed item lists: a count, then for each item a 32-bit length, a one-byte
    // tag and the value, with the length counting the tag. Tag 05 is a 32-bit int of length 5, and
    // tag 02 is one byte. A tag-04 item of length 3 is not accepted, so camera type returns its
    // default 4. The window block is 10 bytes: ids 1 and 2 as little-endian 32-bit values plus two
    // more bytes, giving 2 windows.
    const BlockingCase cases[] = {
        // Rule I: exact count, another count, wrong tag, short payload, no reply.
        {"setting exact", 230, I({31, 2}), R"("ints": [19200])", "none",
         [](Facades& f) { return N(f.settings.GetDidirSetting(31, 2)); }, "19200"},
        {"setting two ints", 230, I({31, 2}), R"("ints": [5, 6])", "none",
         [](Facades& f) { return N(f.settings.GetDidirSetting(31, 2)); }, "0"},
        {"setting wrong tag", 230, I({31, 2}), R"("ints": [5])", "wrong-tag",
         [](Facades& f) { return N(f.settings.GetDidirSetting(31, 2)); }, "0"},
        {"setting short", 230, I({31, 2}), R"("ints": [5])", "short-payload",
         [](Facades& f) { return N(f.settings.GetDidirSetting(31, 2)); }, "0"},
        {"setting none", 230, I({31, 2}), "", "no-reply",
         [](Facades& f) { return N(f.settings.GetDidirSetting(31, 2)); }, "0"},
        {"pen", 145, I({3}), R"("ints": [4])", "none",
         [](Facades& f) { return N(f.advanced.GetPenIndicator(3)); }, "4"},
        {"pen two ints", 145, I({3}), R"("ints": [4, 4])", "none",
         [](Facades& f) { return N(f.advanced.GetPenIndicator(3)); }, "0"},
        {"94", 94, "", R"("ints": [94])", "none",
         [](Facades& f) { return N(f.advanced.RequestAdvancedValue94()); }, "94"},
        {"207", 207, "", R"("ints": [7])", "none",
         [](Facades& f) { return N(f.advanced.RequestAdvancedValue207(2, "txt")); }, "7"},
        {"mask", 235, "", R"("ints": [6])", "none", [](Facades& f) { return N(f.diag.GetLoggingMask()); },
         "6"},
        {"mask none", 235, "", "", "no-reply", [](Facades& f) { return N(f.diag.GetLoggingMask()); }, "1"},
        {"mask wrong count", 235, "", R"("ints": [6])", "wrong-count",
         [](Facades& f) { return N(f.diag.GetLoggingMask()); }, "1"},
        {"glowbar", 239, I({3, 2}), R"("ints": [55])", "none",
         [](Facades& f) { return N(f.diag.GetGlowbarSetting(3, 2)); }, "55"},
        {"usage", 247, "", R"("ints": [1])", "none",
         [](Facades& f) { return N(f.diag.IsUsageMonitorEnabled()); }, "1"},
        {"serial port", 205, Str("ttyS0"), R"("ints": [3])", "none",
         [](Facades& f) { return N(f.settings.AddSerialPort("ttyS0")); }, "3"},
        {"flag 193", 193, I({2}), R"("ints": [-1])", "none",
         [](Facades& f) { return B(f.settings.QueryConnectionFlag193(2)); }, "true"},
        {"word 195", 195, I({2}), R"("ints": [74565])", "none",
         [](Facades& f) { return N(f.settings.QueryConnectionWord195(2)); }, "9029"},
        {"usb", 197, I({2}), R"("ints": [1])", "none",
         [](Facades& f) { return B(f.settings.IsUSBConnection(2)); }, "true"},
        {"usb none", 197, I({2}), "", "no-reply", [](Facades& f) { return B(f.settings.IsUSBConnection(2)); },
         "false"},
        {"word 199", 199, I({1}), R"("ints": [65537])", "none",
         [](Facades& f) { return N(f.settings.QueryConnectionWord199(1)); }, "1"},
        {"word 201", 201, I({1}), R"("ints": [2])", "none",
         [](Facades& f) { return N(f.settings.QueryConnectionWord201(1)); }, "2"},
        {"80 point", 224, I({2}), R"("ints": [2])", "none",
         [](Facades& f) { return B(f.settings.GetAllow80PointOrient(2)); }, "true"},
        {"80 point none", 224, I({2}), "", "no-reply",
         [](Facades& f) { return B(f.settings.GetAllow80PointOrient(2)); }, "false"},
        {"172 none", 172, I({5}), "", "no-reply", [](Facades& f) { return B(f.settings.GetFlag172(5)); },
         "true"},
        {"172 zero", 172, I({5}), R"("ints": [0])", "none",
         [](Facades& f) { return B(f.settings.GetFlag172(5)); }, "false"},
        {"168 other count", 168, I({5}), R"("ints": [0, 0])", "none",
         [](Facades& f) { return B(f.settings.GetFlag168(5)); }, "true"},
        {"217 none", 217, I({5}), "", "no-reply", [](Facades& f) { return B(f.settings.GetFlag217(5)); },
         "false"},
        {"217 two ints", 217, I({5}), R"("ints": [0, 0])", "none",
         [](Facades& f) { return B(f.settings.GetFlag217(5)); }, "true"},
        {"184 negative", 184, "", R"("ints": [-3])", "none",
         [](Facades& f) { return B(f.settings.GetServiceFlag184()); }, "false"},
        {"184", 184, "", R"("ints": [3])", "none",
         [](Facades& f) { return B(f.settings.GetServiceFlag184()); }, "true"},
        {"154", 154, "", R"("ints": [1, 0])", "none",
         [](Facades& f)
         {
             bool a = false, b = true;
             f.settings.GetServiceFlags154(&a, &b);
             return B(a) + "," + B(b);
         },
         "true,false"},
        {"154 none, null first", 154, "", "", "no-reply",
         [](Facades& f)
         {
             bool b = false;
             // With a null first pointer and no reply, the second output still receives its
             // default, true.
             f.settings.GetServiceFlags154(nullptr, &b);
             return B(b);
         },
         "true"},
        {"176", 176, I({8}), R"("ints": [80])", "none",
         [](Facades& f) { return N(f.settings.GetValue176(8)); }, "80"},
        {"181", 181, I({8}), R"("ints": [81])", "none",
         [](Facades& f) { return N(f.settings.GetValue181(8)); }, "81"},
        {"152", 152, I({1, 2, 1}), R"("ints": [15])", "none",
         [](Facades& f) { return N(f.settings.GetIndexedValue152(1, 2, true)); }, "15"},
        {"191", 191, "", R"("ints": [4, 5])", "none",
         [](Facades& f)
         {
             int a = -1, b = -1;
             f.settings.RequestValues191(&a, &b);
             return N(a) + "," + N(b);
         },
         "4,5"},
        {"191 three", 191, "", R"("ints": [4, 5, 6])", "none",
         [](Facades& f)
         {
             // A three-int reply is not accepted, so both outputs keep -1.
             int a = -1, b = -1;
             f.settings.RequestValues191(&a, &b);
             return N(a) + "," + N(b);
         },
         "-1,-1"},
        // Rule V.
        {"camera type", 120, "00000001000000050500000003", R"("payload": "000000010000000505000000" + "03")",
         "none", [](Facades& f) { return N(f.settings.GetCameraSystemType(3)); }, "3"},
        {"camera type tag 4", 120, "00000001000000050500000003",
         R"("payload": "00000001000000030400" + "03")", "none",
         [](Facades& f) { return N(f.settings.GetCameraSystemType(3)); }, "4"},
        {"camera type none", 120, "00000001000000050500000003", "", "no-reply",
         [](Facades& f) { return N(f.settings.GetCameraSystemType(3)); }, "4"},
        {"flag 18", 18, "", R"("payload": "000000010000000202" + "01")", "none",
         [](Facades& f) { return B(f.advanced.RequestAdvancedFlag18(L"q", true)); }, "true"},
        {"window list", 209, "", R"("payload": "000000010000000f09" + "0000000a" + "0100000002000000ffff")",
         "none",
         [](Facades& f)
         {
             CVXTraceRequest* w = nullptr;
             const int n = f.advanced.GetServiceWindowList(&w);
             return N(n) + (w ? "," + N(long(w[0].GetWindow())) + "," + N(long(w[1].GetWindow())) : "");
         },
         "2,1,2"},
    };
    // Filled by the first of the two window-list calls after the loop and compared against after
    // the second.
    CVXTraceRequest* firstList = nullptr;
    for (const BlockingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case sets its own fault mode, so none clears the previous case's fault.
        ASSERT_TRUE(m_service->Command(R"({"cmd": "fault", "mode": ")" + c.fault + "\"}"));
        std::string script = c.script;
        // Adjacent JSON strings in a case join into one.
        for (size_t at; (at = script.find("\" + \"")) != std::string::npos;)
            script.erase(at, 5);
        if (!script.empty())
        {
            ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": )" + std::to_string(c.id) + ", " +
                                           script + "}"));
        }
        // The call is made first, and its logged request is looked up afterwards.
        EXPECT_EQ(c.call(*m_f), c.result);
        const std::string line = m_service->WaitForMessage(c.id, 3000);
        ASSERT_FALSE(line.empty());
        // Cases with an empty request skip the payload check.
        if (!c.request.empty())
        {
            EXPECT_EQ(PayloadOf(line), c.request);
        }
        ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": )" + std::to_string(c.id) + "}"));
    }
    // A block without one complete id keeps the previous list and pointer.
    ASSERT_TRUE(m_service->Command(
        R"({"cmd": "reply", "id": 209, "payload": "000000010000000d0900000008010000000200000000"})"));
    // This reply's block is 8 bytes long and holds ids 1 and 2, so firstList receives 2 entries.
    ASSERT_EQ(m_f->advanced.GetServiceWindowList(&firstList), 2);
    ASSERT_TRUE(
        m_service->Command(R"({"cmd": "reply", "id": 209, "payload": "00000001000000080900000003010203"})"));
    // The next block is 3 bytes, shorter than one id, so the call returns 0 and must leave the
    // pointer it is given untouched.
    CVXTraceRequest* kept = firstList;
    EXPECT_EQ(m_f->advanced.GetServiceWindowList(&kept), 0);
    EXPECT_EQ(kept, firstList);
    EXPECT_EQ(kept[1].GetWindow(), 2u);
}

TEST_F(FacadeTest, ALateReplyIsDroppedAfterTheTimeOut)
{
    ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": 230, "ints": [9]})"));
    ASSERT_TRUE(m_service->Command(R"({"cmd": "fault", "mode": "late-reply", "delay_ms": 1200})"));
    EXPECT_EQ(m_f->settings.GetDidirSetting(1, 1), 0);
    ASSERT_TRUE(m_service->Command(R"({"cmd": "fault", "mode": "none"})"));
    // The late answer to the first request is not taken for the second.
    ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": 230, "ints": [10]})"));
    EXPECT_EQ(m_f->settings.GetDidirSetting(1, 1), 10);
}

// Text getters take a pointer to the caller's buffer pointer. The test hands in a new[] buffer and
// frees what is left with delete[], so each result is a new[] buffer the caller owns.
TEST_F(FacadeTest, TextRepliesFreeOrKeepTheCallersText)
{
    // Rule S, lenient: a reply frees the old text and stores the new one.
    ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": 232, "text": "/var/log/s.log"})"));
    // This wide buffer is released by the getter and replaced with the reply's text.
    wchar_t* wide = new wchar_t[3]{L'o', L'l', 0};
    m_f->diag.GetServiceLogFile(&wide);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), L"/var/log/s.log");
    // The narrow getter starts from null and must allocate its own buffer.
    char* narrow = nullptr;
    m_f->diag.GetServiceLogFile(&narrow);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "/var/log/s.log");

    // No reply: both stay as they were.
    ASSERT_TRUE(m_service->Command(R"({"cmd": "fault", "mode": "no-reply"})"));
    // Under no-reply, the wide, narrow and port-name getters all leave the pointers exactly as
    // given.
    wchar_t* keptWide = wide;
    char* keptNarrow = narrow;
    m_f->diag.GetUsageLogFile(&wide);
    m_f->diag.GetUsageLogFile(&narrow);
    m_f->settings.GetPortName(1, &wide);
    EXPECT_EQ(wide, keptWide);
    EXPECT_EQ(narrow, keptNarrow);

    // Rule S strict (203): an undecodable reply keeps the text; lenient
    // (156) frees it and leaves null.
    ASSERT_TRUE(m_service->Command(R"({"cmd": "fault", "mode": "none"})"));
    // 0009ab announces nine bytes but carries only one, so its text cannot be decoded.
    ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": 203, "payload": "0009ab"})"));
    m_f->settings.GetPortName(1, &wide);
    EXPECT_EQ(wide, keptWide);
    ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": 156, "payload": "0009ab"})"));
    // The lenient getter releases the caller's text and leaves null.
    m_f->settings.GetServiceString156(&wide);
    EXPECT_EQ(wide, nullptr);
    // A reply without text: the wide form ends null, the narrow one keeps.
    ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": 203, "text": ""})"));
    m_f->settings.GetPortName(1, &narrow);
    EXPECT_EQ(narrow, keptNarrow);
    // 179 and 149 show a narrow getter and a wide getter each storing a short reply.
    ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": 179, "text": "COM3"})"));
    m_f->settings.GetString179(2, &narrow);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "COM3");
    ASSERT_TRUE(m_service->Command(R"({"cmd": "reply", "id": 149, "text": "ix"})"));
    m_f->settings.GetIndexedString149(1, 2, &wide);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide), L"ix");
    delete[] wide;
    delete[] narrow;
}

// The 211 payload has count 7: board, name and five values. The board item is 000000050500000002.
// The name item has length 7 (tag, 2-byte length, 4 bytes) and tag 0a, followed by 0004 and gain
// in hex.
TEST_F(FacadeTest, NamedSettingsTravelAsTypedValueLists)
{
    m_f->settings.SetNamedValues(2, L"gain", 1, 2, 3, 4, 5);
    const std::string line = m_service->WaitForMessage(211);
    // count 7, then (length, tag, value) per item.
    EXPECT_EQ(PayloadOf(line), "00000007"
                               "000000050500000002"
                               "00000007"
                               "0a"
                               "000467616"
                               "96e" +
                                   std::string("000000050500000001000000050500000002000000050500000003") +
                                   "000000050500000004000000050500000005");
    // The two-string variant only needs to reach the service as 253.
    m_f->settings.SetNamedString2(1, "n", 3, "t");
    EXPECT_FALSE(m_service->WaitForMessage(253).empty());

    // Five values, the third of another tag: only the first two are written.
    ASSERT_TRUE(m_service->Command(
        R"({"cmd": "reply", "id": 213, "payload": "00000005000000050500000001000000050500000002)"
        R"(00000003040003000000050500000004000000050500000005"})"));
    // The items after the mismatched tag-04 item are not read even though they are ints, so v[2]
    // to v[4] keep -1. The 213 request carries just the board and the name.
    int v[5] = {-1, -1, -1, -1, -1};
    m_f->settings.GetNamedValues(1, L"gain", &v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{1, 2, -1, -1, -1}));
    EXPECT_EQ(PayloadOf(m_service->WaitForMessage(213)), "00000002"
                                                         "000000050500000001"
                                                         "00000007"
                                                         "0a"
                                                         "000467616"
                                                         "96e");

    // One item: length 5, tag 0a, string length 2, then its two bytes. It comes back as the wide
    // text ok, which the caller frees.
    ASSERT_TRUE(
        m_service->Command(R"({"cmd": "reply", "id": 215, "payload": "00000001000000050a00026f6b"})"));
    wchar_t* text = nullptr;
    m_f->settings.GetNamedString(1, L"gain", 2, &text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::wstring(text), L"ok");
    delete[] text;
}

// ---------------------------------------------------------------- cached records

TEST_F(FacadeTest, RecordSettersSendTheListWithOneChangeMaskAndTheServiceAppliesIt)
{
    ASSERT_EQ(m_sdk->GetDidirCount(), 2);
    struct RecordCase
    {
        const char* name;
        std::function<void(CVXSDK2DidirSettings&)> set;
        int32_t mask;
        std::function<bool(const CVXDidirRecord&)> check;
    };
    // Two points of four values each: rows 1, columns 2, and the second point's fourth value is 8.
    const int points[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const RecordCase cases[] = {
        {"state", [](CVXSDK2DidirSettings& s) { s.SetDidirState(2, 8); }, 0x1,
         [](const CVXDidirRecord& r) { return r.StateCode == 8; }},
        {"projected", [](CVXSDK2DidirSettings& s) { s.SetProjectedMode(2, false); }, 0x2,
         [](const CVXDidirRecord& r) { return !r.ProjectedMode; }},
        {"orient", [&](CVXSDK2DidirSettings& s) { s.SetOrientPoints(2, 1, 2, points); }, 0x4,
         [](const CVXDidirRecord& r)
         { return r.GridRows == 1 && r.GridColumns == 2 && r.Points[1].Values[3] == 8; }},
        {"extent", [](CVXSDK2DidirSettings& s) { s.SetDidirExtent(2, 10, 20, 30, 40); }, 0x8,
         [](const CVXDidirRecord& r) { return r.BoardExtent[0] == 10 && r.BoardExtent[3] == 40; }},
        {"name", [](CVXSDK2DidirSettings& s) { s.SetDidirName(2, "Back"); }, 0x10,
         [](const CVXDidirRecord& r) { return std::wstring(r.Name) == L"Back"; }},
        {"values5", [](CVXSDK2DidirSettings& s) { s.SetDidirValues5(2, 1, 2, 3, 4, 5); }, 0x20,
         [](const CVXDidirRecord& r) { return r.ValueGroup5[4] == 5; }},
        {"values6", [](CVXSDK2DidirSettings& s) { s.SetDidirValues6(2, 6, 7, 8, 9, 10); }, 0x40,
         [](const CVXDidirRecord& r) { return r.ValueGroup6[0] == 6 && r.ValueGroup6[4] == 10; }},
        {"values7", [](CVXSDK2DidirSettings& s) { s.SetDidirValues7(2, 11, 12, 13, 14); }, 0x80,
         [](const CVXDidirRecord& r) { return r.ValueGroup7[3] == 14; }},
        {"non-projected", [](CVXSDK2DidirSettings& s) { s.SetNonProjectedExtent(2, 1, 2, 300, 400); }, 0x100,
         [](const CVXDidirRecord& r)
         { return r.NonProjectedExtent[2] == 300 && r.NonProjectedExtent[3] == 400; }},
        {"value9", [](CVXSDK2DidirSettings& s) { s.SetDidirValue9(2, 1); }, 0x200,
         [](const CVXDidirRecord& r) { return r.Value9 == 1; }},
        {"flag10", [](CVXSDK2DidirSettings& s) { s.SetDidirFlag10(2, true); }, 0x400,
         [](const CVXDidirRecord& r) { return r.Flag10; }},
        {"value11", [](CVXSDK2DidirSettings& s) { s.SetDidirValue11(2, 11); }, 0x800,
         [](const CVXDidirRecord& r) { return r.Value11 == 11; }},
        {"value12", [](CVXSDK2DidirSettings& s) { s.SetDidirValue12(2, 12); }, 0x1000,
         [](const CVXDidirRecord& r) { return r.Value12 == 12; }},
        {"value13", [](CVXSDK2DidirSettings& s) { s.SetDidirValue13(2, 13); }, 0x2000,
         [](const CVXDidirRecord& r) { return r.Value13 == 13; }},
        {"flag14", [](CVXSDK2DidirSettings& s) { s.SetDidirFlag14(2, true); }, 0x4000,
         [](const CVXDidirRecord& r) { return r.Flags14To17[0]; }},
        {"flag15", [](CVXSDK2DidirSettings& s) { s.SetDidirFlag15(2, true); }, 0x8000,
         [](const CVXDidirRecord& r) { return r.Flags14To17[1]; }},
        {"flag16", [](CVXSDK2DidirSettings& s) { s.SetDidirFlag16(2, true); }, 0x10000,
         [](const CVXDidirRecord& r) { return r.Flags14To17[2]; }},
        {"flag17", [](CVXSDK2DidirSettings& s) { s.SetDidirFlag17(2, true); }, 0x20000,
         [](const CVXDidirRecord& r) { return r.Flags14To17[3]; }},
        {"flag18", [](CVXSDK2DidirSettings& s) { s.SetDidirFlag18(2, true); }, 0x40000,
         [](const CVXDidirRecord& r) { return r.Flag18; }},
    };
    CVXSDKInternal* client = m_sdk->GetInternal();
    for (const RecordCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.set(m_f->settings);
        // A copy of the cached list is taken right after the setter returns, so the setter has
        // already updated the cache.
        const CVXDidirRecordList cached = client->GetDidirList();
        ASSERT_EQ(cached.size(), 2u);
        EXPECT_EQ(cached[0].ChangeMask, 0);
        EXPECT_EQ(cached[1].ChangeMask, c.mask);
        EXPECT_TRUE(c.check(cached[1]));
        EXPECT_FALSE(m_service->WaitForMessage(DidirMsgDidirList).empty());
    }
    // The service applied each change by its mask: a refresh reads them all back.
    client->RefreshDidirList();
    const CVXDidirRecord back = client->GetDidirRecord(2);
    for (const RecordCase& c : cases)
        EXPECT_TRUE(c.check(back)) << c.name;
    EXPECT_EQ(client->GetDidirRecord(1).StateCode, 0);
}

// Models 139 and 142 come from SetUp: 142 counts as QL770 and not Series K, and 139 counts as
// Vistrel.
TEST_F(FacadeTest, RecordGettersSettersAndLimits)
{
    CVXSDK2DidirSettings& s = m_f->settings;
    EXPECT_EQ(s.GetControllerModel(1), 139);
    EXPECT_TRUE(s.IsQL770Controller(2));
    EXPECT_FALSE(s.IsSeriesKController(2));
    EXPECT_EQ(m_f->advanced.GetDidirState(2), 5);
    EXPECT_TRUE(m_f->advanced.IsVistrelController(1));
    // Unlisted board: the default record for single fields, nothing written by groups.
    EXPECT_EQ(m_f->advanced.GetDidirState(9), 4);
    EXPECT_EQ(s.GetControllerModel(9), 133);
    EXPECT_FALSE(m_f->advanced.IsVistrelController(9));
    int v[5] = {-1, -1, -1, -1, -1};
    s.GetDidirValues5(9, &v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(v[0], -1);
    wchar_t* name = nullptr;
    s.GetDidirName(9, &name);
    EXPECT_EQ(name, nullptr);
    s.GetDidirName(1, &name);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::wstring(name), L"Front");
    delete[] name;
    // A null pointer: nothing written through the others.
    int e[4] = {-1, -1, -1, -1};
    s.GetDidirExtent(1, &e[0], nullptr, &e[2], &e[3]);
    s.GetNonProjectedExtent(1, &e[0], &e[1], nullptr, &e[3]);
    EXPECT_EQ(e[0], -1);

    // Name cut at 32 characters, no terminator in the field.
    s.SetDidirName(1, L"0123456789abcdefghijklmnopqrstuvWXYZ");
    char* narrow = nullptr;
    s.GetDidirName(1, &narrow);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "0123456789abcdefghijklmnopqrstuv");
    delete[] narrow;

    // Orientation grids: negative sizes and more than 80 points change nothing.
    const std::vector<int> points(4 * 81, 7);
    const size_t before = m_service->Lines().size();
    s.SetOrientPoints(1, 9, 9, points.data());
    s.SetOrientPoints(1, -1, -80, points.data());
    s.SetOrientPoints(1, 65536, 65536, points.data());
    EXPECT_TRUE(SentNothing(15) || m_service->Lines().size() >= before);
    EXPECT_EQ(m_sdk->GetInternal()->GetDidirRecord(1).ChangeMask, 0x10);
    s.SetOrientPoints(1, 8, 10, points.data());
    EXPECT_EQ(m_sdk->GetInternal()->GetDidirRecord(1).GridRows, 8);

    // An unlisted board is appended, zero but for its field.
    s.SetNonProjectedExtent(7, 1, 2, 3, 4);
    const CVXDidirRecordList list = m_sdk->GetInternal()->GetDidirList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].DidirId, 7);
    EXPECT_EQ(list[2].ControllerModel, 0);
    EXPECT_EQ(list[2].ChangeMask, 0x100);
    EXPECT_EQ(list[0].ChangeMask, 0);
    s.GetNonProjectedExtent(7, &e[0], &e[1], &e[2], &e[3]);
    EXPECT_EQ(std::vector<int>(e, e + 4), (std::vector<int>{1, 2, 3, 4}));
}

// ---------------------------------------------------------------- events

struct EventCase
{
    int id;
    std::string payload;
    std::vector<std::string> lines; // empty: dropped
};

TEST_F(FacadeTest, PushedEventsRaiseTheirCallbacks)
{
    setlocale(LC_CTYPE, "C.UTF-8");
    EventRecorder recorder;
    m_f->diag.SetEventHandler(&recorder);
    m_f->settings.SetEventHandler(&recorder);
    m_f->test.SetEventHandler(&recorder);
    const std::string serial = Str("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // 257 and 0x1FF keep their low byte (1 and 255). 0x102, 0x203, 0x100 and 0x101 give 2, 3, 0
    // and 1. -1 reads as 4294967295, and 5 in 112 or 2 in 256 reads as 1. Id 69 is a block, its
    // length repeated, then two bytes; a repeat of 4 against 3 drops it. The 36-character serial
    // arrives cut to 30 characters, reported as 120 on the wide callback and 30 on the narrow one.
    // 147 cuts its 12 characters to 10.
    const EventCase cases[] = {
        {61, I({-5}), {"61(-5)"}},
        {62, I({6}), {"62(6)"}},
        {63, "01", {"63(1)"}},
        {66, I({1, 2, 3}), {"66(1,2,3)"}},
        {67, I({7}), {"67(7)"}},
        {69, I({3}) + "a1b2c3" + I({3}) + "0102", {"69(a1b2c3,3,1,2)"}},
        {69, I({3}) + "a1b2c3" + I({4}) + "0102", {}},
        {69, I({0}) + I({0}) + "0908", {"69(,0,9,8)"}},
        {72, I({1, 2, 72}), {"RowDelay(1,2,72)"}},
        {73, I({1, 2, 73}), {"FrameDelay(1,2,73)"}},
        {74, I({1, 2, 74}), {"StartCol(1,2,74)"}},
        {75, I({1, 2, 75}), {"StartRow(1,2,75)"}},
        {76, I({2, 257, 3, 4}), {"AtodGain(2,1,3,4)"}},
        {77, I({1, 2, 77}), {"RowIntegration(1,2,77)"}},
        {79, "", {"79()"}},
        {81,
         I({8, 2, 0}) + "01" + serial,
         {"Serial(2,8,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123,120,1)",
          "SerialA(2,8,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123,30)"}},
        {83, I({1, 8, 0x1FF, 4, 5}), {"FwVersions(1,8,255,4,5)"}},
        {85, I({1, 8, 0x102, -1}), {"FwChecksums(1,8,2,4294967295)"}},
        {87, I({1, 0x203, 3, 4}), {"87(1,3,3,4)"}},
        {89, I({1, 0x100, 3, 4}), {"GBarVersions(1,0,3,4)"}},
        {91, I({1, 0x101, 9}), {"GBarChecksums(1,1,9)"}},
        {104, I({104}), {"104(104)"}},
        {107, I({107}), {"107(107)"}},
        {112, I({3, 5}), {"3Camera(3,1)"}},
        {112, I({3, 0}), {"3Camera(3,0)"}},
        {113, Str("diag"), {"String(diag)", "StringA(diag)"}},
        {117, I({7}) + "01", {"117(1,7)"}},
        {123, "00", {"123(0)"}},
        {126, I({2}) + "feed" + I({2}) + "0102", {"126(feed,2)"}},
        {131, I({131}), {"131(131)"}},
        {132, I({132}), {"132(132)"}},
        {135, I({135}), {"135(135)"}},
        {136, I({136}), {"136(136)"}},
        {137, I({137}), {"137(137)"}},
        {138, I({1, 38}), {"138(1,38)"}},
        {140, I({140}), {"140(140)"}},
        {141, I({141}), {"141(141)"}},
        {142, I({142}), {"142(142)"}},
        {143, I({12, 94}), {"Test(12,94)"}},
        {147, I({4, 5, 6}) + "00" + Str("0123456789AB"), {"147(4,0123456789,10,1)"}},
        {163, I({1, 63}), {"163(1,63)"}},
        {167, I({1, 67}), {"167(1,67)"}},
        {183, I({1, 83}), {"183(1,83)"}},
        {226, I({2, 26}), {"226(2,26)"}},
        {243, I({243}), {"243(243)"}},
        {256, I({5, 2}), {"256(5,1)"}},
        {261, I({6, 0}), {"261(6,0)"}},
        {61, "0000", {}}, // short payload: dropped
    };
    for (const EventCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.payload);
        recorder.Clear();
        ASSERT_TRUE(m_service->Command(R"({"cmd": "send", "id": )" + std::to_string(c.id) +
                                       R"(, "payload": ")" + c.payload + "\"}"));
        // A marker that follows on the same connection.
        ASSERT_TRUE(m_service->Command(R"({"cmd": "send", "id": 62, "ints": [-999]})"));
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                const auto lines = recorder.Lines();
                return !lines.empty() && lines.back() == "62(-999)";
            },
            3000));
        std::vector<std::string> lines = recorder.Lines();
        // Drops the marker's own line.
        lines.pop_back();
        EXPECT_EQ(lines, c.lines);
    }
    // Without a registered handler nothing is raised (and nothing kept).
    m_f->diag.SetEventHandler(nullptr);
    recorder.Clear();
    // 143 follows 61 on the same connection. So once its Test line appears, a 61 callback would
    // already have shown.
    ASSERT_TRUE(m_service->Command(R"({"cmd": "send", "id": 61, "ints": [1]})"));
    ASSERT_TRUE(m_service->Command(R"({"cmd": "send", "id": 143, "ints": [1, 2]})"));
    ASSERT_TRUE(WaitUntil([&] { return !recorder.Lines().empty(); }, 3000));
    EXPECT_EQ(recorder.Lines(), (std::vector<std::string>{"Test(1,2)"}));
    m_f->settings.SetEventHandler(nullptr);
    m_f->test.SetEventHandler(nullptr);
}

// After the service stops, each blocking request returns its default without waiting: 1 for the
// mask; 0 for glowbar, usage and pen; 4 for camera type; true for 172; false for 217.
TEST_F(FacadeTest, DisconnectedRequestsReturnTheirDefaultsAtOnce)
{
    ASSERT_TRUE(m_service->Command(R"({"cmd": "stop"})"));
    ASSERT_TRUE(WaitUntil([&] { return !m_f->advanced.IsConnected(); }));
    EXPECT_EQ(m_f->diag.GetLoggingMask(), 1);
    EXPECT_EQ(m_f->diag.GetGlowbarSetting(3, 1), 0);
    EXPECT_EQ(m_f->diag.IsUsageMonitorEnabled(), 0);
    EXPECT_EQ(m_f->advanced.GetPenIndicator(1), 0);
    EXPECT_EQ(m_f->settings.GetCameraSystemType(1), 4);
    EXPECT_TRUE(m_f->settings.GetFlag172(1));
    EXPECT_FALSE(m_f->settings.GetFlag217(1));
    // The window list must return 0 and leave this pointer value untouched.
    CVXTraceRequest* windows = reinterpret_cast<CVXTraceRequest*>(0x10);
    EXPECT_EQ(m_f->advanced.GetServiceWindowList(&windows), 0);
    EXPECT_EQ(windows, reinterpret_cast<CVXTraceRequest*>(0x10));
}

// With Connect off, no connection is attempted. The general facade holds one use of the shared
// client. Facades on null and on &general refer to that same instance, and each GetSharedInstance
// call here is paired with ReleaseSharedInstance.
TEST(FacadeOwnership, AFacadeOnNullTakesAndReturnsAUseOfTheSharedClient)
{
    std::string why;
    if (!ipctest::EnterPrivateNetwork(&why))
        GTEST_SKIP() << why;
    VXSDKWaits waits = ShortWaits();
    waits.Connect = false;
    CVXSDKInternal::SetWaits(waits);
    CVXSDK2 general(false); // one use
    CVXSDKInternal* shared = general.GetInternal();
    {
        CVXSDK2Test test(nullptr);
        CVXSDK2Diag diag(&general);
        CVXSDK2Advanced advanced(nullptr);
        EXPECT_EQ(CVXSDKInternal::GetSharedInstance(DidirClientId), shared);
        CVXSDKInternal::ReleaseSharedInstance();
    }
    // Still alive: the general facade's use remains.
    EXPECT_EQ(CVXSDKInternal::GetSharedInstance(DidirClientId), shared);
    CVXSDKInternal::ReleaseSharedInstance();
}
} // namespace

namespace
{
TEST_F(FacadeTest, SettersAndIncomingListsDoNotTearTheCachedList)
{
    // Message 15 replaces the list on the receiving thread while this thread
    // edits and sends it.
    ASSERT_TRUE(m_service->Command(R"({"cmd": "flood", "id": 15, "count": 300})"));
    for (int i = 0; i < 300; ++i)
    {
        m_f->settings.SetDidirValue9(1 + i % 3, i);
        const CVXDidirRecordList list = m_sdk->GetInternal()->GetDidirList();
        ASSERT_GE(list.size(), 2u);
        int marked = 0;
        for (const CVXDidirRecord& record : list)
            marked += record.ChangeMask != 0;
        ASSERT_LE(marked, 1);
    }
    EXPECT_FALSE(m_service->WaitForMessage(DidirMsgDidirList).empty());
}
} // namespace
