// The wide string type, CAtlString.
#include "platform/core/AtlStringOps.h"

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
    // The upper bound is one below INT_MAX, which leaves room in an int-sized count for the
    // terminating character that the buffer likely carries past nLen.
    ATLW_ASSERT_TEXT(nLen <= 2147483647 - 1, "nLen <= 2147483647-1");
    Ops::allocBuffer(*this, nLen);
}

void CAtlString::Release()
{
    CAtlStringData* pData = GetData();
    // The shared empty block is never released. After the release, Init() runs so this object does
    // not keep pointing at data it no longer holds a reference to.
    if (pData != _afxDataNil)
    {
        ATLW_ASSERT_TEXT(LoadRef(&pData->nRefs) != 0, "GetData()->nRefs != 0");
        Ops::releaseData(pData, _afxDataNil);
        Init();
    }
}

// Drops one reference on a block this object may no longer point at. ConcatInPlaceUtf8 needs this
// because it has already re-pointed m_pchData by the time the old block is released.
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
    // After copy-before-write the buffer must not be shared, so the count is 1 or less. Writing
    // through m_pchData then cannot change other strings.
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
    // nSrcLen source bytes are used as the upper bound on wide characters. CAtoWCA32's return
    // value, the count it actually wrote, becomes the length, so the buffer may end up larger than
    // the text.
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
    // If both parts are empty, this object is left untouched. AllocBuffer below overwrites
    // m_pchData without releasing it, so callers pass a fresh string or, as ConcatInPlaceUtf8
    // does, keep and release the old block themselves.
    if (nSrc1Len + nSrc2Len <= 0)
        return;
    AllocBuffer(nSrc1Len + nSrc2Len);
    wmemcpy(m_pchData, lpszSrc1Data, static_cast<size_t>(nSrc1Len));
    const int n = nSrc2Len > 0 ? CAtoWCA32(pszSrc2Utf8, m_pchData + nSrc1Len, nSrc2Len) : 0;
    // The length is the wide prefix plus the count the conversion produced, not nSrc1Len +
    // nSrc2Len.
    Ops::setLength(*this, nSrc1Len + n);
}

