/*
 * Keeps a growable array of string entries, each flagged as owned or not; only owned strings are
 * freed on removal. Entries may lie inside a cache image, so Sort and RemoveAt first copy them out
 * with makeWritable. Serialize writes a two-word record, then a table with a string offset and an
 * owned flag for each entry, then the strings; Relocate reads that layout back into the reader's
 * arena. The iterator walks the entries between begin and end pointers taken at construction.
 */
#include "gallery/model/GalleryStringList.h"

#include "gallery/model/GalleryRecord.h"
#include "gallery/model/GalleryStrings.h"
#include "gallery/model/GalleryText.h"

#include <cstdlib>
#include <cwchar>

namespace
{
int compareEntries(const void* a, const void* b)
{
    return GalleryCompareStrings(static_cast<const CGalleryStringListEntry*>(a)->string,
                                 static_cast<const CGalleryStringListEntry*>(b)->string);
}

// Entries inside a cache image are copied out before they change.
HRESULT makeWritable(CGalleryStringList& list)
{
    if (!list.entries || !GalleryIsCachedPointer(list.entries))
        return S_OK;
    // Reallocating to the same count moves the entries into a fresh block.
    return GalleryRealloc(list.count, list.count, &list.entries);
}

void freeEntry(CGalleryStringListEntry& entry)
{
    if (entry.owned)
        GalleryStrFree(&entry.string);
}
} // namespace

HRESULT CGalleryStringList::Create(CGalleryStringList** out)
{
    return GalleryCreateRecord(out);
}

void CGalleryStringList::Destroy(CGalleryStringList** list)
{
    GalleryDestroyRecord(list);
}

HRESULT CGalleryStringList::Init()
{
    entries = nullptr;
    count = 0;
    return S_OK;
}

const wchar_t* CGalleryStringList::GetAt(size_t index) const
{
    return index < count ? entries[index].string : GalleryNilString;
}

HRESULT CGalleryStringList::Add(wchar_t* string, bool owned)
{
    return InsertAt(count, string, owned);
}

HRESULT CGalleryStringList::InsertAt(size_t index, wchar_t* string, bool owned)
{
    // An index past the end is clamped, so InsertAt then appends.
    if (index > count)
        index = count;
    const HRESULT hr = GalleryRealloc(count, count + 1, &entries);
    if (FAILED(hr))
        return hr;
    // Shifts the tail up one slot, working from the new last slot down to index.
    for (size_t i = count; i > index; --i)
        entries[i] = entries[i - 1];
    entries[index].string = string ? string : GalleryNilString;
    entries[index].owned = owned ? 1 : 0;
    ++count;
    return S_OK;
}

HRESULT CGalleryStringList::RemoveAt(size_t index)
{
    // An out-of-range index returns S_FALSE and changes nothing.
    if (index >= count)
        return S_FALSE;
    const HRESULT hr = makeWritable(*this);
    if (FAILED(hr))
        return hr;
    // The string is freed before its slot is removed, and only if it is owned.
    freeEntry(entries[index]);
    return GalleryArrayRemoveAt(index, &count, sizeof(CGalleryStringListEntry),
                                reinterpret_cast<void**>(&entries));
}

void CGalleryStringList::RemoveAll()
{
    for (size_t i = 0; i < count; ++i)
        if (entries[i].owned)
        {
            // A local copy of the pointer is freed, since the whole entry array is freed next.
            wchar_t* s = entries[i].string;
            GalleryStrFree(&s);
        }
    GalleryFree(&entries);
    count = 0;
}

int CGalleryStringList::IndexOf(const wchar_t* text) const
{
    if (!text)
        text = L"";
    // Matches exactly with wcscmp, whereas Sort, RemoveDuplicates and Equals use
    // GalleryCompareStrings.
    for (size_t i = 0; i < count; ++i)
        if (wcscmp(entries[i].string, text) == 0)
            return static_cast<int>(i);
    return -1;
}

void CGalleryStringList::Sort()
{
    if (count == 0 || FAILED(makeWritable(*this)))
        return;
    qsort(entries, count, sizeof(CGalleryStringListEntry), compareEntries);
}

