// Length-prefixed strings (BSTR), GUIDs and the base interface of the
// component-object conventions the streams, XML writers and page objects
// follow.
#pragma once

#include "platform/core/WinTypes.h"

#include <cstdint>

// A pointer to the first character of a heap block laid out as: uint32 byte
// length (characters x 4), the characters, a terminating 0. Null stands for
// the empty string. Free with SysFreeString.
typedef wchar_t* BSTR;

BSTR SysAllocStringLen(const wchar_t* src, uint32_t n);
BSTR SysAllocString(const wchar_t* src);
// uint32 byte count n, n bytes, two 0 bytes.
BSTR SysAllocStringByteLen(const char* src, uint32_t n);
BSTR TextToBSTR(const wchar_t* text);
void SysFreeString(BSTR b);
uint32_t SysStringLen(BSTR b);
uint32_t SysStringByteLen(BSTR b);
bool SysReAllocString(BSTR* pb, const wchar_t* src);
bool SysReAllocStringLen(BSTR* pb, const wchar_t* src, uint32_t n);

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID layout");

typedef GUID IID;
typedef GUID CLSID;
typedef const GUID& REFGUID;
typedef const GUID& REFIID;

// The 16 bytes are equal.
bool IsEqualGUID(const GUID& a, const GUID& b);
// The same test over the four 32-bit words.
bool InlineIsEqualGUID(const GUID& a, const GUID& b);
inline bool operator==(const GUID& a, const GUID& b)
{
    return IsEqualGUID(a, b);
}
inline bool operator!=(const GUID& a, const GUID& b)
{
    return !IsEqualGUID(a, b);
}

// The IUnknown identifier the suite's own objects answer and ask for:
// {00000000-0000-0000-0000-000000000046}.
extern const GUID IID_IUnknown;
// The published base interface identifier {00000000-0000-0000-C000-000000000046};
// the streams accept it as well.
extern const GUID IID_IUnknown_Published;

// riid is the published base interface identifier.
bool IsEqualIUnknown(const GUID& riid);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case, 38 characters) in a
// new terminated buffer from new[] (free with delete[]); returns 0.
int StringFromGUID(const GUID& g, wchar_t** out);

// The base interface: after the destructor, QueryInterface, AddRef, Release.
class IUnknown
{
public:
    virtual ~IUnknown() = default;
    virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// AddRef on p (if any), then Release on the old *pp (if any); stores and returns p.
IUnknown* AtlComPtrAssign(IUnknown** pp, IUnknown* p);
// Sets *pp to what p's QueryInterface(riid) gives (null when p is null), then
// releases the old pointer; returns *pp.
IUnknown* AtlComQIPtrAssign(IUnknown** pp, IUnknown* p, REFIID riid);
