/*
 * Stores a key-to-text table as one wide-character buffer handled by GalleryPairBuffer: key, text,
 * next key, and so on, ended by an empty key. Lookups walk the buffer from the start. Additions
 * always append through GalleryPairBuffer, and removal goes through RemoveAt. Set is built from
 * those two, so a key that is set again moves to the end. A buffer that points into a cache image
 * is copied before RemoveAt changes it. Serialize and Relocate carry the buffer to and from a
 * cache image.
 */
#include "gallery/model/GalleryKeyedStrings.h"

#include "gallery/model/GalleryPairBuffer.h"
#include "gallery/model/GalleryRecord.h"
#include "gallery/model/GalleryText.h"

#include <cwchar>
#include <new>

HRESULT GalleryKeyedStrings::Create(GalleryKeyedStrings** out)
{
    return GalleryCreateRecord(out);
}

void GalleryKeyedStrings::Destroy(GalleryKeyedStrings** table)
{
    GalleryDestroyRecord(table);
}

HRESULT GalleryKeyedStrings::Init()
{
    data = GalleryNilString;
    return S_OK;
}

void GalleryKeyedStrings::Cleanup()
{
    GalleryStrFree(&data);
}

HRESULT GalleryKeyedStrings::Clear()
{
    // Frees the buffer, then starts again from the nil string as a fresh record does.
    Cleanup();
    return Init();
}

int GalleryKeyedStrings::GetCount() const
{
    return static_cast<int>(GalleryPairBuffer::Count(data));
}

const wchar_t* GalleryKeyedStrings::GetKeyAt(int index) const
{
    if (index == -1 || !data)
        return GalleryNilString;
    return GalleryPairBuffer::KeyAt(data, static_cast<size_t>(index));
}

const wchar_t* GalleryKeyedStrings::GetValueAt(int index) const
{
    // Index -1 reads the first entry, unlike GetKeyAt, which answers the nil string for -1.
    if (index == -1)
        index = 0;
    if (index < 0 || index >= GetCount())
        return GalleryNilString;
    return GalleryPairBuffer::TextOf(GalleryPairBuffer::KeyAt(data, static_cast<size_t>(index)));
}

int GalleryKeyedStrings::IndexOf(const wchar_t* key) const
{
    if (GalleryStrIsEmpty(key) || GalleryStrIsEmpty(data))
        return -1;
    int index = 0;
    // Each step skips the key, then the text and its terminator, and stops at the empty key.
    // Example: "unix", "9.5", "macos", "9.5", "" gives IndexOf("macos") = 1.
    for (const wchar_t* p = data; *p; ++index)
    {
        if (wcscmp(p, key) == 0)
            return index;
        p = GalleryPairBuffer::TextOf(p);
        p += wcslen(p) + 1;
    }
    return -1;
}

const wchar_t* GalleryKeyedStrings::Get(const wchar_t* key) const
{
    const int index = IndexOf(key);
    // A missing or empty key gives the nil string, never null.
    return index < 0 ? GalleryNilString : GetValueAt(index);
}

bool GalleryKeyedStrings::Contains(const wchar_t* key) const
{
    return key && IndexOf(key) >= 0;
}

HRESULT GalleryKeyedStrings::Add(const wchar_t* key, const wchar_t* value)
{
    return GalleryPairBuffer::Append(&data, key, value);
}

HRESULT GalleryKeyedStrings::Set(const wchar_t* key, const CAtlString& value)
{
    if (GalleryStrIsEmpty(key))
        return E_INVALIDARG;
    // Copy first: the value may point into this table's buffer.
    const CAtlString keep(value);
    const int index = IndexOf(key);
    if (index >= 0)
    {
        // Add first so that a failure leaves the table as it was.
        const CAtlString keyCopy(key);
        HRESULT hr = Add(keyCopy, keep);
        if (FAILED(hr))
            return hr;
        // The new pair was appended after every existing one, so index still names the old entry.
        RemoveAt(index);
        return hr;
    }
    return Add(key, keep);
}

void GalleryKeyedStrings::RemoveAt(int index)
{
    if (index < 0 || GalleryStrIsEmpty(data) || index >= GetCount())
        return;
    if (GalleryIsCachedPointer(data))
    {
        // A buffer inside a cache image is never written: copy it out first.
        wchar_t* copy = nullptr;
        const size_t used = GalleryPairBuffer::UsedLength(data);
        if (FAILED(GalleryAlloc(used, &copy)))
            return;
        wmemcpy(copy, data, used);
        // From here on data is a private copy. The cache image stays as it was.
        data = copy;
    }
    GalleryPairBuffer::RemoveAt(data, static_cast<size_t>(index));
}

HRESULT GalleryKeyedStrings::AddAll(const GalleryKeyedStrings* source)
{
    if (!source)
        return E_INVALIDARG;
    return GalleryPairBuffer::AppendAll(&data, source->data);
}

HRESULT GalleryKeyedStrings::Parse(const wchar_t* text, const wchar_t* delimiters)
{
    CAtlArray<CAtlString> parts;
    GallerySplitString(text, parts, delimiters);
    if (parts.GetCount() < 2)
        return S_FALSE;
    // Parts a, b, c, d give the pairs a→b and c→d. A failed Add stops the loop, and the pairs
    // already added stay.
    for (size_t i = 1; i < parts.GetCount(); i += 2)
    {
        const HRESULT hr = Add(parts[i - 1], parts[i]);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void GalleryKeyedStrings::GetKeys(CAtlArray<CAtlString>& keys) const
{
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        keys.Add(GetKeyAt(i));
}

bool GalleryKeyedStrings::IsValid(const GalleryKeyedStrings* table, bool /*deep*/)
{
    // deep is ignored. The check is only for a table whose buffer pointer is set.
    return table != nullptr && table->data != nullptr;
}

HRESULT GalleryKeyedStrings::Serialize(GalleryStream& stream) const
{
    return GalleryPairBuffer::WriteCache(stream, data);
}

HRESULT GalleryKeyedStrings::Relocate(GalleryCacheReader& reader, uint32_t offset, GalleryKeyedStrings** out)
{
    return GalleryPairBuffer::LoadRecord(reader, offset, out);
}

// A null table gives a cursor over a null buffer.
GalleryKeyedStringsIterator::GalleryKeyedStringsIterator(const GalleryKeyedStrings* table)
    : m_cursor(table ? table->data : nullptr)
{
}

void GalleryKeyedStringsIterator::Reset()
{
    m_cursor.Reset();
}

bool GalleryKeyedStringsIterator::Next()
{
    return m_cursor.Next();
}

const wchar_t* GalleryKeyedStringsIterator::GetKey() const
{
    return m_cursor.Key();
}

const wchar_t* GalleryKeyedStringsIterator::GetValue() const
{
    return m_cursor.Text();
}
