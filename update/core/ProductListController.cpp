/*
 * Picks the catalogue, refreshes it from the published copy and runs each check step over its
 * products. UpdateCatalogue needs the loaded catalogue that LoadProducts sets; the product steps
 * then work on whichever catalogue is current. IsUpdateAvailable and GetCheckFailure report the
 * outcome. The products list is replaced whole by each catalogue that is loaded or fetched, and
 * the downloader is lent to every product before its fetch. The workflow notes the downloader's
 * reason for a failed transfer, and NoteCheckFailure turns the first such reason, or a fallback
 * text, into the check's failure.
 */
#include "update/core/ProductListController.h"

#include "platform/files/OutsideFile.h"
#include "platform/services/HttpTransfer.h"
#include "platform/xml/FileOutput.h"
#include "update/core/ProductVersions.h"

#include <QByteArray>
#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

namespace update
{

CProductListController::CProductListController(CVeltraDirectoryPath shareFolder)
    : m_shareFolder(std::move(shareFolder))
{
}

// Asked when needed: the controller may be built before the application
// object knows the program's folder.
CVeltraDirectoryPath CProductListController::ShareFolder() const
{
    return m_shareFolder.IsEmpty() ? UpdateShareFolder() : m_shareFolder;
}

CVeltraFilePath CProductListController::GetSharedCataloguePath() const
{
    return CVeltraFilePath(ShareFolder(), Products::FileName);
}

CVeltraFilePath CProductListController::GetUserCataloguePath() const
{
    const QByteArray home = qgetenv("HOME");
    if (home.isEmpty())
        return CVeltraFilePath();
    CVeltraDirectoryPath folder(CAtlString(QString::fromUtf8(home)));
    folder.Append(L".Veltra Technologies Inc/Product Update");
    return CVeltraFilePath(folder, Products::FileName);
}

std::shared_ptr<Products> CProductListController::LoadNewestCatalogue() const
{
    auto user = std::make_shared<Products>();
    const CVeltraFilePath userPath = GetUserCataloguePath();
    if (!userPath.IsEmpty())
        user->Load(userPath, ShareFolder());
    auto shared = std::make_shared<Products>();
    shared->Load(GetSharedCataloguePath(), ShareFolder());
    // On equal versions the user's catalogue is used; the shared one wins only when it is strictly
    // newer.
    return user->m_version < shared->m_version ? shared : user;
}

bool CProductListController::LoadProducts()
{
    m_checkFailure.Empty();
    // After this m_products is never null, even when neither file could be loaded.
    m_products = LoadNewestCatalogue();
    return m_products->m_loaded;
}

namespace
{
bool StoreCopy(const CVeltraFilePath& from, const CVeltraFilePath& to)
{
    if (to.IsEmpty())
        return false;
    // The fetched catalogue is a download: read through the one opener.
    const COutsideFile file = COutsideFile::Open(from.GetStringA().GetString());
    // Writes the target as a whole replacement from the opened descriptor. An empty target or a
    // file that does not open gives false.
    return file.IsOpen() && ReplaceFileOutsideGalleryFromFile(to, file.Fd(), CCheckedFile(file.Status()));
}
} // namespace

bool CProductListController::UpdateCatalogue()
{
    if (!m_downloader || !m_products || !m_products->m_loaded || m_products->m_url.IsEmpty())
        return false;
    // Cleared before the fetch, so a reason noted after it belongs to this transfer only.
    m_transferFailure.Empty();
    const CVeltraFilePath fetched = m_downloader->DownloadAtMost(m_products->m_url, kMaximumFetchedXmlBytes);
    if (fetched.IsEmpty() || !fetched.Exists())
    {
        NoteCheckFailure(CAtlString(QCoreApplication::translate("update::CProductListController",
                                                                "the catalogue %1 could not be fetched")
                                        .arg(QString(m_products->m_url))));
        return false;
    }
    auto published = std::make_shared<Products>();
    if (!published->Load(fetched, ShareFolder()))
    {
        fetched.Delete();
        // The transfer itself succeeded, so any noted reason is dropped and the read failure is
        // reported instead.
        m_transferFailure.Empty();
        NoteCheckFailure(CAtlString(QCoreApplication::translate("update::CProductListController",
                                                                "the catalogue %1 could not be read")
                                        .arg(QString(m_products->m_url))));
        return false;
    }
    // Stored only when strictly newer. If the shared folder cannot take it, the user's folder is
    // created and tried, and a failure there is ignored.
    if (published->m_version > m_products->m_version && !StoreCopy(fetched, GetSharedCataloguePath()))
    {
        const CVeltraFilePath user = GetUserCataloguePath();
        if (!user.IsEmpty())
        {
            user.GetDirectory().Create();
            StoreCopy(fetched, user);
        }
    }
    // The fetched catalogue is used even when it is not newer than the stored one.
    m_products = published;
    fetched.Delete();
    return true;
}

bool CProductListController::ReadInstalledVersions()
{
    bool any = false;
    for (const auto& product : GetProducts())
        any = product->ReadInstalledVersions() || any;
    return any;
}

bool CProductListController::FetchLatestVersions()
{
    bool any = false;
    if (m_downloader)
    {
        for (const auto& product : GetProducts())
        {
            product->m_downloader = m_downloader;
            // Cleared for each product, so a reason left by an earlier product's transfer is not
            // blamed on this one.
            m_transferFailure.Empty();
            const bool fetched = product->FetchLatestVersions();
            any = fetched || any;
            // A product with nothing installed has nothing to compare.
            if (!fetched && product->GetVersionCount() > 0)
                NoteCheckFailure(
                    CAtlString(QCoreApplication::translate("update::CProductListController",
                                                           "the latest version of %1 could not be read")
                                   .arg(QString(product->GetName()))));
        }
    }
    // Without a downloader nothing is fetched, and the check counts as not done.
    m_checked = any;
    return any;
}

void CProductListController::NoteCheckFailure(const CAtlString& fallback)
{
    if (m_checkFailure.IsEmpty())
        m_checkFailure = m_transferFailure.IsEmpty() ? fallback : m_transferFailure;
    // The noted transfer reason is dropped either way, so it cannot be reused for a later failure.
    m_transferFailure.Empty();
}

bool CProductListController::IsUpdateAvailable() const
{
    for (const auto& product : GetProducts())
        for (unsigned int i = 0; i < product->GetVersionCount(); ++i)
            if (product->IsUpdateAvailable(i))
                return true;
    return false;
}

std::vector<std::shared_ptr<IProduct>> CProductListController::GetProducts() const
{
    // Returns a copy of the list, which is empty before any catalogue is loaded.
    return m_products ? m_products->m_products : std::vector<std::shared_ptr<IProduct>>();
}

} // namespace update
