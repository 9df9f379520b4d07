// CAtlString and CAtlStringA: the wide and narrow text types of the suite.
//
// Both are one pointer wide: m_pchData points at the first character of a
// heap block that starts with a 12-byte header (reference count, length,
// capacity). Copies share the block and writing is deferred until a copy
// diverges (copy-on-write); blocks are sized exactly, with no spare capacity.
// Every empty string points at one shared, never-freed empty block per type.
//
// Reference counts change atomically, so copies of one string may live on
// different threads; one string object itself belongs to one thread at a
// time.
//
// Narrow text is UTF-8: `const char*` arguments of the wide string are
// decoded, and wide text assigned to a narrow string is encoded. A single
// `char` argument is widened with its sign. For the few stored formats that
// need the low 8 bits of each character use NarrowLow8Bits (UniChar.h).
//
// This header includes no Qt header; the QString conversions need <QString>
// at the place they are used.
#pragma once

#include "platform/core/AtlAssert.h"
#include "platform/core/UniChar.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <type_traits>

class QString;
class CAtlString;
class CAtlStringA;
struct VxAtlStringOps;

struct CAtlStringData
{
    int32_t nRefs;        // sharing strings; -1 while locked and for the empty block
    int32_t nDataLength;  // characters in use
    int32_t nAllocLength; // capacity, not counting the terminator
    wchar_t* data() { return reinterpret_cast<wchar_t*>(this + 1); }
};

struct CAtlStringAData
{
    int32_t nRefs;
    int32_t nDataLength;
    int32_t nAllocLength;
    char* data() { return reinterpret_cast<char*>(this + 1); }
};

static_assert(sizeof(CAtlStringData) == 12, "string header layout");
static_assert(sizeof(CAtlStringAData) == 12, "string header layout");

// The shared empty blocks and the global pointers to their characters.
extern CAtlStringData* const _afxDataNil;
extern wchar_t* _afxPchNil;
extern CAtlStringAData* const _afxDataANil;
extern char* _afxPchANil;

namespace vx_atl_detail
{
// An index beyond int becomes -1, which the index checks reject.
template <class I> inline int IndexToInt(I index)
{
    if constexpr (std::is_signed<I>::value)
    {
        const long long value = static_cast<long long>(index);
        return value < INT_MIN || value > INT_MAX ? -1 : static_cast<int>(value);
    }
    else
    {
        const unsigned long long value = static_cast<unsigned long long>(index);
        return value > static_cast<unsigned long long>(INT_MAX) ? -1 : static_cast<int>(value);
    }
}
inline void AddRef(int32_t* count)
{
    __atomic_fetch_add(count, 1, __ATOMIC_RELAXED);
}
inline int32_t DecRef(int32_t* count)
{
    return __atomic_sub_fetch(count, 1, __ATOMIC_ACQ_REL);
}
inline int32_t LoadRef(const int32_t* count)
{
    return __atomic_load_n(count, __ATOMIC_ACQUIRE);
}
inline void StoreRef(int32_t* count, int32_t value)
{
    __atomic_store_n(count, value, __ATOMIC_RELEASE);
}
} // namespace vx_atl_detail

// ---------------------------------------------------------------------------
class CAtlString
{
    friend struct VxAtlStringOps;

public:
    typedef wchar_t XCHAR;

    // Construction and destruction
    CAtlString() { Init(); }
    CAtlString(const CAtlString& stringSrc);
    CAtlString(CAtlString&& stringSrc) noexcept : m_pchData(stringSrc.m_pchData) { stringSrc.Init(); }
    CAtlString(const wchar_t* lpsz);
    CAtlString(const wchar_t* lpch, int nLength);
    CAtlString(const char* str);
    CAtlString(const char* str, int nLength);
    CAtlString(const CAtlStringA& stringSrc);
    explicit CAtlString(wchar_t ch, int nRepeat = 1);
    explicit CAtlString(char ch, int nRepeat = 1);
    CAtlString(const QString& str);
    ~CAtlString();

    // Assignment
    CAtlString& operator=(const CAtlString& stringSrc);
    CAtlString& operator=(const wchar_t* lpsz);
    CAtlString& operator=(const char* ca);
    CAtlString& operator=(const CAtlStringA& stringSrc);
    CAtlString& operator=(wchar_t ch);
    CAtlString& operator=(char ch);
    CAtlString& operator=(const QString& str);
    void Empty();

