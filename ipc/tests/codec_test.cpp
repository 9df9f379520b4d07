/*
 * Checks the byte codec and the reference-counted objects. Writers fill a CWriteCursor over a
 * fixed buffer and readers consume a CReadCursor. Golden cases pin the exact bytes on the wire,
 * round trips check that each reader undoes its writer, and bounded cases check that a short
 * buffer puts the cursor into a lasting failed state instead of reading past its end. Each SizeOf
 * function must give exactly the byte count its writer produces, because Encode allocates just
 * that much. The object tests cover CObjectPtr counting, counting across threads and the
 * use-counted reference-count lock.
 */
#include "ipc/tests/IpcTestSupport.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <gtest/gtest.h>

using namespace ipc;
using Bytes = std::vector<unsigned char>;

namespace
{
// Runs one writer over a buffer of exactly size bytes, pre-filled with 0xEE so any byte the writer
// skips shows up in the comparison. The two expectations together require the writer to fill the
// buffer exactly, with no overflow and no bytes left over.
template <class Writer> Bytes Encode(int size, Writer write)
{
    Bytes out(size_t(size), 0xEE);
    CWriteCursor cursor(out.data(), out.size());
    write(cursor);
    EXPECT_FALSE(cursor.Overflowed());
    EXPECT_EQ(cursor.Remaining(), 0u);
    return out;
}
} // namespace

struct GoldenCase
{
    const char* name;
    Bytes bytes;
    Bytes expected;
};

