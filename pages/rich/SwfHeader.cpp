/*
 * Fills a 32-byte header buffer from an SWF movie, then decodes the frame size and background
 * colour from that buffer. ReadSwfHeader reads the first three bytes of an ISwfByteSource. On the
 * "CWS" signature it hands over to InflateSwfHeader, which keeps the first 8 bytes and inflates
 * just 24 body bytes with zlib; otherwise it seeks back and copies 32 raw bytes. CSwfFileSource
 * serves these small reads and seeks from one cached pread block, and CSwfMemorySource serves them
 * from caller memory. GetSwfFrameSize and GetSwfBackgroundColor work only on the filled buffer,
 * and their path overloads return fixed fallbacks when reading fails.
 */
#include "pages/rich/SwfHeader.h"

#include "platform/files/OutsideFile.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr size_t kBodyOffset = 8;
constexpr size_t kBodyHeaderSize = kSwfHeaderSize - kBodyOffset; // 24
// Size of each compressed read and of the stack buffer in InflateSwfHeader, so memory use does not
// grow with the file or its declared length.
constexpr size_t kInflateChunk = 4096;

// Reads until size bytes are in or the source ends; false on a read error.
bool ReadFully(ISwfByteSource& source, void* buffer, size_t size, size_t* total)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    *total = 0;
    while (*total < size)
    {
        size_t got = 0;
        if (!source.Read(out + *total, size - *total, &got))
            return false;
        // A zero-byte read ends the loop with *total short of size and still returns true; callers
        // rely on their own earlier memset for the bytes that never arrived.
        if (got == 0)
            break;
        *total += got;
    }
    return true;
}

// Wraps the source's errno value unchanged with HRESULT_FROM_WIN32; a code of 0 or below, as when
// the source never recorded one, gives E_FAIL.
HRESULT SourceError(const ISwfByteSource& source)
{
    const int code = source.GetLastError();
    return code > 0 ? HRESULT_FROM_WIN32(code) : E_FAIL;
}

// Ends the zlib stream on every return path of InflateSwfHeader, but only once inflateInit has
// succeeded and open has been set.
struct InflateStream
{
    z_stream z{};
    bool open = false;
    ~InflateStream()
    {
        if (open)
            inflateEnd(&z);
    }
};
} // namespace

CSwfFileSource::CSwfFileSource(const char* utf8Path)
{
    // A movie of a gallery's page is a file from outside: through the one opener.
    OutsideFileError why = OutsideFileError::None;
    // A null path is opened as an empty string so the opener reports the failure; the descriptor
    // returned by Release is closed by this object's destructor.
    m_fd = COutsideFile::Open(utf8Path ? utf8Path : "", &why).Release();
    // Open failures are kept as errno values, so GetLastError reports them the same way as read
    // errors.
    if (m_fd < 0)
        m_error = why == OutsideFileError::Missing      ? ENOENT
                  : why == OutsideFileError::NotRegular ? EINVAL
                  : why == OutsideFileError::Link       ? ELOOP
                                                        : EACCES;
}

CSwfFileSource::~CSwfFileSource()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool CSwfFileSource::Seek(uint64_t offset)
{
    // The position is later cast to off_t for pread, so offsets beyond INT64_MAX are refused;
    // offsets past the end of the file are accepted and simply read as end of data.
    if (offset > static_cast<uint64_t>(INT64_MAX))
    {
        m_error = EINVAL;
        return false;
    }
    m_position = offset;
    return true;
}

bool CSwfFileSource::Read(void* buffer, size_t size, size_t* read)
{
    *read = 0;
    // Refills the cache only when the position lies outside the cached block, reading a whole 4
    // KiB block starting at the position. Example: reading 3 bytes at 0 loads bytes 0 to 4095;
    // after Seek(0), the 8-byte read and the 4088-byte read of InflateSwfHeader both come from
    // that block with no further pread.
    if (m_position < m_blockStart || m_position >= m_blockStart + m_blockLength)
    {
        ssize_t n;
        // pread is retried when a signal interrupts it before it transfers any data.
        do
            n = pread(m_fd, m_block, kBlockSize, static_cast<off_t>(m_position));
        while (n < 0 && errno == EINTR);
        if (n < 0)
        {
            m_error = errno;
            m_blockLength = 0;
            return false;
        }
        m_blockStart = m_position;
        m_blockLength = static_cast<size_t>(n);
        // End of file: an empty block is recorded at this position and *read stays 0; the next
        // Read at the same position tries pread again.
        if (n == 0)
            return true;
    }
    const size_t offset = static_cast<size_t>(m_position - m_blockStart);
    // A call returns at most the rest of the cached block, so a request that crosses the block end
    // comes back short and callers loop, as ReadFully does.
    const size_t n = std::min(size, m_blockLength - offset);
    memcpy(buffer, m_block + offset, n);
    m_position += n;
    *read = n;
    return true;
}

