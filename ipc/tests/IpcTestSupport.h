// Shared fixtures of the IPC tests: small message classes, a recording
// endpoint, an echo server, a trace collector and polling helpers.
#pragma once

#include "ipc/IPC.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ipctest
{
using namespace ipc;

// Message ids of the tests' own protocol.
constexpr int32_t TestAsyncId = 100;
constexpr int32_t TestRequestId = 200;
constexpr int32_t TestResponseId = 201;

inline const unsigned char* TestServerId()
{
    static const unsigned char id[16] = {'v', 'x', '-', 't', 'e', 's', 't', '-',
                                         's', 'e', 'r', 'v', 'e', 'r', 0,   1};
    return id;
}

// Async message: sender number, sequence number, filler bytes.
class CTestAsyncMessage : public CAsyncMessageBase
{
public:
    CTestAsyncMessage(int32_t sender, int32_t sequence, uint32_t filler = 0)
        : CAsyncMessageBase(TestAsyncId), m_sender(sender), m_sequence(sequence), m_filler(filler)
    {
    }
    uint32_t GetPayloadSize() override { return 8 + uint32_t(SizeOfBlock(nullptr, 0)) + m_filler; }
    void WritePayload(CWriteCursor& c) override
    {
        WriteInt(c, m_sender);
        WriteInt(c, m_sequence);
        std::vector<unsigned char> bytes(m_filler, 0x5A);
        WriteBlock(c, bytes.data(), int32_t(m_filler));
    }
    bool ReadPayload(CReadCursor& c) override
    {
        m_sender = ReadInt(c);
        m_sequence = ReadInt(c);
        unsigned char* data = nullptr;
        int32_t n = ReadBlock(c, data);
        delete[] data;
        m_filler = n > 0 ? uint32_t(n) : 0;
        return true;
    }
    int32_t m_sender, m_sequence;
    uint32_t m_filler;
};

class CTestRequest : public CBlockingRequestMessageBase
{
public:
    explicit CTestRequest(int32_t value)
        : CBlockingRequestMessageBase(TestRequestId, TestResponseId), m_value(value)
    {
    }
    uint32_t GetPayloadSize() override { return 4; }
    void WritePayload(CWriteCursor& c) override { WriteInt(c, m_value); }
    bool ReadPayload(CReadCursor& c) override
    {
        m_value = ReadInt(c);
        return true;
    }
    int32_t m_value;
};

class CTestResponse : public CBlockingResponseMessageBase
{
public:
    CTestResponse(uint32_t requestNumber, int32_t value, int32_t id = TestResponseId)
        : CBlockingResponseMessageBase(id, requestNumber), m_value(value)
    {
    }
    uint32_t GetPayloadSize() override { return 4; }
    void WritePayload(CWriteCursor& c) override { WriteInt(c, m_value); }
    bool ReadPayload(CReadCursor& c) override
    {
        m_value = ReadInt(c);
        return true;
    }
    int32_t m_value;
};

// Waits until the predicate holds; the bound is for a fault only (it is
// never reached on the way to a predicate that comes true).
inline bool WaitUntil(const std::function<bool()>& predicate, int timeoutMs = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!predicate())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Entries of a /proc folder, "." and ".." not counted.
inline int CountProcEntries(const char* folder)
{
    int n = 0;
    if (DIR* d = opendir(folder))
    {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                ++n;
        closedir(d);
    }
    return n;
}

// The undefined-behaviour sanitizer's vptr check probes an object's vtable
// through a pipe that its runtime opens and closes at once, on whichever
// thread makes the check (the IPC threads make many). Present only when that
// runtime is linked in.
extern "C" __attribute__((weak)) void __ubsan_handle_dynamic_type_cache_miss_abort(void*, void*, void*);

// Whether descriptor `fd` is open and not such a probe: a probe is a pipe
// without close-on-exec. The IPC code makes every descriptor close-on-exec;
// the pipes this process inherited are left out at the start and the end
// alike.
inline bool IsOwnDescriptor(int fd)
{
    char path[64], target[64];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0)
        return false;
    if (strncmp(target, "pipe:", 5) != 0)
        return true;
    snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    FILE* info = fopen(path, "re");
    if (!info)
        return false;
    unsigned long flags = O_CLOEXEC;
    char line[128];
    while (fgets(line, sizeof line, info))
        if (sscanf(line, "flags: %lo", &flags) == 1)
            break;
    fclose(info);
    return (flags & O_CLOEXEC) != 0;
}

inline int CountOpenDescriptors()
{
    if (!__ubsan_handle_dynamic_type_cache_miss_abort)
        return CountProcEntries("/proc/self/fd") - 1; // the directory's own descriptor
    std::vector<int> descriptors;
    if (DIR* d = opendir("/proc/self/fd"))
    {
        const int own = dirfd(d);
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && atoi(e->d_name) != own)
                descriptors.push_back(atoi(e->d_name));
        closedir(d);
    }
    int n = 0;
    for (int fd : descriptors)
        n += IsOwnDescriptor(fd) ? 1 : 0;
    return n;
}