TEST(CodecTest, GoldenBytes)
{
    const GoldenCase cases[] = {
        {"uint8", Encode(SizeOfUInt8(), [](CWriteCursor& c) { WriteUInt8(c, 0xAB); }), {0xAB}},
        {"uint16", Encode(SizeOfUInt16(), [](CWriteCursor& c) { WriteUInt16(c, 0x1234); }), {0x12, 0x34}},
        {"uint32", Encode(SizeOfUInt32(), [](CWriteCursor& c) { WriteUInt32(c, 0x01020304); }), {1, 2, 3, 4}},
        {"char -1 as uint16",
         Encode(2, [](CWriteCursor& c) { WriteCharAsUInt16(c, char(-1)); }),
         {0x00, 0xFF}},
        {"char", Encode(SizeOfChar(), [](CWriteCursor& c) { WriteChar(c, char(-2)); }), {0xFE}},
        {"wide char above FFFF",
         Encode(SizeOfWideChar(), [](CWriteCursor& c) { WriteWideChar(c, wchar_t(0x1F600)); }),
         {0xF6, 0x00}},
        {"bool 5", Encode(SizeOfBool(), [](CWriteCursor& c) { WriteBool(c, 5); }), {0x01}},
        {"short -2", Encode(SizeOfShort(), [](CWriteCursor& c) { WriteShort(c, -2); }), {0xFF, 0xFE}},
        {"int -1", Encode(SizeOfInt(), [](CWriteCursor& c) { WriteInt(c, -1); }), {0xFF, 0xFF, 0xFF, 0xFF}},
        {"long 258", Encode(SizeOfLong(), [](CWriteCursor& c) { WriteLong(c, 258); }), {0, 0, 1, 2}},
        {"unsigned long",
         Encode(SizeOfUnsignedLong(), [](CWriteCursor& c) { WriteUnsignedLong(c, 0xDEADBEEFul); }),
         {0xDE, 0xAD, 0xBE, 0xEF}},
        {"float 1.0",
         Encode(SizeOfFloat(), [](CWriteCursor& c) { WriteFloat(c, 1.0f); }),
         {0x3F, 0x80, 0, 0}},
        {"double 1.0",
         Encode(SizeOfDouble(), [](CWriteCursor& c) { WriteDouble(c, 1.0); }),
         {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"block",
         Encode(SizeOfBlock("ab", 2), [](CWriteCursor& c) { WriteBlock(c, "ab", 2); }),
         {0, 0, 0, 2, 'a', 'b'}},
        {"null block of 10",
         Encode(SizeOfBlock(nullptr, 10), [](CWriteCursor& c) { WriteBlock(c, nullptr, 10); }),
         {0, 0, 0, 0}},
        {"wide string",
         Encode(SizeOfWideString(L"a\u00e9"), [](CWriteCursor& c) { WriteWideString(c, L"a\u00e9"); }),
         {0, 3, 'a', 0xC3, 0xA9}},
        {"null wide string",
         Encode(SizeOfWideString(nullptr), [](CWriteCursor& c) { WriteWideString(c, nullptr); }),
         {0, 0}},
        {"wide string cut at surrogate",
         Encode(SizeOfWideString(L"ab\xD800"
                                 L"c"),
                [](CWriteCursor& c)
                {
                    WriteWideString(c, L"ab\xD800"
                                       L"c");
                }),
         {0, 2, 'a', 'b'}},
        {"narrow string",
         Encode(SizeOfString("hi"), [](CWriteCursor& c) { WriteString(c, "hi"); }),
         {0, 2, 'h', 'i'}},
    };
    for (const auto& test : cases)
        EXPECT_EQ(test.bytes, test.expected) << test.name;
}

TEST(CodecTest, ReadsBackAndExtendsSigns)
{
    // Signed reads sign-extend: 0xFFFE is -2 as a short but 65534 unsigned. ReadCharFromUInt16
    // turns 0x00FF back into -1, undoing the golden case, and ReadBool takes any nonzero byte such
    // as 0x80 as true. Cursor e sees only the first byte of fffe.
    const Bytes fffe = {0xFF, 0xFE};
    CReadCursor a(fffe.data(), 2);
    EXPECT_EQ(ReadShort(a), -2);
    CReadCursor b(fffe.data(), 2);
    EXPECT_EQ(ReadUnsignedShort(b), 65534);
    const Bytes ff = {0x00, 0xFF};
    CReadCursor c(ff.data(), 2);
    EXPECT_EQ(ReadCharFromUInt16(c), -1);
    const Bytes b80 = {0x80};
    CReadCursor d(b80.data(), 1);
    EXPECT_TRUE(ReadBool(d));
    CReadCursor e(fffe.data(), 1);
    EXPECT_EQ(ReadChar(e), char(-1));

    // Compared with memcmp rather than ==, because NaN never equals itself and -0.0 equals 0.0;
    // only a bitwise match shows that the sign and the NaN payload survive.
    for (double value : {0.1, -0.0, 1e300, std::nan("")})
    {
        Bytes out = Encode(8, [&](CWriteCursor& w) { WriteDouble(w, value); });
        CReadCursor r(out.data(), out.size());
        const double back = ReadDouble(r);
        EXPECT_EQ(0, memcmp(&back, &value, 8));
    }
    Bytes f = Encode(4, [](CWriteCursor& w) { WriteFloat(w, 0.1f); });
    CReadCursor rf(f.data(), 4);
    EXPECT_EQ(ReadFloat(rf), 0.1f);
}

TEST(CodecTest, StringsReadBack)
{
    // An empty string reads back as null, just like a null one. The last case mixes 2-, 3- and
    // 4-byte UTF-8 sequences, so a character above FFFF has to survive the round trip.
    struct Case
    {
        const wchar_t* text;
        const wchar_t* expected; // null: reads as null
    } cases[] = {
        {L"hello", L"hello"},
        {L"", nullptr},
        {nullptr, nullptr},
        {L"\u00fc\u4e2d\U0001F600", L"\u00fc\u4e2d\U0001F600"},
    };
    for (const auto& test : cases)
    {
        Bytes out(size_t(SizeOfWideString(test.text)));
        CWriteCursor w(out.data(), out.size());
        WriteWideString(w, test.text);
        CReadCursor r(out.data(), out.size());
        wchar_t* back = nullptr;
        ReadWideString(r, back);
        EXPECT_FALSE(r.Failed());
        if (test.expected)
        {
            ASSERT_NE(back, nullptr);
            EXPECT_STREQ(back, test.expected);
        }
        else
            EXPECT_EQ(back, nullptr);
        // The reader returns a new[] array that the caller owns; deleting null does nothing.
        delete[] back;
    }
    char* narrow = nullptr;
    Bytes out(size_t(SizeOfString("plain")));
    CWriteCursor w(out.data(), out.size());
    WriteString(w, "plain");
    CReadCursor r(out.data(), out.size());
    ReadString(r, narrow);
    ASSERT_NE(narrow, nullptr);
    EXPECT_STREQ(narrow, "plain");
    delete[] narrow;
}

TEST(CodecTest, OverlongStringIsCutAtCharacterBoundaryInSizeAndWrite)
{
    // 30000 three-byte characters: 90000 UTF-8 bytes, cut to 21845 characters.
    std::wstring text(30000, L'\u4e2d');
    // The 2-byte count allows at most 65535 bytes, and 65535 / 3 = 21845 whole characters. So both
    // the size function and the writer cut at that character boundary, and they agree exactly.
    const int size = SizeOfWideString(text.c_str());
    EXPECT_EQ(size, 2 + 21845 * 3);
    Bytes out(static_cast<size_t>(size));
    CWriteCursor w(out.data(), out.size());
    WriteWideString(w, text.c_str());
    EXPECT_FALSE(w.Overflowed());
    EXPECT_EQ(w.Remaining(), 0u);
    CReadCursor r(out.data(), out.size());
    wchar_t* back = nullptr;
    ReadWideString(r, back);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::wstring(back), std::wstring(21845, L'\u4e2d'));
    delete[] back;
}

