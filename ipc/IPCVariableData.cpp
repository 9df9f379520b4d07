/*
 * Keeps a list of mixed-type values, each encoded once, when it is added, into its own buffer as a
 * tag byte followed by the value's bytes. The constructor and Add read variadic arguments in a
 * first pass to size the value, then write it into a buffer of exactly that size. Get reads the
 * list back by checking each stored tag against the requested one and decoding into the caller's
 * destinations. Write and Read move the whole list as a count followed by one length-prefixed
 * block per buffer, and copying makes new buffers rather than sharing them.
 */
#include "ipc/IPCVariableData.h"

#include <cstring>
#include <memory>

namespace ipc
{

namespace
{
// Tags 1 through 11 form one unbroken range, so a single bounds test covers every enum value; a
// masked tag of 0 or 12 fails here before any buffer is read.
bool IsValidTag(int tag)
{
    return tag >= VariableDataUnsignedByte && tag <= VariableDataWideChar;
}

// Same bytes on the wire: each tag with itself, 3 with 11, 8 with 10.
bool Compatible(int stored, int requested)
{
    if (stored == requested)
        return true;
    auto pair = [&](int a, int b)
    { return (stored == a && requested == b) || (stored == b && requested == a); };
    return pair(VariableDataChar, VariableDataWideChar) || pair(VariableDataString, VariableDataWideString);
}

// Makes a buffer of `size` bytes with no initial contents; callers fill it through BufferData.
CObjectPtr<MessageBufferIntf> NewBuffer(uint32_t size)
{
    CObjectPtr<MessageBufferIntf> buffer;
    CMessageBuffer::Create(buffer, size, nullptr);
    return buffer;
}

unsigned char* BufferData(MessageBufferIntf* buffer, uint32_t* size = nullptr)
{
    unsigned char* data = nullptr;
    buffer->GetData(&data, size);
    return data;
}

// Reads one fixed-size value and stores it through the next T* argument.
template <class T, class R> bool ExtractValue(CReadCursor& c, va_list& args, R (*read)(CReadCursor&))
{
    // The destination is taken from the list first, so the argument position stays in step with
    // the value just read.
    T* out = va_arg(args, T*);
    const T v = T(read(c));
    if (c.Failed())
        return false;
    if (out)
        *out = v;
    return true;
}

// Reads one text and hands the new array (delete[]) to the next T** argument.
template <class T> bool ExtractArray(CReadCursor& c, va_list& args, void (*read)(CReadCursor&, T*&))
{
    T** out = va_arg(args, T**);
    T* v = nullptr;
    read(c, v);
    // The holder owns the array from the start, so it is freed when the cursor failed or the
    // destination is null.
    std::unique_ptr<T[]> holder(v);
    if (c.Failed())
        return false;
    if (out)
        *out = holder.release();
    return true;
}
} // namespace

CVariableData::CVariableData(int32_t count, ...)
{
    if (count <= 0)
        return;
    m_values.reserve(size_t(count));
    va_list args;
    va_start(args, count);
    for (int32_t i = 0; i < count; ++i)
    {
        // Tags arrive as promoted ints and only the low byte counts, so 257 is taken as tag 1.
        const int tag = va_arg(args, int) & 0xFF;
        if (!Add(tag, args))
        {
            // After a bad tag the position of later arguments is unknown, so the whole list is
            // dropped and no more arguments are read.
            m_values.clear();
            break;
        }
    }
    va_end(args);
}

// Two switches on the tag: the first pulls the arguments and computes the value's size, the second
// writes tag and value into a buffer of 1 + that size; a double, for example, gets 1 + 8 = 9
// bytes.
bool CVariableData::Add(int tag, va_list& args)
{
    // Size and write of the value behind its tag byte.
    std::unique_ptr<wchar_t[]> wide;
    const char* narrow = nullptr;
    const void* block = nullptr;
    int32_t blockLength = 0;
    int32_t integer = 0;
    double real = 0;
    uint32_t valueSize = 0;
    switch (tag)
    {
    case VariableDataUnsignedByte:
    case VariableDataBool:
        // Bytes, bools, chars and shorts are promoted to int when passed through varargs, so all
        // of them are fetched as int.
        integer = va_arg(args, int);
        valueSize = 1;
        break;
    case VariableDataChar:
    case VariableDataUnsignedShort:
    case VariableDataWideChar:
        integer = va_arg(args, int);
        valueSize = 2;
        break;
    case VariableDataUnsignedLong:
        integer = va_arg(args, int);
        valueSize = 4;
        break;
    case VariableDataFloat:
        // A float argument is promoted to double, so it is fetched as double and narrowed only
        // when written.
        real = va_arg(args, double);
        valueSize = 4;
        break;
    case VariableDataDouble:
        real = va_arg(args, double);
        valueSize = 8;
        break;
    case VariableDataString:
        narrow = va_arg(args, const char*);
        valueSize = uint32_t(SizeOfString(narrow));
        break;
    case VariableDataBlock:
        block = va_arg(args, const void*);
        blockLength = va_arg(args, int32_t);
        // A null block or a negative length becomes length 0, so the size computed here and the
        // later write agree.
        if (!block || blockLength < 0)
            blockLength = 0;
        valueSize = uint32_t(SizeOfBlock(block, blockLength));
        break;
    case VariableDataWideString:
    {
        const wchar_t* text = va_arg(args, const wchar_t*);
        if (text)
        {
            const size_t n = IPCWcsLen(text);
            wide.reset(new wchar_t[n + 1]);
            memcpy(wide.get(), text, (n + 1) * sizeof(wchar_t));
        }
        // The size and the later write both use the same local copy of the text.
        valueSize = uint32_t(SizeOfWideString(wide.get()));
        break;
    }
    default:
        return false;
    }
    CObjectPtr<MessageBufferIntf> buffer = NewBuffer(1 + valueSize);
    CWriteCursor c(BufferData(buffer), 1 + valueSize);
    WriteUnsignedChar(c, static_cast<unsigned char>(tag));
    switch (tag)
    {
    case VariableDataUnsignedByte:
        WriteUnsignedChar(c, static_cast<unsigned char>(integer));
        break;
    case VariableDataBool:
        WriteBool(c, integer != 0);
        break;
    case VariableDataChar:
        // The char goes out as 16 bits, which lets a stored char be read back as a wide char and
        // the reverse.
        WriteCharAsUInt16(c, static_cast<char>(integer));
        break;
    case VariableDataUnsignedShort:
        WriteUnsignedShort(c, static_cast<unsigned short>(integer));
        break;
    case VariableDataUnsignedLong:
        WriteUnsignedLong(c, uint32_t(integer));
        break;
    case VariableDataFloat:
        WriteFloat(c, static_cast<float>(real));
        break;
    case VariableDataDouble:
        WriteDouble(c, real);
        break;
    case VariableDataString:
        WriteString(c, narrow);
        break;
    case VariableDataBlock:
        WriteBlock(c, block, blockLength);
        break;
    case VariableDataWideString:
        WriteWideString(c, wide.get());
        break;
    case VariableDataWideChar:
        WriteWideChar(c, static_cast<wchar_t>(integer & 0xFFFF));
        break;
    }
    m_values.push_back(buffer);
    return true;
}

CVariableData::CVariableData(const CVariableData& other)
{
    *this = other;
}

CVariableData& CVariableData::operator=(const CVariableData& other)
{
    if (&other == this)
        return *this;
    // The new buffers are built in a separate vector and swapped in, so the old list stays in
    // place until every value has been copied.
    std::vector<CObjectPtr<MessageBufferIntf>> copy;
    copy.reserve(other.m_values.size());
    for (const auto& source : other.m_values)
    {
        uint32_t size = 0;
        const unsigned char* data = BufferData(source, &size);
        CObjectPtr<MessageBufferIntf> buffer = NewBuffer(size);
        if (size && data)
            memcpy(BufferData(buffer), data, size);
        copy.push_back(buffer);
    }
    m_values.swap(copy);
    return *this;
}

CVariableData::~CVariableData() = default;

void CVariableData::SetCount(int32_t n)
{
    m_values.clear();
    for (int32_t i = 0; i < n; ++i)
        m_values.push_back(NewBuffer(0));
}

bool CVariableData::Get(int32_t count, ...) const
{
    // A count below the list's size is allowed and reads only the first count values.
    if (count < 1 || count > GetCount())
        return false;
    va_list args;
    va_start(args, count);
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i)
    {
        const int tag = va_arg(args, int) & 0xFF;
        ok = GetOne(size_t(i), tag, args);
    }
    va_end(args);
    return ok;
}

