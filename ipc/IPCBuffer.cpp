/*
 * Moves length-prefixed frames over a non-blocking socket one step per Process call. The caller
 * repeats Process until IsComplete. `m_transferred` counts prefix and body bytes together, so 4
 * marks a finished prefix and size+4 a finished frame. The reader decodes the prefix and only then
 * allocates the body. The writer needs SetBuffer first, which encodes the prefix, and then sends
 * prefix and body in one gathered send.
 */
#include "ipc/IPCBuffer.h"

#include "ipc/IPCSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/uio.h>

namespace ipc
{

bool CheckTransfer(long result)
{
    if (result < 0)
    {
        // Only "would block" counts as a retryable non-result; any other negative result throws.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return false;
        throw CSystemException();
    }
    if (result == 0)
        throw CSocketLibException(0);
    return true;
}

void CMessageBuffer::Create(CObjectPtr<MessageBufferIntf>& out, uint32_t size, unsigned char* data)
{
    out.Reset();
    CMessageBuffer* buffer = new CMessageBuffer;
    // With size 0, a given `data` pointer is not stored, so the buffer does not own it.
    if (size)
    {
        if (!data)
        {
            try
            {
                data = new unsigned char[size];
            }
            catch (...)
            {
                // Frees the half-built buffer before rethrowing, so a failed allocation leaves
                // `out` empty and nothing leaked.
                delete buffer;
                throw;
            }
        }
        buffer->m_data = data;
        buffer->m_size = size;
    }
    out = buffer;
}

void CMessageBuffer::Free()
{
    m_size = 0;
    // Uses `delete[]`, so every attached block must come from `new[]`.
    delete[] m_data;
    m_data = nullptr;
}

void CMessageBufferProcessorBase::Reset()
{
    m_buffer.Reset();
    m_transferred = 0;
    memset(m_prefix, 0, sizeof m_prefix);
}

void CMessageBufferProcessorBase::SetBuffer(MessageBufferIntf* buffer)
{
    Reset();
    m_buffer = buffer;
    const uint32_t size = BufferSize();
    // Encodes the prefix from the new buffer's size; with no buffer, the prefix holds 0.
    WriteFramePrefix(m_prefix, size);
}

// ---------------------------------------------------------------- reader

void CMessageBufferReader::Create(CObjectPtr<MessageBufferProcessorIntf>& out)
{
    out.Reset();
    out = new CMessageBufferReader;
}

bool CMessageBufferReader::IsComplete()
{
    // The 64-bit sum avoids wrapping when the size is near 2^32. A 10-byte body is complete at 14.
    return m_transferred >= 4 && uint64_t(m_transferred) == uint64_t(BufferSize()) + 4;
}

void CMessageBufferReader::Advance(uint32_t count)
{
    m_transferred += count;
    // Decodes once, at the step that finishes the prefix. A prefix of 0 yields an empty buffer,
    // and the frame is then complete at 4.
    if (m_transferred == 4 && count > 0)
    {
        const uint32_t size = (uint32_t(m_prefix[0]) << 24) | (uint32_t(m_prefix[1]) << 16) |
                              (uint32_t(m_prefix[2]) << 8) | m_prefix[3];
        if (size > MaxFrameBodySize)
            throw CSocketLibException(0);
        CMessageBuffer::Create(m_buffer, size, nullptr);
    }
}

unsigned char* CMessageBufferReader::NextTarget(uint32_t& count)
{
    // The rest of the prefix first, then the rest of the body: never more,
    // so no byte of the next frame is consumed.
    if (m_transferred < 4)
    {
        count = 4 - m_transferred;
        return m_prefix + m_transferred;
    }
    unsigned char* data = nullptr;
    uint32_t size = 0;
    m_buffer->GetData(&data, &size);
    // Body bytes still missing. For example, with size 100 and 30 transferred, 74 remain, starting
    // at offset 26.
    count = size - (m_transferred - 4);
    return data + (m_transferred - 4);
}

ProcessResult CMessageBufferReader::Process(CSocketBase* socket)
{
    if (IsComplete())
        return ProcessOk;
    uint32_t count;
    unsigned char* target = NextTarget(count);
    const ssize_t r = socket->Receive(target, count);
    if (!CheckTransfer(r))
        return ProcessWouldBlock;
    // A short receive only advances the count; the next Process call continues from there.
    Advance(uint32_t(r));
    return ProcessOk;
}

uint32_t CMessageBufferReader::BodyRemaining()
{
    if (m_transferred < 4 || IsComplete())
        return 0;
    return BufferSize() - (m_transferred - 4);
}

uint32_t CMessageBufferReader::Consume(const unsigned char* data, uint32_t size)
{
    uint32_t taken = 0;
    // Stops at the frame's end, so trailing bytes are left for the caller. Given 10 bytes and a
    // 3-byte body, it takes 4 + 3 = 7.
    while (taken < size && !IsComplete())
    {
        uint32_t count;
        unsigned char* target = NextTarget(count);
        count = std::min(count, size - taken);
        memcpy(target, data + taken, count);
        taken += count;
        Advance(count);
    }
    return taken;
}

// ---------------------------------------------------------------- writer

void CMessageBufferWriter::Create(CObjectPtr<MessageBufferProcessorIntf>& out)
{
    out.Reset();
    out = new CMessageBufferWriter;
}

bool CMessageBufferWriter::IsComplete()
{
    const uint32_t size = BufferSize();
    // An absent or empty buffer counts as done before any byte is sent, which also keeps GetData
    // off a null buffer.
    if (size == 0 && m_transferred == 0)
        return true;
    return uint64_t(m_transferred) == uint64_t(size) + 4;
}

ProcessResult CMessageBufferWriter::Process(CSocketBase* socket)
{
    if (IsComplete())
        return ProcessOk;
    unsigned char* data = nullptr;
    uint32_t size = 0;
    m_buffer->GetData(&data, &size);
    iovec parts[2];
    int count = 0;
    uint32_t bodyDone = 0;
    if (m_transferred < 4)
    {
        parts[count++] = {m_prefix + m_transferred, size_t(4 - m_transferred)};
    }
    else
    {
        bodyDone = m_transferred - 4;
    }
    // Caps the body part at 65536 bytes. For example, after 2 prefix bytes with a 100000-byte
    // body, the send is {2 prefix, 65536 body}. Once the body is fully sent but the prefix is not,
    // only the prefix part goes.
    const uint32_t bodyLeft = std::min<uint32_t>(size - bodyDone, 65536);
    if (bodyLeft)
        parts[count++] = {data + bodyDone, bodyLeft};
    const ssize_t r = socket->SendVector(parts, count);
    if (!CheckTransfer(r))
        return ProcessWouldBlock;
    // The send may stop anywhere across the two parts; the single counter covers both.
    m_transferred += uint32_t(r);
    return ProcessOk;
}

} // namespace ipc
