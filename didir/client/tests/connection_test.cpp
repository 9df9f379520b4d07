// Finding, connecting, losing and finding again the board service, against
// the stand-in service (and the independent peer for a wrong handshake), in a
// private network namespace so the fixed discovery group is real.
#include "ClientTestSupport.h"

#include "didir/client/VXSDK2.h"
#include "didir/protocol/DidirRecordMessages.h"
#include "didir/protocol/DidirMessageIds.h"

#include <gtest/gtest.h>

#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

using namespace ipc;
using namespace didirtest;
using ipctest::WaitUntil;

namespace
{
class ClientConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!ipctest::EnterPrivateNetwork(&why))
            GTEST_SKIP() << why;
        if (access(StandInPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "stand-in not built: " << StandInPath();
        CVXSDKInternal::SetWaits(ShortWaits());
    }
    // One board with id 1, state 0 and model 139; the tests check that model through
    // GetDidirRecord(1).ControllerModel to prove the list reached the client.
    static std::string Boards()
    {
        return R"({"cmd": "boards", "boards": [{"id": 1, "state": 0, "model": 139}]})";
    }
};

// Two lowercase hex digits per byte of DidirServiceId, so a byte 0x0a adds "0a"; the peer gets
// this through --server-id and so publishes the same id the client looks for.
std::string ServiceIdHex()
{
    std::string hex;
    for (unsigned char c : DidirServiceId)
        hex += Format("%02x", c);
    return hex;
}
} // namespace

// The service already has its boards when the client is built, so IsConnected is already true when
// the constructor returns, with no polling.
TEST_F(ClientConnection, ServiceStartedBeforeTheClientIsFoundAtConstruction)
{
    StandIn service;
    ASSERT_TRUE(service.Command(Boards()));
    CVXSDKInternal client(DidirClientId);
    EXPECT_TRUE(client.IsConnected());
    EXPECT_FALSE(service.WaitFor("registered", "\"client_id\": 2").empty());
    EXPECT_EQ(client.GetDidirCount(), 1);
    EXPECT_EQ(client.GetDidirRecord(1).ControllerModel, 139);
    EXPECT_FALSE(service.WaitForMessage(DidirMsgListRequest).empty());
}

// Here the client is built first with no service, so its constructor fails to connect and the
// background search must find the service later.
TEST_F(ClientConnection, ServiceStartedAfterTheClientIsFoundByTheSearch)
{
    Recorder recorder;
    CVXSDKInternal client(DidirClientId);
    // The recorder is set before the service starts, so the status-change event raised on
    // connection is not missed.
    client.SetEventHandler(&recorder);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(client.IsSearching());
    StandIn service;
    ASSERT_TRUE(service.Command(Boards()));
    // 5000 ms bounds the background search; the default wait of WaitUntil is not relied on for
    // discovery.
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }, 5000));
    // The client's own 222 refreshes the list.
    EXPECT_FALSE(service.WaitForMessage(DidirMsgListRequest).empty());
    EXPECT_TRUE(WaitUntil([&] { return recorder.Has("OnDidirStatusChanged()"); }));
    // The search may find the service before it has its boards; the list
    // it then pushes reaches the client all the same.
    ASSERT_TRUE(service.Command(R"({"cmd": "send", "id": 15})"));
    EXPECT_TRUE(WaitUntil([&] { return client.GetDidirCount() == 1; }, 5000));
}

