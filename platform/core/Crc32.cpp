#include "platform/core/Crc32.h"

#include <cstddef>
#include <cstring>

namespace
{

inline uint32_t loadBigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// t[0] is the classic byte table; t[k][i] is the CRC of byte i followed by
// k zero bytes, so eight or sixteen bytes are folded in per step.
const int kSlices = 16;

// Long inputs run as three independent lanes of kLane bytes (so the
// processor overlaps them) that are joined afterwards: with initial value 0
// and no final xor the CRC is linear, CRC(A B) = shift(CRC(A), |B|) ^ CRC(B),
// where shift appends |B| zero bytes.
const size_t kLane = 4096;

struct CrcTables
{
    uint32_t t[kSlices][256];
    // shift[k][b]: the value with byte b in position k (0 = top) after kLane zero bytes.
    uint32_t shift[4][256];

    CrcTables()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
            t[0][i] = crc;
        }
        for (int k = 1; k < kSlices; ++k)
            for (uint32_t i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];

        uint32_t basis[32];
        for (int bit = 0; bit < 32; ++bit)
        {
            uint32_t crc = 1u << bit;
            for (size_t n = 0; n < kLane; ++n)
                crc = (crc << 8) ^ t[0][crc >> 24];
            basis[bit] = crc;
        }
        for (int k = 0; k < 4; ++k)
            for (uint32_t b = 0; b < 256; ++b)
            {
                uint32_t value = 0;
                for (int bit = 0; bit < 8; ++bit)
                    if (b & (1u << bit))
                        value ^= basis[(3 - k) * 8 + bit];
                shift[k][b] = value;
            }
    }

    uint32_t shiftLane(uint32_t crc) const
    {
        return shift[0][crc >> 24] ^ shift[1][(crc >> 16) & 0xFF] ^ shift[2][(crc >> 8) & 0xFF] ^
               shift[3][crc & 0xFF];
    }

    uint32_t step8(uint32_t crc, const unsigned char* p) const;
};

// Filled once, on first use, safely across threads.
const CrcTables& tables()
{
    static const CrcTables instance;
    return instance;
}

uint32_t CrcTables::step8(uint32_t crc, const unsigned char* p) const
{
    const uint32_t w0 = crc ^ loadBigEndian32(p);
    const uint32_t w1 = loadBigEndian32(p + 4);
    return t[7][w0 >> 24] ^ t[6][(w0 >> 16) & 0xFF] ^ t[5][(w0 >> 8) & 0xFF] ^ t[4][w0 & 0xFF] ^
           t[3][w1 >> 24] ^ t[2][(w1 >> 16) & 0xFF] ^ t[1][(w1 >> 8) & 0xFF] ^ t[0][w1 & 0xFF];
}

} // namespace

uint32_t UpdateCrc32MsbFirst(uint32_t crc, const void* bytes, size_t length)
{
    const CrcTables& tables = ::tables();
    const auto& t = tables.t;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    while (length >= 3 * kLane)
    {
        uint32_t a = crc, b = 0, c = 0;
        for (size_t i = 0; i < kLane; i += 8)
        {
            a = tables.step8(a, p + i);
            b = tables.step8(b, p + kLane + i);
            c = tables.step8(c, p + 2 * kLane + i);
        }
        crc = tables.shiftLane(tables.shiftLane(a) ^ b) ^ c;
        p += 3 * kLane;
        length -= 3 * kLane;
    }
    while (length >= 16)
    {
        const uint32_t w0 = crc ^ loadBigEndian32(p);
        const uint32_t w1 = loadBigEndian32(p + 4);
        const uint32_t w2 = loadBigEndian32(p + 8);
        const uint32_t w3 = loadBigEndian32(p + 12);
        crc = t[15][w0 >> 24] ^ t[14][(w0 >> 16) & 0xFF] ^ t[13][(w0 >> 8) & 0xFF] ^ t[12][w0 & 0xFF] ^
              t[11][w1 >> 24] ^ t[10][(w1 >> 16) & 0xFF] ^ t[9][(w1 >> 8) & 0xFF] ^ t[8][w1 & 0xFF] ^
              t[7][w2 >> 24] ^ t[6][(w2 >> 16) & 0xFF] ^ t[5][(w2 >> 8) & 0xFF] ^ t[4][w2 & 0xFF] ^
              t[3][w3 >> 24] ^ t[2][(w3 >> 16) & 0xFF] ^ t[1][(w3 >> 8) & 0xFF] ^ t[0][w3 & 0xFF];
        p += 16;
        length -= 16;
    }
    while (length--)
        crc = (crc << 8) ^ t[0][((crc >> 24) ^ *p++) & 0xFF];
    return crc;
}

uint32_t CalculateCRC32(const void* bytes, int length)
{
    tables();
    if (length <= 0)
        return 0;
    return UpdateCrc32MsbFirst(0, bytes, static_cast<size_t>(length));
}
