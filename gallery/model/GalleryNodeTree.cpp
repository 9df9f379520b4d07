/*
 * Implements the node tree records declared in the header: files, file arrays, activities,
 * activity lists and time stamps. Each record is made through GalleryCreateRecord, has Init set
 * its kind and create the records it owns, and Cleanup release them. DestroyAll and DestroyTree
 * walk down a subtree, freeing every file and child activity before the containers that held them.
 * Before sorting or replacing elements in place, a container whose table still lies in a loaded
 * cache block first reallocates it. The allowed-operation masks depend on the owning organization.
 */
#include "gallery/model/GalleryNodeTree.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeArray.h"
#include "gallery/model/GalleryRecord.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"

#include <cstdlib>
#include <cwchar>
#include <sys/stat.h>
#include <sys/time.h>
#include <utime.h>

namespace
{
// qsort comparator: each argument points at an element of the pointer table, so it is dereferenced
// once to reach the file, and the two titles are ordered by GalleryCompareStrings.
int compareByTitle(const void* a, const void* b)
{
    const CGalleryFile* fa = *static_cast<CGalleryFile* const*>(a);
    const CGalleryFile* fb = *static_cast<CGalleryFile* const*>(b);
    return GalleryCompareStrings(fa->metadata->GetTitles()->Get(nullptr),
                                 fb->metadata->GetTitles()->Get(nullptr));
}
} // namespace

// Fixed steps for the known sizes, then linear growth. For example, 4096 gives 16384, 16384 gives
// 20480, and any size not listed, such as 100, gives 4196.
size_t GalleryNextCapacity(size_t capacity)
{
    switch (capacity)
    {
    case 0:
        return 16;
    case 16:
        return 64;
    case 64:
        return 256;
    case 256:
        return 4096;
    case 4096:
        return 16384;
    default:
        return capacity + 4096;
    }
}

// --- File ----------------------------------------------------------------------

HRESULT CGalleryFile::Create(CGalleryFile** out)
{
    return GalleryCreateRecord(out);
}

// A failure to create the metadata is returned to the caller; kind, activity and href are already
// set by then.
HRESULT CGalleryFile::Init()
{
    kind = GalleryNodeKind::File;
    activity = nullptr;
    href = GalleryNilString;
    return CGalleryMetadata::Create(&metadata);
}

void CGalleryFile::Cleanup()
{
    activity = nullptr;
    GalleryStrFree(&href);
    CGalleryNode::FreeMetadata(&metadata);
}

// FreeContents runs while metadata is still set, because Cleanup frees the metadata record through
// FreeMetadata.
void CGalleryFile::CleanupAll()
{
    if (metadata)
        metadata->FreeContents();
    Cleanup();
}

void CGalleryFile::Destroy(CGalleryFile** file)
{
    GalleryDestroyRecord(file);
}

HRESULT CGalleryFile::SetHref(const wchar_t* text)
{
    return GalleryStrCopy(text, &href);
}

CGalleryOrganization* CGalleryFile::GetOrganization() const
{
    return activity ? activity->organization : nullptr;
}

CGalleryManifest* CGalleryFile::GetManifest() const
{
    return activity ? activity->GetManifest() : nullptr;
}

bool CGalleryFile::IsReadOnly() const
{
    const CGalleryOrganization* o = GetOrganization();
    return o && o->readOnly;
}

// Splits the href at "/" or "\" and rejects a component that is exactly "..". For example,
// "a/../b" fails at its second component, while "a/..b" passes because that component is three
// characters long.
bool GalleryIsSafeHref(const wchar_t* href)
{
    if (GalleryStrIsEmpty(href) || href[0] == L'/' || href[0] == L'\\')
        return false;
    const wchar_t* p = href;
    while (*p)
    {
        const wchar_t* start = p;
        while (*p && *p != L'/' && *p != L'\\')
            ++p;
        if (p - start == 2 && start[0] == L'.' && start[1] == L'.')
            return false;
        if (*p)
            ++p;
    }
    return true;
}

// Both a missing manifest (no activity or no organization) and an href rejected by
// GalleryIsSafeHref fall through to the fixed temp-folder file.
void CGalleryFile::GetFilePath(CVeltraFilePath& out) const
{
    const CGalleryManifest* manifest = GetManifest();
    if (manifest && GalleryIsSafeHref(href))
    {
        CVeltraDirectoryPath folder;
        manifest->GetContentDirectory(folder);
        out = CVeltraFilePath(folder, CAtlString(href));
        return;
    }
    out = CVeltraFilePath(CVeltraDirectoryPath::GetPagoraTempDirectory(), L"filenotfound.galleryitem");
}

