// Language-keyed text lists: every title, keyword and language list of the
// gallery, as one buffer of language/text pairs (GalleryPairBuffer.h), so a
// node's texts in all languages cost one allocation and go to and come from
// the binary cache as one block. Languages compare with GalleryMatchLanguage.
#pragma once

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "gallery/model/GalleryPairBuffer.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <cstddef>

struct GalleryLanguageStrings
{
    wchar_t* data;

    static HRESULT Create(GalleryLanguageStrings** out);
    static void Destroy(GalleryLanguageStrings** list);
    HRESULT Init();
    // Frees the buffer (unless cached or nil) and leaves data null.
    void Cleanup();
    // Frees the buffer and points data at the nil string.
    void Clear();
    void Reset() { Clear(); }

    int GetCount() const;
    // -1 or a null buffer: the nil string; past the end: an empty text.
    const wchar_t* GetLanguageAt(int index) const;
    // -1 means 0; a null buffer, an empty list or past the end: the nil string.
    const wchar_t* GetTextAt(int index) const;
    // First pair at level 3, else (minLevel < 3) at level 2, else
    // (minLevel < 2) at level 1; -1 when none.
    int FindIndex(const wchar_t* language, int minLevel) const;
    bool HasLanguage(const wchar_t* language) const;
    // The text to show for a language (null or empty: the gallery's): the
    // best match, else "en", else the first pair whose language has no "-",
    // else pair 0. Never null.
    const wchar_t* Get(const wchar_t* language) const;

    // Adds a pair at the end; E_INVALIDARG for an empty language.
    HRESULT Append(const wchar_t* language, const wchar_t* text);
    // Appends every pair of source; S_FALSE when it has none.
    HRESULT AppendAll(const GalleryLanguageStrings* source);
    // Replaces the text of the first pair of exactly this language, or adds
    // the pair; E_INVALIDARG for an empty language.
    HRESULT Set(const wchar_t* language, const wchar_t* text);
    // Replaces every pair of the language or a more or less specific form of
    // it by the given texts; a replaced generic "zh" or "pt" pair keeps its
    // text for the regional variants (zh-CN/zh-TW, pt-PT/pt-BR).
    void SetText(const wchar_t* language, const wchar_t* text);
    void SetTexts(const wchar_t* language, const CAtlArray<CAtlString>& texts);
    void RemoveAt(int index);
    // Sorts the n indices in place and removes those pairs in one pass.
    void RemoveIndices(int* indices, int n);
    HRESULT ReplaceTextAt(int index, const wchar_t* text);
    void GetLanguages(CAtlArray<CAtlString>& languages) const;
    // Texts of every pair matching the language at level 2 or more.
    void GetTexts(const wchar_t* language, CAtlArray<CAtlString>& texts) const;
    // Splits text at white space, lower-cases each word and appends it under
    // the language; a word already present as a keyword is skipped.
    HRESULT AddKeywords(const wchar_t* language, const wchar_t* text);
    static bool IsValid(const GalleryLanguageStrings* list, bool deep);

    // The 4-byte record at the current position, then its buffer.
    HRESULT WriteCache(GalleryStream& stream) const;
    // Builds a list from the record at offset of a cache image.
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, GalleryLanguageStrings** out);

private:
    bool makeWritable();
};

class GalleryLanguageStringsIterator
{
public:
    explicit GalleryLanguageStringsIterator(const GalleryLanguageStrings* list);
    // An empty language means the gallery's.
    GalleryLanguageStringsIterator(const GalleryLanguageStrings* list, const wchar_t* language, int minLevel);
    void Reset();
    bool Next();
    bool NextMatching();
    const wchar_t* GetLanguage() const;
    const wchar_t* GetText() const;

private:
    GalleryPairBuffer::Cursor m_cursor;
    CAtlString m_language;
    bool m_wanted;
    int m_minLevel;
};