bool CSwfMemorySource::Seek(uint64_t offset)
{
    // Refusing offsets past m_size keeps m_position at or below m_size, so the subtraction in Read
    // never wraps.
    if (offset > m_size)
    {
        m_error = EINVAL;
        return false;
    }
    m_position = static_cast<size_t>(offset);
    return true;
}

bool CSwfMemorySource::Read(void* buffer, size_t size, size_t* read)
{
    const size_t n = std::min(size, m_size - m_position);
    if (n)
        memcpy(buffer, m_data + m_position, n);
    m_position += n;
    *read = n;
    return true;
}

bool ReadSwfHeader(const wchar_t* path, SwfHeaderBuffer buffer)
{
    if (!path || !*path)
        return false;
    // The wide path goes through CVeltraFilePath to the narrow string that the file source takes.
    CSwfFileSource source(CVeltraFilePath(path).GetStringA());
    if (!source.IsOpen())
        return false;
    return ReadSwfHeader(source, buffer);
}

bool ReadSwfHeader(ISwfByteSource& source, SwfHeaderBuffer buffer)
{
    memset(buffer, 0, kSwfHeaderSize);
    size_t got = 0;
    // A source shorter than three bytes still succeeds here with the missing bytes left at zero;
    // it then fails the signature test and takes the plain path.
    if (!ReadFully(source, buffer, 3, &got))
        return false;
    // InflateSwfHeader seeks back to 0 itself and rereads the signature together with the declared
    // length.
    if (buffer[0] == 0x43 && buffer[1] == 0x57 && buffer[2] == 0x53)
        return SUCCEEDED(InflateSwfHeader(source, buffer));
    if (!source.Seek(0))
        return false;
    memset(buffer, 0, kSwfHeaderSize);
    // Plain movies succeed for any byte count from 0 to 32, with the rest of the buffer zero; an
    // empty file gives an all-zero buffer.
    return ReadFully(source, buffer, kSwfHeaderSize, &got);
}

HRESULT InflateSwfHeader(ISwfByteSource& source, SwfHeaderBuffer buffer)
{
    size_t got = 0;
    if (!source.Seek(0))
        return SourceError(source);
    unsigned char head[kBodyOffset] = {};
    if (!ReadFully(source, head, kBodyOffset, &got))
        return SourceError(source);
    // Bytes 0 to 7 are copied as read; if the source holds fewer than 8 bytes, the missing ones
    // are the zeros head was initialised with.
    memcpy(buffer, head, kBodyOffset);

    // Bytes 4 to 7 hold the declared length, little-endian; for example, 0x10 0x00 0x00 0x00 gives
    // 16.
    const uint32_t declared = static_cast<uint32_t>(head[4]) | static_cast<uint32_t>(head[5]) << 8 |
                              static_cast<uint32_t>(head[6]) << 16 | static_cast<uint32_t>(head[7]) << 24;
    // Enough output to fill the header, or one byte past a shorter declared
    // length, which shows the body does not fit it.
    const size_t wanted = declared >= kBodyHeaderSize ? kBodyHeaderSize : declared + 1;
    // One byte longer than the header part, for the extra byte that a short declared length asks
    // for. Example: declared 10 gives wanted 11; inflating 11 bytes fails because 11 > 10, while a
    // body that ends after 10 bytes is accepted and copied with bytes 10 to 23 left at zero.
    unsigned char out[kBodyHeaderSize + 1] = {};

    InflateStream stream;
    if (inflateInit(&stream.z) != Z_OK)
        return E_UNEXPECTED;
    // Set only after a successful init, so the destructor never calls inflateEnd on an
    // uninitialised stream.
    stream.open = true;
    stream.z.next_out = out;
    stream.z.avail_out = static_cast<uInt>(wanted);

    unsigned char input[kInflateChunk];
    bool sourceEnded = false, paddingGiven = false;
    // The body is followed by eight zero bytes once the source ends, as a
    // whole-file read into a block the size of the file would give.
    for (;;)
    {
        if (stream.z.avail_in == 0)
        {
            if (!sourceEnded)
            {
                if (!source.Read(input, sizeof input, &got))
                    return SourceError(source);
                if (got == 0)
                    sourceEnded = true;
            }
            // Once the source has ended, one block of eight zero bytes is fed; if inflate asks for
            // input again after that, the compressed data needs more than the file holds, and the
            // read fails.
            if (sourceEnded)
            {
                if (paddingGiven)
                    return E_UNEXPECTED; // the body ends before the stream does
                memset(input, 0, kBodyOffset);
                got = kBodyOffset;
                paddingGiven = true;
            }
            stream.z.next_in = input;
            stream.z.avail_in = static_cast<uInt>(got);
        }
        // With avail_out capped at wanted, zlib stops as soon as the needed bytes are out, however
        // large the declared or real body is.
        const int rc = inflate(&stream.z, Z_NO_FLUSH);
        const size_t produced = wanted - stream.z.avail_out;
        // Either the stream has ended or enough output exists; a stream that ends early leaves the
        // rest of out at zero.
        if (rc == Z_STREAM_END || produced == wanted)
        {
            if (declared < kBodyHeaderSize && produced > declared)
                return E_UNEXPECTED;
            memcpy(buffer + kBodyOffset, out, kBodyHeaderSize);
            return S_OK;
        }
        // Z_BUF_ERROR only means no progress with the current input, so the loop refills; any
        // other code, such as a data or dictionary error, fails the read.
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return E_UNEXPECTED;
    }
}

