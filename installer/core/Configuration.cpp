// The configuration model: records, reset, folders, registry entry, and the
// copying and deleting of the configuration's own files.
#include "installer/core/Configuration.h"

#include <QString>

#include <cerrno>
#include <cstring>

#include "installer/core/ConfigurationFiles.h"
#include "installer/core/Output.h"
#include "platform/files/SystemPlaces.h"

namespace quorvane
{

const wchar_t GalleryCollectionExtension[] = L".gallerycollection";

CVeltraDirectoryPath GalleriesRootFolder()
{
    // The root is the system prefix followed by share and then the galleries folder name.
    CVeltraDirectoryPath root(UTF8ToCAtlString((SystemPrefixFolder() + "/share").c_str()));
    root.Append(L"Veltra Pagora Galleries");
    return root;
}

CVeltraDirectoryPath ConfigurationsFolder()
{
    CVeltraDirectoryPath folder = GalleriesRootFolder();
    folder.Append(L"Configurations");
    return folder;
}

const CVersionString& SupportedConfigurationVersion()
{
    // Built once, on the first call, as a function-local static.
    static const CVersionString version(CAtlString(L"1.0.0.0"));
    return version;
}

// --- File list --------------------------------------------------------------------------

void FileList::AddFile(const CVeltraFilePath& path)
{
    // Empty paths are dropped, so the copy loops never see one.
    if (!path.IsEmpty())
        FilePaths.push_back(path);
}

void FileList::AddFolder(const CVeltraDirectoryPath& folder)
{
    if (!folder.IsEmpty())
        FolderPaths.push_back(folder);
}

void FileList::AddRelativeFile(const CAtlString& name)
{
    // Nothing is recorded before Load sets BaseFolder.
    if (name.IsEmpty() || BaseFolder.IsEmpty())
        return;
    // An unsafe name adds nothing and only sets the flag, which Load turns into an invalid
    // configuration.
    if (!IsSafeRelativeName(name) || !ResolvesInsideWithoutLinks(BaseFolder, name))
    {
        HasUnsafeName = true;
        return;
    }
    const CVeltraFilePath relative(name);
    CVeltraDirectoryPath folder = BaseFolder;
    const CVeltraDirectoryPath inner = relative.GetDirectory();
    // Example: "img/logo.png" becomes BaseFolder/img plus logo.png.
    if (!inner.IsEmpty())
        folder.Append(inner.GetString());
    AddFile(CVeltraFilePath(folder, relative.GetFileName()));
}

void FileList::AddRelativeFolder(const CAtlString& name)
{
    if (name.IsEmpty() || BaseFolder.IsEmpty())
        return;
    if (!IsSafeRelativeName(name) || !ResolvesInsideWithoutLinks(BaseFolder, name))
    {
        HasUnsafeName = true;
        return;
    }
    CVeltraDirectoryPath folder = BaseFolder;
    folder.Append(name);
    AddFolder(folder);
}

// --- Records ----------------------------------------------------------------------------

void CApplicationData::SetStyleSheet(const CVeltraFilePath& file)
{
    StyleSheet = file.GetString();
    // Files is the list shared with the configuration, so each setter also queues the file for
    // StoreFiles.
    Files->AddFile(file);
}

void CApplicationData::SetSplashScreen(const CVeltraFilePath& file)
{
    SplashScreen = file.GetString();
    Files->AddFile(file);
}

void CApplicationData::SetAbout(const CVeltraFilePath& file)
{
    About = file.GetString();
    Files->AddFile(file);
}

void COrganizationData::SetLicense(const CVeltraFilePath& file)
{
    License = file.GetString();
    Files->AddFile(file);
}

void COrganizationData::SetLogo(const CVeltraFilePath& file)
{
    Logo = file.GetString();
    Files->AddFile(file);
}

CAtlString MetaDataXml::GetTitle(const CAtlString& language)
{
    auto found = Titles.find(language);
    if (found != Titles.end())
        return found->second;
    // operator[] inserts an empty "en" entry when none exists. An unknown language then yields an
    // empty title.
    return Titles[CAtlString(L"en")];
}

CAutoDirectoryDestructor::~CAutoDirectoryDestructor()
{
    // The whole tree is removed when this object ends, if a folder was set.
    if (!m_folder.IsEmpty())
        m_folder.DeleteTree();
}

// --- Configuration ----------------------------------------------------------------------

CConfiguration::CConfiguration()
{
    Reset();
}

void CConfiguration::Reset()
{
    IsValid = false;
    Problem.Empty();
    StoreFolderNotMade = FolderNotMade();
    IsStoredCopy = false;
    // The list is made before the records because each record is built around this same shared
    // list.
    Files = std::make_shared<FileList>();
    TemporaryFolders.clear();
    Application = std::make_shared<CApplicationData>(Files);
    Organization = std::make_shared<COrganizationData>(Files);
    Gallery = std::make_shared<CGalleryData>(Files);
    MetaData = std::make_shared<MetaDataXml>();
    Version = CVersionString();
    SourceFolder.Empty();
    StoredFolder.Empty();
    CollectionFolder.Empty();
    RegistryEntry = CGalleryRegistryEntry();
}

CVeltraFilePath CConfiguration::GetFilePath(const CAtlString& name) const
{
    // An empty name or an unloaded configuration gives an empty path.
    if (name.IsEmpty() || SourceFolder.IsEmpty())
        return CVeltraFilePath();
    return CVeltraFilePath(SourceFolder, name);
}

namespace
{
// Appends a name from the configuration to a folder below the collections
// root: as it stands when it is a safe relative name (sub-folders kept),
// else without the characters file names may not hold. False when even that
// would leave the folder or name none ("", "." or "..").
bool AppendBelow(CVeltraDirectoryPath& folder, const CAtlString& name)
{
    if (name.IsEmpty())
        return true;
    if (IsSafeRelativeName(name))
    {
        folder.Append(name);
        return true;
    }
    const CAtlString cleaned = CVeltraFilePath::RemoveIllegalCharacters(name);
    // Fails when even the cleaned name is not a safe relative name.
    if (!IsSafeRelativeName(cleaned))
        return false;
    folder.Append(cleaned);
    return true;
}
} // namespace

CVeltraDirectoryPath CConfiguration::GetDefaultGalleryFolder() const
{
    CVeltraDirectoryPath folder = GalleriesRootFolder();
    bool ok = true;
    // An override replaces both the organisation and the gallery names. Otherwise organisation "O"
    // and gallery "G" give root/O/G.
    if (!Application->PathOverride.IsEmpty())
        ok = AppendBelow(folder, Application->PathOverride);
    else
        ok = AppendBelow(folder, Organization->Name) && AppendBelow(folder, Gallery->Name);
    // Any failing name yields an empty folder rather than a partial one.
    return ok ? folder : CVeltraDirectoryPath();
}

bool CConfiguration::PrepareRegistryEntry()
{
    RegistryEntry.Name = Gallery->GUID;
    RegistryEntry.Group = CGalleryExtensionInfo::DediVozadirExtensionType;
    // A gallery folder already set, for example by ReadRegistryEntry, is kept.
    if (GalleryFolder.IsEmpty())
        GalleryFolder = GetDefaultGalleryFolder();
    RegistryEntry.ImsManifestXml = CVeltraFilePath(GalleryFolder, L"imsmanifest.xml").GetString();
    RegistryEntry.AppPath = ApplicationPath;
    // Name, group, manifest and application path are filled even when this returns false. Args and
    // metadata need the stored folder.
    if (StoredFolder.IsEmpty())
        return false;
    RegistryEntry.Args = CAtlString(L"-configuration \"") + StoredFolder.GetString() + L"\"";
    RegistryEntry.MetadataXml = CVeltraFilePath(StoredFolder, L"metadata.xml").GetString();
    return true;
}

bool CConfiguration::ReadRegistryEntry()
{
    // Group and name first: an entry that is not there (or a name the
    // settings refuse) still names this gallery for a later Register.
    RegistryEntry = CGalleryRegistryEntry();
    RegistryEntry.Group = CGalleryExtensionInfo::DediVozadirExtensionType;
    RegistryEntry.Name = Gallery->GUID;
    const HRESULT hr = LoadGalleryRegistryEntry(
        RegistryEntry, CGalleryExtensionInfo::DediVozadirExtensionType, Gallery->GUID);
    const CAtlString manifest = RegistryEntry.ImsManifestXml;
    // The gallery folder is the manifest's directory, or empty when the entry names no manifest.
    GalleryFolder = manifest.IsEmpty() ? CVeltraDirectoryPath() : CVeltraFilePath(manifest).GetDirectory();
    // Only S_OK counts as found; other success codes return false too.
    return hr == S_OK;
}

bool CConfiguration::Register()
{
    // A name must have been set first, by ReadRegistryEntry or PrepareRegistryEntry.
    if (RegistryEntry.Name.IsEmpty())
        return false;
    PrepareRegistryEntry();
    return SUCCEEDED(SaveGalleryRegistryEntry(RegistryEntry));
}

bool CConfiguration::Unregister()
{
    if (RegistryEntry.Name.IsEmpty())
        return false;
    return SUCCEEDED(DeleteGalleryRegistryEntry(RegistryEntry));
}

bool CConfiguration::StoreFiles()
{
    if (SourceFolder.IsEmpty() || Gallery->Name.IsEmpty())
        return false;
    // Running from the stored copy itself needs no copying, and it enables DeleteStoredFiles.
    if (StoredFolder.GetString() == SourceFolder.GetString())
    {
        IsStoredCopy = true;
        return true;
    }
    // Keeps only the first problem and reads errno from the call that just failed.
    const auto because = [this](const CAtlString& place)
    {
        if (Problem.IsEmpty())
            Problem = place + L": " + CAtlString(QString::fromLocal8Bit(strerror(errno)));
    };
    if (StoredFolder.IsEmpty())
    {
        // Load leaves StoredFolder empty when the names cannot form a safe folder.
        because(StoredFolder.GetString());
        return false;
    }
    // Made as every folder of an install is, by the held folder's walk: a
    // folder that cannot be made is told by the first one on the way that
    // could not be made and the system's reason, not by the folder below
    // it that is then missing.
    CAtlString why;
    if (!CHeldFolder::Hold(StoredFolder, true, &why, &StoreFolderNotMade))
    {
        // A reported folder that could not be made takes precedence over the plain reason text.
        Problem = StoreFolderNotMade.IsEmpty() ? why : Output::FolderNotMadeReason(StoreFolderNotMade, false);
        return false;
    }
    bool ok = true;
    for (const CVeltraFilePath& file : Files->FilePaths)
    {
        // Files are copied flat by file name, so BaseFolder/img/logo.png lands as
        // StoredFolder/logo.png.
        const CVeltraFilePath target(StoredFolder, file.GetFileName());
        CAtlString refused;
        if (!CopyFileWithoutLinks(file, target, &refused))
        {
            // The copy's own refusal text is preferred; otherwise the system's reason for the
            // target is used.
            if (refused.IsEmpty())
                because(target.GetString());
            else if (Problem.IsEmpty())
                Problem = refused;
            // One failure does not stop the remaining copies.
            ok = false;
        }
    }
    for (const CVeltraDirectoryPath& folder : Files->FolderPaths)
    {
        CVeltraDirectoryPath target = StoredFolder;
        // A folder is copied under its last name only.
        target.Append(folder.GetName());
        if (!CopyTreeWithoutLinks(folder, target))
        {
            because(target.GetString());
            ok = false;
        }
    }
    return ok;
}

CAtlString CConfiguration::ProblemForWindow() const
{
    // Same rule as StoreFiles, with the folder text worded for the window.
    return StoreFolderNotMade.IsEmpty() ? Problem : Output::FolderNotMadeReason(StoreFolderNotMade, true);
}

bool CConfiguration::DeleteStoredFiles()
{
    // IsStoredCopy is set only when StoredFolder and SourceFolder coincide. Deletion therefore
    // runs only for a configuration loaded from its stored copy, whose recorded paths already lie
    // inside StoredFolder.
    if (!IsStoredCopy)
        return false;
    for (const CVeltraFilePath& file : Files->FilePaths)
        DeleteInsideWithoutLinks(StoredFolder, file.GetString(), false);
    for (const CVeltraDirectoryPath& folder : Files->FolderPaths)
        DeleteInsideWithoutLinks(StoredFolder, folder.GetString(), true);
    return true;
}

bool CConfiguration::HasGalleryIdentity() const
{
    return !Gallery->GUID.IsEmpty() && !Gallery->Name.IsEmpty();
}

void CConfiguration::NotifyLoaded()
{
    if (LoadedCallback)
        LoadedCallback(this);
}

void CConfiguration::SetTitle(const CAtlString& title)
{
    Application->Title = title;
}

void CConfiguration::SetPathOverride(const CAtlString& path)
{
    Application->PathOverride = path;
}

void CConfiguration::SetOrganizationName(const CAtlString& name)
{
    Organization->Name = name;
}

void CConfiguration::SetDefaultSource(const CAtlString& source)
{
    Gallery->DefaultSource = source;
}

void CConfiguration::SetIdentifier(const CAtlString& url)
{
    if (url.GetLength() > 6 && url.Left(7) == CAtlString(L"http://"))
    {
        Gallery->GUID = url.Mid(7);
        MetaData->Identifier = url.Mid(7);
    }
}

void CConfiguration::SetGalleryName(const CAtlString& name)
{
    Gallery->Name = name;
    // All earlier titles are dropped, and only the English one remains.
    MetaData->Titles.clear();
    MetaData->Titles[CAtlString(L"en")] = name;
}

void CConfiguration::SetCategories(const std::map<CAtlString, CAtlString>& shortIdToGuid)
{
    std::map<CAtlString, CConfigurationCategory> categories;
    for (const auto& pair : shortIdToGuid)
        categories[pair.first] = CConfigurationCategory{pair.first, pair.second};
    Gallery->Categories = categories;
}

void CConfiguration::SetStyleSheet(const CVeltraFilePath& file)
{
    Application->SetStyleSheet(file);
}

void CConfiguration::SetSplashScreen(const CVeltraFilePath& file)
{
    Application->SetSplashScreen(file);
}

void CConfiguration::SetAbout(const CVeltraFilePath& file)
{
    Application->SetAbout(file);
}

void CConfiguration::SetLicense(const CVeltraFilePath& file)
{
    Organization->SetLicense(file);
}

void CConfiguration::SetLogo(const CVeltraFilePath& file, bool showText, int textOffsetX, int textOffsetY)
{
    Organization->SetLogo(file);
    Application->ShowText = showText;
    Application->TextOffset_X = textOffsetX;
    Application->TextOffset_Y = textOffsetY;
}

bool CConfiguration::NamesGiveSafeFolders() const
{
    // Uses the same cleaning Load applies when it builds StoredFolder, so this check covers the
    // folder actually made.
    const CAtlString organization = CVeltraFilePath::RemoveIllegalCharacters(Organization->Name);
    const CAtlString gallery = CVeltraFilePath::RemoveIllegalCharacters(Gallery->Name);
    auto dots = [](const CAtlString& name) { return name == CAtlString(L".") || name == CAtlString(L".."); };
    // An empty organisation is allowed, since Load then omits it; the gallery name must still name
    // a folder.
    if (dots(organization) || gallery.IsEmpty() || dots(gallery))
        return false;
    const CAtlString& pathOverride = Application->PathOverride;
    return pathOverride.IsEmpty() || IsSafeRelativeName(pathOverride);
}

bool CConfiguration::Load(const CVeltraDirectoryPath& folder)
{
    // Set before any check so that GetFilePath and the relative-name adders work while the files
    // are read.
    SourceFolder = folder;
    Files->BaseFolder = folder;
    if (folder.IsEmpty() || !folder.Exists())
    {
        if (!folder.IsEmpty())
            Problem = folder.GetString() + L": no such folder";
        return false;
    }
    IsValid = ReadConfigurationXml(CVeltraFilePath(folder, L"configuration.xml"));
    const CVeltraFilePath metadata(folder, L"metadata.xml");
    // Metadata is read even after a failed configuration read. Problem keeps the first failure.
    const bool metadataRead = ReadMetadataXml(metadata);
    if (!metadataRead && Problem.IsEmpty())
        Problem =
            metadata.GetString() + (metadata.Exists() ? L": not a readable metadata file" : L": missing");
    IsValid = metadataRead && IsValid;
    // A name that would leave its folder makes the whole configuration
    // unusable, and no stored folder is derived from it.
    StoredFolder.Empty();
    if (NamesGiveSafeFolders())
    {
        StoredFolder = ConfigurationsFolder();
        if (!Organization->Name.IsEmpty())
            StoredFolder.Append(CVeltraFilePath::RemoveIllegalCharacters(Organization->Name));
        StoredFolder.Append(CVeltraFilePath::RemoveIllegalCharacters(Gallery->Name));
    }
    else
    {
        IsValid = false;
        if (Problem.IsEmpty())
            Problem = L"the organisation or gallery name cannot name a folder";
    }
    // The flag is set during reading when a relative name would leave BaseFolder.
    if (Files->HasUnsafeName)
    {
        IsValid = false;
        if (Problem.IsEmpty())
            Problem = L"the configuration names a file outside its folder";
    }
    if (!IsValid)
        return false;
    // The loaded callback runs only for a fully valid configuration.
    NotifyLoaded();
    return true;
}

} // namespace quorvane
