/*
 * Reads one ordinary product's catalogue entry, finds its installed description files in the share
 * folder, loads each into a CProductVersion and answers the list's per-row questions by index into
 * m_versions. ReadCatalogueEntry must run first, because FindDescriptionFiles matches on the
 * stored base name. ReadInstalledVersions rebuilds m_files, m_versions and m_current together.
 * FetchLatestVersions then fetches a remote description for m_current alone, through the product's
 * downloader.
 */
#include "update/core/ProductVersions.h"

#include "platform/core/ErrorText.h"
#include "platform/services/HttpTransfer.h"

#include <QCoreApplication>

#include <cwctype>
#include <tinyxml.h>

namespace update
{

// Drops the last component of the program folder and appends "share", so a program in /opt/x/bin
// gets /opt/x/share.
CVeltraDirectoryPath UpdateShareFolder()
{
    const CAtlString binFolder(QCoreApplication::applicationDirPath());
    CVeltraDirectoryPath folder(binFolder);
    folder.RemoveLastComponent();
    folder.Append(L"share");
    return folder;
}

CAtlString CProductVersion::DownloadRemote()
{
    // An entry that was never handed a downloader returns empty text rather than fetching.
    if (!m_downloader)
        return CAtlString();
    // URL and file name are joined with no separator added, and the fetched body is bounded by
    // kMaximumFetchedXmlBytes.
    return m_downloader->DownloadAtMost(m_strRemoteFileUrl + m_strRemoteFile, kMaximumFetchedXmlBytes)
        .GetString();
}

namespace
{
CAtlString Attribute(const TiXmlElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    // TinyXML returns null for an absent attribute; that becomes empty text.
    return value ? CAtlString(value) : CAtlString();
}
} // namespace

namespace
{
// The text as a shell pattern that matches only itself.
CAtlString LiteralPattern(const CAtlString& text)
{
    CAtlString pattern;
    for (int i = 0; i < text.GetLength(); ++i)
    {
        const wchar_t c = text[i];
        // Each wildcard character and the escape character itself get a backslash, so "Suit?"
        // becomes "Suit\?".
        if (c == L'*' || c == L'?' || c == L'[' || c == L'\\')
            pattern += L'\\';
        pattern += c;
    }
    return pattern;
}
} // namespace

bool CProductVersions::ReadCatalogueEntry(const TiXmlElement* element)
{
    if (!element)
        return false;
    m_name = Attribute(element, "Name");
    m_baseXml = Attribute(element, "BaseXml");
    m_defaultUrl = Attribute(element, "DefaultUrl");
    // Name and BaseXml are required and DefaultUrl is optional. All three members are overwritten
    // even when false is returned.
    return !m_name.IsEmpty() && !m_baseXml.IsEmpty();
}

void CProductVersions::FindDescriptionFiles()
{
    // Cleared first, so repeated calls do not accumulate files.
    m_files.RemoveAll();
    const CAtlString base = GetBaseXml();
    CAtlArray<CVeltraFilePath> found;
    // The catalogue's name is matched as it is written: "Suit?" is no pattern.
    m_shareFolder.FindFiles(LiteralPattern(base) + L"*.xml", found);
    for (size_t i = 0; i < found.GetCount(); ++i)
    {
        const CAtlString title = found[i].GetFileTitle();
        // The prefix is checked again on the title with an exact, case-sensitive comparison.
        if (title.GetLength() < base.GetLength() || title.Left(base.GetLength()) != base)
            continue;
        // With base "A", the titles "A" and "A2" are kept and "AB" is dropped, because the
        // character after the base must be a digit.
        if (title.GetLength() > base.GetLength() && !std::iswdigit(title[base.GetLength()]))
            continue;
        m_files.Add(found[i]);
    }
}

bool CProductVersions::ReadInstalledVersions()
{
    FindDescriptionFiles();
    // m_current points into an entry of m_versions, so it is reset before that vector is cleared.
    m_current = nullptr;
    m_versions.clear();
    bool result = false;
    for (size_t i = 0; i < m_files.GetCount(); ++i)
    {
        auto entry = std::make_shared<CProductVersion>();
        entry->m_localXmlPath = m_files[i].GetString();
        // A description that does not load is skipped without ending the loop.
        if (!entry->Load())
            continue;
        bool duplicate = false;
        for (const auto& kept : m_versions)
            duplicate = duplicate || kept->m_installedVersion == entry->m_installedVersion;
        if (duplicate)
            continue;
        m_versions.push_back(entry);
        // Keeps the highest installed version as current. Because of the duplicate check, two
        // entries never tie.
        if (!m_current || m_current->m_installedVersion < entry->m_installedVersion)
            m_current = entry.get();
        result = true;
    }
    return result;
}

bool CProductVersions::FetchLatestVersions()
{
    // Nothing is fetched until ReadInstalledVersions has found a version.
    if (!m_current)
        return false;
    // Only the current entry receives the raw downloader, so every other entry's DownloadRemote
    // yields empty text.
    m_current->m_downloader = m_downloader.get();
    return m_current->LoadDownloaded();
}

bool CProductVersions::HasLatestVersion(unsigned int index) const
{
    return m_versions[index]->m_bRemoteLoaded;
}

bool CProductVersions::IsUpdateAvailable(unsigned int index) const
{
    return m_versions[index]->IsNewerVersionAvailable();
}

bool CProductVersions::CanUpdate(unsigned int index) const
{
    // Only the row of the current, newest entry can update.
    return m_current && m_versions[index].get() == m_current;
}

CAtlString CProductVersions::GetInstalledVersion(unsigned int index) const
{
    return m_versions[index]->m_installedVersion.GetString();
}

CAtlString CProductVersions::GetLatestVersion(unsigned int index) const
{
    return m_versions[index]->m_offeredVersion.GetString();
}

CAtlString CProductVersions::GetLink() const
{
    if (m_current && !m_current->m_strWebPage.IsEmpty())
        return m_current->m_strWebPage;
    return m_defaultUrl;
}

bool CProductVersions::Update(unsigned int index)
{
    // Uses the row's own web page when it has one, else the catalogue's DefaultUrl.
    CAtlString address = m_versions[index]->m_strWebPage;
    if (address.IsEmpty())
        address = m_defaultUrl;
    // The wait cursor around this call is the window's (no Gui here).
    const bool opened = OpenUpdateWebPage(address);
    // On failure a warning box shows the address so the user can open it by hand.
    if (!opened)
    {
        const CAtlString text =
            CAtlString(QCoreApplication::translate(
                "QObject",
                "Could not open a Web browser. Please open a Web browser manually and go to: \n")) +
            address;
        const CAtlString caption(QCoreApplication::translate("QObject", "Veltra Product Update"));
        MessageBoxWithCaption(text, caption, MB_OK | MB_ICONWARNING);
    }
    return false;
}

} // namespace update
