/*
 * Encodes and decodes the board service's record-carrying messages in the service's byte layouts.
 * Orientation data and board records always reserve room for every point in their size, though
 * only the counted points are written. Edge-orientation sets write each grid's counts and floats.
 * A record list writes its count, then the first part of all records, then the second part, and
 * reads them back in that order. Readers check counts against the bytes left before they allocate
 * or reserve, and a view class lets a caller's list be serialised without copying it.
 */
#include "didir/protocol/DidirRecordMessages.h"

#include <algorithm>
#include <memory>

namespace ipc
{

namespace
{
// Four 32-bit values per point; AllPointBytes is the room for the most points that orientation
// data or a record can hold.
constexpr uint32_t PointBytes = 16;
constexpr uint32_t AllPointBytes = PointBytes * VXMaxOrientPoints;

// A name field as a terminated text (the field may be full).
struct NameText
{
    // Copies only the used length of the field and then terminates it; the extra element leaves
    // room for the terminator when the field is full.
    explicit NameText(const wchar_t* field)
    {
        const size_t n = VXNameFieldLength(field);
        std::copy(field, field + n, text);
        text[n] = 0;
    }
    wchar_t text[VXNameLength + 1];
};

void ReadNameField(CReadCursor& c, wchar_t* field)
{
    wchar_t* name = nullptr;
    // ReadWideString allocates the text; the holder frees it once VXSetNameField has copied it
    // into the fixed field.
    ReadWideString(c, name);
    std::unique_ptr<wchar_t[]> holder(name);
    VXSetNameField(field, name);
}

void WritePoints(CWriteCursor& c, const VXOrientPoint* points, int n)
{
    for (int i = 0; i < n; ++i)
        for (int32_t v : points[i].Values)
            WriteLong(c, v);
}

void ReadPoints(CReadCursor& c, VXOrientPoint* points, int n)
{
    for (int i = 0; i < n; ++i)
        for (int32_t& v : points[i].Values)
            v = int32_t(ReadLong(c));
    // Slots past the count are zeroed, so no earlier point survives beyond the meaningful ones.
    for (int i = n; i < VXMaxOrientPoints; ++i)
        points[i] = VXOrientPoint{{0, 0, 0, 0}};
}
} // namespace

uint32_t COrientDataMessage::GetPayloadSize()
{
    // 32 covers the six ints and both counts. The point room is always full-size, so the size does
    // not follow the point count.
    return 32 + AllPointBytes + uint32_t(SizeOfWideString(NameText(m_data.Name).text));
}

void COrientDataMessage::WritePayload(CWriteCursor& c)
{
    for (int32_t v : m_data.Values)
        WriteInt(c, v);
    WriteWideString(c, NameText(m_data.Name).text);
    WriteInt(c, m_data.CountB);
    WriteInt(c, m_data.CountA);
    WritePoints(c, m_data.Points, m_data.GetPointCount());
}

bool COrientDataMessage::ReadPayload(CReadCursor& c)
{
    CVXOrientData data(0, 0);
    for (int32_t& v : data.Values)
        v = ReadInt(c);
    ReadNameField(c, data.Name);
    data.CountB = ReadInt(c);
    data.CountA = ReadInt(c);
    // Both counts are read before the points, so GetPointCount is evaluated on data that already
    // holds them. m_data is replaced only after the whole body has been read.
    ReadPoints(c, data.Points, data.GetPointCount());
    m_data = data;
    return true;
}

CEdgeOrientPtsMessage::CEdgeOrientPtsMessage(int32_t id, int32_t value, const CVXEdgeOrientPoints* points)
    : CAsyncMessageBase(id), m_value(value)
{
    m_points.Assign(points);
}

void CEdgeOrientPtsMessage::GetValues(int32_t* value, CVXEdgeOrientPoints* points) const
{
    // Either out pointer may be null to skip that value.
    if (value)
        *value = m_value;
    if (points)
        points->SetView(m_points);
}

uint32_t CEdgeOrientPtsMessage::GetPayloadSize()
{
    uint64_t floats = 0;
    for (const VXFloatGrid& grid : m_points.Grids)
        floats += uint64_t(std::max(grid.RowCount, 0)) * uint64_t(std::max(grid.ColumnCount, 0));
    return uint32_t(52 + 4 * floats);
}

void CEdgeOrientPtsMessage::WritePayload(CWriteCursor& c)
{
    WriteInt(c, m_value);
    for (const VXFloatGrid& grid : m_points.Grids)
    {
        const int32_t rows = std::max(grid.RowCount, 0);
        const int32_t columns = std::max(grid.ColumnCount, 0);
        WriteInt(c, rows);
        WriteInt(c, columns);
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t k = 0; k < columns; ++k)
                WriteFloat(c, grid.Rows && grid.Rows[r] ? grid.Rows[r][k] : 0.0f);
    }
    for (float v : m_points.Values)
        WriteFloat(c, v);
}

