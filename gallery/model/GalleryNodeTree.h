// The gallery's node tree: a collection (CGalleryManifest) holds
// organizations, an organization holds top-level activities (categories), an
// activity holds child activities and file nodes (one gallery item each).
// Every record starts with the node head (GalleryNode.h). Records are plain
// structs handled by static operations with HRESULT results; back pointers
// are never owned; memory inside a loaded cache block is never freed
// piecewise, and a change to a loaded container copies it out.
#pragma once

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "gallery/model/GalleryNode.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstddef>
#include <cstdint>

struct CGalleryActivity;
struct CGalleryFileArray;
struct CGalleryActivityList;
struct CGalleryOrganization;
struct CGalleryManifest;
struct GalleryCacheBlock;
struct GalleryLanguageStrings;
struct GalleryFileTime;
struct CGalleryOrganizationArray;

// The allowed-operation masks of the nodes.
using GalleryOperationMask = uint32_t;

struct CGalleryFile
{
    CGalleryMetadata* metadata;
    GalleryNodeKind kind;
    CGalleryActivity* activity; // not owned
    wchar_t* href;              // relative to the collection's content folder

    static HRESULT Create(CGalleryFile** out);
    HRESULT Init();
    void Cleanup();
    void CleanupAll();
    static void Destroy(CGalleryFile** file);

    CGalleryActivity* GetActivity() const { return activity; }
    void SetActivity(CGalleryActivity* a) { activity = a; }
    const wchar_t* GetHref() const { return href; }
    HRESULT SetHref(const wchar_t* text);
    CGalleryOrganization* GetOrganization() const;
    CGalleryManifest* GetManifest() const;
    bool IsReadOnly() const;
    // The one place an href becomes a path: the content folder joined with
    // the href. Without a collection, or for an href that is empty, absolute
    // or climbs out with "..", the file "filenotfound.galleryitem" in the
    // application's temp folder.
    void GetFilePath(CVeltraFilePath& out) const;
    GalleryOperationMask GetAllowedOperations() const;
    static bool IsValid(const CGalleryFile* file, bool deep);

    // The 16-byte cache record (metadata, kind, owning activity, href).
    HRESULT WriteCache(GalleryStream& stream, uint32_t activityOffset) const;
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryActivity* activity,
                            uint32_t activityOffset, CGalleryFile** out);
};

// Whether an href stays inside its folder (not empty, not absolute, no ".."
// component with "/" or "\" separators).
bool GalleryIsSafeHref(const wchar_t* href);

struct CGalleryFileArray
{
    CGalleryFile** data;
    size_t count;
    size_t capacity;

    static HRESULT Create(CGalleryFileArray** out);
    HRESULT Init();
    void Cleanup();
    void RemoveAll() { Cleanup(); }
    static void Destroy(CGalleryFileArray** array);
    void DestroyAll();

    size_t GetCount() const { return count; }
    CGalleryFile* GetAt(size_t i) const { return i < count ? data[i] : nullptr; }
    // Capacity grows 16, 64, 256, 4096, 16384, then by 4096.
    HRESULT Add(CGalleryFile* file);
    HRESULT AddAll(const CGalleryFileArray* source);
    HRESULT RemoveAt(size_t i);
    int IndexOf(const CGalleryFile* file) const;
    bool Contains(const CGalleryFile* file) const { return IndexOf(file) >= 0; }
    int FindIndexByIdentifier(const wchar_t* id) const;
    CGalleryFile* FindByIdentifier(const wchar_t* id) const;
    bool ContainsIdentifier(const wchar_t* id) const { return FindIndexByIdentifier(id) >= 0; }
    // By title in the gallery language (empty titles last).
    void SortByTitle();
    static bool IsValid(const CGalleryFileArray* array, bool deep);

    // The 12-byte cache record (elements, count, capacity stored as count).
    HRESULT WriteCache(GalleryStream& stream, uint32_t activityOffset) const;
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryActivity* activity,
                            uint32_t activityOffset, CGalleryFileArray** out);
};

struct CGalleryActivity
{
    CGalleryMetadata* metadata;
    GalleryNodeKind kind;
    CGalleryActivity* parent;           // not owned; null at the top
    CGalleryOrganization* organization; // not owned
    CGalleryFileArray* files;
    CGalleryActivityList* children;