    // Attributes and buffer access
    int GetLength() const { return GetData()->nDataLength; }
    int GetAllocLength() const { return GetData()->nAllocLength; }
    bool IsEmpty() const { return GetData()->nDataLength == 0; }
    wchar_t GetAt(int nIndex) const;
    wchar_t operator[](int nIndex) const;
    // Any integer index (so s[i] with a size_t is not ambiguous).
    template <class I, class = typename std::enable_if<std::is_integral<I>::value>::type>
    wchar_t operator[](I nIndex) const
    {
        return (*this)[vx_atl_detail::IndexToInt(nIndex)];
    }
    void SetAt(int nIndex, wchar_t ch);
    operator const wchar_t*() const { return m_pchData; }
    const wchar_t* GetString() const { return m_pchData; }
    operator QString() const;

    wchar_t* GetBuffer(int nMinBufLength);
    // The characters as they are, without un-sharing: for reading only.
    wchar_t* GetBuffer() const;
    void ReleaseBuffer(int nNewLength = -1);
    wchar_t* GetBufferSetLength(int nNewLength);
    void FreeExtra();
    void Truncate(int nNewLength);
    wchar_t* LockBuffer();
    void UnlockBuffer();

    // Concatenation
    CAtlString& operator+=(const CAtlString& string);
    CAtlString& operator+=(const wchar_t* lpsz);
    CAtlString& operator+=(const char* str);
    CAtlString& operator+=(const CAtlStringA& string);
    CAtlString& operator+=(wchar_t ch);
    CAtlString& operator+=(char ch);
    void Append(const wchar_t* pszSrc);
    void Append(const wchar_t* pszSrc, int nLength);
    void Append(const char* pszSrc);
    void Append(const char* pszSrc, int nLength);
    void Append(const CAtlString& strSrc);

    friend CAtlString operator+(const CAtlString& string1, const CAtlString& string2);
    friend CAtlString operator+(const CAtlString& string, const wchar_t* lpsz);
    friend CAtlString operator+(const wchar_t* uca, const CAtlString& string);
    friend CAtlString operator+(const CAtlString& string, const char* str);
    friend CAtlString operator+(const char* str, const CAtlString& string);
    friend CAtlString operator+(const CAtlString& string, wchar_t ch);
    friend CAtlString operator+(wchar_t ch, const CAtlString& string);
    friend CAtlString operator+(const CAtlString& string, char ch);
    friend CAtlString operator+(char ch, const CAtlString& string);

    int Insert(int nIndex, wchar_t ch);
    int Insert(int nIndex, const wchar_t* psz);

    // Extraction
    CAtlString Mid(int nFirst, int nCount) const;
    CAtlString Mid(int nFirst) const;
    CAtlString Left(int nCount) const;
    CAtlString Right(int nCount) const;

    // Searching (-1 when not found)
    int Find(wchar_t ch) const;
    int Find(char ch) const;
    int Find(wchar_t ch, int nStart) const;
    int Find(char ch, int nStart) const;
    int Find(const wchar_t* sub) const;
    int Find(const wchar_t* sub, int nStart) const;
    int Find(const CAtlString& sub) const;
    int Find(const CAtlString& sub, int nStart) const;
    int Find(const char* sub) const;
    int Find(const char* sub, int nStart) const;
    int ReverseFind(wchar_t ch) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const wchar_t* charSet) const;
    int FindOneOf(const CAtlString& charSet) const;
    int FindOneOf(const char* charSet) const;

    // Modification
    int Replace(wchar_t chOld, wchar_t chNew);
    int Replace(const wchar_t* lpszOld, const wchar_t* lpszNew);
    int Remove(wchar_t ch);
    // Returns the length before the call; a count past the end is clamped.
    int Delete(int nIndex, int nCount = 1);
    CAtlString& MakeUpper();
    CAtlString& MakeLower();
    // Reverses the characters.
    CAtlString& MakeReverse();
    // The reversal that the installed-collection record names are computed
    // from: like MakeReverse, except that each character moved from the
    // first half to the second half keeps only its low byte, sign-extended
    // (U+00E9 arrives as -23). Use it only for those stored names.
    CAtlString& MakeReverseLegacy();

    // Trimming
    CAtlString& TrimLeft();
    CAtlString& TrimRight();
    CAtlString& Trim();
    CAtlString& TrimLeft(wchar_t chTarget);
    CAtlString& TrimRight(wchar_t chTarget);
    CAtlString& TrimLeft(char chTarget);
    CAtlString& TrimRight(char chTarget);
    CAtlString& TrimLeft(const wchar_t* lpszTargets);
    CAtlString& TrimRight(const wchar_t* lpszTargetList);
    CAtlString& TrimLeft(const char* lpszTargets);
    CAtlString& TrimRight(const char* lpszTargetList);

    // Comparison (by code unit value; no locale collation)
    int Collate(const wchar_t* str, bool bCase = true) const;
    int Collate(const CAtlString& str, bool bCase = true) const;
    int CollateNoCase(const wchar_t* str) const;
    int CollateNoCase(const CAtlString& str) const;
    int Compare(const wchar_t* str) const;
    int Compare(const CAtlString& str) const;
    int CompareNoCase(const wchar_t* str) const;
    int CompareNoCase(const CAtlString& str) const;

    // Formatting: printf-style with wide format; every plain "%s" takes a
    // wide string (it is read as "%ls").
    void Format(const wchar_t* lpszFormat, ...);
    void FormatV(const wchar_t* format, va_list argList);
    void AppendFormat(const wchar_t* format, ...);
    void AppendFormatV(const wchar_t* format, va_list argList);

    // The header of the block (for diagnostics and tests).
    CAtlStringData* GetData() const
    {
        if (__builtin_expect(m_pchData == nullptr, 0))
            VxAtlAssertFail("m_pchData != __null", "Linux/libVeltraAtl/release/CAtlString", __LINE__,
                            __PRETTY_FUNCTION__);
        return reinterpret_cast<CAtlStringData*>(m_pchData) - 1;
    }
    static wchar_t** GetEmptyStringPointer();
    static int SafeStrlen(const wchar_t* lpsz);
    static int SafeStrlen(const char* lpsz);