bool CEdgeOrientPtsMessage::ReadPayload(CReadCursor& c)
{
    // Old grids are released first, so a reused message holds only what this body carries.
    m_points.Free();
    m_value = 0;
    m_value = ReadInt(c);
    for (int g = 0; g < CVXEdgeOrientPoints::GridCount; ++g)
    {
        const int32_t rows = ReadInt(c);
        const int32_t columns = ReadInt(c);
        if (c.Failed() || rows < 0 || columns < 0)
            return false;
        // Nothing is allocated for a grid the body does not hold. A grid
        // without columns holds no value and is kept as an empty grid (no
        // row table for a row count that no byte backs).
        const uint64_t bytes = uint64_t(rows) * uint64_t(columns) * 4;
        // Checked before any allocation: 1,000,000 rows of 1,000 columns ask for 4,000,000,000
        // bytes and fail unless the body holds them.
        if (bytes > c.Remaining())
            return false;
        if (columns == 0)
            m_points.AllocateGrid(g, 0, 0);
        else
            m_points.AllocateGrid(g, rows, columns);
        const VXFloatGrid& grid = m_points.Grids[g];
        // Loops over the allocated grid, so a grid without columns reads no floats whatever its
        // row count.
        for (int32_t r = 0; r < grid.RowCount; ++r)
            for (int32_t k = 0; k < grid.ColumnCount; ++k)
                grid.Rows[r][k] = ReadFloat(c);
    }
    for (float& v : m_points.Values)
        v = ReadFloat(c);
    return true;
}

namespace
{
// Smallest encoding of one record: both parts with no points and an empty
// name.
constexpr uint32_t MinRecordBytes = 134;
} // namespace

uint32_t CDidirRecordList::SizeOf(const CVXDidirRecordList& records)
{
    // 4 bytes for the record count. Each record adds its fixed fields and full point room,
    // whatever its point count, and its own name's encoding replaces the empty name that
    // MinRecordBytes counts.
    uint32_t size = 4;
    for (const CVXDidirRecord& r : records)
        size += MinRecordBytes - 2 + AllPointBytes + uint32_t(SizeOfWideString(NameText(r.Name).text));
    return size;
}

void CDidirRecordList::Write(CWriteCursor& c, const CVXDidirRecordList& records)
{
    // The count comes first, then the first part of every record, then the second part of every
    // record; Read expects exactly this order.
    WriteInt(c, int32_t(records.size()));
    for (const CVXDidirRecord& r : records)
    {
        WriteInt(c, r.ChangeMask);
        WriteInt(c, r.DidirId);
        WriteUnsignedChar(c, r.ControllerModel);
        WriteInt(c, r.StateCode);
        WriteBool(c, r.ProjectedMode);
        WriteInt(c, r.GridColumns);
        WriteInt(c, r.GridRows);
        WritePoints(c, r.Points, r.GetPointCount());
        for (int32_t v : r.BoardExtent)
            WriteInt(c, v);
        WriteWideString(c, NameText(r.Name).text);
        for (int32_t v : r.ValueGroup5)
            WriteInt(c, v);
        for (int32_t v : r.ValueGroup6)
            WriteInt(c, v);
        for (int32_t v : r.ValueGroup7)
            WriteInt(c, v);
        for (int32_t v : r.NonProjectedExtent)
            WriteInt(c, v);
    }
    for (const CVXDidirRecord& r : records)
    {
        WriteBool(c, r.Flag10);
        WriteInt(c, r.Value11);
        WriteInt(c, r.Value12);
        WriteInt(c, r.Value13);
        for (bool f : r.Flags14To17)
            WriteBool(c, f);
        WriteInt(c, r.Value9);
        WriteBool(c, r.Flag18);
    }
}