bool ReadSwfBit(const SwfHeaderBuffer buffer, int& bitPosition, int& byteIndex)
{
    bool bit = false;
    // Out-of-range positions read as 0 but still advance, so a field running past byte 31 reads
    // its missing bits as 0.
    if (byteIndex >= 0 && byteIndex < static_cast<int>(kSwfHeaderSize) && bitPosition >= 1 &&
        bitPosition <= 8)
        bit = (buffer[byteIndex] & (1u << (8 - bitPosition))) != 0;
    if (++bitPosition == 9)
    {
        bitPosition = 1;
        ++byteIndex;
    }
    return bit;
}

CSize GetSwfFrameSize(const SwfHeaderBuffer buffer)
{
    // The RECT starts at byte 8: the top five bits give the bit width of each of the four fields,
    // which follow from bit 6 of that byte. Example: 0x78 gives 15 bits, so Xmin, Xmax, Ymin and
    // Ymax fill the next 60 bits, and an Xmax of 11000 twips becomes 550 pixels; the largest
    // width, 31, ends at byte 24, inside the buffer.
    const int nbits = buffer[kBodyOffset] >> 3;
    int bitPosition = 6, byteIndex = static_cast<int>(kBodyOffset);
    uint32_t fields[4] = {};
    for (uint32_t& field : fields)
        for (int k = nbits - 1; k >= 0; --k)
            field += static_cast<uint32_t>(ReadSwfBit(buffer, bitPosition, byteIndex)) << k;
    // Twips to pixels; Xmin and Ymin are not subtracted.
    return CSize(static_cast<int>(fields[1] / 20), static_cast<int>(fields[3] / 20));
}

CSize GetSwfFrameSize(const CVeltraFilePath& path)
{
    SwfHeaderBuffer buffer;
    // Gives 0 x 0 when the header cannot be read; an empty plain file reads successfully but still
    // gives 0 x 0, because its width field is 0.
    if (!ReadSwfHeader(path.GetString(), buffer))
        return CSize(0, 0);
    return GetSwfFrameSize(buffer);
}

// Code 9 shifted left six bits plus length 3 is 0x243, stored little-endian as 0x43 0x02. The i +
// 4 bound keeps the blue byte inside the buffer, and the scan can match those bytes anywhere, not
// only at a tag boundary.
DWORD GetSwfBackgroundColor(const SwfHeaderBuffer buffer)
{
    // SetBackgroundColor's tag header (code 9, length 3) followed by red,
    // green and blue, looked for anywhere in the buffer.
    for (size_t i = 0; i + 4 < kSwfHeaderSize; ++i)
        if (buffer[i] == 0x43 && buffer[i + 1] == 0x02)
            return static_cast<DWORD>(buffer[i + 2]) << 16 | static_cast<DWORD>(buffer[i + 3]) << 8 |
                   buffer[i + 4];
    // White when no tag header is found, the same value the path overload returns on a read
    // failure.
    return 0xFFFFFF;
}

DWORD GetSwfBackgroundColor(const CVeltraFilePath& path)
{
    SwfHeaderBuffer buffer;
    if (!ReadSwfHeader(path.GetString(), buffer))
        return 0xFFFFFF;
    return GetSwfBackgroundColor(buffer);
}

CSize GetDefaultFlashMovieSize()
{
    return CSize(300, 225);
}