protected:
    wchar_t* m_pchData;

    void Init() { m_pchData = _afxPchNil; }
    void AllocBuffer(int nLen);
    void Release();
    static void Release(CAtlStringData* pData);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int nLen);
    void AllocCopy(CAtlString& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const;
    void AssignCopy(int nSrcLen, const wchar_t* lpszSrcData);
    void AssignUtf8(int nSrcLen, const char* pszSrcData);
    void ConcatCopy(int nSrc1Len, const wchar_t* lpszSrc1Data, int nSrc2Len, const wchar_t* lpszSrc2Data);
    void ConcatCopy(int nSrc1Len, const wchar_t* lpszSrc1Data, int nSrc2Len, const char* pszSrc2Utf8);
    void ConcatCopy(int nSrc1Len, const char* pszSrc1Utf8, int nSrc2Len, const wchar_t* lpszSrc2Data);
    void ConcatInPlace(int nSrcLen, const wchar_t* lpszSrcData);
    void ConcatInPlaceUtf8(int nSrcLen, const char* pszSrcData);
    void FormatInto(bool bAppend, const wchar_t* format, va_list argList);
    CAtlString& TrimLeftSet(const wchar_t* set);
    CAtlString& TrimRightSet(const wchar_t* set);
};

bool operator==(const CAtlString& s1, const CAtlString& s2);
bool operator==(const CAtlString& s1, const wchar_t* s2);
bool operator==(const wchar_t* s1, const CAtlString& s2);
bool operator!=(const CAtlString& s1, const CAtlString& s2);
bool operator!=(const CAtlString& s1, const wchar_t* s2);
bool operator!=(const wchar_t* s1, const CAtlString& s2);
bool operator<(const CAtlString& s1, const CAtlString& s2);
bool operator<(const CAtlString& s1, const wchar_t* s2);
bool operator<(const wchar_t* s1, const CAtlString& s2);
bool operator>(const CAtlString& s1, const CAtlString& s2);
bool operator>(const CAtlString& s1, const wchar_t* s2);
bool operator>(const wchar_t* s1, const CAtlString& s2);
bool operator<=(const CAtlString& s1, const CAtlString& s2);
bool operator<=(const CAtlString& s1, const wchar_t* s2);
bool operator<=(const wchar_t* s1, const CAtlString& s2);
bool operator>=(const CAtlString& s1, const CAtlString& s2);
bool operator>=(const CAtlString& s1, const wchar_t* s2);
bool operator>=(const wchar_t* s1, const CAtlString& s2);

// Element functions of the array, list and map templates for strings.
void ConstructElements(CAtlString* pElements, int nCount);
void DestructElements(CAtlString* pElements, int nCount);
void CopyElements(CAtlString* pDest, const CAtlString* pSrc, int nCount);

// ---------------------------------------------------------------------------
class CAtlStringA
{
    friend struct VxAtlStringOps;

public:
    typedef char XCHAR;

    CAtlStringA() { Init(); }
    CAtlStringA(const CAtlStringA& stringSrc);
    CAtlStringA(CAtlStringA&& stringSrc) noexcept : m_pchData(stringSrc.m_pchData) { stringSrc.Init(); }
    CAtlStringA(const char* psz);
    CAtlStringA(const char* pch, int nLength);
    explicit CAtlStringA(char ch, int nRepeat = 1);
    // Wide text is encoded as UTF-8.
    CAtlStringA(const wchar_t* str);
    CAtlStringA(const wchar_t* str, int nLength);
    CAtlStringA(const CAtlString& str);
    CAtlStringA(const QString& str);
    ~CAtlStringA();

