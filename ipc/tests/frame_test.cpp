/*
 * Tests the framing layer, where each frame is a 4-byte big-endian length followed by that many
 * body bytes. The reader and the writer are driven one Process call at a time against one end of a
 * Unix socketpair, while the test plays the peer through the raw other descriptor. The
 * CMessagingSocket tests cover several frames arriving in one read, outgoing order across
 * would-block, the per-connection outgoing limit, ReadFully and WriteFully with time-outs, and
 * failing factories. CFakeQueue stands in for the incoming queue and records delivered bodies and
 * close notices.
 */
#include "ipc/tests/IpcTestSupport.h"

#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace ipc;
using namespace ipctest;
using Bytes = std::vector<unsigned char>;

namespace
{
// Both ends of a local stream connection.
struct Pair
{
    // ours wraps fds[0] and is deleted by Pair; peer stays a raw descriptor the test writes to and
    // may close early.
    Pair()
    {
        int fds[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        ours = new CSocketBase(fds[0]);
        ours->EnsureEvent();
        peer = fds[1];
    }
    ~Pair()
    {
        delete ours;
        // A test that closed the peer itself sets it to -1 so it is not closed twice.
        if (peer != -1)
            close(peer);
    }
    void PeerWrite(const Bytes& bytes)
    {
        // Expects a single write to take all bytes, so the socket buffers must be big enough for
        // what is written.
        ASSERT_EQ(write(peer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    CSocketBase* ours;
    int peer;
};

// Body {1, 2, 3} gives {0, 0, 0, 3, 1, 2, 3}.
Bytes Frame(const Bytes& body)
{
    const uint32_t n = uint32_t(body.size());
    Bytes out(body.size() + 4);
    out[0] = uint8_t(n >> 24);
    out[1] = uint8_t(n >> 16);
    out[2] = uint8_t(n >> 8);
    out[3] = uint8_t(n);
    std::copy(body.begin(), body.end(), out.begin() + 4);
    return out;
}

Bytes BufferBytes(MessageBufferIntf* buffer)
{
    unsigned char* data = nullptr;
    uint32_t size = 0;
    buffer->GetData(&data, &size);
    // A null data pointer yields an empty vector, so an absent and an empty body compare equal.
    return data ? Bytes(data, data + size) : Bytes();
}

class CFakeQueue : public CIncomingMessageQueueIntf
{
public:
    void PostIncomingData(ConnectedObjectIntf*, MessageBufferIntf* body) override
    {
        // The CObjectPtr keeps each delivered body alive for later checks.
        bodies.emplace_back(body);
    }
    void PostConnectionClosed(ConnectedObjectIntf*) override { ++closed; }
    void MonitorBlockingMessage(MessageIntf*) override {}
    void ClearBlockingMessage(MessageIntf*) override {}
    bool IsDispatchThread() override { return false; }
    std::vector<CObjectPtr<MessageBufferIntf>> bodies;
    int closed = 0;
};
} // namespace

TEST(FrameReaderTest, ByteAtATime)
{
    Pair pair;
    CObjectPtr<MessageBufferProcessorIntf> reader;
    CMessageBufferReader::Create(reader);
    const Bytes frame = Frame({1, 2, 3});
    for (size_t i = 0; i < frame.size(); ++i)
    {
        // Before each new byte the socket is empty, so Process reports would-block.
        EXPECT_EQ(reader->Process(pair.ours), ProcessWouldBlock);
        pair.PeerWrite({frame[i]});
        EXPECT_EQ(reader->Process(pair.ours), ProcessOk);
        CObjectPtr<MessageBufferIntf> buffer;
        reader->GetBuffer(buffer);
        // For {1, 2, 3} the frame is 7 bytes; the body appears once bytes 0 to 3, the prefix, are
        // in, and the frame completes on byte 6.
        EXPECT_EQ(buffer.get() != nullptr, i >= 3) << "body exists once the prefix is in";
        EXPECT_EQ(reader->IsComplete(), i == frame.size() - 1);
    }
    EXPECT_EQ(reader->Process(pair.ours), ProcessOk); // complete: no system call
    CObjectPtr<MessageBufferIntf> body;
    reader->GetBuffer(body);
    EXPECT_EQ(BufferBytes(body), (Bytes{1, 2, 3}));
}

TEST(FrameReaderTest, LargeBodyIn64KiBSteps)
{
    Pair pair;
    // 1 MiB buffers let each 64 KiB blocking write finish without a concurrent reader.
    int size = 1 << 20;
    setsockopt(pair.peer, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(pair.ours->GetDescriptor(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    CObjectPtr<MessageBufferProcessorIntf> reader;
    CMessageBufferReader::Create(reader);
    // Filled with i * 7 so that bytes lost, repeated or out of order change the content.
    Bytes body(300000);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = uint8_t(i * 7);
    const Bytes frame = Frame(body);
    // The 300004-byte frame goes out as four 65536-byte writes and one of 37860.
    for (size_t offset = 0; offset < frame.size(); offset += 65536)
    {
        pair.PeerWrite(Bytes(frame.begin() + long(offset),
                             frame.begin() + long(std::min(frame.size(), offset + 65536))));
        // Processes until the socket is drained or the frame is complete.
        while (reader->Process(pair.ours) == ProcessOk && !reader->IsComplete())
        {
        }
    }
    ASSERT_TRUE(reader->IsComplete());
    CObjectPtr<MessageBufferIntf> out;
    reader->GetBuffer(out);
    EXPECT_EQ(BufferBytes(out), body);
}

TEST(FrameReaderTest, EmptyFrameOversizedAndPeerClosing)
{
    {
        Pair pair;
        CObjectPtr<MessageBufferProcessorIntf> reader;
        CMessageBufferReader::Create(reader);
        pair.PeerWrite({0, 0, 0, 0});
        EXPECT_EQ(reader->Process(pair.ours), ProcessOk);
        EXPECT_TRUE(reader->IsComplete());
        CObjectPtr<MessageBufferIntf> out;
        reader->GetBuffer(out);
        ASSERT_NE(out.get(), nullptr);
        // An empty frame still yields a buffer, of size 0.
        EXPECT_EQ(out->GetSize(), 0u);
    }
    {
        Pair pair;
        CObjectPtr<MessageBufferProcessorIntf> reader;
        CMessageBufferReader::Create(reader);
        pair.PeerWrite({0x01, 0x00, 0x00, 0x01}); // 16 MiB + 1
        EXPECT_THROW(reader->Process(pair.ours), CSocketLibException);
    }
    {
        Pair pair;
        CObjectPtr<MessageBufferProcessorIntf> reader;
        CMessageBufferReader::Create(reader);
        // Announces 9 body bytes, sends 2, then closes.
        pair.PeerWrite({0, 0, 0, 9, 1, 2});
        close(pair.peer);
        pair.peer = -1;
        EXPECT_EQ(reader->Process(pair.ours), ProcessOk);
        EXPECT_EQ(reader->Process(pair.ours), ProcessOk);
        // The bytes already sent are taken without error; reaching the end of the stream mid-frame
        // throws.
        EXPECT_THROW(reader->Process(pair.ours), CSocketLibException);
    }
}

TEST(FrameWriterTest, StepsAndEmptyBody)
{
    Pair pair;
    CObjectPtr<MessageBufferProcessorIntf> writer;
    CMessageBufferWriter::Create(writer);
    EXPECT_TRUE(writer->IsComplete()); // idle
    writer->SetBuffer(MakeBody({}));
    EXPECT_TRUE(writer->IsComplete()); // nothing to write, not even the prefix

    Bytes body(200000, 0x33);
    writer->SetBuffer(MakeBody(body));
    Bytes received;
    int steps = 0;
    while (!writer->IsComplete())
    {
        // GetTransferred lives on the base class, hence the cast; the difference shows how much
        // one step moved.
        const uint32_t before = static_cast<CMessageBufferProcessorBase*>(writer.get())->GetTransferred();
        if (writer->Process(pair.ours) == ProcessOk)
        {
            ++steps;
            const uint32_t moved =
                static_cast<CMessageBufferProcessorBase*>(writer.get())->GetTransferred() - before;
            // At most one 64 KiB chunk plus the 4-byte prefix per step.
            EXPECT_LE(moved, 65536u + 4u);
        }
        unsigned char chunk[65536];
        ssize_t r = read(pair.peer, chunk, sizeof chunk);
        if (r > 0)
            received.insert(received.end(), chunk, chunk + r);
    }
    // 200004 bytes at no more than 65540 per step need at least 4 steps.
    EXPECT_GE(steps, 4);
    unsigned char chunk[65536];
    ssize_t r;
    // Picks up whatever the loop above left unread.
    while (received.size() < body.size() + 4 && (r = read(pair.peer, chunk, sizeof chunk)) > 0)
        received.insert(received.end(), chunk, chunk + r);
    EXPECT_EQ(received, Frame(body));
}

TEST(MessagingSocketTest, TwoFramesAndAPartialOneInOneRead)
{
    Pair pair;
    // The messaging socket gets its own duplicate, so deleting Pair's socket and this one each
    // close a different descriptor.
    int fd = dup(pair.ours->GetDescriptor());
    CObjectPtr<MessagingSocketIntf> socket;
    CMessagingSocket::CreateFromDescriptor(socket, fd);
    ASSERT_NE(socket.get(), nullptr);
    CFakeQueue queue;
    CObjectPtr<CRecordingObject> object(new CRecordingObject);
    socket->SetIncomingQueue(&queue);
    socket->SetConnectedObject(object);
    Bytes bytes = Frame({1, 1, 1});
    Bytes second = Frame({2});
    Bytes third = Frame({3, 3, 3, 3});
    bytes.insert(bytes.end(), second.begin(), second.end());
    // Only the third frame's prefix and first body byte, leaving a partial frame.
    bytes.insert(bytes.end(), third.begin(), third.begin() + 5);
    pair.PeerWrite(bytes);
    socket->ReadIncoming();
    // Both complete frames are delivered while the partial one is held back.
    ASSERT_EQ(queue.bodies.size(), 2u);
    EXPECT_EQ(BufferBytes(queue.bodies[0]), (Bytes{1, 1, 1}));
    EXPECT_EQ(BufferBytes(queue.bodies[1]), (Bytes{2}));
    pair.PeerWrite(Bytes(third.begin() + 5, third.end()));
    socket->ReadIncoming();
    ASSERT_EQ(queue.bodies.size(), 3u);
    EXPECT_EQ(BufferBytes(queue.bodies[2]), (Bytes{3, 3, 3, 3}));

    socket->OnClosed();
    socket->OnClosed();
    // A second OnClosed must not post a second close notice.
    EXPECT_EQ(queue.closed, 1);
    EXPECT_TRUE(socket->IsClosed());
}

TEST(MessagingSocketTest, QueuedBodiesLeaveInOrderAcrossWouldBlock)
{
    Pair pair;
    int small = 4096;
    // A 4 KiB send buffer makes writing hit would-block long before the 40 frames are out.
    setsockopt(pair.ours->GetDescriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    CObjectPtr<MessagingSocketIntf> socket;
    CMessagingSocket::CreateFromDescriptor(socket, dup(pair.ours->GetDescriptor()));
    setsockopt(socket->GetDescriptor(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    Bytes expected;
    for (int i = 0; i < 40; ++i)
    {
        Bytes body(size_t(1000 + i), uint8_t(i));
        Bytes frame = Frame(body);
        expected.insert(expected.end(), frame.begin(), frame.end());
        // Bodies of 1000 to 1039 bytes, each filled with its own index, so any reordering shows.
        socket->QueueOutgoing(MakeBody(body));
    }
    Bytes received;
    // Capped at 10000 rounds so a stalled socket fails the test instead of hanging it.
    for (int round = 0; round < 10000 && received.size() < expected.size(); ++round)
    {
        unsigned char chunk[8192];
        ssize_t r = recv(pair.peer, chunk, sizeof chunk, MSG_DONTWAIT);
        if (r > 0)
            received.insert(received.end(), chunk, chunk + r);
        // Called with no body each round while the peer drains, for as long as the loop runs.
        socket->QueueOutgoing(nullptr);
    }
    EXPECT_EQ(received, expected);
}

TEST(MessagingSocketTest, OutgoingLimitCutsOffAPeerThatStopsReading)
{
    Pair pair;
    CObjectPtr<MessagingSocketIntf> socket;
    CMessagingSocket::CreateFromDescriptor(socket, dup(pair.ours->GetDescriptor()));
    Bytes body(1 << 20, 1);
    bool thrown = false;
    int queued = 0;
    for (; queued < 100 && !thrown; ++queued)
    {
        try
        {
            socket->QueueOutgoing(MakeBody(body));
        }
        catch (CSocketLibException&)
        {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    // queued also counts the attempt that threw; the bound allows 8 MiB above
    // MaxOutgoingBytesPerConnection.
    EXPECT_LE(uint64_t(queued) << 20, MaxOutgoingBytesPerConnection + (8u << 20));
}

TEST(MessagingSocketTest, ReadFullyWaitsForInputOnly)
{
    Pair pair;
    CObjectPtr<MessagingSocketIntf> socket;
    CMessagingSocket::CreateFromDescriptor(socket, dup(pair.ours->GetDescriptor()));
    unsigned char buffer[16];
    // A zero-length read succeeds at once; a negative length fails.
    EXPECT_TRUE(socket->ReadFully(buffer, 0, 1000));
    EXPECT_FALSE(socket->ReadFully(buffer, -1, 1000));
    // Writable all the time, silent peer: times out (without spinning).
    clock_t cpuBefore = clock();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(socket->ReadFully(buffer, 16, 150));
    // The socket is writable all along, so only waiting for input can account for the 150 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
    // Less than 0.1 s of CPU shows the wait blocked rather than spun.
    EXPECT_LT(double(clock() - cpuBefore) / CLOCKS_PER_SEC, 0.1);
    pair.PeerWrite(Bytes(16, 4));
    EXPECT_TRUE(socket->ReadFully(buffer, 16, 1000));
    EXPECT_EQ(buffer[15], 4);
    EXPECT_TRUE(socket->WriteFully(buffer, 16, 1000));
    close(pair.peer);
    pair.peer = -1;
    const auto closedAt = std::chrono::steady_clock::now();
    EXPECT_FALSE(socket->ReadFully(buffer, 16, 5000));
    // Once the peer closes, the read fails long before its 5000 ms time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - closedAt, std::chrono::milliseconds(1000));
}

TEST(MessagingSocketTest, Factories)
{
    CTraceCollector trace;
    CObjectPtr<MessagingSocketIntf> socket;
    // A descriptor of -1 leaves the out pointer null.
    CMessagingSocket::CreateFromDescriptor(socket, -1);
    EXPECT_EQ(socket.get(), nullptr);
    // A port nobody listens on: take a free port and close it again.
    CServerSocket probe(AF_INET, SOCK_STREAM, IPPROTO_TCP, false);
    probe.BindAndListen(0, "127.0.0.1", true);
    const uint16_t port = probe.GetLocalPort();
    // Closing the probe frees the port, so the connect below is refused.
    probe.Close();
    CMessagingSocket::CreateClient(socket, "127.0.0.1", port, AF_INET, SOCK_STREAM, IPPROTO_TCP, true);
    EXPECT_EQ(socket.get(), nullptr);
    // The refused connection is traced with the ECONNREFUSED error code, and no socket is handed
    // back.
    EXPECT_TRUE(trace.Contains("Exception (Error code = " + std::to_string(ECONNREFUSED) + ")"));
}
