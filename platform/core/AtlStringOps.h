// Internal to the string types: the block handling and algorithms both
// share (VxAtlStringOps), their assertion macros and character traits.
// Included only by AtlString.cpp, AtlStringWide.cpp and AtlStringNarrow.cpp.
#pragma once

#include "platform/core/AtlString.h"

#include <QString>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>
#include <strings.h>

#define ATLW_ASSERT(cond) VX_ATL_ASSERT("Linux/libVeltraAtl/release/CAtlString", cond)
// The two macros differ only in the type name passed to VX_ATL_ASSERT.
#define ATLA_ASSERT(cond) VX_ATL_ASSERT("Linux/libVeltraAtl/release/CAtlStringA", cond)
// For checks on reference counts, which other threads may change: the count
// is read atomically, the message still names the plain condition.
#define ATLW_ASSERT_TEXT(cond, text)                                                                         \
    ((cond) ? static_cast<void>(0)                                                                           \
            : VxAtlAssertFail(text, "Linux/libVeltraAtl/release/CAtlString", __LINE__, __PRETTY_FUNCTION__))
#define ATLA_ASSERT_TEXT(cond, text)                                                                         \
    ((cond)                                                                                                  \
         ? static_cast<void>(0)                                                                              \
         : VxAtlAssertFail(text, "Linux/libVeltraAtl/release/CAtlStringA", __LINE__, __PRETTY_FUNCTION__))

using vx_atl_detail::AddRef;
using vx_atl_detail::DecRef;
using vx_atl_detail::LoadRef;
using vx_atl_detail::StoreRef;

namespace vx_atl_ops
{
// Formatting never grows its work buffer beyond this many characters.
const size_t kMaxFormatChars = size_t(64) * 1024 * 1024;

// Only the char and wchar_t specializations exist, so any other character type fails to compile.
template <class Ch> struct StrTraits;

// Links the wide string type to its block header, its shared empty block and the wcs* functions of
// the C library.
template <> struct StrTraits<wchar_t>
{
    using Data = CAtlStringData;
    static Data* nilData() { return _afxDataNil; }
    static wchar_t* nilChars() { return _afxPchNil; }
    static size_t length(const wchar_t* s) { return std::wcslen(s); }
    static size_t lengthMax(const wchar_t* s, size_t max) { return wcsnlen(s, max); }
    static const wchar_t* findSub(const wchar_t* s, const wchar_t* sub) { return std::wcsstr(s, sub); }
    static bool isSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
    static wchar_t upper(wchar_t c) { return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))); }
    static wchar_t lower(wchar_t c) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c))); }
    static int compare(const wchar_t* a, const wchar_t* b) { return std::wcscmp(a, b); }
    static int compareNoCase(const wchar_t* a, const wchar_t* b) { return wcscasecmp(a, b); }
    // vswprintf returns a negative value when the output does not fit, so formatInto treats a
    // negative result as a reason to grow.
    static int vformat(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args)
    {
        return std::vswprintf(buffer, capacity, format, args);
    }
};

// Links the narrow string type to CAtlStringAData, its shared empty block and the str* functions.
template <> struct StrTraits<char>
{
    using Data = CAtlStringAData;
    static Data* nilData() { return _afxDataANil; }
    static char* nilChars() { return _afxPchANil; }
    static size_t length(const char* s) { return std::strlen(s); }
    static size_t lengthMax(const char* s, size_t max) { return strnlen(s, max); }
    static const char* findSub(const char* s, const char* sub) { return std::strstr(s, sub); }
    // Casting through unsigned char keeps bytes 128 to 255 from reaching <cctype> as negative
    // values, which those functions do not accept.
    static bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    static char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
    static char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
    static int compare(const char* a, const char* b) { return std::strcmp(a, b); }
    static int compareNoCase(const char* a, const char* b) { return strcasecmp(a, b); }
    static int vformat(char* buffer, size_t capacity, const char* format, va_list args)
    {
        // vsnprintf returns the length it needed even when it truncated. For example, a
        // 300-character result in a 256 buffer returns 300.
        return std::vsnprintf(buffer, capacity, format, args);
    }
};

template <class Ch> void copyChars(Ch* dest, const Ch* src, size_t n)
{
    // Skipping n == 0 keeps possibly null pointers away from memcpy, which the C standard requires
    // to be valid even for a zero count.
    if (n)
        std::memcpy(dest, src, n * sizeof(Ch));
}
template <class Ch> void moveChars(Ch* dest, const Ch* src, size_t n)
{
    // memmove allows overlapping ranges, such as shifting text inside one block.
    if (n)
        std::memmove(dest, src, n * sizeof(Ch));
}

