// Cache images of the file and activity nodes and their containers.
//
// Image records (32-bit little-endian words, offsets from the file start):
//   file           16: metadata, 1, owning activity, href string
//   file array     12: element words (0 when empty), count, count
//   activity       24: metadata, kind (2 or 11), parent (0 at the top),
//                      organization, file array, child activity list
//   activity list   8: element words (0 when empty), count
// A loaded back pointer must name the record it was reached from.
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryText.h"

namespace
{
// Writes the words in order and stops at the first failing write, returning its code; words
// written before it stay in the stream.
HRESULT writeWords(GalleryStream& stream, std::initializer_list<uint32_t> words)
{
    for (uint32_t w : words)
    {
        const HRESULT hr = GalleryStreamWriteWord(stream, w);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

// Lays out the 16-byte file record. The metadata and href words start as 0 and are filled in once
// their data has been written after the header. Word 2 records activityOffset, the record of the
// owning activity, which Relocate checks on load.
HRESULT CGalleryFile::WriteCache(GalleryStream& stream, uint32_t activityOffset) const
{
    // A file without metadata writes nothing and fails, since word 0 of the record must name
    // serialized metadata.
    if (!metadata)
        return E_INVALIDARG;
    const uint32_t start = GalleryStreamTell(stream);
    HRESULT hr = writeWords(stream, {0, static_cast<uint32_t>(GalleryNodeKind::File), activityOffset, 0});
    if (SUCCEEDED(hr))
        hr = GalleryStreamWriteString(stream, start, 12, href);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, 0, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::Serialize(metadata, stream);
    // Any success code from the calls, such as S_FALSE, is reported as S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// Rebuilds one file node from the record at offset and links it to activity; *out stays null
// unless every step succeeds.
HRESULT CGalleryFile::Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryActivity* activity,
                               uint32_t activityOffset, CGalleryFile** out)
{
    *out = nullptr;
    HRESULT hr = reader.EnterRecord(offset, 16);
    if (FAILED(hr))
        return hr;
    // The kind word must say File, and the back pointer must equal the offset of the activity
    // record the file was reached from. For a file reached from the activity at 0x40, word 2 must
    // hold 0x40, or the load fails with E_FAIL.
    if (reader.Word(offset, 1) != static_cast<uint32_t>(GalleryNodeKind::File) ||
        reader.Word(offset, 2) != activityOffset)
        return E_FAIL;
    // The node is assembled on the stack and copied into the node from reader.New only after the
    // href and metadata have loaded, so a failure never leaves a half-filled node in *out.
    CGalleryFile built = {};
    built.kind = GalleryNodeKind::File;
    built.activity = activity;
    hr = reader.GetString(reader.Word(offset, 3), &built.href);
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::Relocate(reader, reader.Word(offset, 0), &built.metadata);
    CGalleryFile* file = nullptr;
    if (SUCCEEDED(hr))
        hr = reader.New(&file);
    if (FAILED(hr))
        return hr;
    if (file)
        *file = built;
    *out = file;
    return S_OK;
}

// Writes the 12-byte array header with the count in both words 1 and 2, then each file record
// after it; every file gets activityOffset as its back pointer.
HRESULT CGalleryFileArray::WriteCache(GalleryStream& stream, uint32_t activityOffset) const
{
    const uint32_t start = GalleryStreamTell(stream);
    const uint32_t n = static_cast<uint32_t>(count);
    HRESULT hr = writeWords(stream, {0, n, n});
    if (SUCCEEDED(hr))
        hr = GalleryStreamWriteElements(
            stream, start, count, [&](size_t i) { return data[i]->WriteCache(stream, activityOffset); });
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CGalleryFileArray::Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryActivity* activity,
                                    uint32_t activityOffset, CGalleryFileArray** out)
{
    *out = nullptr;
    HRESULT hr = reader.EnterRecord(offset, 12);
    if (FAILED(hr))
        return hr;
    // Only word 1 is read; word 2 is not consulted, and the capacity is rebuilt from n.
    const uint32_t n = reader.Word(offset, 1);
    CGalleryFile** elements = nullptr;
    hr = GalleryCacheLoadElements(
        reader, reader.Word(offset, 0), n, &elements,
        [&](uint32_t word, CGalleryFile** file)
        { return CGalleryFile::Relocate(reader, word, activity, activityOffset, file); });
    CGalleryFileArray* array = nullptr;
    if (SUCCEEDED(hr))
        hr = reader.New(&array);
    if (FAILED(hr))
        return hr;
    if (array)
        *array = CGalleryFileArray{elements, n, n};
    *out = array;
    return S_OK;
}

// Writes the 24-byte activity record, then its metadata, then its child activity list, then its
// file array. Each part's header word is patched just before that part is written: byte 0 for
// metadata, byte 20 for children, byte 16 for files.
HRESULT CGalleryActivity::WriteCache(GalleryStream& stream, uint32_t parentOffset,
                                     uint32_t organizationOffset) const
{
    // All three parts are required; if any is missing, nothing is written.
    if (!metadata || !files || !children)
        return E_INVALIDARG;
    const uint32_t start = GalleryStreamTell(stream);
    HRESULT hr = writeWords(stream, {0, static_cast<uint32_t>(kind), parentOffset, organizationOffset, 0, 0});
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, 0, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = CGalleryMetadata::Serialize(metadata, stream);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, 20, GalleryStreamTell(stream));
    // Children get this record's start as their parent offset, while the organization offset
    // passes through unchanged, so every activity in the subtree names the same organization
    // record.
    if (SUCCEEDED(hr))
        hr = children->WriteCache(stream, start, organizationOffset);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, 16, GalleryStreamTell(stream));
    // Files get this record's start as their activity back pointer.
    if (SUCCEEDED(hr))
        hr = files->WriteCache(stream, start);
    return FAILED(hr) ? hr : S_OK;
}

// Rebuilds an activity, and recursively its children and files, from the record at offset,
// checking both back pointers against the records it was reached from.
HRESULT CGalleryActivity::Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryActivity* parent,
                                   uint32_t parentOffset, CGalleryOrganization* organization,
                                   uint32_t organizationOffset, CGalleryActivity** out)
{
    *out = nullptr;
    HRESULT hr = reader.EnterRecord(offset, 24);
    if (FAILED(hr))
        return hr;
    const uint32_t kind = reader.Word(offset, 1);
    // Only the two activity kinds are accepted, and words 2 and 3 must equal parentOffset and
    // organizationOffset; a top-level activity is reached with parentOffset 0.
    if ((kind != static_cast<uint32_t>(GalleryNodeKind::Activity) &&
         kind != static_cast<uint32_t>(GalleryNodeKind::UnavailableActivity)) ||
        reader.Word(offset, 2) != parentOffset || reader.Word(offset, 3) != organizationOffset)
        return E_FAIL;
    // The node is allocated before its children and files are loaded so that they can point to it
    // as their parent or activity; it is filled from built only once they all succeed.
    CGalleryActivity* activity = nullptr;
    hr = reader.New(&activity);
    if (FAILED(hr))
        return hr;
    CGalleryActivity built = {};
    built.kind = static_cast<GalleryNodeKind>(kind);
    built.parent = parent;
    built.organization = organization;
    hr = CGalleryMetadata::Relocate(reader, reader.Word(offset, 0), &built.metadata);
    if (SUCCEEDED(hr))
        hr = CGalleryActivityList::Relocate(reader, reader.Word(offset, 5), activity, offset, organization,
                                            organizationOffset, &built.children);
    if (SUCCEEDED(hr))
        hr = CGalleryFileArray::Relocate(reader, reader.Word(offset, 4), activity, offset, &built.files);
    if (FAILED(hr))
        return hr;
    if (activity)
        *activity = built;
    *out = activity;
    return S_OK;
}