TEST_F(ClientConnection, AServiceRestartIsFollowedByReconnectionAndReannouncement)
{
    StandIn service;
    ASSERT_TRUE(service.Command(Boards()));
    CVXSDKInternal client(DidirClientId);
    ASSERT_TRUE(client.IsConnected());
    // The flag and the attached window are set before the stop, so the messages checked after the
    // restart can only come from the client resending its state.
    client.SetClientFlag(true);
    client.AttachWindow(CVXTraceRequest(0x1234), true);
    ASSERT_FALSE(service.WaitForMessage(DidirMsgAnnounceWindow).empty());
    ASSERT_TRUE(service.Command(R"({"cmd": "stop"})"));
    // After the stop the client must drop its list: it is emptied and marked invalid, not kept
    // stale.
    ASSERT_TRUE(WaitUntil([&] { return !client.IsConnected(); }));
    EXPECT_EQ(client.GetDidirList().size(), 0u);
    EXPECT_FALSE(client.IsDidirListValid());
    ASSERT_TRUE(service.Command(R"({"cmd": "start"})"));
    ASSERT_TRUE(WaitUntil([&] { return client.IsConnected(); }, 5000));
    EXPECT_FALSE(service.WaitForMessage(DidirMsgListRequest).empty());
    const std::string flag = service.WaitForMessage(DidirMsgClientFlag);
    // The flag set to true goes out as the 4-byte payload 00000001.
    EXPECT_NE(flag.find("\"payload\": \"00000001\""), std::string::npos) << flag;
    // Message 14 again: the window id (tag 5) and the flag (tag 2).
    const std::string announce = service.WaitForMessage(DidirMsgAnnounceWindow);
    EXPECT_NE(announce.find("00001234"), std::string::npos) << announce;
    EXPECT_TRUE(WaitUntil([&] { return client.IsDidirListValid(); }));
    EXPECT_EQ(client.GetDidirCount(), 1);
}

TEST_F(ClientConnection, AConnectionDroppedWhileTheServiceStaysUpIsMadeAgainByQuery)
{
    StandIn service;
    CVXSDKInternal client(DidirClientId);
    ASSERT_TRUE(client.IsConnected());
    ASSERT_FALSE(service.WaitFor("registered").empty());
    ASSERT_TRUE(service.Command(R"({"cmd": "drop"})"));
    ASSERT_FALSE(service.WaitFor("closed").empty());
    // No announcement comes: only the client's queries find the service.
    EXPECT_FALSE(service.WaitFor("registered", "", 5000).empty());
    EXPECT_TRUE(WaitUntil([&] { return client.IsConnected(); }, 5000));
}

// The service refuses after the handshake: the client loses the connection
// at once and keeps searching until the service takes it.
TEST_F(ClientConnection, ARefusingServiceLeavesTheClientSearchingUntilItAccepts)
{
    StandIn service;
    ASSERT_TRUE(service.Command(Boards()));
    ASSERT_TRUE(service.Command(R"({"cmd": "fault", "mode": "refuse"})"));
    CVXSDKInternal client(DidirClientId);
    EXPECT_FALSE(service.WaitFor("refused").empty());
    // A second "refused" line shows the client tried again after the first refusal instead of
    // giving up.
    EXPECT_FALSE(service.WaitFor("refused").empty()); // tried again
    EXPECT_FALSE(client.IsDidirListValid());
    ASSERT_TRUE(service.Command(R"({"cmd": "fault", "mode": "none"})"));
    EXPECT_FALSE(service.WaitFor("registered", "\"client_id\": 2", 5000).empty());
    EXPECT_TRUE(WaitUntil([&] { return client.IsConnected() && client.IsDidirListValid(); }, 5000));
}

TEST_F(ClientConnection, ASilentServiceIsNeverFound)
{
    StandIn service({"--silent-discovery"});
    CVXSDKInternal client(DidirClientId);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(client.IsSearching());
    // The 100 ms wait only confirms that no registration was logged during the sleep.
    EXPECT_TRUE(service.WaitFor("registered", "", 100).empty());
}

