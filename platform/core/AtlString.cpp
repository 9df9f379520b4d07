// The wide and narrow string types. Both share one implementation of their
// block handling and algorithms (VxAtlStringOps in AtlStringOps.h); the
// members check their preconditions and pass on. This file holds the shared
// empty blocks and the low-8-bit narrowing; the classes are in
// AtlStringWide.cpp and AtlStringNarrow.cpp.
#include "platform/core/AtlStringOps.h"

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
