// The wire codec: big-endian values at a moving cursor, text as a 16-bit
// byte count plus UTF-8. Both cursors are bounded: a write past the sized
// buffer is dropped and flagged, a read past the body fails the cursor
// (the read returns 0/null) so the message's Deserialize reports failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ipc
{

class CWriteCursor
{
public:
    CWriteCursor(void* begin, size_t size)
        : m_pos(static_cast<unsigned char*>(begin)), m_end(static_cast<unsigned char*>(begin) + size)
    {
    }
    // Space for n bytes, or null (and the cursor flagged) when it does not fit.
    unsigned char* Take(size_t n);
    void Put(const void* data, size_t n);
    size_t Remaining() const { return size_t(m_end - m_pos); }
    bool Overflowed() const { return m_overflow; }
    unsigned char* Position() const { return m_pos; }

private:
    unsigned char* m_pos;
    unsigned char* m_end;
    bool m_overflow = false;
};

class CReadCursor
{
public:
    CReadCursor(const void* begin, size_t size)
        : m_pos(static_cast<const unsigned char*>(begin)),
          m_end(static_cast<const unsigned char*>(begin) + size)
    {
    }
    // The next n bytes, or null (and the cursor failed) when fewer are left.
    const unsigned char* Take(size_t n);
    size_t Remaining() const { return m_failed ? 0 : size_t(m_end - m_pos); }
    bool Failed() const { return m_failed; }
    void Fail() { m_failed = true; }
    const unsigned char* Position() const { return m_pos; }

private:
    const unsigned char* m_pos;
    const unsigned char* m_end;
    bool m_failed = false;
};

// Longest UTF-8 text a string field carries (16-bit count).
constexpr size_t MaxWireStringBytes = 65535;

inline int SizeOfUInt8()
{
    return 1;
}
inline int SizeOfUInt16()
{
    return 2;
}
inline int SizeOfUInt32()
{
    return 4;
}
void WriteUInt8(CWriteCursor& c, uint8_t v);
void WriteUInt16(CWriteCursor& c, uint16_t v);
void WriteUInt32(CWriteCursor& c, uint32_t v);
uint8_t ReadUInt8(CReadCursor& c);
uint16_t ReadUInt16(CReadCursor& c);
uint32_t ReadUInt32(CReadCursor& c);
void WriteCharAsUInt16(CWriteCursor& c, char v);
signed char ReadCharFromUInt16(CReadCursor& c);

inline int SizeOfChar()
{
    return 1;
}
void WriteChar(CWriteCursor& c, char v);
char ReadChar(CReadCursor& c);
inline int SizeOfUnsignedChar()
{
    return 1;
}
void WriteUnsignedChar(CWriteCursor& c, unsigned char v);
unsigned char ReadUnsignedChar(CReadCursor& c);
inline int SizeOfWideChar()
{
    return 2;
}
void WriteWideChar(CWriteCursor& c, wchar_t v);
wchar_t ReadWideChar(CReadCursor& c);
inline int SizeOfBool()
{
    return 1;
}
void WriteBool(CWriteCursor& c, bool v);
bool ReadBool(CReadCursor& c);
inline int SizeOfShort()
{
    return 2;
}
void WriteShort(CWriteCursor& c, short v);
short ReadShort(CReadCursor& c);
inline int SizeOfUnsignedShort()
{
    return 2;
}
void WriteUnsignedShort(CWriteCursor& c, unsigned short v);
unsigned short ReadUnsignedShort(CReadCursor& c);
inline int SizeOfInt()
{
    return 4;
}
void WriteInt(CWriteCursor& c, int32_t v);
int32_t ReadInt(CReadCursor& c);
inline int SizeOfUnsignedInt()
{
    return 4;
}
void WriteUnsignedInt(CWriteCursor& c, uint32_t v);
uint32_t ReadUnsignedInt(CReadCursor& c);
// The long families carry exactly 32 bits whatever the platform's width.
inline int SizeOfLong()
{
    return 4;
}
void WriteLong(CWriteCursor& c, long v);
long ReadLong(CReadCursor& c);
inline int SizeOfUnsignedLong()
{
    return 4;
}
void WriteUnsignedLong(CWriteCursor& c, unsigned long v);
unsigned long ReadUnsignedLong(CReadCursor& c);
inline int SizeOfFloat()
{
    return 4;
}
void WriteFloat(CWriteCursor& c, float v);
float ReadFloat(CReadCursor& c);
inline int SizeOfDouble()
{
    return 8;
}
void WriteDouble(CWriteCursor& c, double v);
double ReadDouble(CReadCursor& c);

// Byte blocks: a 32-bit length and the bytes. A null block, or a negative
// length, is written as length 0.
int SizeOfBlock(const void* data, int32_t length);
void WriteBlock(CWriteCursor& c, const void* data, int32_t length);
// Returns the length read. The out-array (delete[]) is null for lengths of
// 0 or less, which consume nothing after the length field; a negative length
// is a block without data, not a failure. A length that runs past the body
// fails the cursor; nothing is allocated for a length that is not all there.
int32_t ReadBlock(CReadCursor& c, unsigned char*& out);

// Wide strings: unsigned 16-bit UTF-8 byte count and the bytes. Text whose
// UTF-8 form is longer than 65535 bytes is cut at a character boundary, the
// same way in the size and the write. Out-strings are freed with delete[];
// a count of 0 reads as null.
int SizeOfWideString(const wchar_t* text);
void WriteWideString(CWriteCursor& c, const wchar_t* text);
void ReadWideString(CReadCursor& c, wchar_t*& out);
// Narrow strings travel as wide strings, converted under the process locale.
int SizeOfString(const char* text);
void WriteString(CWriteCursor& c, const char* text);
void ReadString(CReadCursor& c, char*& out);

} // namespace ipc
