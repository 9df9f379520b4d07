/*
 * Turns messages into byte bodies and back. Serialising writes the header (id, kind), then a
 * request number for the blocking kinds, then the subclass payload, into a buffer of exactly
 * GetSize() bytes. Deserialising checks and reads the same fields in the same order. The Peek
 * functions read fixed offsets of a raw body without building a message object. A blocking request
 * takes a non-zero request number when it is built. Its three-value state word lets SetResponse or
 * AbortWait wake a thread sleeping in WaitForResponse.
 */
#include "ipc/IPCMessage.h"

#include <cassert>
#include <cstring>
#include <ctime>

namespace ipc
{

void CMessageCommonBase::WriteHeader(CWriteCursor& cursor)
{
    WriteInt(cursor, GetMessageId());
    WriteUnsignedChar(cursor, GetMessageKind());
}

bool CMessageCommonBase::ReadHeader(CReadCursor& cursor)
{
    const int32_t id = ReadInt(cursor);
    const uint8_t kind = ReadUnsignedChar(cursor);
    // A body carrying another id or kind fails here even when it reads completely. For example, a
    // body with id 7 read into a message with id 1 returns false.
    return !cursor.Failed() && id == GetMessageId() && kind == GetMessageKind();
}

// A reference is held while GetData runs. A null body or null data gives false, but data with size
// 0 gives true, so callers check the size themselves.
static bool BodyBytes(MessageBufferIntf* body, unsigned char*& data, uint32_t& size)
{
    data = nullptr;
    size = 0;
    if (!body)
        return false;
    CObjectPtr<MessageBufferIntf> hold(body);
    body->GetData(&data, &size);
    return data != nullptr;
}

int32_t CMessageCommonBase::PeekMessageId(MessageBufferIntf* body)
{
    unsigned char* data;
    uint32_t size;
    // An id needs four bytes. A null or shorter body yields 0, the same value a body whose id
    // really is 0 yields.
    if (!BodyBytes(body, data, size) || size < 4)
        return 0;
    CReadCursor cursor(data, size);
    return ReadInt(cursor);
}

uint8_t CMessageCommonBase::PeekMessageKind(MessageBufferIntf* body)
{
    unsigned char* data;
    uint32_t size;
    // Byte 4 is the kind, after the four-byte id. A body too short to have one counts as async.
    if (!BodyBytes(body, data, size) || size < 5)
        return MessageKindAsync;
    return data[4];
}

uint32_t CMessageCommonBase::PeekRequestNumber(MessageBufferIntf* body)
{
    unsigned char* data;
    uint32_t size;
    // The request number occupies bytes 5 to 8, so a body needs at least 9 bytes. Only response
    // bodies yield a number, and requests and async bodies give 0.
    if (!BodyBytes(body, data, size) || size < 9 || data[4] != MessageKindBlockingResponse)
        return 0;
    CReadCursor cursor(data + 5, size - 5);
    return ReadUnsignedLong(cursor);
}

void CMessageCommonBase::SerializeCommon(CObjectPtr<MessageBufferIntf>& out, bool withRequestNumber,
                                         uint32_t requestNumber)
{
    // The buffer size comes from the subclass's GetSize. A payload writer must fit in what
    // GetPayloadSize reported.
    const uint32_t size = GetSize();
    CMessageBuffer::Create(out, size, nullptr);
    unsigned char* data = nullptr;
    out->GetData(&data, nullptr);
    CWriteCursor cursor(data, size);
    WriteHeader(cursor);
    if (withRequestNumber)
        WriteUnsignedLong(cursor, requestNumber);
    WritePayload(cursor);
    // The check runs only when asserts are compiled in. Otherwise the cursor's overflow state is
    // not acted on.
    assert(!cursor.Overflowed() && "payload writer wrote more than its size");
    // Room a payload reserves but does not write travels as zeros.
    if (cursor.Remaining())
        memset(cursor.Position(), 0, cursor.Remaining());
}

bool CMessageCommonBase::DeserializeCommon(MessageBufferIntf* body, bool withRequestNumber,
                                           uint32_t* requestNumber)
{
    if (!body)
        return false;
    CObjectPtr<MessageBufferIntf> hold(body);
    unsigned char* data = nullptr;
    uint32_t size = 0;
    body->GetData(&data, &size);
    // Null data is read as an empty body, so ReadHeader fails through the cursor instead of
    // dereferencing it.
    CReadCursor cursor(data, data ? size : 0);
    if (!ReadHeader(cursor))
        return false;
    if (withRequestNumber)
    {
        const uint32_t number = ReadUnsignedLong(cursor);
        if (cursor.Failed())
            return false;
        *requestNumber = number;
    }
    const bool ok = ReadPayload(cursor);
    // A payload reader may return true without checking the cursor (the registration payload
    // always does), so a short body is caught by Failed() here.
    return ok && !cursor.Failed();
}

void CAsyncMessageBase::Serialize(CObjectPtr<MessageBufferIntf>& out)
{
    SerializeCommon(out, false, 0);
}

bool CAsyncMessageBase::Deserialize(MessageBufferIntf* body)
{
    return DeserializeCommon(body, false, nullptr);
}

void CBlockingMessageCommonBase::Serialize(CObjectPtr<MessageBufferIntf>& out)
{
    // For a response, this number was set at construction to the request's number, which is how
    // the request side matches it.
    SerializeCommon(out, true, GetRequestNumber());
}

bool CBlockingMessageCommonBase::Deserialize(MessageBufferIntf* body)
{
    uint32_t number = 0;
    if (!DeserializeCommon(body, true, &number))
        return false;
    // The number changes only when the whole body read. A failed read leaves the previous number
    // in place.
    SetRequestNumber(number);
    return true;
}

uint32_t NextRequestNumber()
{
    // Starts at 0 so that the first number handed out is 1.
    static std::atomic<uint32_t> counter{0};
    uint32_t n;
    // When the counter wraps, 0 is skipped. For example, with the counter at 4294967295 the sum is
    // 0, so the loop runs again and returns 1.
    do
        n = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    while (n == 0);
    return n;
}

CBlockingRequestMessageBase::CBlockingRequestMessageBase(int32_t messageId, int32_t expectedResponseId)
    : CBlockingMessageCommonBase(messageId), m_expectedResponseId(expectedResponseId)
{
    // Each request object gets its own number before it is ever serialised.
    SetRequestNumber(NextRequestNumber());
}

CBlockingRequestMessageBase::~CBlockingRequestMessageBase() = default;

void CBlockingRequestMessageBase::SetResponse(MessageBufferIntf* body)
{
    {
        // The body is stored before Signal. A waiter reads it under the same lock only after
        // seeing the signalled state, so it cannot see the state without the body.
        CCriticalSectionProtectScope scope(&m_responseLock);
        m_response = body;
    }
    Signal();
}

void CBlockingRequestMessageBase::AbortWait()
{
    // No body is stored, so a waiter that saw no earlier SetResponse returns with an empty `out`.
    Signal();
}

// Only a waiter that has gone to sleep costs a system call, and the waker
// holds no lock the waiter needs next.
void CBlockingRequestMessageBase::Signal()
{
    // The signalled state is sticky. The futex wake is issued only when the previous value shows a
    // sleeper, so a signal sent before the wait costs no system call.
    if (m_state.exchange(StateSignalled, std::memory_order_acq_rel) == StateSleeping)
        FutexWakeAll(&m_state);
}

void CBlockingRequestMessageBase::WaitForResponse(CObjectPtr<MessageBufferIntf>& out, int32_t timeoutMs)
{
    out.Reset();
    // A negative timeout means no deadline; the deadline value is then never read.
    const int64_t deadlineNs = timeoutMs >= 0 ? MonotonicNs() + int64_t(timeoutMs) * 1000000 : 0;
    for (;;)
    {
        int state = m_state.load(std::memory_order_acquire);
        if (state == StateSignalled)
            break;
        timespec wait{};
        if (timeoutMs >= 0)
        {
            const int64_t left = deadlineNs - MonotonicNs();
            // When the time has run out the method returns with `out` still empty, even if a
            // signal arrives right after.
            if (left <= 0)
                return;
            wait.tv_sec = time_t(left / 1000000000);
            wait.tv_nsec = long(left % 1000000000);
        }
        // Only a Waiting word is moved to Sleeping. A word already Sleeping from an earlier turn
        // sleeps again without the swap. A failed swap reloads the state and retries the loop.
        if (state == StateWaiting &&
            !m_state.compare_exchange_strong(state, StateSleeping, std::memory_order_acq_rel))
            continue; // signalled meanwhile
        // Returns at once when the word is no longer "sleeping"; signals
        // and spurious wake-ups loop with the time left (monotonic clock).
        FutexWait(&m_state, StateSleeping, timeoutMs >= 0 ? &wait : nullptr);
    }
    // The lock pairs with SetResponse. After an AbortWait with no response stored, `out` stays
    // empty.
    CCriticalSectionProtectScope scope(&m_responseLock);
    out = m_response;
}

void CRegistrationMessage::Create(CObjectPtr<CRegistrationMessage>& out, int32_t clientId)
{
    // The previous object in `out` is released before the new one is built.
    out.Reset();
    out = new CRegistrationMessage(clientId);
}

} // namespace ipc
