/*
 * Builds and reads orientation data, held as a plain trivially copyable value. Both constructors
 * first zero the whole object. The pointer constructor then fills each field from its address,
 * using 0 for a null one, sets the name through the shared name helper, and copies only
 * GetPointCount() points: with counts 2 and 3, six points are copied and the rest stay zero.
 * GetAll stores nothing unless every destination is non-null.
 */
#include "didir/records/VXOrientData.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable<CVXOrientData>::value,
              "orientation data is copied as a plain value");

CVXOrientData::CVXOrientData(int value0, int value5)
{
    memset(static_cast<void*>(this), 0, sizeof *this);
    Values[0] = value0;
    Values[5] = value5;
}

CVXOrientData::CVXOrientData(const int* value0, const int* value1, const int* value2, const int* value3,
                             const int* value4, const int* value5, const wchar_t* name, const int* countA,
                             const int* countB, const void* points)
    : CVXOrientData(0, 0)
{
    const int* values[6] = {value0, value1, value2, value3, value4, value5};
    for (int i = 0; i < 6; ++i)
        Values[i] = values[i] ? *values[i] : 0;
    SetName(name);
    CountA = countA ? *countA : 0;
    CountB = countB ? *countB : 0;
    // The counts must be stored before this line because GetPointCount reads them; counts 10 and
    // 10 copy 80 points, the cap.
    if (points)
        memcpy(Points, points, size_t(GetPointCount()) * sizeof(VXOrientPoint));
}

void CVXOrientData::GetAll(int* value0, int* value1, int* value2, int* value3, int* value4, int* value5,
                           wchar_t* name, int* countA, int* countB, void* points) const
{
    int* values[6] = {value0, value1, value2, value3, value4, value5};
    for (int* v : values)
        if (!v)
            return;
    if (!name || !countA || !countB || !points)
        return;
    for (int i = 0; i < 6; ++i)
        *values[i] = Values[i];
    // The whole 32-character field is copied and may lack a terminator, so the name buffer must
    // hold 32 characters.
    memcpy(name, Name, sizeof Name);
    *countA = CountA;
    *countB = CountB;
    memcpy(points, Points, sizeof Points);
}

void CVXOrientData::GetName(wchar_t* buffer, size_t capacity) const
{
    VXCopyNameField(Name, buffer, capacity);
}
