// One product of the update tool's catalogue: one or more installed entries
// (one table row each), the latest version on offer and an update action.
// Used on the GUI thread only. Entry indexes run from 0 to
// GetVersionCount() - 1 and are not checked.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/services/SelfUpdate.h"

#include <memory>

class TiXmlElement;

namespace update
{

class IProduct
{
public:
    virtual ~IProduct() = default;

    // Reads the product's attributes; false when the entry is unusable.
    virtual bool ReadCatalogueEntry(const TiXmlElement* element) = 0;
    // True when at least one installed version was read.
    virtual bool ReadInstalledVersions() = 0;
    // Fetches the latest-version information through m_downloader; true
    // when it was obtained.
    virtual bool FetchLatestVersions() = 0;
    virtual CAtlString GetName() const = 0;
    virtual bool HasLatestVersion(unsigned int index) const = 0;
    virtual bool IsUpdateAvailable(unsigned int index) const = 0;
    // The entry's row shows its update button.
    virtual bool CanUpdate(unsigned int index) const = 0;
    virtual bool Update(unsigned int index) = 0;
    virtual unsigned int GetVersionCount() const = 0;
    virtual CAtlString GetInstalledVersion(unsigned int index) const = 0;
    virtual CAtlString GetLatestVersion(unsigned int index) const = 0;
    virtual void SetRow(unsigned int index, int row) = 0;
    virtual int GetRow(unsigned int index) const = 0;
    virtual CAtlString GetBaseXml() const = 0;
    virtual CAtlString GetLink() const = 0;

    std::shared_ptr<IDownloader> m_downloader;
};

} // namespace update
