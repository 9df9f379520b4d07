// A small key-to-text table in one buffer of pairs (GalleryPairBuffer.h):
// the version requirements of the metadata, keyed by platform
// ("ms-windows", "macos", "unix"). Text form: "ms-windows:9.5;unix:9.5".
// Keys compare exactly; the first entry with a key wins; order is
// insertion order. A table may live inside a loaded cache block, and its
// buffer is then copied out on its first change.
#pragma once

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "gallery/model/GalleryPairBuffer.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

struct GalleryKeyedStrings
{
    wchar_t* data;

    static HRESULT Create(GalleryKeyedStrings** out);
    static void Destroy(GalleryKeyedStrings** table);
    HRESULT Init();
    void Cleanup();
    HRESULT Clear();

    int GetCount() const;
    // Index -1 or a null buffer: the nil string; index >= count: the empty
    // text at the table's end.
    const wchar_t* GetKeyAt(int index) const;
    // Index -1 means 0; out of range or empty: the nil string.
    const wchar_t* GetValueAt(int index) const;
    int IndexOf(const wchar_t* key) const;
    const wchar_t* Get(const wchar_t* key) const;
    bool Contains(const wchar_t* key) const;
    // E_INVALIDARG for an empty key; a null value is stored empty.
    HRESULT Add(const wchar_t* key, const wchar_t* value);
    // Removes the first entry with key, then adds key and value at the end.
    HRESULT Set(const wchar_t* key, const CAtlString& value);
    // Nothing for -1, a null buffer or an index past the end.
    void RemoveAt(int index);
    // S_FALSE for an empty source.
    HRESULT AddAll(const GalleryKeyedStrings* source);
    // Adds the parts of text split at delimiters as key/value pairs; S_FALSE
    // (nothing added) for fewer than two parts; an odd last part is ignored.
    HRESULT Parse(const wchar_t* text, const wchar_t* delimiters);
    void GetKeys(CAtlArray<CAtlString>& keys) const;
    static bool IsValid(const GalleryKeyedStrings* table, bool deep);

    // The 4-byte record at the current position, then its buffer.
    HRESULT Serialize(GalleryStream& stream) const;
    // Builds a table from the record at offset of a cache image.
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, GalleryKeyedStrings** out);
};

class GalleryKeyedStringsIterator
{
public:
    explicit GalleryKeyedStringsIterator(const GalleryKeyedStrings* table);
    void Reset();
    bool Next();
    const wchar_t* GetKey() const;
    const wchar_t* GetValue() const;

private:
    GalleryPairBuffer::Cursor m_cursor;
};
