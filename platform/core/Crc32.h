// CRC-32, most significant bit first: polynomial 0x04C11DB7, initial value
// 0, no reflection, no final exclusive-or. The bytes "abc" give 0x2C17398C.
// This is NOT zlib's crc32 (which is reflected, starts at and ends with
// 0xFFFFFFFF); file checksums that name this CRC must use this function.
#pragma once

#include <cstddef>
#include <cstdint>

// A length of 0 or less gives 0 without reading the bytes.
uint32_t CalculateCRC32(const void* bytes, int length);

// The same function under a name that says which CRC it is.
inline uint32_t CalculateCrc32MsbFirst(const void* bytes, int length)
{
    return CalculateCRC32(bytes, length);
}

// Continues a running MSB-first CRC over more bytes (start with crc = 0);
// CalculateCRC32 (b, n) == UpdateCrc32MsbFirst (0, b, n).
uint32_t UpdateCrc32MsbFirst(uint32_t crc, const void* bytes, size_t length);
