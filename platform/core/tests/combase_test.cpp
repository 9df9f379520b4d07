// BSTR functions, GUIDs and interface pointer assignment.
#include "platform/core/ComBase.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace
{

TEST(ComBase, Bstr)
{
    // An empty text still allocates a non-null BSTR, with length 0.
    BSTR empty = SysAllocString(L"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(SysStringByteLen(empty), 0u);
    SysFreeString(empty);

    BSTR three = SysAllocString(L"abc");
    // The byte length is characters times sizeof(wchar_t): 3 × 4 = 12 here.
    EXPECT_EQ(SysStringByteLen(three), 12u);
    EXPECT_EQ(SysStringLen(three), 3u);
    EXPECT_STREQ(three, L"abc");
    // A null source returns null, and the length of null is 0.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);

    // A null target pointer makes the reallocation fail.
    EXPECT_FALSE(SysReAllocString(nullptr, L"x"));
    // The source points into the block being replaced, so it must be read before that block is
    // freed.
    EXPECT_TRUE(SysReAllocString(&three, three + 1)); // from its own block
    EXPECT_STREQ(three, L"bc");
    EXPECT_TRUE(SysReAllocStringLen(&three, L"wxyz", 2));
    EXPECT_STREQ(three, L"wx");
    // With a null source, 2 characters are allocated and the first is zero.
    EXPECT_TRUE(SysReAllocStringLen(&three, nullptr, 2));
    EXPECT_EQ(SysStringLen(three), 2u);
    EXPECT_EQ(three[0], 0);
    SysFreeString(three);

    // The byte form copies 3 bytes and ends with zero bytes, which is why 5 bytes are compared.
    BSTR bytes = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    EXPECT_EQ(memcmp(bytes, "abc\0\0", 5), 0);
    SysFreeString(bytes);
    BSTR text = TextToBSTR(L"t");
    EXPECT_STREQ(text, L"t");
    SysFreeString(text);
    // Freeing null is a no-op.
    SysFreeString(nullptr);
    SysFreeString(reinterpret_cast<BSTR>(4));
}

TEST(ComBase, Guids)
{
    wchar_t* text = nullptr;
    // StringFromGUID returns 0 and allocates with new[], so the text is released with delete[].
    EXPECT_EQ(StringFromGUID(IID_IUnknown_Published, &text), 0);
    EXPECT_STREQ(text, L"{00000000-0000-0000-C000-000000000046}");
    delete[] text;
    const GUID g = {0xF7AE129F, 0x7EFA, 0x030A, {0x10, 0x17, 0x10, 0x30, 0x93, 0x88, 0xEF, 0xAA}};
    StringFromGUID(g, &text);
    EXPECT_STREQ(text, L"{F7AE129F-7EFA-030A-1017-10309388EFAA}");
    // The text has braces, hyphens and uppercase hex: 38 characters.
    EXPECT_EQ(wcslen(text), 38u);
    delete[] text;

    // The two IIDs hold different values; IsEqualIUnknown matches only IID_IUnknown_Published.
    EXPECT_TRUE(IsEqualIUnknown(IID_IUnknown_Published));
    EXPECT_FALSE(IsEqualIUnknown(IID_IUnknown));
    EXPECT_FALSE(IsEqualGUID(IID_IUnknown, IID_IUnknown_Published));
    EXPECT_TRUE(g == GUID(g));
    EXPECT_TRUE(InlineIsEqualGUID(g, g));
    EXPECT_FALSE(InlineIsEqualGUID(g, IID_IUnknown));
}

// Counts references by hand and, when the count reaches zero, only marks itself destroyed, since
// instances live on the stack.
class Counted : public IUnknown
{
public:
    int refs = 1;
    bool destroyed = false;
    // QueryInterface accepts only IID_IUnknown and AddRefs before handing out the pointer.
    HRESULT QueryInterface(REFIID riid, void** out) override
    {
        if (!IsEqualGUID(riid, IID_IUnknown))
        {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *out = static_cast<IUnknown*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        if (--refs == 0)
            destroyed = true;
        return refs;
    }
};

TEST(ComBase, PointerAssignment)
{
    Counted a;
    IUnknown* held = &a;
    // Same object: AddRef before Release keeps it alive.
    EXPECT_EQ(AtlComPtrAssign(&held, &a), &a);
    EXPECT_FALSE(a.destroyed);
    EXPECT_EQ(a.refs, 1);
    Counted b;
    // Switching releases a (count 1 to 0) and AddRefs b (1 to 2).
    AtlComPtrAssign(&held, &b);
    EXPECT_EQ(a.refs, 0);
    EXPECT_EQ(b.refs, 2);
    // b refuses the published IID, so the result is null, and the previous pointer b is released
    // (2 to 1).
    EXPECT_EQ(AtlComQIPtrAssign(&held, &a, IID_IUnknown_Published), nullptr);
    EXPECT_EQ(b.refs, 1);
    // QueryInterface succeeds and AddRefs b, giving 2.
    EXPECT_EQ(AtlComQIPtrAssign(&held, &b, IID_IUnknown), &b);
    EXPECT_EQ(b.refs, 2);
    // Assigning null releases the held pointer.
    AtlComPtrAssign(&held, nullptr);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(b.refs, 1);
}

} // namespace

TEST(ResultCodes, SystemErrorCodesBecomeResultCodes)
{
    // 0 stays 0. A positive code keeps its low 16 bits under 0x8007, so 0x12345 gives 0x80072345.
    // Negative values are already result codes and pass through.
    struct Case
    {
        int code;
        uint32_t expected;
    } cases[] = {
        {0, 0u},                // success stays success
        {2, 0x80070002u},       // file not found
        {87, 0x80070057u},      // invalid parameter
        {0x12345, 0x80072345u}, // only the low 16 bits are kept
        {-5, (uint32_t)-5},     // already a result code
        {(int)0x80004005, 0x80004005u},
    };
    for (const auto& c : cases)
        EXPECT_EQ((uint32_t)HRESULT_FROM_WIN32(c.code), c.expected) << c.code;
}
