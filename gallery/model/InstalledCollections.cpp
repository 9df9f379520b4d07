// Naming, listing and reading the records of installed collections.
#include "gallery/model/InstalledCollections.h"

#include "gallery/model/GalleryIdentifiers.h"
#include "gallery/model/GalleryManifest.h"
#include "platform/files/HeldFolder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace
{

// States of the record reader.
enum : int32_t
{
    // StartElement moves the state one level in on an opening element, and EndElement moves it one
    // level out on the matching closing element. For example, "manifest" leads from
    // kBeforeManifest to kInManifest, and "lom:general" leads from kInLom to kInGeneral.
    kBeforeManifest = 0,
    kInManifest = 1,
    kInStringVersions = 2, // also inside "metadata" before "lom:lom"
    kInLom = 3,
    kInGeneral = 4,
    kInIdentifier = 5,
    kInLifeCycle = 6,
    kInVersion = 7,
};

// Atomic so that the hook can be set on one thread and called on another without a lock; null
// means none.
std::atomic<GalleryFileOperationHook> g_fileOperationHook{nullptr};

// A record is a copy of a collection's manifest: read whole, up to this.
constexpr size_t kMaximumRecordBytes = size_t(256) << 20;

} // namespace

void GallerySetFileOperationHook(GalleryFileOperationHook hook)
{
    g_fileOperationHook.store(hook);
}

void GalleryBeforeFileOperation()
{
    // The hook is loaded once into a local, so a change made between the check and the call cannot
    // make it call null.
    if (const GalleryFileOperationHook hook = g_fileOperationHook.load())
        hook();
}

CGalleryInstalledManifest::CGalleryInstalledManifest() : m_stringVersions(17, 0.75f, 0.25f, 2.25f, 10) {}

CGalleryInstalledManifest::CGalleryInstalledManifest(const CGalleryInstalledManifest& other)
    : VeltraSaxContentHandler(), m_state(other.m_state), m_status(other.m_status), m_path(other.m_path),
      m_identifier(other.m_identifier), m_version(other.m_version), m_stringVersions(other.m_stringVersions)
{
}

CGalleryInstalledManifest& CGalleryInstalledManifest::operator=(const CGalleryInstalledManifest& other)
{
    if (this != &other)
    {
        m_state = other.m_state;
        m_status = other.m_status;
        m_path = other.m_path;
        m_identifier = other.m_identifier;
        m_version = other.m_version;
        m_stringVersions = other.m_stringVersions;
    }
    return *this;
}

void CGalleryInstalledManifest::GetUninstallDirectory(CVeltraDirectoryPath& out,
                                                      const CGalleryManifest* collection)
{
    // Emptied first, so a null collection yields an empty path, which ReadAll treats as nothing to
    // read.
    out.Empty();
    if (!collection)
        return;
    collection->GetContentDirectory(out);
    out.Append(L"Uninstall");
}

CAtlString CGalleryInstalledManifest::GetRecordFileName(const wchar_t* identifier)
{
    // A null identifier is hashed as the empty string.
    CAtlString id(identifier ? identifier : L"");
    const uint32_t forward = GalleryHashString(id.GetString());
    id.MakeReverseLegacy();
    const uint32_t backward = GalleryHashString(id.GetString());
    char name[64];
    // Both hashes are written in lowercase hex without padding, so the name is at most 11 + 16 + 4
    // characters and fits the buffer with room to spare.
    std::snprintf(name, sizeof name, "imsmanifest%x%x.xml", forward, backward);
    return CAtlString(name);
}

