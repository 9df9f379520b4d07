// Typed-value lists: an ordered list of values of mixed type, each encoded
// once, when the list is built, as a one-byte tag and the value's bytes.
// Payload: i32 count, then per value an i32 block length and the block.
#pragma once

#include "ipc/IPCBuffer.h"
#include "ipc/IPCMessage.h"
#include "ipc/IPCTypedMessages.h"

#include <cstdarg>
#include <cstdint>
#include <vector>

namespace ipc
{

// Tags and what the constructor takes / Get stores for each.
enum VariableDataTag : int
{
    VariableDataUnsignedByte = 1,  // int (low 8 bits) / unsigned char*
    VariableDataBool = 2,          // int (non-zero: true) / bool*
    VariableDataChar = 3,          // int (low 8 bits, sent as 16 bits) / char*
    VariableDataUnsignedShort = 4, // int (low 16 bits) / unsigned short*
    VariableDataUnsignedLong = 5,  // int / uint32_t*
    VariableDataFloat = 6,         // double (narrowed) / float*
    VariableDataDouble = 7,        // double / double*
    VariableDataString = 8,        // const char* (process locale) / char** (delete[])
    VariableDataBlock = 9,         // const void*, int32_t length / unsigned char** (delete[]), int32_t*
    VariableDataWideString = 10,   // const wchar_t* / wchar_t** (delete[])
    VariableDataWideChar = 11,     // int (low 16 bits) / wchar_t*
};

class CVariableData
{
public:
    CVariableData() = default;
    // count, then per value its tag and one argument (two for a block). A
    // count below 1 gives an empty list; an invalid tag (0, or above 11)
    // empties the list and ends the construction.
    explicit CVariableData(int32_t count, ...);
    CVariableData(const CVariableData& other);
    CVariableData& operator=(const CVariableData& other);
    virtual ~CVariableData();

    int32_t GetCount() const { return int32_t(m_values.size()); }
    // count, then per value the requested tag and its destination (two for a
    // block). False for a count out of range, an incompatible or invalid tag,
    // or a value too short for its tag; the destinations of earlier values
    // keep what was stored. Narrow and wide characters and strings may be read
    // as each other. Null destinations are skipped.
    bool Get(int32_t count, ...) const;
    void Clear() { m_values.clear(); }
    // Clears, then makes n empty slots (none for n below 1).
    void SetCount(int32_t n);

    uint32_t GetSize() const;
    void Write(CWriteCursor& cursor) const;
    // Replaces the list by the one at the cursor; false (and an empty list)
    // when it runs past the body.
    bool Read(CReadCursor& cursor);

    // The encoded value i (tag byte and value), or null.
    MessageBufferIntf* GetValueBuffer(int32_t i) const
    {
        return i >= 0 && size_t(i) < m_values.size() ? m_values[size_t(i)].get() : nullptr;
    }

private:
    bool Add(int tag, va_list& args);
    bool GetOne(size_t index, int tag, va_list& args) const;

    std::vector<CObjectPtr<MessageBufferIntf>> m_values;
};

// A typed-value list as the whole payload of a message of the given base.
template <class Base> class CVariableDataMessage : public Base
{
public:
    template <class... A> CVariableDataMessage(const CVariableData* data, A... header) : Base(header...)
    {
        if (data)
            m_data = *data;
    }
    CVariableData* GetData() { return &m_data; }
    uint32_t GetPayloadSize() override { return m_data.GetSize(); }
    void WritePayload(CWriteCursor& c) override { m_data.Write(c); }
    bool ReadPayload(CReadCursor& c) override { return m_data.Read(c); }

private:
    CVariableData m_data;
};

class CVariableDataAsyncMessage : public CVariableDataMessage<CAsyncMessageBase>
{
public:
    CVariableDataAsyncMessage(int32_t id, const CVariableData* data) : CVariableDataMessage(data, id) {}
    static void Create(CObjectPtr<CVariableDataAsyncMessage>& out, int32_t id, const CVariableData* data)
    {
        CreateMessage(out, id, data);
    }
};

class CVariableDataRequestMessage : public CVariableDataMessage<CBlockingRequestMessageBase>
{
public:
    CVariableDataRequestMessage(int32_t id, int32_t expectedResponseId, const CVariableData* data)
        : CVariableDataMessage(data, id, expectedResponseId)
    {
    }
    static void Create(CObjectPtr<CVariableDataRequestMessage>& out, int32_t id, int32_t expectedResponseId,
                       const CVariableData* data)
    {
        CreateMessage(out, id, expectedResponseId, data);
    }
};

class CVariableDataResponseMessage : public CVariableDataMessage<CBlockingResponseMessageBase>
{
public:
    CVariableDataResponseMessage(int32_t id, uint32_t requestNumber, const CVariableData* data)
        : CVariableDataMessage(data, id, requestNumber)
    {
    }
    static void Create(CObjectPtr<CVariableDataResponseMessage>& out, int32_t id, uint32_t requestNumber,
                       const CVariableData* data)
    {
        CreateMessage(out, id, requestNumber, data);
    }
};

} // namespace ipc
