/*
 * Manages a content node's metadata record: its seven heap strings, title and keyword language
 * tables, minimum and maximum version tables, and a 32-bit creation time. Create and Init allocate
 * the four sub-records, the setters copy strings in, and Cleanup or FreeMetadata release
 * everything. Serialize writes a 48-byte record of word slots into a cache stream and patches each
 * slot with the position of its data. Relocate reads that layout back through a
 * GalleryCacheReader. The file also has language-visibility and version-requirement filters, plus
 * local time formatting and parsing.
 */
#include "gallery/model/GalleryMetadata.h"

#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryNode.h"
#include "gallery/model/GalleryRecord.h"
#include "gallery/model/GalleryText.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace
{
// Field positions in the cache record.
enum : uint32_t
{
    // Byte offsets of the twelve 32-bit words of the cache record, so the last word ends at 48,
    // which is kCacheRecordSize; Relocate divides each offset by 4 to get a word index.
    kIdentifier = 0,
    kVersion = 4,
    kSortOverride = 8,
    kFormat = 12,
    kTitles = 16,
    kKeywords = 20,
    kCreationTime = 24,
    kOriginalId = 28,
    kShowIn = 32,
    kHideIn = 36,
    kMinimum = 40,
    kMaximum = 44,
};

// Splits a ";"-separated tag list and reports whether any tag matches the language at level 2 or
// more; an empty list yields no tags and so false.
bool anyTagMatches(const wchar_t* list, const wchar_t* language)
{
    CAtlArray<CAtlString> tags;
    GallerySplitString(list, tags, L";");
    for (size_t i = 0; i < tags.GetCount(); ++i)
        if (GalleryMatchLanguage(tags[i], language) > 1)
            return true;
    return false;
}
} // namespace

HRESULT CGalleryMetadata::Create(CGalleryMetadata** out)
{
    return GalleryCreateRecord(out);
}

HRESULT CGalleryMetadata::Init()
{
    // Every field gets a value before the first allocation, so a failure part way leaves no field
    // unset; the sub-records created before that failure stay attached.
    identifier = version = sortOverride = format = GalleryNilString;
    originalId = showInLanguages = hideInLanguages = GalleryNilString;
    titles = keywords = nullptr;
    minimumVersions = maximumVersions = nullptr;
    creationTime = 0;
    HRESULT hr = GalleryKeyedStrings::Create(&minimumVersions);
    if (SUCCEEDED(hr))
        hr = GalleryKeyedStrings::Create(&maximumVersions);
    if (SUCCEEDED(hr))
        hr = GalleryLanguageStrings::Create(&titles);
    if (SUCCEEDED(hr))
        hr = GalleryLanguageStrings::Create(&keywords);
    // Any success code from the creators, S_FALSE included, is returned as S_OK; the same mapping
    // ends CopyTo and Serialize.
    return FAILED(hr) ? hr : S_OK;
}

void CGalleryMetadata::Cleanup()
{
    for (wchar_t** field :
         {&identifier, &version, &sortOverride, &format, &originalId, &showInLanguages, &hideInLanguages})
        GalleryStrFree(field);
    GalleryKeyedStrings::Destroy(&minimumVersions);
    GalleryKeyedStrings::Destroy(&maximumVersions);
    GalleryLanguageStrings::Destroy(&titles);
    GalleryLanguageStrings::Destroy(&keywords);
}

void CGalleryMetadata::FreeContents()
{
    // Empties the sub-records' contents before Cleanup destroys the sub-records themselves; the
    // null checks let a partly initialized record pass through.
    if (titles)
        titles->Clear();
    if (keywords)
        keywords->Clear();
    if (minimumVersions)
        minimumVersions->Cleanup();
    if (maximumVersions)
        maximumVersions->Cleanup();
    Cleanup();
}

void CGalleryNode::FreeMetadata(CGalleryNode* node)
{
    if (node)
        FreeMetadata(&node->metadata);
}

void CGalleryNode::FreeMetadata(CGalleryMetadata** record)
{
    if (!record || !*record)
        return;
    (*record)->Cleanup();
    // A record inside a loaded cache block belongs to the block, so it is cleaned up but not
    // deleted; the field is cleared either way.
    if (!GalleryIsCachedPointer(*record))
        delete *record;
    *record = nullptr;
}

