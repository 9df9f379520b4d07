/*
 * Implements the fixed-shape message classes: each WritePayload writes its fields in one order and
 * the matching ReadPayload reads them back in exactly that order, so the two must always change
 * together. Text fields are kept wide, with a multibyte copy made on request, and each narrow
 * Create overload first converts its text through the current locale. Byte-block messages copy the
 * caller's data, write the block followed by a repeated length, and report on read whether the two
 * agree. Variable integer messages gather their variadic arguments into a vector before creation,
 * and the getters write only through caller pointers that are non-null.
 */
#include "ipc/IPCTypedMessages.h"

#include <algorithm>
#include <cstring>

namespace ipc
{

// ---------------------------------------------------------------- text

void CMessageText::Set(const wchar_t* text)
{
    Clear();
    if (!text)
        return;
    const size_t n = IPCWcsLen(text);
    m_wide.reset(new wchar_t[n + 1]);
    // n + 1 elements copy the terminator as well.
    std::copy(text, text + n + 1, m_wide.get());
}

void CMessageText::Clear()
{
    m_wide.reset();
    // The multibyte copy is dropped so it is rebuilt from whatever wide text comes next.
    m_multiByte.reset();
}

const char* CMessageText::GetMultiByte()
{
    // Converted once and cached until Set, Clear or Read; when there is no wide text or the
    // conversion fails the result is null and the conversion is tried again on the next call.
    if (!m_multiByte && m_wide)
    {
        char* converted = nullptr;
        WideToMultiByteAlloc(m_wide.get(), converted);
        m_multiByte.reset(converted);
    }
    return m_multiByte.get();
}

void CMessageText::Read(CReadCursor& cursor)
{
    Clear();
    wchar_t* text = nullptr;
    // The string read from the cursor is owned from here on by m_wide.
    ReadWideString(cursor, text);
    m_wide.reset(text);
}

CWideFromMultiByte::CWideFromMultiByte(const char* text)
{
    wchar_t* wide = nullptr;
    // Locale-based conversion; null input or a failed conversion leaves a null string, and the
    // message is then made without text.
    MultiByteToWideAlloc(text, wide);
    m_wide.reset(wide);
}

// ---------------------------------------------------------------- strings

void C1i1StringMessage::Create(CObjectPtr<C1i1StringMessage>& out, int32_t id, int32_t value,
                               const wchar_t* text)
{
    CreateMessage(out, id, value, text);
}

void C1i1StringMessage::Create(CObjectPtr<C1i1StringMessage>& out, int32_t id, int32_t value,
                               const char* text)
{
    // The temporary lives to the end of the full expression, so its pointer stays valid for the
    // whole CreateMessage call.
    CreateMessage(out, id, value, CWideFromMultiByte(text).get());
}

void C1i1StringMessage::WritePayload(CWriteCursor& c)
{
    WriteInt(c, m_value);
    m_text.Write(c);
}

bool C1i1StringMessage::ReadPayload(CReadCursor& c)
{
    m_text.Clear();
    // Same order as WritePayload: the integer first, then the text.
    m_value = ReadInt(c);
    m_text.Read(c);
    return true;
}

void C2i1StringMessage::Create(CObjectPtr<C2i1StringMessage>& out, int32_t id, int32_t value1, int32_t value2,
                               const wchar_t* text)
{
    CreateMessage(out, id, value1, value2, text);
}

void C2i1StringMessage::Create(CObjectPtr<C2i1StringMessage>& out, int32_t id, int32_t value1, int32_t value2,
                               const char* text)
{
    CreateMessage(out, id, value1, value2, CWideFromMultiByte(text).get());
}

void C2i1StringMessage::WritePayload(CWriteCursor& c)
{
    WriteInt(c, m_value1);
    WriteInt(c, m_value2);
    m_text.Write(c);
}

bool C2i1StringMessage::ReadPayload(CReadCursor& c)
{
    m_text.Clear();
    m_value1 = ReadInt(c);
    m_value2 = ReadInt(c);
    m_text.Read(c);
    return true;
}

void C2i1bStringMessage::Create(CObjectPtr<C2i1bStringMessage>& out, int32_t id, int32_t value1,
                                int32_t value2, int32_t value3, bool flag, const wchar_t* text)
{
    CreateMessage(out, id, value1, value2, value3, flag, text);
}

void C2i1bStringMessage::Create(CObjectPtr<C2i1bStringMessage>& out, int32_t id, int32_t value1,
                                int32_t value2, int32_t value3, bool flag, const char* text)
{
    CreateMessage(out, id, value1, value2, value3, flag, CWideFromMultiByte(text).get());
}

bool C2i1bStringMessage::StoreValues(int32_t* value1, int32_t* value2, int32_t* value3, bool* flag,
                                     const void* buffer)
{
    // All four value pointers and the buffer must be non-null, otherwise nothing is stored and the
    // callers return without touching the buffer.
    if (!value1 || !value2 || !value3 || !flag || !buffer)
        return false;
    *value1 = m_values[0];
    *value2 = m_values[1];
    *value3 = m_values[2];
    *flag = m_flag;
    return true;
}

void C2i1bStringMessage::GetValues(int32_t* value1, int32_t* value2, int32_t* value3, bool* flag,
                                   wchar_t* buffer, uint32_t capacity)
{
    if (!StoreValues(value1, value2, value3, flag, buffer) || capacity == 0)
        return;
    const wchar_t* text = m_text.GetWide();
    // At most capacity - 1 characters are copied and the rest is zero-filled: capacity 4 with text
    // "hello" gives "hel" and one zero; missing text gives all zeros.
    const size_t n = text ? std::min<size_t>(IPCWcsLen(text), capacity - 1) : 0;
    std::copy(text, text + n, buffer);
    std::fill(buffer + n, buffer + capacity, L'\0');
}

void C2i1bStringMessage::GetValues(int32_t* value1, int32_t* value2, int32_t* value3, bool* flag,
                                   char* buffer, uint32_t capacity)
{
    if (!StoreValues(value1, value2, value3, flag, buffer) || capacity == 0)
        return;
    char* converted = nullptr;
    WideToMultiByteAlloc(m_text.GetWide(), converted);
    std::unique_ptr<char[]> holder(converted);
    // A failed conversion gives n = 0, so the whole buffer is zeroed.
    const size_t n = converted ? std::min<size_t>(strlen(converted), capacity - 1) : 0;
    if (n)
        memcpy(buffer, converted, n);
    memset(buffer + n, 0, capacity - n);
}

void C2i1bStringMessage::WritePayload(CWriteCursor& c)
{
    // Wire order is three integers, the flag, then the text.
    for (int32_t v : m_values)
        WriteInt(c, v);
    WriteBool(c, m_flag);
    m_text.Write(c);
}

bool C2i1bStringMessage::ReadPayload(CReadCursor& c)
{
    m_text.Clear();
    for (int32_t& v : m_values)
        v = ReadInt(c);
    m_flag = ReadBool(c);
    m_text.Read(c);
    return true;
}

// ---------------------------------------------------------------- plain values

namespace
{
// True when every pointer is non-null.
template <class... P> bool AllSet(P*... pointers)
{
    // A fold over &&; it short-circuits at the first null pointer.
    return ((pointers != nullptr) && ...);
}
} // namespace

void C3UCMessage::GetValues(unsigned char* a, unsigned char* b, unsigned char* c) const
{
    if (!AllSet(a, b, c))
        return;
    *a = m_values[0];
    *b = m_values[1];
    *c = m_values[2];
}

void C3UCMessage::WritePayload(CWriteCursor& c)
{
    for (unsigned char v : m_values)
        WriteUnsignedChar(c, v);
}

bool C3UCMessage::ReadPayload(CReadCursor& c)
{
    for (unsigned char& v : m_values)
        v = ReadUnsignedChar(c);
    return true;
}

void C5DMessage::GetValues(double* a, double* b, double* c, double* d, double* e) const
{
    if (!AllSet(a, b, c, d, e))
        return;
    double* out[5] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i)
        *out[i] = m_values[i];
}

