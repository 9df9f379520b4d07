/*
 * Checks the gallery CRC-32 against the standard check value and against zlib's crc32, over memory
 * buffers and over an open file stream, then exercises the cache stream's padded writes, word
 * patching, string writing and counted reads. Each CRC run starts with Init, folds bytes in with
 * Update or UpdateFromStream, and reads the sum with GetValue. Streams are opened on a path,
 * written or read, and closed before the file on disk is inspected.
 */
#include "gallery/model/GalleryCacheStream.h"
#include "gallery/model/GalleryCrc32.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace
{

// The nine ASCII digits have the published CRC-32 check value 0xCBF43926. Every split point from 0
// to 9, including empty first and second parts, must give the same sum.
TEST(GalleryCrc32, CheckValueInAnySplit)
{
    const std::string text = "123456789";
    GalleryCrc32* crc = nullptr;
    ASSERT_EQ(GalleryCrc32::Create(&crc), S_OK);
    // A freshly created object reports 0 before Init is called.
    EXPECT_EQ(crc->GetValue(), 0u);
    for (size_t split = 0; split <= text.size(); ++split)
    {
        crc->Init();
        crc->Update(text.data(), split);
        crc->Update(text.data() + split, text.size() - split);
        EXPECT_EQ(crc->GetValue(), 0xCBF43926u) << split;
    }
    // Feeding one byte at a time must give the same sum as the split runs.
    crc->Init();
    for (char c : text)
        crc->Update(&c, 1);
    EXPECT_EQ(crc->GetValue(), 0xCBF43926u);
    // A null pointer with zero length is accepted and leaves the sum unchanged.
    crc->Update(nullptr, 0);
    EXPECT_EQ(crc->GetValue(), 0xCBF43926u);
    GalleryCrc32::Destroy(&crc);
    // Destroy also clears the caller's pointer.
    EXPECT_EQ(crc, nullptr);
}

TEST(GalleryCrc32, EqualsZlibOnBuffersAndStreams)
{
    // Fixed seed, so the random contents are the same on every run.
    std::mt19937 random(7);
    vxtest::TempDir dir;
    // Sizes sit on either side of 4096 and one lies far above it; each is checked against zlib's
    // crc32 started from 0.
    for (size_t size : {size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(100000)})
    {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(random());
        const uint32_t reference = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(size)));
        GalleryCrc32 crc;
        crc.Init();
        crc.Update(bytes.data(), bytes.size());
        EXPECT_EQ(crc.GetValue(), reference) << size;

        // The same bytes are written to a file so the stream path can be compared with the buffer
        // path.
        const std::string path = dir.write("data" + std::to_string(size), bytes);
        GalleryStream stream;
        ASSERT_EQ(GalleryStreamOpenFile(stream, CVeltraFilePath(CAtlString(path.c_str())), false), S_OK);
        crc.Init();
        // UpdateFromStream reads from the current position to the end and then puts the position
        // back.
        ASSERT_EQ(crc.UpdateFromStream(stream), S_OK);
        EXPECT_EQ(crc.GetValue(), reference) << size;
        EXPECT_EQ(GalleryStreamTell(stream), 0u); // back where it started

        // From the end: nothing folded in, position kept.
        ASSERT_EQ(GalleryStreamSeek(stream, static_cast<uint32_t>(size)), S_OK);
        crc.Init();
        EXPECT_EQ(crc.UpdateFromStream(stream), S_OK);
        EXPECT_EQ(crc.GetValue(), 0u);
        EXPECT_EQ(GalleryStreamTell(stream), static_cast<uint32_t>(size));
    }
}

TEST(GalleryCacheStream, WritePadsReadCountsOpenReports)
{
    vxtest::TempDir dir;
    const CVeltraFilePath path(CAtlString(dir.file("sub/dir/out.bin").c_str()));
    GalleryStream* stream = nullptr;
    ASSERT_EQ(GalleryStreamCreate(&stream), S_OK);
    // Passing true creates the missing sub/dir folders and opens the file for writing.
    EXPECT_EQ(GalleryStreamOpenFile(*stream, path, true), S_OK); // folders created
    EXPECT_EQ(GalleryStreamWrite(*stream, "abcde", 5), S_OK);
    // Five bytes written leave the position at 8, so writes are padded to a four-byte boundary.
    EXPECT_EQ(GalleryStreamTell(*stream), 8u); // padded to a word
    // A null buffer with a nonzero length is rejected, while a null buffer with length 0 succeeds.
    EXPECT_EQ(GalleryStreamWrite(*stream, nullptr, 3), E_INVALIDARG);
    EXPECT_EQ(GalleryStreamWrite(*stream, nullptr, 0), S_OK);
    EXPECT_EQ(GalleryStreamWriteWord(*stream, 0x04030201), S_OK);
    // Patches the word at offset 4 in place. The position stays at 12, where WriteWord left it.
    EXPECT_EQ(GalleryStreamPatchWord(*stream, 4, 0, 0x0A0B0C0D), S_OK);
    EXPECT_EQ(GalleryStreamTell(*stream), 12u);
    EXPECT_EQ(GalleryStreamWriteString(*stream, 8, 0, L"hi"), S_OK);
    GalleryStreamClose(*stream);
    const auto bytes = vxtest::readFile(path.GetStringA().GetString());
    ASSERT_TRUE(bytes);
    // The 24 bytes follow the calls in order. The patched word sits at offset 4 low byte first,
    // over the padded 'e'. WriteString turns the word at offset 8 into 12, the offset where it
    // appends "hi" as four-byte characters plus a four-byte terminator.
    EXPECT_EQ(*bytes, std::string("abcd\x0D\x0C\x0B\x0A\x0C\0\0\0h\0\0\0i\0\0\0\0\0\0\0", 24));

    // Opening a missing file without create returns S_FALSE rather than an error, and the stream
    // then tests false.
    EXPECT_EQ(GalleryStreamOpenFile(*stream, CVeltraFilePath(CAtlString(dir.file("none").c_str())), false),
              S_FALSE);
    EXPECT_FALSE(*stream);
    ASSERT_EQ(GalleryStreamOpenFile(*stream, path, false), S_OK);
    char buffer[64];
    // Set to 99 first, so the checks prove that the read call writes the count.
    uint32_t read = 99;
    // Asking for 64 bytes of a 24-byte file with true fails, yet it still reports the 24 bytes
    // that were read.
    EXPECT_EQ(GalleryStreamRead(*stream, buffer, 64, &read, true), E_FAIL);
    EXPECT_EQ(read, 24u);
    EXPECT_EQ(GalleryStreamRead(*stream, buffer, 0, &read, true), S_OK);
    EXPECT_EQ(read, 0u);
    // A null count pointer is rejected even for a small read.
    EXPECT_EQ(GalleryStreamRead(*stream, buffer, 4, nullptr, true), E_INVALIDARG);
    GalleryStreamDestroy(&stream);
    EXPECT_EQ(stream, nullptr);
}

} // namespace
