/*
 * Provides a counted, lazily created lock, bounded read and write cursors, and big-endian encoders
 * built on them. Every typed write or read reduces to 1-, 2- or 4-byte fields, or two 4-byte
 * fields for doubles. Blocks and strings carry a length field before their bytes. A cursor that
 * has once run short stays flagged, so every later take fails. A message can therefore be written
 * or read in full and checked once at the end.
 */
#include "ipc/IPCCodec.h"

#include "ipc/IPCObject.h"
#include "ipc/IPCSupport.h"

#include <cstring>
#include <memory>

namespace ipc
{

// ---------------------------------------------------------------- ref-count lock

namespace
{
CSCriticalSection* g_refCountLock = nullptr;
int32_t g_refCountLockUsers = 0;
} // namespace

// Calls must pair with ReleaseRefCountLock; the lock is created only by the first user.
void AcquireRefCountLock()
{
    if (!g_refCountLock)
        g_refCountLock = new CSCriticalSection;
    ++g_refCountLockUsers;
}

void ReleaseRefCountLock()
{
    // Never drops below zero, so an extra release only deletes a lock that still exists.
    if (g_refCountLockUsers > 0)
        --g_refCountLockUsers;
    if (g_refCountLockUsers == 0 && g_refCountLock)
    {
        delete g_refCountLock;
        g_refCountLock = nullptr;
    }
}

bool RefCountLockExists()
{
    return g_refCountLock != nullptr;
}

// ---------------------------------------------------------------- cursors

unsigned char* CWriteCursor::Take(size_t n)
{
    // Comparing the remaining count rather than advancing the pointer first avoids forming a
    // pointer past the end. Once flagged, later takes fail even if they would fit.
    if (m_overflow || size_t(m_end - m_pos) < n)
    {
        m_overflow = true;
        return nullptr;
    }
    unsigned char* p = m_pos;
    m_pos += n;
    return p;
}

void CWriteCursor::Put(const void* data, size_t n)
{
    // For n == 0 the copy is skipped, so `data` may be null.
    if (unsigned char* p = Take(n))
        if (n)
            memcpy(p, data, n);
}

const unsigned char* CReadCursor::Take(size_t n)
{
    if (m_failed || size_t(m_end - m_pos) < n)
    {
        m_failed = true;
        return nullptr;
    }
    const unsigned char* p = m_pos;
    m_pos += n;
    return p;
}

// ---------------------------------------------------------------- base widths

void WriteUInt8(CWriteCursor& c, uint8_t v)
{
    if (unsigned char* p = c.Take(1))
        p[0] = v;
}

void WriteUInt16(CWriteCursor& c, uint16_t v)
{
    if (unsigned char* p = c.Take(2))
    {
        // Most significant byte first, so 0x1234 goes out as 0x12, 0x34.
        p[0] = uint8_t(v >> 8);
        p[1] = uint8_t(v);
    }
}

void WriteUInt32(CWriteCursor& c, uint32_t v)
{
    if (unsigned char* p = c.Take(4))
    {
        p[0] = uint8_t(v >> 24);
        p[1] = uint8_t(v >> 16);
        p[2] = uint8_t(v >> 8);
        p[3] = uint8_t(v);
    }
}

uint8_t ReadUInt8(CReadCursor& c)
{
    const unsigned char* p = c.Take(1);
    return p ? p[0] : 0;
}

uint16_t ReadUInt16(CReadCursor& c)
{
    const unsigned char* p = c.Take(2);
    return p ? uint16_t((p[0] << 8) | p[1]) : 0;
}

uint32_t ReadUInt32(CReadCursor& c)
{
    const unsigned char* p = c.Take(4);
    return p ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3] : 0;
}

void WriteCharAsUInt16(CWriteCursor& c, char v)
{
    // Casting through uint8_t first makes char -1 travel as 0x00FF, not 0xFFFF. The read takes the
    // low byte back as signed, giving -1.
    WriteUInt16(c, uint16_t(uint8_t(v)));
}
signed char ReadCharFromUInt16(CReadCursor& c)
{
    return static_cast<signed char>(ReadUInt16(c) & 0xFF);
}

