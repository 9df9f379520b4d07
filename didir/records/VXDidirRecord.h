// One board as the board service describes it: the element of the board list
// and of the board-settings messages.
#pragma once

#include "didir/records/VXRecordTypes.h"

#include <cstdint>
#include <vector>

// Fields in declaration order. The change mask has one bit per field group
// (set by the setter that edited the record before the list is sent).
class CVXDidirRecord
{
public:
    // Every field zero, the name empty.
    CVXDidirRecord();

    // The record seen for a board the list does not hold: all zero except the
    // board id, controller model 133, state 4 and projected mode on.
    static CVXDidirRecord MakeDefault(int32_t didirId);

    // Number of meaningful orientation points: columns x rows, at most 80.
    int GetPointCount() const { return VXMeaningfulPointCount(GridColumns, GridRows); }

    // Name: at most 32 characters (a full field has no terminator).
    void SetName(const wchar_t* name) { VXSetNameField(Name, name); }
    size_t GetNameLength() const { return VXNameFieldLength(Name); }
    // Copies the name with a terminator into a buffer of `capacity`
    // characters (cut to capacity - 1); nothing for a null buffer or 0.
    void GetName(wchar_t* buffer, size_t capacity) const;

    int32_t ChangeMask;
    int32_t DidirId;
    uint8_t ControllerModel;
    int32_t StateCode;
    bool ProjectedMode;
    int32_t GridColumns;
    int32_t GridRows;
    VXOrientPoint Points[VXMaxOrientPoints];
    int32_t BoardExtent[4];
    wchar_t Name[VXNameLength];
    int32_t ValueGroup5[5];
    int32_t ValueGroup6[5];
    int32_t ValueGroup7[4];
    int32_t NonProjectedExtent[4]; // y origin, x origin, y range, x range
    bool Flag10;
    int32_t Value11;
    int32_t Value12;
    int32_t Value13;
    bool Flags14To17[4];
    int32_t Value9;
    bool Flag18;
};

// Controller model and state of the default record.
constexpr uint8_t VXDefaultControllerModel = 133;
constexpr int32_t VXDefaultStateCode = 4;

// The board list: records in the service's order.
typedef std::vector<CVXDidirRecord> CVXDidirRecordList;