TEST_F(ClientConnection, AWrongHandshakeIsRefusedByTheClient)
{
    if (ipctest::PeerScriptPath().empty())
        GTEST_SKIP() << "tools/ipc-peer.py not found";
    // The peer publishes the real service id but answers the handshake wrongly;
    // --until-stdin-closes and --lifetime 10 bound how long it lives.
    ipctest::PeerProcess peer({"serve", "--publish", "--wrong-handshake", "--server-id", ServiceIdHex(),
                               "--lifetime", "10", "--until-stdin-closes"});
    ASSERT_FALSE(peer.WaitFor("listening").empty());
    CVXSDKInternal client(DidirClientId);
    // "accepted" shows the TCP connection was made, so the client's failure to connect comes from
    // its rejecting the handshake.
    EXPECT_FALSE(peer.WaitFor("accepted").empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(client.IsSearching());
}

// A plain loopback listener that never accepts or writes: connect succeeds through the backlog,
// but no handshake arrives, so ConnectToPort must wait out the handshake limit.
TEST_F(ClientConnection, ASilentHandshakeEndsAfterTheShortenedWait)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero from the value-initialisation, so bind takes any free port;
    // getsockname then reads back which one.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    CVXSDKInternal client(DidirClientId);
    const auto start = std::chrono::steady_clock::now();
    // ConnectToPort blocks for the whole attempt; the 400 ms to 3000 ms window shows it waited for
    // the shortened handshake limit and not the default one.
    EXPECT_FALSE(client.ConnectToPort(ntohs(address.sin_port)));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(400));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_FALSE(client.IsConnected());
    close(listener);
}

TEST_F(ClientConnection, CloseIsAnsweredAtOnceOrGivenUpAfterTheWait)
{
    struct Case
    {
        const char* fault;
        int atLeastMs;
        int belowMs;
    };
    for (const Case c : {Case{"none", 0, 1000}, Case{"no-reply", 1400, 4000}})
    {
        StandIn service;
        ASSERT_TRUE(service.Command(std::string(R"({"cmd": "fault", "mode": ")") + c.fault + "\"}"));
        // Held in a unique_ptr so that reset() runs the destructor exactly between the two clock
        // readings.
        auto client = std::make_unique<CVXSDKInternal>(DidirClientId);
        ASSERT_TRUE(client->IsConnected()) << c.fault;
        const auto start = std::chrono::steady_clock::now();
        // The destructor is measured here: close request, wait for an answer or the limit, then
        // teardown.
        client.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, std::chrono::milliseconds(c.atLeastMs)) << c.fault;
        EXPECT_LT(took, std::chrono::milliseconds(c.belowMs)) << c.fault;
        EXPECT_FALSE(service.WaitForMessage(DidirMsgCloseRequest).empty()) << c.fault;
        EXPECT_FALSE(service.WaitFor("closed").empty()) << c.fault;
    }
}

