/*
 * Defines the gallery's setting names and reads and writes registry entries through the settings
 * layer. Each entry lives at PreferencesPath, group and name joined with "\", in the user root for
 * the personal group and in the machine root for every other group. Loading reads the four strings
 * and Enabled one value at a time, from the default store or a named one. Enumeration lists a
 * group's names and loads each under one RegistryReadSession. Load, save and delete check group
 * and name before they build a key; the rest searches loaded arrays and takes the collection host
 * out of an item identifier.
 */
#include "gallery/model/startup/GalleryRegistryEntries.h"

#include "gallery/model/GalleryIdentifierBase.h"
#include "platform/files/Registry.h"

#include <cwchar>

const CAtlString CGalleryExtensionInfo::PreferencesPath(L"Software\\Veltra Technologies Inc.\\Gallery");
const CAtlString CGalleryExtensionInfo::PreferenceFile(L"Gallery");
const CAtlString CGalleryExtensionInfo::DediVozadirExtensionType(L"DediVozadir");
const CAtlString CGalleryExtensionInfo::PersonalDediVozadirExtensionType(L"PersonalDediVozadir");
const CAtlString CGalleryExtensionInfo::ToolsMenuExtensionType(L"ToolsMenu");
const CAtlString CGalleryExtensionInfo::RepositoryShortcutMenuExtensionType(L"RepositoryShortcutMenu");
const CAtlString CGalleryExtensionInfo::ManifestShortcutMenuExtensionType(L"ManifestShortcutMenu");
const CAtlString CGalleryExtensionInfo::OrganizationShortcutMenuExtensionType(L"OrganizationShortcutMenu");
const CAtlString CGalleryExtensionInfo::ActivityShortcutMenuExtensionType(L"ActivityShortcutMenu");
const CAtlString CGalleryExtensionInfo::FileShortcutMenuExtensionType(L"FileShortcutMenu");
const CAtlString CGalleryExtensionInfo::SignOnProvidersExtensionType(L"SignOnProviders");
const CAtlString CGalleryExtensionInfo::ImsManifestXmlPreference(L"ImsManifestXml");
const CAtlString CGalleryExtensionInfo::MetadataXmlPreference(L"MetadataXml");
const CAtlString CGalleryExtensionInfo::AppPathPreference(L"AppPath");
const CAtlString CGalleryExtensionInfo::ArgsPreference(L"Args");
const CAtlString CGalleryExtensionInfo::EnabledPreference(L"Enabled");