void CGalleryInstalledManifest::GetRecordPath(CVeltraFilePath& out, const wchar_t* identifier,
                                              const CVeltraDirectoryPath& contentFolder,
                                              const CHeldFolder* held)
{
    CVeltraDirectoryPath folder(contentFolder);
    folder.Append(L"Uninstall");
    // Made in the content folder as held.
    std::shared_ptr<CHeldFolder> own;
    std::string relative;
    // A held folder is used only when the content folder lies below it; relative is then the
    // content folder's path inside it.
    if (held && !held->Below(contentFolder.GetString(), relative))
        held = nullptr;
    // GalleryHeldOr hands back the given folder, or holds the content folder itself (creating it)
    // and keeps it alive in own until this call returns.
    if (const CHeldFolder* content = GalleryHeldOr(held, contentFolder, own, true))
    {
        // An empty relative means the content folder itself is held, so "Uninstall" is made
        // directly in it.
        content->HoldBelow(relative.empty() ? "Uninstall" : relative + "/Uninstall", true);
    }
    // The path is built even when nothing could be held or created.
    out = CVeltraFilePath(folder, GetRecordFileName(identifier));
}

void CGalleryInstalledManifest::ListRecords(const CVeltraDirectoryPath& folder,
                                            CAtlArray<CVeltraFilePath>& records, const CHeldFolder* held)
{
    // Listed in the held folder when the folder lies below it; named by
    // its path.
    std::vector<CVeltraFilePath> sorted;
    std::string relative;
    if (held && held->Below(folder.GetString(), relative))
    {
        for (const std::string& name : held->List(relative))
        {
            const CAtlString text = FileNameBytesToCAtlString(name.c_str());
            // A name must start with "imsmanifest" and end with ".xml": "imsmanifest1a2b.xml" is
            // kept, "manifest.xml" is dropped.
            if (name.size() > 4 && name.compare(0, 11, "imsmanifest") == 0 &&
                name.compare(name.size() - 4, 4, ".xml") == 0)
                sorted.push_back(CVeltraFilePath(folder, text));
        }
    }
    else
    {
        CAtlArray<CVeltraFilePath> found;
        folder.FindFiles(L"imsmanifest*.xml", found);
        for (size_t i = 0; i < found.GetCount(); ++i)
            sorted.push_back(CVeltraFilePath(folder, found[i].GetFileName()));
    }
    // Both branches are sorted by file name the same way; ReadFolder relies on this order to
    // decide which record of an identifier wins.
    std::sort(sorted.begin(), sorted.end(),
              [](const CVeltraFilePath& a, const CVeltraFilePath& b)
              { return a.GetFileName().Compare(b.GetFileName()) < 0; });
    for (const CVeltraFilePath& p : sorted)
        records.Add(p);
}

HRESULT CGalleryInstalledManifest::Load(const CVeltraFilePath& recordPath, const CHeldFolder* held)
{
    // State and status are reset for each load, so an earlier parse does not decide this one.
    m_state = kBeforeManifest;
    m_path = recordPath;
    m_status = E_FAIL;
    std::string relative;
    if (held && held->Below(recordPath.GetString(), relative))
    {
        std::string bytes;
        // The read is capped at kMaximumRecordBytes; a failed read leaves the status at E_FAIL
        // without parsing.
        if (held->ReadFile(relative, bytes, kMaximumRecordBytes))
            ParseSax(bytes.data(), static_cast<unsigned int>(bytes.size()), this);
    }
    else
        ParseSaxFile(recordPath, this);
    return m_status;
}

HRESULT CGalleryInstalledManifest::LoadFromMemory(const char* bytes, unsigned int length)
{
    m_state = kBeforeManifest;
    m_path.Empty();
    m_status = E_FAIL;
    // Null or empty input is not parsed and answers E_FAIL.
    if (bytes && length > 0)
        ParseSax(bytes, length, this);
    return m_status;
}