HRESULT CGalleryMetadata::SetIdentifier(const wchar_t* text)
{
    return GalleryStrCopy(text, &identifier);
}

HRESULT CGalleryMetadata::SetVersion(const wchar_t* text)
{
    return GalleryStrCopy(text, &version);
}

HRESULT CGalleryMetadata::SetSortOverride(const wchar_t* text)
{
    return GalleryStrCopy(text, &sortOverride);
}

HRESULT CGalleryMetadata::SetFormat(const wchar_t* text)
{
    return GalleryStrCopy(text, &format);
}

CGalleryMetadata* CGalleryMetadata::SetCreationTime(time_t time)
{
    // Only 32 bits are kept, matching the single creation-time word of the cache record; the
    // method returns this so calls can be chained.
    creationTime = static_cast<int32_t>(time);
    return this;
}

HRESULT CGalleryMetadata::SetOriginalId(const wchar_t* text)
{
    return GalleryStrCopy(text, &originalId);
}

HRESULT CGalleryMetadata::SetShowInLanguages(const wchar_t* text)
{
    return GalleryStrCopy(text, &showInLanguages);
}

HRESULT CGalleryMetadata::SetHideInLanguages(const wchar_t* text)
{
    return GalleryStrCopy(text, &hideInLanguages);
}

HRESULT CGalleryMetadata::CopyTo(const CGalleryMetadata* source, CGalleryMetadata* target)
{
    // The target's four sub-records must already exist, since they are filled rather than created
    // here; the source's are read without being checked first.
    if (!target || !source || !target->titles || !target->keywords || !target->minimumVersions ||
        !target->maximumVersions)
        return E_INVALIDARG;
    // Copying a record onto itself would clear its titles and keywords before appending them back,
    // so that case returns at once.
    if (source == target)
        return S_OK;
    // Titles and keywords are replaced, while the requirement tables further down only gain
    // entries, so keys the target already holds stay in it.
    target->keywords->Clear();
    target->titles->Clear();
    HRESULT hr = target->keywords->AppendAll(source->keywords);
    if (SUCCEEDED(hr))
        hr = target->titles->AppendAll(source->titles);
    if (SUCCEEDED(hr))
        hr = target->SetSortOverride(source->sortOverride);
    if (SUCCEEDED(hr))
        hr = target->SetVersion(source->version);
    if (SUCCEEDED(hr))
        hr = target->SetFormat(source->format);
    if (SUCCEEDED(hr))
        hr = target->SetIdentifier(source->identifier);
    if (FAILED(hr))
        return hr;
    target->creationTime = source->creationTime;
    // When the source has no original identifier, the copy records the source's own identifier as
    // its origin.
    hr = target->SetOriginalId(GalleryStrIsEmpty(source->originalId) ? source->identifier
                                                                     : source->originalId);
    if (SUCCEEDED(hr))
        hr = target->SetShowInLanguages(source->showInLanguages);
    if (SUCCEEDED(hr))
        hr = target->SetHideInLanguages(source->hideInLanguages);
    if (SUCCEEDED(hr) && source->minimumVersions)
        for (int i = 0; SUCCEEDED(hr) && i < source->minimumVersions->GetCount(); ++i)
            hr = target->minimumVersions->Add(source->minimumVersions->GetKeyAt(i),
                                              source->minimumVersions->GetValueAt(i));
    if (SUCCEEDED(hr) && source->maximumVersions)
        for (int i = 0; SUCCEEDED(hr) && i < source->maximumVersions->GetCount(); ++i)
            hr = target->maximumVersions->Add(source->maximumVersions->GetKeyAt(i),
                                              source->maximumVersions->GetValueAt(i));
    return FAILED(hr) ? hr : S_OK;
}