// A narrow char stands for the wide character of the same signed value.
inline wchar_t widenSigned(char ch)
{
    // Going through signed char keeps the sign: byte value -23 gives wide value -23, not 233.
    return static_cast<wchar_t>(static_cast<signed char>(ch));
}

// Decodes a single byte as one byte of UTF-8; false for 128 and above.
inline bool decodeSingleByte(char ch, wchar_t& out)
{
    return CAtoWCA32(&ch, &out, 1) == 1;
}
} // namespace vx_atl_ops

using namespace vx_atl_ops;

// ---------------------------------------------------------------------------
// Block handling and algorithms shared by both string types.
struct VxAtlStringOps
{
    // These aliases derive the character type, its traits and its block header from the string
    // class S, so every algorithm below serves both types.
    template <class S> using Ch = typename S::XCHAR;
    template <class S> using Tr = StrTraits<typename S::XCHAR>;
    template <class S> using Data = typename StrTraits<typename S::XCHAR>::Data;

    template <class S> static Data<S>* data(const S& s) { return s.GetData(); }
    // A string is on the shared empty block exactly when its pointer equals that block's
    // characters.
    template <class S> static bool isNil(const S& s) { return s.m_pchData == Tr<S>::nilChars(); }

    // Length and terminator; the shared empty block is never written.
    template <class S> static void setLength(S& s, int n)
    {
        if (isNil(s))
            return;
        // n must not exceed nAllocLength, because the terminator is written at index n.
        data(s)->nDataLength = n;
        s.m_pchData[n] = 0;
    }

    template <class S> static void allocBuffer(S& s, int nLen)
    {
        // Zero length means the shared empty block, with no allocation.
        if (nLen == 0)
        {
            s.Init();
            return;
        }
        // The block is the header followed by nLen+1 characters. For example, a narrow nLen of 5
        // takes sizeof(CAtlStringAData)+6 bytes.
        const size_t bytes = sizeof(Data<S>) + (static_cast<size_t>(nLen) + 1) * sizeof(Ch<S>);
        // The header is built from 1, nLen and nLen. The previous block is not released here, so
        // callers must hold or release it themselves.
        auto* pData = new (new unsigned char[bytes]) Data<S>{1, nLen, nLen};
        // The characters start right after the header, which is how data(s) finds the header
        // again.
        s.m_pchData = reinterpret_cast<Ch<S>*>(pData + 1);
        s.m_pchData[nLen] = 0;
    }

    template <class D> static void releaseData(D* pData, D* nil)
    {
        if (pData == nil)
            return;
        // The memory goes back as the unsigned char array it was allocated as, once the last
        // reference is dropped.
        if (DecRef(&pData->nRefs) <= 0)
            delete[] reinterpret_cast<unsigned char*>(pData);
    }

    template <class S> static void copyBeforeWrite(S& s)
    {
        Data<S>* pData = data(s);
        // Counts of 1 and -1 (locked) leave the block in place, since only this string sees it.
        if (LoadRef(&pData->nRefs) > 1)
        {
            // Copy first, then drop the reference: another owner may release
            // its own reference at the same time.
            const int n = pData->nDataLength;
            // pData still points at the old block, which stays readable until the copy finishes.
            allocBuffer(s, n);
            copyChars(s.m_pchData, pData->data(), static_cast<size_t>(n));
            releaseData(pData, Tr<S>::nilData());
        }
    }

    template <class S> static void allocBeforeWrite(S& s, int nLen)
    {
        Data<S>* pData = data(s);
        // The old text is dropped without copying when the block is shared or too small. Otherwise
        // the block is reused as it is.
        if (LoadRef(&pData->nRefs) > 1 || nLen > pData->nAllocLength)
        {
            s.Release();
            s.AllocBuffer(nLen);
        }
    }

    template <class S> static void allocCopy(const S& s, S& dest, int nCopyLen, int nCopyIndex, int nExtraLen)
    {
        const int nNewLen = nCopyLen + nExtraLen;
        // An empty result just leaves dest on the shared empty block.
        if (nNewLen == 0)
        {
            dest.Release();
            return;
        }
        dest.Release();
        dest.AllocBuffer(nNewLen);
        // The nExtraLen extra characters count in the length but are not written here.
        copyChars(dest.m_pchData, s.m_pchData + nCopyIndex, static_cast<size_t>(nCopyLen));
    }

