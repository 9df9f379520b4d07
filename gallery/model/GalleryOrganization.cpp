/*
 * Manages organization nodes and the pointer arrays that hold them. Init gives each organization
 * its own string list, activity list and metadata record, while the manifest pointer only refers
 * to its collection. Serialize writes a six-word record followed by the string list, the
 * activities and the metadata, patching each part's stream position into the record; Relocate
 * reads those words back into records in the reader's arena. The array methods loop over their
 * elements with one manifest offset, so an array written under one collection relocates only under
 * that collection's offset.
 */
#include "gallery/model/GalleryOrganization.h"

#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryRecord.h"
#include "gallery/model/GalleryStringList.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"

HRESULT CGalleryOrganization::Create(CGalleryOrganization** out)
{
    // The out pointer must be non-null and still empty, so an existing organization is never
    // overwritten.
    if (!out || *out)
        return E_INVALIDARG;
    CGalleryOrganization* o = new (std::nothrow) CGalleryOrganization();
    if (!o)
        return E_OUTOFMEMORY;
    const HRESULT hr = o->Init();
    if (FAILED(hr))
    {
        // Uninit destroys whichever parts Init created before it failed.
        o->Uninit();
        delete o;
        return hr;
    }
    *out = o;
    return S_OK;
}

void CGalleryOrganization::Destroy(CGalleryOrganization** organization)
{
    // Null or already-cleared pointers are ignored. Teardown uses Uninit, so the activities inside
    // the activity list are left alone.
    if (!organization || !*organization)
        return;
    (*organization)->Uninit();
    // A record lying inside a cache block is not freed; only the caller's pointer is cleared.
    if (!GalleryIsCachedPointer(*organization))
        delete *organization;
    *organization = nullptr;
}

HRESULT CGalleryOrganization::Init()
{
    kind = GalleryNodeKind::Organization;
    readOnly = 0;
    manifest = nullptr;
    // Each part is created only if the previous ones succeeded, and the first failure is returned.
    HRESULT hr = CGalleryActivityList::Create(&activities);
    if (SUCCEEDED(hr))
        hr = CGalleryStringList::Create(&stringList);
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::Create(&metadata);
    return FAILED(hr) ? hr : S_OK;
}

void CGalleryOrganization::Uninit()
{
    CGalleryStringList::Destroy(&stringList);
    CGalleryActivityList::Destroy(&activities);
    CGalleryNode::FreeMetadata(&metadata);
}

void CGalleryOrganization::Cleanup()
{
    CGalleryStringList::Destroy(&stringList);
    // Unlike Uninit, this frees the activities and the metadata contents before their containers.
    if (activities)
        activities->DestroyAll();
    CGalleryActivityList::Destroy(&activities);
    if (metadata)
        metadata->FreeContents();
    CGalleryNode::FreeMetadata(&metadata);
}

bool CGalleryOrganization::IsValid(const CGalleryOrganization* organization, bool deep)
{
    if (!organization || organization->kind != GalleryNodeKind::Organization)
        return false;
    if (!deep)
        return true;
    // A deep check recurses into the activities and the metadata, but the manifest, which this
    // node does not own, is checked shallowly.
    return CGalleryActivityList::IsValid(organization->activities, true) &&
           CGalleryManifest::IsValid(organization->manifest, false) &&
           CGalleryMetadata::IsValid(organization->metadata, true);
}

HRESULT CGalleryOrganization::Serialize(GalleryStream& stream, uint32_t manifestOffset) const
{
    if (!stream || !stringList || !activities || !metadata)
        return E_INVALIDARG;
    const uint32_t start = GalleryStreamTell(stream);
    // Word 0 is the metadata offset, 1 the kind, 2 the string list offset, 3 the read-only flag, 4
    // the manifest offset and 5 the activities offset. The offset words start at zero and are
    // patched below, and the patch calls take byte offsets: word 2 is byte 8, word 4 is byte 16
    // and word 5 is byte 20.
    const uint32_t words[6] = {0, static_cast<uint32_t>(GalleryNodeKind::Organization), 0, readOnly, 0, 0};
    HRESULT hr = S_OK;
    for (uint32_t w : words)
        if (SUCCEEDED(hr))
            hr = GalleryStreamWriteWord(stream, w);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, 8, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = stringList->Serialize(stream);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, 20, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = activities->WriteCache(stream, 0, start);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, 16, manifestOffset);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, 0, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::Serialize(metadata, stream);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CGalleryOrganization::Relocate(GalleryCacheReader& reader, uint32_t offset,
                                       CGalleryManifest* manifest, uint32_t manifestOffset,
                                       CGalleryOrganization** out)
{
    *out = nullptr;
    // 24 bytes cover the six words that Serialize writes.
    HRESULT hr = reader.EnterRecord(offset, 24);
    if (FAILED(hr))
        return hr;
    // Rejects a record of another kind, and one written under a different collection offset.
    if (reader.Word(offset, 1) != static_cast<uint32_t>(GalleryNodeKind::Organization) ||
        reader.Word(offset, 4) != manifestOffset)
        return E_FAIL;
    CGalleryOrganization* o = nullptr;
    hr = reader.New(&o);
    if (FAILED(hr))
        return hr;
    // The parts are assembled in a local copy and copied into the arena record only after all
    // three relocations succeed; on failure out stays null.
    CGalleryOrganization built = {};
    built.kind = GalleryNodeKind::Organization;
    // Only the low byte of word 3 is kept, matching the uint8_t field.
    built.readOnly = static_cast<uint8_t>(reader.Word(offset, 3) & 0xFF);
    built.manifest = manifest;
    hr = CGalleryStringList::Relocate(reader, reader.Word(offset, 2), &built.stringList);
    // The activities get the new record and its offset along with word 5.
    if (SUCCEEDED(hr))
        hr = CGalleryActivityList::Relocate(reader, reader.Word(offset, 5), nullptr, 0, o, offset,
                                            &built.activities);
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::Relocate(reader, reader.Word(offset, 0), &built.metadata);
    if (FAILED(hr))
        return hr;
    if (o)
        *o = built;
    *out = o;
    return S_OK;
}