// No StandIn is started, so every call must return its default without waiting for a reply.
TEST_F(ClientConnection, WithoutAServiceEveryDefaultComesAtOnce)
{
    CVXSDK2 sdk(true);
    const auto start = std::chrono::steady_clock::now();
    // The 9s prove RequestValues6 writes zeros into all four outputs rather than leaving them as
    // they were.
    int v[4] = {9, 9, 9, 9};
    EXPECT_FALSE(sdk.RequestValues6(&v[0], &v[1], &v[2], &v[3]));
    EXPECT_EQ(v[0] + v[1] + v[2] + v[3], 0);
    EXPECT_EQ(sdk.RequestValue22(), 0);
    EXPECT_EQ(sdk.GetDidirCount(), 0);
    EXPECT_FALSE(sdk.HasStateZeroBoards());
    EXPECT_EQ(sdk.GetProjectedMode(3), 1);
    EXPECT_EQ(sdk.GetToolWidth(3), 1);
    EXPECT_FLOAT_EQ(sdk.GetToolValue5(3), 1.0f);
    EXPECT_STREQ(sdk.GetToolDescriptionA(3), "<no_tool />");
    sdk.SendCommand24();
    // "At once" is well below one request time-out, with room for a loaded
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(ClientConnection, RepliesOfTheWrongShapeGiveDefaultsAndTheListIsNotAskedAgainAtOnce)
{
    struct Case
    {
        const char* fault;
        bool waits; // the request runs into the time-out
    };
    for (const Case c : {Case{"wrong-count", false}, Case{"short-payload", false}, Case{"wrong-tag", true},
                         Case{"late-reply", true}})
    {
        StandIn service;
        ASSERT_TRUE(service.Command(Boards()));
        ASSERT_TRUE(service.Command(R"({"cmd": "reply", "id": 22, "ints": [7]})"));
        CVXSDK2 sdk(true);
        ASSERT_TRUE(sdk.GetInternal()->IsConnected());
        EXPECT_EQ(sdk.RequestValue22(), 7) << c.fault;
        // delay_ms 2500 applies to the fault; for late-reply that puts the reply after the request
        // limit.
        ASSERT_TRUE(service.Command(std::string(R"({"cmd": "fault", "delay_ms": 2500, "mode": ")") + c.fault +
                                    "\"}"));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(sdk.RequestValue22(), 0) << c.fault;
        EXPECT_EQ(sdk.GetDidirCount(), 0) << c.fault;
        const auto took = std::chrono::steady_clock::now() - start;
        // Both RequestValue22 and the list request behind GetDidirCount run into the limit, hence
        // twice 1400 ms for the faults that get no usable reply in time.
        if (c.waits)
            EXPECT_GE(took, std::chrono::milliseconds(2 * 1400)) << c.fault;
        // Within the back-off the list is not asked for again.
        const auto again = std::chrono::steady_clock::now();
        EXPECT_EQ(sdk.GetDidirCount(), 0) << c.fault;
        // A second GetDidirCount within the back-off returns in under 1000 ms, so no new list
        // request, with its time-out, was made.
        EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(1000)) << c.fault;
        ASSERT_TRUE(service.Command(R"({"cmd": "fault", "mode": "none"})"));
    }
}

// Facades built with false share one CVXSDKInternal counted by GetManagerUseCount; the shared
// client ends only when that count reaches zero.
TEST_F(ClientConnection, TwoSharedFacadesShareOneClientAndTheLastOneEndsIt)
{
    StandIn service;
    auto first = std::make_unique<CVXSDK2>(false);
    auto second = std::make_unique<CVXSDK2>(false);
    EXPECT_EQ(first->GetInternal(), second->GetInternal());
    EXPECT_EQ(CVXSDKInternal::GetManagerUseCount(), 1);
    first.reset();
    // The first facade's destruction must leave the shared connection open for the second.
    EXPECT_TRUE(second->GetInternal()->IsConnected());
    second.reset();
    EXPECT_EQ(CVXSDKInternal::GetManagerUseCount(), 0);
    EXPECT_FALSE(service.WaitFor("closed").empty());
}

