// The gallery's registry of named entries in the running program's settings:
// collections registered for every user ("DediVozadir") or for the current
// user ("PersonalDediVozadir"), and external content tools ("ToolsMenu" and
// the shortcut-menu groups).
//
// Layout below CGalleryExtensionInfo::PreferencesPath: one key per group, one
// key per entry named by the entry's name, and under it the strings
// "ImsManifestXml", "MetadataXml", "AppPath", "Args" and the integer
// "Enabled". "PersonalDediVozadir" entries live in the user root, every other
// group in the machine root (which the settings layer keeps in the user's file
// when the machine file cannot be written). Every call goes to the process's
// default settings store.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"
#include "platform/files/Registry.h"

#include <cstddef>

// Names of the gallery settings; no instances.
class CGalleryExtensionInfo
{
public:
    CGalleryExtensionInfo() = delete;

    static const CAtlString PreferencesPath; // "Software\Veltra Technologies Inc.\Gallery"
    static const CAtlString PreferenceFile;  // "Gallery": the store identifier passed with every call

    static const CAtlString DediVozadirExtensionType;
    static const CAtlString PersonalDediVozadirExtensionType;
    static const CAtlString ToolsMenuExtensionType;
    static const CAtlString RepositoryShortcutMenuExtensionType;
    static const CAtlString ManifestShortcutMenuExtensionType;
    static const CAtlString OrganizationShortcutMenuExtensionType;
    static const CAtlString ActivityShortcutMenuExtensionType;
    static const CAtlString FileShortcutMenuExtensionType;
    // Defined beside the others; nothing reads or writes it.
    static const CAtlString SignOnProvidersExtensionType;

    static const CAtlString ImsManifestXmlPreference;
    static const CAtlString MetadataXmlPreference;
    static const CAtlString AppPathPreference;
    static const CAtlString ArgsPreference;
    static const CAtlString EnabledPreference;
};

// One entry; a new one has empty strings and Enabled false.
class CGalleryRegistryEntry
{
public:
    CAtlString Group;
    CAtlString Name;
    CAtlString ImsManifestXml;
    CAtlString MetadataXml;
    CAtlString AppPath;
    CAtlString Args;
    bool Enabled = false;

    // True for entries of the "PersonalDediVozadir" group (user root).
    bool IsPersonal() const;
};

// True exactly for "PersonalDediVozadir" (case-sensitive).
bool IsPersonalDediVozadirGroup(const CAtlString& group);

// Load, save and delete refuse (E_INVALIDARG, nothing read or changed) an
// empty group or name, one holding "\" or "/", and "." or "..": keys are
// joined as they stand, so such a name would address another key (an empty
// name the whole group, both empty every gallery setting).

// Fills the entry (Group and Name from the arguments, missing values as their
// defaults). S_OK when it names a manifest, or both a metadata file and a
// program; S_FALSE otherwise (the entry is filled all the same).
HRESULT LoadGalleryRegistryEntry(CGalleryRegistryEntry& entry, const CAtlString& group,
                                 const CAtlString& name);
// The same from a named store (another program's settings).
HRESULT LoadGalleryRegistryEntry(const RegistryStore& store, CGalleryRegistryEntry& entry,
                                 const CAtlString& group, const CAtlString& name);

// Writes the four strings and Enabled (as 0 or 1). S_OK, or E_FAIL when the
// settings file could not be written (every value is tried all the same).
HRESULT SaveGalleryRegistryEntry(const CGalleryRegistryEntry& entry);

// Deletes the entry's key with everything under it in the entry's root, then
// the same key in the user root. S_OK, or E_FAIL when a settings file could
// not be written.
HRESULT DeleteGalleryRegistryEntry(const CGalleryRegistryEntry& entry);

// Appends the usable entries of a group (sub-keys first, then values directly
// under the group key, which never load) to the array, which is not emptied
// first. S_OK when the array holds at least one entry afterwards, else S_FALSE.
HRESULT EnumGalleryRegistryEntries(const CAtlString& group, CAtlArray<CGalleryRegistryEntry>& entries);

// Index of the first entry whose Name equals the name ignoring case, or -1.
size_t FindGalleryRegistryEntryByName(const CAtlArray<CGalleryRegistryEntry>& entries,
                                      const CAtlString& name);

// Index of the first entry whose ImsManifestXml, as a file path, has exactly
// the path's text, or -1.
size_t FindGalleryRegistryEntryByManifest(const CAtlArray<CGalleryRegistryEntry>& entries,
                                          const CVeltraFilePath& manifest);

// The host of a gallery item identifier "http://" host "/" rest: the name of
// the registered collection the item belongs to. E_FAIL for an empty
// identifier, another scheme, no "/" after the host, an empty host, or a host
// that is the gallery's own placeholder domain or a leading part of it.
HRESULT GetIdentifierHost(const wchar_t* identifier, CAtlString& host);
