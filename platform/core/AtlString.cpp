// The wide and narrow string types. Both share one implementation of their
// block handling and algorithms (VxAtlStringOps); the members check their
// preconditions and pass on.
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

// ---------------------------------------------------------------------------
// The shared empty blocks: static, never freed, never changed.
namespace
{
struct NilBlockW
{
    CAtlStringData header;
    wchar_t chars[1];
};
struct NilBlockA
{
    CAtlStringAData header;
    char chars[1];
};
NilBlockW g_nilW = {{-1, 0, 0}, {0}};
NilBlockA g_nilA = {{-1, 0, 0}, {0}};
} // namespace

CAtlStringData* const _afxDataNil = &g_nilW.header;
wchar_t* _afxPchNil = g_nilW.chars;
CAtlStringAData* const _afxDataANil = &g_nilA.header;
char* _afxPchANil = g_nilA.chars;

namespace
{
// Formatting never grows its work buffer beyond this many characters.
const size_t kMaxFormatChars = size_t(64) * 1024 * 1024;

template <class Ch> struct StrTraits;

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
    static int vformat(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args)
    {
        return std::vswprintf(buffer, capacity, format, args);
    }
};

template <> struct StrTraits<char>
{
    using Data = CAtlStringAData;
    static Data* nilData() { return _afxDataANil; }
    static char* nilChars() { return _afxPchANil; }
    static size_t length(const char* s) { return std::strlen(s); }
    static size_t lengthMax(const char* s, size_t max) { return strnlen(s, max); }
    static const char* findSub(const char* s, const char* sub) { return std::strstr(s, sub); }
    static bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    static char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
    static char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
    static int compare(const char* a, const char* b) { return std::strcmp(a, b); }
    static int compareNoCase(const char* a, const char* b) { return strcasecmp(a, b); }
    static int vformat(char* buffer, size_t capacity, const char* format, va_list args)
    {
        return std::vsnprintf(buffer, capacity, format, args);
    }
};

template <class Ch> void copyChars(Ch* dest, const Ch* src, size_t n)
{
    if (n)
        std::memcpy(dest, src, n * sizeof(Ch));
}
template <class Ch> void moveChars(Ch* dest, const Ch* src, size_t n)
{
    if (n)
        std::memmove(dest, src, n * sizeof(Ch));
}

// A narrow char stands for the wide character of the same signed value.
inline wchar_t widenSigned(char ch)
{
    return static_cast<wchar_t>(static_cast<signed char>(ch));
}

// Decodes a single byte as one byte of UTF-8; false for 128 and above.
inline bool decodeSingleByte(char ch, wchar_t& out)
{
    return CAtoWCA32(&ch, &out, 1) == 1;
}
} // namespace

// ---------------------------------------------------------------------------
// Block handling and algorithms shared by both string types.
struct VxAtlStringOps
{
    template <class S> using Ch = typename S::XCHAR;
    template <class S> using Tr = StrTraits<typename S::XCHAR>;
    template <class S> using Data = typename StrTraits<typename S::XCHAR>::Data;

    template <class S> static Data<S>* data(const S& s) { return s.GetData(); }
    template <class S> static bool isNil(const S& s) { return s.m_pchData == Tr<S>::nilChars(); }

    // Length and terminator; the shared empty block is never written.
    template <class S> static void setLength(S& s, int n)
    {
        if (isNil(s))
            return;
        data(s)->nDataLength = n;
        s.m_pchData[n] = 0;
    }

    template <class S> static void allocBuffer(S& s, int nLen)
    {
        if (nLen == 0)
        {
            s.Init();
            return;
        }
        const size_t bytes = sizeof(Data<S>) + (static_cast<size_t>(nLen) + 1) * sizeof(Ch<S>);
        auto* pData = new (new unsigned char[bytes]) Data<S>{1, nLen, nLen};
        s.m_pchData = reinterpret_cast<Ch<S>*>(pData + 1);
        s.m_pchData[nLen] = 0;
    }

    template <class D> static void releaseData(D* pData, D* nil)
    {
        if (pData == nil)
            return;
        if (DecRef(&pData->nRefs) <= 0)
            delete[] reinterpret_cast<unsigned char*>(pData);
    }

    template <class S> static void copyBeforeWrite(S& s)
    {
        Data<S>* pData = data(s);
        if (LoadRef(&pData->nRefs) > 1)
        {
            // Copy first, then drop the reference: another owner may release
            // its own reference at the same time.
            const int n = pData->nDataLength;
            allocBuffer(s, n);
            copyChars(s.m_pchData, pData->data(), static_cast<size_t>(n));
            releaseData(pData, Tr<S>::nilData());
        }
    }

    template <class S> static void allocBeforeWrite(S& s, int nLen)
    {
        Data<S>* pData = data(s);
        if (LoadRef(&pData->nRefs) > 1 || nLen > pData->nAllocLength)
        {
            s.Release();
            s.AllocBuffer(nLen);
        }
    }

    template <class S> static void allocCopy(const S& s, S& dest, int nCopyLen, int nCopyIndex, int nExtraLen)
    {
        const int nNewLen = nCopyLen + nExtraLen;
        if (nNewLen == 0)
        {
            dest.Release();
            return;
        }
        dest.Release();
        dest.AllocBuffer(nNewLen);
        copyChars(dest.m_pchData, s.m_pchData + nCopyIndex, static_cast<size_t>(nCopyLen));
    }

    template <class S> static void assignCopy(S& s, int nSrcLen, const Ch<S>* src)
    {
        s.AllocBeforeWrite(nSrcLen);
        // The source may lie in this very block when it fits.
        moveChars(s.m_pchData, src, static_cast<size_t>(nSrcLen));
        setLength(s, nSrcLen);
    }

    template <class S> static void concatCopy(S& s, int n1, const Ch<S>* p1, int n2, const Ch<S>* p2)
    {
        const int64_t total = int64_t(n1) + n2;
        if (total == 0)
            return;
        s.AllocBuffer(static_cast<int>(total > INT_MAX ? -1 : total));
        copyChars(s.m_pchData, p1, static_cast<size_t>(n1));
        copyChars(s.m_pchData + n1, p2, static_cast<size_t>(n2));
    }

    template <class S> static void concatInPlace(S& s, int nSrcLen, const Ch<S>* src)
    {
        if (nSrcLen == 0)
            return;
        Data<S>* pData = data(s);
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
        if (nFirst < 0)
            nFirst = 0;
        if (nCount < 0)
            nCount = 0;
        if (int64_t(nFirst) + nCount > len)
            nCount = len - nFirst;
        if (nFirst > len)
            nCount = 0;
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
        allocCopy(s, dest, nCount, len - nCount, 0);
        return dest;
    }

    // First occurrence of ch at or after nStart, looking at the text up to its first 0.
    template <class S> static int findChar(const S& s, Ch<S> ch, int nStart)
    {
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
        for (int i = static_cast<int>(Tr<S>::length(s.m_pchData)) - 1; i >= 0; --i)
            if (s.m_pchData[i] == ch)
                return i;
        return -1;
    }

    template <class S> static int findSub(const S& s, const Ch<S>* sub, int nStart)
    {
        const Ch<S>* found = Tr<S>::findSub(s.m_pchData + nStart, sub);
        return found ? static_cast<int>(found - s.m_pchData) : -1;
    }

    template <class S> static int findOneOf(const S& s, const Ch<S>* charSet)
    {
        for (const Ch<S>* p = s.m_pchData; *p; ++p)
            if (inSet(charSet, *p))
                return static_cast<int>(p - s.m_pchData);
        return -1;
    }

    template <class C> static bool inSet(const C* set, C c)
    {
        if (c == 0)
            return false;
        for (; *set; ++set)
            if (*set == c)
                return true;
        return false;
    }

    template <class S> static int replaceChar(S& s, Ch<S> chOld, Ch<S> chNew)
    {
        if (chOld == chNew)
            return 0;
        int nCount = 0;
        const int len = s.GetLength();
        for (int i = 0; i < len; ++i)
        {
            if (s.m_pchData[i] != chOld)
                continue;
            if (nCount++ == 0)
                copyBeforeWrite(s);
            s.m_pchData[i] = chNew;
        }
        return nCount;
    }

