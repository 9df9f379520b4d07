/*
 * Allocates and frees length-prefixed strings, compares GUIDs, formats a GUID as text, and swaps
 * interface pointers while keeping reference counts right. Each allocator writes a four-byte count
 * at the start of a heap block and returns charsOf(block). SysFreeString and the length queries
 * step back with blockOf to reach the same block, so every string given to them must come from
 * these allocators. The reallocating functions build the new string before releasing the old one.
 */
#include "platform/core/ComBase.h"

#include <cstring>
#include <cwchar>
#include <new>

namespace
{
// Character pointer of a block, and the block of a character pointer.
inline BSTR charsOf(unsigned char* block)
{
    return reinterpret_cast<BSTR>(block + sizeof(uint32_t));
}
inline unsigned char* blockOf(BSTR b)
{
    return reinterpret_cast<unsigned char*>(b) - sizeof(uint32_t);
}

// The value a failed allocation's character pointer would have.
inline bool isFailedAllocation(BSTR b)
{
    // A pointer equal to four, which is what charsOf gives for a null block, is treated like null
    // and is not freed.
    return reinterpret_cast<uintptr_t>(b) == sizeof(uint32_t);
}
} // namespace

BSTR SysAllocStringLen(const wchar_t* src, uint32_t n)
{
    const size_t bytes = size_t(n) * sizeof(wchar_t);
    // The extra eight bytes hold the four-byte count and one four-byte terminator after the n
    // characters; with n = 3 the block is 4 + 12 + 4 = 20 bytes.
    unsigned char* block = new (std::nothrow) unsigned char[bytes + 8];
    if (!block)
        return nullptr;
    // The count is stored in bytes, so SysStringLen divides it back by sizeof(wchar_t).
    const uint32_t stored = static_cast<uint32_t>(bytes);
    std::memcpy(block, &stored, sizeof stored);
    BSTR chars = charsOf(block);
    // A null source gives n zeroed characters rather than an error.
    if (src)
        std::memcpy(chars, src, bytes);
    else
        std::memset(chars, 0, bytes);
    chars[n] = 0;
    return chars;
}

BSTR SysAllocString(const wchar_t* src)
{
    if (!src)
        return nullptr;
    return SysAllocStringLen(src, static_cast<uint32_t>(std::wcslen(src)));
}

BSTR SysAllocStringByteLen(const char* src, uint32_t n)
{
    // The four-byte count, n data bytes and the two zero bytes written below fit in n + 8.
    unsigned char* block = new (std::nothrow) unsigned char[size_t(n) + 8];
    if (!block)
        return nullptr;
    std::memcpy(block, &n, sizeof n);
    unsigned char* bytes = block + sizeof(uint32_t);
    if (n > 0)
    {
        if (src)
            std::memcpy(bytes, src, n);
        else
            std::memset(bytes, 0, n);
    }
    bytes[n] = 0;
    bytes[n + 1] = 0;
    return charsOf(block);
}

BSTR TextToBSTR(const wchar_t* text)
{
    return SysAllocString(text);
}

void SysFreeString(BSTR b)
{
    if (!b || isFailedAllocation(b))
        return;
    delete[] blockOf(b);
}

uint32_t SysStringByteLen(BSTR b)
{
    if (!b)
        return 0;
    uint32_t stored;
    std::memcpy(&stored, blockOf(b), sizeof stored);
    return stored;
}

uint32_t SysStringLen(BSTR b)
{
    return SysStringByteLen(b) / sizeof(wchar_t);
}

bool SysReAllocString(BSTR* pb, const wchar_t* src)
{
    if (!pb)
        return false;
    // The new text may come from the old block: copy before freeing.
    BSTR fresh = SysAllocString(src);
    SysFreeString(*pb);
    *pb = fresh;
    return true;
}

bool SysReAllocStringLen(BSTR* pb, const wchar_t* src, uint32_t n)
{
    if (!pb)
        return false;
    BSTR fresh = SysAllocStringLen(src, n);
    SysFreeString(*pb);
    *pb = fresh;
    return true;
}

bool IsEqualGUID(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

bool InlineIsEqualGUID(const GUID& a, const GUID& b)
{
    uint32_t wa[4], wb[4];
    std::memcpy(wa, &a, sizeof wa);
    std::memcpy(wb, &b, sizeof wb);
    // The 16 bytes are copied out with memcpy before the four words are compared, so neither GUID
    // needs any particular alignment.
    return wa[0] == wb[0] && wa[1] == wb[1] && wa[2] == wb[2] && wa[3] == wb[3];
}

const GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID IID_IUnknown_Published = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

bool IsEqualIUnknown(const GUID& riid)
{
    return IsEqualGUID(riid, IID_IUnknown_Published);
}

int StringFromGUID(const GUID& g, wchar_t** out)
{
    // 38 characters (32 hex digits, four dashes, two braces) plus the terminator.
    const size_t size = 39;
    wchar_t* text = new wchar_t[size];
    std::swprintf(text, size, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                  g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                  g.Data4[7]);
    *out = text;
    return 0;
}

IUnknown* AtlComPtrAssign(IUnknown** pp, IUnknown* p)
{
    // AddRef comes before Release, so assigning the pointer already held cannot drop its last
    // reference in between.
    if (p)
        p->AddRef();
    if (*pp)
        (*pp)->Release();
    *pp = p;
    return p;
}

IUnknown* AtlComQIPtrAssign(IUnknown** pp, IUnknown* p, REFIID riid)
{
    // *pp is cleared first so that a failed query leaves null, and the old pointer is released
    // only afterwards, so p may be that same object.
    IUnknown* old = *pp;
    *pp = nullptr;
    if (p)
        p->QueryInterface(riid, reinterpret_cast<void**>(pp));
    if (old)
        old->Release();
    return *pp;
}