    static HRESULT Create(CGalleryActivity** out);
    HRESULT Init();
    void Cleanup();
    static void Destroy(CGalleryActivity** activity);
    // Every file and child activity with its subtree, then Cleanup.
    void DestroyTree();

    CGalleryActivity* GetParent() const { return parent; }
    void SetParent(CGalleryActivity* a) { parent = a; }
    CGalleryOrganization* GetOrganization() const { return organization; }
    void SetOrganization(CGalleryOrganization* o) { organization = o; }
    void SetOrganizationRecursive(CGalleryOrganization* o);
    CGalleryFileArray* GetFiles() const { return files; }
    CGalleryActivityList* GetChildActivities() const { return children; }
    CGalleryManifest* GetManifest() const;
    bool IsReadOnly() const;
    bool IsEmpty() const;
    GalleryOperationMask GetAllowedOperations() const;
    static bool IsValid(const CGalleryActivity* activity, bool deep);

    // The 24-byte cache record (metadata, kind, parent, organization, files,
    // children).
    HRESULT WriteCache(GalleryStream& stream, uint32_t parentOffset, uint32_t organizationOffset) const;
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryActivity* parent,
                            uint32_t parentOffset, CGalleryOrganization* organization,
                            uint32_t organizationOffset, CGalleryActivity** out);
};

struct CGalleryActivityList
{
    CGalleryActivity** data;
    size_t count;

    static HRESULT Create(CGalleryActivityList** out);
    HRESULT Init();
    void Cleanup();
    void RemoveAll() { Cleanup(); }
    static void Destroy(CGalleryActivityList** list);
    void DestroyAll();

    size_t GetCount() const { return count; }
    CGalleryActivity* GetAt(size_t i) const { return i < count ? data[i] : nullptr; }
    HRESULT Add(CGalleryActivity* activity);
    HRESULT AddAll(const CGalleryActivityList* source);
    // i = 0xFFFFFFFF appends; E_INVALIDARG for null or i > count.
    HRESULT InsertAt(size_t i, CGalleryActivity* activity);
    // Replaces element i and returns the old one; null (nothing changed)
    // for a null activity or i >= count.
    CGalleryActivity* SetAt(size_t i, CGalleryActivity* activity);
    HRESULT RemoveAt(size_t i);
    int IndexOf(const CGalleryActivity* activity) const;
    bool Contains(const CGalleryActivity* activity) const { return IndexOf(activity) >= 0; }
    int FindIndexByIdentifier(const wchar_t* id) const;
    CGalleryActivity* FindByIdentifier(const wchar_t* id) const;
    bool ContainsIdentifier(const wchar_t* id) const { return FindIndexByIdentifier(id) >= 0; }
    static bool IsValid(const CGalleryActivityList* list, bool deep);

    // The 8-byte cache record (elements, count).
    HRESULT WriteCache(GalleryStream& stream, uint32_t parentOffset, uint32_t organizationOffset) const;
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryActivity* parent,
                            uint32_t parentOffset, CGalleryOrganization* organization,
                            uint32_t organizationOffset, CGalleryActivityList** out);
};

class CGalleryFileIterator : public CGalleryNodeIterator<CGalleryFile>
{
public:
    explicit CGalleryFileIterator(const CGalleryFileArray* array)
        : CGalleryNodeIterator(array ? array->data : nullptr, array ? array->count : 0)
    {
    }
};

class CGalleryActivityIterator : public CGalleryNodeIterator<CGalleryActivity>
{
public:
    explicit CGalleryActivityIterator(const CGalleryActivityList* list)
        : CGalleryNodeIterator(list->data, list->count)
    {
    }
};

// A time stamp: seconds since 1970 in an owned 4-byte value.
struct GalleryFileTime
{
    int32_t* value;

    // E_POINTER for a null out; the current time.
    static HRESULT Create(GalleryFileTime** out);
    HRESULT Init();
    void Cleanup();
    static void Destroy(GalleryFileTime** stamp);
    HRESULT Clone(GalleryFileTime** out) const;
    // -1 when b is null or a is earlier, 0 when equal, 1 when a is later.
    static int Compare(const GalleryFileTime* a, const GalleryFileTime* b);
    HRESULT FromFile(const CVeltraFilePath& path);
    void AddSeconds(double seconds);
    HRESULT ApplyToFile(const CVeltraFilePath& path) const;
    void Clear() { value = nullptr; }
    static bool IsValid(const GalleryFileTime* stamp) { return stamp && stamp->value; }
};

#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryOrganization.h"
