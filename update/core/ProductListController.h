// The catalogue in use and the check steps over all its products. The
// catalogue is the newer of the shared one (<share>/products.xml) and the
// user's ($HOME/.Veltra Technologies Inc/Product Update/products.xml); a
// newer published catalogue is fetched from the catalogue's "Url", used and
// stored (atomically) in the shared folder, else in the user's. Used on the
// GUI thread only; shows nothing.
#pragma once

#include "platform/files/FilePath.h"
#include "update/core/Products.h"

#include <memory>
#include <vector>

namespace update
{

class CProductListController
{
public:
    // shareFolder holds the installed descriptions and the shared catalogue
    // (empty: <program folder>/../share, asked when needed).
    explicit CProductListController(CVeltraDirectoryPath shareFolder = CVeltraDirectoryPath());
    virtual ~CProductListController() = default;

    void SetDownloader(std::shared_ptr<IDownloader> downloader) { m_downloader = std::move(downloader); }
    // Uses the newer stored catalogue; its loaded flag.
    bool LoadProducts();
    std::shared_ptr<Products> LoadNewestCatalogue() const;
    // Fetches the published catalogue and uses it; stores it when newer.
    // True when one was fetched and read.
    bool UpdateCatalogue();
    bool ReadInstalledVersions();
    bool FetchLatestVersions();
    bool IsChecked() const { return m_checked; }
    // Why the last check fell short: the catalogue or a product's latest
    // version could not be fetched or read (the first such reason); empty
    // when everything the check asked for came back. Cleared by
    // LoadProducts.
    const CAtlString& GetCheckFailure() const { return m_checkFailure; }
    // The downloader's reason for its last failed transfer (the workflow
    // hands it in); the check names it when that transfer was its own.
    void NoteTransferFailure(const CAtlString& why) { m_transferFailure = why; }
    bool IsUpdateAvailable() const;
    std::vector<std::shared_ptr<IProduct>> GetProducts() const;

    // The folder of the installed descriptions and the shared catalogue.
    CVeltraDirectoryPath GetShareFolder() const { return ShareFolder(); }
    CVeltraFilePath GetSharedCataloguePath() const;
    // Empty when HOME is unset or empty.
    CVeltraFilePath GetUserCataloguePath() const;

private:
    CVeltraDirectoryPath ShareFolder() const;
    // Keeps the first reason of a check: the reason of the transfer that
    // just failed when one was noted, else the fallback.
    void NoteCheckFailure(const CAtlString& fallback);

    std::shared_ptr<Products> m_products;
    std::shared_ptr<IDownloader> m_downloader;
    bool m_checked = false;
    CAtlString m_checkFailure;
    CAtlString m_transferFailure;
    CVeltraDirectoryPath m_shareFolder;
};

} // namespace update