    template <class S> static int replaceSub(S& s, const Ch<S>* pOld, const Ch<S>* pNew)
    {
        const size_t nOldLen = Tr<S>::length(pOld);
        if (nOldLen == 0 || Tr<S>::compare(pOld, pNew) == 0)
            return 0;
        const size_t nNewLen = Tr<S>::length(pNew);
        const Ch<S>* text = s.m_pchData;
        const Ch<S>* end = text + s.GetLength();
        S result;
        int nCount = 0;
        const Ch<S>* scan = text;
        for (const Ch<S>* hit; scan < end && (hit = Tr<S>::findSub(scan, pOld)) != nullptr;
             scan = hit + nOldLen)
        {
            result.Append(scan, static_cast<int>(hit - scan));
            result.Append(pNew, static_cast<int>(nNewLen));
            ++nCount;
        }
        if (nCount == 0)
            return 0;
        result.Append(scan, static_cast<int>(end - scan));
        s.AssignCopy(result.GetLength(), result.m_pchData);
        return nCount;
    }

    template <class S> static int remove(S& s, Ch<S> ch)
    {
        const int len = s.GetLength();
        int nCount = 0;
        for (int i = 0; i < len; ++i)
            if (s.m_pchData[i] == ch)
                ++nCount;
        if (nCount == 0)
            return 0;
        copyBeforeWrite(s);
        int out = 0;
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
        if (nCount >= 1 && nIndex < len)
        {
            if (nCount > len - nIndex)
                nCount = len - nIndex;
            copyBeforeWrite(s);
            moveChars(s.m_pchData + nIndex, s.m_pchData + nIndex + nCount,
                      static_cast<size_t>(len - nIndex - nCount + 1));
            data(s)->nDataLength = len - nCount;
        }
        return len;
    }

    // Makes room for nInsert characters at nIndex (clamped) and returns the index.
    template <class S> static int openGap(S& s, int nIndex, int nInsert)
    {
        copyBeforeWrite(s);
        const int len = s.GetLength();
        if (nIndex < 0)
            nIndex = 0;
        if (nIndex > len)
            nIndex = len;
        const int nNewLength = len + nInsert;
        Data<S>* pOld = data(s);
        if (pOld->nAllocLength < nNewLength)
        {
            s.AllocBuffer(nNewLength);
            copyChars(s.m_pchData, pOld->data(), static_cast<size_t>(len) + 1);
            releaseData(pOld, Tr<S>::nilData());
        }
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
        if (psz >= s.m_pchData && psz <= s.m_pchData + pData->nAllocLength)
        {
            const S copy(psz, nInsert);
            return insertText(s, nIndex, copy.m_pchData);
        }
        nIndex = openGap(s, nIndex, nInsert);
        copyChars(s.m_pchData + nIndex, psz, static_cast<size_t>(nInsert));
        return s.GetLength();
    }

