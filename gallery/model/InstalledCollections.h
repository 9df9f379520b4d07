// Records of installed collections: each collection installed into a gallery
// leaves a byte copy of its manifest in the gallery's "Uninstall" folder,
// named after the collection's identifier. The reader takes the identifier,
// the version and the per-language version texts from a record; installing
// and removing a collection by its record live here too.
#pragma once

#include "platform/core/AtlColl.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"
#include "platform/files/HeldFolder.h"
#include "platform/xml/SaxParser.h"

#include <memory>
#include <set>
#include <string>

struct CGalleryManifest;
struct CGalleryActivity;
class CGalleryInstalledManifest;

// Identifier -> record, compared exactly.
using CGalleryInstalledManifestMap = CAtlMap<CAtlString, CGalleryInstalledManifest>;
// Language tag -> version text.
using CGalleryStringVersionMap = CAtlMap<CAtlString, CAtlString>;

// The success code of Install when a record of the same identifier existed
// (an update).
constexpr HRESULT kGalleryInstallReplacedRecord = 4;
// Install's failures that a user can act on; GalleryTakeInstallProblem then
// tells the details. A file the gallery does not list (the user's) stands
// where the collection would put one:
constexpr HRESULT kGalleryInstallUsersFile = static_cast<HRESULT>(0x80070050); // ERROR_FILE_EXISTS
// With root rights, the collection's manifest or an item lies where another
// user can change it, and that user could not read it: kGalleryNotReadable.
// The destination's disk has less free space than the collection needs:
constexpr HRESULT kGalleryInstallDiskFull = static_cast<HRESULT>(0x80070070); // ERROR_DISK_FULL

// The text of the last problem Install met on this thread (empty when none),
// which it forgets.
CAtlString GalleryTakeInstallProblem();
// The file (an item or the collection's manifest, by its path) that the
// last Install on this thread found changed between its check and the end
// of its copy: replaced, rewritten, grown, shrunk or gone. Empty when none;
// forgotten once taken. Install then failed (E_FAIL) and left nothing of
// the collection; the one who runs it is told to install again.
CAtlString GalleryTakeChangedFile();

class CGalleryInstalledManifest : public VeltraSaxContentHandler
{
public:
    CGalleryInstalledManifest();
    // Copies path, identifier, version, status, state and the string
    // versions; the two found flags are not copied.
    CGalleryInstalledManifest(const CGalleryInstalledManifest& other);
    CGalleryInstalledManifest& operator=(const CGalleryInstalledManifest& other);
    ~CGalleryInstalledManifest() override = default;

    // The collection's content folder joined with "Uninstall"; creates nothing.
    static void GetUninstallDirectory(CVeltraDirectoryPath& out, const CGalleryManifest* collection);
    // "imsmanifest%x%x.xml": the hash of the identifier, then the hash of
    // the identifier reversed.
    static CAtlString GetRecordFileName(const wchar_t* identifier);
    // contentFolder/Uninstall/<record file name>; the "Uninstall" folder is
    // created (with missing parents) whatever the outcome.
    // Made in the held content folder when one is handed in.
    static void GetRecordPath(CVeltraFilePath& out, const wchar_t* identifier,
                              const CVeltraDirectoryPath& contentFolder, const CHeldFolder* held = nullptr);
    // Every "imsmanifest*.xml" of the folder, sorted by name; listed in the
    // held folder handed in when the folder lies below it.
    static void ListRecords(const CVeltraDirectoryPath& folder, CAtlArray<CVeltraFilePath>& records,
                            const CHeldFolder* held = nullptr);

    // S_OK when both identifier and version were found, else E_FAIL (also
    // when the file cannot be read). A record below the held folder handed
    // in is read through it.
    HRESULT Load(const CVeltraFilePath& recordPath, const CHeldFolder* held = nullptr);
    // The same over a record held in memory (the path is left empty).
    HRESULT LoadFromMemory(const char* bytes, unsigned int length);
    CAtlString GetIdentifier() const { return m_identifier; }
    CAtlString GetVersion() const { return m_version; }
    CVeltraFilePath GetRecordFilePath() const { return m_path; }
    const CGalleryStringVersionMap* GetStringVersions() const { return &m_stringVersions; }
    HRESULT GetStatus() const { return m_status; }

