/*
 * Tests the stream implementations and the COM holders. The streams are a growable memory buffer,
 * a read-only file stream with seek and CopyTo rules, a writable file stream, and a stream that
 * zlib-compresses everything written to it into its target on release. CompressFile, ReadBit,
 * QueryInterface and CComPtr/CComQIPtr reference counting are checked as well. Inflate reverses
 * zlib output so compressed files can be compared with the text written. File tests share a
 * sandbox directory holding a twelve-byte file whose byte at offset n is the nth character of
 * "0123456789AB", so every read shows where the position was.
 */
#include "platform/xml/Streams.h"

#include "platform/xml/tests/XmlTestSupport.h"
#include "testing/Sandbox.h"

#include <cstdlib>
#include <string>
#include <vector>
#include <zlib.h>

using xmltest::PathOf;

namespace
{

std::string Inflate(const std::string& packed)
{
    // Output is limited to 1 MiB. Anything larger, or not zlib at all, gives a marker string that
    // matches no expected text.
    std::vector<unsigned char> out(1 << 20);
    // In: room in out. Out: the number of bytes produced.
    uLongf size = out.size();
    if (uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK)
        return "<not a zlib stream>";
    return std::string(reinterpret_cast<char*>(out.data()), size);
}

class StreamsTest : public vxtest::SandboxTest
{
protected:
    vxtest::TempDir dir{"xmlstreams"};
    // Reading from offset 8 yields "89AB", and a clone at offset 5 reads '5'.
    std::string twelve = dir.write("twelve.bin", "0123456789AB");
};

// --- Memory buffer ---

TEST_F(StreamsTest, BufferStreamReservesFirstStepThenGrowsGeometrically)
{
    CComPtr<IStreamOnBuffer> s = CreateBufferStream();
    ULONG written = 0;
    EXPECT_EQ(s->Write("abc", 3, &written), S_OK);
    EXPECT_EQ(written, 3u);
    // The first write reserves its own size plus 4000: 3 + 4000 = 4003.
    EXPECT_EQ(GetBufferStreamCapacity(s), 4003u);
    EXPECT_EQ(s->Write("defg", 4, nullptr), S_OK);
    // Seven bytes still fit in 4003, so there is no regrowth.
    EXPECT_EQ(GetBufferStreamCapacity(s), 4003u);
    EXPECT_EQ(s->GetSize(), 7u);

    // Beyond the first step the capacity at least doubles.
    std::string block(5000, 'x');
    s->Write(block.data(), ULONG(block.size()), nullptr);
    // 7 + 5000 = 5007 bytes exceed 4003, and the new capacity is 5007 + 4000 = 9007.
    EXPECT_EQ(GetBufferStreamCapacity(s), 5007u + 4000u);
    s->Write(block.data(), ULONG(block.size()), nullptr);
    // 10007 bytes exceed 9007. Doubling gives 18014, more than 10007 + 4000 = 14007, and the
    // doubled size is what the stream takes.
    EXPECT_EQ(GetBufferStreamCapacity(s), 2u * 9007u);
    EXPECT_EQ(s->GetSize(), 10007u);
}

TEST_F(StreamsTest, BufferStreamTextEndsAtFirstZeroAndDetachHandsOverBytes)
{
    CComPtr<IStreamOnBuffer> s = CreateBufferStream();
    s->Write("ab\0c", 4, nullptr);
    // The text view ends at the embedded zero byte, so "c" is not part of it.
    EXPECT_STREQ(s->GetStringA(), "ab");
    // Once the buffer is out, the stream takes no more bytes.
    EXPECT_TRUE(FAILED(s->Write("x", 1, nullptr)));

    CComPtr<IStreamOnBuffer> t = CreateBufferStream();
    t->Write("xyz", 3, nullptr);
    // The caller now owns the new[]-allocated bytes and frees them with delete[]. A second
    // DetachBuffer returns null.
    unsigned char* bytes = t->DetachBuffer();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "xyz");
    delete[] bytes;
    EXPECT_EQ(t->DetachBuffer(), nullptr);
}