void C5DMessage::WritePayload(CWriteCursor& c)
{
    for (double v : m_values)
        WriteDouble(c, v);
}

bool C5DMessage::ReadPayload(CReadCursor& c)
{
    for (double& v : m_values)
        v = ReadDouble(c);
    return true;
}

void C1i1bMessage::GetValues(int32_t* value, bool* flag) const
{
    if (!AllSet(value, flag))
        return;
    *value = m_value;
    *flag = m_flag;
}

void C1i1bMessage::WritePayload(CWriteCursor& c)
{
    WriteInt(c, m_value);
    WriteBool(c, m_flag);
}

bool C1i1bMessage::ReadPayload(CReadCursor& c)
{
    m_value = ReadInt(c);
    m_flag = ReadBool(c);
    return true;
}

void C5i1uiMessage::GetValues(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e, uint32_t* f) const
{
    if (!AllSet(a, b, c, d, e, f))
        return;
    int32_t* out[5] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i)
        *out[i] = m_values[i];
    *f = m_unsigned;
}

void C5i1uiMessage::WritePayload(CWriteCursor& c)
{
    for (int32_t v : m_values)
        WriteInt(c, v);
    WriteUnsignedInt(c, m_unsigned);
}

bool C5i1uiMessage::ReadPayload(CReadCursor& c)
{
    for (int32_t& v : m_values)
        v = ReadInt(c);
    m_unsigned = ReadUnsignedInt(c);
    return true;
}

