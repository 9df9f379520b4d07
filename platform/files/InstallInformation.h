// The settings names the programs of the suite share with the board
// software's installation: the organisation-wide store and root identifier of
// the registry emulation, the install-information key with its values, and
// the user's language key. Every reader names them through this table.
#pragma once

// The organisation-wide settings store ("<organisation>.conf"); also the
// registry emulation's organisation when a store names none.
inline constexpr wchar_t kVeltraSettingsOrganization[] = L"veltrasoft";
// The registry root identifier every registry call of the suite passes.
inline constexpr wchar_t kVeltraRegistryRootIdentifier[] = L"com.veltrasoft.Registry";

// Written by the board software's installer.
inline constexpr wchar_t kInstallInformationKey[] =
    L"Software\\Veltra Technologies Inc.\\Veltra Didir Software\\Install Information";
// The board software's installation folder.
inline constexpr wchar_t kInstallInfoDidirDirectory[] = L"Didir Directory";
// The installed version of the board software.
inline constexpr wchar_t kInstallInfoDidirVersion[] = L"Didir Version";
// The folder of the board software's documentation.
inline constexpr wchar_t kInstallInfoDocumentation[] = L"Documentation";

// The user's choice of user-interface language (user scope).
inline constexpr wchar_t kLanguageKey[] = L"Software\\Veltra Technologies Inc.\\Language";
inline constexpr wchar_t kLanguageIdValue[] = L"LanguageID";