namespace
{

// The one-character text the gallery stores for an absent text.
constexpr wchar_t kNilMarker = 0xFEFF;

// Null, zero-length, or the nil marker alone.
bool IsEmptyText(const wchar_t* text)
{
    // text[1] is read only when text[0] is the marker, so a one-character text is never read past
    // its terminator.
    return text == nullptr || text[0] == 0 || (text[0] == kNilMarker && text[1] == 0);
}

// A group or name that addresses exactly one key level below its parent.
bool IsKeyComponent(const CAtlString& text)
{
    // Rejects "", "a\b", "a/b", "." and ".."; a name like "a.b" passes.
    return !text.IsEmpty() && text.Find(L'\\') < 0 && text.Find(L'/') < 0 && text != CAtlString(L".") &&
           text != CAtlString(L"..");
}

RegistryRoot RootOf(const CAtlString& group)
{
    return IsPersonalDediVozadirGroup(group) ? RegistryRootUser : RegistryRootMachine;
}

CAtlString GroupKey(const CAtlString& group)
{
    // GroupKey("ToolsMenu") gives "Software\Veltra Technologies Inc.\Gallery\ToolsMenu"; EntryKey
    // then appends "\" and the name.
    return CGalleryExtensionInfo::PreferencesPath + L"\\" + group;
}

CAtlString EntryKey(const CAtlString& group, const CAtlString& name)
{
    return GroupKey(group) + L"\\" + name;
}

// The default store when store is null.
CAtlString ReadText(const RegistryStore* store, RegistryRoot root, const CAtlString& key,
                    const CAtlString& valueName)
{
    // A missing value reads as the empty default, and the status is not looked at.
    int status = 0;
    if (store)
        return RegistryReadString(*store, root, key, valueName, CAtlString(), status,
                                  CGalleryExtensionInfo::PreferenceFile);
    return RegistryReadString(root, key, valueName, CAtlString(), status,
                              CGalleryExtensionInfo::PreferenceFile);
}

HRESULT LoadEntry(const RegistryStore* store, CGalleryRegistryEntry& entry, const CAtlString& group,
                  const CAtlString& name)
{
    // Group and name are checked before anything is written into the entry, so on E_INVALIDARG the
    // entry stays as the caller passed it.
    if (!IsKeyComponent(group) || !IsKeyComponent(name))
        return E_INVALIDARG;
    entry.Group = group;
    entry.Name = name;
    const RegistryRoot root = RootOf(group);
    const CAtlString key = EntryKey(group, name);
    // These are five separate reads; outside a read session each one parses the settings files
    // again.
    entry.ImsManifestXml = ReadText(store, root, key, CGalleryExtensionInfo::ImsManifestXmlPreference);
    entry.MetadataXml = ReadText(store, root, key, CGalleryExtensionInfo::MetadataXmlPreference);
    entry.AppPath = ReadText(store, root, key, CGalleryExtensionInfo::AppPathPreference);
    entry.Args = ReadText(store, root, key, CGalleryExtensionInfo::ArgsPreference);
    int status = 0;
    // A missing Enabled reads as 0 and so gives false; any nonzero integer gives true.
    entry.Enabled = (store ? RegistryReadInteger(*store, root, key, CGalleryExtensionInfo::EnabledPreference,
                                                 0, status, CGalleryExtensionInfo::PreferenceFile)
                           : RegistryReadInteger(root, key, CGalleryExtensionInfo::EnabledPreference, 0,
                                                 status, CGalleryExtensionInfo::PreferenceFile)) != 0;
    // For example, an empty manifest, metadata "m.xml" and an empty program give S_FALSE. The nil
    // marker alone counts as empty.
    if (IsEmptyText(entry.ImsManifestXml) && (IsEmptyText(entry.MetadataXml) || IsEmptyText(entry.AppPath)))
        return S_FALSE;
    return S_OK;
}

// The gallery's own placeholder host: the identifier base after its scheme.
const wchar_t* PlaceholderDomain()
{
    // The domain is computed once, on the first call, and static initialization is thread-safe.
    // The pointer points into the base's string just past "://", or at the whole base when it has
    // no "://".
    static const wchar_t* const domain = []
    {
        const wchar_t* base = GALLERY_IDENTIFIER_BASE;
        const wchar_t* scheme = std::wcsstr(base, L"://");
        return scheme ? scheme + 3 : base;
    }();
    return domain;
}

} // namespace

bool IsPersonalDediVozadirGroup(const CAtlString& group)
{
    // The comparison is exact and case-sensitive, so "personaldedivozadir" is treated as a
    // machine-root group.
    return group == CGalleryExtensionInfo::PersonalDediVozadirExtensionType;
}

bool CGalleryRegistryEntry::IsPersonal() const
{
    return IsPersonalDediVozadirGroup(Group);
}

HRESULT LoadGalleryRegistryEntry(CGalleryRegistryEntry& entry, const CAtlString& group,
                                 const CAtlString& name)
{
    // A null store selects the process's default store for every read.
    return LoadEntry(nullptr, entry, group, name);
}

HRESULT LoadGalleryRegistryEntry(const RegistryStore& store, CGalleryRegistryEntry& entry,
                                 const CAtlString& group, const CAtlString& name)
{
    return LoadEntry(&store, entry, group, name);
}

HRESULT SaveGalleryRegistryEntry(const CGalleryRegistryEntry& entry)
{
    if (!IsKeyComponent(entry.Group) || !IsKeyComponent(entry.Name))
        return E_INVALIDARG;
    const RegistryRoot root = RootOf(entry.Group);
    const CAtlString key = EntryKey(entry.Group, entry.Name);
    const CAtlString& store = CGalleryExtensionInfo::PreferenceFile;
    // One save of the settings file for the whole entry.
    std::vector<RegistryValue> values(5);
    values[0].name = CGalleryExtensionInfo::ImsManifestXmlPreference;
    values[0].text = entry.ImsManifestXml;
    values[1].name = CGalleryExtensionInfo::MetadataXmlPreference;
    values[1].text = entry.MetadataXml;
    values[2].name = CGalleryExtensionInfo::AppPathPreference;
    values[2].text = entry.AppPath;
    values[3].name = CGalleryExtensionInfo::ArgsPreference;
    values[3].text = entry.Args;
    values[4].name = CGalleryExtensionInfo::EnabledPreference;
    values[4].integer = entry.Enabled ? 1 : 0;
    // The fifth value is flagged as an integer; the other four carry text.
    values[4].isInteger = true;
    const int failed = RegistryWriteValues(root, key, values, store);
    return failed ? E_FAIL : S_OK;
}