size_t CGalleryStringList::RemoveDuplicates()
{
    for (size_t i = 0; i < count; ++i)
        for (size_t j = count; j-- > i + 1;)
            if (GalleryCompareStrings(entries[i].string, entries[j].string) == 0)
                RemoveAt(j);
    return count;
}

bool CGalleryStringList::Equals(const CGalleryStringList* other) const
{
    if (!other || other->count != count)
        return false;
    // Order matters, so the same strings in another order are not equal.
    for (size_t i = 0; i < count; ++i)
        if (GalleryCompareStrings(entries[i].string, other->entries[i].string) != 0)
            return false;
    return true;
}

HRESULT CGalleryStringList::Serialize(GalleryStream& stream) const
{
    const uint32_t start = GalleryStreamTell(stream);
    HRESULT hr = GalleryStreamWriteWord(stream, 0);
    if (SUCCEEDED(hr))
        hr = GalleryStreamWriteWord(stream, static_cast<uint32_t>(count));
    // An empty list ends here with its table word left at zero, which Relocate requires for a zero
    // count.
    if (FAILED(hr) || count == 0)
        return FAILED(hr) ? hr : S_OK;
    const uint32_t table = GalleryStreamTell(stream);
    hr = GalleryStreamPatchWord(stream, start, 0, table);
    // Each entry gets two words: a string offset starting at zero, then the owned flag.
    for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i)
    {
        hr = GalleryStreamWriteWord(stream, 0);
        if (SUCCEEDED(hr))
            hr = GalleryStreamWriteWord(stream, entries[i].owned ? 1u : 0u);
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < count; ++i)
        hr = GalleryStreamWriteString(stream, table, static_cast<uint32_t>(8 * i), entries[i].string);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CGalleryStringList::Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryStringList** out)
{
    *out = nullptr;
    HRESULT hr = reader.EnterRecord(offset, 8);
    if (FAILED(hr))
        return hr;
    const uint32_t table = reader.Word(offset, 0);
    const uint32_t n = reader.Word(offset, 1);
    CGalleryStringList* list = nullptr;
    hr = reader.New(&list);
    if (FAILED(hr))
        return hr;
    // A zero count needs a zero table word and gives an empty list.
    if (n == 0)
    {
        if (table != 0)
            return E_FAIL;
        *out = list;
        return S_OK;
    }
    // The table must hold n runs of 8 bytes before its words are read.
    hr = reader.CheckRun(table, n, 8);
    if (SUCCEEDED(hr))
        hr = reader.EnterRecord(table, n * 8);
    if (FAILED(hr))
        return hr;
    CGalleryStringListEntry* entries = nullptr;
    hr = reader.New(&entries, n);
    if (FAILED(hr))
        return hr;
    for (uint32_t i = 0; i < n; ++i)
    {
        wchar_t* string = nullptr;
        hr = reader.GetString(reader.Word(table, 2 * i), &string);
        if (FAILED(hr))
            return hr;
        if (entries)
        {
            entries[i].string = string;
            // Only the low byte of the owned flag is kept.
            entries[i].owned = static_cast<uint8_t>(reader.Word(table, 2 * i + 1) & 0xFF);
        }
    }
    if (list)
    {
        list->entries = entries;
        list->count = n;
    }
    *out = list;
    return S_OK;
}

// m_end stays null when there are no entries, so Next fails on its first call.
CGalleryStringListIterator::CGalleryStringListIterator(const CGalleryStringList* list)
    : m_begin(list ? list->entries : nullptr),
      m_end(list && list->entries ? list->entries + list->count : nullptr)
{
}

void CGalleryStringListIterator::Reset()
{
    m_cursor = nullptr;
    m_before = true;
}

bool CGalleryStringListIterator::Next()
{
    if (m_before)
    {
        m_before = false;
        m_cursor = m_begin;
    }
    else if (m_cursor)
        ++m_cursor;
    // Past the end the cursor is nulled, so later calls stay false without advancing.
    if (!m_cursor || m_cursor >= m_end)
    {
        m_cursor = nullptr;
        return false;
    }
    return true;
}

const wchar_t* CGalleryStringListIterator::Current() const
{
    // The nil string is returned when the cursor is out of range, including before the first Next.
    return m_cursor && m_cursor >= m_begin && m_cursor < m_end ? m_cursor->string : GalleryNilString;
}
