// Frame size and background colour of an SWF movie, read from its header
// without playing it.
//
// The header buffer stands for the first 32 bytes of the movie as they would
// read uncompressed: a plain movie (any signature but "CWS") gives its first
// 32 bytes, zero-filled past the end of a shorter file; a compressed movie
// gives its own first 8 bytes and then the first 24 bytes of its inflated
// body. Inflation streams from a small buffer and stops after those 24
// bytes: nothing is allocated by the declared length or the file size, so a
// compression bomb costs a few KiB of reading. A body that fails to inflate,
// or that inflates past its declared length, before those 24 bytes fails the
// read; damage further into the body goes unnoticed, as the rest of the
// movie is never looked at.
#pragma once

#include "platform/core/Geometry.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>
#include <cstdint>

constexpr size_t kSwfHeaderSize = 32;
typedef unsigned char SwfHeaderBuffer[kSwfHeaderSize];

// Where the header bytes come from: a file, or memory in tests and tools.
class ISwfByteSource
{
public:
    virtual ~ISwfByteSource() = default;
    // Moves the read position to an absolute offset.
    virtual bool Seek(uint64_t offset) = 0;
    // Reads up to size bytes at the read position and advances it; *read is
    // 0 at the end. False on a read error.
    virtual bool Read(void* buffer, size_t size, size_t* read) = 0;
    // System error code of the last failing Seek or Read (errno values).
    virtual int GetLastError() const = 0;
};

// An existing file opened read-only (never created), read through one 4 KiB
// block so that the header's small reads and seeks cost one system call.
class CSwfFileSource : public ISwfByteSource
{
public:
    explicit CSwfFileSource(const char* utf8Path);
    ~CSwfFileSource() override;
    CSwfFileSource(const CSwfFileSource&) = delete;
    CSwfFileSource& operator=(const CSwfFileSource&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    bool Seek(uint64_t offset) override;
    bool Read(void* buffer, size_t size, size_t* read) override;
    int GetLastError() const override { return m_error; }

private:
    static constexpr size_t kBlockSize = 4096;
    int m_fd = -1;
    int m_error = 0;
    uint64_t m_position = 0;
    uint64_t m_blockStart = 0;
    size_t m_blockLength = 0;
    unsigned char m_block[kBlockSize];
};

// Bytes held by the caller.
class CSwfMemorySource : public ISwfByteSource
{
public:
    CSwfMemorySource(const void* data, size_t size)
        : m_data(static_cast<const unsigned char*>(data)), m_size(size)
    {
    }

    bool Seek(uint64_t offset) override;
    bool Read(void* buffer, size_t size, size_t* read) override;
    int GetLastError() const override { return m_error; }

private:
    const unsigned char* m_data;
    size_t m_size;
    size_t m_position = 0;
    int m_error = 0;
};

// Fills the buffer from the movie at path; false when the file cannot be
// opened or read, or its compressed body does not inflate.
bool ReadSwfHeader(const wchar_t* path, SwfHeaderBuffer buffer);
bool ReadSwfHeader(ISwfByteSource& source, SwfHeaderBuffer buffer);

// Buffer bytes 0 to 7 from the source's first 8 bytes, bytes 8 to 31 from
// the inflated body that starts at offset 8. S_OK; E_UNEXPECTED when the body
// does not inflate (bytes 8 to 31 unchanged); HRESULT_FROM_WIN32 of the
// source's error when a seek or read fails.
HRESULT InflateSwfHeader(ISwfByteSource& source, SwfHeaderBuffer buffer);

// The bit at bitPosition (1 = most significant) of buffer[byteIndex], then
// steps to the next bit. A byte index past the buffer reads as 0.
bool ReadSwfBit(const SwfHeaderBuffer buffer, int& bitPosition, int& byteIndex);

// Xmax / 20 x Ymax / 20 of the frame-size RECT (Xmin and Ymin are not
// subtracted); 0 x 0 when the header cannot be read.
CSize GetSwfFrameSize(const CVeltraFilePath& path);
CSize GetSwfFrameSize(const SwfHeaderBuffer buffer);

// 0x00RRGGBB of the first SetBackgroundColor tag header (bytes 0x43 0x02)
// whose colour lies within the buffer; 0xFFFFFF when there is none or the
// header cannot be read.
DWORD GetSwfBackgroundColor(const CVeltraFilePath& path);
DWORD GetSwfBackgroundColor(const SwfHeaderBuffer buffer);

// 300 x 225, the extent of a movie whose size is unknown.
CSize GetDefaultFlashMovieSize();