HRESULT CGalleryOrganizationArray::Create(CGalleryOrganizationArray** out)
{
    return GalleryCreateRecord(out);
}

void CGalleryOrganizationArray::Destroy(CGalleryOrganizationArray** array)
{
    GalleryDestroyRecord(array);
}

HRESULT CGalleryOrganizationArray::Init()
{
    data = nullptr;
    count = 0;
    return S_OK;
}

void CGalleryOrganizationArray::RemoveAll()
{
    // Frees only the pointer table; DeleteAll is what tears the organizations down.
    GalleryFree(&data);
    count = 0;
}

void CGalleryOrganizationArray::DeleteAll()
{
    // Each organization is cleaned up fully and freed unless it lies in a cache block. Its slot is
    // nulled only when the table itself lies outside a cache block.
    for (size_t i = 0; i < count; ++i)
        if (data[i])
        {
            data[i]->Cleanup();
            if (!GalleryIsCachedPointer(data[i]))
                delete data[i];
            if (!GalleryIsCachedPointer(data))
                data[i] = nullptr;
        }
    RemoveAll();
}

HRESULT CGalleryOrganizationArray::Add(CGalleryOrganization* organization)
{
    if (!organization)
        return E_INVALIDARG;
    return GalleryNodeInsertAt(&data, &count, count, organization);
}

HRESULT CGalleryOrganizationArray::AddAll(const CGalleryOrganizationArray* source)
{
    if (!source)
        return E_INVALIDARG;
    return GalleryNodeAddAll(*source, [this](CGalleryOrganization* o) { return Add(o); });
}

HRESULT CGalleryOrganizationArray::RemoveAt(size_t i)
{
    return GalleryNodeRemoveAt(&data, &count, i);
}

int CGalleryOrganizationArray::IndexOf(const CGalleryOrganization* organization) const
{
    return GalleryNodeIndexOf(data, count, organization);
}

int CGalleryOrganizationArray::IndexOfIdentifier(const wchar_t* id) const
{
    return GalleryNodeIndexOfIdentifier(data, count, id);
}

CGalleryOrganization* CGalleryOrganizationArray::FindByIdentifier(const wchar_t* id) const
{
    const int i = IndexOfIdentifier(id);
    // A negative index means no match and gives null.
    return i < 0 ? nullptr : data[i];
}

bool CGalleryOrganizationArray::IsValid(const CGalleryOrganizationArray* array, bool deep)
{
    // A null table is allowed only together with a zero count.
    if (!array || (!array->data && array->count))
        return false;
    if (deep)
        for (size_t i = 0; i < array->count; ++i)
            if (!CGalleryOrganization::IsValid(array->data[i], true))
                return false;
    return true;
}

HRESULT CGalleryOrganizationArray::Serialize(GalleryStream& stream, uint32_t manifestOffset) const
{
    if (!stream)
        return E_INVALIDARG;
    const uint32_t start = GalleryStreamTell(stream);
    // The record is two words: the element table offset, then the count. Word 0 stays zero here
    // and start is passed along with the elements, and Relocate reads that word as the table.
    HRESULT hr = GalleryStreamWriteWord(stream, 0);
    if (SUCCEEDED(hr))
        hr = GalleryStreamWriteWord(stream, static_cast<uint32_t>(count));
    if (SUCCEEDED(hr))
        hr = GalleryStreamWriteElements(stream, start, count,
                                        [&](size_t i) { return data[i]->Serialize(stream, manifestOffset); });
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CGalleryOrganizationArray::Relocate(GalleryCacheReader& reader, uint32_t offset,
                                            CGalleryManifest* manifest, uint32_t manifestOffset,
                                            CGalleryOrganizationArray** out)
{
    *out = nullptr;
    HRESULT hr = reader.EnterRecord(offset, 8);
    if (FAILED(hr))
        return hr;
    const uint32_t table = reader.Word(offset, 0);
    const uint32_t n = reader.Word(offset, 1);
    CGalleryOrganizationArray* array = nullptr;
    hr = reader.New(&array);
    if (FAILED(hr))
        return hr;
    CGalleryOrganization** elements = nullptr;
    // Each table word is relocated as one organization under the same manifest, so each element
    // gets the same kind and manifest-offset check.
    hr = GalleryCacheLoadElements(
        reader, table, n, &elements,
        [&](uint32_t word, CGalleryOrganization** o)
        { return CGalleryOrganization::Relocate(reader, word, manifest, manifestOffset, o); });
    if (FAILED(hr))
        return hr;
    // The array record is filled only after every element has relocated.
    if (array)
    {
        array->data = elements;
        array->count = n;
    }
    *out = array;
    return S_OK;
}
