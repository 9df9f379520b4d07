/*
 * Keeps texts per language tag in one pair buffer (GalleryPairBuffer) and picks among them with
 * the match levels of GalleryMatchLanguage. FindIndex drives the lookups: the first exact match
 * (level 3) wins, otherwise the first level-2 or level-1 match that minLevel allows. Get adds
 * fallbacks to the gallery language, "en", the first untagged language and the first entry. Edits
 * either rebuild the buffer (ReplaceTextAt) or remove pairs in place. A buffer inside a cache
 * image is copied out first by makeWritable.
 */
#include "gallery/model/GalleryLanguageStrings.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryPairBuffer.h"
#include "gallery/model/GalleryRecord.h"
#include "gallery/model/GalleryText.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <new>

namespace
{
const wchar_t* nextPair(const wchar_t* key)
{
    return GalleryPairBuffer::AfterPair(key);
}
} // namespace

HRESULT GalleryLanguageStrings::Create(GalleryLanguageStrings** out)
{
    return GalleryCreateRecord(out);
}

void GalleryLanguageStrings::Destroy(GalleryLanguageStrings** list)
{
    GalleryDestroyRecord(list);
}

HRESULT GalleryLanguageStrings::Init()
{
    data = GalleryNilString;
    return S_OK;
}

void GalleryLanguageStrings::Cleanup()
{
    GalleryFree(&data);
}

void GalleryLanguageStrings::Clear()
{
    GalleryStrFree(&data);
}

int GalleryLanguageStrings::GetCount() const
{
    return static_cast<int>(GalleryPairBuffer::Count(data));
}

const wchar_t* GalleryLanguageStrings::GetLanguageAt(int index) const
{
    if (index == -1 || !data)
        return GalleryNilString;
    if (index < 0)
        return GalleryNilString;
    return GalleryPairBuffer::KeyAt(data, static_cast<size_t>(index));
}

const wchar_t* GalleryLanguageStrings::GetTextAt(int index) const
{
    if (index == -1)
        index = 0;
    if (!data || index < 0 || index >= GetCount())
        return GalleryNilString;
    return GalleryPairBuffer::TextOf(GalleryPairBuffer::KeyAt(data, static_cast<size_t>(index)));
}

int GalleryLanguageStrings::FindIndex(const wchar_t* language, int minLevel) const
{
    if (GalleryStrIsEmpty(language) || GalleryStrIsEmpty(data))
        return -1;
    // best[level] holds the first index seen at each match level, so earlier entries win within a
    // level.
    int best[4] = {-1, -1, -1, -1};
    int index = 0;
    for (const wchar_t* p = data; *p; p = nextPair(p), ++index)
    {
        const int level = GalleryMatchLanguage(language, p);
        if (level > 0 && best[level] < 0)
            best[level] = index;
        if (level == 3)
            return index;
    }
    // minLevel sets the weakest level accepted. Example: a level-1 match at 0 and a level-2 match
    // at 2, with no exact match, give 2 for minLevel 1 or 2, and -1 for minLevel 3.
    if (minLevel < 3 && best[2] >= 0)
        return best[2];
    if (minLevel < 2 && best[1] >= 0)
        return best[1];
    return -1;
}

bool GalleryLanguageStrings::HasLanguage(const wchar_t* language) const
{
    return language && FindIndex(language, 1) >= 0;
}

const wchar_t* GalleryLanguageStrings::Get(const wchar_t* language) const
{
    if (!language || !*language)
        language = CGallery::GetLanguage();
    // The lookup order is the requested language (the gallery's when empty), then "en", then the
    // first language without a "-", then the first entry. An empty list ends with the nil string.
    int index = FindIndex(language, 1);
    if (index < 0)
        index = FindIndex(L"en", 1);
    if (index < 0 && !GalleryStrIsEmpty(data))
        for (const wchar_t* p = data; *p; p = nextPair(p))
            if (!wcschr(p, L'-'))
                return GalleryPairBuffer::TextOf(p);
    return GetTextAt(index < 0 ? 0 : index);
}

