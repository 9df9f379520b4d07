// The binary cache file of a collection: a 64-byte signature, the CRC-32 of
// everything behind offset 68, then the collection's cache image.
//
// The image is built in memory, checksummed there and then replaces the
// cache file atomically (temp file in the same folder, flushed, renamed), so
// a reader never sees a half-written cache. Loading reads the whole file,
// checks signature and CRC, and relocates the tree into a cache block owned
// by the collection. Any refusal leaves the collection as it was; the caller
// then reads the XML.
#pragma once

#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CGalleryManifest;
struct GalleryFileTime;

constexpr uint32_t kGalleryCacheSignatureSize = 64;
constexpr uint32_t kGalleryCacheCrcOffset = 64;

// The 64 signature bytes in force now.
void GalleryCacheGetSignature(uint8_t out[kGalleryCacheSignatureSize]);
// Completes the signature (done once when the gallery is first initialised);
// caches written before are refused afterwards and rebuilt.
void GalleryCacheCompleteSignature();

// The whole cache file of the collection as bytes: signature, CRC, image.
HRESULT GalleryCacheBuildFile(const CGalleryManifest* manifest, std::vector<uint8_t>* out);
// Builds the file and replaces the cache file with it (its folder is created
// when missing). E_FAIL when the file cannot be written; the old cache, if
// any, is then left as it was.
HRESULT GalleryCacheWriteFile(const CGalleryManifest* manifest, const CVeltraFilePath& cachePath);
// Sets the cache file's access and modification times to the stamp plus 7
// seconds (the stamp keeps the later value). Failures are ignored.
void GalleryCacheStampFile(GalleryFileTime* stamp, const CVeltraFilePath& cachePath);

// Loads a cache file's bytes into the collection: on success the collection
// is cleaned up and takes the relocated tree, the block, the given manifest
// and source paths, a cleared modified flag and a fresh time stamp. E_FAIL
// (or E_POINTER, E_OUTOFMEMORY) leaves the collection untouched.
HRESULT GalleryCacheLoadManifest(CGalleryManifest* manifest, const void* bytes, size_t size,
                                 const wchar_t* manifestPath, const wchar_t* sourcePath);
// GalleryCacheLoadManifest of the file's contents; S_FALSE when there is no
// cache file (nothing changed).
HRESULT GalleryCacheLoadManifestFile(CGalleryManifest* manifest, const CVeltraFilePath& cachePath,
                                     const wchar_t* manifestPath, const wchar_t* sourcePath);
// Whether a cache file may be used for the manifest file: it exists and its
// modification time is not earlier than the manifest's.
bool GalleryCacheIsFresh(const CVeltraFilePath& cachePath, const CVeltraFilePath& manifestPath);
