// Byte streams in the manner of the structured-storage interfaces: a growable
// memory buffer, a readable file, a writable file and a writable file that is
// stored zlib-compressed when the stream is released; the reference-holding
// pointer `CComPtr`; whole-file compression and a bit reader.
//
// Everything here is single-threaded and reports HRESULT-style results.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/ComBase.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstdint>

// --- Interface identifiers -----------------------------------------------
// IID_IUnknown {00000000-0000-0000-0000-000000000046} is what the system's
// objects answer and CComPtr::IsEqualObject asks for; the streams accept the
// published IID_IUnknown_Published {...-C000-...} as well.

// True for either of the two IUnknown identifiers.
bool IsUnknownIdentifier(const GUID& riid);

// --- CComPtr ---------------------------------------------------------------

// The reference-holding interface pointer. Unlike the usual form it has
// virtual operations of its own; its one data field is the held pointer.
template <class T> class CComPtr
{
public:
    CComPtr() : p(nullptr) {}
    CComPtr(T* lp) : p(lp)
    {
        if (p)
            p->AddRef();
    }
    CComPtr(const CComPtr& other) : p(other.p)
    {
        if (p)
            p->AddRef();
    }
    virtual ~CComPtr()
    {
        if (p)
            p->Release();
    }

    // Clears the field first, then releases the old object.
    virtual void Release()
    {
        T* old = p;
        if (old)
        {
            p = nullptr;
            old->Release();
        }
    }
    virtual operator T*() const { return p; }
    // Gives the held pointer.
    virtual T* operator*() const { return p; }
    // Address of the field, for use as an out-parameter.
    virtual T** operator&() { return &p; }
    virtual T* operator->() const { return p; }
    virtual T* operator=(T* lp)
    {
        if (lp != p)
            Assign(lp);
        return p;
    }
    virtual T* operator=(const CComPtr& other)
    {
        if (other.p != p)
            Assign(other.p);
        return p;
    }
    virtual bool operator!() const { return p == nullptr; }
    virtual bool operator<(T* lp) const { return p < lp; }
    virtual bool operator==(T* lp) const { return p == lp; }
    bool operator!=(T* lp) const { return !operator==(lp); }

    // Both null: true; one null: false; otherwise both objects are asked for
    // their IUnknown and the two answers compared.
    virtual bool IsEqualObject(IUnknown* other)
    {
        if (p == nullptr && other == nullptr)
            return true;
        if (p == nullptr || other == nullptr)
            return false;
        IUnknown* a = nullptr;
        IUnknown* b = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&b));
        bool same = (a == b);
        if (a)
            a->Release();
        if (b)
            b->Release();
        return same;
    }
    // Releases the held object and takes the new pointer without AddRef.
    virtual void Attach(T* lp)
    {
        if (p)
            p->Release();
        p = lp;
    }
    // Hands the pointer out and clears the field without Release.
    virtual T* Detach()
    {
        T* out = p;
        p = nullptr;
        return out;
    }
    virtual HRESULT CopyTo(T** out)
    {
        if (out == nullptr)
            return E_POINTER;
        *out = p;
        if (p)
            p->AddRef();
        return S_OK;
    }

    T* p;

private:
    // AddRef the new object first, then release the old one, then store.
    void Assign(T* lp)
    {
        if (lp)
            lp->AddRef();
        T* old = p;
        p = lp;
        if (old)
            old->Release();
    }
};

// A CComPtr that asks the object it is given for the interface `*piid`.
template <class T, const GUID* piid> class CComQIPtr : public CComPtr<T>
{
public:
    CComQIPtr() {}
    CComQIPtr(const CComPtr<T>& other) : CComPtr<T>(other) {}
    explicit CComQIPtr(IUnknown* unk)
    {
        if (unk)
            unk->QueryInterface(*piid, reinterpret_cast<void**>(&this->p));
    }
    using CComPtr<T>::operator=;
};

// --- Stream interfaces -------------------------------------------------------

enum : DWORD
{
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2
};

enum : DWORD
{
    STGTY_STREAM = 2
};

enum : DWORD
{
    STATFLAG_DEFAULT = 0,
    STATFLAG_NONAME = 1
};

// Stream description filled by IStream::Stat.
struct STATSTG
{
    wchar_t* pwcsName; // allocated with malloc unless STATFLAG_NONAME; caller frees
    DWORD type;
    uint64_t cbSize;
    uint64_t mtime;
    uint64_t ctime;
    uint64_t atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    GUID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

class ISequentialStream : public IUnknown
{
public:
    virtual HRESULT Read(void* data, ULONG count, ULONG* read) = 0;
    virtual HRESULT Write(const void* data, ULONG count, ULONG* written) = 0;
};

class IStream : public ISequentialStream
{
public:
    virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) = 0;
    virtual HRESULT SetSize(uint64_t size) = 0;
    virtual HRESULT CopyTo(IStream* target, uint64_t count, uint64_t* read, uint64_t* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(uint64_t offset, uint64_t count, DWORD type) = 0;
    virtual HRESULT UnlockRegion(uint64_t offset, uint64_t count, DWORD type) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** out) = 0;
};

// A stream that collects its bytes in memory and hands them out.
class IStreamOnBuffer : public IStream
{
public:
    // Number of bytes written so far.
    virtual ULONG GetSize() = 0;
    // Hands out the buffer (free it with delete[]); the stream keeps none.
    virtual unsigned char* DetachBuffer() = 0;
    // Writes one zero byte, takes the buffer out and returns the text up to
    // its first zero byte. Ends the stream's use.
    virtual CAtlStringA GetStringA() = 0;
};

// --- Factories and free functions --------------------------------------------

// A readable stream on the file at position 0 (or the given position);
// empty when the file cannot be opened.
CComPtr<IStream> OpenReadableFileStream(const CVeltraFilePath& path);
CComPtr<IStream> OpenReadableFileStreamAt(const CVeltraFilePath& path, uint64_t position);
// A writable stream on the file, created or truncated; empty when the path is
// empty or the file cannot be opened.
CComPtr<IStream> OpenWritableFileStream(const CVeltraFilePath& path);
// A write-only stream into the open descriptor, which it leaves open. Bytes
// are gathered in blocks of a megabyte; each full block is written and the
// kernel is asked to start putting it on disk, so that a later fsync waits
// only for the last of it. Commit writes what is gathered; once a write
// fails, that call and every later one fail.
CComPtr<IStream> OpenDescriptorStream(int fd);
// A stream whose bytes are collected in a temporary file and stored as one
// zlib stream in the target when the last reference goes. The target is not
// touched before then, and not at all when a write failed.
CComPtr<IStream> OpenCompressedFileStream(const CVeltraFilePath& target);
// A new in-memory stream (count 1, owned by the holder).
CComPtr<IStreamOnBuffer> CreateBufferStream();
// Bytes reserved by a stream made by CreateBufferStream (for diagnostics).
ULONG GetBufferStreamCapacity(IStreamOnBuffer* stream);

// Stores the zlib compression of the source file's bytes in the target. The
// target is replaced atomically (temp file in its folder, then rename);
// E_FAIL or E_OUTOFMEMORY leave it as it was.
HRESULT CompressFile(const CVeltraFilePath& source, const CVeltraFilePath& target);

// The next bit of `bytes`, most significant first. `cursor` runs 1..8; after
// 8 it becomes 1 again and `index` moves to the next byte.
int ReadBit(const unsigned char* bytes, int& cursor, int& index);
