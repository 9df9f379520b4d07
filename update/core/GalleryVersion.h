// The gallery content product: one row for the installed gallery named by
// its identifier. The installed categories come from the installer's record
// "Uninstall/updateinfo.xml" beside the gallery's manifest (found through
// the gallery's "DediVozadir" entry in the lesson program's store); their
// current versions from "<DefaultUrl>/gallery_categories.xml". Versions are
// compared as version texts (9.0 is older than 10.0). The update action
// starts the gallery program with "-guid" and the identifier.
#pragma once

#include "platform/files/Registry.h"
#include "update/core/Product.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>

namespace update
{

class GalleryVersion : public IProduct
{
public:
    using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

    // The store that holds the gallery's entry, and how its program is
    // started (default: detached).
    explicit GalleryVersion(RegistryStore store = GalleryStore(), Starter start = Starter());

    bool ReadCatalogueEntry(const TiXmlElement* element) override;
    bool ReadInstalledVersions() override;
    bool FetchLatestVersions() override;
    CAtlString GetName() const override { return m_name; }
    bool HasLatestVersion(unsigned int) const override { return m_hasLatest; }
    bool IsUpdateAvailable(unsigned int index) const override;
    bool CanUpdate(unsigned int index) const override;
    bool Update(unsigned int index) override;
    unsigned int GetVersionCount() const override { return m_categories.empty() ? 0u : 1u; }
    CAtlString GetInstalledVersion(unsigned int index) const override;
    CAtlString GetLatestVersion(unsigned int index) const override;
    void SetRow(unsigned int, int row) override { m_row = row; }
    int GetRow(unsigned int) const override { return m_row; }
    CAtlString GetBaseXml() const override { return CAtlString(L"updateinfo"); }
    CAtlString GetLink() const override { return m_guid; }

    // The lesson program's settings, where the gallery registers itself.
    static RegistryStore GalleryStore();

    bool m_hasLatest = false;
    CAtlString m_name;
    CAtlString m_guid;
    CAtlString m_defaultUrl;
    int m_row = 0;
    // Category id -> (installed version text, latest version text).
    std::map<CAtlString, std::pair<CAtlString, CAtlString>> m_categories;
    CAtlString m_appPath;

private:
    CAtlString Greatest(bool latest) const;

    RegistryStore m_store;
    Starter m_start;
};

} // namespace update
