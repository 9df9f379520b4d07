#include "gallery/model/GalleryCacheFile.h"

#include "gallery/model/GalleryCacheBlock.h"
#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "gallery/model/GalleryCrc32.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "platform/xml/FileOutput.h"
#include "platform/xml/RefCounted.h"
#include "platform/xml/Streams.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{

std::atomic<bool> g_signatureComplete{false};

// A growable memory stream that can seek back and overwrite: the cache
// writers patch offsets into records they have already written.
class CImageStream final : public CRefCounted<IStream>
{
public:
    explicit CImageStream(std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    HRESULT QueryInterface(const GUID& riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!IsUnknownIdentifier(riid))
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    HRESULT Read(void* data, ULONG count, ULONG* read) override
    {
        const size_t n =
            m_position < m_bytes.size() ? std::min<size_t>(count, m_bytes.size() - m_position) : 0;
        if (n)
            std::memcpy(data, m_bytes.data() + m_position, n);
        m_position += n;
        if (read)
            *read = static_cast<ULONG>(n);
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* data, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (count == 0)
            return S_OK;
        if (!data)
            return E_INVALIDARG;
        const uint64_t end = uint64_t(m_position) + count;
        if (end > UINT32_MAX)
            return E_OUTOFMEMORY;
        try
        {
            if (end > m_bytes.size())
                m_bytes.resize(end);
        }
        catch (const std::bad_alloc&)
        {
            return E_OUTOFMEMORY;
        }
        std::memcpy(m_bytes.data() + m_position, data, count);
        m_position = static_cast<size_t>(end);
        if (written)
            *written = count;
        return S_OK;
    }
    HRESULT Seek(int64_t move, DWORD origin, uint64_t* newPosition) override
    {
        int64_t base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = static_cast<int64_t>(m_position);
        else if (origin == STREAM_SEEK_END)
            base = static_cast<int64_t>(m_bytes.size());
        else if (origin != STREAM_SEEK_SET)
            return STG_E_INVALIDFUNCTION;
        const int64_t target = base + move;
        if (target < 0 || target > int64_t(UINT32_MAX))
            return STG_E_INVALIDFUNCTION;
        m_position = static_cast<size_t>(target);
        if (newPosition)
            *newPosition = static_cast<uint64_t>(target);
        return S_OK;
    }
    HRESULT SetSize(uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, uint64_t, uint64_t*, uint64_t*) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(uint64_t, uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(uint64_t, uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    ~CImageStream() override = default;
    std::vector<uint8_t>& m_bytes;
    size_t m_position = 0;
};

uint32_t crcOf(const uint8_t* bytes, size_t size)
{
    GalleryCrc32 crc;
    crc.Init();
    crc.Update(bytes, size);
    return crc.GetValue();
}

} // namespace

void GalleryCacheGetSignature(uint8_t out[kGalleryCacheSignatureSize])
{
    static const char kText[] = "Veltra Pagora Binary Manifest\r\nFormat: 2006-11-27(a)\r\n\f";
    std::memset(out, '.', kGalleryCacheSignatureSize);
    std::memcpy(out, kText, sizeof(kText) - 1);
    if (g_signatureComplete.load())
        std::memcpy(out + 56, "abcd", 4);
}

void GalleryCacheCompleteSignature()
{
    g_signatureComplete.store(true);
}

HRESULT GalleryCacheBuildFile(const CGalleryManifest* manifest, std::vector<uint8_t>* out)
{
    if (!manifest || !out)
        return E_INVALIDARG;
    std::vector<uint8_t> bytes;
    HRESULT hr = S_OK;
    {
        GalleryStream stream;
        stream.Attach(new (std::nothrow) CImageStream(bytes));
        if (!stream)
            return E_OUTOFMEMORY;
        uint8_t signature[kGalleryCacheSignatureSize];
        GalleryCacheGetSignature(signature);
        hr = GalleryStreamWrite(stream, signature, kGalleryCacheSignatureSize);
        if (SUCCEEDED(hr))
            hr = GalleryStreamWriteWord(stream, 0);
        if (SUCCEEDED(hr))
            hr = manifest->WriteCache(stream);
    }
    if (FAILED(hr))
        return hr;
    if (bytes.size() < kGalleryCacheHeaderSize)
        return E_FAIL;
    const uint32_t crc =
        crcOf(bytes.data() + kGalleryCacheHeaderSize, bytes.size() - kGalleryCacheHeaderSize);
    for (int i = 0; i < 4; ++i)
        bytes[kGalleryCacheCrcOffset + i] = static_cast<uint8_t>(crc >> (8 * i));
    *out = std::move(bytes);
    return S_OK;
}

HRESULT GalleryCacheWriteFile(const CGalleryManifest* manifest, const CVeltraFilePath& cachePath)
{
    if (cachePath.IsEmpty())
        return E_INVALIDARG;
    std::vector<uint8_t> bytes;
    const HRESULT hr = GalleryCacheBuildFile(manifest, &bytes);
    if (FAILED(hr))
        return hr;
    const CVeltraDirectoryPath folder = cachePath.GetDirectory();
    if (!folder.IsEmpty() && !folder.Exists() && !folder.Create())
        return E_FAIL;
    return ReplaceFileContents(cachePath, bytes.data(), bytes.size()) ? S_OK : E_FAIL;
}

void GalleryCacheStampFile(GalleryFileTime* stamp, const CVeltraFilePath& cachePath)
{
    if (!GalleryFileTime::IsValid(stamp))
        return;
    stamp->AddSeconds(7);
    stamp->ApplyToFile(cachePath);
}

HRESULT GalleryCacheLoadManifest(CGalleryManifest* manifest, const void* data, size_t size,
                                 const wchar_t* manifestPath, const wchar_t* sourcePath)
{
    if (!manifest || (!data && size))
        return E_INVALIDARG;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size < kGalleryCacheHeaderSize || size > UINT32_MAX)
        return E_FAIL;
    uint8_t signature[kGalleryCacheSignatureSize];
    GalleryCacheGetSignature(signature);
    if (std::memcmp(bytes, signature, kGalleryCacheSignatureSize) != 0)
        return E_FAIL;
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<uint32_t>(bytes[kGalleryCacheCrcOffset + i]) << (8 * i);
    if (crcOf(bytes + kGalleryCacheHeaderSize, size - kGalleryCacheHeaderSize) != stored)
        return E_FAIL;

    GalleryCacheBlock* block = nullptr;
    CGalleryManifest* loaded = nullptr;
    HRESULT hr = GalleryCacheLoadBytes(bytes, static_cast<uint32_t>(size), kGalleryCacheHeaderSize,
                                       &CGalleryManifest::Relocate, &block, &loaded);
    if (FAILED(hr))
        return hr == E_POINTER || hr == E_OUTOFMEMORY ? hr : E_FAIL;
    if (!loaded || !loaded->organizations)
    {
        GalleryCacheBlock::Destroy(&block);
        return E_FAIL;
    }
    GalleryFileTime* fresh = nullptr;
    hr = GalleryFileTime::Create(&fresh);
    if (FAILED(hr))
    {
        GalleryCacheBlock::Destroy(&block);
        return hr;
    }

    // Cleaning up must not remove the content folder of an extracted
    // collection: the loaded tree describes that same content.
    const uint8_t extracted = manifest->extracted;
    manifest->extracted = 0;
    manifest->Cleanup();
    manifest->extracted = extracted;
    GalleryFileTime::Destroy(&manifest->timeStamp);
    manifest->timeStamp = fresh;
    manifest->metadata = loaded->metadata;
    manifest->kind = loaded->kind;
    manifest->organizations = loaded->organizations;
    manifest->stringVersions = loaded->stringVersions;
    manifest->cacheBlock = block;
    manifest->modified = 0;
    for (size_t i = 0; i < manifest->organizations->count; ++i)
        if (manifest->organizations->data[i])
            manifest->organizations->data[i]->SetManifest(manifest);
    hr = manifest->SetManifestPath(manifestPath);
    if (SUCCEEDED(hr))
        hr = manifest->SetSourcePath(sourcePath ? sourcePath : L"");
    return FAILED(hr) ? hr : S_OK;
}

HRESULT GalleryCacheLoadManifestFile(CGalleryManifest* manifest, const CVeltraFilePath& cachePath,
                                     const wchar_t* manifestPath, const wchar_t* sourcePath)
{
    if (!manifest)
        return E_INVALIDARG;
    if (cachePath.IsEmpty() || !cachePath.Exists())
        return S_FALSE;
    unsigned char* data = nullptr;
    const long size = cachePath.ReadAll(&data);
    if (size < 0 || !data)
    {
        delete[] data;
        return E_FAIL;
    }
    const HRESULT hr =
        GalleryCacheLoadManifest(manifest, data, static_cast<size_t>(size), manifestPath, sourcePath);
    delete[] data;
    return hr;
}

bool GalleryCacheIsFresh(const CVeltraFilePath& cachePath, const CVeltraFilePath& manifestPath)
{
    GalleryFileTime* cacheTime = nullptr;
    GalleryFileTime* xmlTime = nullptr;
    bool fresh = false;
    if (SUCCEEDED(GalleryFileTime::Create(&cacheTime)) && SUCCEEDED(GalleryFileTime::Create(&xmlTime)) &&
        SUCCEEDED(cacheTime->FromFile(cachePath)) && SUCCEEDED(xmlTime->FromFile(manifestPath)))
        fresh = GalleryFileTime::Compare(cacheTime, xmlTime) >= 0;
    GalleryFileTime::Destroy(&cacheTime);
    GalleryFileTime::Destroy(&xmlTime);
    return fresh;
}
