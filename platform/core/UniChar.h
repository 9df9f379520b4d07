// Unicode conversions between the wide text of the suite (4-byte wchar_t, one
// UTF-32 code unit per character), UTF-16 and UTF-8.
//
// Narrow text is UTF-8 everywhere; `NarrowLow8Bits` is the one helper that
// keeps only the low 8 bits of each character, for the few stored formats
// and hashes that ask for exactly that.
#pragma once

#include <cstdint>
#include <cwchar>

class CAtlString;
class CAtlStringA;

typedef wchar_t UTF32;
typedef uint16_t UTF16;
typedef unsigned char UTF8;

enum ConversionResult : int
{
    ConversionOK = 0,    // the whole source was converted
    SourceExhausted = 1, // the source ends inside a multi-byte sequence
    TargetExhausted = 2, // the next character does not fit into the target
    SourceIllegal = 3    // a sequence or value is not allowed
};

enum ConversionFlags : int
{
    StrictConversion = 0,
    LenientConversion = 1
};

constexpr UTF32 UNI_REPLACEMENT_CHAR = 0xFFFD;

// --- Buffer-to-buffer transformations -------------------------------------
// Each converts from *sourceStart up to sourceEnd into *targetStart up to
// targetEnd and advances both start pointers to where conversion stopped
// (before the character that caused the stop).
ConversionResult Utf32ToUtf16(const UTF32** sourceStart, const UTF32* sourceEnd, UTF16** targetStart,
                              UTF16* targetEnd, ConversionFlags flags);
ConversionResult Utf16ToUtf32(const UTF16** sourceStart, const UTF16* sourceEnd, UTF32** targetStart,
                              UTF32* targetEnd, ConversionFlags flags);
ConversionResult Utf16ToUtf8(const UTF16** sourceStart, const UTF16* sourceEnd, UTF8** targetStart,
                             UTF8* targetEnd, ConversionFlags flags);
ConversionResult Utf8ToUtf16(const UTF8** sourceStart, const UTF8* sourceEnd, UTF16** targetStart,
                             UTF16* targetEnd, ConversionFlags flags);
ConversionResult Utf32ToUtf8(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                             UTF8* targetEnd, ConversionFlags flags);
ConversionResult Utf8ToUtf32(const UTF8** sourceStart, const UTF8* sourceEnd, UTF32** targetStart,
                             UTF32* targetEnd, ConversionFlags flags);

// Strict mode refuses (SourceIllegal, stopping before it) a lone surrogate
// and any value above 10FFFF; a sequence or a high surrogate cut off by the
// end of the source is SourceExhausted, a sequence that can never become
// well-formed (a bad lead or continuation byte) SourceIllegal. Lenient mode
// passes surrogates through and writes values above 10FFFF as U+FFFD.

// The text form of Utf32ToUtf8: stops at a value from D800 to DFFF (like
// strict mode) but writes values above 10FFFF as U+FFFD, the count that
// CountUtf8Bytes gives.
ConversionResult Utf32ToUtf8Text(const UTF32** sourceStart, const UTF32* sourceEnd, UTF8** targetStart,
                                 UTF8* targetEnd);

// The same two UTF-8 <-> UTF-32 routines under the names other code uses.
inline ConversionResult ConvertUtf8ToUtf32(const UTF8** sourceStart, const UTF8* sourceEnd,
                                           UTF32** targetStart, UTF32* targetEnd, ConversionFlags flags)
{
    return Utf8ToUtf32(sourceStart, sourceEnd, targetStart, targetEnd, flags);
}
inline ConversionResult ConvertUtf32ToUtf8(const UTF32** sourceStart, const UTF32* sourceEnd,
                                           UTF8** targetStart, UTF8* targetEnd, ConversionFlags flags)
{
    return Utf32ToUtf8(sourceStart, sourceEnd, targetStart, targetEnd, flags);
}

// Well-formedness of one UTF-8 sequence of `length` (1..4) bytes.
// The strict codec the libraries share (files, XML, IPC): Unicode scalar
// values only (no surrogates, nothing above 10FFFF, no overlong or truncated
// sequences). Both convert the longest valid prefix and say whether that was
// the whole input; each caller applies its own policy for the rest (cut the
// text there, or refuse it whole).
// out holds at least `length` characters; returns the characters written.
size_t DecodeUtf8Prefix(const char* text, size_t length, wchar_t* out, bool* complete);
// out holds at least 4 * `length` bytes; returns the bytes written.
size_t EncodeUtf8Prefix(const wchar_t* text, size_t length, char* out, bool* complete);

