#include "platform/core/Crc32.h"

#include <cstddef>
#include <cstring>

namespace
{

// tables[0] is the classic byte table; tables[k][i] is the CRC of byte i
// followed by k zero bytes, so eight bytes are folded in per step.
struct CrcTables
{
    uint32_t t[8][256];

    CrcTables()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
            t[0][i] = crc;
        }
        for (int k = 1; k < 8; ++k)
            for (uint32_t i = 0; i < 256; ++i)
                t[k][i] = (t[k - 1][i] << 8) ^ t[0][t[k - 1][i] >> 24];
    }
};

// Filled once, on first use, safely across threads.
const CrcTables& tables()
{
    static const CrcTables instance;
    return instance;
}

inline uint32_t loadBigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

uint32_t UpdateCrc32MsbFirst(uint32_t crc, const void* bytes, size_t length)
{
    const auto& t = tables().t;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    while (length >= 8)
    {
        const uint32_t hi = crc ^ loadBigEndian32(p);
        const uint32_t lo = loadBigEndian32(p + 4);
        crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^
              t[3][lo >> 24] ^ t[2][(lo >> 16) & 0xFF] ^ t[1][(lo >> 8) & 0xFF] ^ t[0][lo & 0xFF];
        p += 8;
        length -= 8;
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
