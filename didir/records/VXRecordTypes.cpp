/*
 * Helpers shared by the record types for point counts and for 32-character name fields, which need
 * no terminator when full.
 */
#include "didir/records/VXRecordTypes.h"

#include <algorithm>

int VXMeaningfulPointCount(int32_t a, int32_t b)
{
    // The product is taken in 64 bits, so 65536 x 65536 does not overflow; -2 x -3 = 6 counts, and
    // INT32_MIN x -1 = 2147483648, which is capped to 80.
    const int64_t product = int64_t(a) * int64_t(b);
    if (product <= 0)
        return 0;
    return int(std::min<int64_t>(product, VXMaxOrientPoints));
}

size_t VXNameFieldLength(const wchar_t* field)
{
    size_t n = 0;
    while (n < size_t(VXNameLength) && field[n] != 0)
        ++n;
    return n;
}

void VXSetNameField(wchar_t* field, const wchar_t* text, size_t length)
{
    // A null text stores an empty name, and a counted text longer than 32 is cut to 32.
    const size_t n = text ? std::min(length, size_t(VXNameLength)) : 0;
    for (size_t i = 0; i < size_t(VXNameLength); ++i)
        field[i] = i < n ? text[i] : 0;
}

void VXSetNameField(wchar_t* field, const wchar_t* text)
{
    size_t length = 0;
    if (text)
        while (length < size_t(VXNameLength) && text[length] != 0)
            ++length;
    VXSetNameField(field, text, length);
}

void VXCopyNameField(const wchar_t* field, wchar_t* buffer, size_t capacity)
{
    if (!buffer || capacity == 0)
        return;
    // One slot is kept for the terminator: capacity 4 copies 3 characters.
    const size_t n = std::min(VXNameFieldLength(field), capacity - 1);
    std::copy(field, field + n, buffer);
    buffer[n] = 0;
}