void CToolMessage::GetValues(int32_t* a, int32_t* b, uint32_t* c, float* d, uint32_t* e, float* f,
                             int32_t* g) const
{
    if (!AllSet(a, b, c, d, e, f, g))
        return;
    *a = m_a;
    *b = m_b;
    *c = m_c;
    *d = m_d;
    *e = m_e;
    *f = m_f;
    *g = m_g;
}

void CToolMessage::WritePayload(CWriteCursor& c)
{
    WriteInt(c, m_a);
    WriteInt(c, m_b);
    // m_c and m_e travel through the unsigned-long writers and are narrowed back to uint32_t when
    // read.
    WriteUnsignedLong(c, m_c);
    WriteFloat(c, m_d);
    WriteUnsignedLong(c, m_e);
    WriteFloat(c, m_f);
    WriteInt(c, m_g);
}

bool CToolMessage::ReadPayload(CReadCursor& c)
{
    m_a = ReadInt(c);
    m_b = ReadInt(c);
    m_c = uint32_t(ReadUnsignedLong(c));
    m_d = ReadFloat(c);
    m_e = uint32_t(ReadUnsignedLong(c));
    m_f = ReadFloat(c);
    m_g = ReadInt(c);
    return true;
}

// ---------------------------------------------------------------- byte blocks

namespace
{
// A copy of the caller's block, or none for a null pointer or length 0.
std::unique_ptr<unsigned char[]> CopyBlock(const void* data, uint32_t length)
{
    // With no data the message holds no block, yet its constructor still keeps the length it was
    // given.
    if (!data || length == 0)
        return nullptr;
    std::unique_ptr<unsigned char[]> copy(new unsigned char[length]);
    memcpy(copy.get(), data, length);
    return copy;
}

// The block as it travels: length 0 when there is no data.
int32_t WireBlockLength(const std::unique_ptr<unsigned char[]>& data, uint32_t length)
{
    // A held block travels with its stored length; no block travels as length 0.
    return data ? int32_t(length) : 0;
}

// Reads the block and the repeated length; true when they agree. A negative
// length (a peer's "no block") agreeing with itself is held as an empty
// block of length 0, as the message would have been made: the size query
// never answers a negative size, and the message writes and reads back.
bool ReadBlockAndLength(CReadCursor& c, std::unique_ptr<unsigned char[]>& data, uint32_t& length)
{
    unsigned char* block = nullptr;
    // The block's own length comes first on the wire, followed by the repeated length checked
    // against it.
    const int32_t blockLength = ReadBlock(c, block);
    data.reset(block);
    const int32_t repeated = ReadInt(c);
    length = uint32_t(repeated);
    if (repeated == blockLength && blockLength < 0)
        length = 0;
    return repeated == blockLength;
}

// Size query, refusal or copy of a block (see CBuf2UCMessage::GetValues);
// true when the block was copied.
bool CopyBlockOut(const std::unique_ptr<unsigned char[]>& data, uint32_t length, void* buffer, int32_t* size)
{
    // Without size nothing happens. A null buffer or *size of 0 is a size query that stores the
    // length; a *size below the length refuses. With length 16, *size 8 returns false and leaves
    // both untouched. On a copy, *size is left unchanged.
    if (!size)
        return false;
    if (!buffer || *size == 0)
    {
        *size = int32_t(length);
        return false;
    }
    if (*size < int32_t(length))
        return false;
    if (data && length)
        memcpy(buffer, data.get(), length);
    return true;
}
} // namespace

CBuf2UCMessage::CBuf2UCMessage(int32_t id, const void* data, uint32_t length, unsigned char a,
                               unsigned char b)
    : CAsyncMessageBase(id), m_data(CopyBlock(data, length)), m_length(length), m_bytes{a, b}
{
}

void CBuf2UCMessage::GetValues(void* buffer, int32_t* size, unsigned char* a, unsigned char* b) const
{
    // The two bytes are written only when the block was actually copied and both pointers are set.
    if (CopyBlockOut(m_data, m_length, buffer, size) && a && b)
    {
        *a = m_bytes[0];
        *b = m_bytes[1];
    }
}

