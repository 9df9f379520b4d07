/*
 * Builds, writes and loads a collection's binary cache file. Building runs the manifest's cache
 * writer into an in-memory image stream behind the signature and a CRC placeholder, then fills in
 * the CRC over the bytes behind the header. The result is either copied out as a vector or handed
 * to ReplaceFileOutsideGallery. Loading checks size, signature and CRC, copies the bytes into a
 * registered cache block, relocates the tree there, and only then moves the loaded tree into the
 * given manifest. The signature depends on a process-wide flag, so images built before
 * GalleryCacheCompleteSignature no longer match after it.
 */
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

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace
{

// Set by GalleryCacheCompleteSignature and read each time the signature is produced.
std::atomic<bool> g_signatureComplete{false};
// Size of the last image built: the next one (often the same collection
// again) starts with that much room and is not moved while it grows.
std::atomic<size_t> g_lastImageSize{0};
// Caps the reserve hint at 64 MiB, so one very large collection does not make every later build
// reserve that much.
constexpr size_t kMaxImageSizeHint = size_t(64) << 20;
// A cache file larger than this is no cache this program wrote.
constexpr size_t kMaxCacheFileBytes = size_t(256) << 20;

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
    // The text comes first, then '.' padding up to 64 bytes; the text's terminator is not copied.
    std::memset(out, '.', kGalleryCacheSignatureSize);
    std::memcpy(out, kText, sizeof(kText) - 1);
    // Once completed, bytes 56 to 59 hold four fixed bytes. An image written before completion
    // then fails the memcmp in GalleryCacheLoadManifest.
    if (g_signatureComplete.load())
        std::memcpy(out + 56, "abcd", 4);
}

void GalleryCacheCompleteSignature()
{
    g_signatureComplete.store(true);
}

namespace
{
// The whole cache file in memory: signature, CRC, image. `holder` keeps the
// stream whose bytes `image` points at.
HRESULT buildFile(const CGalleryManifest* manifest, GalleryStream& holder, GalleryImageStream*& image)
{
    // The stream is attached before the null test, so holder keeps it from here on and the caller
    // reads image through it.
    image = new (std::nothrow) GalleryImageStream;
    holder.Attach(image);
    if (!image)
        return E_OUTOFMEMORY;
    image->ReserveCapacity(std::min(g_lastImageSize.load(std::memory_order_relaxed), kMaxImageSizeHint));
    // While direct lives, writes through holder go straight into image's buffer instead of through
    // the stream interface. Its scope ends when buildFile returns.
    const GalleryImageStream::Direct direct(holder, image);
    uint8_t signature[kGalleryCacheSignatureSize];
    GalleryCacheGetSignature(signature);
    HRESULT hr = GalleryStreamWrite(holder, signature, kGalleryCacheSignatureSize);
    if (SUCCEEDED(hr))
        hr = GalleryStreamWriteWord(holder, 0);
    if (SUCCEEDED(hr))
        hr = manifest->WriteCache(holder);
    if (FAILED(hr))
        return hr;
    // Guards the subtraction below: the image must at least hold the header.
    if (image->Size() < kGalleryCacheHeaderSize)
        return E_FAIL;
    // Only successful builds update the size hint.
    g_lastImageSize.store(image->Size(), std::memory_order_relaxed);
    uint8_t* bytes = image->MutableData();
    const uint32_t crc = crcOf(bytes + kGalleryCacheHeaderSize, image->Size() - kGalleryCacheHeaderSize);
    // The CRC is stored little-endian: 0x11223344 becomes the bytes 44 33 22 11 at offsets 64 to
    // 67.
    for (int i = 0; i < 4; ++i)
        bytes[kGalleryCacheCrcOffset + i] = static_cast<uint8_t>(crc >> (8 * i));
    return S_OK;
}
} // namespace

HRESULT GalleryCacheBuildFile(const CGalleryManifest* manifest, std::vector<uint8_t>* out)
{
    if (!manifest || !out)
        return E_INVALIDARG;
    GalleryStream holder;
    GalleryImageStream* image = nullptr;
    const HRESULT hr = buildFile(manifest, holder, image);
    if (FAILED(hr))
        return hr;
    try
    {
        // Copied out because image's bytes belong to holder, which goes out of scope when this
        // function returns.
        out->assign(image->Data(), image->Data() + image->Size());
    }
    catch (const std::bad_alloc&)
    {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT GalleryCacheWriteFile(const CGalleryManifest* manifest, const CVeltraFilePath& cachePath)
{
    if (cachePath.IsEmpty())
        return E_INVALIDARG;
    if (!manifest)
        return E_INVALIDARG;
    GalleryStream holder;
    GalleryImageStream* image = nullptr;
    const HRESULT hr = buildFile(manifest, holder, image);
    if (FAILED(hr))
        return hr;
    const CVeltraDirectoryPath folder = cachePath.GetDirectory();
    // The folder is created only when missing; an empty folder part skips that step.
    if (!folder.IsEmpty() && !folder.Exists() && !folder.Create())
        return E_FAIL;
    return ReplaceFileOutsideGallery(cachePath, image->Data(), image->Size()) ? S_OK : E_FAIL;
}

void GalleryCacheStampFile(GalleryFileTime* stamp, const CVeltraFilePath& cachePath)
{
    if (!GalleryFileTime::IsValid(stamp))
        return;
    // The stamp itself is moved forward 7 seconds, and the file's times are then set from it.
    stamp->AddSeconds(7);
    stamp->ApplyToFile(cachePath);
}

HRESULT GalleryCacheLoadManifest(CGalleryManifest* manifest, const void* data, size_t size,
                                 const wchar_t* manifestPath, const wchar_t* sourcePath)
{
    if (!manifest || (!data && size))
        return E_INVALIDARG;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Below 68 bytes there is no room for the header. Above UINT32_MAX the size cannot be passed
    // as the uint32_t below.
    if (size < kGalleryCacheHeaderSize || size > UINT32_MAX)
        return E_FAIL;
    uint8_t signature[kGalleryCacheSignatureSize];
    GalleryCacheGetSignature(signature);
    if (std::memcmp(bytes, signature, kGalleryCacheSignatureSize) != 0)
        return E_FAIL;
    uint32_t stored = 0;
    // Reads the CRC back in the little-endian order that buildFile stored it.
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<uint32_t>(bytes[kGalleryCacheCrcOffset + i]) << (8 * i);
    if (crcOf(bytes + kGalleryCacheHeaderSize, size - kGalleryCacheHeaderSize) != stored)
        return E_FAIL;

    GalleryCacheBlock* block = nullptr;
    CGalleryManifest* loaded = nullptr;
    // The root record sits at offset 68, right behind the header. The block gets its own copy of
    // bytes, so the caller may free its buffer afterwards, as GalleryCacheLoadManifestFile does.
    HRESULT hr = GalleryCacheLoadBytes(bytes, static_cast<uint32_t>(size), kGalleryCacheHeaderSize,
                                       &CGalleryManifest::Relocate, &block, &loaded);
    if (FAILED(hr))
        return hr == E_POINTER || hr == E_OUTOFMEMORY ? hr : E_FAIL;
    // A loaded tree without organizations is refused, and its block is released.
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
    // The manifest now owns the block; the loaded tree's records and strings point into it.
    manifest->cacheBlock = block;
    manifest->modified = 0;
    // Each organization gets a back-pointer to this manifest rather than to the loaded record.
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
    // The read is capped at 256 MiB, and data is freed with delete[] on every path.
    const long size = cachePath.ReadAll(&data, kMaxCacheFileBytes);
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
