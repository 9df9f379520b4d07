/*
 * Implements the product interface for one gallery. The catalogue entry gives its name, identifier
 * and base URL. The identifier leads through the lesson program's store to the installer record,
 * whose categories fill the installed half of m_categories; the fetched category list then fills
 * the latest half. ReadInstalledVersions needs m_guid from the entry, and the fetch only updates
 * categories already read. The update checks compare the two halves per category, and the update
 * action hands the gallery program to the starter.
 */
#include "update/core/GalleryVersion.h"

#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/core/VersionCompare.h"
#include "platform/files/FilePath.h"
#include "platform/services/HttpTransfer.h"

#include <QProcess>

#include "platform/xml/XmlHelpers.h"

#include <tinyxml.h>

namespace update
{

namespace
{
CAtlString Attribute(const TiXmlElement* element, const char* name)
{
    // A missing attribute and an empty one both give the empty string.
    const char* value = element->Attribute(name);
    return value ? CAtlString(value) : CAtlString();
}

bool Older(const CAtlString& a, const CAtlString& b)
{
    return CompareVersionTexts(a, b) < 0;
}
} // namespace

RegistryStore GalleryVersion::GalleryStore()
{
    return RegistryStore{CAtlString(L"Veltra Technologies"), CAtlString(L"Veltra Pagora")};
}

GalleryVersion::GalleryVersion(RegistryStore store, Starter start)
    : m_store(std::move(store)), m_start(std::move(start))
{
    // An empty starter is replaced here, so Update always has a function to call.
    if (!m_start)
        m_start = [](const QString& program, const QStringList& arguments)
        { return QProcess::startDetached(program, arguments); };
}

bool GalleryVersion::ReadCatalogueEntry(const TiXmlElement* element)
{
    if (!element)
        return false;
    m_name = Attribute(element, "Name");
    m_guid = Attribute(element, "GUID");
    m_defaultUrl = Attribute(element, "DefaultUrl");
    return !m_name.IsEmpty() && !m_guid.IsEmpty() && !m_defaultUrl.IsEmpty();
}

bool GalleryVersion::ReadInstalledVersions()
{
    // Cleared first so that a failed reread leaves no categories from an earlier read.
    m_categories.clear();
    if (m_guid.IsEmpty())
        return false;
    CGalleryRegistryEntry entry;
    // Refuses identifiers that would address another key ("/", "\", ".", "..").
    if (LoadGalleryRegistryEntry(m_store, entry, CGalleryExtensionInfo::DediVozadirExtensionType, m_guid) !=
            S_OK ||
        entry.AppPath.IsEmpty())
        return false;
    m_appPath = entry.AppPath;

    const CAtlString manifest = CVeltraFilePath(entry.ImsManifestXml).GetString();
    const int slash = manifest.ReverseFind(L'/');
    // Without a "/" the folder is empty, and the record path begins with "/Uninstall/".
    const CAtlString folder = slash < 0 ? CAtlString() : manifest.Left(slash);
    const CVeltraFilePath record(folder + L"/Uninstall/" + GetBaseXml() + L".xml");
    if (!record.Exists())
        return false;
    // Through the XML helper: it refuses nesting deep enough to exhaust the
    // stack, which a fetched file could carry.
    TiXmlDocument document;
    if (FAILED(LoadXmlFile(document, record)))
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return false;
    for (const TiXmlElement* category = root->FirstChildElement("category"); category;
         category = category->NextSiblingElement("category"))
    {
        const CAtlString id = Attribute(category, "id");
        // Categories without an id are skipped, and a repeated id keeps its last version. The
        // latest half stays empty until FetchLatestVersions fills it.
        if (id.IsEmpty())
            continue;
        m_categories[id] = std::make_pair(Attribute(category, "version"), CAtlString());
    }
    return !m_categories.empty();
}

bool GalleryVersion::FetchLatestVersions()
{
    m_hasLatest = false;
    if (!m_downloader)
        return false;
    CAtlString url = m_defaultUrl;
    while (!url.IsEmpty() && url[url.GetLength() - 1] == L'/')
        url.Truncate(url.GetLength() - 1);
    while (!url.IsEmpty() && url[url.GetLength() - 1] == L'\\')
        url.Truncate(url.GetLength() - 1);
    url += L"/gallery_categories.xml";

    const CVeltraFilePath file = m_downloader->DownloadAtMost(url, kMaximumFetchedXmlBytes);
    if (file.IsEmpty() || !file.Exists())
        return false;
    bool found = false;
    {
        // The document lives in its own block, so it is destroyed before the file is deleted.
        TiXmlDocument document;
        const TiXmlElement* root = SUCCEEDED(LoadXmlFile(document, file)) ? document.RootElement() : nullptr;
        const TiXmlElement* list = root ? root->FirstChildElement("categories") : nullptr;
        for (const TiXmlElement* category = list ? list->FirstChildElement("category") : nullptr; category;
             category = category->NextSiblingElement("category"))
        {
            // Only categories read as installed take a latest version. Ids that only the list
            // names are ignored, and installed ones it omits keep an empty latest text.
            const auto installed = m_categories.find(Attribute(category, "id"));
            if (installed == m_categories.end())
                continue;
            installed->second.second = Attribute(category, "version");
            found = true;
        }
    }
    // The downloaded file is removed whether or not it could be read.
    file.Delete();
    m_hasLatest = found;
    return found;
}

bool GalleryVersion::IsUpdateAvailable(unsigned int) const
{
    // The index is ignored: the gallery has one row, and any single category behind its latest
    // text makes that row updatable.
    for (const auto& category : m_categories)
    {
        // A category the current list did not name is never offered.
        if (!category.second.second.IsEmpty() && Older(category.second.first, category.second.second))
            return true;
    }
    return false;
}

bool GalleryVersion::CanUpdate(unsigned int) const
{
    // Needs both a successful fetch and a gallery program that still exists on disk.
    return m_hasLatest && !m_appPath.IsEmpty() && CVeltraFilePath(m_appPath).Exists();
}

bool GalleryVersion::Update(unsigned int)
{
    if (m_appPath.IsEmpty())
        return false;
    // Returns what the starter reports; by default, whether the detached process could be started.
    return m_start(QString(m_appPath), QStringList{QStringLiteral("-guid"), QString(m_guid)});
}

CAtlString GalleryVersion::GetInstalledVersion(unsigned int) const
{
    return Greatest(false);
}

CAtlString GalleryVersion::GetLatestVersion(unsigned int) const
{
    return Greatest(true);
}

// The greatest installed or latest text; the first in id order wins a tie.
CAtlString GalleryVersion::Greatest(bool latest) const
{
    // With no categories the result is empty. Texts 9.0 and 10.0 give 10.0, and on equal texts
    // Older is false, so the first one seen stays.
    CAtlString greatest;
    bool first = true;
    for (const auto& category : m_categories)
    {
        const CAtlString& text = latest ? category.second.second : category.second.first;
        if (first || Older(greatest, text))
            greatest = text;
        first = false;
    }
    return greatest;
}

} // namespace update