namespace
{
// Message 15's layout over records held by the caller.
class CDidirRecordListView : public CAsyncMessageBase
{
public:
    // Keeps only a reference, so the records must outlive the view; SerializeRecords serialises
    // before it returns.
    CDidirRecordListView(int32_t id, const CVXDidirRecordList& records)
        : CAsyncMessageBase(id), m_records(records)
    {
    }
    uint32_t GetPayloadSize() override { return CDidirRecordList::SizeOf(m_records); }
    void WritePayload(CWriteCursor& c) override { CDidirRecordList::Write(c, m_records); }
    // Write-only: any attempt to read into the view fails.
    bool ReadPayload(CReadCursor&) override { return false; }

private:
    const CVXDidirRecordList& m_records;
};
} // namespace

void CDidirSettingsMessage::SerializeRecords(int32_t id, const CVXDidirRecordList& records,
                                             CObjectPtr<MessageBufferIntf>& out)
{
    CObjectPtr<CDidirRecordListView> view(new CDidirRecordListView(id, records));
    // The view lives only for this call; out receives the serialised body.
    view->Serialize(out);
}

bool CDidirRecordList::Read(CReadCursor& c)
{
    // Cleared first, so a read keeps no records of an earlier body.
    m_records.clear();
    const int32_t count = ReadInt(c);
    if (c.Failed())
        return false;
    // A count of zero or less reads as an empty list and succeeds.
    if (count <= 0)
        return true;
    // Bounds the reserve by the bytes left. A count of 1,000,000 needs at least 134,000,000 bytes,
    // so a short body fails before any memory is reserved.
    if (uint64_t(count) * MinRecordBytes > c.Remaining())
        return false;
    m_records.reserve(size_t(count));
    // Stops at the first cursor failure; the record that was being read is still appended.
    for (int32_t i = 0; i < count && !c.Failed(); ++i)
    {
        CVXDidirRecord r;
        r.ChangeMask = ReadInt(c);
        r.DidirId = ReadInt(c);
        r.ControllerModel = ReadUnsignedChar(c);
        r.StateCode = ReadInt(c);
        r.ProjectedMode = ReadBool(c);
        r.GridColumns = ReadInt(c);
        r.GridRows = ReadInt(c);
        ReadPoints(c, r.Points, r.GetPointCount());
        for (int32_t& v : r.BoardExtent)
            v = ReadInt(c);
        ReadNameField(c, r.Name);
        for (int32_t& v : r.ValueGroup5)
            v = ReadInt(c);
        for (int32_t& v : r.ValueGroup6)
            v = ReadInt(c);
        for (int32_t& v : r.ValueGroup7)
            v = ReadInt(c);
        for (int32_t& v : r.NonProjectedExtent)
            v = ReadInt(c);
        m_records.push_back(r);
    }
    // The second part is read for exactly the records of the first part, in the same order.
    for (CVXDidirRecord& r : m_records)
    {
        r.Flag10 = ReadBool(c);
        r.Value11 = ReadInt(c);
        r.Value12 = ReadInt(c);
        r.Value13 = ReadInt(c);
        for (bool& f : r.Flags14To17)
            f = ReadBool(c);
        r.Value9 = ReadInt(c);
        r.Flag18 = ReadBool(c);
    }
    // A short read anywhere in either part makes the whole read fail.
    return !c.Failed();
}

} // namespace ipc
