// The ordinary product: its installed update descriptions are the files
// <BaseXml>*.xml of the shared folder whose title is the base name, or the
// base name followed by a digit and anything. Each description that reads
// is one entry; the newest is the current one, the only one whose remote
// description is fetched and whose row can update. The update action opens
// the description's web page (else the catalogue's DefaultUrl) in a browser.
#pragma once

#include "platform/files/FilePath.h"
#include "platform/services/Version.h"
#include "update/core/Product.h"

#include <vector>

namespace update
{

// One installed description and the remote one fetched for it.
class CProductVersion : public CUpdateXmlReader
{
public:
    CAtlString GetLocalPath() const override { return m_localXmlPath; }
    // Fetches <RemoteVersionFileURL><RemoteVersionFile> through m_downloader.
    CAtlString DownloadRemote() override;

    int m_row = 0;
    IDownloader* m_downloader = nullptr;
    CAtlString m_localXmlPath;
};

class CProductVersions : public IProduct
{
public:
    // shareFolder holds the installed descriptions.
    explicit CProductVersions(const CVeltraDirectoryPath& shareFolder) : m_shareFolder(shareFolder) {}

    bool ReadCatalogueEntry(const TiXmlElement* element) override;
    bool ReadInstalledVersions() override;
    bool FetchLatestVersions() override;
    CAtlString GetName() const override { return m_name; }
    bool HasLatestVersion(unsigned int index) const override;
    bool IsUpdateAvailable(unsigned int index) const override;
    bool CanUpdate(unsigned int index) const override;
    // Opens the page; always false.
    bool Update(unsigned int index) override;
    unsigned int GetVersionCount() const override { return static_cast<unsigned int>(m_versions.size()); }
    CAtlString GetInstalledVersion(unsigned int index) const override;
    CAtlString GetLatestVersion(unsigned int index) const override;
    void SetRow(unsigned int index, int row) override { m_versions[index]->m_row = row; }
    int GetRow(unsigned int index) const override { return m_versions[index]->m_row; }
    CAtlString GetBaseXml() const override { return m_baseXml; }
    CAtlString GetLink() const override;

    void FindDescriptionFiles();

    CAtlArray<CVeltraFilePath> m_files;
    std::vector<std::shared_ptr<CProductVersion>> m_versions;
    CProductVersion* m_current = nullptr;
    CAtlString m_name;
    CAtlString m_baseXml;
    CAtlString m_defaultUrl;

private:
    CVeltraDirectoryPath m_shareFolder;
};

// The shared folder of the installed tree: <program folder>/../share.
CVeltraDirectoryPath UpdateShareFolder();

} // namespace update