    template <class S> static void assignCopy(S& s, int nSrcLen, const Ch<S>* src)
    {
        s.AllocBeforeWrite(nSrcLen);
        // The source may lie in this very block when it fits.
        moveChars(s.m_pchData, src, static_cast<size_t>(nSrcLen));
        // For length 0, this writes the terminator into an owned block, or does nothing if
        // AllocBeforeWrite moved s to the shared empty block.
        setLength(s, nSrcLen);
    }

    template <class S> static void concatCopy(S& s, int n1, const Ch<S>* p1, int n2, const Ch<S>* p2)
    {
        // Summing in 64 bits keeps two large int lengths from wrapping.
        const int64_t total = int64_t(n1) + n2;
        // An empty sum leaves s as it is.
        if (total == 0)
            return;
        s.AllocBuffer(static_cast<int>(total > INT_MAX ? -1 : total));
        // s must not own a block that still needs releasing, because AllocBuffer replaces its
        // pointer.
        copyChars(s.m_pchData, p1, static_cast<size_t>(n1));
        copyChars(s.m_pchData + n1, p2, static_cast<size_t>(n2));
    }

    template <class S> static void concatInPlace(S& s, int nSrcLen, const Ch<S>* src)
    {
        if (nSrcLen == 0)
            return;
        Data<S>* pData = data(s);
        // A count below 2 covers both the sole owner (1) and a locked buffer (-1). For example, at
        // length 3 and capacity 8, appending 4 fits in place, while appending 6 moves to a new
        // block of exactly 9.
        if (LoadRef(&pData->nRefs) < 2 && int64_t(pData->nDataLength) + nSrcLen <= pData->nAllocLength)
        {
            moveChars(s.m_pchData + pData->nDataLength, src, static_cast<size_t>(nSrcLen));
            setLength(s, pData->nDataLength + nSrcLen);
        }
        else
        {
            // The old block (which src may point into) lives until the copy is done.
            Data<S>* pOldData = pData;
            concatCopy(s, pOldData->nDataLength, pOldData->data(), nSrcLen, src);
            releaseData(pOldData, Tr<S>::nilData());
        }
    }

    template <class S> static S mid(const S& s, int nFirst, int nCount)
    {
        const int len = s.GetLength();
        // For example, at length 5: (2, 10) gives count 3, the characters 2 to 4. (7, 1) gives
        // count -2 and then 0 because nFirst is past the end.
        if (nFirst < 0)
            nFirst = 0;
        if (nCount < 0)
            nCount = 0;
        if (int64_t(nFirst) + nCount > len)
            nCount = len - nFirst;
        if (nFirst > len)
            nCount = 0;
        // The whole string is returned by copy, which shares the block.
        if (nFirst == 0 && nCount == len)
            return s;
        S dest;
        allocCopy(s, dest, nCount, nFirst, 0);
        return dest;
    }

    template <class S> static S left(const S& s, int nCount)
    {
        if (nCount < 0)
            nCount = 0;
        // Asking for at least the full length returns the string itself, sharing its block.
        if (nCount >= s.GetLength())
            return s;
        S dest;
        allocCopy(s, dest, nCount, 0, 0);
        return dest;
    }

    template <class S> static S right(const S& s, int nCount)
    {
        if (nCount < 0)
            nCount = 0;
        const int len = s.GetLength();
        if (nCount >= len)
            return s;
        S dest;
        // For example, Right(2) on "abcde" copies from index 3, giving "de".
        allocCopy(s, dest, nCount, len - nCount, 0);
        return dest;
    }

    // First occurrence of ch at or after nStart, looking at the text up to its first 0.
    template <class S> static int findChar(const S& s, Ch<S> ch, int nStart)
    {
        // A zero ch is never searched for, so the terminator cannot be found.
        if (nStart < 0 || nStart >= s.GetLength() || ch == 0)
            return -1;
        for (const Ch<S>* p = s.m_pchData + nStart; *p; ++p)
            if (*p == ch)
                return static_cast<int>(p - s.m_pchData);
        return -1;
    }