GalleryOperationMask CGalleryFile::GetAllowedOperations() const
{
    const CGalleryOrganization* o = GetOrganization();
    // The base mask depends only on whether the organization is My Content; any writable or
    // missing organization adds 0x6122. For example, a writable My Content file gets 0x712B, and a
    // file with no organization gets 0x732B.
    GalleryOperationMask mask = (o && o == CGallery::GetMyContentOrganization()) ? 0x1009 : 0x1209;
    if (!o || !o->readOnly)
        mask |= 0x6122;
    return mask;
}

// A shallow check looks only at the kind. A deep check also requires an href, deeply valid
// metadata and an owning record of kind Activity, but it does not validate that activity's
// subtree.
bool CGalleryFile::IsValid(const CGalleryFile* file, bool deep)
{
    if (!file || file->kind != GalleryNodeKind::File)
        return false;
    if (!deep)
        return true;
    return file->href && CGalleryMetadata::IsValid(file->metadata, true) && file->activity &&
           file->activity->kind == GalleryNodeKind::Activity;
}

// --- File array ----------------------------------------------------------------

HRESULT CGalleryFileArray::Create(CGalleryFileArray** out)
{
    return GalleryCreateRecord(out);
}

HRESULT CGalleryFileArray::Init()
{
    data = nullptr;
    count = capacity = 0;
    return S_OK;
}

void CGalleryFileArray::Cleanup()
{
    GalleryFree(&data);
    count = capacity = 0;
}

void CGalleryFileArray::Destroy(CGalleryFileArray** array)
{
    GalleryDestroyRecord(array);
}

// Null slots are skipped; each file's metadata contents are freed before the record, and Cleanup
// then frees the pointer table itself.
void CGalleryFileArray::DestroyAll()
{
    for (size_t i = 0; i < count; ++i)
        if (data[i])
        {
            data[i]->CleanupAll();
            CGalleryFile::Destroy(&data[i]);
        }
    Cleanup();
}

HRESULT CGalleryFileArray::Add(CGalleryFile* file)
{
    if (!file)
        return E_INVALIDARG;
    return GalleryNodeAppendGrowing(&data, &count, &capacity, file);
}

HRESULT CGalleryFileArray::AddAll(const CGalleryFileArray* source)
{
    if (!source)
        return E_FAIL;
    return GalleryNodeAddAll(*source, [this](CGalleryFile* f) { return Add(f); });
}

// Reading the cache state before the removal matters: GalleryNodeRemoveAt may replace data, and
// afterwards the old state can no longer be told apart.
HRESULT CGalleryFileArray::RemoveAt(size_t i)
{
    // A table copied out of a cache block holds exactly the old count.
    const size_t before = count;
    const bool cached = data && GalleryIsCachedPointer(data);
    const HRESULT hr = GalleryNodeRemoveAt(&data, &count, i);
    // For example, removing one entry from a cached table of 5 leaves count 4 and capacity 5. A
    // table that becomes null resets capacity to 0.
    if (!data)
        capacity = 0;
    else if (cached && !GalleryIsCachedPointer(data))
        capacity = before;
    return hr;
}

int CGalleryFileArray::IndexOf(const CGalleryFile* file) const
{
    return GalleryNodeIndexOf(data, count, file);
}

int CGalleryFileArray::FindIndexByIdentifier(const wchar_t* id) const
{
    return GalleryNodeIndexOfIdentifier(data, count, id);
}

CGalleryFile* CGalleryFileArray::FindByIdentifier(const wchar_t* id) const
{
    const int i = FindIndexByIdentifier(id);
    return i < 0 ? nullptr : data[i];
}

// qsort writes in place, so a table still inside a cache block is first reallocated to count
// slots. If that fails, the array is left unsorted and no error is reported.
void CGalleryFileArray::SortByTitle()
{
    if (count == 0)
        return;
    if (GalleryIsCachedPointer(data) && FAILED(GalleryRealloc(count, count, &data)))
        return;
    // A cached array's capacity may be below count, so it is raised to describe the new heap
    // table.
    if (capacity < count)
        capacity = count;
    qsort(data, count, sizeof(CGalleryFile*), compareByTitle);
}

// A null table is accepted only with a count of zero.
bool CGalleryFileArray::IsValid(const CGalleryFileArray* array, bool deep)
{
    if (!array || (!array->data && array->count))
        return false;
    if (deep)
        for (size_t i = 0; i < array->count; ++i)
            if (!CGalleryFile::IsValid(array->data[i], true))
                return false;
    return true;
}

// --- Activity ------------------------------------------------------------------

