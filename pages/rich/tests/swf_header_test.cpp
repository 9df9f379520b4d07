// SWF header reading: frame size and background colour of plain and
// compressed movies built here from the header layout, damaged and short
// files, and a compression bomb that must be answered from its first bytes.
#include "pages/rich/SwfHeader.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// Mirrors the SWF RECT record: nbits is the bit width used for each of the four values.
struct Rect
{
    int nbits;
    uint32_t xmin, xmax, ymin, ymax;
};

// An uncompressed movie: "FWS", version, length, the RECT bits, frame rate
// and count, then the tag bytes given.
std::string PlainMovie(const Rect& r, const std::string& tags,
                       const std::string& tail = std::string(64, '\x01'))
{
    // First comes a 5-bit field holding nbits, then each value in nbits bits, most significant bit
    // first, filling each byte from its top bit. For example, nbits 15 gives 5 + 60 = 65 bits,
    // packed into 9 bytes.
    std::vector<bool> bits;
    for (int k = 4; k >= 0; --k)
        bits.push_back((r.nbits >> k) & 1);
    for (uint32_t v : {r.xmin, r.xmax, r.ymin, r.ymax})
        for (int k = r.nbits - 1; k >= 0; --k)
            bits.push_back((v >> k) & 1);
    // The bit count is rounded up to whole bytes, and the unused low bits of the last byte stay
    // zero.
    std::string rect((bits.size() + 7) / 8, '\0');
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            rect[i / 8] |= static_cast<char>(0x80 >> (i % 8));
    // The fixed four bytes follow the RECT, then the given tags and the tail.
    std::string body = rect + std::string("\x00\x18\x01\x00", 4) + tags + tail;
    // The declared length includes the 8 header bytes and is stored little-endian after the
    // version byte.
    const uint32_t length = static_cast<uint32_t>(8 + body.size());
    std::string movie = "FWS\x0a";
    for (int i = 0; i < 4; ++i)
        movie += static_cast<char>((length >> (8 * i)) & 0xFF);
    return movie + body;
}

std::string Deflate(const std::string& data)
{
    // compressBound gives room for the worst case, and the string is then cut to the size that
    // compress reports.
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    EXPECT_EQ(Z_OK, compress(reinterpret_cast<Bytef*>(&out[0]), &size,
                             reinterpret_cast<const Bytef*>(data.data()), data.size()));
    out.resize(size);
    return out;
}

