// An IMS organization of a collection (kind-3 node) and the array of
// organizations a collection owns.
#pragma once

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "gallery/model/GalleryNode.h"
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>

struct CGalleryActivityList;
struct CGalleryManifest;
struct CGalleryStringList;

struct CGalleryOrganization
{
    CGalleryMetadata* metadata;
    GalleryNodeKind kind;
    CGalleryStringList* stringList;
    uint8_t readOnly;
    uint8_t reserved[3];
    CGalleryManifest* manifest; // not owned
    CGalleryActivityList* activities;

    static HRESULT Create(CGalleryOrganization** out);
    static void Destroy(CGalleryOrganization** organization);
    HRESULT Init();
    // Destroys the string list, the activity array record (not its
    // activities) and the metadata record.
    void Uninit();
    // The full teardown of the contents: every activity with its subtree.
    void Cleanup();

    bool IsReadOnly() const { return readOnly != 0; }
    void SetReadOnly(bool value) { readOnly = value ? 1 : 0; }
    CGalleryManifest* GetManifest() const { return manifest; }
    void SetManifest(CGalleryManifest* m) { manifest = m; }
    CGalleryActivityList* GetActivities() const { return activities; }
    CGalleryStringList* GetStringList() const { return stringList; }
    static bool IsValid(const CGalleryOrganization* organization, bool deep);

    // The 24-byte cache record, then the string list, the activities and the
    // metadata.
    HRESULT Serialize(GalleryStream& stream, uint32_t manifestOffset) const;
    // The manifest back pointer is set to the given collection.
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryManifest* manifest,
                            uint32_t manifestOffset, CGalleryOrganization** out);
};

struct CGalleryOrganizationArray
{
    CGalleryOrganization** data;
    size_t count;

    static HRESULT Create(CGalleryOrganizationArray** out);
    static void Destroy(CGalleryOrganizationArray** array);
    HRESULT Init();
    void Uninit() { RemoveAll(); }
    void Cleanup() { RemoveAll(); }
    void RemoveAll();
    // Every organization cleaned up and freed (unless cached), then emptied.
    void DeleteAll();

    size_t GetCount() const { return count; }
    CGalleryOrganization* GetAt(size_t i) const { return i < count ? data[i] : nullptr; }
    HRESULT Add(CGalleryOrganization* organization);
    HRESULT AddAll(const CGalleryOrganizationArray* source);
    HRESULT RemoveAt(size_t i);
    int IndexOf(const CGalleryOrganization* organization) const;
    bool Contains(const CGalleryOrganization* organization) const { return IndexOf(organization) >= 0; }
    int IndexOfIdentifier(const wchar_t* id) const;
    bool ContainsIdentifier(const wchar_t* id) const { return IndexOfIdentifier(id) >= 0; }
    CGalleryOrganization* FindByIdentifier(const wchar_t* id) const;
    static bool IsValid(const CGalleryOrganizationArray* array, bool deep);

    HRESULT Serialize(GalleryStream& stream, uint32_t manifestOffset) const;
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryManifest* manifest,
                            uint32_t manifestOffset, CGalleryOrganizationArray** out);
};

class CGalleryOrganizationIterator : public CGalleryNodeIterator<CGalleryOrganization>
{
public:
    explicit CGalleryOrganizationIterator(const CGalleryOrganizationArray* array)
        : CGalleryNodeIterator(array ? array->data : nullptr, array ? array->count : 0)
    {
    }
};