bool CGalleryMetadata::IsValid(const CGalleryMetadata* record, bool deep)
{
    // A creation time with every bit set makes the record invalid even in the shallow check.
    if (!record || record->creationTime == static_cast<int32_t>(0xFFFFFFFF))
        return false;
    if (!deep)
        return true;
    // The deep check requires all seven strings to be non-null, then asks each sub-record to
    // validate itself.
    for (const wchar_t* s : {record->identifier, record->version, record->sortOverride, record->format,
                             record->originalId, record->showInLanguages, record->hideInLanguages})
        if (!s)
            return false;
    return GalleryKeyedStrings::IsValid(record->minimumVersions, deep) &&
           GalleryKeyedStrings::IsValid(record->maximumVersions, deep) &&
           GalleryLanguageStrings::IsValid(record->titles, deep) &&
           GalleryLanguageStrings::IsValid(record->keywords, deep);
}

HRESULT CGalleryMetadata::Serialize(const CGalleryMetadata* record, GalleryStream& stream)
{
    if (!record || !stream)
        return E_INVALIDARG;
    if (!record->titles || !record->keywords || !record->minimumVersions || !record->maximumVersions)
        return E_INVALIDARG;
    const uint32_t start = GalleryStreamTell(stream);
    // The record's words in one write: all 0 but the creation time.
    uint8_t words[kCacheRecordSize] = {};
    // The creation time is stored little-endian in bytes 24 to 27, so 258 is written as 2, 1, 0,
    // 0; every other word starts at 0 and is patched later.
    const uint32_t created = static_cast<uint32_t>(record->creationTime);
    for (uint32_t i = 0; i < 4; ++i)
        words[kCreationTime + i] = static_cast<uint8_t>(created >> (8 * i));
    HRESULT hr = GalleryStreamWrite(stream, words, kCacheRecordSize);
    const struct
    {
        uint32_t position;
        const wchar_t* text;
    } strings[] = {{kIdentifier, record->identifier},     {kVersion, record->version},
                   {kSortOverride, record->sortOverride}, {kFormat, record->format},
                   {kOriginalId, record->originalId},     {kShowIn, record->showInLanguages},
                   {kHideIn, record->hideInLanguages}};
    // Each string is written after the record, and its offset is patched into its slot relative to
    // start; the first failure skips the rest.
    for (const auto& s : strings)
        if (SUCCEEDED(hr))
            hr = GalleryStreamWriteString(stream, start, s.position, s.text);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, kMaximum, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = record->maximumVersions->Serialize(stream);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, kMinimum, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = record->minimumVersions->Serialize(stream);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, kTitles, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = record->titles->WriteCache(stream);
    if (SUCCEEDED(hr))
        hr = GalleryStreamPatchWord(stream, start, kKeywords, GalleryStreamTell(stream));
    if (SUCCEEDED(hr))
        hr = record->keywords->WriteCache(stream);
    return FAILED(hr) ? hr : S_OK;
}

HRESULT CGalleryMetadata::Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryMetadata** out)
{
    *out = nullptr;
    // Confirms that a full 48-byte record lies at offset before any of its words are read.
    HRESULT hr = reader.EnterRecord(offset, kCacheRecordSize);
    if (FAILED(hr))
        return hr;
    // The record is assembled in a local first, so on any failure nothing is allocated from the
    // reader and out stays null.
    CGalleryMetadata built = {};
    wchar_t** const strings[] = {&built.identifier,     &built.version,    &built.sortOverride,
                                 &built.format,         &built.originalId, &built.showInLanguages,
                                 &built.hideInLanguages};
    const uint32_t positions[] = {kIdentifier, kVersion, kSortOverride, kFormat,
                                  kOriginalId, kShowIn,  kHideIn};
    for (int i = 0; i < 7; ++i)
    {
        // Dividing a byte offset by 4 gives the word index; for example, kShowIn at 32 reads word
        // 8.
        hr = reader.GetString(reader.Word(offset, positions[i] / 4), strings[i]);
        if (FAILED(hr))
            return hr;
    }
    built.creationTime = static_cast<int32_t>(reader.Word(offset, kCreationTime / 4));
    hr = GalleryLanguageStrings::Relocate(reader, reader.Word(offset, kTitles / 4), &built.titles);
    if (SUCCEEDED(hr))
        hr = GalleryLanguageStrings::Relocate(reader, reader.Word(offset, kKeywords / 4), &built.keywords);
    if (SUCCEEDED(hr))
        hr = GalleryKeyedStrings::Relocate(reader, reader.Word(offset, kMaximum / 4), &built.maximumVersions);
    if (SUCCEEDED(hr))
        hr = GalleryKeyedStrings::Relocate(reader, reader.Word(offset, kMinimum / 4), &built.minimumVersions);
    if (FAILED(hr))
        return hr;
    CGalleryMetadata* record = nullptr;
    hr = reader.New(&record);
    if (FAILED(hr))
        return hr;
    // Copies the built fields into the record the reader allocated; out receives that record,
    // which may be null.
    if (record)
        *record = built;
    *out = record;
    return S_OK;
}