// ---------------------------------------------------------------- typed families

void WriteChar(CWriteCursor& c, char v)
{
    WriteUInt8(c, uint8_t(v));
}
char ReadChar(CReadCursor& c)
{
    return char(static_cast<signed char>(ReadUInt8(c)));
}
void WriteUnsignedChar(CWriteCursor& c, unsigned char v)
{
    WriteUInt8(c, v);
}
unsigned char ReadUnsignedChar(CReadCursor& c)
{
    return ReadUInt8(c);
}
void WriteWideChar(CWriteCursor& c, wchar_t v)
{
    // Keeps only the low 16 bits, so 0x1F600 goes out as 0xF600.
    WriteUInt16(c, uint16_t(uint32_t(v) & 0xFFFF));
}
wchar_t ReadWideChar(CReadCursor& c)
{
    return wchar_t(ReadUInt16(c));
}
void WriteBool(CWriteCursor& c, bool v)
{
    WriteUInt8(c, v ? 1 : 0);
}
bool ReadBool(CReadCursor& c)
{
    return ReadUInt8(c) != 0;
}
void WriteShort(CWriteCursor& c, short v)
{
    WriteUInt16(c, uint16_t(v));
}
short ReadShort(CReadCursor& c)
{
    // The int16_t step restores the sign, so 0xFFFF reads as -1.
    return short(int16_t(ReadUInt16(c)));
}
void WriteUnsignedShort(CWriteCursor& c, unsigned short v)
{
    WriteUInt16(c, v);
}
unsigned short ReadUnsignedShort(CReadCursor& c)
{
    return ReadUInt16(c);
}
void WriteInt(CWriteCursor& c, int32_t v)
{
    WriteUInt32(c, uint32_t(v));
}
int32_t ReadInt(CReadCursor& c)
{
    return int32_t(ReadUInt32(c));
}
void WriteUnsignedInt(CWriteCursor& c, uint32_t v)
{
    WriteUInt32(c, v);
}
uint32_t ReadUnsignedInt(CReadCursor& c)
{
    return ReadUInt32(c);
}
void WriteLong(CWriteCursor& c, long v)
{
    // Only 32 bits travel. ReadLong sign-extends, so 0xFFFFFFFF reads as -1 on a 64-bit long.
    WriteUInt32(c, uint32_t(v));
}
long ReadLong(CReadCursor& c)
{
    return long(int32_t(ReadUInt32(c)));
}
void WriteUnsignedLong(CWriteCursor& c, unsigned long v)
{
    WriteUInt32(c, uint32_t(v));
}
unsigned long ReadUnsignedLong(CReadCursor& c)
{
    return ReadUInt32(c);
}

void WriteFloat(CWriteCursor& c, float v)
{
    uint32_t bits;
    // Copies the bit pattern with memcpy instead of a pointer cast, and sends it in host float
    // layout.
    memcpy(&bits, &v, 4);
    WriteUInt32(c, bits);
}

float ReadFloat(CReadCursor& c)
{
    uint32_t bits = ReadUInt32(c);
    float v;
    memcpy(&v, &bits, 4);
    return v;
}

void WriteDouble(CWriteCursor& c, double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    // High word first, matching the big-endian order of the other fields.
    WriteUInt32(c, uint32_t(bits >> 32));
    WriteUInt32(c, uint32_t(bits));
}