// The one test that keeps the product's 10 s wait for a reply.
TEST_F(ClientConnection, ARequestWithoutAReplyGivesUpAfterTenSeconds)
{
    VXSDKWaits waits = ShortWaits();
    // A value-initialised VXSDKWaits gives the default request limit; only that field replaces the
    // short one, the rest stay short.
    waits.RequestTimeoutMs = VXSDKWaits().RequestTimeoutMs;
    CVXSDKInternal::SetWaits(waits);
    StandIn service;
    ASSERT_TRUE(service.Command(R"({"cmd": "reply", "id": 22, "ints": [5]})"));
    CVXSDK2 sdk(true);
    ASSERT_TRUE(sdk.GetInternal()->IsConnected());
    ASSERT_TRUE(service.Command(R"({"cmd": "fault", "mode": "no-reply"})"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sdk.RequestValue22(), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    // The 9900 ms to 12000 ms window brackets a 10 s wait with some timer slack.
    EXPECT_GE(took, std::chrono::milliseconds(9900));
    EXPECT_LT(took, std::chrono::milliseconds(12000));
    ASSERT_TRUE(service.Command(R"({"cmd": "fault", "mode": "none"})"));
    // After the fault is cleared the same client answers 5 again, so a timed-out request does not
    // end the connection.
    EXPECT_EQ(sdk.RequestValue22(), 5);
}

// What the board-settings facades rely on of the stand-in: a list sent back
// as message 15 changes only the fields its change mask names; settings
// written with 229 are read back with 230.
TEST_F(ClientConnection, TheStandInAppliesChangesByMaskAndKeepsSettings)
{
    StandIn service;
    ASSERT_TRUE(service.Command(R"({"cmd": "boards", "boards": [{"id": 1, "state": 0, "model": 139}]})"));
    CVXSDKInternal client(DidirClientId);
    ASSERT_TRUE(client.IsConnected());
    CVXDidirRecordList edited = {client.GetDidirRecord(1), CVXDidirRecord::MakeDefault(2)};
    edited[0].ChangeMask = 0x1;
    edited[0].StateCode = 8;
    // Only bit 0x1 is set in the mask, and this test expects that bit to cover StateCode and not
    // ControllerModel.
    edited[0].ControllerModel = 99; // not in the mask: stays 139
    CObjectPtr<CDidirSettingsMessage> list;
    CDidirSettingsMessage::Create(list, DidirMsgDidirList, &edited);
    client.SendMessage(list);
    CObjectPtr<C3IntMessage> setting;
    C3IntMessage::Create(setting, 229, 13, 1, 250);
    client.SendMessage(setting);
    ASSERT_FALSE(service.WaitForMessage(229).empty());
    client.RefreshDidirList();
    ASSERT_EQ(client.GetDidirList().size(), 1u); // record 2 had no change mask
    EXPECT_EQ(client.GetDidirRecord(1).StateCode, 8);
    EXPECT_EQ(client.GetDidirRecord(1).ControllerModel, 139);
    CObjectPtr<CVariableIntRequestMessage> request;
    // Request 230 with the ints 13 and 1 must come back as a 231 reply holding the 250 written
    // above.
    CVariableIntRequestMessage::Create(request, 230, 231, 2, int32_t(13), int32_t(1));
    CObjectPtr<MessageBufferIntf> reply;
    client.SendAndWait(request, reply);
    CObjectPtr<CVariableIntResponseMessage> response;
    // The response is built with the request's number so that Deserialize can match the reply to
    // this request.
    CVariableIntResponseMessage::Create(response, 231, request->GetRequestNumber(), 1, int32_t(0));
    ASSERT_TRUE(response->Deserialize(reply));
    int value = 0;
    response->GetValues(1, &value);
    EXPECT_EQ(value, 250);
}

namespace
{
// Ids (and payloads of 14, 27, 98, 144) the service got from the last
// registration up to the marker message 24.
std::vector<std::string> SinceLastRegistration(StandIn& service)
{
    // from ends at the last "registered" line, or stays 0 if none was logged, so only the latest
    // connection's messages are scanned.
    const std::vector<std::string> lines = service.Lines();
    size_t from = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("\"event\": \"registered\"") != std::string::npos)
            from = i;
    std::vector<std::string> out;
    for (size_t i = from; i < lines.size(); ++i)
    {
        const long id = ipctest::JsonInt(lines[i], "id");
        // Non-message lines and list requests (222) are skipped; list requests can come at any
        // time and would make the result depend on timing.
        if (lines[i].find("\"event\": \"message\"") == std::string::npos || id == DidirMsgListRequest)
            continue;
        // Message 24 is the marker the test sends last, so anything logged after it is ignored.
        if (id == DidirMsgCommand24)
            break;
        // at + 12 skips the 12 characters of "payload": " to the first hex digit; a line with id
        // 27 and payload 00000001 becomes "27:00000001".
        const size_t at = lines[i].find("\"payload\": \"");
        out.push_back(std::to_string(id) + ":" +
                      lines[i].substr(at + 12, lines[i].find('"', at + 12) - at - 12));
    }
    return out;
}
} // namespace

// After a reconnection the client's own message 222 re-sends its state in
// one of three forms.
TEST_F(ClientConnection, AReconnectionResendsTheClientStateInTheRightForm)
{
    struct Case
    {
        const char* what;
        std::function<void(CVXSDKInternal&)> setUp;
        std::vector<std::string> resent;
    };
    // Message 14: count 2, then (length 5, tag 5, id) and (length 2, tag 2, flag).
    const Case cases[] = {
        {"attached windows after 144",
         [](CVXSDKInternal& c)
         {
             // With flag 144 set, the expected resend is the 144 flag followed by one message 14
             // per attached window, in attach order, each carrying its own attach flag (01 or 00).
             c.SetClientFlag144(true);
             c.AttachWindow(CVXTraceRequest(0xA1), true);
             c.AttachWindow(CVXTraceRequest(0xB2), false);
         },
         {"144:00000001", "14:000000020000000505000000a1000000020201",
          "14:000000020000000505000000b2000000020200"}},
        {"trace window",
         [](CVXSDKInternal& c)
         {
             c.SetClientFlag(true);
             c.AttachWindow(CVXTraceRequest(0xA1), true);
             // In this case the expected resend is flag 27 and one 98 carrying the attached window
             // 0xA1; no 14 is expected.
             c.StartTrace(CVXTraceRequest(0xC3));
         },
         {"27:00000001", "98:000000a1"}},
        {"trace flag without a primary window",
         [](CVXSDKInternal& c)
         {
             c.SetClientFlag(true);
             c.StartTrace(CVXTraceRequest(0xC3));
             // Once the trace window is detached, only flag 27 is expected.
             c.DetachWindow(CVXTraceRequest(0xC3));
         },
         {"27:00000001"}},
    };
    // The client connects in its constructor, so that the only 222 it queues
    // is the reconnection's (a connection made by the background search
    // would queue one more); the limits only bound a failure.
    VXSDKWaits waits = ShortWaits();
    // Long discovery and handshake limits make the constructor's own connection succeed even on a
    // slow machine.
    waits.DiscoveryTimeoutMs = 10000;
    waits.HandshakeTimeoutMs = 10000;
    CVXSDKInternal::SetWaits(waits);
    for (const Case& c : cases)
    {
        StandIn service;
        Recorder handler;
        // With m_defer set, the handler leaves events queued for ProcessMessages to handle rather
        // than handling them as they arrive.
        handler.m_defer = true;
        CVXSDKInternal client(DidirClientId);
        client.SetEventHandler(&handler);
        ASSERT_TRUE(client.IsConnected()) << c.what;
        c.setUp(client);
        // The service logs a message when it handles it, which may come after
        // the drop and the next registration: the set-up's messages are all
        // logged before the connection goes, so that everything logged after
        // the next registration comes from the reconnection.
        client.SendCommand24();
        ASSERT_FALSE(service.WaitForMessage(DidirMsgCommand24).empty()) << c.what;
        ASSERT_TRUE(service.Command(R"({"cmd": "drop"})")) << c.what;
        ASSERT_FALSE(service.WaitFor("closed").empty()) << c.what;
        // Reconnected with a queued event means the reconnection's 222 is waiting to be handled on
        // this thread.
        ASSERT_TRUE(WaitUntil([&] { return client.IsConnected() && client.GetQueuedCount() > 0; })) << c.what;
        client.ProcessMessages(-1); // the 222 handler, on this thread
        // A second marker 24 closes the window that SinceLastRegistration reads after the resent
        // state.
        client.SendCommand24();
        ASSERT_FALSE(service.WaitForMessage(DidirMsgCommand24).empty()) << c.what;
        EXPECT_EQ(SinceLastRegistration(service), c.resent) << c.what;
    }
}
