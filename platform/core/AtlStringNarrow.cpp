// The narrow string type, CAtlStringA.
#include "platform/core/AtlStringOps.h"

// ===========================================================================
// CAtlStringA
// ===========================================================================

char** CAtlStringA::GetEmptyStringPointer()
{
    return &_afxPchANil;
}

void CAtlStringA::AllocBuffer(int nLen)
{
    // nLen may be zero, which allocBuffer turns into the shared empty block instead of an
    // allocation. The upper limit keeps nLen plus the terminator inside int range.
    ATLA_ASSERT(nLen >= 0);
    ATLA_ASSERT_TEXT(nLen <= 2147483647 - 1, "nLen <= 2147483647-1");
    Ops::allocBuffer(*this, nLen);
}

void CAtlStringA::Release()
{
    CAtlStringAData* pData = GetData();
    // A real block's reference is dropped here. The shared empty block is skipped because it is
    // never counted or freed.
    if (pData != _afxDataANil)
    {
        // A live block holds either a positive count or -1 while locked. A count of 0 would mean
        // the block was already freed.
        ATLA_ASSERT_TEXT(LoadRef(&pData->nRefs) != 0, "GetData()->nRefs != 0");
        Ops::releaseData(pData, _afxDataANil);
        // releaseData may have freed the block, so Init() detaches this object before anything
        // reads m_pchData again.
        Init();
    }
}

void CAtlStringA::Release(CAtlStringAData* pData)
{
    // Unlike the overload above, this one only drops pData's reference and leaves this object's
    // pointer alone. Callers use it for a block they have already detached.
    if (pData == _afxDataANil)
        return;
    ATLA_ASSERT_TEXT(LoadRef(&pData->nRefs) != 0, "pData->nRefs != 0");
    Ops::releaseData(pData, _afxDataANil);
}

void CAtlStringA::CopyBeforeWrite()
{
    Ops::copyBeforeWrite(*this);
    // Afterwards the count is 1, or -1 when locked, so writes through m_pchData are invisible to
    // any other string.
    ATLA_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
}

void CAtlStringA::AllocBeforeWrite(int nLen)
{
    // Unlike CopyBeforeWrite, this keeps none of the old text, because callers overwrite all nLen
    // characters next.
    Ops::allocBeforeWrite(*this, nLen);
    ATLA_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
}

void CAtlStringA::AllocCopy(CAtlStringA& dest, int nCopyLen, int nCopyIndex, int nExtraLen) const
{
    // dest gets nCopyLen characters starting at index nCopyIndex of this string, and this string
    // is not changed.
    Ops::allocCopy(*this, dest, nCopyLen, nCopyIndex, nExtraLen);
}

void CAtlStringA::AssignCopy(int nSrcLen, const char* pszSrcData)
{
    // pszSrcData may point into this string's own block. assignCopy moves the bytes with memmove
    // for that case.
    Ops::assignCopy(*this, nSrcLen, pszSrcData);
}

// UTF-8 of the first nLength characters (the text policy of UniChar.h):
// text that cannot be encoded (a value from D800 to DFFF) gives the empty
// string, a value above 10FFFF becomes U+FFFD.
void CAtlStringA::AssignUtf8Of(const wchar_t* str, int nLength)
{
    // A non-positive nLength skips counting. Any non-positive count from CountUtf8Bytes also leads
    // to the empty string.
    const int nBytes = nLength > 0 ? CountUtf8Bytes(str, str + nLength) : 0;
    if (nBytes <= 0)
    {
        AssignCopy(0, "");
        return;
    }
    // This provides an unshared block with room for nBytes characters, which is where the encoder
    // writes.
    AllocBeforeWrite(nBytes);
    const UTF32* source = str;
    UTF8* target = reinterpret_cast<UTF8*>(m_pchData);
    Utf32ToUtf8Text(&source, str + nLength, &target, target + nBytes);
    // The length is how far the encoder advanced target, and setLength writes the terminator right
    // after it.
    Ops::setLength(*this, static_cast<int>(reinterpret_cast<char*>(target) - m_pchData));
}