    CAtlStringA& operator=(const CAtlStringA& stringSrc);
    CAtlStringA& operator=(const char* ca);
    CAtlStringA& operator=(char ch);
    CAtlStringA& operator=(const QString& str);
    CAtlStringA& operator=(const wchar_t* str);
    CAtlStringA& operator=(const CAtlString& str);
    void Empty();

    int GetLength() const { return GetData()->nDataLength; }
    int GetAllocLength() const { return GetData()->nAllocLength; }
    bool IsEmpty() const { return GetData()->nDataLength == 0; }
    char GetAt(int nIndex) const;
    char operator[](int nIndex) const;
    template <class I, class = typename std::enable_if<std::is_integral<I>::value>::type>
    char operator[](I nIndex) const
    {
        return (*this)[vx_atl_detail::IndexToInt(nIndex)];
    }
    void SetAt(int nIndex, char ch);
    operator const char*() const { return m_pchData; }
    const char* GetString() const { return m_pchData; }
    // The bytes up to the first 0, decoded as UTF-8.
    operator QString() const;

    char* GetBuffer(int nMinBufLength);
    char* GetBuffer() const;
    // -1 keeps the current length.
    void ReleaseBuffer(int nNewLength = -1);
    char* GetBufferSetLength(int nNewLength);
    void FreeExtra();
    void Truncate(int nNewLength);
    char* LockBuffer();
    void UnlockBuffer();

    CAtlStringA& operator+=(const char* str);
    CAtlStringA& operator+=(const CAtlStringA& string);
    CAtlStringA& operator+=(char ch);
    CAtlStringA& operator+=(const wchar_t* str);
    CAtlStringA& operator+=(const CAtlString& str);
    void Append(const char* pszSrc);
    void Append(const char* pszSrc, int nLength);
    void Append(const CAtlStringA& strSrc);

    friend CAtlStringA operator+(const CAtlStringA& string1, const CAtlStringA& string2);
    friend CAtlStringA operator+(const CAtlStringA& string, const char* ca);
    friend CAtlStringA operator+(const char* ca, const CAtlStringA& string);
    friend CAtlStringA operator+(const CAtlStringA& string, const wchar_t* str);
    friend CAtlStringA operator+(const wchar_t* str, const CAtlStringA& string);
    friend CAtlStringA operator+(const CAtlStringA& string1, const CAtlString& string2);
    friend CAtlStringA operator+(const CAtlString& string1, const CAtlStringA& string2);
    friend CAtlStringA operator+(const CAtlStringA& string, char ch);
    friend CAtlStringA operator+(char ch, const CAtlStringA& string);

    int Insert(int nIndex, char ch);
    int Insert(int nIndex, const char* psz);

    CAtlStringA Mid(int nFirst, int nCount) const;
    CAtlStringA Mid(int nFirst) const;
    CAtlStringA Left(int nCount) const;
    CAtlStringA Right(int nCount) const;
    CAtlStringA SpanIncluding(const char* charSet) const;
    CAtlStringA SpanExcluding(const char* charSet) const;

    int Find(char ch) const;
    int Find(char ch, int nStart) const;
    int Find(const char* sub) const;
    int Find(const char* sub, int nStart) const;
    int Find(const CAtlStringA& sub) const;
    int Find(const CAtlStringA& sub, int nStart) const;
    int ReverseFind(char ch) const;
    int FindOneOf(const char* charSet) const;
    int FindOneOf(const CAtlStringA& charSet) const;

    int Replace(char chOld, char chNew);
    int Replace(const char* caOld, const char* caNew);
    int Remove(char ch);
    int Delete(int nIndex, int nCount = 1);
    CAtlStringA& MakeUpper();
    CAtlStringA& MakeLower();
    // Reverses the bytes before the first 0 byte (multi-byte UTF-8 sequences too).
    CAtlStringA& MakeReverse();

    CAtlStringA& TrimLeft();
    CAtlStringA& TrimRight();
    CAtlStringA& Trim();
    CAtlStringA& TrimLeft(char chTarget);
    CAtlStringA& TrimRight(char chTarget);
    CAtlStringA& TrimLeft(const char* lpszTargets);
    CAtlStringA& TrimRight(const char* lpszTargetList);