    template <class S> static S& makeUpper(S& s)
    {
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
            moveChars(s.m_pchData, s.m_pchData + k, static_cast<size_t>(len - k) + 1);
            data(s)->nDataLength = len - k;
        }
        return s;
    }

    template <class S> static S& dropBack(S& s, int newLength)
    {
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
        while (k < len && s.m_pchData[k] != 0 && pred(s.m_pchData[k]))
            ++k;
        return dropFront(s, k);
    }

    template <class S, class Pred> static S& trimRightWhile(S& s, Pred pred)
    {
        int n = s.GetLength();
        while (n > 0 && s.m_pchData[n - 1] != 0 && pred(s.m_pchData[n - 1]))
            --n;
        return dropBack(s, n);
    }

    template <class S> static Ch<S>* getBuffer(S& s, int nMinBufLength)
    {
        Data<S>* pData = data(s);
        if (LoadRef(&pData->nRefs) > 1 || nMinBufLength > pData->nAllocLength)
        {
            const int nOldLen = pData->nDataLength;
            if (nMinBufLength < nOldLen)
                nMinBufLength = nOldLen;
            s.AllocBuffer(nMinBufLength);
            if (!isNil(s))
            {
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
        Ch<S>* p = s.GetBuffer(0);
        if (!isNil(s))
            StoreRef(&data(s)->nRefs, -1);
        return p;
    }

    template <class S> static void empty(S& s)
    {
        Data<S>* pData = data(s);
        if (pData->nDataLength == 0)
            return;
        if (LoadRef(&pData->nRefs) < 0)
            setLength(s, 0);
        else
            s.Release();
    }

    // Formats into a growing work buffer; on failure the string is unchanged.
    template <class S> static void formatInto(S& s, bool bAppend, const Ch<S>* format, va_list args)
    {
        size_t capacity = 256;
        auto* buffer = static_cast<Ch<S>*>(std::malloc(capacity * sizeof(Ch<S>)));
        if (!buffer)
            return;
        for (;;)
        {
            va_list argsCopy;
            va_copy(argsCopy, args);
            errno = 0;
            const int result = Tr<S>::vformat(buffer, capacity, format, argsCopy);
            va_end(argsCopy);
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
        const int n = static_cast<int>(Tr<S>::length(buffer));
        if (bAppend)
            s.ConcatInPlace(n, buffer);
        else
            s.AssignCopy(n, buffer);
        std::free(buffer);
    }
};

using Ops = VxAtlStringOps;

// ===========================================================================
// CAtlString
// ===========================================================================

wchar_t** CAtlString::GetEmptyStringPointer()
{
    return &_afxPchNil;
}

int CAtlString::SafeStrlen(const wchar_t* lpsz)
{
    return lpsz ? static_cast<int>(std::wcslen(lpsz)) : 0;
}

int CAtlString::SafeStrlen(const char* lpsz)
{
    return lpsz ? static_cast<int>(std::strlen(lpsz)) : 0;
}

void CAtlString::AllocBuffer(int nLen)
{
    ATLW_ASSERT(nLen >= 0);
    ATLW_ASSERT_TEXT(nLen <= 2147483647 - 1, "nLen <= 2147483647-1");
    Ops::allocBuffer(*this, nLen);
}

void CAtlString::Release()
{
    CAtlStringData* pData = GetData();
    if (pData != _afxDataNil)
    {
        ATLW_ASSERT_TEXT(LoadRef(&pData->nRefs) != 0, "GetData()->nRefs != 0");
        Ops::releaseData(pData, _afxDataNil);
        Init();
    }
}

void CAtlString::Release(CAtlStringData* pData)
{
    if (pData == _afxDataNil)
        return;
    ATLW_ASSERT_TEXT(LoadRef(&pData->nRefs) != 0, "pData->nRefs != 0");
    Ops::releaseData(pData, _afxDataNil);
}

void CAtlString::CopyBeforeWrite()
{
    Ops::copyBeforeWrite(*this);
    ATLW_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
}

void CAtlString::AllocBeforeWrite(int nLen)
{
    Ops::allocBeforeWrite(*this, nLen);
    ATLW_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
}

void CAtlString::AllocCopy(CAtlString& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const
{
    Ops::allocCopy(*this, dest, nCopyLen, nCopyIndex, nExtraLen);
}

void CAtlString::AssignCopy(int nSrcLen, const wchar_t* lpszSrcData)
{
    Ops::assignCopy(*this, nSrcLen, lpszSrcData);
}

void CAtlString::AssignUtf8(int nSrcLen, const char* pszSrcData)
{
    AllocBeforeWrite(nSrcLen);
    const int n = nSrcLen > 0 ? CAtoWCA32(pszSrcData, m_pchData, nSrcLen) : 0;
    Ops::setLength(*this, n);
}

void CAtlString::ConcatCopy(int nSrc1Len, const wchar_t* lpszSrc1Data, int nSrc2Len,
                            const wchar_t* lpszSrc2Data)
{
    Ops::concatCopy(*this, nSrc1Len, lpszSrc1Data, nSrc2Len, lpszSrc2Data);
}

void CAtlString::ConcatCopy(int nSrc1Len, const wchar_t* lpszSrc1Data, int nSrc2Len, const char* pszSrc2Utf8)
{
    if (nSrc1Len + nSrc2Len <= 0)
        return;
    AllocBuffer(nSrc1Len + nSrc2Len);
    wmemcpy(m_pchData, lpszSrc1Data, static_cast<size_t>(nSrc1Len));
    const int n = nSrc2Len > 0 ? CAtoWCA32(pszSrc2Utf8, m_pchData + nSrc1Len, nSrc2Len) : 0;
    Ops::setLength(*this, nSrc1Len + n);
}

void CAtlString::ConcatCopy(int nSrc1Len, const char* pszSrc1Utf8, int nSrc2Len, const wchar_t* lpszSrc2Data)
{
    if (nSrc1Len + nSrc2Len <= 0)
        return;
    AllocBuffer(nSrc1Len + nSrc2Len);
    const int n = nSrc1Len > 0 ? CAtoWCA32(pszSrc1Utf8, m_pchData, nSrc1Len) : 0;
    wmemcpy(m_pchData + n, lpszSrc2Data, static_cast<size_t>(nSrc2Len));
    Ops::setLength(*this, n + nSrc2Len);
}

void CAtlString::ConcatInPlace(int nSrcLen, const wchar_t* lpszSrcData)
{
    Ops::concatInPlace(*this, nSrcLen, lpszSrcData);
    ATLW_ASSERT(GetData()->nDataLength <= GetData()->nAllocLength);
}

void CAtlString::ConcatInPlaceUtf8(int nSrcLen, const char* pszSrcData)
{
    if (nSrcLen <= 0)
        return;
    CAtlStringData* pData = GetData();
    if (LoadRef(&pData->nRefs) < 2 && int64_t(pData->nDataLength) + nSrcLen <= pData->nAllocLength)
    {
        const int n = CAtoWCA32(pszSrcData, m_pchData + pData->nDataLength, nSrcLen);
        Ops::setLength(*this, pData->nDataLength + n);
        ATLW_ASSERT(GetData()->nDataLength <= GetData()->nAllocLength);
    }
    else
    {
        CAtlStringData* pOldData = pData;
        ConcatCopy(pOldData->nDataLength, pOldData->data(), nSrcLen, pszSrcData);
        ATLW_ASSERT(pOldData != __null);
        CAtlString::Release(pOldData);
    }
}

// --- construction ----------------------------------------------------------

CAtlString::CAtlString(const CAtlString& stringSrc)
{
    CAtlStringData* pSrc = stringSrc.GetData();
    const int32_t refs = LoadRef(&pSrc->nRefs);
    ATLW_ASSERT_TEXT(refs != 0, "stringSrc.GetData()->nRefs != 0");
    if (refs >= 0)
    {
        ATLW_ASSERT(stringSrc.GetData() != _afxDataNil);
        m_pchData = stringSrc.m_pchData;
        AddRef(&pSrc->nRefs);
    }
    else
    {
        Init();
        AssignCopy(pSrc->nDataLength, stringSrc.m_pchData);
    }
}

CAtlString::CAtlString(const wchar_t* lpsz)
{
    Init();
    const int nLen = SafeStrlen(lpsz);
    if (nLen != 0)
    {
        AllocBuffer(nLen);
        wmemcpy(m_pchData, lpsz, static_cast<size_t>(nLen));
    }
}

CAtlString::CAtlString(const wchar_t* lpch, int nLength)
{
    Init();
    if (nLength != 0)
    {
        ATLW_ASSERT(lpch != __null);
        AllocBuffer(nLength);
        wmemcpy(m_pchData, lpch, static_cast<size_t>(nLength));
    }
}

CAtlString::CAtlString(const char* str)
{
    Init();
    if (str && *str)
        AssignUtf8(SafeStrlen(str), str);
}

CAtlString::CAtlString(const char* str, int nLength)
{
    Init();
    if (nLength > 0)
    {
        ATLW_ASSERT(str != __null);
        AssignUtf8(nLength, str);
    }
}

CAtlString::CAtlString(const CAtlStringA& stringSrc)
{
    Init();
    if (!stringSrc.IsEmpty())
        AssignUtf8(stringSrc.GetLength(), stringSrc.GetString());
}

CAtlString::CAtlString(wchar_t ch, int nRepeat)
{
    Init();
    if (nRepeat >= 1)
    {
        AllocBuffer(nRepeat);
        wmemset(m_pchData, ch, static_cast<size_t>(nRepeat));
    }
}

CAtlString::CAtlString(char ch, int nRepeat) : CAtlString(widenSigned(ch), nRepeat) {}

CAtlString::CAtlString(const QString& str)
{
    Init();
    if (!str.isEmpty())
        *this = str;
}

CAtlString::~CAtlString()
{
    CAtlStringData* pData = GetData();
    if (pData != _afxDataNil)
        Ops::releaseData(pData, _afxDataNil);
}

// --- assignment --------------------------------------------------------------

CAtlString& CAtlString::operator=(const CAtlString& stringSrc)
{
    if (m_pchData != stringSrc.m_pchData)
    {
        CAtlStringData* pData = GetData();
        CAtlStringData* pSrc = stringSrc.GetData();
        if ((LoadRef(&pData->nRefs) < 0 && pData != _afxDataNil) || LoadRef(&pSrc->nRefs) < 0)
        {
            AssignCopy(pSrc->nDataLength, stringSrc.m_pchData);
        }
        else
        {
            Release();
            ATLW_ASSERT(stringSrc.GetData() != _afxDataNil);
            m_pchData = stringSrc.m_pchData;
            AddRef(&pSrc->nRefs);
        }
    }
    return *this;
}

CAtlString& CAtlString::operator=(const wchar_t* lpsz)
{
    ATLW_ASSERT(lpsz != __null);
    AssignCopy(SafeStrlen(lpsz), lpsz);
    return *this;
}

CAtlString& CAtlString::operator=(const char* ca)
{
    ATLW_ASSERT(ca != __null);
    if (*ca == 0)
        Empty();
    else
        AssignUtf8(SafeStrlen(ca), ca);
    return *this;
}

CAtlString& CAtlString::operator=(const CAtlStringA& stringSrc)
{
    AssignUtf8(stringSrc.GetLength(), stringSrc.GetString());
    return *this;
}

CAtlString& CAtlString::operator=(wchar_t ch)
{
    AssignCopy(1, &ch);
    return *this;
}

CAtlString& CAtlString::operator=(char ch)
{
    return *this = widenSigned(ch);
}

CAtlString& CAtlString::operator=(const QString& str)
{
    const std::wstring text = str.toStdWString();
    const int n = static_cast<int>(text.size());
    AllocBeforeWrite(n);
    copyChars(m_pchData, text.data(), text.size());
    Ops::setLength(*this, n);
    return *this;
}

void CAtlString::Empty()
{
    if (GetData()->nDataLength == 0)
        return;
    Ops::empty(*this);
    ATLW_ASSERT(GetData()->nDataLength == 0);
    if (LoadRef(&GetData()->nRefs) != -1 || GetData() == _afxDataNil)
        ATLW_ASSERT(GetData()->nRefs < 0 || GetData()->nAllocLength == 0);
}

// --- element access ----------------------------------------------------------

wchar_t CAtlString::GetAt(int nIndex) const
{
    ATLW_ASSERT(nIndex >= 0);
    ATLW_ASSERT(nIndex < GetData()->nDataLength);
    return m_pchData[nIndex];
}

wchar_t CAtlString::operator[](int nIndex) const
{
    ATLW_ASSERT(nIndex >= 0);
    ATLW_ASSERT(nIndex < GetData()->nDataLength);
    return m_pchData[nIndex];
}

void CAtlString::SetAt(int nIndex, wchar_t ch)
{
    ATLW_ASSERT(nIndex >= 0);
    ATLW_ASSERT(nIndex < GetData()->nDataLength);
    CopyBeforeWrite();
    m_pchData[nIndex] = ch;
}

CAtlString::operator QString() const
{
    return QString::fromWCharArray(m_pchData, -1);
}

// --- buffer access -----------------------------------------------------------

wchar_t* CAtlString::GetBuffer(int nMinBufLength)
{
    ATLW_ASSERT(nMinBufLength >= 0);
    Ops::getBuffer(*this, nMinBufLength);
    ATLW_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
    ATLW_ASSERT(m_pchData != __null);
    return m_pchData;
}

wchar_t* CAtlString::GetBuffer() const
{
    ATLW_ASSERT(m_pchData != __null);
    return m_pchData;
}

void CAtlString::ReleaseBuffer(int nNewLength)
{
    CopyBeforeWrite();
    if (nNewLength == -1)
    {
        nNewLength = GetData()->nDataLength;
        if (nNewLength == 0)
            nNewLength = static_cast<int>(wcsnlen(m_pchData, static_cast<size_t>(GetData()->nAllocLength)));
    }
    ATLW_ASSERT(nNewLength >= 0);
    ATLW_ASSERT(nNewLength <= GetData()->nAllocLength);
    Ops::setLength(*this, nNewLength);
}

wchar_t* CAtlString::GetBufferSetLength(int nNewLength)
{
    ATLW_ASSERT(nNewLength >= 0);
    GetBuffer(nNewLength);
    Ops::setLength(*this, nNewLength);
    return m_pchData;
}

void CAtlString::FreeExtra()
{
    ATLW_ASSERT(GetData()->nDataLength <= GetData()->nAllocLength);
    Ops::freeExtra(*this);
    ATLW_ASSERT(m_pchData[GetData()->nDataLength] == '\0');
    ATLW_ASSERT(GetData() != __null);
}

void CAtlString::Truncate(int nNewLength)
{
    ATLW_ASSERT(nNewLength <= GetLength());
    GetBuffer(nNewLength);
    ReleaseBuffer(nNewLength);
}

wchar_t* CAtlString::LockBuffer()
{
    return Ops::lockBuffer(*this);
}

void CAtlString::UnlockBuffer()
{
    ATLW_ASSERT(GetData()->nRefs == -1);
    if (GetData() != _afxDataNil)
        StoreRef(&GetData()->nRefs, 1);
}

// --- concatenation -------------------------------------------------------------

CAtlString& CAtlString::operator+=(const CAtlString& string)
{
    ConcatInPlace(string.GetLength(), string.m_pchData);
    return *this;
}

CAtlString& CAtlString::operator+=(const wchar_t* lpsz)
{
    ATLW_ASSERT(lpsz != __null);
    ConcatInPlace(SafeStrlen(lpsz), lpsz);
    return *this;
}

CAtlString& CAtlString::operator+=(const char* str)
{
    ATLW_ASSERT(str != __null);
    ConcatInPlaceUtf8(SafeStrlen(str), str);
    return *this;
}

CAtlString& CAtlString::operator+=(const CAtlStringA& string)
{
    ConcatInPlaceUtf8(string.GetLength(), string.GetString());
    return *this;
}

CAtlString& CAtlString::operator+=(wchar_t ch)
{
    ConcatInPlace(1, &ch);
    return *this;
}

CAtlString& CAtlString::operator+=(char ch)
{
    return *this += widenSigned(ch);
}

void CAtlString::Append(const wchar_t* pszSrc)
{
    ATLW_ASSERT(pszSrc != __null);
    ConcatInPlace(SafeStrlen(pszSrc), pszSrc);
}

void CAtlString::Append(const wchar_t* pszSrc, int nLength)
{
    if (nLength <= 0)
        return;
    ATLW_ASSERT(pszSrc != __null);
    ConcatInPlace(nLength, pszSrc);
}

void CAtlString::Append(const char* pszSrc)
{
    ATLW_ASSERT(pszSrc != __null);
    ConcatInPlaceUtf8(SafeStrlen(pszSrc), pszSrc);
}

void CAtlString::Append(const char* pszSrc, int nLength)
{
    if (nLength <= 0)
        return;
    ATLW_ASSERT(pszSrc != __null);
    ConcatInPlaceUtf8(nLength, pszSrc);
}

void CAtlString::Append(const CAtlString& strSrc)
{
    ConcatInPlace(strSrc.GetLength(), strSrc.m_pchData);
}

CAtlString operator+(const CAtlString& string1, const CAtlString& string2)
{
    CAtlString s;
    s.ConcatCopy(string1.GetLength(), string1.m_pchData, string2.GetLength(), string2.m_pchData);
    return s;
}

CAtlString operator+(const CAtlString& string, const wchar_t* lpsz)
{
    ATLW_ASSERT(lpsz != __null);
    CAtlString s;
    s.ConcatCopy(string.GetLength(), string.m_pchData, CAtlString::SafeStrlen(lpsz), lpsz);
    return s;
}

CAtlString operator+(const wchar_t* uca, const CAtlString& string)
{
    ATLW_ASSERT(uca != __null);
    CAtlString s;
    s.ConcatCopy(CAtlString::SafeStrlen(uca), uca, string.GetLength(), string.m_pchData);
    return s;
}

CAtlString operator+(const CAtlString& string, const char* str)
{
    ATLW_ASSERT(str != __null);
    CAtlString s;
    s.ConcatCopy(string.GetLength(), string.m_pchData, CAtlString::SafeStrlen(str), str);
    return s;
}

CAtlString operator+(const char* str, const CAtlString& string)
{
    ATLW_ASSERT(str != __null);
    CAtlString s;
    s.ConcatCopy(CAtlString::SafeStrlen(str), str, string.GetLength(), string.m_pchData);
    return s;
}

CAtlString operator+(const CAtlString& string, wchar_t ch)
{
    CAtlString s;
    s.ConcatCopy(string.GetLength(), string.m_pchData, 1, &ch);
    return s;
}

CAtlString operator+(wchar_t ch, const CAtlString& string)
{
    CAtlString s;
    s.ConcatCopy(1, &ch, string.GetLength(), string.m_pchData);
    return s;
}

CAtlString operator+(const CAtlString& string, char ch)
{
    return string + widenSigned(ch);
}

CAtlString operator+(char ch, const CAtlString& string)
{
    return widenSigned(ch) + string;
}

int CAtlString::Insert(int nIndex, wchar_t ch)
{
    return Ops::insertChar(*this, nIndex, ch);
}

int CAtlString::Insert(int nIndex, const wchar_t* psz)
{
    return Ops::insertText(*this, nIndex, psz);
}

// --- extraction ----------------------------------------------------------------

CAtlString CAtlString::Mid(int nFirst, int nCount) const
{
    return Ops::mid(*this, nFirst, nCount);
}

CAtlString CAtlString::Mid(int nFirst) const
{
    return Mid(nFirst, GetData()->nDataLength - nFirst);
}

CAtlString CAtlString::Left(int nCount) const
{
    return Ops::left(*this, nCount);
}

CAtlString CAtlString::Right(int nCount) const
{
    return Ops::right(*this, nCount);
}

// --- searching -------------------------------------------------------------------

int CAtlString::Find(wchar_t ch) const
{
    return Find(ch, 0);
}

int CAtlString::Find(char ch) const
{
    return Find(widenSigned(ch), 0);
}

int CAtlString::Find(wchar_t ch, int nStart) const
{
    if (nStart > GetLength())
        return -1;
    return Ops::findChar(*this, ch, nStart);
}

int CAtlString::Find(char ch, int nStart) const
{
    return Find(widenSigned(ch), nStart);
}

int CAtlString::Find(const wchar_t* sub) const
{
    return Find(sub, 0);
}

int CAtlString::Find(const wchar_t* sub, int nStart) const
{
    ATLW_ASSERT(sub != __null);
    if (*sub == 0 || nStart < 0 || nStart > GetLength())
        return -1;
    return Ops::findSub(*this, sub, nStart);
}

int CAtlString::Find(const CAtlString& sub) const
{
    return Find(sub.m_pchData, 0);
}

int CAtlString::Find(const CAtlString& sub, int nStart) const
{
    return Find(sub.m_pchData, nStart);
}

int CAtlString::Find(const char* sub) const
{
    return Find(sub, 0);
}

int CAtlString::Find(const char* sub, int nStart) const
{
    ATLW_ASSERT(sub != __null);
    return Find(CAtlString(sub).m_pchData, nStart);
}

int CAtlString::ReverseFind(wchar_t ch) const
{
    return Ops::reverseFindChar(*this, ch);
}

int CAtlString::ReverseFind(char ch) const
{
    return Ops::reverseFindChar(*this, widenSigned(ch));
}

int CAtlString::FindOneOf(const wchar_t* charSet) const
{
    ATLW_ASSERT(charSet != __null);
    return Ops::findOneOf(*this, charSet);
}

int CAtlString::FindOneOf(const CAtlString& charSet) const
{
    return FindOneOf(charSet.m_pchData);
}

int CAtlString::FindOneOf(const char* charSet) const
{
    ATLW_ASSERT(charSet != __null);
    return FindOneOf(CAtlString(charSet).m_pchData);
}

// --- modification -------------------------------------------------------------------

int CAtlString::Replace(wchar_t chOld, wchar_t chNew)
{
    return Ops::replaceChar(*this, chOld, chNew);
}

int CAtlString::Replace(const wchar_t* lpszOld, const wchar_t* lpszNew)
{
    ATLW_ASSERT(lpszOld != __null);
    ATLW_ASSERT(lpszNew != __null);
    return Ops::replaceSub(*this, lpszOld, lpszNew);
}

int CAtlString::Remove(wchar_t ch)
{
    return Ops::remove(*this, ch);
}

int CAtlString::Delete(int nIndex, int nCount)
{
    return Ops::erase(*this, nIndex, nCount);
}

CAtlString& CAtlString::MakeUpper()
{
    return Ops::makeUpper(*this);
}

CAtlString& CAtlString::MakeLower()
{
    return Ops::makeLower(*this);
}

CAtlString& CAtlString::MakeReverse()
{
    Ops::reverse(*this, GetLength());
    return *this;
}

CAtlString& CAtlString::MakeReverseLegacy()
{
    CopyBeforeWrite();
    for (int i = 0, j = GetLength() - 1; i < j; ++i, --j)
    {
        const wchar_t ch = m_pchData[i];
        m_pchData[i] = m_pchData[j];
        m_pchData[j] = static_cast<wchar_t>(static_cast<signed char>(ch));
    }
    return *this;
}

// --- trimming ------------------------------------------------------------------------

CAtlString& CAtlString::TrimLeft()
{
    return Ops::trimLeftWhile(*this, StrTraits<wchar_t>::isSpace);
}

CAtlString& CAtlString::TrimRight()
{
    return Ops::trimRightWhile(*this, StrTraits<wchar_t>::isSpace);
}

CAtlString& CAtlString::Trim()
{
    TrimLeft();
    return TrimRight();
}

CAtlString& CAtlString::TrimLeft(wchar_t chTarget)
{
    return Ops::trimLeftWhile(*this, [chTarget](wchar_t c) { return c == chTarget; });
}

CAtlString& CAtlString::TrimRight(wchar_t chTarget)
{
    return Ops::trimRightWhile(*this, [chTarget](wchar_t c) { return c == chTarget; });
}

CAtlString& CAtlString::TrimLeft(char chTarget)
{
    wchar_t ch;
    return decodeSingleByte(chTarget, ch) ? TrimLeft(ch) : *this;
}

CAtlString& CAtlString::TrimRight(char chTarget)
{
    wchar_t ch;
    return decodeSingleByte(chTarget, ch) ? TrimRight(ch) : *this;
}

CAtlString& CAtlString::TrimLeftSet(const wchar_t* set)
{
    return Ops::trimLeftWhile(*this, [set](wchar_t c) { return Ops::inSet(set, c); });
}

CAtlString& CAtlString::TrimRightSet(const wchar_t* set)
{
    return Ops::trimRightWhile(*this, [set](wchar_t c) { return Ops::inSet(set, c); });
}

CAtlString& CAtlString::TrimLeft(const wchar_t* lpszTargets)
{
    ATLW_ASSERT(lpszTargets != __null);
    return TrimLeftSet(lpszTargets);
}

CAtlString& CAtlString::TrimRight(const wchar_t* lpszTargetList)
{
    ATLW_ASSERT(lpszTargetList != __null);
    return TrimRightSet(lpszTargetList);
}

CAtlString& CAtlString::TrimLeft(const char* lpszTargets)
{
    ATLW_ASSERT(lpszTargets != __null);
    return TrimLeftSet(CAtlString(lpszTargets).m_pchData);
}

CAtlString& CAtlString::TrimRight(const char* lpszTargetList)
{
    ATLW_ASSERT(lpszTargetList != __null);
    return TrimRightSet(CAtlString(lpszTargetList).m_pchData);
}

// --- comparison ------------------------------------------------------------------------

int CAtlString::Collate(const wchar_t* str, bool bCase) const
{
    ATLW_ASSERT(str != __null);
    return bCase ? std::wcscmp(m_pchData, str) : wcscasecmp(m_pchData, str);
}

int CAtlString::Collate(const CAtlString& str, bool bCase) const
{
    return Collate(str.m_pchData, bCase);
}

int CAtlString::CollateNoCase(const wchar_t* str) const
{
    return Collate(str, false);
}

int CAtlString::CollateNoCase(const CAtlString& str) const
{
    return Collate(str.m_pchData, false);
}

int CAtlString::Compare(const wchar_t* str) const
{
    return Collate(str, true);
}

int CAtlString::Compare(const CAtlString& str) const
{
    return Collate(str.m_pchData, true);
}

int CAtlString::CompareNoCase(const wchar_t* str) const
{
    return Collate(str, false);
}

int CAtlString::CompareNoCase(const CAtlString& str) const
{
    return Collate(str.m_pchData, false);
}

bool operator==(const CAtlString& s1, const CAtlString& s2)
{
    return s1.Compare(s2) == 0;
}
bool operator==(const CAtlString& s1, const wchar_t* s2)
{
    return s1.Compare(s2) == 0;
}
bool operator==(const wchar_t* s1, const CAtlString& s2)
{
    return s2.Compare(s1) == 0;
}
bool operator!=(const CAtlString& s1, const CAtlString& s2)
{
    return s1.Compare(s2) != 0;
}
bool operator!=(const CAtlString& s1, const wchar_t* s2)
{
    return s1.Compare(s2) != 0;
}
bool operator!=(const wchar_t* s1, const CAtlString& s2)
{
    return s2.Compare(s1) != 0;
}
bool operator<(const CAtlString& s1, const CAtlString& s2)
{
    return s1.Compare(s2) < 0;
}
bool operator<(const CAtlString& s1, const wchar_t* s2)
{
    return s1.Compare(s2) < 0;
}
bool operator<(const wchar_t* s1, const CAtlString& s2)
{
    return s2.Compare(s1) > 0;
}
bool operator>(const CAtlString& s1, const CAtlString& s2)
{
    return s1.Compare(s2) > 0;
}
bool operator>(const CAtlString& s1, const wchar_t* s2)
{
    return s1.Compare(s2) > 0;
}
bool operator>(const wchar_t* s1, const CAtlString& s2)
{
    return s2.Compare(s1) < 0;
}
bool operator<=(const CAtlString& s1, const CAtlString& s2)
{
    return s1.Compare(s2) <= 0;
}
bool operator<=(const CAtlString& s1, const wchar_t* s2)
{
    return s1.Compare(s2) <= 0;
}
bool operator<=(const wchar_t* s1, const CAtlString& s2)
{
    return s2.Compare(s1) >= 0;
}
bool operator>=(const CAtlString& s1, const CAtlString& s2)
{
    return s1.Compare(s2) >= 0;
}
bool operator>=(const CAtlString& s1, const wchar_t* s2)
{
    return s1.Compare(s2) >= 0;
}
bool operator>=(const wchar_t* s1, const CAtlString& s2)
{
    return s2.Compare(s1) <= 0;
}

// --- formatting ---------------------------------------------------------------------------

void CAtlString::FormatInto(bool bAppend, const wchar_t* format, va_list argList)
{
    // A plain %s takes a wide string.
    CAtlString rewritten(format);
    rewritten.Replace(L"%s", L"%ls");
    Ops::formatInto(*this, bAppend, rewritten.m_pchData, argList);
}

void CAtlString::Format(const wchar_t* lpszFormat, ...)
{
    ATLW_ASSERT(lpszFormat != __null);
    va_list args;
    va_start(args, lpszFormat);
    FormatInto(false, lpszFormat, args);
    va_end(args);
}

void CAtlString::FormatV(const wchar_t* format, va_list argList)
{
    ATLW_ASSERT(format != __null);
    FormatInto(false, format, argList);
}

void CAtlString::AppendFormat(const wchar_t* format, ...)
{
    ATLW_ASSERT(format != __null);
    va_list args;
    va_start(args, format);
    FormatInto(true, format, args);
    va_end(args);
}

void CAtlString::AppendFormatV(const wchar_t* format, va_list argList)
{
    ATLW_ASSERT(format != __null);
    FormatInto(true, format, argList);
}

// --- container element functions ----------------------------------------------------------

void ConstructElements(CAtlString* pElements, int nCount)
{
    ATLW_ASSERT(nCount == 0 || pElements != __null);
    for (int i = 0; i < nCount; ++i)
        new (pElements + i) CAtlString();
}

void DestructElements(CAtlString* pElements, int nCount)
{
    ATLW_ASSERT(nCount == 0 || pElements != __null);
    for (int i = 0; i < nCount; ++i)
        pElements[i].~CAtlString();
}

void CopyElements(CAtlString* pDest, const CAtlString* pSrc, int nCount)
{
    ATLW_ASSERT(nCount == 0 || pDest != __null);
    ATLW_ASSERT(nCount == 0 || pSrc != __null);
    for (int i = 0; i < nCount; ++i)
        pDest[i] = pSrc[i];
}

// ===========================================================================
// CAtlStringA
// ===========================================================================

char** CAtlStringA::GetEmptyStringPointer()
{
    return &_afxPchANil;
}

void CAtlStringA::AllocBuffer(int nLen)
{
    ATLA_ASSERT(nLen >= 0);
    ATLA_ASSERT_TEXT(nLen <= 2147483647 - 1, "nLen <= 2147483647-1");
    Ops::allocBuffer(*this, nLen);
}

void CAtlStringA::Release()
{
    CAtlStringAData* pData = GetData();
    if (pData != _afxDataANil)
    {
        ATLA_ASSERT_TEXT(LoadRef(&pData->nRefs) != 0, "GetData()->nRefs != 0");
        Ops::releaseData(pData, _afxDataANil);
        Init();
    }
}

void CAtlStringA::Release(CAtlStringAData* pData)
{
    if (pData == _afxDataANil)
        return;
    ATLA_ASSERT_TEXT(LoadRef(&pData->nRefs) != 0, "pData->nRefs != 0");
    Ops::releaseData(pData, _afxDataANil);
}

void CAtlStringA::CopyBeforeWrite()
{
    Ops::copyBeforeWrite(*this);
    ATLA_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
}

void CAtlStringA::AllocBeforeWrite(int nLen)
{
    Ops::allocBeforeWrite(*this, nLen);
    ATLA_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
}

void CAtlStringA::AllocCopy(CAtlStringA& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const
{
    Ops::allocCopy(*this, dest, nCopyLen, nCopyIndex, nExtraLen);
}

void CAtlStringA::AssignCopy(int nSrcLen, const char* pszSrcData)
{
    Ops::assignCopy(*this, nSrcLen, pszSrcData);
}

// UTF-8 of the first nLength characters; text that cannot be encoded (a
// value from D800 to DFFF) gives the empty string.
void CAtlStringA::AssignUtf8Of(const wchar_t* str, int nLength)
{
    const int nBytes = nLength > 0 ? CountUtf8Bytes(str, str + nLength) : 0;
    if (nBytes <= 0)
    {
        AssignCopy(0, "");
        return;
    }
    AllocBeforeWrite(nBytes);
    const UTF32* source = str;
    UTF8* target = reinterpret_cast<UTF8*>(m_pchData);
    Utf32ToUtf8(&source, str + nLength, &target, target + nBytes, StrictConversion);
    Ops::setLength(*this, static_cast<int>(reinterpret_cast<char*>(target) - m_pchData));
}

void CAtlStringA::ConcatCopy(int nSrc1Len, const char* pszSrc1Data, int nSrc2Len, const char* pszSrc2Data)
{
    Ops::concatCopy(*this, nSrc1Len, pszSrc1Data, nSrc2Len, pszSrc2Data);
}

void CAtlStringA::ConcatInPlace(int nSrcLen, const char* pszSrcData)
{
    Ops::concatInPlace(*this, nSrcLen, pszSrcData);
    ATLA_ASSERT(GetData()->nDataLength <= GetData()->nAllocLength);
}

// --- construction ----------------------------------------------------------

CAtlStringA::CAtlStringA(const CAtlStringA& stringSrc)
{
    CAtlStringAData* pSrc = stringSrc.GetData();
    const int32_t refs = LoadRef(&pSrc->nRefs);
    ATLA_ASSERT_TEXT(refs != 0, "stringSrc.GetData()->nRefs != 0");
    if (refs >= 0)
    {
        ATLA_ASSERT(stringSrc.GetData() != _afxDataANil);
        m_pchData = stringSrc.m_pchData;
        AddRef(&pSrc->nRefs);
    }
    else
    {
        Init();
        AssignCopy(pSrc->nDataLength, stringSrc.m_pchData);
    }
}

CAtlStringA::CAtlStringA(const char* psz)
{
    Init();
    const int nLen = psz ? static_cast<int>(std::strlen(psz)) : 0;
    if (nLen != 0)
    {
        AllocBuffer(nLen);
        std::memcpy(m_pchData, psz, static_cast<size_t>(nLen));
    }
}

CAtlStringA::CAtlStringA(const char* pch, int nLength)
{
    Init();
    if (nLength != 0)
    {
        ATLA_ASSERT(pch != __null);
        AllocBuffer(nLength);
        std::memcpy(m_pchData, pch, static_cast<size_t>(nLength));
    }
}

CAtlStringA::CAtlStringA(char ch, int nRepeat)
{
    Init();
    if (nRepeat >= 1)
    {
        AllocBuffer(nRepeat);
        std::memset(m_pchData, ch, static_cast<size_t>(nRepeat));
    }
}

CAtlStringA::CAtlStringA(const wchar_t* str)
{
    Init();
    if (str)
        AssignUtf8Of(str, static_cast<int>(std::wcslen(str)));
}

CAtlStringA::CAtlStringA(const wchar_t* str, int nLength)
{
    Init();
    if (nLength >= 1)
    {
        ATLA_ASSERT(str != __null);
        AssignUtf8Of(str, nLength);
    }
}

CAtlStringA::CAtlStringA(const CAtlString& str) : CAtlStringA(str.GetString()) {}

CAtlStringA::CAtlStringA(const QString& str)
{
    Init();
    if (!str.isEmpty())
        *this = str;
}

CAtlStringA::~CAtlStringA()
{
    CAtlStringAData* pData = GetData();
    if (pData != _afxDataANil)
        Ops::releaseData(pData, _afxDataANil);
}

// --- assignment --------------------------------------------------------------

CAtlStringA& CAtlStringA::operator=(const CAtlStringA& stringSrc)
{
    if (m_pchData != stringSrc.m_pchData)
    {
        CAtlStringAData* pData = GetData();
        CAtlStringAData* pSrc = stringSrc.GetData();
        if ((LoadRef(&pData->nRefs) < 0 && pData != _afxDataANil) || LoadRef(&pSrc->nRefs) < 0)
        {
            AssignCopy(pSrc->nDataLength, stringSrc.m_pchData);
        }
        else
        {
            Release();
            ATLA_ASSERT(stringSrc.GetData() != _afxDataANil);
            m_pchData = stringSrc.m_pchData;
            AddRef(&pSrc->nRefs);
        }
    }
    return *this;
}

CAtlStringA& CAtlStringA::operator=(const char* ca)
{
    ATLA_ASSERT(ca != __null);
    AssignCopy(static_cast<int>(std::strlen(ca)), ca);
    return *this;
}

CAtlStringA& CAtlStringA::operator=(char ch)
{
    AssignCopy(1, &ch);
    return *this;
}

CAtlStringA& CAtlStringA::operator=(const QString& str)
{
    const QByteArray bytes = str.toUtf8();
    AssignCopy(static_cast<int>(bytes.size()), bytes.constData());
    return *this;
}

CAtlStringA& CAtlStringA::operator=(const wchar_t* str)
{
    ATLA_ASSERT(str != __null);
    AssignUtf8Of(str, static_cast<int>(std::wcslen(str)));
    return *this;
}

CAtlStringA& CAtlStringA::operator=(const CAtlString& str)
{
    return *this = str.GetString();
}

void CAtlStringA::Empty()
{
    if (GetData()->nDataLength == 0)
        return;
    Ops::empty(*this);
    ATLA_ASSERT(GetData()->nDataLength == 0);
    if (LoadRef(&GetData()->nRefs) != -1 || GetData() == _afxDataANil)
        ATLA_ASSERT(GetData()->nRefs < 0 || GetData()->nAllocLength == 0);
}

// --- element access ----------------------------------------------------------

char CAtlStringA::GetAt(int nIndex) const
{
    ATLA_ASSERT(nIndex >= 0);
    ATLA_ASSERT(nIndex < GetData()->nDataLength);
    return m_pchData[nIndex];
}

char CAtlStringA::operator[](int nIndex) const
{
    ATLA_ASSERT(nIndex >= 0);
    ATLA_ASSERT(nIndex < GetData()->nDataLength);
    return m_pchData[nIndex];
}

void CAtlStringA::SetAt(int nIndex, char ch)
{
    ATLA_ASSERT(nIndex >= 0);
    ATLA_ASSERT(nIndex < GetData()->nDataLength);
    CopyBeforeWrite();
    m_pchData[nIndex] = ch;
}

CAtlStringA::operator QString() const
{
    return QString::fromUtf8(m_pchData, -1);
}

// --- buffer access -----------------------------------------------------------

char* CAtlStringA::GetBuffer(int nMinBufLength)
{
    ATLA_ASSERT(nMinBufLength >= 0);
    Ops::getBuffer(*this, nMinBufLength);
    ATLA_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
    ATLA_ASSERT(m_pchData != __null);
    return m_pchData;
}

char* CAtlStringA::GetBuffer() const
{
    ATLA_ASSERT(m_pchData != __null);
    return m_pchData;
}

void CAtlStringA::ReleaseBuffer(int nNewLength)
{
    CopyBeforeWrite();
    if (nNewLength == -1)
        nNewLength = GetData()->nDataLength;
    ATLA_ASSERT(nNewLength >= 0);
    ATLA_ASSERT(nNewLength <= GetData()->nAllocLength);
    Ops::setLength(*this, nNewLength);
}

char* CAtlStringA::GetBufferSetLength(int nNewLength)
{
    ATLA_ASSERT(nNewLength >= 0);
    GetBuffer(nNewLength);
    Ops::setLength(*this, nNewLength);
    return m_pchData;
}

void CAtlStringA::FreeExtra()
{
    ATLA_ASSERT(GetData()->nDataLength <= GetData()->nAllocLength);
    Ops::freeExtra(*this);
    ATLA_ASSERT(m_pchData[GetData()->nDataLength] == '\0');
    ATLA_ASSERT(GetData() != __null);
}

void CAtlStringA::Truncate(int nNewLength)
{
    ATLA_ASSERT(nNewLength <= GetLength());
    GetBuffer(nNewLength);
    ReleaseBuffer(nNewLength);
}

char* CAtlStringA::LockBuffer()
{
    return Ops::lockBuffer(*this);
}

void CAtlStringA::UnlockBuffer()
{
    ATLA_ASSERT(GetData()->nRefs == -1);
    if (GetData() != _afxDataANil)
        StoreRef(&GetData()->nRefs, 1);
}

// --- concatenation -------------------------------------------------------------

CAtlStringA& CAtlStringA::operator+=(const char* str)
{
    ATLA_ASSERT(str != __null);
    ConcatInPlace(static_cast<int>(std::strlen(str)), str);
    return *this;
}

CAtlStringA& CAtlStringA::operator+=(const CAtlStringA& string)
{
    ConcatInPlace(string.GetLength(), string.m_pchData);
    return *this;
}

CAtlStringA& CAtlStringA::operator+=(char ch)
{
    ConcatInPlace(1, &ch);
    return *this;
}

CAtlStringA& CAtlStringA::operator+=(const wchar_t* str)
{
    ATLA_ASSERT(str != __null);
    return *this += CAtlStringA(str);
}

CAtlStringA& CAtlStringA::operator+=(const CAtlString& str)
{
    return *this += CAtlStringA(str);
}

void CAtlStringA::Append(const char* pszSrc)
{
    ATLA_ASSERT(pszSrc != __null);
    ConcatInPlace(static_cast<int>(std::strlen(pszSrc)), pszSrc);
}

void CAtlStringA::Append(const char* pszSrc, int nLength)
{
    ATLA_ASSERT(pszSrc != __null);
    if (nLength > 0)
        ConcatInPlace(nLength, pszSrc);
}

void CAtlStringA::Append(const CAtlStringA& strSrc)
{
    ConcatInPlace(strSrc.GetLength(), strSrc.m_pchData);
}

CAtlStringA operator+(const CAtlStringA& string1, const CAtlStringA& string2)
{
    CAtlStringA s;
    s.ConcatCopy(string1.GetLength(), string1.m_pchData, string2.GetLength(), string2.m_pchData);
    return s;
}

CAtlStringA operator+(const CAtlStringA& string, const char* ca)
{
    ATLA_ASSERT(ca != __null);
    CAtlStringA s;
    s.ConcatCopy(string.GetLength(), string.m_pchData, static_cast<int>(std::strlen(ca)), ca);
    return s;
}

CAtlStringA operator+(const char* ca, const CAtlStringA& string)
{
    ATLA_ASSERT(ca != __null);
    CAtlStringA s;
    s.ConcatCopy(static_cast<int>(std::strlen(ca)), ca, string.GetLength(), string.m_pchData);
    return s;
}

CAtlStringA operator+(const CAtlStringA& string, const wchar_t* str)
{
    ATLA_ASSERT(str != __null);
    return string + CAtlStringA(str);
}

CAtlStringA operator+(const wchar_t* str, const CAtlStringA& string)
{
    ATLA_ASSERT(str != __null);
    return CAtlStringA(str) + string;
}

CAtlStringA operator+(const CAtlStringA& string1, const CAtlString& string2)
{
    return string1 + CAtlStringA(string2);
}

CAtlStringA operator+(const CAtlString& string1, const CAtlStringA& string2)
{
    return CAtlStringA(string1) + string2;
}

CAtlStringA operator+(const CAtlStringA& string, char ch)
{
    CAtlStringA s;
    s.ConcatCopy(string.GetLength(), string.m_pchData, 1, &ch);
    return s;
}

CAtlStringA operator+(char ch, const CAtlStringA& string)
{
    CAtlStringA s;
    s.ConcatCopy(1, &ch, string.GetLength(), string.m_pchData);
    return s;
}

int CAtlStringA::Insert(int nIndex, char ch)
{
    return Ops::insertChar(*this, nIndex, ch);
}

int CAtlStringA::Insert(int nIndex, const char* psz)
{
    return Ops::insertText(*this, nIndex, psz);
}

// --- extraction ----------------------------------------------------------------

CAtlStringA CAtlStringA::Mid(int nFirst, int nCount) const
{
    return Ops::mid(*this, nFirst, nCount);
}

CAtlStringA CAtlStringA::Mid(int nFirst) const
{
    return Mid(nFirst, GetData()->nDataLength - nFirst);
}

CAtlStringA CAtlStringA::Left(int nCount) const
{
    return Ops::left(*this, nCount);
}

CAtlStringA CAtlStringA::Right(int nCount) const
{
    return Ops::right(*this, nCount);
}

CAtlStringA CAtlStringA::SpanIncluding(const char* charSet) const
{
    ATLA_ASSERT(charSet != __null);
    return Left(static_cast<int>(std::strspn(m_pchData, charSet)));
}

CAtlStringA CAtlStringA::SpanExcluding(const char* charSet) const
{
    ATLA_ASSERT(charSet != __null);
    return Left(static_cast<int>(std::strcspn(m_pchData, charSet)));
}

// --- searching -------------------------------------------------------------------

int CAtlStringA::Find(char ch) const
{
    return Find(ch, 0);
}

int CAtlStringA::Find(char ch, int nStart) const
{
    return Ops::findChar(*this, ch, nStart);
}

int CAtlStringA::Find(const char* sub) const
{
    return Find(sub, 0);
}

int CAtlStringA::Find(const char* sub, int nStart) const
{
    ATLA_ASSERT(sub != __null);
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    return Ops::findSub(*this, sub, nStart);
}

int CAtlStringA::Find(const CAtlStringA& sub) const
{
    return Find(sub.m_pchData, 0);
}

int CAtlStringA::Find(const CAtlStringA& sub, int nStart) const
{
    return Find(sub.m_pchData, nStart);
}

int CAtlStringA::ReverseFind(char ch) const
{
    return Ops::reverseFindChar(*this, ch);
}

int CAtlStringA::FindOneOf(const char* charSet) const
{
    ATLA_ASSERT(charSet != __null);
    return Ops::findOneOf(*this, charSet);
}

int CAtlStringA::FindOneOf(const CAtlStringA& charSet) const
{
    return FindOneOf(charSet.m_pchData);
}

// --- modification -------------------------------------------------------------------

int CAtlStringA::Replace(char chOld, char chNew)
{
    return Ops::replaceChar(*this, chOld, chNew);
}

int CAtlStringA::Replace(const char* caOld, const char* caNew)
{
    ATLA_ASSERT(caOld != __null);
    ATLA_ASSERT(caNew != __null);
    return Ops::replaceSub(*this, caOld, caNew);
}

int CAtlStringA::Remove(char ch)
{
    return Ops::remove(*this, ch);
}

int CAtlStringA::Delete(int nIndex, int nCount)
{
    return Ops::erase(*this, nIndex, nCount);
}

CAtlStringA& CAtlStringA::MakeUpper()
{
    return Ops::makeUpper(*this);
}

CAtlStringA& CAtlStringA::MakeLower()
{
    return Ops::makeLower(*this);
}

CAtlStringA& CAtlStringA::MakeReverse()
{
    Ops::reverse(*this, static_cast<int>(std::strlen(m_pchData)));
    return *this;
}

// --- trimming ------------------------------------------------------------------------

CAtlStringA& CAtlStringA::TrimLeft()
{
    return Ops::trimLeftWhile(*this, StrTraits<char>::isSpace);
}

CAtlStringA& CAtlStringA::TrimRight()
{
    return Ops::trimRightWhile(*this, StrTraits<char>::isSpace);
}

CAtlStringA& CAtlStringA::Trim()
{
    TrimLeft();
    return TrimRight();
}

CAtlStringA& CAtlStringA::TrimLeft(char chTarget)
{
    return Ops::trimLeftWhile(*this, [chTarget](char c) { return c == chTarget; });
}

CAtlStringA& CAtlStringA::TrimRight(char chTarget)
{
    return Ops::trimRightWhile(*this, [chTarget](char c) { return c == chTarget; });
}

CAtlStringA& CAtlStringA::TrimLeftSet(const char* set)
{
    return Ops::trimLeftWhile(*this, [set](char c) { return Ops::inSet(set, c); });
}

CAtlStringA& CAtlStringA::TrimRightSet(const char* set)
{
    return Ops::trimRightWhile(*this, [set](char c) { return Ops::inSet(set, c); });
}

CAtlStringA& CAtlStringA::TrimLeft(const char* lpszTargets)
{
    ATLA_ASSERT(lpszTargets != __null);
    return TrimLeftSet(lpszTargets);
}

CAtlStringA& CAtlStringA::TrimRight(const char* lpszTargetList)
{
    ATLA_ASSERT(lpszTargetList != __null);
    return TrimRightSet(lpszTargetList);
}

// --- comparison ------------------------------------------------------------------------

int CAtlStringA::Collate(const char* lpsz, bool bCase) const
{
    ATLA_ASSERT(lpsz != __null);
    return bCase ? std::strcmp(m_pchData, lpsz) : strcasecmp(m_pchData, lpsz);
}

int CAtlStringA::Collate(const CAtlStringA& str, bool bCase) const
{
    return Collate(str.m_pchData, bCase);
}

int CAtlStringA::Collate(const wchar_t* str, bool bCase) const
{
    ATLA_ASSERT(str != __null);
    return Collate(CAtlStringA(str).m_pchData, bCase);
}

int CAtlStringA::CollateNoCase(const char* str) const
{
    ATLA_ASSERT(str != __null);
    return Collate(str, false);
}

int CAtlStringA::CollateNoCase(const CAtlStringA& str) const
{
    return Collate(str.m_pchData, false);
}

int CAtlStringA::CollateNoCase(const wchar_t* str) const
{
    ATLA_ASSERT(str != __null);
    return Collate(str, false);
}

int CAtlStringA::Compare(const char* str) const
{
    return Collate(str, true);
}

int CAtlStringA::Compare(const CAtlStringA& str) const
{
    return Collate(str.m_pchData, true);
}

int CAtlStringA::Compare(const wchar_t* str) const
{
    return Collate(str, true);
}

int CAtlStringA::CompareNoCase(const char* str) const
{
    return Collate(str, false);
}

int CAtlStringA::CompareNoCase(const CAtlStringA& str) const
{
    return Collate(str.m_pchData, false);
}

int CAtlStringA::CompareNoCase(const wchar_t* str) const
{
    return Collate(str, false);
}

bool operator==(const CAtlStringA& s1, const CAtlStringA& s2)
{
    return s1.Compare(s2) == 0;
}
bool operator==(const CAtlStringA& s1, const char* s2)
{
    return s1.Compare(s2) == 0;
}
bool operator==(const char* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) == 0;
}
bool operator==(const CAtlStringA& s1, const wchar_t* s2)
{
    return s1.Compare(s2) == 0;
}
bool operator==(const wchar_t* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) == 0;
}
bool operator!=(const CAtlStringA& s1, const CAtlStringA& s2)
{
    return s1.Compare(s2) != 0;
}
bool operator!=(const CAtlStringA& s1, const char* s2)
{
    return s1.Compare(s2) != 0;
}
bool operator!=(const char* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) != 0;
}
bool operator!=(const CAtlStringA& s1, const wchar_t* s2)
{
    return s1.Compare(s2) != 0;
}
bool operator!=(const wchar_t* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) != 0;
}
bool operator<(const CAtlStringA& s1, const CAtlStringA& s2)
{
    return s1.Compare(s2) < 0;
}
bool operator<(const CAtlStringA& s1, const char* s2)
{
    return s1.Compare(s2) < 0;
}
bool operator<(const char* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) > 0;
}
bool operator<(const CAtlStringA& s1, const wchar_t* s2)
{
    return s1.Compare(s2) < 0;
}
bool operator<(const wchar_t* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) > 0;
}
bool operator>(const CAtlStringA& s1, const CAtlStringA& s2)
{
    return s1.Compare(s2) > 0;
}
bool operator>(const CAtlStringA& s1, const char* s2)
{
    return s1.Compare(s2) > 0;
}
bool operator>(const char* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) < 0;
}
bool operator>(const CAtlStringA& s1, const wchar_t* s2)
{
    return s1.Compare(s2) > 0;
}
bool operator>(const wchar_t* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) < 0;
}
bool operator<=(const CAtlStringA& s1, const CAtlStringA& s2)
{
    return s1.Compare(s2) <= 0;
}
bool operator<=(const CAtlStringA& s1, const char* s2)
{
    return s1.Compare(s2) <= 0;
}
bool operator<=(const char* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) >= 0;
}
bool operator<=(const CAtlStringA& s1, const wchar_t* s2)
{
    return s1.Compare(s2) <= 0;
}
bool operator<=(const wchar_t* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) >= 0;
}
bool operator>=(const CAtlStringA& s1, const CAtlStringA& s2)
{
    return s1.Compare(s2) >= 0;
}
bool operator>=(const CAtlStringA& s1, const char* s2)
{
    return s1.Compare(s2) >= 0;
}
bool operator>=(const char* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) <= 0;
}
bool operator>=(const CAtlStringA& s1, const wchar_t* s2)
{
    return s1.Compare(s2) >= 0;
}
bool operator>=(const wchar_t* s1, const CAtlStringA& s2)
{
    return s2.Compare(s1) <= 0;
}

