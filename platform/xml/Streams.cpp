/*
 * Implements the program's IStream objects: a growing memory buffer, a file reader, a stdio file
 * writer, a writer on an open descriptor and a writer that compresses its output into a target
 * file. All derive from StreamBase, so every operation a stream does not override answers
 * E_NOTIMPL, and QueryInterface hands out only the IUnknown pointer. The reader keeps just a path
 * and a position and reopens the file on every call. The compressed writer collects its bytes in a
 * temporary file through the plain file writer and, on Commit or its final release, passes that
 * file to CompressFile. Each Open/Create function builds one stream and hands it out through
 * HandOut, which yields null when setup failed.
 */
#include "platform/xml/Streams.h"

#include "platform/xml/FileOutput.h"
#include "platform/xml/RefCounted.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>
#include <zlib.h>

// True for either of the two IUnknown identifiers; QueryInterface below succeeds for these and
// nothing else.
bool IsUnknownIdentifier(const GUID& riid)
{
    return IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IUnknown_Published);
}

namespace
{

// Reference counting, the IUnknown identifiers and "not implemented" for
// every operation a stream does not support.
template <class Interface> class StreamBase : public CRefCounted<Interface>
{
public:
    // A null `out` is left alone and gives E_POINTER; an unknown identifier sets `*out` to null.
    // On success the caller holds a new reference and must Release it.
    HRESULT QueryInterface(const GUID& riid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        if (!IsUnknownIdentifier(riid))
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = static_cast<IUnknown*>(this);
        this->AddRef();
        return S_OK;
    }

    HRESULT Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(int64_t, DWORD, uint64_t*) override { return E_NOTIMPL; }
    HRESULT SetSize(uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(uint64_t, uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(uint64_t, uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

protected:
    // Protected, and private in the final classes, so a stream is destroyed only through Release,
    // never by delete from outside.
    ~StreamBase() override = default;
};

// --- Memory buffer -------------------------------------------------------

class CWriteableBufferStream final : public StreamBase<IStreamOnBuffer>
{
public:
    // Appends at the end, keeping m_size <= m_capacity <= UINT32_MAX.
    HRESULT Write(const void* data, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (count == 0)
            return S_OK;
        if (data == nullptr)
            return E_POINTER;
        // Once DetachBuffer or GetStringA has freed the buffer, m_capacity stays nonzero, so every
        // later non-empty write fails here.
        if (m_buffer == nullptr && m_capacity != 0)
            return E_UNEXPECTED; // the buffer was handed out
        uint64_t needed = uint64_t(m_size) + count;
        if (needed > UINT32_MAX)
            return E_OUTOFMEMORY;
        // Example: the first write of 100 bytes gives capacity 4100. With 4100 used, a 10-byte
        // write needs 4110; 4110 + 4000 = 8110, but double is 8200, so 8200 wins.
        if (needed > m_capacity)
        {
            // The first step reserves 4000 bytes beyond the need; later steps
            // at least double, so that large documents grow in linear time.
            uint64_t capacity = needed + 4000;
            if (m_capacity != 0 && uint64_t(m_capacity) * 2 > capacity)
                capacity = uint64_t(m_capacity) * 2;
            // Clamping cannot fall below `needed`, which was already checked against UINT32_MAX.
            if (capacity > UINT32_MAX)
                capacity = UINT32_MAX;
            // realloc lets large blocks grow in place (no copy, no fresh pages).
            void* grown = realloc(m_buffer, capacity);
            // On failure realloc keeps the old block, so the stream stays as it was.
            if (grown == nullptr)
                return E_OUTOFMEMORY;
            m_buffer = static_cast<unsigned char*>(grown);
            m_capacity = static_cast<uint32_t>(capacity);
        }
        memcpy(m_buffer + m_size, data, count);
        m_size += count;
        if (written)
            *written = count;
        return S_OK;
    }

    // After GetStringA this count includes the zero byte it appended.
    ULONG GetSize() override { return m_size; }

    // The caller frees the bytes with delete[].
    unsigned char* DetachBuffer() override
    {
        // Null when nothing was ever written or the buffer was already handed out. The bytes are
        // copied into a new[] block so the caller's delete[] matches; the realloc block is freed
        // either way.
        if (m_buffer == nullptr)
            return nullptr;
        unsigned char* out = new (std::nothrow) unsigned char[m_size ? m_size : 1];
        if (out && m_size)
            memcpy(out, m_buffer, m_size);
        free(m_buffer);
        m_buffer = nullptr;
        return out;
    }

    // Appends a zero byte so the buffer reads as a C string; the text ends at the first zero byte,
    // even one written as data. If that append fails, an empty string is returned and the buffer
    // is kept.
    CAtlStringA GetStringA() override
    {
        static const char zero = 0;
        if (FAILED(Write(&zero, 1, nullptr)))
            return CAtlStringA();
        CAtlStringA text(reinterpret_cast<const char*>(m_buffer));
        free(m_buffer);
        m_buffer = nullptr;
        return text;
    }

    // Read only through GetBufferStreamCapacity.
    uint32_t Capacity() const { return m_capacity; }

private:
    ~CWriteableBufferStream() override { free(m_buffer); }

    unsigned char* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
};

// --- Readable file ---------------------------------------------------------

// Opens the file read-only; null when it cannot be opened.
FILE* OpenToRead(const CVeltraFilePath& path)
{
    // Through the outside-file opener (CVeltraFilePath::Open).
    return path.IsEmpty() ? nullptr : path.Open("rb");
}

// Holds no open file between calls: Read, Seek and CopyTo each open the path, seek to m_position
// and close it again.
class CReadableStreamOnFile final : public StreamBase<IStream>
{
public:
    // Opened only when the file opens and the seek to `position` succeeds. The size is taken here
    // once, so Seek and Stat never see the file grow or shrink afterwards.
    CReadableStreamOnFile(const CVeltraFilePath& path, uint64_t position) : m_position(position), m_path(path)
    {
        if (FILE* f = OpenToRead(m_path))
        {
            if (fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0)
            {
                m_opened = true;
                m_size = m_path.GetSize();
            }
            fclose(f);
        }
    }

    bool IsOpened() const { return m_opened; }

    // S_FALSE when no byte came back, at end of file or after a failed seek; the position moves on
    // by the bytes read.
    HRESULT Read(void* data, ULONG count, ULONG* read) override
    {
        if (data == nullptr || read == nullptr)
            return E_FAIL;
        *read = 0;
        FILE* f = OpenToRead(m_path);
        if (f == nullptr)
            return E_FAIL;
        size_t n = 0;
        if (fseeko(f, static_cast<off_t>(m_position), SEEK_SET) == 0)
            n = fread(data, 1, count, f);
        fclose(f);
        *read = static_cast<ULONG>(n);
        m_position += n;
        return n > 0 ? S_OK : S_FALSE;
    }

    // The target must lie within 0..m_size. Example: with size 100, END with -10 gives 90, while
    // END with +1 gives 101, which is rejected.
    HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) override
    {
        int64_t base;
        switch (origin)
        {
        case STREAM_SEEK_SET:
            base = 0;
            break;
        case STREAM_SEEK_CUR:
            base = static_cast<int64_t>(m_position);
            break;
        case STREAM_SEEK_END:
            base = static_cast<int64_t>(m_size);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        int64_t target;
        if (__builtin_add_overflow(base, move, &target) || target < 0 || uint64_t(target) > m_size)
        {
            // Later reads deliver nothing.
            m_position = m_size + 1;
            return STG_E_INVALIDFUNCTION;
        }
        m_position = uint64_t(target);
        if (newPosition)
            *newPosition = m_position;
        // m_position is already updated when this reopen or seek fails. On success the reported
        // position is the one ftello gives.
        FILE* f = OpenToRead(m_path);
        if (f == nullptr)
            return E_UNEXPECTED;
        if (fseeko(f, static_cast<off_t>(m_position), SEEK_SET) != 0)
        {
            fclose(f);
            return E_INVALIDARG;
        }
        off_t at = ftello(f);
        fclose(f);
        if (newPosition && at >= 0)
            *newPosition = uint64_t(at);
        return S_OK;
    }

    // Copies from m_position in 20000-byte chunks without moving m_position. A source that ends
    // before `count` bytes gives E_FAIL, with `written` still set.
    HRESULT CopyTo(IStream* target, uint64_t count, uint64_t*, uint64_t* written) override
    {
        if (count == 0)
        {
            if (written)
                *written = 0;
            return S_OK;
        }
        if (target == nullptr)
            return E_POINTER;
        FILE* f = OpenToRead(m_path);
        if (f == nullptr)
            return E_FAIL;
        if (fseeko(f, static_cast<off_t>(m_position), SEEK_SET) != 0)
        {
            fclose(f);
            return E_FAIL;
        }
        constexpr size_t kChunk = 20000;
        std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk]);
        if (!buffer)
        {
            fclose(f);
            return E_OUTOFMEMORY;
        }
        HRESULT hr = S_OK;
        uint64_t total = 0;
        uint64_t remaining = count;
        while (remaining > 0)
        {
            size_t want = remaining < kChunk ? size_t(remaining) : kChunk;
            size_t got = fread(buffer.get(), 1, want, f);
            if (got == 0)
            {
                hr = E_FAIL;
                break;
            }
            ULONG done = 0;
            const HRESULT writeResult = target->Write(buffer.get(), static_cast<ULONG>(got), &done);
            total += done;
            // `remaining` drops by the bytes read, while `total` counts only those the target
            // accepted.
            remaining -= got;
            // A target that did not take every byte (a full disk) ends the copy as a failure.
            if (FAILED(writeResult) || done < got)
            {
                hr = FAILED(writeResult) ? writeResult : E_FAIL;
                break;
            }
        }
        fclose(f);
        if (written)
            *written = total;
        return hr;
    }

    // With STATFLAG_NONAME the caller's pwcsName survives the memset; otherwise an empty name is
    // allocated with calloc for the caller to release.
    HRESULT Stat(STATSTG* stat, DWORD flags) override
    {
        if (stat == nullptr)
            return E_POINTER;
        wchar_t* name = stat->pwcsName;
        memset(stat, 0, sizeof *stat);
        stat->type = STGTY_STREAM;
        stat->cbSize = m_size;
        if (flags & STATFLAG_NONAME)
            stat->pwcsName = name;
        else
        {
            stat->pwcsName = static_cast<wchar_t*>(calloc(1, sizeof(wchar_t)));
            if (stat->pwcsName == nullptr)
                return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // A separate stream with the same path and position, sharing no state with this one.
    HRESULT Clone(IStream** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = new CReadableStreamOnFile(m_path, m_position);
        return S_OK;
    }

private:
    uint64_t m_size = 0;
    uint64_t m_position;
    CVeltraFilePath m_path;
    bool m_opened = false;
};

// --- Writable file ----------------------------------------------------------

class CWritableFileStream final : public StreamBase<IStream>
{
public:
    // "w+b" creates or truncates the file and allows reading back what was written.
    explicit CWritableFileStream(const CVeltraFilePath& path) : m_path(path)
    {
        if (!m_path.IsEmpty())
            m_file = fopen(PathToBytes(m_path).GetString(), "w+b");
    }

    bool IsOpened() const { return m_file != nullptr; }

    // Bytes sit in the stdio buffer until Commit or the destructor's fclose.
    HRESULT Write(const void* data, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (m_file == nullptr)
            return E_FAIL;
        if (count == 0)
            return S_OK;
        if (data == nullptr)
            return E_POINTER;
        size_t n = fwrite(data, 1, count, m_file);
        if (written)
            *written = static_cast<ULONG>(n);
        return n < count ? E_FAIL : S_OK;
    }

    // Reads from the same FILE position that writes use; the C library requires a Seek or Commit
    // between a write and a following read.
    HRESULT Read(void* data, ULONG count, ULONG* read) override
    {
        if (data == nullptr || read == nullptr || m_file == nullptr)
            return E_FAIL;
        size_t n = fread(data, 1, count, m_file);
        *read = static_cast<ULONG>(n);
        m_readCount += n;
        return n == 0 ? S_FALSE : S_OK;
    }

    // Example: a move of 0x100000005 seeks by 5, and 0xFFFFFFFF seeks by -1. Any unknown origin is
    // treated as SET.
    HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) override
    {
        if (m_file == nullptr)
            return E_FAIL;
        int whence = origin == STREAM_SEEK_CUR ? SEEK_CUR : origin == STREAM_SEEK_END ? SEEK_END : SEEK_SET;
        // Only the low 32 bits of the offset count, as a signed value.
        int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(move));
        if (fseeko(m_file, offset, whence) != 0)
            return E_FAIL;
        if (newPosition)
        {
            *newPosition = 0;
            off_t at = ftello(m_file);
            if (at >= 0)
                *newPosition = uint64_t(at);
        }
        return S_OK;
    }

    // Pushes the buffered bytes to the file; E_FAIL when any write failed.
    HRESULT Commit(DWORD) override
    {
        if (m_file == nullptr)
            return E_FAIL;
        if (fflush(m_file) != 0 || ferror(m_file))
            return E_FAIL;
        return S_OK;
    }

private:
    ~CWritableFileStream() override
    {
        if (m_file)
            fclose(m_file);
    }

    FILE* m_file = nullptr;
    CVeltraFilePath m_path;
    uint64_t m_readCount = 0;
};

// --- Open descriptor ----------------------------------------------------------

class CDescriptorStream final : public StreamBase<IStream>
{
public:
    // The descriptor is never closed here; the caller keeps ownership of it.
    explicit CDescriptorStream(int fd) : m_fd(fd) {}

    // False when the 1 MiB block could not be allocated.
    bool IsOk() const { return m_block != nullptr; }

    // Example: with 1,048,000 bytes used, a 1000-byte write fills the last 576 bytes, flushes, and
    // leaves 424 in the block. Those bytes reach the descriptor only on a later flush, so Commit
    // must come before the last Release: the destructor does not write them.
    HRESULT Write(const void* data, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (m_failed)
            return E_FAIL;
        if (count == 0)
            return S_OK;
        if (data == nullptr)
            return E_POINTER;
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        ULONG left = count;
        while (left > 0)
        {
            const size_t room = kBlock - m_used;
            const size_t n = left < room ? left : room;
            memcpy(m_block.get() + m_used, bytes, n);
            m_used += n;
            bytes += n;
            left -= static_cast<ULONG>(n);
            if (m_used == kBlock && !Flush())
                return E_FAIL;
        }
        if (written)
            *written = count;
        return S_OK;
    }

    // After any failed flush, m_failed stays set and Commit fails for good.
    HRESULT Commit(DWORD) override { return !m_failed && Flush() ? S_OK : E_FAIL; }

private:
    ~CDescriptorStream() override = default;

    bool Flush()
    {
        if (m_used == 0)
            return true;
        // A failed write sets m_failed, which makes every later Write and Commit fail.
        if (!WriteAllBytes(m_fd, m_block.get(), m_used))
        {
            m_failed = true;
            return false;
        }
        // Only a hint: where the file system cannot, fsync does it all.
        sync_file_range(m_fd, m_offset, static_cast<off_t>(m_used), SYNC_FILE_RANGE_WRITE);
        // Advancing m_offset makes the next sync hint cover the next range of bytes.
        m_offset += static_cast<off_t>(m_used);
        m_used = 0;
        return true;
    }

    static constexpr size_t kBlock = 1 << 20;
    int m_fd;
    std::unique_ptr<unsigned char[]> m_block{new (std::nothrow) unsigned char[kBlock]};
    size_t m_used = 0;
    off_t m_offset = 0;
    bool m_failed = false;
};

// --- Compressed file ---------------------------------------------------------

class CWritableCompressedFileStream final : public StreamBase<IStream>
{
public:
    // Fails quietly, leaving m_ok false, when the target is empty or not writable, or when no
    // temporary path or raw stream can be had; a raw file that could not be opened is deleted.
    explicit CWritableCompressedFileStream(const CVeltraFilePath& target) : m_target(target)
    {
        if (m_target.IsEmpty() || !m_target.IsWritable())
            return;
        m_rawPath = CVeltraFilePath::MakeTempFilePath(L".rawstream", L"PGRTemp");
        if (m_rawPath.IsEmpty())
            return;
        m_inner = OpenWritableFileStream(m_rawPath);
        m_ok = !!m_inner;
        if (!m_ok)
            m_rawPath.Delete();
    }

    bool IsOk() const { return m_ok; }

    // Any inner failure is reported as E_INVALIDARG and marks the stream failed, so Finish will
    // leave the target alone.
    HRESULT Write(const void* data, ULONG count, ULONG* written) override
    {
        if (!m_inner)
            return E_INVALIDARG;
        HRESULT hr = m_inner->Write(data, count, written);
        if (FAILED(hr))
        {
            m_failed = true;
            return E_INVALIDARG;
        }
        m_written = true;
        return hr;
    }

    // Finishes the stream: the collected bytes are compressed into the
    // target. E_FAIL (target untouched) when any write failed.
    HRESULT Commit(DWORD) override { return Finish(); }

private:
    // An uncommitted stream still compresses on its final release. Finish runs once, so after a
    // Commit this returns the cached result.
    ~CWritableCompressedFileStream() override { Finish(); }

    HRESULT Finish()
    {
        if (m_finished)
            return m_finishResult;
        m_finished = true;
        if (!m_ok)
            return m_finishResult = E_FAIL;
        // The target is only replaced when every byte reached the raw file.
        bool complete = !m_failed && SUCCEEDED(m_inner->Commit(0));
        // Releasing the raw stream before CompressFile reads it lets its destructor close and
        // flush the file.
        m_inner.Release();
        m_finishResult = E_FAIL;
        if (complete && m_target.IsWritable())
            m_finishResult = CompressFile(m_rawPath, m_target);
        // The temporary file is deleted whatever the outcome.
        m_rawPath.Delete();
        return m_finishResult;
    }

    bool m_written = false;
    CVeltraFilePath m_target;
    CVeltraFilePath m_rawPath;
    CComPtr<IStream> m_inner;
    bool m_ok = false;
    bool m_failed = false;
    bool m_finished = false;
    HRESULT m_finishResult = E_FAIL;
};

// On failure the new object is released, and so destroyed, and null is returned. On success Attach
// takes over the object's own reference without another AddRef.
template <class Stream> CComPtr<IStream> HandOut(Stream* stream, bool ok)
{
    CComPtr<IStream> holder;
    if (ok)
        holder.Attach(stream);
    else
        stream->Release();
    return holder;
}

} // namespace

CComPtr<IStream> OpenReadableFileStream(const CVeltraFilePath& path)
{
    return OpenReadableFileStreamAt(path, 0);
}

CComPtr<IStream> OpenReadableFileStreamAt(const CVeltraFilePath& path, uint64_t position)
{
    auto* stream = new CReadableStreamOnFile(path, position);
    return HandOut(stream, stream->IsOpened());
}

CComPtr<IStream> OpenWritableFileStream(const CVeltraFilePath& path)
{
    auto* stream = new CWritableFileStream(path);
    return HandOut(stream, stream->IsOpened());
}

CComPtr<IStream> OpenDescriptorStream(int fd)
{
    auto* stream = new CDescriptorStream(fd);
    // A negative descriptor is rejected here.
    return HandOut(stream, fd >= 0 && stream->IsOk());
}

CComPtr<IStream> OpenCompressedFileStream(const CVeltraFilePath& target)
{
    auto* stream = new CWritableCompressedFileStream(target);
    return HandOut(stream, stream->IsOk());
}

CComPtr<IStreamOnBuffer> CreateBufferStream()
{
    CComPtr<IStreamOnBuffer> holder;
    holder.Attach(new CWriteableBufferStream());
    return holder;
}

// Gives 0 for a null stream or one not made by CreateBufferStream.
ULONG GetBufferStreamCapacity(IStreamOnBuffer* stream)
{
    auto* buffer = dynamic_cast<CWriteableBufferStream*>(stream);
    return buffer ? buffer->Capacity() : 0;
}

// Reads the whole source, compresses it in zlib format with compress, and replaces the target with
// the result. A read that fails, or whose length differs from the source's size, gives E_FAIL.
HRESULT CompressFile(const CVeltraFilePath& source, const CVeltraFilePath& target)
{
    unsigned char* raw = nullptr;
    uint64_t expected = source.GetSize();
    // Our own raw file, written just before; compress takes 32-bit sizes.
    const long read = source.ReadAll(&raw, UINT32_MAX);
    std::unique_ptr<unsigned char[]> rawHolder(raw);
    if (read < 0 || static_cast<uint64_t>(read) != expected)
        return E_FAIL;
    const uint64_t size = static_cast<uint64_t>(read);
    // compressBound is the worst-case output size, so compress cannot run out of room.
    uLong bound = compressBound(static_cast<uLong>(size));
    std::unique_ptr<unsigned char[]> packed(new (std::nothrow) unsigned char[bound]);
    if (!packed)
        return E_OUTOFMEMORY;
    uLongf packedSize = bound;
    static const unsigned char none = 0;
    // An empty source may leave `raw` null, so compress is given a valid pointer with length 0.
    int rc = compress(packed.get(), &packedSize, raw ? raw : &none, static_cast<uLong>(size));
    if (rc == Z_MEM_ERROR)
        return E_OUTOFMEMORY;
    if (rc != Z_OK)
        return E_FAIL;
    return ReplaceFileOutsideGallery(target, packed.get(), packedSize) ? S_OK : E_FAIL;
}

// `cursor` runs 1..8 from the most significant bit, and must start in that range. Example: for
// byte 0xA0, cursors 1, 2 and 3 give 1, 0 and 1. After the eighth bit, cursor returns to 1 and
// `index` moves to the next byte; the caller keeps `index` within the buffer.
int ReadBit(const unsigned char* bytes, int& cursor, int& index)
{
    int bit = (bytes[index] >> (8 - cursor)) & 1;
    if (++cursor > 8)
    {
        cursor = 1;
        ++index;
    }
    return bit;
}