HRESULT CGalleryInstalledManifest::StartElement(const VeltraSaxString*, const VeltraSaxString*,
                                                const VeltraSaxString* name,
                                                const VeltraSaxAttributes* attributes,
                                                const VeltraSaxString* text, unsigned int, unsigned int)
{
    if (!name)
        return S_OK;
    const CAtlString value = text ? text->Decode() : CAtlString();
    switch (m_state)
    {
    case kBeforeManifest:
        if (*name == "manifest")
            m_state = kInManifest;
        break;
    case kInManifest:
        // "metadata" also leads here, so a "lom:lom" inside it is reached as well.
        if (*name == "veltragallery:stringversions" || *name == "metadata")
            m_state = kInStringVersions;
        break;
    case kInStringVersions:
        if (*name == "lom:string")
        {
            const CAtlString language = attributes ? attributes->GetValue("language").Decode() : CAtlString();
            // Keyed by the language attribute; a repeated language overwrites the earlier text.
            m_stringVersions.SetAt(language, value);
        }
        else if (*name == "lom:lom")
            m_state = kInLom;
        break;
    case kInLom:
        if (*name == "lom:general")
            m_state = kInGeneral;
        else if (*name == "lom:lifeCycle")
            m_state = kInLifeCycle;
        break;
    case kInGeneral:
        if (*name == "lom:identifier")
            m_state = kInIdentifier;
        break;
    case kInIdentifier:
        if (*name == "lom:entry")
        {
            m_identifier = value;
            m_identifierFound = true;
            if (m_versionFound)
            {
                m_status = S_OK;
                // The status becomes S_OK once the identifier and version are both known, in
                // either order; 1 is S_FALSE.
                return 1;
            }
        }
        break;
    case kInLifeCycle:
        if (*name == "lom:version")
            m_state = kInVersion;
        break;
    case kInVersion:
        if (*name == "lom:string")
        {
            m_version = value;
            m_versionFound = true;
            if (m_identifierFound)
            {
                m_status = S_OK;
                return 1;
            }
        }
        break;
    default:
        break;
    }
    return S_OK;
}

HRESULT CGalleryInstalledManifest::EndElement(const VeltraSaxString*, const VeltraSaxString*,
                                              const VeltraSaxString* name, unsigned int, unsigned int)
{
    if (!name)
        return S_OK;
    // Answers E_FAIL when "lom:lom" closes; the status set in StartElement stays, so a record with
    // both values already found still loads as S_OK.
    if (*name == "lom:lom")
        return E_FAIL;
    struct Step
    {
        int32_t from;
        const char* element;
        int32_t to;
    };
    // Each closing element moves the state back only from its own state. For example,
    // "</lom:identifier>" in kInIdentifier leads to kInGeneral; the same element met in any other
    // state changes nothing.
    static const Step steps[] = {{kInStringVersions, "veltragallery:stringversions", kInManifest},
                                 {kInIdentifier, "lom:identifier", kInGeneral},
                                 {kInGeneral, "lom:general", kInLom},
                                 {kInVersion, "lom:version", kInLifeCycle},
                                 {kInLifeCycle, "lom:lifeCycle", kInLom}};
    for (const Step& s : steps)
        if (m_state == s.from && *name == s.element)
        {
            m_state = s.to;
            break;
        }
    return S_OK;
}

HRESULT CGalleryInstalledManifest::ReadFolder(CGalleryInstalledManifestMap& map,
                                              const CVeltraDirectoryPath& folder, const CHeldFolder* held)
{
    CAtlArray<CVeltraFilePath> records;
    ListRecords(folder, records, held);
    for (size_t i = 0; i < records.GetCount(); ++i)
    {
        // A fresh object for each file, so the found flags of one record never carry into the
        // next.
        CGalleryInstalledManifest record;
        if (SUCCEEDED(record.Load(records[i], held)))
            map[record.GetIdentifier()] = record;
    }
    return S_OK;
}

HRESULT CGalleryInstalledManifest::ReadAll(const CGalleryManifest* collection,
                                           CGalleryInstalledManifestMap& map, const CHeldFolder* held)
{
    CVeltraDirectoryPath folder;
    GetUninstallDirectory(folder, collection);
    // A null collection gives an empty folder, which is skipped; ReadFolder's result is not looked
    // at, so the answer is always S_OK.
    if (!folder.IsEmpty())
        ReadFolder(map, folder, held);
    return S_OK;
}
