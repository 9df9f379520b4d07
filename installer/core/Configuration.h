// The setup configuration: everything the installer knows about the one
// gallery it installs (identity, categories, default source), how it
// presents itself (title, about and splash texts, logo, style sheet), the
// folders involved and the gallery's settings entry. It is read from a
// folder holding "configuration.xml" and "metadata.xml" (Load), from a
// ".gallerycollection" archive (OpenConfigurationCollection) or from the
// stored copy of a registered gallery (LoadConfigurationByGuid), and written
// back with Save and SaveAsCollection.
//
// Configurations arrive on CDs and as downloads and are read by a root
// process, so they are outside input: every file or folder name they hold
// must be relative, without empty, "." or ".." parts, and resolve inside
// SourceFolder without crossing a symbolic link, or the load fails. The
// organisation and gallery names must give folder names below the galleries
// root. Everything written replaces its file atomically.
#pragma once

#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"
#include "platform/files/HeldFolder.h"
#include "platform/services/Version.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TiXmlElement;

namespace quorvane
{

// "<prefix>/share/Veltra Pagora Galleries" (prefix: SystemPrefixFolder()).
CVeltraDirectoryPath GalleriesRootFolder();
// GalleriesRootFolder() + "/Configurations".
CVeltraDirectoryPath ConfigurationsFolder();
// ".gallerycollection"
extern const wchar_t GalleryCollectionExtension[];
// "1.0.0.0": the newest configuration version this program reads.
const CVersionString& SupportedConfigurationVersion();

// True when the name is relative and every part (split at "/" and "\") is
// neither empty nor "." nor "..".
bool IsSafeRelativeName(const CAtlString& name);
// True when base joined with the safe relative name crosses no symbolic
// link: no part that exists below base, the last included, is a link.
bool ResolvesInsideWithoutLinks(const CVeltraDirectoryPath& base, const CAtlString& name);

// The configuration's own files and folders.
class FileList
{
public:
    FileList() = default;
    explicit FileList(const CVeltraDirectoryPath& base) : BaseFolder(base) {}
    virtual ~FileList() = default;

    void AddFile(const CVeltraFilePath& path);
    void AddFolder(const CVeltraDirectoryPath& folder);
    // A name relative to BaseFolder; an unsafe name (see the top of this
    // file) is not added and sets HasUnsafeName.
    void AddRelativeFile(const CAtlString& name);
    void AddRelativeFolder(const CAtlString& name);

    CVeltraDirectoryPath BaseFolder;
    std::vector<CVeltraFilePath> FilePaths;
    std::vector<CVeltraDirectoryPath> FolderPaths;
    bool HasUnsafeName = false;
};

struct CConfigurationCategory
{
    CAtlString ShortID;
    CAtlString GUID;

    bool Read(const TiXmlElement* element);
    bool Write(TiXmlElement* galleryElement) const;
};

class CApplicationData
{
public:
    explicit CApplicationData(std::shared_ptr<FileList> files) : Files(std::move(files)) {}

    bool Read(const TiXmlElement* element);
    bool Write(TiXmlElement* element) const;
    void SetStyleSheet(const CVeltraFilePath& file);
    void SetSplashScreen(const CVeltraFilePath& file);
    void SetAbout(const CVeltraFilePath& file);

    CAtlString Title;
    std::shared_ptr<FileList> Files;
    int32_t TextOffset_X = 0;
    int32_t TextOffset_Y = 0;
    CAtlString About;
    CAtlString SplashScreen;
    bool ShowText = false;
    CAtlString PathOverride;
    CAtlString StyleSheet;
};

class COrganizationData
{
public:
    explicit COrganizationData(std::shared_ptr<FileList> files) : Files(std::move(files)) {}

    bool Read(const TiXmlElement* element);
    bool Write(TiXmlElement* element) const;
    void SetLicense(const CVeltraFilePath& file);
    void SetLogo(const CVeltraFilePath& file);

    CAtlString Name;
    CAtlString Logo;
    CAtlString License;
    std::shared_ptr<FileList> Files;
};

class CGalleryData
{
public:
    explicit CGalleryData(std::shared_ptr<FileList> files) : Files(std::move(files)) {}

    bool Read(const TiXmlElement* element);
    bool Write(TiXmlElement* element) const;

    std::map<CAtlString, CConfigurationCategory> Categories;
    CAtlString GUID;
    CAtlString DefaultSource;
    CAtlString Name;
    std::shared_ptr<FileList> Files;
};

// metadata.xml: the gallery's LOM identifier and its titles by language.
class MetaDataXml
{
public:
    virtual ~MetaDataXml() = default;

    bool Read(const CVeltraFilePath& path);
    bool Write(const CVeltraFilePath& path) const;
    // The title of the language, else the "en" one (added empty when none).
    CAtlString GetTitle(const CAtlString& language);

    CAtlString Identifier;
    std::map<CAtlString, CAtlString> Titles;
};

// A private temp folder, deleted with everything in it (links are removed,
// never followed) when the last holder lets go.
class CAutoDirectoryDestructor
{
public:
    explicit CAutoDirectoryDestructor(const CVeltraDirectoryPath& folder) : m_folder(folder) {}
    ~CAutoDirectoryDestructor();
    CAutoDirectoryDestructor(const CAutoDirectoryDestructor&) = delete;
    CAutoDirectoryDestructor& operator=(const CAutoDirectoryDestructor&) = delete;
    const CVeltraDirectoryPath& Folder() const { return m_folder; }

private:
    CVeltraDirectoryPath m_folder;
};

class CConfiguration
{
public:
    CConfiguration();
    ~CConfiguration() = default;
    CConfiguration(const CConfiguration&) = delete;
    CConfiguration& operator=(const CConfiguration&) = delete;