bool CVariableData::GetOne(size_t index, int tag, va_list& args) const
{
    if (!IsValidTag(tag))
        return false;
    uint32_t size = 0;
    const unsigned char* data = BufferData(m_values[index], &size);
    // A buffer with no data gets an empty cursor, so the tag read below fails and false is
    // returned.
    CReadCursor c(data, data ? size : 0);
    const int stored = ReadUnsignedChar(c);
    if (c.Failed() || !Compatible(stored, tag))
        return false;
    // Decode into locals first: a value too short for its tag stores nothing.
    switch (tag)
    {
    case VariableDataUnsignedByte:
        return ExtractValue<unsigned char>(c, args, ReadUnsignedChar);
    case VariableDataBool:
        return ExtractValue<bool>(c, args, ReadBool);
    case VariableDataChar:
        return ExtractValue<char>(c, args, ReadCharFromUInt16);
    case VariableDataUnsignedShort:
        return ExtractValue<unsigned short>(c, args, ReadUnsignedShort);
    case VariableDataUnsignedLong:
        return ExtractValue<uint32_t>(c, args, ReadUnsignedLong);
    case VariableDataFloat:
        return ExtractValue<float>(c, args, ReadFloat);
    case VariableDataDouble:
        return ExtractValue<double>(c, args, ReadDouble);
    case VariableDataString:
        return ExtractArray<char>(c, args, ReadString);
    case VariableDataWideString:
        return ExtractArray<wchar_t>(c, args, ReadWideString);
    case VariableDataWideChar:
        return ExtractValue<wchar_t>(c, args, ReadWideChar);
    case VariableDataBlock:
    {
        // A block takes two destinations, the array and its length, and both are fetched before
        // reading so the argument list stays aligned.
        auto** out = va_arg(args, unsigned char**);
        auto* length = va_arg(args, int32_t*);
        unsigned char* v = nullptr;
        const int32_t n = ReadBlock(c, v);
        std::unique_ptr<unsigned char[]> holder(v);
        if (c.Failed())
            return false;
        if (out)
            *out = holder.release();
        if (length)
            *length = n;
        return true;
    }
    }
    return false;
}