TEST(CodecTest, BoundedReadsFailInsteadOfOverrunning)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::function<void(CReadCursor&)> read;
    } cases[] = {
        {"int from 3 bytes", {1, 2, 3}, [](CReadCursor& c) { EXPECT_EQ(ReadInt(c), 0); }},
        {"double from 7 bytes", {1, 2, 3, 4, 5, 6, 7}, [](CReadCursor& c) { ReadDouble(c); }},
        {"string count past end",
         {0, 10, 'a', 'b'},
         [](CReadCursor& c)
         {
             wchar_t* s = nullptr;
             ReadWideString(c, s);
             EXPECT_EQ(s, nullptr);
         }},
        {"block count past end (no allocation)",
         {0x7F, 0xFF, 0xFF, 0xFF, 1, 2},
         [](CReadCursor& c)
         {
             unsigned char* b = nullptr;
             EXPECT_EQ(ReadBlock(c, b), 0x7FFFFFFF);
             EXPECT_EQ(b, nullptr);
         }},
    };
    // Each buffer is too short for the field read from it. After the failure the cursor stays
    // failed, so a further one-byte read yields 0 even where bytes remain. In the block case the
    // count 0x7FFFFFFF is still returned with no buffer allocated, so the count alone does not
    // reveal the failure.
    for (auto& test : cases)
    {
        CReadCursor cursor(test.bytes.data(), test.bytes.size());
        test.read(cursor);
        EXPECT_TRUE(cursor.Failed()) << test.name;
        EXPECT_EQ(ReadUInt8(cursor), 0) << test.name; // stays failed
    }
}

TEST(CodecTest, NegativeBlockLengthsAreBlocksWithoutData)
{
    // The read goes on after the length: nothing consumed, nothing allocated.
    const struct Case
    {
        const char* name;
        Bytes length;
        int32_t expected;
    } cases[] = {
        {"minus one", {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {"most negative", {0x80, 0x00, 0x00, 0x00}, INT32_MIN},
        {"zero", {0x00, 0x00, 0x00, 0x00}, 0},
    };
    for (const Case& test : cases)
    {
        // Two bytes holding 7 follow the length. Reading them straight after the block shows that
        // a zero or negative length consumes no data bytes.
        Bytes bytes = test.length;
        bytes.insert(bytes.end(), {0x00, 0x07});
        CReadCursor c(bytes.data(), bytes.size());
        // Starts non-null so that the check below proves ReadBlock sets it to null; it is never
        // dereferenced.
        unsigned char* b = reinterpret_cast<unsigned char*>(1);
        EXPECT_EQ(ReadBlock(c, b), test.expected) << test.name;
        EXPECT_EQ(b, nullptr) << test.name;
        EXPECT_FALSE(c.Failed()) << test.name;
        EXPECT_EQ(ReadUnsignedShort(c), 7) << test.name; // the next field follows the length
        EXPECT_FALSE(c.Failed()) << test.name;
    }
}

TEST(CodecTest, BlockReadsBackAndWriterOverflowIsCaught)
{
    const Bytes block = {0, 0, 0, 3, 7, 8, 9};
    CReadCursor r(block.data(), block.size());
    unsigned char* data = nullptr;
    ASSERT_EQ(ReadBlock(r, data), 3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[2], 9);
    delete[] data;
    EXPECT_FALSE(r.Failed());

    // A 4-byte int does not fit in 3 bytes, so nothing is written: the buffer stays all zero and
    // only the overflow flag records it.
    Bytes small(3, 0);
    CWriteCursor w(small.data(), small.size());
    WriteInt(w, 1);
    EXPECT_TRUE(w.Overflowed());
    EXPECT_EQ(small, Bytes(3, 0));
}

namespace
{
// Counts its own destruction through the given pointer, so a test can see when the last reference
// went.
struct Counted : ObjectIntf
{
    explicit Counted(int* deleted) : m_deleted(deleted) {}
    ~Counted() override { ++*m_deleted; }
    int* m_deleted;
};
} // namespace

TEST(ObjectTest, CountingAndHolders)
{
    int deleted = 0;
    {
        CObjectPtr<Counted> a(new Counted(&deleted));
        EXPECT_EQ(a->GetRefCount(), 1);
        CObjectPtr<Counted> b = a;
        EXPECT_EQ(a->GetRefCount(), 2);
        b = a.get(); // same object: unchanged
        EXPECT_EQ(a->GetRefCount(), 2);
        b.Reset();
        EXPECT_EQ(a->GetRefCount(), 1);
    }
    EXPECT_EQ(deleted, 1);
    (new Counted(&deleted))->Release(); // never counted: deleted
    EXPECT_EQ(deleted, 2);
}

TEST(ObjectTest, CountsAreAtomicAcrossThreads)
{
    int deleted = 0;
    CObjectPtr<Counted> shared(new Counted(&deleted));
    std::vector<std::thread> threads;
    // Four threads each copy and drop the shared holder 20000 times. A lost update would leave the
    // count other than 1 or delete the object early.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    CObjectPtr<Counted> copy = shared;
                }
            });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(deleted, 0);
}

TEST(ObjectTest, RefCountLockFollowsUseCount)
{
    // The lock exists only while its use count is above zero. Two acquires need two releases, and
    // an extra release leaves the count at zero.
    EXPECT_FALSE(RefCountLockExists());
    AcquireRefCountLock();
    AcquireRefCountLock();
    ReleaseRefCountLock();
    EXPECT_TRUE(RefCountLockExists());
    ReleaseRefCountLock();
    EXPECT_FALSE(RefCountLockExists());
    ReleaseRefCountLock(); // stays at 0
    EXPECT_FALSE(RefCountLockExists());
}