// --- Readable file ---

TEST_F(StreamsTest, ReadableStreamReadsFromItsPositionUntilTheEnd)
{
    CComPtr<IStream> s = OpenReadableFileStreamAt(PathOf(twelve), 8);
    ASSERT_TRUE(!!s);
    char buf[10];
    ULONG got = 99;
    // Asking for 10 bytes at offset 8 returns S_OK with the 4 that remain. At the end, S_FALSE
    // comes back with a count of 0.
    EXPECT_EQ(s->Read(buf, 10, &got), S_OK);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(buf, 4), "89AB");
    EXPECT_EQ(s->Read(buf, 10, &got), S_FALSE);
    EXPECT_EQ(got, 0u);
    // A null buffer or a null count pointer is refused with E_FAIL.
    EXPECT_EQ(s->Read(nullptr, 10, &got), E_FAIL);
    EXPECT_EQ(s->Read(buf, 10, nullptr), E_FAIL);

    EXPECT_FALSE(!!OpenReadableFileStream(PathOf(dir.file("missing"))));
}

TEST_F(StreamsTest, ReadableStreamSeekRules)
{
    CComPtr<IStream> s = OpenReadableFileStream(PathOf(twelve));
    char buf[4];
    ULONG got;
    uint64_t at = 77;

    // Offset 12 (the size) is a valid position but 13 is not. The failed seek still leaves the
    // stream at the end, so the next read returns S_FALSE.
    EXPECT_EQ(s->Seek(13, STREAM_SEEK_SET, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(s->Read(buf, 4, &got), S_FALSE); // parked behind the end
    EXPECT_EQ(s->Seek(12, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(at, 12u);
    // From the end: 12 - 2 = 10. From the current position: 10 - 1 = 9.
    EXPECT_EQ(s->Seek(-2, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at, 10u);
    EXPECT_EQ(s->Seek(-1, STREAM_SEEK_CUR, &at), S_OK);
    EXPECT_EQ(at, 9u);
    at = 55;
    // Origin 3 is not a seek origin. The call fails and leaves both the output value and the
    // position unchanged.
    EXPECT_EQ(s->Seek(0, 3, &at), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(at, 55u);
    EXPECT_EQ(s->Read(buf, 1, &got), S_OK);
    EXPECT_EQ(buf[0], '9'); // the bad origin changed nothing
    // 9 - 20 would be negative, so the seek is refused.
    EXPECT_EQ(s->Seek(-20, STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);
}

TEST_F(StreamsTest, CopyToStopsAtTheEndOfTheFileWithFailure)
{
    std::string file = dir.write("big.bin", std::string(25000, 'q'));
    CComPtr<IStream> s = OpenReadableFileStream(PathOf(file));
    CComPtr<IStreamOnBuffer> target = CreateBufferStream();
    uint64_t written = 0;
    // Asking for 30000 bytes of a 25000-byte file copies all 25000 into the target and then
    // reports E_FAIL.
    EXPECT_EQ(s->CopyTo(target, 30000, nullptr, &written), E_FAIL);
    EXPECT_EQ(written, 25000u);
    EXPECT_EQ(target->GetSize(), 25000u);

    // The stream's own position did not move; a count of 0 copies nothing.
    EXPECT_EQ(s->CopyTo(target, 25000, nullptr, &written), S_OK);
    EXPECT_EQ(s->CopyTo(target, 0, nullptr, &written), S_OK);
    // The second copy appended another 25000 and the zero-count copy appended nothing: 50000 in
    // all.
    EXPECT_EQ(target->GetSize(), 50000u);

    // A target that cannot take the bytes makes the copy fail.
    CComPtr<IStream> full = OpenWritableFileStream(PathOf("/dev/full"));
    ASSERT_TRUE(!!full);
    EXPECT_TRUE(FAILED(s->CopyTo(full, 25000, nullptr, &written)));
    EXPECT_LT(written, 25000u);
}

TEST_F(StreamsTest, StatAndClone)
{
    CComPtr<IStream> s = OpenReadableFileStreamAt(PathOf(twelve), 5);
    STATSTG st;
    wchar_t marker[] = L"keep";
    st.pwcsName = marker;
    // STATFLAG_NONAME leaves pwcsName as the caller set it. cbSize is the full file size 12, not
    // what remains after position 5.
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.pwcsName, marker);
    EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
    EXPECT_EQ(st.cbSize, 12u);

    // STATFLAG_DEFAULT allocates an empty name that the caller releases with free().
    EXPECT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
    ASSERT_NE(st.pwcsName, nullptr);
    EXPECT_EQ(st.pwcsName[0], L'\0');
    free(st.pwcsName);

    CComPtr<IStream> clone;
    // The clone starts at the source's position 5.
    EXPECT_EQ(s->Clone(&clone), S_OK);
    char c;
    ULONG got;
    EXPECT_EQ(clone->Read(&c, 1, &got), S_OK);
    EXPECT_EQ(c, '5');
}

// --- Writable file ---

TEST_F(StreamsTest, WritableStreamWritesSeeksAndReadsBack)
{
    std::string file = dir.file("w.bin");
    CComPtr<IStream> s = OpenWritableFileStream(PathOf(file));
    ASSERT_TRUE(!!s);
    ULONG n;
    EXPECT_EQ(s->Write("hello world", 11, &n), S_OK);
    EXPECT_EQ(n, 11u);
    uint64_t at;
    // The stream reads back what it wrote, from any position set by Seek.
    EXPECT_EQ(s->Seek(6, STREAM_SEEK_SET, &at), S_OK);
    EXPECT_EQ(at, 6u);
    char buf[8] = {};
    EXPECT_EQ(s->Read(buf, 8, &n), S_OK);
    EXPECT_EQ(std::string(buf, n), "world");
    EXPECT_EQ(s->Read(buf, 8, &n), S_FALSE);
    EXPECT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
    // Writing at offset 0 overwrites "h" in place. Releasing the stream closes it, after which the
    // file holds "Jello world".
    s->Write("J", 1, nullptr);
    s.Release();
    EXPECT_EQ(vxtest::readFile(file).value_or(""), "Jello world");

    // An empty path, or a path through folders that do not exist, yields no stream.
    EXPECT_FALSE(!!OpenWritableFileStream(CVeltraFilePath(CAtlString(L""))));
    EXPECT_FALSE(!!OpenWritableFileStream(PathOf(dir.file("no/such/folder/x"))));
}

TEST_F(StreamsTest, WritableStreamReportsAFullDisk)
{
    CComPtr<IStream> s = OpenWritableFileStream(PathOf("/dev/full"));
    ASSERT_TRUE(!!s);
    // Small writes are buffered; the failure shows at the latest on Commit.
    s->Write("abc", 3, nullptr);
    EXPECT_EQ(s->Commit(0), E_FAIL);
    std::string big(1 << 16, 'x');
    // A 64 KiB write reports E_FAIL from Write itself, without waiting for Commit.
    EXPECT_EQ(s->Write(big.data(), ULONG(big.size()), nullptr), E_FAIL);
}

// --- Compressed file ---

TEST_F(StreamsTest, CompressedStreamStoresOneZlibStreamOnRelease)
{
    // Filled beforehand to show the old contents survive until release.
    std::string target = dir.write("out.z", "previous contents");
    CComPtr<IStream> s = OpenCompressedFileStream(PathOf(target));
    ASSERT_TRUE(!!s);
    EXPECT_EQ(s->Write("hello ", 6, nullptr), S_OK);
    EXPECT_EQ(s->Write("compressed world", 16, nullptr), S_OK);
    // The target is not touched while the stream collects its bytes.
    EXPECT_EQ(vxtest::readFile(target).value_or(""), "previous contents");
    s.Release();
    // Both writes land in one zlib stream, written on release.
    EXPECT_EQ(Inflate(vxtest::readFile(target).value_or("")), "hello compressed world");
}

TEST_F(StreamsTest, CompressedStreamWithoutWritesHoldsTheCompressionOfNothing)
{
    std::string target = dir.file("empty.z");
    OpenCompressedFileStream(PathOf(target)).Release();
    std::string packed = vxtest::readFile(target).value_or("");
    // Compressing nothing gives eight bytes: the two-byte zlib header, an empty deflate block and
    // the four-byte checksum.
    EXPECT_EQ(packed.size(), 8u);
    EXPECT_EQ(Inflate(packed), "");
}

TEST_F(StreamsTest, CompressFileReplacesTheTargetOrLeavesIt)
{
    std::string source = dir.write("src.txt", std::string(100000, 'a') + "tail");
    std::string target = dir.write("dst.z", "old");
    EXPECT_EQ(CompressFile(PathOf(source), PathOf(target)), S_OK);
    EXPECT_EQ(Inflate(vxtest::readFile(target).value_or("")), std::string(100000, 'a') + "tail");

    // Incompressible input larger than input + 100 bytes still fits.
    std::string noise;
    // Each step of a fixed 32-bit recurrence contributes its top byte. The result is the same on
    // every run, and deflate cannot shrink it.
    unsigned v = 1;
    for (int i = 0; i < 5000; ++i)
        noise += char((v = v * 1103515245u + 12345u) >> 24);
    std::string noisy = dir.write("noise.bin", noise);
    EXPECT_EQ(CompressFile(PathOf(noisy), PathOf(target)), S_OK);
    EXPECT_EQ(Inflate(vxtest::readFile(target).value_or("")), noise);

    std::string keep = dir.write("keep.z", "keep me");
    // A missing source fails and leaves the existing target as it was. A target in a missing
    // folder also fails.
    EXPECT_EQ(CompressFile(PathOf(dir.file("missing")), PathOf(keep)), E_FAIL);
    EXPECT_EQ(vxtest::readFile(keep).value_or(""), "keep me");
    EXPECT_EQ(CompressFile(PathOf(source), PathOf(dir.file("no/folder/x.z"))), E_FAIL);
}

// --- Bits, identifiers, holders ---

TEST(ReadBitTest, MostSignificantBitFirstThenNextByte)
{
    const unsigned char bytes[] = {0xA0, 0x80};
    // Starting at cursor 1 and index 0, eight reads yield 0xA0 from its highest bit down. Then
    // cursor is 1 again and index points at the next byte, whose top bit is 1.
    int cursor = 1, index = 0;
    std::string bits;
    for (int i = 0; i < 8; ++i)
        bits += char('0' + ReadBit(bytes, cursor, index));
    EXPECT_EQ(bits, "10100000");
    EXPECT_EQ(cursor, 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ReadBit(bytes, cursor, index), 1);
}

TEST_F(StreamsTest, QueryInterfaceKnowsOnlyTheTwoUnknownIdentifiers)
{
    std::string file = dir.file("q.bin");
    // One stream of each kind, so every implementation is put through the same identity rules.
    std::vector<CComPtr<IStream>> streams = {
        CComPtr<IStream>(CreateBufferStream().p), OpenReadableFileStream(PathOf(twelve)),
        OpenWritableFileStream(PathOf(file)), OpenCompressedFileStream(PathOf(dir.file("q.z")))};
    const GUID other = {0x0000000C, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    for (auto& s : streams)
    {
        ASSERT_TRUE(!!s);
        // Each successful query adds a reference, which is released at once.
        for (const GUID* id : {&IID_IUnknown, &IID_IUnknown_Published})
        {
            IUnknown* unk = nullptr;
            EXPECT_EQ(s->QueryInterface(*id, reinterpret_cast<void**>(&unk)), S_OK);
            ASSERT_NE(unk, nullptr);
            unk->Release();
        }
        // Preset to a non-null value so the test can see a refused query clear it.
        void* out = &out;
        EXPECT_EQ(s->QueryInterface(other, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
}

// An identifier neither stream nor Counted recognizes, used to show a QI holder coming out empty.
const GUID kOtherId = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};

// A counted object for the holder tests.
class Counted : public IUnknown
{
public:
    // Adds one to the caller's counter, and the destructor takes it away, so the counter tells how
    // many instances are still alive. An instance starts with one reference, owned by its creator.
    explicit Counted(int& live) : m_live(live) { ++m_live; }
    HRESULT QueryInterface(const GUID& riid, void** out) override
    {
        // Only identifiers accepted by IsUnknownIdentifier succeed, each adding a reference. Any
        // other identifier nulls the output.
        if (!IsUnknownIdentifier(riid))
            return *out = nullptr, E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++m_refs; }
    // Not inlined: the compiler cannot follow the count and would warn about
    // uses after a delete that never happens.
    __attribute__((noinline)) ULONG Release() override
    {
        if (--m_refs > 0)
            return m_refs;
        delete this;
        return 0;
    }
    ULONG refs() const { return m_refs; }

private:
    // Private, so an instance can only be destroyed through Release.
    ~Counted() override { --m_live; }
    ULONG m_refs = 1;
    int& m_live;
};

TEST(CComPtrTest, HoldsReleasesAssignsAndHandsOver)
{
    int live = 0;
    {
        CComPtr<Counted> a;
        // Attach adopts the creator's reference without adding one, so the count stays 1.
        a.Attach(new Counted(live)); // takes the creator's reference
        EXPECT_EQ(a->refs(), 1u);
        a = a.p; // self-assignment keeps it alive
        EXPECT_EQ(live, 1);
        CComPtr<Counted> b(a);
        EXPECT_EQ(a->refs(), 2u);
        EXPECT_TRUE(b == a.p);
        EXPECT_TRUE(b.IsEqualObject(a.p));
        EXPECT_FALSE(b.IsEqualObject(nullptr));
        EXPECT_TRUE(CComPtr<Counted>().IsEqualObject(nullptr));

        Counted* raw = nullptr;
        // CopyTo refuses a null target and otherwise adds a reference, bringing the count to 3.
        // The raw copy then releases it.
        EXPECT_EQ(b.CopyTo(nullptr), E_POINTER);
        EXPECT_EQ(b.CopyTo(&raw), S_OK);
        EXPECT_EQ(a->refs(), 3u);
        raw->Release();

        // Detach empties b but does not release, so the count stays 2 and the caller releases it.
        Counted* detached = b.Detach();
        EXPECT_TRUE(!b);
        EXPECT_EQ(detached->refs(), 2u);
        detached->Release();

        CComPtr<Counted> c;
        c.Attach(new Counted(live));
        EXPECT_EQ(live, 2);
        // Assigning a releases c's own object, dropping live to 1. Setting c to null then drops
        // a's count back to 1.
        c = a; // releases the second object
        EXPECT_EQ(live, 1);
        c = nullptr;
        EXPECT_EQ(a->refs(), 1u);

        // A QI holder asks the object for its interface.
        CComQIPtr<IUnknown, &IID_IUnknown> q(static_cast<IUnknown*>(a.p));
        EXPECT_TRUE(q == static_cast<IUnknown*>(a.p));
        EXPECT_EQ(a->refs(), 2u);
        CComQIPtr<IUnknown, &IID_IUnknown_Published> published(static_cast<IUnknown*>(a.p));
        EXPECT_TRUE(!!published);
        // The object refuses kOtherId, so the holder stays null.
        CComQIPtr<IUnknown, &kOtherId> none(static_cast<IUnknown*>(a.p));
        EXPECT_TRUE(!none);
    }
    // Every holder has released on leaving the scope, so no instance is left alive.
    EXPECT_EQ(live, 0);
}

} // namespace