bool GalleryIsShownInLanguage(const CGalleryMetadata* record, const wchar_t* language)
{
    // A node without a record is shown in every language.
    if (!record)
        return true;
    if (GalleryStrIsEmpty(language))
        language = CGallery::GetLanguage();
    // A hide-in match wins over any show-in match, so a language listed in both lists is hidden.
    if (!GalleryStrIsEmpty(record->hideInLanguages) && anyTagMatches(record->hideInLanguages, language))
        return false;
    // An empty show-in list means the node is shown in every language that is not hidden.
    if (GalleryStrIsEmpty(record->showInLanguages))
        return true;
    return anyTagMatches(record->showInLanguages, language);
}

bool GalleryMeetsVersionRequirements(const CGalleryMetadata* record)
{
    if (!record)
        return true;
    const GalleryKeyedStrings* product = CGallery::GetComponentVersions();
    const struct
    {
        const GalleryKeyedStrings* table;
        // Minimum entries fail when the product's version compares as -1, and maximum entries fail
        // when it compares as 1; equal versions pass both.
        int failing; // the comparison result that fails the requirement
    } checks[] = {{record->minimumVersions, -1}, {record->maximumVersions, 1}};
    for (const auto& check : checks)
    {
        GalleryKeyedStringsIterator it(check.table);
        while (it.Next())
        {
            // A required platform that is missing from the product's table fails the whole check,
            // and with no product table any entry fails it; empty requirement tables pass.
            if (!product || !product->Contains(it.GetKey()))
                return false;
            if (GalleryCheckVersionRequirement(product->Get(it.GetKey()), it.GetValue()) == check.failing)
                return false;
        }
    }
    return true;
}

time_t GalleryGetCurrentTime()
{
    return time(nullptr);
}

CAtlString& GalleryFormatTime(CAtlString& out, time_t time, bool withTime)
{
    struct tm local = {};
    // If the time cannot be converted to local time, the output is emptied rather than left with
    // its old text.
    if (!localtime_r(&time, &local))
    {
        out.Empty();
        return out;
    }
    if (withTime)
        out.Format(L"%d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour, local.tm_min, local.tm_sec);
    else
        out.Format(L"%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return out;
}

CAtlString& GalleryFormatCurrentTime(CAtlString& out, bool withTime)
{
    return GalleryFormatTime(out, GalleryGetCurrentTime(), withTime);
}

time_t GalleryParseDateTime(const wchar_t* text)
{
    if (GalleryStrIsEmpty(text))
        return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int fields =
        swscanf(text, L"%d-%02d-%02dT%02d:%02d:%02d", &year, &month, &day, &hour, &minute, &second);
    // Only a date alone (3 fields) or a full date and time (6 fields) is accepted; text that stops
    // after the hour gives 4 fields and returns 0.
    if (fields != 3 && fields != 6)
        return 0;
    // The year range keeps results within a signed 32-bit creation time, and a date alone leaves
    // hour, minute and second at 0, which is midnight.
    if (year < 1971 || year > 2037 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return 0;
    if (day == 31 && (month == 4 || month == 6 || month == 9 || month == 11))
        return 0;
    // Within 1971 to 2037 every year divisible by 4 is a leap year, 2000 included, so this test is
    // enough for February 29.
    if (month == 2 && (day > 29 || (day == 29 && year % 4 != 0)))
        return 0;
    struct tm local = {};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1; // let the date decide, as the writer's local time does
    const time_t result = mktime(&local);
    // A date that mktime cannot represent returns 0, the same value as empty or invalid text.
    return result == static_cast<time_t>(-1) ? 0 : result;
}
