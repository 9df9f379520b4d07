// A collection: one IMS manifest with its organizations, categories and
// items (kind 4; kind 10 for the placeholder of a collection out of reach),
// and the list of collections the gallery and its repositories keep.
#pragma once

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "gallery/model/GalleryNode.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>
#include <cstdint>

struct GalleryCacheBlock;
struct GalleryLanguageStrings;
struct GalleryFileTime;
struct CGalleryOrganizationArray;

// The progress interface of a collection opening: a failure answer cancels it.
class IGalleryManifestOpenObserver
{
public:
    virtual ~IGalleryManifestOpenObserver() = default;
    virtual HRESULT OnManifestOpenProgress(float share) = 0;
};

struct CGalleryManifest
{
    CGalleryMetadata* metadata;
    GalleryNodeKind kind;
    wchar_t* manifestPath;
    wchar_t* sourcePath;
    uint8_t modified;
    uint8_t extracted;
    uint8_t reserved[2];
    GalleryCacheBlock* cacheBlock;
    GalleryLanguageStrings* stringVersions;
    CGalleryOrganizationArray* organizations;
    GalleryFileTime* timeStamp;

    // Bytes of the collection record in a cache image.
    static constexpr uint32_t kCacheRecordSize = 40;

    static HRESULT Create(CGalleryManifest** out);
    HRESULT Init();
    void ReleaseParts();
    // The full teardown: every organization with its tree; with the extracted
    // flag, the content folder's contents when it lies in the per-user temp
    // folder; the block last.
    void Cleanup();
    static void Destroy(CGalleryManifest** manifest);

    CGalleryOrganizationArray* GetOrganizations() const { return organizations; }
    const wchar_t* GetManifestPath() const { return manifestPath; }
    // Stores the path in file-path normal form.
    HRESULT SetManifestPath(const wchar_t* path);
    const wchar_t* GetSourcePath() const { return sourcePath; }
    HRESULT SetSourcePath(const wchar_t* text);
    bool IsModified() const { return modified != 0; }
    void SetModified(bool value) { modified = value ? 1 : 0; }
    bool IsExtracted() const { return extracted != 0; }
    void SetExtracted(bool value) { extracted = value ? 1 : 0; }
    GalleryCacheBlock* GetCacheBlock() const { return cacheBlock; }
    GalleryLanguageStrings* GetStringVersions() const { return stringVersions; }
    GalleryFileTime* GetTimeStamp() const { return timeStamp; }
    // The folder of the manifest file: item hrefs are relative to it.
    void GetContentDirectory(CVeltraDirectoryPath& out) const;
    // Whether the manifest file is not newer than the time stamp (a missing
    // file counts as current). Holds the gallery lock.
    bool IsCurrent() const;
    static bool IsValid(const CGalleryManifest* manifest, bool deep);
    uint32_t GetAllowedOperations() const;
    // Turns an empty node into the placeholder of an unreachable collection.
    HRESULT InitUnavailable(const wchar_t* path);

    // Fills a fresh collection from a content folder, a .zip/.gallery
    // package (unpacked into a new private temp folder), a manifest .xml
    // (with useCache, through its cache file when that is fresh) or a cache
    // file. S_FALSE when there is no manifest file yet.
    HRESULT Open(const wchar_t* path, IGalleryManifestOpenObserver* observer, bool useCache);
    // Loads the cache file of the manifest file when it is not older than
    // it; cachePath is set whatever the result.
    HRESULT OpenFromCache(const CVeltraFilePath& xmlPath, CVeltraFilePath& cachePath);

    // Writes the tree to a manifest .xml (replaced atomically; with
    // refreshCache its cache file too, unless the collection was unpacked
    // from a package) or, for any other extension, as a cache file. Folder,
    // .gallery and .pgc targets answer E_NOTIMPL and write nothing.
    HRESULT Save(const wchar_t* path, bool refreshCache);
    // Save onto the collection's own manifest path with its cache, under the
    // gallery lock; the time stamp becomes the file's modification time.
    HRESULT SaveInPlace();

    // The 40-byte record and everything below it.
    HRESULT WriteCache(GalleryStream& stream) const;
    // Builds a collection from the record at offset (the image's first
    // record); paths, flags, cache block and time stamp are left to the caller.
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryManifest** out);
};

struct CGalleryManifestList
{
    CGalleryManifest** data;
    size_t count;

    static HRESULT Create(CGalleryManifestList** out);
    static void Destroy(CGalleryManifestList** list);
    HRESULT Init();
    void Cleanup();
    void DestroyAll();

    size_t GetCount() const { return count; }
    CGalleryManifest* GetAt(size_t i) const { return i < count ? data[i] : nullptr; }
    HRESULT Add(CGalleryManifest* manifest);
    // i = 0xFFFFFFFF appends; i > count fails before anything changes.
    HRESULT InsertAt(size_t i, CGalleryManifest* manifest);
    HRESULT RemoveAt(size_t i);
    int FindIndex(const CGalleryManifest* manifest) const;
    bool Contains(const CGalleryManifest* manifest) const { return FindIndex(manifest) >= 0; }
    int FindIndexByIdentifier(const wchar_t* id) const;
    CGalleryManifest* FindByIdentifier(const wchar_t* id) const;
    bool ContainsIdentifier(const wchar_t* id) const { return FindIndexByIdentifier(id) >= 0; }
    int FindIndexByPath(const CVeltraFilePath& path) const;
    static bool IsValid(const CGalleryManifestList* list, bool deep);
};

class CGalleryManifestIterator : public CGalleryNodeIterator<CGalleryManifest>
{
public:
    explicit CGalleryManifestIterator(const CGalleryManifestList* list)
        : CGalleryNodeIterator(list ? list->data : nullptr, list ? list->count : 0)
    {
    }
};