void CAtlStringA::ConcatCopy(int nSrc1Len, const char* pszSrc1Data, int nSrc2Len, const char* pszSrc2Data)
{
    // The operator+ overloads call this on a fresh string, so both sources are read only after the
    // new block exists.
    Ops::concatCopy(*this, nSrc1Len, pszSrc1Data, nSrc2Len, pszSrc2Data);
}

void CAtlStringA::ConcatInPlace(int nSrcLen, const char* pszSrcData)
{
    Ops::concatInPlace(*this, nSrcLen, pszSrcData);
    // Whether the append happened in place or in a new block, the stored length never passes the
    // capacity.
    ATLA_ASSERT(GetData()->nDataLength <= GetData()->nAllocLength);
}

// --- construction ----------------------------------------------------------

CAtlStringA::CAtlStringA(const CAtlStringA& stringSrc)
{
    CAtlStringAData* pSrc = stringSrc.GetData();
    const int32_t refs = LoadRef(&pSrc->nRefs);
    ATLA_ASSERT_TEXT(refs != 0, "stringSrc.GetData()->nRefs != 0");
    // A count of -1 marks a buffer locked by LockBuffer. Locked text is copied into a new block of
    // its own, while any other block is shared by raising its count.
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
    // A null pointer acts like an empty string and leaves this object on the shared empty block.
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
    // With nLength 0, pch is never read. Otherwise exactly nLength bytes are copied, 0 bytes among
    // them included.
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
    // A count of zero or less gives the empty string, and ('x', 3) gives "xxx".
    if (nRepeat >= 1)
    {
        AllocBuffer(nRepeat);
        std::memset(m_pchData, ch, static_cast<size_t>(nRepeat));
    }
}

CAtlStringA::CAtlStringA(const wchar_t* str)
{
    Init();
    // A null pointer leaves the string empty. Otherwise all wcslen characters are encoded to
    // UTF-8.
    if (str)
        AssignUtf8Of(str, static_cast<int>(std::wcslen(str)));
}

CAtlStringA::CAtlStringA(const wchar_t* str, int nLength)
{
    Init();
    // Lengths of zero or less give the empty string without reading str.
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
    // An empty QString needs no conversion. Otherwise operator=(const QString&) stores its UTF-8
    // bytes.
    if (!str.isEmpty())
        *this = str;
}

CAtlStringA::~CAtlStringA()
{
    CAtlStringAData* pData = GetData();
    // Only counted blocks are released, since the shared empty block is never freed.
    if (pData != _afxDataANil)
        Ops::releaseData(pData, _afxDataANil);
}

// --- assignment --------------------------------------------------------------

