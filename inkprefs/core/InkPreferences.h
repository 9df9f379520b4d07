// The settings record of the ink preferences: for each of four office
// applications, whether the ink feature is on. The store, the key path and
// the four value names live in this one table; the dialog and its tests use
// it, and nothing else in the suite reads the record.
//
// Thread: the GUI thread (the save's warning is a message box).
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/Registry.h"

#include <cstddef>

namespace inkprefs
{

// The record's store: $XDG_CONFIG_HOME/veltrasoft/TactivaPreferences.conf.
inline constexpr wchar_t kPreferencesOrganization[] = L"veltrasoft";
inline constexpr wchar_t kPreferencesApplication[] = L"TactivaPreferences";
// The key path of the four values (user root).
inline constexpr wchar_t kPreferencesKey[] = L"TactivaPreferences";

// The four switches; true: the ink feature is on for that application.
struct InkPreferences
{
    bool impress = false;
    bool draw = false;
    bool calc = false;
    bool writer = false;

    bool operator==(const InkPreferences& other) const
    {
        return impress == other.impress && draw == other.draw && calc == other.calc && writer == other.writer;
    }
};

// One stored value: its name and the switch it holds.
struct InkPreferenceValue
{
    const wchar_t* name;
    bool InkPreferences::*flag;
};
// In the order they are read and written.
inline constexpr InkPreferenceValue kInkPreferenceValues[] = {
    {L"Impress", &InkPreferences::impress},
    {L"Draw", &InkPreferences::draw},
    {L"Calc", &InkPreferences::calc},
    {L"Writer", &InkPreferences::writer},
};
inline constexpr size_t kInkPreferenceValueCount =
    sizeof(kInkPreferenceValues) / sizeof(kInkPreferenceValues[0]);

// The store every registry call of the program names.
RegistryStore PreferencesStore();
// The settings file the record is written to (UTF-8 path).
CAtlString PreferencesFile();

// Reads the four values; a missing or unreadable value, or one that is no
// number, is off; any other non-zero number is on.
InkPreferences LoadInkPreferences();
// Writes all four values as 1 or 0 in one save of the settings file (it is
// replaced whole and flushed); 0, or the registry layer's failure status.
int SaveInkPreferences(const InkPreferences& preferences);
// SaveInkPreferences; a failure is shown in a warning box naming the
// settings file. True when the record was written.
bool SaveInkPreferencesOrWarn(const InkPreferences& preferences);

} // namespace inkprefs
