/*
 * Builds board records: the constructor zeroes the whole object, padding included, which the
 * trivially-copyable assertion permits; MakeDefault starts from that zero record and sets the id,
 * the controller model 133, state 4 and projected mode; GetName goes through the shared name-field
 * copier.
 */
#include "didir/records/VXDidirRecord.h"

#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable<CVXDidirRecord>::value, "board records are copied as plain values");

CVXDidirRecord::CVXDidirRecord()
{
    memset(static_cast<void*>(this), 0, sizeof *this);
}

CVXDidirRecord CVXDidirRecord::MakeDefault(int32_t didirId)
{
    CVXDidirRecord record;
    record.DidirId = didirId;
    record.ControllerModel = VXDefaultControllerModel;
    record.StateCode = VXDefaultStateCode;
    record.ProjectedMode = true;
    return record;
}

void CVXDidirRecord::GetName(wchar_t* buffer, size_t capacity) const
{
    VXCopyNameField(Name, buffer, capacity);
}