// 4 bytes for the count plus, per value, a 4-byte length and the buffer's size; one double value
// gives 4 + 4 + 9 = 17.
uint32_t CVariableData::GetSize() const
{
    uint32_t size = 4;
    for (const auto& value : m_values)
        size += 4 + value->GetSize();
    return size;
}

void CVariableData::Write(CWriteCursor& cursor) const
{
    WriteInt(cursor, GetCount());
    for (const auto& value : m_values)
    {
        uint32_t size = 0;
        const unsigned char* data = BufferData(value, &size);
        // Empty slots made by SetCount go out as blocks of length 0.
        WriteBlock(cursor, data, int32_t(size));
    }
}

bool CVariableData::Read(CReadCursor& cursor)
{
    m_values.clear();
    const int32_t count = ReadInt(cursor);
    if (cursor.Failed())
        return false;
    if (count <= 0)
        return true;
    // Every value carries at least its 4-byte length.
    if (uint64_t(count) * 4 > cursor.Remaining())
    {
        // Marks the cursor failed so the caller sees the overrun, as it would after a short read.
        cursor.Fail();
        return false;
    }
    // Pre-fills the list with empty buffers so that each slot can be replaced in place as its
    // block is read.
    SetCount(count);
    for (auto& slot : m_values)
    {
        unsigned char* block = nullptr;
        const int32_t length = ReadBlock(cursor, block);
        if (cursor.Failed())
        {
            // On a short block the partial array is freed and the list is emptied, so a failed
            // Read leaves no values.
            delete[] block;
            m_values.clear();
            return false;
        }
        // A positive length replaces the empty slot with a buffer made from the block, while a
        // zero length keeps the empty slot.
        if (length > 0)
            CMessageBuffer::Create(slot, uint32_t(length), block);
        else
            delete[] block;
    }
    return true;
}

} // namespace ipc