    template <class S> static int reverseFindChar(const S& s, Ch<S> ch)
    {
        if (ch == 0)
            return -1;
        // The scan starts at the first 0, so characters after an embedded 0 are not searched.
        for (int i = static_cast<int>(Tr<S>::length(s.m_pchData)) - 1; i >= 0; --i)
            if (s.m_pchData[i] == ch)
                return i;
        return -1;
    }

    template <class S> static int findSub(const S& s, const Ch<S>* sub, int nStart)
    {
        // nStart is not checked here. CAtlStringA::Find checks the range before calling.
        const Ch<S>* found = Tr<S>::findSub(s.m_pchData + nStart, sub);
        return found ? static_cast<int>(found - s.m_pchData) : -1;
    }

    template <class S> static int findOneOf(const S& s, const Ch<S>* charSet)
    {
        // The scan stops at the first 0 character.
        for (const Ch<S>* p = s.m_pchData; *p; ++p)
            if (inSet(charSet, *p))
                return static_cast<int>(p - s.m_pchData);
        return -1;
    }

    template <class C> static bool inSet(const C* set, C c)
    {
        // 0 is never a member, so the terminator of the text cannot match the set.
        if (c == 0)
            return false;
        for (; *set; ++set)
            if (*set == c)
                return true;
        return false;
    }

    template <class S> static int replaceChar(S& s, Ch<S> chOld, Ch<S> chNew)
    {
        // Identical characters change nothing, so the count is 0.
        if (chOld == chNew)
            return 0;
        int nCount = 0;
        const int len = s.GetLength();
        for (int i = 0; i < len; ++i)
        {
            if (s.m_pchData[i] != chOld)
                continue;
            // Unsharing waits for the first match, so a string with no matches keeps sharing its
            // block.
            if (nCount++ == 0)
                copyBeforeWrite(s);
            s.m_pchData[i] = chNew;
        }
        return nCount;
    }

    template <class S> static int replaceSub(S& s, const Ch<S>* pOld, const Ch<S>* pNew)
    {
        const size_t nOldLen = Tr<S>::length(pOld);
        // An empty pattern, or a replacement equal to it, does nothing and returns 0.
        if (nOldLen == 0 || Tr<S>::compare(pOld, pNew) == 0)
            return 0;
        const size_t nNewLen = Tr<S>::length(pNew);
        const Ch<S>* text = s.m_pchData;
        const Ch<S>* end = text + s.GetLength();
        S result;
        int nCount = 0;
        const Ch<S>* scan = text;
        // The search resumes right after each hit, so matches never overlap. For example, "aaa"
        // with "aa" replaced gives one hit, and "aXbX" with "X" to "YY" gives "aYYbYY" and 2.
        for (const Ch<S>* hit; scan < end && (hit = Tr<S>::findSub(scan, pOld)) != nullptr;
             scan = hit + nOldLen)
        {
            result.Append(scan, static_cast<int>(hit - scan));
            result.Append(pNew, static_cast<int>(nNewLen));
            ++nCount;
        }
        // With no hits the string and its block are left untouched.
        if (nCount == 0)
            return 0;
        result.Append(scan, static_cast<int>(end - scan));
        // The new text is built in result and then copied over this string in one step.
        s.AssignCopy(result.GetLength(), result.m_pchData);
        return nCount;
    }

    template <class S> static int remove(S& s, Ch<S> ch)
    {
        const int len = s.GetLength();
        int nCount = 0;
        // The first pass only counts, so a string without ch is neither unshared nor changed.
        for (int i = 0; i < len; ++i)
            if (s.m_pchData[i] == ch)
                ++nCount;
        if (nCount == 0)
            return 0;
        copyBeforeWrite(s);
        int out = 0;
        // This keeps every other character in order, compacting toward the front.
        for (int i = 0; i < len; ++i)
            if (s.m_pchData[i] != ch)
                s.m_pchData[out++] = s.m_pchData[i];
        setLength(s, out);
        return nCount;
    }

    template <class S> static int erase(S& s, int nIndex, int nCount)
    {
        if (nIndex < 0)
            nIndex = 0;
        const int len = s.GetLength();
        // For example, erase(2, 10) on "abcdef" clamps the count to 4 and leaves "ab".
        if (nCount >= 1 && nIndex < len)
        {
            if (nCount > len - nIndex)
                nCount = len - nIndex;
            copyBeforeWrite(s);
            // The +1 moves the terminator down together with the tail.
            moveChars(s.m_pchData + nIndex, s.m_pchData + nIndex + nCount,
                      static_cast<size_t>(len - nIndex - nCount + 1));
            data(s)->nDataLength = len - nCount;
        }
        return len;
    }