// Overwrites the four little-endian length bytes at offsets 4 to 7.
void SetDeclaredLength(std::string& movie, uint32_t length)
{
    for (int i = 0; i < 4; ++i)
        movie[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

// The same movie with "CWS" and its body after byte 8 deflated.
std::string Compressed(const std::string& plain)
{
    // Bytes 3 to 7, the version and declared length, are kept, so the declared length stays that
    // of the uncompressed movie.
    return "CWS" + plain.substr(3, 5) + Deflate(plain.substr(8));
}

const std::string kBackground("\x43\x02\xff\x80\x00", 5); // red 255, green 128, blue 0
// Fits 15 bits per value. The tests expect a frame size of 550 x 400, which is 11000 and 8000
// divided by 20.
const Rect kStage{15, 0, 11000, 0, 8000};

class SwfHeaderTest : public ::testing::Test
{
protected:
    // Each call writes a new numbered file, so files written earlier in the test stay as they
    // were.
    CVeltraFilePath Write(const std::string& bytes)
    {
        return CVeltraFilePath(
            CAtlString(dir.write("movie" + std::to_string(++count) + ".swf", bytes).c_str()));
    }
    vxtest::TempDir dir;
    int count = 0;
};

TEST_F(SwfHeaderTest, FrameSizeFromTheRect)
{
    struct Case
    {
        Rect rect;
        int cx, cy;
    } cases[] = {
        {kStage, 550, 400},
        {{15, 200, 11000, 300, 8000}, 550, 400}, // Xmin and Ymin are not subtracted
        {{15, 0, 39, 0, 59}, 1, 2},              // truncating division
        {{31, 0, 0x7FFFFFFF, 0, 20}, 0x7FFFFFFF / 20, 1},
        {{0, 0, 0, 0, 0}, 0, 0},
    };
    // Each RECT is read both plain and compressed. The size is xmax / 20 and ymax / 20 truncated:
    // 39 gives 1 and 59 gives 2, and nbits 0 gives 0 x 0.
    for (const Case& c : cases)
    {
        for (bool compressed : {false, true})
        {
            std::string movie = PlainMovie(c.rect, kBackground);
            const CSize size = GetSwfFrameSize(Write(compressed ? Compressed(movie) : movie));
            EXPECT_EQ(c.cx, size.cx) << c.rect.xmax << " compressed " << compressed;
            EXPECT_EQ(c.cy, size.cy) << c.rect.ymax << " compressed " << compressed;
        }
    }
}

TEST_F(SwfHeaderTest, BackgroundColourOfTheFirstTagHeaderInTheBuffer)
{
    // The RECT of kStage takes 9 bytes, frame rate and count 4: tags from 21.
    struct Case
    {
        std::string tags;
        DWORD colour;
    } cases[] = {
        {kBackground, 0xFF8000},
        {std::string(6, '\x05') + kBackground, 0xFF8000}, // at 27, the last offset whose colour is inside
        {std::string(7, '\x05') + kBackground, 0xFFFFFF}, // at 28: colour past the buffer
        {std::string(11, '\x05') + kBackground, 0xFFFFFF},
        {std::string("\x40\x00", 2), 0xFFFFFF},
    };
    // A tag header at offset 27 still yields the colour; at 28 the colour would fall past the
    // buffer, and the default white 0xFFFFFF is returned. Two tag bytes with no colour also give
    // white.
    for (const Case& c : cases)
    {
        const std::string movie = PlainMovie(kStage, c.tags);
        EXPECT_EQ(c.colour, GetSwfBackgroundColor(Write(movie))) << c.tags.size();
        EXPECT_EQ(c.colour, GetSwfBackgroundColor(Write(Compressed(movie)))) << c.tags.size();
    }
}

// The search starts early enough to find a tag header written over the header fields themselves.
TEST_F(SwfHeaderTest, TagHeaderBytesInsideTheHeaderFieldsCount)
{
    std::string movie = PlainMovie(kStage, "");
    // Offset 20 is the last of the frame rate and count bytes, one before the tags begin at 21.
    movie.replace(20, 5, kBackground); // over the frame count and first tag
    EXPECT_EQ(0xFF8000u, GetSwfBackgroundColor(Write(movie)));
}

// A missing file gives size 0 and white, ReadSwfHeader fails for it and for an empty path, and the
// default movie size is 300 x 225.
TEST_F(SwfHeaderTest, UnreadableFilesFallBack)
{
    const std::string missing = dir.file("missing.swf");
    EXPECT_EQ(0, GetSwfFrameSize(CVeltraFilePath(CAtlString(missing.c_str()))).cx);
    EXPECT_EQ(0xFFFFFFu, GetSwfBackgroundColor(CVeltraFilePath(CAtlString(missing.c_str()))));
    SwfHeaderBuffer buffer;
    EXPECT_FALSE(ReadSwfHeader(CAtlString(missing.c_str()), buffer));
    EXPECT_FALSE(ReadSwfHeader(L"", buffer));
    EXPECT_EQ(300, GetDefaultFlashMovieSize().cx);
    EXPECT_EQ(225, GetDefaultFlashMovieSize().cy);
}

// Plain files shorter than the buffer still read successfully. The bytes present are copied and
// the rest is zeroed, even for an empty file.
TEST_F(SwfHeaderTest, ShortPlainFilesReadAsZeroFilled)
{
    for (const std::string& bytes :
         {std::string(), std::string("FW"), std::string("FWS\x0a\x10\x00\x00\x00\x78", 9)})
    {
        SwfHeaderBuffer buffer;
        // The 0xAA fill shows which bytes the reader wrote.
        memset(buffer, 0xAA, sizeof buffer);
        ASSERT_TRUE(ReadSwfHeader(Write(bytes).GetString(), buffer)) << bytes.size();
        EXPECT_EQ(0, memcmp(buffer, bytes.data(), bytes.size()));
        for (size_t i = bytes.size(); i < kSwfHeaderSize; ++i)
            EXPECT_EQ(0, buffer[i]) << i;
    }
}

TEST_F(SwfHeaderTest, CompressedBodiesThatDoNotFitFail)
{
    const std::string plain = PlainMovie(kStage, kBackground);
    const std::string good = Compressed(plain);
    std::string corrupt = good;
    corrupt[8] = '\x00'; // not a zlib header
    std::string tooLong = good;
    SetDeclaredLength(tooLong, 8 + 12); // body inflates past 12 bytes
    std::string cutShort = good.substr(0, 12);
    // Only the 8 header bytes, followed by the first half of a much longer deflated body.
    std::string cutAfterHeader = "CWS" + plain.substr(3, 5);
    {
        // A body long enough that its first 24 bytes come out of the first
        // compressed bytes, cut well before its end.
        std::string big = Deflate(plain.substr(8) + std::string(100000, '\x07') + std::string(2000, 'x'));
        cutAfterHeader += big.substr(0, big.size() / 2);
    }
    // Four body bytes only, so the inflated body ends well before the buffer does.
    const std::string shortBody = Deflate(std::string("\x78\x00\x00\x00", 4));
    std::string exact = "CWS\x0a" + std::string(4, '\0') + shortBody;
    SetDeclaredLength(exact, 4); // fits exactly: the rest of the buffer stays zero

    struct Case
    {
        const char* name;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"good", good, true},
        {"corrupt", corrupt, false},
        {"longer than declared", tooLong, false},
        {"cut inside the header", cutShort, false},
        {"cut after the header", cutAfterHeader, true},
        {"short body, exact length", exact, true},
    };
    for (const Case& c : cases)
    {
        SwfHeaderBuffer buffer;
        memset(buffer, 0xAA, sizeof buffer);
        EXPECT_EQ(c.ok, ReadSwfHeader(Write(c.bytes).GetString(), buffer)) << c.name;
        if (!c.ok)
            continue;
        // Only the first 8 bytes are compared, because a compressed file's body comes back
        // inflated rather than as stored.
        EXPECT_EQ(0, memcmp(buffer, c.bytes.data(), 8)) << c.name;
    }
    SwfHeaderBuffer buffer;
    ASSERT_TRUE(ReadSwfHeader(Write(exact).GetString(), buffer));
    // In the exact case, the first body byte lands at offset 8 and everything from offset 12 on
    // stays zero.
    EXPECT_EQ(0x78, buffer[8]);
    for (size_t i = 12; i < kSwfHeaderSize; ++i)
        EXPECT_EQ(0, buffer[i]) << i;
    // The body cut in half still yields the RECT, so the frame size is read.
    EXPECT_EQ(550, GetSwfFrameSize(Write(cutAfterHeader)).cx);
}

// Deflated zeros produced on demand: about 1 GiB of them, declared as 4 GiB.
class BombSource : public ISwfByteSource
{
public:
    BombSource()
    {
        deflateInit(&m_z, 9);
        // The header declares the largest length its four bytes can hold.
        m_head = std::string("CWS\x0a\xff\xff\xff\xff", 8);
    }
    ~BombSource() override { deflateEnd(&m_z); }
    // Seeking is allowed only within the header, and only while nothing past the header has been
    // handed out, because the deflated body is produced once and cannot be replayed.
    bool Seek(uint64_t offset) override
    {
        if (offset > m_head.size() || m_given > m_head.size())
            return false;
        m_given = static_cast<size_t>(offset);
        return true;
    }
    // Header bytes are copied first, then deflate output fills the rest of the request. m_given
    // counts every byte handed out, header and body alike.
    bool Read(void* buffer, size_t size, size_t* read) override
    {
        unsigned char* out = static_cast<unsigned char*>(buffer);
        *read = 0;
        while (m_given < m_head.size() && *read < size)
            out[(*read)++] = static_cast<unsigned char>(m_head[m_given++]);
        // One block of zeros is fed as input again and again, until m_zerosLeft reaches 0.
        static unsigned char zeros[65536];
        m_z.next_out = out + *read;
        m_z.avail_out = static_cast<uInt>(size - *read);
        while (m_z.avail_out > 0 && !m_finished)
        {
            if (m_z.avail_in == 0 && m_zerosLeft > 0)
            {
                m_z.next_in = zeros;
                m_z.avail_in = static_cast<uInt>(std::min<uint64_t>(sizeof zeros, m_zerosLeft));
                m_zerosLeft -= m_z.avail_in;
            }
            // Z_FINISH is requested once all zeros have been fed. After the stream ends the loop
            // stops, even if the caller's buffer still has room.
            m_finished = deflate(&m_z, m_zerosLeft ? Z_NO_FLUSH : Z_FINISH) == Z_STREAM_END;
        }
        // n is the number of compressed bytes that deflate wrote into the caller's buffer during
        // this call.
        const size_t n = size - *read - m_z.avail_out;
        *read += n;
        m_given += n;
        return true;
    }
    int GetLastError() const override { return 0; }
    size_t given() const { return m_given; }

private:
    z_stream m_z{};
    std::string m_head;
    size_t m_given = 0;
    uint64_t m_zerosLeft = uint64_t(1) << 30;
    bool m_finished = false;
};

// The reader must stop within 16 KiB of the stream, far short of the length declared. Inflated
// zeros give a frame size of 0.
TEST(SwfBomb, AnsweredFromTheFirstKilobytes)
{
    BombSource source;
    SwfHeaderBuffer buffer;
    ASSERT_TRUE(ReadSwfHeader(source, buffer));
    EXPECT_LT(source.given(), 16u * 1024u);
    EXPECT_EQ(0, GetSwfFrameSize(buffer).cx);
}

// An in-memory source over the same compressed bytes must give the same size and colour as a file.
TEST(SwfMemory, SameAnswerAsTheFile)
{
    const std::string movie = Compressed(PlainMovie(kStage, kBackground));
    CSwfMemorySource source(movie.data(), movie.size());
    SwfHeaderBuffer buffer;
    ASSERT_TRUE(ReadSwfHeader(source, buffer));
    EXPECT_EQ(550, GetSwfFrameSize(buffer).cx);
    EXPECT_EQ(0xFF8000u, GetSwfBackgroundColor(buffer));
}

} // namespace