inline int CountThreads()
{
    return CountProcEntries("/proc/self/task");
}

// Endpoint that records what reaches it; optionally answers requests.
class CRecordingObject : public CConnectedObjectBase
{
public:
    explicit CRecordingObject(int32_t clientId = 7, bool answerRequests = false)
        : m_clientId(clientId), m_answer(answerRequests)
    {
    }

    void OnIncomingData(MessageBufferIntf* body) override
    {
        const int32_t id = CMessageCommonBase::PeekMessageId(body);
        if (id == TestRequestId && m_answer)
        {
            CObjectPtr<CTestRequest> request(new CTestRequest(0));
            if (request->Deserialize(body))
            {
                if (m_asyncBeforeAnswer)
                {
                    CObjectPtr<CTestAsyncMessage> before(new CTestAsyncMessage(-1, request->m_value));
                    SendMessage(before);
                }
                CObjectPtr<CTestResponse> response(
                    new CTestResponse(request->GetRequestNumber(), request->m_value * 2));
                SendMessage(response);
            }
        }
        if (m_slowMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_slowMs));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id == TestAsyncId)
        {
            CObjectPtr<CTestAsyncMessage> message(new CTestAsyncMessage(0, 0));
            if (message->Deserialize(body))
                m_async.emplace_back(message->m_sender, message->m_sequence);
        }
        m_bodies.emplace_back(body);
        m_changed.notify_all();
    }
    void OnConnected() override
    {
        if (m_register)
        {
            CObjectPtr<CRegistrationMessage> registration;
            CRegistrationMessage::Create(registration, m_clientId);
            SendMessage(registration);
        }
        ++m_connects;
    }
    void OnDisconnected() override { ++m_disconnects; }

    size_t BodyCount()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_bodies.size();
    }
    std::vector<std::pair<int32_t, int32_t>> Async()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_async;
    }

    int32_t m_clientId;
    bool m_answer;
    bool m_register = true;
    std::atomic<bool> m_asyncBeforeAnswer{false};
    std::atomic<int> m_slowMs{0};
    std::atomic<int> m_connects{0};
    std::atomic<int> m_disconnects{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CObjectPtr<MessageBufferIntf>> m_bodies;
    std::vector<std::pair<int32_t, int32_t>> m_async;
};

// Server whose stubs answer requests (value * 2) and record async messages.
class CEchoServer : public CServerBase
{
public:
    explicit CEchoServer(const unsigned char* id = TestServerId()) : CServerBase(id) {}
    void CreateConnectedObject(int32_t clientId, CObjectPtr<ConnectedObjectIntf>& out) override
    {
        out.Reset();
        if (m_refuse)
            return;
        CObjectPtr<CRecordingObject> stub(new CRecordingObject(clientId, true));
        stub->m_register = false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clientIds.push_back(clientId);
        m_stubs.push_back(stub);
        out = stub.get();
    }
    std::vector<CObjectPtr<CRecordingObject>> Stubs()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stubs;
    }
    // n stubs exist and all are bound to their connections.
    bool AllBound(size_t n)
    {
        auto stubs = Stubs();
        if (stubs.size() != n)
            return false;
        for (auto& stub : stubs)
            if (!stub->IsConnected())
                return false;
        return true;
    }
    std::atomic<bool> m_refuse{false};
    std::mutex m_mutex;
    std::vector<int32_t> m_clientIds;
    std::vector<CObjectPtr<CRecordingObject>> m_stubs;
};

// Collects trace lines while installed.
class CTraceCollector : public IPCTraceSink
{
public:
    CTraceCollector() { IPCSetTraceSink(this); }
    ~CTraceCollector() override { IPCSetTraceSink(nullptr); }
    void Write(const char* text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.emplace_back(text);
    }
    bool Contains(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& line : m_lines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Bytes of a serialised message.
inline std::vector<unsigned char> BodyBytes(MessageIntf* message)
{
    CObjectPtr<MessageBufferIntf> body;
    message->Serialize(body);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    body->GetData(&data, &size);
    return std::vector<unsigned char>(data, data + size);
}

inline CObjectPtr<MessageBufferIntf> MakeBody(const std::vector<unsigned char>& bytes)
{
    CObjectPtr<MessageBufferIntf> body;
    CMessageBuffer::Create(body, uint32_t(bytes.size()), nullptr);
    unsigned char* data = nullptr;
    body->GetData(&data, nullptr);
    if (!bytes.empty())
        memcpy(data, bytes.data(), bytes.size());
    return body;
}

} // namespace ipctest