    // Back to the empty state; LoadedCallback, ApplicationPath and
    // GalleryFolder keep their values.
    void Reset();
    // SourceFolder joined with the name; empty when either is empty.
    CVeltraFilePath GetFilePath(const CAtlString& name) const;
    // Collections root + PathOverride, else + organisation name + gallery
    // name. Empty when a name would leave the root ("." or ".." parts).
    CVeltraDirectoryPath GetDefaultGalleryFolder() const;

    bool PrepareRegistryEntry();
    bool ReadRegistryEntry();
    bool Register();
    bool Unregister();
    // Copies the listed files and folders into StoredFolder (symbolic links
    // are never copied: a listed link, or one inside a listed folder, fails
    // its step).
    bool StoreFiles();
    // Problem for a window: in the user's language where it tells a folder
    // that could not be made, else as written.
    CAtlString ProblemForWindow() const;
    // With IsStoredCopy: deletes the listed files and folders that lie inside
    // StoredFolder, never following links.
    bool DeleteStoredFiles();
    bool HasGalleryIdentity() const;
    void NotifyLoaded();

    void SetTitle(const CAtlString& title);
    void SetPathOverride(const CAtlString& path);
    void SetOrganizationName(const CAtlString& name);
    void SetDefaultSource(const CAtlString& source);
    void SetIdentifier(const CAtlString& url);
    void SetGalleryName(const CAtlString& name);
    void SetCategories(const std::map<CAtlString, CAtlString>& shortIdToGuid);
    void SetStyleSheet(const CVeltraFilePath& file);
    void SetSplashScreen(const CVeltraFilePath& file);
    void SetAbout(const CVeltraFilePath& file);
    void SetLicense(const CVeltraFilePath& file);
    void SetLogo(const CVeltraFilePath& file, bool showText, int textOffsetX, int textOffsetY);

    // Reads the folder; the result is IsValid.
    bool Load(const CVeltraDirectoryPath& folder);
    bool ReadConfigurationXml(const CVeltraFilePath& path);
    bool WriteConfigurationXml(const CVeltraFilePath& path);
    bool ReadMetadataXml(const CVeltraFilePath& path);
    bool WriteMetadataXml(const CVeltraFilePath& path);

    // Copies the files into the folder and writes both XML files there.
    bool Save(const CVeltraDirectoryPath& folder);
    // Writes "<gallery name>.gallerycollection" into the target folder; the
    // file is replaced only by a complete archive.
    bool SaveAsCollection(const CVeltraDirectoryPath& target);

    std::function<void(const CConfiguration*)> LoadedCallback;
    std::vector<std::shared_ptr<CAutoDirectoryDestructor>> TemporaryFolders;
    CVersionString Version;
    bool IsValid = false;
    // Why the last load or StoreFiles failed: the file or folder and the
    // reason (empty when nothing is known).
    CAtlString Problem;
    // The folder the last StoreFiles could not make, and the system's
    // reason (Problem tells it in English); empty when none.
    FolderNotMade StoreFolderNotMade;
    CVeltraDirectoryPath SourceFolder;
    CVeltraDirectoryPath StoredFolder;
    bool IsStoredCopy = false;
    CAtlString ApplicationPath;
    CVeltraDirectoryPath GalleryFolder;
    CAtlString CollectionFolder;
    std::shared_ptr<FileList> Files;
    std::shared_ptr<CApplicationData> Application;
    std::shared_ptr<COrganizationData> Organization;
    std::shared_ptr<CGalleryData> Gallery;
    std::shared_ptr<MetaDataXml> MetaData;
    CGalleryRegistryEntry RegistryEntry;

private:
    bool NamesGiveSafeFolders() const;
};

// The largest file a configuration may name (a logo, a splash picture, a
// licence, a style sheet); storing the configuration copies no larger one.
constexpr long long kMaxConfigurationFileBytes = 64LL << 20;

// The most a configuration collection unpacks to, whatever its file's
// ZipUnpackBound: configuration.xml and metadata.xml, a licence and an about
// text, translations, a style sheet, a logo and a splash picture. A real
// collection stays far below it, yet it must hold one file of the largest
// size a configuration may name beside its configuration, and a few such
// files, so the cap on the whole lies well above the cap on one file; a
// collection padded past it stops before it writes past the cap.
constexpr long long kMaxCollectionUnpackBytes = 1LL << 30;
static_assert(kMaxCollectionUnpackBytes >= 4 * kMaxConfigurationFileBytes,
              "a collection must hold the largest files a configuration may name");
// The smaller of the file's ZipUnpackBound and kMaxCollectionUnpackBytes.
long long CollectionUnpackBound(const CVeltraFilePath& file);

// Resets the configuration, extracts the collection into a private temp
// folder (kept while the configuration holds it) and loads it from there.
// A collection whose entries declare more than CollectionUnpackBound, or
// whose data run past what they declare, is not loaded: Problem says so and
// nothing of it stays in the temporary folder.
bool OpenConfigurationCollection(CConfiguration& configuration, const CVeltraFilePath& file);
// Resets the configuration and loads the stored copy that the gallery's
// registry entry names.
bool LoadConfigurationByGuid(CConfiguration& configuration, const CAtlString& id);

} // namespace quorvane
