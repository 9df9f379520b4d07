// A list of wide strings that may or may not own them: an owned string is
// freed when its entry goes, an unowned one is left to its owner.
#pragma once

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "platform/core/WinTypes.h"

#include <cstddef>
#include <cstdint>

struct CGalleryStringListEntry
{
    wchar_t* string;
    uint8_t owned;
};

struct CGalleryStringList
{
    CGalleryStringListEntry* entries;
    size_t count;

    static HRESULT Create(CGalleryStringList** out);
    static void Destroy(CGalleryStringList** list);
    HRESULT Init();
    void Cleanup() { RemoveAll(); }

    size_t GetCount() const { return count; }
    // The nil string past the end.
    const wchar_t* GetAt(size_t index) const;
    // Stores the pointer itself (null: the nil string).
    HRESULT Add(wchar_t* string, bool owned);
    // At or past the end: appends.
    HRESULT InsertAt(size_t index, wchar_t* string, bool owned);
    HRESULT RemoveAt(size_t index);
    void RemoveAll();
    int IndexOf(const wchar_t* text) const;
    bool Contains(const wchar_t* text) const { return IndexOf(text) >= 0; }
    void Sort();
    size_t RemoveDuplicates();
    bool Equals(const CGalleryStringList* other) const;

    HRESULT Serialize(GalleryStream& stream) const;
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryStringList** out);
};

class CGalleryStringListIterator
{
public:
    explicit CGalleryStringListIterator(const CGalleryStringList* list);
    void Reset();
    bool Next();
    const wchar_t* Current() const;

private:
    const CGalleryStringListEntry* m_begin;
    const CGalleryStringListEntry* m_end;
    const CGalleryStringListEntry* m_cursor = nullptr;
    bool m_before = true;
};