CAtlStringA& CAtlStringA::operator=(const CAtlStringA& stringSrc)
{
    // Self-assignment, or two strings already sharing one block, needs no work.
    if (m_pchData != stringSrc.m_pchData)
    {
        CAtlStringAData* pData = GetData();
        CAtlStringAData* pSrc = stringSrc.GetData();
        // A locked target keeps its own buffer and takes a byte copy, and so does any target whose
        // source is locked. In every other case the target drops its block and shares the source's
        // by raising its count.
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
    // Copies strlen(ca) bytes. ca may point into this string's own text.
    AssignCopy(static_cast<int>(std::strlen(ca)), ca);
    return *this;
}

CAtlStringA& CAtlStringA::operator=(char ch)
{
    // &ch is one byte with no terminator, so the length 1 is passed explicitly.
    AssignCopy(1, &ch);
    return *this;
}

CAtlStringA& CAtlStringA::operator=(const QString& str)
{
    // bytes owns the UTF-8 text until AssignCopy has copied it in.
    const QByteArray bytes = str.toUtf8();
    AssignCopy(static_cast<int>(bytes.size()), bytes.constData());
    return *this;
}

CAtlStringA& CAtlStringA::operator=(const wchar_t* str)
{
    ATLA_ASSERT(str != __null);
    // The whole wide string up to its first 0 is encoded.
    AssignUtf8Of(str, static_cast<int>(std::wcslen(str)));
    return *this;
}

CAtlStringA& CAtlStringA::operator=(const CAtlString& str)
{
    // Goes through whichever assignment overload matches the type GetString returns.
    return *this = str.GetString();
}

void CAtlStringA::Empty()
{
    // An already empty string needs nothing, whether it sits on the shared block or on a locked
    // buffer.
    if (GetData()->nDataLength == 0)
        return;
    Ops::empty(*this);
    ATLA_ASSERT(GetData()->nDataLength == 0);
    // Unless a locked buffer was kept at length 0, the string must now sit on a block with zero
    // capacity.
    if (LoadRef(&GetData()->nRefs) != -1 || GetData() == _afxDataANil)
        ATLA_ASSERT(GetData()->nRefs < 0 || GetData()->nAllocLength == 0);
}

// --- element access ----------------------------------------------------------

char CAtlStringA::GetAt(int nIndex) const
{
    ATLA_ASSERT(nIndex >= 0);
    // The index must lie inside the stored length, so the terminator at nDataLength cannot be read
    // this way.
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
    // Unsharing first lets other strings that shared the block keep the old character.
    CopyBeforeWrite();
    m_pchData[nIndex] = ch;
}

CAtlStringA::operator QString() const
{
    // Passing -1 makes Qt read UTF-8 up to the first 0 byte, so bytes after an embedded 0 are left
    // out.
    return QString::fromUtf8(m_pchData, -1);
}

// --- buffer access -----------------------------------------------------------

char* CAtlStringA::GetBuffer(int nMinBufLength)
{
    ATLA_ASSERT(nMinBufLength >= 0);
    // The buffer comes back unshared, with room for at least nMinBufLength characters plus the
    // terminator. The current text and length are kept. Callers write into it and then call
    // ReleaseBuffer.
    Ops::getBuffer(*this, nMinBufLength);
    ATLA_ASSERT_TEXT(LoadRef(&GetData()->nRefs) <= 1, "GetData()->nRefs <= 1");
    ATLA_ASSERT(m_pchData != __null);
    return m_pchData;
}

char* CAtlStringA::GetBuffer() const
{
    // The current pointer is returned as it is, without unsharing or growing the block.
    ATLA_ASSERT(m_pchData != __null);
    return m_pchData;
}

void CAtlStringA::ReleaseBuffer(int nNewLength)
{
    CopyBeforeWrite();
    // -1 keeps the length recorded before, not the strlen of what was written. For example,
    // GetBuffer(10) on "abc", writing "hello", then ReleaseBuffer() gives "hel".
    if (nNewLength == -1)
        nNewLength = GetData()->nDataLength;
    ATLA_ASSERT(nNewLength >= 0);
    ATLA_ASSERT(nNewLength <= GetData()->nAllocLength);
    Ops::setLength(*this, nNewLength);
}

char* CAtlStringA::GetBufferSetLength(int nNewLength)
{
    ATLA_ASSERT(nNewLength >= 0);
    // GetBuffer makes room and then the length is fixed. Characters past the old text stay
    // unwritten until the caller fills them.
    GetBuffer(nNewLength);
    Ops::setLength(*this, nNewLength);
    return m_pchData;
}

void CAtlStringA::FreeExtra()
{
    ATLA_ASSERT(GetData()->nDataLength <= GetData()->nAllocLength);
    // freeExtra moves the text into a block of exactly its length whenever the capacity is larger.
    Ops::freeExtra(*this);
    ATLA_ASSERT(m_pchData[GetData()->nDataLength] == '\0');
    ATLA_ASSERT(GetData() != __null);
}

void CAtlStringA::Truncate(int nNewLength)
{
    ATLA_ASSERT(nNewLength <= GetLength());
    // Since nNewLength is at most the current length, GetBuffer only unshares, and ReleaseBuffer
    // then cuts the text. For example, "abcdef" truncated to 2 gives "ab".
    GetBuffer(nNewLength);
    ReleaseBuffer(nNewLength);
}

char* CAtlStringA::LockBuffer()
{
    // The count becomes -1, so copies and assignments duplicate the text instead of sharing it,
    // until UnlockBuffer.
    return Ops::lockBuffer(*this);
}

void CAtlStringA::UnlockBuffer()
{
    ATLA_ASSERT(GetData()->nRefs == -1);
    // Count 1 makes the block shareable again. The shared empty block is never written.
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
    // Appending a string to itself works, because concatInPlace keeps the old block alive while
    // copying.
    ConcatInPlace(string.GetLength(), string.m_pchData);
    return *this;
}

CAtlStringA& CAtlStringA::operator+=(char ch)
{
    // &ch has no terminator, so the length 1 is given explicitly.
    ConcatInPlace(1, &ch);
    return *this;
}

CAtlStringA& CAtlStringA::operator+=(const wchar_t* str)
{
    ATLA_ASSERT(str != __null);
    // The wide text is first encoded to UTF-8 in a temporary and then appended as bytes.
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
    // A length of zero or less appends nothing.
    if (nLength > 0)
        ConcatInPlace(nLength, pszSrc);
}

void CAtlStringA::Append(const CAtlStringA& strSrc)
{
    ConcatInPlace(strSrc.GetLength(), strSrc.m_pchData);
}

CAtlStringA operator+(const CAtlStringA& string1, const CAtlStringA& string2)
{
    // Each operator+ builds a fresh string of exactly the combined length. Two empty operands
    // leave the result on the shared empty block.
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
    // Wide operands are encoded to UTF-8 before concatenation.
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

// Returns the new length. An index outside the text is clamped, so Insert(99, 'x') on "ab" gives
// "abx".
int CAtlStringA::Insert(int nIndex, char ch)
{
    return Ops::insertChar(*this, nIndex, ch);
}

int CAtlStringA::Insert(int nIndex, const char* psz)
{
    // A null or empty psz inserts nothing and returns the current length.
    return Ops::insertText(*this, nIndex, psz);
}

// --- extraction ----------------------------------------------------------------

CAtlStringA CAtlStringA::Mid(int nFirst, int nCount) const
{
    // Out-of-range arguments are clamped, not rejected.
    return Ops::mid(*this, nFirst, nCount);
}

CAtlStringA CAtlStringA::Mid(int nFirst) const
{
    // Mid(-2) on a 5-character string asks for 7 characters, and mid clamps that to the whole
    // string.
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
    // strspn counts the leading characters found in charSet and stops at the first 0. For example,
    // "abcxyz" with "cba" gives "abc".
    return Left(static_cast<int>(std::strspn(m_pchData, charSet)));
}

CAtlStringA CAtlStringA::SpanExcluding(const char* charSet) const
{
    ATLA_ASSERT(charSet != __null);
    // strcspn counts the leading characters not in charSet. For example, "key=value" with "="
    // gives "key".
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
    // A start outside the text gives -1 even for an empty sub, so nothing is ever found in an
    // empty string.
    if (nStart < 0 || nStart >= GetLength())
        return -1;
    // The result counts from the start of the string, not from nStart.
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
    // The scan runs backward from the first 0 byte, and ch 0 gives -1.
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
    // Returns the number of replacements. The block is unshared only when something matches.
    return Ops::replaceChar(*this, chOld, chNew);
}

int CAtlStringA::Replace(const char* caOld, const char* caNew)
{
    ATLA_ASSERT(caOld != __null);
    ATLA_ASSERT(caNew != __null);
    // Matches are found left to right without overlap, and an empty caOld replaces nothing.
    return Ops::replaceSub(*this, caOld, caNew);
}

int CAtlStringA::Remove(char ch)
{
    // Returns how many characters were removed.
    return Ops::remove(*this, ch);
}

int CAtlStringA::Delete(int nIndex, int nCount)
{
    // Positions past the text are clamped (see erase).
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
    // Only the text before the first 0 byte is reversed, because the length comes from strlen.
    Ops::reverse(*this, static_cast<int>(std::strlen(m_pchData)));
    return *this;
}

// --- trimming ------------------------------------------------------------------------

CAtlStringA& CAtlStringA::TrimLeft()
{
    // Whitespace follows the C library's isspace, so " \tab" becomes "ab".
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
    // Only exact matches of chTarget are removed, from the front.
    return Ops::trimLeftWhile(*this, [chTarget](char c) { return c == chTarget; });
}

CAtlStringA& CAtlStringA::TrimRight(char chTarget)
{
    return Ops::trimRightWhile(*this, [chTarget](char c) { return c == chTarget; });
}

CAtlStringA& CAtlStringA::TrimLeftSet(const char* set)
{
    // inSet never matches 0, so trimming stops at an embedded 0 byte.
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
    // Both functions compare bytes up to the first 0. strcasecmp ignores case for letters as the C
    // library classifies them.
    return bCase ? std::strcmp(m_pchData, lpsz) : strcasecmp(m_pchData, lpsz);
}

int CAtlStringA::Collate(const CAtlStringA& str, bool bCase) const
{
    return Collate(str.m_pchData, bCase);
}

int CAtlStringA::Collate(const wchar_t* str, bool bCase) const
{
    ATLA_ASSERT(str != __null);
    // The wide text is encoded to UTF-8 and then compared byte by byte.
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
    // This resolves to the wide Collate, which encodes str before comparing.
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
    // With the raw string on the left, the operands swap and the test flips. For example, "a" < s
    // is s.Compare("a") > 0.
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
    // Formatting runs in a separate buffer, so arguments may point into this string's own text.
    Ops::formatInto(*this, bAppend, format, argList);
}

void CAtlStringA::Format(const char* format, ...)
{
    ATLA_ASSERT(format != __null);
    va_list args;
    va_start(args, format);
    // false replaces the text. When formatting fails, the string stays as it was.
    FormatInto(false, format, args);
    va_end(args);
}

void CAtlStringA::FormatV(const char* caFormat, va_list argList)
{
    ATLA_ASSERT(caFormat != __null);
    // formatInto copies argList before each attempt, so the caller still owns it and must end it.
    FormatInto(false, caFormat, argList);
}

void CAtlStringA::AppendFormat(const char* format, ...)
{
    ATLA_ASSERT(format != __null);
    va_list args;
    va_start(args, format);
    // true appends the formatted text instead of replacing it.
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
    // Placement new runs in storage the caller allocated, and each element starts on the shared
    // empty block.
    for (int i = 0; i < nCount; ++i)
        new (pElements + i) CAtlStringA();
}

void DestructElements(CAtlStringA* pElements, int nCount)
{
    ATLA_ASSERT(nCount == 0 || pElements != __null);
    // Only the destructors run here. The storage itself stays with the caller.
    for (int i = 0; i < nCount; ++i)
        pElements[i].~CAtlStringA();
}

void CopyElements(CAtlStringA* pDest, const CAtlStringA* pSrc, int nCount)
{
    ATLA_ASSERT(nCount == 0 || pDest != __null);
    ATLA_ASSERT(nCount == 0 || pSrc != __null);
    // Assignment is used, so every pDest element must already be constructed. Blocks end up shared
    // unless either side is locked.
    for (int i = 0; i < nCount; ++i)
        pDest[i] = pSrc[i];
}
