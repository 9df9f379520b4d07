// The update-check record: whether the tool checks by itself, the days
// between two checks and the day (Julian day number, 0 = never) of the last
// successful check. Kept in the user's organisation-wide settings file
// beside the proxy settings; the three values are written in one flushed
// save.
#pragma once

#include "platform/files/Registry.h"

namespace update
{

class CRecordKeeper
{
public:
    CRecordKeeper() = default;
    virtual ~CRecordKeeper() = default;

    void Load();
    // True when the three values were written.
    bool Save();
    // Checking is on and at least m_interval days have passed since the
    // loaded m_lastChecked (signed: a day in the future is not yet due).
    bool IsCheckDue(int today) const;

    static RegistryStore Store();
    static const wchar_t* const KeyPath;

    bool m_checkUpdates = true;
    int m_interval = 30;
    // As loaded; the whole run sees this day.
    int m_lastChecked = 0;
    // What Save writes: the loaded day, or today after a successful check.
    int m_newLastChecked = 0;
};

} // namespace update
