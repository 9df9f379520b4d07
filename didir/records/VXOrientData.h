// Orientation data of a board: six values, a name, two counts and up to 80
// points (count A x count B of them meaningful).
#pragma once

#include "didir/records/VXRecordTypes.h"

#include <cstdint>

class CVXOrientData
{
public:
    // Value 0 and value 5 from the arguments; everything else zero.
    CVXOrientData(int value0 = 0, int value5 = 0);
    // From all fields, given by address (a null address gives 0 or empty).
    // Copies count A x count B points, never more than the 80 the record
    // holds; the points behind them are zero. The name is cut to 32
    // characters.
    CVXOrientData(const int* value0, const int* value1, const int* value2, const int* value3,
                  const int* value4, const int* value5, const wchar_t* name, const int* countA,
                  const int* countB, const void* points);

    // Stores every field (all six values, the name field of 32 characters,
    // both counts, all 80 points = 1280 bytes); all destinations needed.
    void GetAll(int* value0, int* value1, int* value2, int* value3, int* value4, int* value5, wchar_t* name,
                int* countA, int* countB, void* points) const;
    // Copies the name with a terminator into a buffer of `capacity`
    // characters (cut to capacity - 1).
    void GetName(wchar_t* buffer, size_t capacity) const;
    size_t GetNameLength() const { return VXNameFieldLength(Name); }
    void SetName(const wchar_t* name) { VXSetNameField(Name, name); }

    // Number of meaningful points: count A x count B, at most 80.
    int GetPointCount() const { return VXMeaningfulPointCount(CountA, CountB); }

    int32_t Values[6];
    wchar_t Name[VXNameLength];
    int32_t CountA;
    int32_t CountB;
    VXOrientPoint Points[VXMaxOrientPoints];
};