    // Every readable record of the folder (sorted by name; a later record of
    // one identifier replaces an earlier one); unreadable ones are skipped.
    // Always S_OK.
    static HRESULT ReadFolder(CGalleryInstalledManifestMap& map, const CVeltraDirectoryPath& folder,
                              const CHeldFolder* held = nullptr);
    // ReadFolder on the collection's "Uninstall" folder. Always S_OK.
    static HRESULT ReadAll(const CGalleryManifest* collection, CGalleryInstalledManifestMap& map,
                           const CHeldFolder* held = nullptr);

    // Installs a collection into a gallery: every href is checked first
    // (E_INVALIDARG, nothing touched, for an empty, absolute, ".." or
    // linked one), the item files are copied into the gallery's content
    // folder, the tree merged in memory, then the record written (a byte
    // copy of the collection's manifest file, replaced atomically). S_OK for
    // a first installation, kGalleryInstallReplacedRecord when a record
    // existed. On success the collection is consumed (pointer nulled);
    // firstActivity (optional) names the first category of the last
    // organization merged. The caller holds the gallery lock and saves the
    // gallery. content is the gallery's content folder as the action holds
    // it, source the collection's folder (or one above it) as held where
    // the collection was opened; without them the call holds them for
    // itself. The manifest file and the items are read through the held
    // source, under the link rule.
    static HRESULT Install(CGalleryManifest* gallery, CGalleryManifest** collection,
                           CGalleryActivity** firstActivity, const CHeldFolder* content = nullptr,
                           const CHeldFolder* source = nullptr);
    // Removes what the record lists from the gallery: the gallery is saved in
    // place first, then the files of removed items that nothing still names
    // are deleted, then the record file. On success the record is consumed.
    static HRESULT Uninstall(CGalleryManifest* gallery, CGalleryManifest** record,
                             const CHeldFolder* content = nullptr);

    HRESULT StartElement(const VeltraSaxString* ns, const VeltraSaxString* localName,
                         const VeltraSaxString* qualifiedName, const VeltraSaxAttributes* attributes,
                         const VeltraSaxString* text, unsigned int position, unsigned int length) override;
    HRESULT EndElement(const VeltraSaxString* ns, const VeltraSaxString* localName,
                       const VeltraSaxString* qualifiedName, unsigned int position,
                       unsigned int length) override;

private:
    int32_t m_state = -1;
    HRESULT m_status = E_FAIL;
    CVeltraFilePath m_path;
    CAtlString m_identifier;
    bool m_identifierFound = false;
    CAtlString m_version;
    bool m_versionFound = false;
    CGalleryStringVersionMap m_stringVersions;
};

// Helpers shared by installing, removing and rebuilding.
// The href as one comparable text (separators "/", no empty or "." parts).
std::wstring GalleryHrefKey(const wchar_t* href);
// Adds the href key of every item of the collection.
void GalleryCollectHrefs(const CGalleryManifest* collection, std::set<std::wstring>& hrefs);
// Unlinks folder/href when lstat shows a regular file there (or, with
// allowLink, a link), reached relative to the held folder; false otherwise.
bool GalleryDeleteConfinedFile(const CHeldFolder& folder, const wchar_t* href, bool allowLink);
// The folder handed in (given), or, without one, folder held now for the
// one call that needs it (kept alive by own); null when it cannot be held
// (the reason goes to GalleryTakeInstallProblem).
const CHeldFolder* GalleryHeldOr(const CHeldFolder* given, const CVeltraDirectoryPath& folder,
                                 std::shared_ptr<CHeldFolder>& own, bool create = false);
// The bytes of the file at path through the held folder when it lies below
// it (the link rule applies), else by path; false when it cannot be read.
bool GalleryReadFile(const CHeldFolder* held, const CVeltraFilePath& path, std::string& bytes,
                     size_t maximum);
// Whether path names something, looked for through the held folder when
// it lies below it.
bool GalleryFileExists(const CHeldFolder* held, const CVeltraFilePath& path);

// Test support: a function called before each file the installation, the
// removal, the rebuild or a save writes, replaces or deletes (null: none).
using GalleryFileOperationHook = void (*)();
void GallerySetFileOperationHook(GalleryFileOperationHook hook);
// Calls the hook, if one is set.
void GalleryBeforeFileOperation();