HRESULT GalleryLanguageStrings::Append(const wchar_t* language, const wchar_t* text)
{
    return GalleryPairBuffer::Append(&data, language, text);
}

HRESULT GalleryLanguageStrings::AppendAll(const GalleryLanguageStrings* source)
{
    if (!source)
        return E_INVALIDARG;
    return GalleryPairBuffer::AppendAll(&data, source->data);
}

// Here the language must match exactly. An existing entry has its text replaced in place;
// otherwise the pair is appended.
HRESULT GalleryLanguageStrings::Set(const wchar_t* language, const wchar_t* text)
{
    if (GalleryStrIsEmpty(language))
        return E_INVALIDARG;
    int index = 0;
    if (!GalleryStrIsEmpty(data))
        for (const wchar_t* p = data; *p; p = nextPair(p), ++index)
            if (wcscmp(p, language) == 0)
                return ReplaceTextAt(index, text);
    return Append(language, text);
}

void GalleryLanguageStrings::SetText(const wchar_t* language, const wchar_t* text)
{
    CAtlArray<CAtlString> texts;
    texts.Add(CAtlString(text ? text : L""));
    SetTexts(language, texts);
}

// Removes every entry matching the language at level 2 or better, then appends each text under the
// language, in order.
void GalleryLanguageStrings::SetTexts(const wchar_t* language, const CAtlArray<CAtlString>& texts)
{
    const CAtlString wanted(language ? language : L"");
    for (;;)
    {
        const int index = FindIndex(wanted, 2);
        if (index < 0)
            break;
        const CAtlString found(GetLanguageAt(index));
        const CAtlString text(GetTextAt(index));
        // Before a "zh" or "pt" entry is removed, its text is copied to both regional tags, so
        // those languages keep it.
        if (found.CompareNoCase(L"zh") == 0)
        {
            Append(L"zh-CN", text);
            Append(L"zh-TW", text);
        }
        else if (found.CompareNoCase(L"pt") == 0)
        {
            Append(L"pt-PT", text);
            Append(L"pt-BR", text);
        }
        const int before = GetCount();
        RemoveAt(index);
        if (GetCount() == before)
            break; // could not remove: stop rather than loop
    }
    for (size_t i = 0; i < texts.GetCount(); ++i)
        Append(wanted, texts[i]);
}

// Returns false for an empty buffer or a failed allocation, and RemoveAt then changes nothing.
bool GalleryLanguageStrings::makeWritable()
{
    if (GalleryStrIsEmpty(data))
        return false;
    if (!GalleryIsCachedPointer(data))
        return true;
    const size_t used = GalleryPairBuffer::UsedLength(data);
    wchar_t* copy = nullptr;
    if (FAILED(GalleryAlloc(used, &copy)))
        return false;
    wmemcpy(copy, data, used);
    data = copy;
    return true;
}

void GalleryLanguageStrings::RemoveAt(int index)
{
    if (index < 0 || !data || index >= GetCount() || !makeWritable())
        return;
    GalleryPairBuffer::RemoveAt(data, static_cast<size_t>(index));
}

void GalleryLanguageStrings::RemoveIndices(int* indices, int n)
{
    if (!indices || n <= 0)
        return;
    // The caller's array is sorted in place, and a duplicate index is removed only once. Example:
    // {2,0,2} becomes {0,2,2}, removes 2 and then 0.
    std::sort(indices, indices + n);
    // From the highest index down, so earlier indices stay valid.
    for (int i = n - 1; i >= 0; --i)
        if (i == n - 1 || indices[i] != indices[i + 1])
            RemoveAt(indices[i]);
}