HRESULT CGalleryActivity::Create(CGalleryActivity** out)
{
    return GalleryCreateRecord(out);
}

// The metadata, the file array and the child list are created in that order, stopping at the first
// failure. Any success code is normalised to S_OK.
HRESULT CGalleryActivity::Init()
{
    kind = GalleryNodeKind::Activity;
    parent = nullptr;
    organization = nullptr;
    files = nullptr;
    children = nullptr;
    HRESULT hr = CGalleryMetadata::Create(&metadata);
    if (SUCCEEDED(hr))
        hr = CGalleryFileArray::Create(&files);
    if (SUCCEEDED(hr))
        hr = CGalleryActivityList::Create(&children);
    return FAILED(hr) ? hr : S_OK;
}

void CGalleryActivity::Cleanup()
{
    parent = nullptr;
    organization = nullptr;
    CGalleryActivityList::Destroy(&children);
    CGalleryFileArray::Destroy(&files);
    CGalleryNode::FreeMetadata(&metadata);
}

void CGalleryActivity::Destroy(CGalleryActivity** activity)
{
    GalleryDestroyRecord(activity);
}

// Recursion happens through children->DestroyAll, which calls DestroyTree on each child. The
// contents are emptied here, and Cleanup then destroys the now-empty file array and child list
// records.
void CGalleryActivity::DestroyTree()
{
    if (metadata)
        metadata->FreeContents();
    if (files)
        files->DestroyAll();
    if (children)
        children->DestroyAll();
    Cleanup();
}

// Every activity in a subtree stores its own organization pointer, and a deep IsValid requires a
// child's organization to equal its parent's, so moving a subtree must reset all of them.
void CGalleryActivity::SetOrganizationRecursive(CGalleryOrganization* o)
{
    organization = o;
    if (children)
        for (size_t i = 0; i < children->count; ++i)
            children->data[i]->SetOrganizationRecursive(o);
}

CGalleryManifest* CGalleryActivity::GetManifest() const
{
    return organization ? organization->manifest : nullptr;
}

bool CGalleryActivity::IsReadOnly() const
{
    return organization && organization->readOnly;
}

// Recursive: the activity counts as empty when no file exists anywhere below it. Child activities
// without files do not make it non-empty.
bool CGalleryActivity::IsEmpty() const
{
    if (files && files->count > 0)
        return false;
    if (children)
        for (size_t i = 0; i < children->count; ++i)
            if (!children->data[i]->IsEmpty())
                return false;
    return true;
}

GalleryOperationMask CGalleryActivity::GetAllowedOperations() const
{
    // The top-level My Content check comes before the read-only check, so such an activity gets
    // 0x3644 even in a read-only organization.
    if (organization && organization == CGallery::GetMyContentOrganization() && !parent)
        return 0x3644;
    if (IsReadOnly())
        return 0x1240;
    return 0x774E;
}

// Only a top-level activity must point at a record of kind Organization. A child only has to share
// its parent's organization pointer.
bool CGalleryActivity::IsValid(const CGalleryActivity* activity, bool deep)
{
    if (!activity || activity->kind != GalleryNodeKind::Activity)
        return false;
    if (!deep)
        return true;
    if (!CGalleryActivityList::IsValid(activity->children, true) ||
        !CGalleryFileArray::IsValid(activity->files, true) ||
        !CGalleryMetadata::IsValid(activity->metadata, true))
        return false;
    if (activity->parent)
        return activity->parent->organization == activity->organization;
    return activity->organization && activity->organization->kind == GalleryNodeKind::Organization;
}

// --- Activity list -------------------------------------------------------------

HRESULT CGalleryActivityList::Create(CGalleryActivityList** out)
{
    return GalleryCreateRecord(out);
}

HRESULT CGalleryActivityList::Init()
{
    data = nullptr;
    count = 0;
    return S_OK;
}

void CGalleryActivityList::Cleanup()
{
    GalleryFree(&data);
    count = 0;
}

void CGalleryActivityList::Destroy(CGalleryActivityList** list)
{
    GalleryDestroyRecord(list);
}

void CGalleryActivityList::DestroyAll()
{
    for (size_t i = 0; i < count; ++i)
        if (data[i])
        {
            data[i]->DestroyTree();
            CGalleryActivity::Destroy(&data[i]);
        }
    Cleanup();
}

HRESULT CGalleryActivityList::Add(CGalleryActivity* activity)
{
    // Appends by passing the 0xFFFFFFFF sentinel, which InsertAt maps to count.
    return InsertAt(0xFFFFFFFF, activity);
}

