// The diagnostics program's settings store and its fixed texts. Every
// registry call of the program names this store; the program never changes
// the process-wide Qt names or the registry's default store for it.
#pragma once

#include "platform/files/InstallInformation.h"
#include "platform/files/Registry.h"

namespace vxdiag
{

namespace diag
{

inline constexpr wchar_t kSettingsApplication[] = L"Veltra Didir Software";

inline RegistryStore SettingsStore()
{
    return RegistryStore{CAtlString(kVeltraSettingsOrganization), CAtlString(kSettingsApplication)};
}

// A text of the install-information key (machine scope), "" when missing.
inline CAtlString ReadInstallInformation(const wchar_t* valueName)
{
    int status = 0;
    return RegistryReadString(SettingsStore(), RegistryRootMachine, CAtlString(kInstallInformationKey),
                              CAtlString(valueName), CAtlString(), status,
                              CAtlString(kVeltraRegistryRootIdentifier));
}

// The maker's contact data (the about box, the send-command warning) and
// the mailbox default of the report.
inline constexpr char kSupportPhone[] = "1-866-555-0147";
inline constexpr char kSwitchboardPhone[] = "1-403-555-0100";
inline constexpr char kFaxNumber[] = "1-403-555-0199";
inline constexpr char kSupportMailbox[] = "support@veltrasoft.example";
inline constexpr char kSupportWeb[] = "https://veltrasoft.example";
inline constexpr char kPostalAddress[] = "Veltra Technologies Inc.\n"
                                         "1207 Harbour Lane NW\n"
                                         "Calgary, AB T2P 0B1\n"
                                         "Canada";
// The copyright line of the about box (names and years, not translated);
// the box adds "All rights reserved." in the user's language.
inline constexpr char kCopyrightText[] = "Copyright (C) 2001-2026 Veltra Technologies Inc.";

// The two hidden window shortcuts: the dangerous controller-page buttons,
// and every controller-bar item.
inline constexpr char kDangerousButtonsShortcut[] = "Ctrl+Shift+E";
inline constexpr char kAllDialogsShortcut[] = "Ctrl+Shift+L";

} // namespace diag

} // namespace vxdiag