// --- formatting ---------------------------------------------------------------------------

void CAtlStringA::FormatInto(bool bAppend, const char* format, va_list argList)
{
    Ops::formatInto(*this, bAppend, format, argList);
}

void CAtlStringA::Format(const char* format, ...)
{
    ATLA_ASSERT(format != __null);
    va_list args;
    va_start(args, format);
    FormatInto(false, format, args);
    va_end(args);
}

void CAtlStringA::FormatV(const char* caFormat, va_list argList)
{
    ATLA_ASSERT(caFormat != __null);
    FormatInto(false, caFormat, argList);
}

void CAtlStringA::AppendFormat(const char* format, ...)
{
    ATLA_ASSERT(format != __null);
    va_list args;
    va_start(args, format);
    FormatInto(true, format, args);
    va_end(args);
}

void CAtlStringA::AppendFormatV(const char* caFormat, va_list argList)
{
    ATLA_ASSERT(caFormat != __null);
    FormatInto(true, caFormat, argList);
}

// --- container element functions ----------------------------------------------------------

void ConstructElements(CAtlStringA* pElements, int nCount)
{
    ATLA_ASSERT(nCount == 0 || pElements != __null);
    for (int i = 0; i < nCount; ++i)
        new (pElements + i) CAtlStringA();
}