HRESULT CGalleryActivityList::AddAll(const CGalleryActivityList* source)
{
    if (!source)
        return E_INVALIDARG;
    return GalleryNodeAddAll(*source, [this](CGalleryActivity* a) { return Add(a); });
}

HRESULT CGalleryActivityList::InsertAt(size_t i, CGalleryActivity* activity)
{
    if (!activity)
        return E_INVALIDARG;
    if (i == 0xFFFFFFFF)
        i = count;
    if (i > count)
        return E_INVALIDARG;
    return GalleryNodeInsertAt(&data, &count, i, activity);
}

// A cached table is copied to the heap before the write, and a failed copy returns null with
// nothing changed. The returned old activity is no longer referenced by the list.
CGalleryActivity* CGalleryActivityList::SetAt(size_t i, CGalleryActivity* activity)
{
    if (!activity || i >= count)
        return nullptr;
    if (GalleryIsCachedPointer(data) && FAILED(GalleryRealloc(count, count, &data)))
        return nullptr;
    CGalleryActivity* old = data[i];
    data[i] = activity;
    return old;
}

// Unlike the file array, this list keeps no capacity, so nothing needs to be fixed up after the
// removal.
HRESULT CGalleryActivityList::RemoveAt(size_t i)
{
    return GalleryNodeRemoveAt(&data, &count, i);
}

int CGalleryActivityList::IndexOf(const CGalleryActivity* activity) const
{
    return GalleryNodeIndexOf(data, count, activity);
}

int CGalleryActivityList::FindIndexByIdentifier(const wchar_t* id) const
{
    return GalleryNodeIndexOfIdentifier(data, count, id);
}

CGalleryActivity* CGalleryActivityList::FindByIdentifier(const wchar_t* id) const
{
    const int i = FindIndexByIdentifier(id);
    return i < 0 ? nullptr : data[i];
}

bool CGalleryActivityList::IsValid(const CGalleryActivityList* list, bool deep)
{
    if (!list || (!list->data && list->count))
        return false;
    if (deep)
        for (size_t i = 0; i < list->count; ++i)
            if (!CGalleryActivity::IsValid(list->data[i], true))
                return false;
    return true;
}

// --- Time stamp ----------------------------------------------------------------

HRESULT GalleryFileTime::Create(GalleryFileTime** out)
{
    if (!out)
        return E_POINTER;
    return GalleryCreateRecord(out);
}

// The current time is stored truncated to 32 bits.
HRESULT GalleryFileTime::Init()
{
    value = nullptr;
    const HRESULT hr = GalleryAlloc(1, &value);
    if (FAILED(hr))
        return hr;
    *value = static_cast<int32_t>(time(nullptr));
    return S_OK;
}

void GalleryFileTime::Cleanup()
{
    GalleryFree(&value);
}

void GalleryFileTime::Destroy(GalleryFileTime** stamp)
{
    GalleryDestroyRecord(stamp);
}

// Create already stores the current time. The clone therefore keeps that time when this stamp has
// no value.
HRESULT GalleryFileTime::Clone(GalleryFileTime** out) const
{
    const HRESULT hr = Create(out);
    if (FAILED(hr))
        return hr;
    if (value && (*out)->value)
        *(*out)->value = *value;
    return S_OK;
}

// b is checked first, so two invalid stamps also give -1. For example, values 100 and 200 give -1,
// while 200 and 200 give 0.
int GalleryFileTime::Compare(const GalleryFileTime* a, const GalleryFileTime* b)
{
    if (!IsValid(b))
        return -1;
    if (!IsValid(a))
        return -1;
    if (*a->value < *b->value)
        return -1;
    return *a->value == *b->value ? 0 : 1;
}

// The path is passed to stat in its narrow form, and the modification time is truncated to 32
// bits. A stamp without a value fails without calling stat.
HRESULT GalleryFileTime::FromFile(const CVeltraFilePath& path)
{
    struct stat st;
    if (!value || stat(path.GetStringA().GetString(), &st) != 0)
        return E_FAIL;
    *value = static_cast<int32_t>(st.st_mtime);
    return S_OK;
}

void GalleryFileTime::AddSeconds(double seconds)
{
    if (value)
        *value = static_cast<int32_t>(*value + static_cast<int64_t>(seconds));
}

// Sets both the access and the modification time to the stored second, with zero microseconds.
HRESULT GalleryFileTime::ApplyToFile(const CVeltraFilePath& path) const
{
    if (!value)
        return E_FAIL;
    struct timeval times[2] = {{*value, 0}, {*value, 0}};
    return utimes(path.GetStringA().GetString(), times) == 0 ? S_OK : E_FAIL;
}
