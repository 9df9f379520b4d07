// The gallery's rules for its strings and buffers, and its text utilities.
//
// Gallery strings are NUL-terminated wide strings owned by the record that
// holds them, allocated with array new. A field without text points at the
// shared nil string, which is never freed; the one-character string U+FEFF
// (the nil marker) counts as empty too. Memory that lies in a registered
// cache block (a loaded binary cache image) is never freed piecewise: every
// free asks GalleryIsCachedPointer first.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class TiXmlNode;
class TiXmlElement;

// The shared empty string and the nil marker (U+FEFF).
extern wchar_t* const GalleryNilString;
extern wchar_t* const GalleryNilMarker;

// Null, no characters, or exactly the nil marker.
bool GalleryStrIsEmpty(const wchar_t* text);
// The first occurrence of ch, or the terminating NUL.
const wchar_t* GalleryStrFindChar(const wchar_t* text, wchar_t ch);

// A new zero-filled buffer of count x size bytes in *p, which must be null
// or the nil string (else E_INVALIDARG). Zero bytes: *p null and S_FALSE.
HRESULT GalleryAlloc(size_t count, size_t size, void** p);
template <class T> HRESULT GalleryAlloc(size_t count, T** p)
{
    return GalleryAlloc(count, sizeof(T), reinterpret_cast<void**>(p));
}
// True for null, the nil string, and memory inside a registered cache block.
bool GalleryIsCachedPointer(const void* p);
// Frees *p unless it is cached (see above); *p becomes null.
void GalleryFree(void** p);
template <class T> void GalleryFree(T** p)
{
    GalleryFree(reinterpret_cast<void**>(p));
}
// GalleryFree, then *p is the nil string.
void GalleryStrFree(wchar_t** p);
// Replaces *p by a copy of source (null: the nil string).
HRESULT GalleryStrCopy(const wchar_t* source, wchar_t** p);
// Resizes a buffer into a new zero-filled one keeping the first elements;
// the old buffer is freed unless cached, so a cached buffer is copied out.
HRESULT GalleryRealloc(size_t oldCount, size_t newCount, size_t size, void** p);
template <class T> HRESULT GalleryRealloc(size_t oldCount, size_t newCount, T** p)
{
    return GalleryRealloc(oldCount, newCount, sizeof(T), reinterpret_cast<void**>(p));
}
// The next capacity of the large node arrays: 16, 64, 256, 4096, 16384,
// then 4096 more each time.
size_t GalleryNextCapacity(size_t capacity);
// Removes element index; S_FALSE when index >= *count.
HRESULT GalleryArrayRemoveAt(size_t index, size_t* count, size_t size, void** p);
bool GalleryStrIsValid(const wchar_t* text);
// Case-insensitive over the shorter length (abc equals ABCdef).
bool GalleryStrPrefixEqualNoCase(const wchar_t* a, const wchar_t* b);
// A copy without leading white space into *p (which must be empty);
// S_FALSE and the nil string when nothing is left.
HRESULT GalleryStrSkipLeadingSpace(const wchar_t* source, wchar_t** p);
CAtlString& GalleryStrToAtlString(CAtlString& out, const wchar_t* source);
// Whether the file can be written (an existing file: not read-only; else a
// probe file is created and removed again).
bool GalleryCanWriteFile(const CVeltraFilePath& path);

// 0 no match, 1 same primary subtag, 2 one tag a more specific form of the
// other, 3 same tag or a shared further subtag. Subtags split at "-"/"_".
int GalleryMatchLanguage(const wchar_t* a, const wchar_t* b);

// Appends every maximal run of non-delimiters (null delimiters: white space
// and the usual blank characters). maxSplits > 0: after that many parts the
// rest of the text, trailing delimiters removed, is the last part.
void GallerySplitString(const wchar_t* text, CAtlArray<CAtlString>& parts,
                        const wchar_t* delimiters = nullptr, int maxSplits = 0);
CAtlString GalleryJoinStrings(const CAtlArray<CAtlString>& parts, const wchar_t* separator);

// The version delimiters ".-/_,".
extern const wchar_t GalleryVersionDelimiters[];
// Compares version parts with a pattern ("*" matches any part); decimal
// numbers; -1, 0, 1. Version parts beyond the pattern are ignored.
int GalleryCompareVersion(const CAtlArray<CAtlString>& version, const wchar_t* pattern);
// Compares a version with a plain requirement or a per-platform list
// ("ms-windows:9.5;unix:9.5", through its "unix" entry); 0 when either is
// empty or the list has no "unix" entry.
int GalleryCheckVersionRequirement(const wchar_t* version, const wchar_t* requirement);
// True for the kind filters 0 and 2.
bool GalleryKindIncludesActivities(int kindFilter);

// UTF-8 of one character into out (at least 5 bytes), NUL-terminated;
// returns the byte count. Values that are no character (surrogates, above
// U+10FFFF) give U+FFFD.
int GalleryEncodeUtf8(uint32_t codePoint, char* out);
// Decodes up to byteCount bytes (or to a 0 byte). Without a buffer: the
// number of characters + 1. Otherwise writes at most size - 1 characters and
// a NUL and returns the number written + 1. Ill-formed sequences are skipped.
int GalleryUtf8ToWide(const char* bytes, int byteCount, wchar_t* out, int size);
// Encodes up to count characters (or to a NUL). Without a buffer: the UTF-8
// length + 1. Otherwise writes whole sequences while they fit in size - 1
// bytes, then a 0 byte, and returns the bytes written + 1.
int GalleryWideToUtf8(const wchar_t* chars, int count, char* out, int size);

// Follows a chain of first child elements named name1, name2, ... (ended by
// a null name); null when one is missing.
TiXmlElement* GalleryXmlFindPath(TiXmlNode* node, const char* name, ...);
// The same walk, appending every missing element; returns the last one.
TiXmlElement* GalleryXmlFindOrCreatePath(TiXmlNode* node, const char* name, ...);
// The walk of both over a list of names that ends with a null name; the
// node reached (the start node itself for no names), null when one is
// missing and not created.
TiXmlNode* GalleryXmlWalkPath(TiXmlNode* node, bool create, const char* name, va_list names);