    int Collate(const char* lpsz, bool bCase = true) const;
    int Collate(const CAtlStringA& str, bool bCase = true) const;
    int Collate(const wchar_t* str, bool bCase = true) const;
    int CollateNoCase(const char* str) const;
    int CollateNoCase(const CAtlStringA& str) const;
    int CollateNoCase(const wchar_t* str) const;
    int Compare(const char* str) const;
    int Compare(const CAtlStringA& str) const;
    int Compare(const wchar_t* str) const;
    int CompareNoCase(const char* str) const;
    int CompareNoCase(const CAtlStringA& str) const;
    int CompareNoCase(const wchar_t* str) const;

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void FormatV(const char* caFormat, va_list argList) __attribute__((format(printf, 2, 0)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormatV(const char* caFormat, va_list argList) __attribute__((format(printf, 2, 0)));

    CAtlStringAData* GetData() const
    {
        if (__builtin_expect(m_pchData == nullptr, 0))
            VxAtlAssertFail("m_pchData != __null", "Linux/libVeltraAtl/release/CAtlStringA", __LINE__,
                            __PRETTY_FUNCTION__);
        return reinterpret_cast<CAtlStringAData*>(m_pchData) - 1;
    }
    static char** GetEmptyStringPointer();

protected:
    char* m_pchData;

    void Init() { m_pchData = _afxPchANil; }
    void AllocBuffer(int nLen);
    void Release();
    static void Release(CAtlStringAData* pData);
    void CopyBeforeWrite();
    void AllocBeforeWrite(int nLen);
    void AllocCopy(CAtlStringA& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const;
    void AssignCopy(int nSrcLen, const char* pszSrcData);
    void AssignUtf8Of(const wchar_t* str, int nLength);
    void ConcatCopy(int nSrc1Len, const char* pszSrc1Data, int nSrc2Len, const char* pszSrc2Data);
    void ConcatInPlace(int nSrcLen, const char* pszSrcData);
    void FormatInto(bool bAppend, const char* format, va_list argList);
    CAtlStringA& TrimLeftSet(const char* set);
    CAtlStringA& TrimRightSet(const char* set);
};

bool operator==(const CAtlStringA& s1, const CAtlStringA& s2);
bool operator==(const CAtlStringA& s1, const char* s2);
bool operator==(const char* s1, const CAtlStringA& s2);
bool operator==(const CAtlStringA& s1, const wchar_t* s2);
bool operator==(const wchar_t* s1, const CAtlStringA& s2);
bool operator!=(const CAtlStringA& s1, const CAtlStringA& s2);
bool operator!=(const CAtlStringA& s1, const char* s2);
bool operator!=(const char* s1, const CAtlStringA& s2);
bool operator!=(const CAtlStringA& s1, const wchar_t* s2);
bool operator!=(const wchar_t* s1, const CAtlStringA& s2);
bool operator<(const CAtlStringA& s1, const CAtlStringA& s2);
bool operator<(const CAtlStringA& s1, const char* s2);
bool operator<(const char* s1, const CAtlStringA& s2);
bool operator<(const CAtlStringA& s1, const wchar_t* s2);
bool operator<(const wchar_t* s1, const CAtlStringA& s2);
bool operator>(const CAtlStringA& s1, const CAtlStringA& s2);
bool operator>(const CAtlStringA& s1, const char* s2);
bool operator>(const char* s1, const CAtlStringA& s2);
bool operator>(const CAtlStringA& s1, const wchar_t* s2);
bool operator>(const wchar_t* s1, const CAtlStringA& s2);
bool operator<=(const CAtlStringA& s1, const CAtlStringA& s2);
bool operator<=(const CAtlStringA& s1, const char* s2);
bool operator<=(const char* s1, const CAtlStringA& s2);
bool operator<=(const CAtlStringA& s1, const wchar_t* s2);
bool operator<=(const wchar_t* s1, const CAtlStringA& s2);
bool operator>=(const CAtlStringA& s1, const CAtlStringA& s2);
bool operator>=(const CAtlStringA& s1, const char* s2);
bool operator>=(const char* s1, const CAtlStringA& s2);
bool operator>=(const CAtlStringA& s1, const wchar_t* s2);
bool operator>=(const wchar_t* s1, const CAtlStringA& s2);

void ConstructElements(CAtlStringA* pElements, int nCount);
void DestructElements(CAtlStringA* pElements, int nCount);
void CopyElements(CAtlStringA* pDest, const CAtlStringA* pSrc, int nCount);

// The low 8 bits of each character (see UniChar.h); not an encoding.
CAtlStringA NarrowLow8Bits(const CAtlString& text);

// Narrow text read as UTF-8 (null gives the empty string).
CAtlString UTF8ToCAtlString(const char* text);