void DestructElements(CAtlStringA* pElements, int nCount)
{
    ATLA_ASSERT(nCount == 0 || pElements != __null);
    for (int i = 0; i < nCount; ++i)
        pElements[i].~CAtlStringA();
}

void CopyElements(CAtlStringA* pDest, const CAtlStringA* pSrc, int nCount)
{
    ATLA_ASSERT(nCount == 0 || pDest != __null);
    ATLA_ASSERT(nCount == 0 || pSrc != __null);
    for (int i = 0; i < nCount; ++i)
        pDest[i] = pSrc[i];
}

// ===========================================================================
// Low-8-bit narrowing
// ===========================================================================

CAtlStringA NarrowLow8Bits(const wchar_t* text, int nLength)
{
    CAtlStringA result;
    if (text && nLength > 0)
    {
        NarrowLow8BitsInto(result.GetBufferSetLength(nLength), text, nLength);
    }
    return result;
}

CAtlStringA NarrowLow8Bits(const wchar_t* text)
{
    return NarrowLow8Bits(text, text ? static_cast<int>(std::wcslen(text)) : 0);
}

CAtlStringA NarrowLow8Bits(const CAtlString& text)
{
    return NarrowLow8Bits(text.GetString(), text.GetLength());
}

CAtlString UTF8ToCAtlString(const char* text)
{
    return CAtlString(text);
}