HRESULT DeleteGalleryRegistryEntry(const CGalleryRegistryEntry& entry)
{
    if (!IsKeyComponent(entry.Group) || !IsKeyComponent(entry.Name))
        return E_INVALIDARG;
    const CAtlString key = EntryKey(entry.Group, entry.Name);
    // Both deletes always run and their failures are combined. For a personal entry both target
    // the user root, so the same key is deleted twice. For other groups the second call removes a
    // copy that the settings layer may keep in the user's file.
    int failed = RegistryDeleteKey(RootOf(entry.Group), key, CGalleryExtensionInfo::PreferenceFile);
    failed |= RegistryDeleteKey(RegistryRootUser, key, CGalleryExtensionInfo::PreferenceFile);
    return failed ? E_FAIL : S_OK;
}

HRESULT EnumGalleryRegistryEntries(const CAtlString& group, CAtlArray<CGalleryRegistryEntry>& entries)
{
    // The session is declared first so that it lives across the enumeration and every load below,
    // until the function returns.
    RegistryReadSession session; // the settings files are parsed once, not once per value
    CAtlArray<CAtlString> names;
    RegistryEnumerate(RootOf(group), GroupKey(group), names, CGalleryExtensionInfo::PreferenceFile);
    for (const CAtlString& name : names)
    {
        CGalleryRegistryEntry entry;
        // Entries that give S_FALSE, and names refused with E_INVALIDARG, are skipped without
        // notice.
        if (LoadGalleryRegistryEntry(entry, group, name) == S_OK)
            entries.Add(entry); // an entry the array has no room for is left out
    }
    // The test covers the whole array, so an array that came in non-empty gives S_OK even when
    // nothing was added.
    return entries.IsEmpty() ? S_FALSE : S_OK;
}

size_t FindGalleryRegistryEntryByName(const CAtlArray<CGalleryRegistryEntry>& entries, const CAtlString& name)
{
    for (size_t i = 0; i < entries.GetCount(); ++i)
    {
        if (entries[i].Name.CompareNoCase(name) == 0)
            return i;
    }
    return size_t(-1);
}

size_t FindGalleryRegistryEntryByManifest(const CAtlArray<CGalleryRegistryEntry>& entries,
                                          const CVeltraFilePath& manifest)
{
    const CAtlString wanted = manifest.GetString();
    for (size_t i = 0; i < entries.GetCount(); ++i)
    {
        // Each stored text goes through CVeltraFilePath before the exact, case-sensitive
        // comparison, so both sides are compared in the form that type gives them.
        if (CVeltraFilePath(entries[i].ImsManifestXml).GetString() == wanted)
            return i;
    }
    return size_t(-1);
}

HRESULT GetIdentifierHost(const wchar_t* identifier, CAtlString& host)
{
    static const wchar_t kPrefix[] = L"http://";
    // The array has 8 elements including the terminator, which gives a prefix length of 7.
    const size_t prefixLength = sizeof(kPrefix) / sizeof(kPrefix[0]) - 1;
    if (IsEmptyText(identifier) || std::wcsncmp(identifier, kPrefix, prefixLength) != 0)
        return E_FAIL;
    const wchar_t* start = identifier + prefixLength;
    const wchar_t* slash = std::wcschr(start, L'/');
    if (slash == nullptr)
        return E_FAIL;
    const size_t length = static_cast<size_t>(slash - start);
    // An empty host, the placeholder domain and every leading part of it are
    // the gallery's own identifiers, not a registered collection's.
    if (std::wcsncmp(start, PlaceholderDomain(), length) == 0)
        return E_FAIL;
    host = CAtlString(start, static_cast<int>(length));
    return S_OK;
}
