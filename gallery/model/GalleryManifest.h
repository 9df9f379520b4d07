// A collection: one IMS manifest with its organizations, categories and
// items (kind 4; kind 10 for the placeholder of a collection out of reach),
// and the list of collections the gallery and its repositories keep.
#pragma once

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "gallery/model/GalleryNode.h"
#include "platform/core/AtlColl.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct GalleryCacheBlock;
struct GalleryLanguageStrings;
struct GalleryFileTime;
struct CGalleryOrganizationArray;
struct CGalleryActivity;
struct CGalleryActivityList;
struct CGalleryOrganization;
struct CGalleryFile;
class CHeldFolder;

// The file nodes taken out of a gallery during one removal (not owned by the
// list).
using GalleryFileList = std::shared_ptr<CAtlList<CGalleryFile*>>;

// Open's answer for a package whose unpacking its bound stopped
// (ERROR_FILE_TOO_LARGE); GetLastZipErrorText says what was too large.
constexpr HRESULT kGalleryPackageTooLarge = static_cast<HRESULT>(0x800700DF);
// Open's and Install's answer for a manifest or item that, with root rights,
// lies where another user can change it while that user could not read it
// (ERROR_ACCESS_DENIED).
constexpr HRESULT kGalleryNotReadable = static_cast<HRESULT>(0x80070005);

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
    // A manifest .xml, or a content folder's, at or below the held folder
    // handed in is read through it (never from its cache).
    // packageBytes bounds a package's unpacking (what its entries declare
    // together, and each entry to what it declares); when negative, the
    // package's own bound (ZipUnpackBound) does: past it Open gives
    // kGalleryPackageTooLarge, and nothing of the unpacking is left.
    HRESULT Open(const wchar_t* path, IGalleryManifestOpenObserver* observer, bool useCache,
                 const CHeldFolder* held = nullptr, long long packageBytes = -1);
    // Loads the cache file of the manifest file when it is not older than
    // it; cachePath is set whatever the result.
    HRESULT OpenFromCache(const CVeltraFilePath& xmlPath, CVeltraFilePath& cachePath);

    // Writes the tree to a manifest .xml (replaced atomically; with
    // refreshCache its cache file too, unless the collection was unpacked
    // from a package) or, for any other extension, as a cache file. A folder
    // target (an existing folder, or a new path without extension) gets the
    // item files and then "imsmanifest.xml"; a .gallery target is such a
    // folder zipped (the first failure is reported); .pgc answers E_NOTIMPL.
    // A manifest .xml is replaced in the held folder handed in when it lies
    // below it; otherwise its folder is held for the save.
    HRESULT Save(const wchar_t* path, bool refreshCache, const CHeldFolder* held = nullptr);
    // Save onto the collection's own manifest path with its cache, under the
    // gallery lock; the time stamp becomes the file's modification time.
    HRESULT SaveInPlace(const CHeldFolder* held = nullptr);

    // --- Installing, removing and rebuilding collections -------------------
    // Copies the collection's item files into destination, then merges its
    // organizations, categories and items into this gallery by identifier
    // (moved nodes change owner; matched ones take the collection's texts).
    // out (optional) names the first category of the last organization
    // merged. A failed copy leaves the tree untouched.
    // content: this gallery's content folder as held (held for the call
    // when not handed in).
    HRESULT MergeCollection(CGalleryManifest* collection, CGalleryActivity** out,
                            const CHeldFolder* content = nullptr);
    // Copies every item file of this collection into destination/href
    // (sub-folders created; a file there replaced atomically). Nothing is
    // copied when destination is this collection's own content folder. Every
    // href is checked before anything is copied: E_INVALIDARG for one that is
    // empty, absolute, climbs out, is a link or leads through a linked
    // folder, E_FAIL for a missing source; E_FAIL for a failed copy.
    HRESULT CopyCollectionFiles(const CHeldFolder* destination) const;
    // Takes out of this gallery what the record lists (items by identifier
    // in categories with matching identifier chains; emptied categories and
    // organizations go). With removed, the taken-out file nodes are handed
    // over and nothing is deleted; without it their files are deleted at
    // once (DeleteRemovedFiles).
    HRESULT RemoveCollectionContent(CGalleryManifest* record, GalleryFileList* removed = nullptr,
                                    const CHeldFolder* content = nullptr);
    // Deletes the files of the listed nodes that no node of this gallery
    // names any more (nodes still in the tree leave the list first); only
    // names inside the content folder, never through a linked folder. With
    // destroy the nodes are freed.
    void DeleteRemovedFiles(GalleryFileList& removed, bool destroy, const CHeldFolder* content = nullptr);
    // The activity of this collection that corresponds to an activity of
    // another tree (same organization identifier and identifier chain).
    CGalleryActivity* FindMatchingActivity(const CGalleryActivity* activity) const;
    // Rebuilds the organizations from the records in the "Uninstall" folder,
    // saves in place and deletes the content files that only removed items
    // named. A record that cannot be read or merged aborts the rebuild with
    // nothing changed.
    HRESULT RebuildFromInstalledRecords(const CHeldFolder* content = nullptr);
    // --- end of installing, removing and rebuilding -------------------------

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

// --- Merging and pruning activity lists -------------------------------------
// Merges source into target by identifier under organization/parent: a
// matched activity takes the source's texts and merges children and files
// (a matched file takes href, texts, format and sort override); an
// unmatched one moves over.
HRESULT MergeActivities(CGalleryOrganization* organization, CGalleryActivity* parent,
                        CGalleryActivityList* target, CGalleryActivityList* source);
// Takes out of target the files and (emptied) activities that source lists
// by identifier; the taken-out file nodes go to removed.
HRESULT RemoveActivities(CGalleryActivityList* target, CGalleryActivityList* source,
                         GalleryFileList& removed);
// Removes file nodes whose item file is missing (and activities left empty)
// into removed (the caller frees them); the file names of the present ones go
// to names.
// Looked for through the held content folder when one is handed in.
void PruneMissingFiles(CGalleryActivityList* activities, CAtlArray<CAtlString>* names,
                       CAtlArray<CGalleryNode*>* removed, const CHeldFolder* content = nullptr);