double ReadDouble(CReadCursor& c)
{
    uint64_t high = ReadUInt32(c);
    uint64_t low = ReadUInt32(c);
    uint64_t bits = (high << 32) | low;
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

// ---------------------------------------------------------------- blocks

static int32_t WireBlockLength(const void* data, int32_t length)
{
    // Shared by the size and the write, so a null block or a length of 0 or less is counted and
    // written as length 0 alike.
    return (data && length > 0) ? length : 0;
}

int SizeOfBlock(const void* data, int32_t length)
{
    return SizeOfLong() + WireBlockLength(data, length);
}

void WriteBlock(CWriteCursor& c, const void* data, int32_t length)
{
    const int32_t n = WireBlockLength(data, length);
    WriteLong(c, n);
    if (n > 0)
        c.Put(data, size_t(n));
}

int32_t ReadBlock(CReadCursor& c, unsigned char*& out)
{
    out = nullptr;
    const int32_t n = int32_t(ReadLong(c));
    // A length of 0 or less is a block without data (a peer may send -1 for
    // "none"): nothing more is consumed or allocated, and the read goes on.
    if (n <= 0 || c.Failed())
        return n;
    const unsigned char* p = c.Take(size_t(n)); // checked before allocating
    if (!p)
        return n;
    // Owned by the caller and freed with `delete[]`; it is only reached after Take confirmed all n
    // bytes are present.
    out = new unsigned char[size_t(n)];
    memcpy(out, p, size_t(n));
    return n;
}

// ---------------------------------------------------------------- strings

namespace
{
struct Utf8Text
{
    std::unique_ptr<char[]> bytes;
    size_t length = 0;
};

// UTF-8 form of a wide text, cut at a character boundary to fit the count.
Utf8Text ToWireUtf8(const wchar_t* text)
{
    Utf8Text result;
    char* utf8 = nullptr;
    WideToUtf8Alloc(text, utf8);
    result.bytes.reset(utf8);
    if (!utf8)
        return result;
    size_t n = strlen(utf8);
    if (n > MaxWireStringBytes)
    {
        n = MaxWireStringBytes;
        // Steps back over continuation bytes (10xxxxxx). For a 3-byte character at 65533..65535,
        // the loop stops at 65533 and drops the whole character.
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n; // utf8[n] starts the first character that is left out
    }
    result.length = n;
    return result;
}

std::unique_ptr<wchar_t[]> ToWide(const char* text)
{
    wchar_t* wide = nullptr;
    MultiByteToWideAlloc(text, wide);
    return std::unique_ptr<wchar_t[]>(wide);
}
} // namespace

int SizeOfWideString(const wchar_t* text)
{
    // Converts and cuts exactly as the write does, so the computed size matches the bytes written.
    return SizeOfUnsignedShort() + int(ToWireUtf8(text).length);
}

void WriteWideString(CWriteCursor& c, const wchar_t* text)
{
    Utf8Text utf8 = ToWireUtf8(text);
    // The cap above keeps the length within 16 bits.
    WriteUnsignedShort(c, uint16_t(utf8.length));
    if (utf8.length)
        c.Put(utf8.bytes.get(), utf8.length);
}

void ReadWideString(CReadCursor& c, wchar_t*& out)
{
    out = nullptr;
    const unsigned short count = ReadUnsignedShort(c);
    // A count of 0, or a cursor that already failed, leaves `out` null and reads nothing more.
    if (count == 0 || c.Failed())
        return;
    const unsigned char* p = c.Take(count);
    if (!p)
        return;
    // The wire bytes have no terminating NUL, so the count bounds the conversion.
    Utf8ToWideAllocN(reinterpret_cast<const char*>(p), count, out);
}

int SizeOfString(const char* text)
{
    // Goes narrow to wide to UTF-8, the same path as WriteString, so size and write agree.
    return SizeOfWideString(ToWide(text).get());
}

void WriteString(CWriteCursor& c, const char* text)
{
    WriteWideString(c, ToWide(text).get());
}

void ReadString(CReadCursor& c, char*& out)
{
    out = nullptr;
    wchar_t* wide = nullptr;
    ReadWideString(c, wide);
    // Frees the intermediate wide text once the narrow copy exists.
    std::unique_ptr<wchar_t[]> holder(wide);
    if (wide)
        WideToMultiByteAlloc(wide, out);
}

} // namespace ipc
