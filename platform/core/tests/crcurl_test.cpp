// MSB-first CRC-32 and URL schemes.
#include "platform/core/Crc32.h"
#include "platform/core/UrlScheme.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

// The reference CRC works bit by bit: MSB-first, polynomial 0x04C11DB7, start 0, no final xor. For
// the byte 1 the set bit reaches the top after seven shifts, and the eighth shift yields the
// polynomial itself.
uint32_t bitwiseCrc(const std::string& bytes)
{
    uint32_t crc = 0;
    for (unsigned char b : bytes)
    {
        crc ^= uint32_t(b) << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

TEST(Crc32, KnownValues)
{
    EXPECT_EQ(CalculateCRC32("abc", 3), 0x2C17398Cu);
    // A length of zero or less returns 0, even with a null pointer.
    EXPECT_EQ(CalculateCRC32("abc", 0), 0u);
    EXPECT_EQ(CalculateCRC32(nullptr, -5), 0u);
    const char zero = 0;
    EXPECT_EQ(CalculateCRC32(&zero, 1), 0u);
    const unsigned char one = 1;
    EXPECT_EQ(CalculateCRC32(&one, 1), 0x04C11DB7u);
    // The folded (eight bytes at a time) path matches the bit-by-bit definition.
    std::string text;
    // The i / 251 term shifts the i * 37 pattern, so the bytes do not simply repeat every 256.
    for (int i = 0; i < 40000; ++i)
        text.push_back(static_cast<char>(i * 37 + 11 + i / 251));
    // Short, folded, and three-lane (12 KiB blocks) paths.
    for (size_t len : {1u, 7u, 8u, 9u, 63u, 1000u, 12287u, 12288u, 12300u, 40000u})
        EXPECT_EQ(CalculateCRC32(text.data(), static_cast<int>(len)), bitwiseCrc(text.substr(0, len))) << len;
    // Feeding the running CRC back in over two halves must equal a single pass over all 1000
    // bytes.
    EXPECT_EQ(UpdateCrc32MsbFirst(UpdateCrc32MsbFirst(0, text.data(), 500), text.data() + 500, 500),
              CalculateCRC32(text.data(), 1000));
}

// Several first calls run at once, so any one-time table setup must hold up under concurrency.
TEST(Crc32, FirstUseFromManyThreads)
{
    std::vector<std::thread> threads;
    std::vector<uint32_t> results(4);
    for (size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] { results[t] = CalculateCRC32("abc", 3); });
    for (auto& th : threads)
        th.join();
    for (uint32_t r : results)
        EXPECT_EQ(r, 0x2C17398Cu);
}

TEST(UrlScheme, Classify)
{
    struct Case
    {
        const wchar_t* text;
        int code;
    } cases[] = {
        {L"HTTPS://example.org", UrlSchemeHttps},
        {L" http://example.org", UrlSchemeUnknown},
        {L"mailto:a@b.c", UrlSchemeMailto},
        {L"ftp.example.org", UrlSchemeUnknown},
        {L"http://x", UrlSchemeHttp},
        {L"news:comp.lang", UrlSchemeNews},
        {L"Prospero://x", UrlSchemeProspero},
        {L"see http://x", UrlSchemeUnknown},
        {L"file:///tmp", UrlSchemeFile},
    };
    // The scheme must begin at the first character, and case is ignored. A leading space,
    // preceding text or a missing colon all give UrlSchemeUnknown.
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyUrlScheme(c.text), c.code) << c.text;
    EXPECT_EQ(UrlSchemeToText(UrlSchemeMailto), L"mailto://");
    EXPECT_EQ(UrlSchemeToText(UrlSchemeUnknown), L"http://");
    EXPECT_EQ(UrlSchemeToText(42), L"http://");
    EXPECT_EQ(UrlSchemeToText(UrlSchemeNews), L"news:");
}

TEST(UrlScheme, Normalize)
{
    struct Case
    {
        const wchar_t* text;
        bool result;
        const wchar_t* after;
    } cases[] = {
        {L"www.example.org", true, L"http://www.example.org"},
        {L"example.org/page", true, L"http://example.org/page"},
        {L"example.org", false, L"example.org"},
        {L"abc://host/x", false, L"abc://host/x"},
        {L"HTTP://", false, L"HTTP://"},
        {L"mailto:", true, L"mailto:"},
        {L"   ", false, L""},
        {L"", false, L""},
        {L"C:\\docs\\file.txt", true, L"http://C:/docs/file.txt"},
        {L"  https://x.org \n", true, L"https://x.org"},
        {L"WWW.EXAMPLE.ORG", true, L"http://WWW.EXAMPLE.ORG"},
    };
    for (const auto& c : cases)
    {
        CAtlString text(c.text);
        EXPECT_EQ(NormalizeUrl(text), c.result) << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
}

} // namespace
