// The metadata record of every content node: the part of the IEEE LOM
// metadata the gallery keeps, plus the gallery's own extensions. The record
// owns its seven strings and four sub-records; a record inside a loaded
// cache block belongs to the block, and only the heap strings set into it
// later are freed one by one.
//
// Also the gallery's time helpers: local date and time texts
// "%d-%02d-%02dT%02d:%02d:%02d" and "%d-%02d-%02d".
#pragma once

class IVeltraXMLWriter;
class TiXmlElement;
class CVeltraFilePath;

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCacheStream.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"

#include <cstdint>
#include <ctime>

struct GalleryLanguageStrings;
struct GalleryKeyedStrings;

struct CGalleryMetadata
{
    wchar_t* identifier;
    wchar_t* version;
    wchar_t* sortOverride;
    wchar_t* format;
    GalleryLanguageStrings* titles;
    GalleryLanguageStrings* keywords;
    int32_t creationTime; // seconds since 1970 (UTC); 0 when not set
    wchar_t* originalId;
    wchar_t* showInLanguages; // tags separated by ";"; empty: every language
    wchar_t* hideInLanguages;
    GalleryKeyedStrings* minimumVersions;
    GalleryKeyedStrings* maximumVersions;

    // Bytes of the record in a cache image.
    static constexpr uint32_t kCacheRecordSize = 48;

    static HRESULT Create(CGalleryMetadata** out);
    HRESULT Init();
    void Cleanup();
    void FreeContents();

    const wchar_t* GetIdentifier() const { return identifier; }
    const wchar_t* GetVersion() const { return version; }
    const wchar_t* GetSortOverride() const { return sortOverride; }
    const wchar_t* GetFormat() const { return format; }
    GalleryLanguageStrings* GetTitles() const { return titles; }
    GalleryLanguageStrings* GetKeywords() const { return keywords; }
    time_t GetCreationTime() const { return creationTime; }
    const wchar_t* GetOriginalId() const { return originalId; }
    const wchar_t* GetShowInLanguages() const { return showInLanguages; }
    const wchar_t* GetHideInLanguages() const { return hideInLanguages; }
    GalleryKeyedStrings* GetMinimumVersions() const { return minimumVersions; }
    GalleryKeyedStrings* GetMaximumVersions() const { return maximumVersions; }

    HRESULT SetIdentifier(const wchar_t* text);
    HRESULT SetVersion(const wchar_t* text);
    HRESULT SetSortOverride(const wchar_t* text);
    HRESULT SetFormat(const wchar_t* text);
    CGalleryMetadata* SetCreationTime(time_t time);
    HRESULT SetOriginalId(const wchar_t* text);
    HRESULT SetShowInLanguages(const wchar_t* text);
    HRESULT SetHideInLanguages(const wchar_t* text);

    // Copies source onto target (titles and keywords replaced, requirement
    // entries appended); the original identifier becomes the source's
    // identifier when the source has none.
    // The record as one "lom:lom" element; omitNamespaces inside a manifest,
    // whose root declares them.
    HRESULT WriteLom(IVeltraXMLWriter* writer, bool omitNamespaces) const;
    // Fills the record from a "lom:lom" element; missing elements leave
    // their fields as they are (titles and keywords are emptied whenever
    // their parent element exists). E_INVALIDARG for a null element.
    HRESULT ReadLom(const TiXmlElement* lom);
    // ReadLom of the package's "metadata.xml"; its read failure is returned
    // and the record left unchanged.
    HRESULT ReadFromPackage(const CVeltraFilePath& package);
    // Stores the record as the package's "metadata.xml": written fresh with
    // rewrite or when the package has no readable one, else the existing
    // document updated in place (what the record does not hold stays). The
    // document goes through a temp file created exclusively in the private
    // temp folder and always removed. E_FAIL when the entry cannot be put in.
    HRESULT SaveToPackage(const CVeltraFilePath& package, bool rewrite) const;
    // The platform keys of the requirement tables: the minimum table's in
    // order, then the maximum table's others; keys already in keys are skipped.
    void GetRequirementPlatforms(CAtlArray<CAtlString>& keys) const;
    static HRESULT CopyTo(const CGalleryMetadata* source, CGalleryMetadata* target);
    static bool IsValid(const CGalleryMetadata* record, bool deep);

    // The 48-byte record at the current position, then its strings, the
    // maximum and minimum tables, the titles and the keywords.
    static HRESULT Serialize(const CGalleryMetadata* record, GalleryStream& stream);
    // Builds a record from the 48-byte record at offset of a cache image.
    static HRESULT Relocate(GalleryCacheReader& reader, uint32_t offset, CGalleryMetadata** out);
};

// Whether a node with this record is shown in the language (empty: the
// gallery's): not when a hide-in tag matches at level 2 or more; when a
// show-in list is given, only when one of its tags matches at level 2 or more.
bool GalleryIsShownInLanguage(const CGalleryMetadata* record, const wchar_t* language);
// Whether the product's component versions meet the record's minimum and
// maximum tables (a platform missing from the product table fails).
bool GalleryMeetsVersionRequirements(const CGalleryMetadata* record);

time_t GalleryGetCurrentTime();
CAtlString& GalleryFormatTime(CAtlString& out, time_t time, bool withTime);
CAtlString& GalleryFormatCurrentTime(CAtlString& out, bool withTime);
// Local date ("%d-%02d-%02d", midnight) or date and time; 0 for an empty or
// invalid text (years 1971 to 2037). Daylight saving is taken from the date.
time_t GalleryParseDateTime(const wchar_t* text);