// Writes the 8-byte list header (element words and count), then each activity. The list passes the
// parent and organization offsets straight to its elements, so their back pointers name the owning
// activity or organization, not the list.
HRESULT CGalleryActivityList::WriteCache(GalleryStream& stream, uint32_t parentOffset,
                                         uint32_t organizationOffset) const
{
    const uint32_t start = GalleryStreamTell(stream);
    HRESULT hr = writeWords(stream, {0, static_cast<uint32_t>(count)});
    if (SUCCEEDED(hr))
        hr = GalleryStreamWriteElements(
            stream, start, count,
            [&](size_t i) { return data[i]->WriteCache(stream, parentOffset, organizationOffset); });
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CGalleryActivityList::Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryActivity* parent,
                                       uint32_t parentOffset, CGalleryOrganization* organization,
                                       uint32_t organizationOffset, CGalleryActivityList** out)
{
    *out = nullptr;
    HRESULT hr = reader.EnterRecord(offset, 8);
    if (FAILED(hr))
        return hr;
    const uint32_t n = reader.Word(offset, 1);
    CGalleryActivity** elements = nullptr;
    hr = GalleryCacheLoadElements(reader, reader.Word(offset, 0), n, &elements,
                                  [&](uint32_t word, CGalleryActivity** activity)
                                  {
                                      return CGalleryActivity::Relocate(reader, word, parent, parentOffset,
                                                                        organization, organizationOffset,
                                                                        activity);
                                  });
    CGalleryActivityList* list = nullptr;
    if (SUCCEEDED(hr))
        hr = reader.New(&list);
    if (FAILED(hr))
        return hr;
    if (list)
        *list = CGalleryActivityList{elements, n};
    *out = list;
    return S_OK;
}
