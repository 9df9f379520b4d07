/*
 * Walks and edits buffers of NUL-separated key and text pairs, each step skipping two strings with
 * wcslen. Count, UsedLength and KeyAt scan from the start. Append builds a new, larger buffer, and
 * RemoveAt shifts the tail in place. Cursor steps through the pairs, and WriteCache and Load move
 * a buffer to and from the cache.
 */
#include "gallery/model/GalleryPairBuffer.h"

#include "gallery/model/GalleryText.h"

#include <cwchar>
#include <string>

namespace GalleryPairBuffer
{

size_t Count(const wchar_t* buffer)
{
    if (GalleryStrIsEmpty(buffer))
        return 0;
    size_t count = 0;
    // For the pairs en/Hi and fr/Salut the loop runs twice and stops on the closing NUL.
    for (const wchar_t* p = buffer; *p; ++count)
    {
        p += wcslen(p) + 1;
        p += wcslen(p) + 1;
    }
    return count;
}

size_t UsedLength(const wchar_t* buffer)
{
    if (GalleryStrIsEmpty(buffer))
        return 1;
    const wchar_t* p = buffer;
    while (*p)
    {
        p += wcslen(p) + 1;
        p += wcslen(p) + 1;
    }
    // For that buffer p stops at index 15, giving 16, since the closing NUL is counted.
    return static_cast<size_t>(p - buffer) + 1;
}

const wchar_t* KeyAt(const wchar_t* buffer, size_t index)
{
    if (GalleryStrIsEmpty(buffer))
        return GalleryNilString;
    const wchar_t* p = buffer;
    for (size_t i = 0; *p && i < index; ++i)
    {
        p += wcslen(p) + 1;
        p += wcslen(p) + 1;
    }
    return p;
}

const wchar_t* TextOf(const wchar_t* key)
{
    return key + wcslen(key) + 1;
}

const wchar_t* AfterPair(const wchar_t* key)
{
    const wchar_t* text = TextOf(key);
    return text + wcslen(text) + 1;
}

bool Cursor::Next()
{
    if (m_beforeStart)
    {
        m_beforeStart = false;
        // The first call lands on the first pair, or ends at once for an empty buffer.
        m_cursor = GalleryStrIsEmpty(m_start) ? nullptr : m_start;
        return m_cursor != nullptr;
    }
    if (!m_cursor)
        return false;
    const wchar_t* next = AfterPair(m_cursor);
    // An empty key after a pair is the closing NUL, which ends the walk.
    m_cursor = *next ? next : nullptr;
    return m_cursor != nullptr;
}

const wchar_t* Cursor::Key() const
{
    return m_cursor ? m_cursor : GalleryNilString;
}

const wchar_t* Cursor::Text() const
{
    return m_cursor ? TextOf(m_cursor) : GalleryNilString;
}

HRESULT Append(wchar_t** buffer, const wchar_t* key, const wchar_t* text)
{
    if (!buffer || GalleryStrIsEmpty(key))
        return E_INVALIDARG;
    if (!text)
        text = L"";
    const bool empty = GalleryStrIsEmpty(*buffer);
    const size_t used = UsedLength(*buffer);
    const size_t keyLength = wcslen(key);
    const size_t textLength = wcslen(text);
    wchar_t* fresh = nullptr;
    // The key reuses the slot of the old closing NUL, so the 2 extra characters hold the two new
    // terminators plus the new closing NUL. With used 16, key de and text Hallo this is 16 + 2 + 5
    // + 2 = 25, and the key starts at index 15. Only the characters are copied; the terminator
    // positions are not written here.
    const HRESULT hr = GalleryAlloc(used + keyLength + textLength + 2, &fresh);
    if (FAILED(hr))
        return hr;
    // An empty buffer has used 1 and nothing to copy, so the key starts at index 0.
    if (!empty)
        wmemcpy(fresh, *buffer, used);
    wchar_t* at = fresh + used - 1;
    wmemcpy(at, key, keyLength);
    wmemcpy(at + keyLength + 1, text, textLength);
    GalleryFree(buffer);
    *buffer = fresh;
    return S_OK;
}

HRESULT AppendAll(wchar_t** buffer, const wchar_t* source)
{
    // Returns S_FALSE and leaves *buffer untouched when source has no pairs.
    if (Count(source) == 0)
        return S_FALSE;
    // A copy first: appending replaces the buffer the source may be.
    const std::wstring copy(source, UsedLength(source));
    // The copy includes the closing NUL, so the loop ends there even after Append has replaced
    // *buffer.
    for (const wchar_t* p = copy.c_str(); *p; p = AfterPair(p))
    {
        const HRESULT hr = Append(buffer, p, TextOf(p));
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

void RemoveAt(wchar_t* buffer, size_t index)
{
    if (GalleryStrIsEmpty(buffer) || index >= Count(buffer))
        return;
    wchar_t* pair = const_cast<wchar_t*>(KeyAt(buffer, index));
    const wchar_t* next = TextOf(pair);
    next += wcslen(next) + 1;
    const wchar_t* end = buffer + UsedLength(buffer);
    // The move includes the closing NUL. Removing pair 0 of the 16-character example moves 10
    // characters from index 6 to index 0.
    wmemmove(pair, next, static_cast<size_t>(end - next));
}

HRESULT WriteCache(GalleryStream& stream, const wchar_t* buffer)
{
    const uint32_t record = GalleryStreamTell(stream);
    HRESULT hr = GalleryStreamWriteWord(stream, 0);
    if (FAILED(hr))
        return hr;
    // The record word points just past itself, where the characters follow.
    hr = GalleryStreamPatchWord(stream, record, 0, GalleryStreamTell(stream));
    if (FAILED(hr))
        return hr;
    // An empty buffer is written as one zero word.
    if (GalleryStrIsEmpty(buffer))
        return GalleryStreamWriteWord(stream, 0);
    return GalleryStreamWriteChars(stream, buffer, static_cast<uint32_t>(UsedLength(buffer)));
}

HRESULT Load(GalleryCacheReader& reader, uint32_t offset, wchar_t** data)
{
    HRESULT hr = reader.EnterRecord(offset, 4);
    if (FAILED(hr))
        return hr;
    return reader.GetPairList(reader.Word(offset, 0), data);
}

} // namespace GalleryPairBuffer