HRESULT GalleryLanguageStrings::ReplaceTextAt(int index, const wchar_t* text)
{
    if (index < 0 || index >= GetCount())
        return E_INVALIDARG;
    // The whole buffer is rebuilt with the one text swapped. The old one is freed only after every
    // append succeeded, so a failure leaves the list as it was.
    wchar_t* fresh = GalleryNilString;
    for (int i = 0; i < GetCount(); ++i)
    {
        const HRESULT hr =
            GalleryPairBuffer::Append(&fresh, GetLanguageAt(i), i == index ? text : GetTextAt(i));
        if (FAILED(hr))
        {
            GalleryStrFree(&fresh);
            return hr;
        }
    }
    GalleryFree(&data);
    data = fresh;
    return S_OK;
}

void GalleryLanguageStrings::GetLanguages(CAtlArray<CAtlString>& languages) const
{
    const int count = GetCount();
    for (int i = 0; i < count; ++i)
        languages.Add(GetLanguageAt(i));
}

void GalleryLanguageStrings::GetTexts(const wchar_t* language, CAtlArray<CAtlString>& texts) const
{
    if (GalleryStrIsEmpty(data))
        return;
    // Collects the texts of every entry that matches the language at level 2 or better, in buffer
    // order.
    for (const wchar_t* p = data; *p; p = nextPair(p))
        if (GalleryMatchLanguage(language, p) >= 2)
            texts.Add(GalleryPairBuffer::TextOf(p));
}

HRESULT GalleryLanguageStrings::AddKeywords(const wchar_t* language, const wchar_t* text)
{
    CAtlArray<CAtlString> words;
    GallerySplitString(text, words);
    for (size_t i = 0; i < words.GetCount(); ++i)
    {
        // Words are stored lowercased. A word already present as a text under any language is
        // skipped, and that includes words appended earlier in this same call.
        CAtlString word = words[i];
        word.MakeLower();
        bool present = false;
        if (!GalleryStrIsEmpty(data))
            for (const wchar_t* p = data; *p && !present; p = nextPair(p))
                present = wcscmp(GalleryPairBuffer::TextOf(p), word) == 0;
        if (present)
            continue;
        const HRESULT hr = Append(language, word);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

bool GalleryLanguageStrings::IsValid(const GalleryLanguageStrings* list, bool /*deep*/)
{
    return list != nullptr && list->data != nullptr;
}

HRESULT GalleryLanguageStrings::WriteCache(GalleryStream& stream) const
{
    return GalleryPairBuffer::WriteCache(stream, data);
}

HRESULT GalleryLanguageStrings::Relocate(GalleryCacheReader& reader, uint32_t offset,
                                         GalleryLanguageStrings** out)
{
    return GalleryPairBuffer::LoadRecord(reader, offset, out);
}

GalleryLanguageStringsIterator::GalleryLanguageStringsIterator(const GalleryLanguageStrings* list)
    : m_cursor(list ? list->data : nullptr), m_wanted(false), m_minLevel(0)
{
}

GalleryLanguageStringsIterator::GalleryLanguageStringsIterator(const GalleryLanguageStrings* list,
                                                               const wchar_t* language, int minLevel)
    : m_cursor(list ? list->data : nullptr),
      m_language(GalleryStrIsEmpty(language) ? CGallery::GetLanguage() : language), m_wanted(true),
      m_minLevel(minLevel)
{
}

void GalleryLanguageStringsIterator::Reset()
{
    m_cursor.Reset();
}

bool GalleryLanguageStringsIterator::Next()
{
    return m_cursor.Next();
}

bool GalleryLanguageStringsIterator::NextMatching()
{
    // With the first constructor every pair matches. Next, unlike this, ignores the language
    // filter.
    while (m_cursor.Next())
        if (!m_wanted || GalleryMatchLanguage(m_language, m_cursor.Key()) >= m_minLevel)
            return true;
    return false;
}

const wchar_t* GalleryLanguageStringsIterator::GetLanguage() const
{
    return m_cursor.Key();
}

const wchar_t* GalleryLanguageStringsIterator::GetText() const
{
    return m_cursor.Text();
}
