// One catalogue file ("products.xml") read into products: every usable
// "Product" child of the root in document order, then every usable
// "Gallery" child. The root's "Version" and "Url" say which catalogue is
// newer and where the newest is published.
#pragma once

#include "platform/files/FilePath.h"
#include "platform/services/Version.h"
#include "update/core/Product.h"

#include <vector>

namespace update
{

class Products
{
public:
    virtual ~Products() = default;

    // Empties the catalogue and reads the file; true when at least one
    // product was taken (also stored in m_loaded once the file parsed).
    // Ordinary products look for their descriptions in shareFolder.
    bool Load(const CVeltraFilePath& file, const CVeltraDirectoryPath& shareFolder);

    std::vector<std::shared_ptr<IProduct>> m_products;
    CVersionString m_version;
    CAtlString m_url;
    bool m_loaded = false;

    static const wchar_t* const FileName;
};

} // namespace update
