// Frames (4-byte big-endian body length + body), the counted byte block of
// one body, and the incremental frame reader and writer.
#pragma once

#include "ipc/IPCObject.h"

#include <cstdint>

namespace ipc
{

// Writes the 4-byte big-endian length that precedes every frame's body.
inline void WriteFramePrefix(unsigned char* out, uint32_t size)
{
    out[0] = uint8_t(size >> 24);
    out[1] = uint8_t(size >> 16);
    out[2] = uint8_t(size >> 8);
    out[3] = uint8_t(size);
}

class CSocketBase;

// Largest body the reader accepts; a larger announced length ends that
// connection (legitimate bodies are a few KB).
constexpr uint32_t MaxFrameBodySize = 16u * 1024 * 1024;

class MessageBufferIntf : public virtual ObjectIntf
{
public:
    virtual uint32_t GetSize() = 0;
    // Takes ownership of a new[] block; the previous block is not freed.
    virtual void Attach(unsigned char* data, uint32_t size) = 0;
    virtual void GetData(unsigned char** data, uint32_t* size) = 0;
};

class CMessageBuffer : public MessageBufferIntf
{
public:
    // size 0 gives an empty buffer; otherwise the buffer owns `data` (a new[]
    // block), or allocates an uninitialised block when data is null.
    static void Create(CObjectPtr<MessageBufferIntf>& out, uint32_t size, unsigned char* data = nullptr);

    uint32_t GetSize() override { return m_size; }
    void Attach(unsigned char* data, uint32_t size) override
    {
        m_data = data;
        m_size = size;
    }
    void GetData(unsigned char** data, uint32_t* size) override
    {
        if (data)
            *data = m_data;
        if (size)
            *size = m_size;
    }

    ~CMessageBuffer() override { Free(); }
    void Free();

private:
    CMessageBuffer() = default;
    unsigned char* m_data = nullptr;
    uint32_t m_size = 0;
};

enum ProcessResult
{
    ProcessWouldBlock = 1,
    ProcessOk = 2,
};

// The result of one receive or send on a non-blocking socket: false when it
// would block; throws CSystemException for an error and CSocketLibException(0)
// when nothing moved (the peer has closed).
bool CheckTransfer(long result);

class MessageBufferProcessorIntf : public virtual ObjectIntf
{
public:
    virtual void Reset() = 0;
    virtual void GetBuffer(CObjectPtr<MessageBufferIntf>& out) = 0;
    virtual void SetBuffer(MessageBufferIntf* buffer) = 0;
    virtual bool IsComplete() = 0;
    // One step over the (non-blocking) socket. Throws CSystemException on a
    // receive/send error, CSocketLibException(0) when the peer has closed or
    // announces a body larger than MaxFrameBodySize.
    virtual ProcessResult Process(CSocketBase* socket) = 0;
};

class CMessageBufferProcessorBase : public MessageBufferProcessorIntf
{
public:
    void Reset() override;
    void GetBuffer(CObjectPtr<MessageBufferIntf>& out) override { out = m_buffer; }
    void SetBuffer(MessageBufferIntf* buffer) override;
    uint32_t GetTransferred() const { return m_transferred; }
    ~CMessageBufferProcessorBase() override { CMessageBufferProcessorBase::Reset(); }

protected:
    uint32_t BufferSize() { return m_buffer ? m_buffer->GetSize() : 0; }

    CObjectPtr<MessageBufferIntf> m_buffer;
    uint32_t m_transferred = 0;
    unsigned char m_prefix[4] = {0, 0, 0, 0};
};

class CMessageBufferReader : public CMessageBufferProcessorBase
{
public:
    static void Create(CObjectPtr<MessageBufferProcessorIntf>& out);
    void SetBuffer(MessageBufferIntf*) override {}
    bool IsComplete() override;
    ProcessResult Process(CSocketBase* socket) override;
    // Feeds bytes as if received (used by the frame splitter of tests and
    // tools): consumes at most one frame's rest, returns the bytes taken.
    uint32_t Consume(const unsigned char* data, uint32_t size);
    // Body bytes still to come for the frame being read (0 while the
    // prefix is incomplete).
    uint32_t BodyRemaining();

private:
    CMessageBufferReader() = default;
    unsigned char* NextTarget(uint32_t& count);
    void Advance(uint32_t count);
};

class CMessageBufferWriter : public CMessageBufferProcessorBase
{
public:
    static void Create(CObjectPtr<MessageBufferProcessorIntf>& out);
    bool IsComplete() override;
    // Sends the rest of the prefix and of the body together (one gathered
    // send of at most 65 536 body bytes).
    ProcessResult Process(CSocketBase* socket) override;
    // Counts bytes of the current frame as already sent (by a gathered send
    // of several frames).
    void Skip(uint32_t count) { m_transferred += count; }

private:
    CMessageBufferWriter() = default;
};

} // namespace ipc