    // Makes room for nInsert characters at nIndex (clamped) and returns the index.
    template <class S> static int openGap(S& s, int nIndex, int nInsert)
    {
        // Unsharing comes before the capacity check, so the block that may be grown is owned.
        copyBeforeWrite(s);
        const int len = s.GetLength();
        if (nIndex < 0)
            nIndex = 0;
        if (nIndex > len)
            nIndex = len;
        const int nNewLength = len + nInsert;
        Data<S>* pOld = data(s);
        // A new block of exactly nNewLength is taken only when the current one is too small. The
        // old text and terminator are copied into it first.
        if (pOld->nAllocLength < nNewLength)
        {
            s.AllocBuffer(nNewLength);
            copyChars(s.m_pchData, pOld->data(), static_cast<size_t>(len) + 1);
            releaseData(pOld, Tr<S>::nilData());
        }
        // The tail and its terminator shift right by nInsert. The gap keeps its old characters
        // until the caller writes it.
        moveChars(s.m_pchData + nIndex + nInsert, s.m_pchData + nIndex,
                  static_cast<size_t>(len - nIndex) + 1);
        data(s)->nDataLength = nNewLength;
        return nIndex;
    }

    template <class S> static int insertChar(S& s, int nIndex, Ch<S> ch)
    {
        nIndex = openGap(s, nIndex, 1);
        s.m_pchData[nIndex] = ch;
        return s.GetLength();
    }

    template <class S> static int insertText(S& s, int nIndex, const Ch<S>* psz)
    {
        const int nInsert = psz ? static_cast<int>(Tr<S>::length(psz)) : 0;
        if (nInsert <= 0)
            return s.GetLength();
        // Text from this very block is copied before the block changes.
        const Data<S>* pData = data(s);
        // The range reaches up to the capacity, so the terminator and unused space count as part
        // of this block.
        if (psz >= s.m_pchData && psz <= s.m_pchData + pData->nAllocLength)
        {
            // The copy lives in a block of its own, so the second call takes the ordinary path.
            const S copy(psz, nInsert);
            return insertText(s, nIndex, copy.m_pchData);
        }
        nIndex = openGap(s, nIndex, nInsert);
        copyChars(s.m_pchData + nIndex, psz, static_cast<size_t>(nInsert));
        return s.GetLength();
    }

    template <class S> static S& makeUpper(S& s)
    {
        // The string is unshared even when no character changes case.
        copyBeforeWrite(s);
        for (int i = 0, n = s.GetLength(); i < n; ++i)
            s.m_pchData[i] = Tr<S>::upper(s.m_pchData[i]);
        return s;
    }

    template <class S> static S& makeLower(S& s)
    {
        copyBeforeWrite(s);
        for (int i = 0, n = s.GetLength(); i < n; ++i)
            s.m_pchData[i] = Tr<S>::lower(s.m_pchData[i]);
        return s;
    }

    template <class S> static void reverse(S& s, int len)
    {
        copyBeforeWrite(s);
        // Swapping from both ends stops when they meet, so an odd middle character stays put.
        for (int i = 0, j = len - 1; i < j; ++i, --j)
        {
            const Ch<S> c = s.m_pchData[i];
            s.m_pchData[i] = s.m_pchData[j];
            s.m_pchData[j] = c;
        }
    }

    // Removes the first k characters, moving the rest (and the terminator) down.
    template <class S> static S& dropFront(S& s, int k)
    {
        if (k > 0)
        {
            copyBeforeWrite(s);
            const int len = s.GetLength();
            // For example, dropping 2 from "  ab" moves 3 characters, "ab" plus the terminator.
            moveChars(s.m_pchData, s.m_pchData + k, static_cast<size_t>(len - k) + 1);
            data(s)->nDataLength = len - k;
        }
        return s;
    }

    template <class S> static S& dropBack(S& s, int newLength)
    {
        // Only shortening unshares and rewrites the terminator.
        if (newLength < s.GetLength())
        {
            copyBeforeWrite(s);
            setLength(s, newLength);
        }
        return s;
    }

    template <class S, class Pred> static S& trimLeftWhile(S& s, Pred pred)
    {
        int k = 0;
        const int len = s.GetLength();
        // An embedded 0 stops trimming, like the end of the text. For example, "  ab" gives k = 2.
        while (k < len && s.m_pchData[k] != 0 && pred(s.m_pchData[k]))
            ++k;
        return dropFront(s, k);
    }

