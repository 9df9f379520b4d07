// Exceptions raised by the program's own handlers (a failed allocation, a
// runtime error, anything thrown) never end a library thread: the event is
// traced and the thread goes on with the next one.
#include "ipc/tests/IpcTestSupport.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

using namespace ipc;
using namespace ipctest;

namespace
{
// Throws for the async messages whose sequence number is listed, records the rest.
class CThrowingObject : public CRecordingObject
{
public:
    CThrowingObject() : CRecordingObject(0, true) { m_register = false; }
    void OnIncomingData(MessageBufferIntf* body) override
    {
        CObjectPtr<CTestAsyncMessage> message(new CTestAsyncMessage(0, 0));
        if (CMessageCommonBase::PeekMessageId(body) == TestAsyncId && message->Deserialize(body))
        {
            switch (message->m_sequence)
            {
            case 1:
                throw std::bad_alloc();
            case 2:
                throw std::runtime_error("handler failed");
            case 3:
                throw 3;
            default:
                break;
            }
        }
        CRecordingObject::OnIncomingData(body);
    }
};

// A server whose object factory throws for client id 666 and otherwise hands
// out throwing objects.
class CThrowingServer : public CServerBase
{
public:
    CThrowingServer() : CServerBase(TestServerId()) {}
    void CreateConnectedObject(int32_t clientId, CObjectPtr<ConnectedObjectIntf>& out) override
    {
        out.Reset();
        if (clientId == 666)
            throw std::bad_alloc();
        CObjectPtr<CThrowingObject> stub(new CThrowingObject);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stubs.push_back(stub);
        out = stub.get();
    }
    std::vector<CObjectPtr<CThrowingObject>> Stubs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stubs;
    }
    std::mutex m_mutex;
    std::vector<CObjectPtr<CThrowingObject>> m_stubs;
};
} // namespace

TEST(HandlerFaultTest, ThrowingHandlersAndFactoriesDoNotEndTheLibraryThreads)
{
    CTraceCollector trace;
    CThrowingServer server;
    CConnectionManager serverManager;
    CConnectionManager clientManager;
    serverManager.AddServer(&server, false, 0, "127.0.0.1", true, true);
    const uint16_t port = serverManager.GetServerPort(TestServerId());
    ASSERT_NE(port, 0);

    // The factory throws for this client: its connection is closed at once
    // (well before the 10 s set-up time runs out), the listener stays.
    CObjectPtr<CRecordingObject> refused(new CRecordingObject(666));
    clientManager.ConnectClientObject(refused, "127.0.0.1", port, TestServerId(), true);
    EXPECT_TRUE(WaitUntil([&] { return !refused->IsConnected(); }, 3000));
    clientManager.DisconnectClientObject(refused);

    CObjectPtr<CRecordingObject> client(new CRecordingObject(7));
    ASSERT_TRUE(clientManager.ConnectClientObject(client, "127.0.0.1", port, TestServerId(), true));
    ASSERT_TRUE(WaitUntil([&] { return server.Stubs().size() == 1 && server.Stubs()[0]->IsConnected(); }));
    CObjectPtr<CThrowingObject> stub = server.Stubs()[0];

    // Sequences 1 to 3 throw in the handler; every other message still arrives, in order.
    for (int i = 0; i < 6; ++i)
    {
        CObjectPtr<CTestAsyncMessage> message(new CTestAsyncMessage(1, i));
        client->SendMessage(message);
    }
    ASSERT_TRUE(WaitUntil([&] { return stub->Async().size() == 3; }));
    EXPECT_EQ(stub->Async(), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {1, 4}, {1, 5}}));
    EXPECT_TRUE(stub->IsConnected());
    EXPECT_TRUE(trace.Contains("handler failed"));

    clientManager.DisconnectClientObject(client);
    serverManager.RemoveServer(&server);
}