void CAtlString::ConcatCopy(int nSrc1Len, const char* pszSrc1Utf8, int nSrc2Len, const wchar_t* lpszSrc2Data)
{
    if (nSrc1Len + nSrc2Len <= 0)
        return;
    AllocBuffer(nSrc1Len + nSrc2Len);
    const int n = nSrc1Len > 0 ? CAtoWCA32(pszSrc1Utf8, m_pchData, nSrc1Len) : 0;
    // The wide part is placed right after the n converted characters, not at nSrc1Len, so there is
    // no gap when the conversion yields fewer characters than bytes.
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
    // A zero or negative byte count appends nothing and leaves the buffer unshared or shared as it
    // was.
    if (nSrcLen <= 0)
        return;
    CAtlStringData* pData = GetData();
    // The in-place path needs an unshared block (count below 2) whose spare capacity fits nSrcLen.
    // The sum is done in int64_t so it cannot overflow int. Example: length 10, capacity 16,
    // appending 6 bytes fits; 7 bytes takes the copy path.
    if (LoadRef(&pData->nRefs) < 2 && int64_t(pData->nDataLength) + nSrcLen <= pData->nAllocLength)
    {
        // Converted characters are written straight after the existing text. The length grows by
        // the count actually written.
        const int n = CAtoWCA32(pszSrcData, m_pchData + pData->nDataLength, nSrcLen);
        Ops::setLength(*this, pData->nDataLength + n);
        ATLW_ASSERT(GetData()->nDataLength <= GetData()->nAllocLength);
    }
    else
    {
        // ConcatCopy replaces m_pchData with a new buffer but still reads from the old block. So
        // the old block is saved first and released only after the copy is finished.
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
    // A non-negative count means the source can be shared by adding a reference. A negative count
    // marks a locked buffer (UnlockBuffer expects -1), so this object gets its own copy instead.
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
    // An empty or null input keeps the empty state and allocates nothing.
    if (nLen != 0)
    {
        AllocBuffer(nLen);
        wmemcpy(m_pchData, lpsz, static_cast<size_t>(nLen));
    }
}

CAtlString::CAtlString(const wchar_t* lpch, int nLength)
{
    Init();
    // Exactly nLength characters are copied, so lpch need not be terminated. A negative nLength
    // reaches AllocBuffer's nLen >= 0 check.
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
    // A null or empty C string leaves the object empty.
    if (str && *str)
        AssignUtf8(SafeStrlen(str), str);
}

CAtlString::CAtlString(const char* str, int nLength)
{
    Init();
    // A zero or negative length gives an empty string without reading str.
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
    // A repeat count below 1 gives an empty string.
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
    // Reuses the QString assignment, which converts through std::wstring.
    if (!str.isEmpty())
        *this = str;
}

CAtlString::~CAtlString()
{
    CAtlStringData* pData = GetData();
    // The destructor drops this object's reference unless it holds the shared empty block.
    if (pData != _afxDataNil)
        Ops::releaseData(pData, _afxDataNil);
}

// --- assignment --------------------------------------------------------------

CAtlString& CAtlString::operator=(const CAtlString& stringSrc)
{
    // Assigning a string that already shares this buffer, including self-assignment, does nothing.
    if (m_pchData != stringSrc.m_pchData)
    {
        CAtlStringData* pData = GetData();
        CAtlStringData* pSrc = stringSrc.GetData();
        // If either side is locked (negative count, the shared empty block excepted), the
        // characters are copied. Otherwise the source block is shared.
        if ((LoadRef(&pData->nRefs) < 0 && pData != _afxDataNil) || LoadRef(&pSrc->nRefs) < 0)
        {
            AssignCopy(pSrc->nDataLength, stringSrc.m_pchData);
        }
        else
        {
            // The old reference is dropped before taking the new one.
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
    // An empty C string goes through Empty() rather than AssignUtf8 with length 0.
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
    // Passes the address of the local character with length 1, so no terminator is needed.
    AssignCopy(1, &ch);
    return *this;
}

CAtlString& CAtlString::operator=(char ch)
{
    return *this = widenSigned(ch);
}

CAtlString& CAtlString::operator=(const QString& str)
{
    // The QString is first converted to a std::wstring. Its size in wchar_t units becomes the new
    // length.
    const std::wstring text = str.toStdWString();
    const int n = static_cast<int>(text.size());
    AllocBeforeWrite(n);
    copyChars(m_pchData, text.data(), text.size());
    Ops::setLength(*this, n);
    return *this;
}

void CAtlString::Empty()
{
    // An already-empty string returns at once, so an empty string is never touched.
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
    // The index must lie in [0, length). Only the asserts check it.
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
    // Unsharing first means other strings that shared this buffer keep the old character.
    CopyBeforeWrite();
    m_pchData[nIndex] = ch;
}

CAtlString::operator QString() const
{
    // Length -1 makes QString read up to the first null character, so any text after an embedded
    // null is dropped.
    return QString::fromWCharArray(m_pchData, -1);
}

// --- buffer access -----------------------------------------------------------

wchar_t* CAtlString::GetBuffer(int nMinBufLength)
{
    ATLW_ASSERT(nMinBufLength >= 0);
    // Ops::getBuffer leaves an unshared buffer with room for at least nMinBufLength characters.
    // Callers end the write with ReleaseBuffer.
    Ops::getBuffer(*this, nMinBufLength);
    ATLW_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
    ATLW_ASSERT(m_pchData != __null);
    return m_pchData;
}

// Returns the current pointer as is, with no unsharing or resizing.
wchar_t* CAtlString::GetBuffer() const
{
    ATLW_ASSERT(m_pchData != __null);
    return m_pchData;
}

void CAtlString::ReleaseBuffer(int nNewLength)
{
    CopyBeforeWrite();
    // -1 keeps the existing length. Only when that length is 0 does it scan for a null, bounded by
    // nAllocLength. Example: GetBuffer(32) on an empty string, caller writes "abc" plus a null,
    // then ReleaseBuffer() sets length 3.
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
    // Makes sure there is room and the buffer is unshared, then fixes the length without looking
    // at the contents.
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
    // Only shortening is allowed. GetBuffer unshares the block so that ReleaseBuffer does not cut
    // a string that others share.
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
    // A locked buffer carries -1. Unlocking sets the count back to 1, and the shared empty block
    // is never written.
    ATLW_ASSERT(GetData()->nRefs == -1);
    if (GetData() != _afxDataNil)
        StoreRef(&GetData()->nRefs, 1);
}

// --- concatenation -------------------------------------------------------------

CAtlString& CAtlString::operator+=(const CAtlString& string)
{
    // Passes the other string's length, so embedded nulls in it are appended as well.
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
    // Appends one character from the local variable's address, with length 1.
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
    // A zero or negative length appends nothing and skips the null check.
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
    // The result is built into a fresh empty string because ConcatCopy allocates straight into
    // m_pchData.
    CAtlString s;
    s.ConcatCopy(string1.GetLength(), string1.m_pchData, string2.GetLength(), string2.m_pchData);
    return s;
}

CAtlString operator+(const CAtlString& string, const wchar_t* lpsz)
{
    ATLW_ASSERT(lpsz != __null);
    CAtlString s;
    // The wide operand's length comes from SafeStrlen, so it stops at its first null.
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
    // Uses the overload that converts the narrow second operand after copying the wide first part.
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
    // The character is passed by address with length 1, so it needs no terminator.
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
    // The count runs to the end of the string. Example: length 10, nFirst 3, so Mid(3, 7).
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
    // Only the upper bound is checked here. A start equal to the length is passed on to
    // Ops::findChar.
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
    // An empty pattern returns -1 rather than nStart. A start outside [0, length] also returns -1.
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
    // The temporary converted string lives until the end of the full expression, so its buffer
    // stays valid during the search.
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
    // The narrow set is converted to a temporary wide string, whose buffer lasts for this call.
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
    // Unsharing first keeps the reversal from showing in strings that shared the buffer.
    CopyBeforeWrite();
    // Pairs are swapped from both ends until the indexes meet. The middle character of an
    // odd-length string stays put.
    for (int i = 0, j = GetLength() - 1; i < j; ++i, --j)
    {
        const wchar_t ch = m_pchData[i];
        m_pchData[i] = m_pchData[j];
        // A character moved toward the end passes through signed char, which keeps only its low
        // byte, sign-extended. A character moved toward the start is copied unchanged.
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
    // Trims the front first, then the back, and returns the result of the back trim.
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
    // If decodeSingleByte fails for chTarget, the string is returned unchanged.
    return decodeSingleByte(chTarget, ch) ? TrimLeft(ch) : *this;
}

CAtlString& CAtlString::TrimRight(char chTarget)
{
    wchar_t ch;
    return decodeSingleByte(chTarget, ch) ? TrimRight(ch) : *this;
}

CAtlString& CAtlString::TrimLeftSet(const wchar_t* set)
{
    // The set is captured by pointer. A character is trimmed while Ops::inSet finds it in the set.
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
    // The temporary wide copy of the narrow set stays alive until TrimLeftSet returns.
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
    // bCase chooses wcscmp, which compares code values, or wcscasecmp. Both stop at the first
    // null, so embedded nulls end the comparison.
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
    // With the operands reversed, the sign of Compare flips: s1 < s2 holds when s2 compares
    // greater than s1.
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
    // Only the rewritten copy is passed on; the caller's format is left alone. bAppend selects
    // appending to the text or replacing it.
    rewritten.Replace(L"%s", L"%ls");
    Ops::formatInto(*this, bAppend, rewritten.m_pchData, argList);
}

void CAtlString::Format(const wchar_t* lpszFormat, ...)
{
    ATLW_ASSERT(lpszFormat != __null);
    va_list args;
    // The list started here is consumed once by FormatInto and ended before returning.
    va_start(args, lpszFormat);
    FormatInto(false, lpszFormat, args);
    va_end(args);
}

void CAtlString::FormatV(const wchar_t* format, va_list argList)
{
    ATLW_ASSERT(format != __null);
    // The caller owns argList and must call va_end on it.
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
    // Appends to the existing text. As with FormatV, argList is still the caller's to end.
    FormatInto(true, format, argList);
}

// --- container element functions ----------------------------------------------------------

void ConstructElements(CAtlString* pElements, int nCount)
{
    // Constructs strings in place with placement new, so pElements must be raw storage that holds
    // no live strings.
    ATLW_ASSERT(nCount == 0 || pElements != __null);
    for (int i = 0; i < nCount; ++i)
        new (pElements + i) CAtlString();
}

void DestructElements(CAtlString* pElements, int nCount)
{
    ATLW_ASSERT(nCount == 0 || pElements != __null);
    // Runs only the destructors, which release each string's reference. The memory itself is not
    // freed here.
    for (int i = 0; i < nCount; ++i)
        pElements[i].~CAtlString();
}

void CopyElements(CAtlString* pDest, const CAtlString* pSrc, int nCount)
{
    ATLW_ASSERT(nCount == 0 || pDest != __null);
    ATLW_ASSERT(nCount == 0 || pSrc != __null);
    // Uses assignment, so each destination must already be a constructed string, for example one
    // set up by ConstructElements.
    for (int i = 0; i < nCount; ++i)
        pDest[i] = pSrc[i];
}
