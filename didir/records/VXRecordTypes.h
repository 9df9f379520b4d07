// Shared pieces of the board records: orientation points and names.
#pragma once

#include <cstddef>
#include <cstdint>

// One orientation point: four 32-bit values.
struct VXOrientPoint
{
    int32_t Values[4];
};

// Records hold up to 80 orientation points and names of up to 32 wide
// characters; a name of exactly 32 characters has no terminator.
constexpr int VXMaxOrientPoints = 80;
constexpr int VXNameLength = 32;

// Number of meaningful points of a grid of a x b: the product, capped at 80;
// 0 when it is 0 or negative (computed without overflow).
int VXMeaningfulPointCount(int32_t a, int32_t b);

// Length of a name field: characters up to the terminator, at most 32.
size_t VXNameFieldLength(const wchar_t* field);
// Stores text (null: empty) in a 32-character field, cut to 32 characters;
// the rest of the field is zeroed.
void VXSetNameField(wchar_t* field, const wchar_t* text);
// Same from a counted text.
void VXSetNameField(wchar_t* field, const wchar_t* text, size_t length);
// Copies a name field with a terminator into a buffer of `capacity`
// characters, cut to capacity - 1; nothing for a null buffer or capacity 0.
void VXCopyNameField(const wchar_t* field, wchar_t* buffer, size_t capacity);