uint32_t CBuf2UCMessage::GetPayloadSize()
{
    // Block encoding plus 4 for the repeated length and 2 for the two bytes; it must match what
    // WritePayload writes.
    return uint32_t(SizeOfBlock(m_data.get(), WireBlockLength(m_data, m_length))) + 4 + 2;
}

void CBuf2UCMessage::WritePayload(CWriteCursor& c)
{
    WriteBlock(c, m_data.get(), WireBlockLength(m_data, m_length));
    // The repeated length is m_length as stored, not the block length written just before.
    WriteInt(c, int32_t(m_length));
    WriteUnsignedChar(c, m_bytes[0]);
    WriteUnsignedChar(c, m_bytes[1]);
}

bool CBuf2UCMessage::ReadPayload(CReadCursor& c)
{
    const bool agree = ReadBlockAndLength(c, m_data, m_length);
    m_bytes[0] = ReadUnsignedChar(c);
    m_bytes[1] = ReadUnsignedChar(c);
    return agree;
}

C2IBufMessage::C2IBufMessage(int32_t id, int32_t a, int32_t b, const void* data, uint32_t length)
    : CAsyncMessageBase(id), m_values{a, b}, m_data(CopyBlock(data, length)), m_length(length)
{
}

void C2IBufMessage::GetValues(int32_t* a, int32_t* b, void* buffer, int32_t* size) const
{
    if (a)
        *a = m_values[0];
    if (b)
        *b = m_values[1];
    CopyBlockOut(m_data, m_length, buffer, size);
}

uint32_t C2IBufMessage::GetPayloadSize()
{
    // 8 for the two integers, then the block, then 4 for the repeated length.
    return 8 + uint32_t(SizeOfBlock(m_data.get(), WireBlockLength(m_data, m_length))) + 4;
}

void C2IBufMessage::WritePayload(CWriteCursor& c)
{
    WriteInt(c, m_values[0]);
    WriteInt(c, m_values[1]);
    WriteBlock(c, m_data.get(), WireBlockLength(m_data, m_length));
    WriteInt(c, int32_t(m_length));
}

bool C2IBufMessage::ReadPayload(CReadCursor& c)
{
    m_values[0] = ReadInt(c);
    m_values[1] = ReadInt(c);
    // The two integers are read before the block, as WritePayload wrote them.
    return ReadBlockAndLength(c, m_data, m_length);
}

// ---------------------------------------------------------------- integer lists

std::vector<int32_t> CIntList::FromArguments(int count, va_list args)
{
    // A count of zero or less gives an empty list; each argument is read as int, the promoted type
    // of any smaller integer passed.
    std::vector<int32_t> values;
    if (count <= 0)
        return values;
    values.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        values.push_back(va_arg(args, int));
    return values;
}

void CIntList::Get(int count, va_list args) const
{
    // The count must equal the stored count exactly, else nothing is written; a null destination
    // is skipped but still consumed, keeping later pointers in step.
    if (count < 1 || size_t(count) != m_values.size())
        return;
    for (int32_t v : m_values)
        if (int* destination = va_arg(args, int*))
            *destination = v;
}

void CIntList::Write(CWriteCursor& c) const
{
    for (int32_t v : m_values)
        WriteInt(c, v);
}

// No count is read here: exactly as many integers as m_values already holds are read, so its size
// must be set before Read.
void CIntList::Read(CReadCursor& c)
{
    for (int32_t& v : m_values)
        v = ReadInt(c);
}

void CVariableIntMessage::Create(CObjectPtr<CVariableIntMessage>& out, int32_t id, int count, ...)
{
    va_list args;
    va_start(args, count);
    std::vector<int32_t> values = CIntList::FromArguments(count, args);
    // The argument list is closed before the message is built, which needs only the gathered
    // vector.
    va_end(args);
    CreateMessage(out, id, std::move(values));
}

void CVariableIntRequestMessage::Create(CObjectPtr<CVariableIntRequestMessage>& out, int32_t id,
                                        int32_t expectedResponseId, int count, ...)
{
    va_list args;
    va_start(args, count);
    std::vector<int32_t> values = CIntList::FromArguments(count, args);
    va_end(args);
    CreateMessage(out, id, expectedResponseId, std::move(values));
}

void CVariableIntResponseMessage::Create(CObjectPtr<CVariableIntResponseMessage>& out, int32_t id,
                                         uint32_t requestNumber, int count, ...)
{
    va_list args;
    va_start(args, count);
    std::vector<int32_t> values = CIntList::FromArguments(count, args);
    va_end(args);
    CreateMessage(out, id, requestNumber, std::move(values));
}

} // namespace ipc
