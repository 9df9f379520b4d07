// Messages of the board service that carry its records: orientation data,
// edge-orientation point sets and board record lists. Built on the typed
// message bases of the IPC library; the byte layouts are the service's.
#pragma once

#include "didir/records/VXDidirRecord.h"
#include "didir/records/VXEdgeOrientPoints.h"
#include "didir/records/VXOrientData.h"
#include "ipc/IPCTypedMessages.h"

#include <cstdint>

namespace ipc
{

// Six ints, the name, count B, count A, then the meaningful points (at most
// 80). The size reserves room for 80 points; the rest travels as zeros.
class COrientDataMessage : public CAsyncMessageBase
{
public:
    COrientDataMessage(int32_t id, const CVXOrientData& data) : CAsyncMessageBase(id), m_data(data) {}
    static void Create(CObjectPtr<COrientDataMessage>& out, int32_t id, const CVXOrientData& data)
    {
        CreateMessage(out, id, data);
    }
    CVXOrientData GetValue() const { return m_data; }
    uint32_t GetPayloadSize() override;
    void WritePayload(CWriteCursor& c) override;
    bool ReadPayload(CReadCursor& c) override;

private:
    CVXOrientData m_data;
};

// An int and an edge-orientation point set: per grid its row count, column
// count and the floats row by row; then the four values.
class CEdgeOrientPtsMessage : public CAsyncMessageBase
{
public:
    CEdgeOrientPtsMessage(int32_t id, int32_t value, const CVXEdgeOrientPoints* points);
    static void Create(CObjectPtr<CEdgeOrientPtsMessage>& out, int32_t id, int32_t value,
                       const CVXEdgeOrientPoints* points)
    {
        CreateMessage(out, id, value, points);
    }
    // The set written is a view of the message's grids (valid as long as the
    // message; destroying it frees nothing).
    void GetValues(int32_t* value, CVXEdgeOrientPoints* points) const;
    uint32_t GetPayloadSize() override;
    void WritePayload(CWriteCursor& c) override;
    // Fails for a negative count or a grid larger than the bytes left.
    bool ReadPayload(CReadCursor& c) override;

private:
    int32_t m_value;
    CVXEdgeOrientPoints m_points;
};

// The record count, then the first part of every record, then the second
// part of every record. The size reserves room for 80 points per record; the
// filler travels as zeros at the end.
class CDidirRecordList
{
public:
    CDidirRecordList() = default;
    explicit CDidirRecordList(const CVXDidirRecordList* records)
    {
        if (records)
            m_records = *records;
    }
    uint32_t GetSize() const { return SizeOf(m_records); }
    void Write(CWriteCursor& c) const { Write(c, m_records); }
    // The same for records held elsewhere (nothing is copied).
    static uint32_t SizeOf(const CVXDidirRecordList& records);
    static void Write(CWriteCursor& c, const CVXDidirRecordList& records);
    // Fails for more records than the bytes left can hold.
    bool Read(CReadCursor& c);
    const CVXDidirRecordList& Records() const { return m_records; }

private:
    CVXDidirRecordList m_records;
};

class CDidirSettingsMessage : public CAsyncMessageBase
{
public:
    CDidirSettingsMessage(int32_t id, const CVXDidirRecordList* records)
        : CAsyncMessageBase(id), m_list(records)
    {
    }
    static void Create(CObjectPtr<CDidirSettingsMessage>& out, int32_t id, const CVXDidirRecordList* records)
    {
        CreateMessage(out, id, records);
    }
    // The body this message would have for `records`, written straight from
    // them: the list is not copied (callers hold it still while this runs).
    static void SerializeRecords(int32_t id, const CVXDidirRecordList& records,
                                 CObjectPtr<MessageBufferIntf>& out);
    CVXDidirRecordList GetRecords() const { return m_list.Records(); }
    uint32_t GetPayloadSize() override { return m_list.GetSize(); }
    void WritePayload(CWriteCursor& c) override { m_list.Write(c); }
    bool ReadPayload(CReadCursor& c) override { return m_list.Read(c); }

private:
    CDidirRecordList m_list;
};

// A body serialised beforehand (for instance under a lock the send must not
// hold), sent as it stands: id and kind are read from it.
class CSerialisedMessage : public MessageIntf
{
public:
    explicit CSerialisedMessage(MessageBufferIntf* body) : m_body(body) {}
    int32_t GetMessageId() override { return CMessageCommonBase::PeekMessageId(m_body); }
    uint8_t GetMessageKind() override { return CMessageCommonBase::PeekMessageKind(m_body); }
    uint32_t GetSize() override { return m_body ? m_body->GetSize() : 0; }
    void Serialize(CObjectPtr<MessageBufferIntf>& out) override { out = m_body; }
    bool Deserialize(MessageBufferIntf*) override { return false; }

private:
    CObjectPtr<MessageBufferIntf> m_body;
};

class CDidirSettingsResponseMessage : public CBlockingResponseMessageBase
{
public:
    CDidirSettingsResponseMessage(int32_t id, uint32_t requestNumber, const CVXDidirRecordList* records)
        : CBlockingResponseMessageBase(id, requestNumber), m_list(records)
    {
    }
    static void Create(CObjectPtr<CDidirSettingsResponseMessage>& out, int32_t id, uint32_t requestNumber,
                       const CVXDidirRecordList* records)
    {
        CreateMessage(out, id, requestNumber, records);
    }
    CVXDidirRecordList GetRecords() const { return m_list.Records(); }
    uint32_t GetPayloadSize() override { return m_list.GetSize(); }
    void WritePayload(CWriteCursor& c) override { m_list.Write(c); }
    bool ReadPayload(CReadCursor& c) override { return m_list.Read(c); }

private:
    CDidirRecordList m_list;
};

} // namespace ipc