    template <class S, class Pred> static S& trimRightWhile(S& s, Pred pred)
    {
        int n = s.GetLength();
        // Characters are counted back from the stored length while the predicate holds.
        while (n > 0 && s.m_pchData[n - 1] != 0 && pred(s.m_pchData[n - 1]))
            --n;
        return dropBack(s, n);
    }

    template <class S> static Ch<S>* getBuffer(S& s, int nMinBufLength)
    {
        Data<S>* pData = data(s);
        // For example, an unshared string with length 10 and capacity 10 asking for 4 keeps its
        // block. A shared one gets a new block of 10.
        if (LoadRef(&pData->nRefs) > 1 || nMinBufLength > pData->nAllocLength)
        {
            const int nOldLen = pData->nDataLength;
            // The new block never shrinks below the current text.
            if (nMinBufLength < nOldLen)
                nMinBufLength = nOldLen;
            s.AllocBuffer(nMinBufLength);
            // An empty old text with a zero request gives the shared empty block, which has
            // nothing to copy.
            if (!isNil(s))
            {
                // AllocBuffer set the length to the requested size, so it is put back to the old
                // text length.
                copyChars(s.m_pchData, pData->data(), static_cast<size_t>(nOldLen) + 1);
                data(s)->nDataLength = nOldLen;
            }
            releaseData(pData, Tr<S>::nilData());
        }
        return s.m_pchData;
    }

    template <class S> static void freeExtra(S& s)
    {
        Data<S>* pData = data(s);
        // The text moves to a block of exactly its length, and the old block is released.
        if (pData->nDataLength != pData->nAllocLength)
        {
            const int n = pData->nDataLength;
            s.AllocBuffer(n);
            copyChars(s.m_pchData, pData->data(), static_cast<size_t>(n));
            releaseData(pData, Tr<S>::nilData());
        }
    }

    template <class S> static Ch<S>* lockBuffer(S& s)
    {
        // GetBuffer(0) unshares without growing the block.
        Ch<S>* p = s.GetBuffer(0);
        // The shared empty block is never locked, since its count is never written.
        if (!isNil(s))
            StoreRef(&data(s)->nRefs, -1);
        return p;
    }

    template <class S> static void empty(S& s)
    {
        Data<S>* pData = data(s);
        if (pData->nDataLength == 0)
            return;
        // A locked buffer keeps its storage at length 0. Otherwise the block is dropped for the
        // shared empty one.
        if (LoadRef(&pData->nRefs) < 0)
            setLength(s, 0);
        else
            s.Release();
    }

    // Formats into a growing work buffer; on failure the string is unchanged.
    template <class S> static void formatInto(S& s, bool bAppend, const Ch<S>* format, va_list args)
    {
        // The buffer starts at 256 characters and doubles on each retry, 512, 1024 and so on.
        size_t capacity = 256;
        auto* buffer = static_cast<Ch<S>*>(std::malloc(capacity * sizeof(Ch<S>)));
        if (!buffer)
            return;
        for (;;)
        {
            va_list argsCopy;
            // Each attempt consumes a va_list, so every try formats from a fresh copy.
            va_copy(argsCopy, args);
            errno = 0;
            const int result = Tr<S>::vformat(buffer, capacity, format, argsCopy);
            va_end(argsCopy);
            // result is the length without the terminator, so result == capacity means the output
            // was cut short.
            if (result >= 0 && static_cast<size_t>(result) < capacity)
                break;
            // An encoding error does not go away with more room.
            if ((result < 0 && errno == EILSEQ) || capacity >= kMaxFormatChars)
            {
                std::free(buffer);
                return;
            }
            capacity *= 2;
            auto* grown = static_cast<Ch<S>*>(std::realloc(buffer, capacity * sizeof(Ch<S>)));
            if (!grown)
            {
                std::free(buffer);
                return;
            }
            buffer = grown;
        }
        // The length is measured up to the first 0, so formatted output containing a 0 character
        // is cut there.
        const int n = static_cast<int>(Tr<S>::length(buffer));
        // The string changes only here, after formatting has fully succeeded.
        if (bAppend)
            s.ConcatInPlace(n, buffer);
        else
            s.AssignCopy(n, buffer);
        std::free(buffer);
    }
};

using Ops = VxAtlStringOps;