// File names, lossless both ways. The bytes of a name the operating system
// gives need not be UTF-8: each byte that is not part of a well-formed
// sequence decodes to U+DC00 plus the byte (U+DC80..U+DCFF), and each of
// those characters encodes back to its single byte, so every name on disk
// survives the trip through wide text. Well-formed UTF-8 never decodes to
// those characters (encoded surrogates are taken byte by byte).
// out holds at least `length` characters; returns the characters written.
size_t DecodeFileName(const char* bytes, size_t length, wchar_t* out);
// out holds at least 4 * `length` bytes; returns the bytes written, or
// (size_t)-1 when the text holds a character no file name can carry (a
// surrogate outside U+DC80..U+DCFF, a value above 10FFFF).
size_t EncodeFileName(const wchar_t* text, size_t length, char* out);

bool IsLegalUtf8(const UTF8* source, int length);
// The sequence that starts at source (its length taken from the lead byte)
// lies before sourceEnd and is well-formed.
bool IsLegalUtf8Sequence(const UTF8* source, const UTF8* sourceEnd);

// --- UTF-8 and UTF-32 for the string types --------------------------------
// Decodes the n bytes at ca into at most n characters at wca; returns the
// number written (no terminator). Stops at the first incomplete or
// ill-formed sequence.
int CAtoWCA32(const char* ca, wchar_t* wca, int n);
// Encodes the null-terminated wca into at most n bytes at ca (text form):
// stops when the next character does not fit, after the terminating 0 (one
// 0 byte when it still fits) or at a value from D800 to DFFF; a value above
// 10FFFF is written as U+FFFD.
void WCA32toCA(const wchar_t* wca, char* ca, int n);
// Bytes the UTF-8 text form of [begin, end) needs (a value above 10FFFF
// counts as U+FFFD); -1 on a value from D800 to DFFF.
//
// The text policy (text that is not a file name: settings, documents,
// messages): wide to UTF-8 gives nothing for a text holding a lone
// surrogate and U+FFFD for a value above 10FFFF; UTF-8 to wide keeps the
// text up to the first byte that is not well-formed UTF-8.
int CountUtf8Bytes(const wchar_t* begin, const wchar_t* end);
// CountUtf8Bytes over a null-terminated text; null gives 0.
int GetUtf8Length(const wchar_t* text);

// Heap-allocating conversions (free the result with free()).
char* WideToUtf8Alloc(const wchar_t* text);
wchar_t* Utf8ToWideAlloc(const char* text);
wchar_t* Utf8ToWideAllocN(const char* src, int n);
wchar_t* Utf8ToWideAllocZ(const char* src);

// Buffer helpers: dest[0] is set to 0 first, then the conversion of n units.
wchar_t* Utf8ToWideInto(wchar_t* dest, const char* src, int n);
char* WideToUtf8Into(char* dest, const wchar_t* src, int n);

// The text type of the suite is wide, so these conversions are identities.
inline const wchar_t* TextToWide(const wchar_t* text)
{
    return text;
}
inline const wchar_t* WideToText(const wchar_t* text)
{
    return text;
}

// Copies the characters of src without its terminating 0.
wchar_t* CopyTextNoTerminator(wchar_t* dest, const wchar_t* src);
// Copies text (without terminator) right after the terminating 0 of list and
// returns that position; builds lists of 0-separated texts in a zeroed buffer.
wchar_t* AppendAfterTerminator(wchar_t* list, const wchar_t* text);

wchar_t* lstrcpy(wchar_t* dest, const wchar_t* src);
wchar_t* lstrcpyn(wchar_t* dest, const wchar_t* src, int n);
int lstrlen(const wchar_t* text);
int lstrlenW(const wchar_t* text);
wchar_t* lstrcat(wchar_t* dest, const wchar_t* src);
// Case-insensitive compare with the global locale's wide lower-casing; null
// sorts after any text (a null, b not: 1; b null, a not: -1).
int _wcsicmp(const wchar_t* a, const wchar_t* b);

// --- Low-8-bit narrowing ---------------------------------------------------
// Keeps only the low 8 bits of each character (Latin-1 for U+0000..U+00FF,
// everything else loses its upper bits). Not an encoding: use it only where a
// stored format or hash asks for exactly these bytes. Everything handed to
// the operating system or written as text is UTF-8 instead.
void NarrowLow8BitsInto(char* dest, const wchar_t* src, int n);
// The string forms are defined with the string types (include AtlString.h).
CAtlStringA NarrowLow8Bits(const wchar_t* text);
CAtlStringA NarrowLow8Bits(const wchar_t* text, int nLength);
