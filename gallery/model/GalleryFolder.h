// A repository folder node (kind 8): a folder whose sub-folders hold
// collections, with the collections found directly in it and its sub-folders
// as further folder nodes; and the growable array of folder nodes.
#pragma once

#include "gallery/model/GalleryNode.h"
#include "platform/files/FilePath.h"

#include <cstddef>

struct CGalleryManifest;
struct CGalleryManifestList;
struct CGalleryFolderArray;

class CGalleryFolder
{
public:
    CGalleryMetadata* metadata = nullptr; // always null
    GalleryNodeKind kind = GalleryNodeKind::Repository;
    CVeltraDirectoryPath path;
    CGalleryManifestList* manifests = nullptr;
    CGalleryFolderArray* subFolders = nullptr;
    CGalleryFolder* parent = nullptr; // not owned

    // A node for the path with an empty collection list and sub-folder array.
    static HRESULT Create(const CVeltraDirectoryPath& path, CGalleryFolder** out);

    // Builds the tree of a repository folder into *out, which must hold null:
    // S_OK, E_INVALIDARG, E_OUTOFMEMORY or the first failure of Initialize
    // (then nothing is kept and *out stays null).
    static HRESULT CreateNode(const CVeltraDirectoryPath& path, CGalleryFolder** out);
    // Fills this node: a folder holding "imsmanifest.xml" becomes one
    // collection; otherwise each sub-folder (names starting with "." and
    // "CVS" left out, symlinks never followed) in path order is a collection
    // of this node when it holds "imsmanifest.xml", else a child node. The
    // first failure to open a collection or build a child ends the build.
    HRESULT Initialize(const CVeltraDirectoryPath& path);
    // Kind 8; deep: a valid sub-folder array and, when there is a parent, a
    // parent of kind 8.
    static bool IsValid(const CGalleryFolder* folder, bool deep);

    // How a collection found below a repository is opened (the manifest node
    // already holds the file's path). Null restores the default: the
    // manifest file is read (CGalleryManifest::Open, no observer, no cache).
    using CollectionOpener = HRESULT (*)(CGalleryManifest* manifest, const CVeltraFilePath& file);
    static void SetCollectionOpener(CollectionOpener opener);

    const CVeltraDirectoryPath& GetPath() const { return path; }
    CGalleryManifestList* GetManifests() const { return manifests; }
    CGalleryFolderArray* GetSubFolders() const { return subFolders; }
    CGalleryFolder* GetParent() const { return parent; }
    // Destroys the two list records, not what they hold.
    void DestroyLists();
    // The whole subtree: sub-folders (recursively) and collections.
    void Clear();
    static void Release(CGalleryFolder** folder);

    CGalleryNode* AsNode() { return reinterpret_cast<CGalleryNode*>(this); }
};

struct CGalleryFolderArray
{
    CGalleryFolder** data;
    size_t capacity;
    size_t count;

    static HRESULT Create(CGalleryFolderArray** out);
    static void Release(CGalleryFolderArray** array);
    HRESULT Init();
    void Uninit();
    void Cleanup() { Uninit(); }

    size_t GetCount() const { return count; }
    CGalleryFolder* GetAt(size_t i) const { return i < count ? data[i] : nullptr; }
    // Capacity grows 16, 64, 256, 4096, 16384, then by 4096.
    HRESULT Add(CGalleryFolder* folder);
    void RemoveAt(size_t i);
    int IndexOf(const CGalleryFolder* folder) const;
    bool Contains(const CGalleryFolder* folder) const { return IndexOf(folder) >= 0; }
    // Exact, case-sensitive path text.
    int IndexOfPath(const CVeltraDirectoryPath& path) const;
    bool ContainsPath(const CVeltraDirectoryPath& path) const { return IndexOfPath(path) >= 0; }
    CGalleryFolder* FindByPath(const CVeltraDirectoryPath& path) const;
    void DeleteAll();
    // A null array is invalid; one without elements must have count 0; deep:
    // every element a valid folder node (deep).
    static bool IsValid(const CGalleryFolderArray* array, bool deep);

    class Iterator : public CGalleryNodeIterator<CGalleryFolder>
    {
    public:
        explicit Iterator(const CGalleryFolderArray* array)
            : CGalleryNodeIterator(array ? array->data : nullptr, array ? array->count : 0)
        {
        }
        bool MoveNext() { return Next(); }
    };
    Iterator CreateIterator() const { return Iterator(this); }
};
