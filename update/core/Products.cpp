/*
 * Loads a catalogue file into IProduct objects. The previous contents are cleared first and the
 * file is parsed through the XML helper. The root's Version and Url are then read, and every
 * "Product" child becomes a CProductVersions that searches shareFolder for its descriptions. After
 * that, every "Gallery" child becomes a GalleryVersion. Children whose ReadCatalogueEntry fails
 * are dropped.
 */
#include "update/core/Products.h"

#include "update/core/GalleryVersion.h"
#include "update/core/ProductVersions.h"

#include "platform/xml/XmlHelpers.h"

#include <tinyxml.h>

namespace update
{

const wchar_t* const Products::FileName = L"products.xml";

bool Products::Load(const CVeltraFilePath& file, const CVeltraDirectoryPath& shareFolder)
{
    m_version = CVersionString();
    m_url.Empty();
    // Reset before any check, so a missing or unreadable file leaves an empty catalogue.
    m_products.clear();
    if (!file.Exists())
        return false;

    // Through the XML helper: it refuses nesting deep enough to exhaust the
    // stack, which a fetched file could carry.
    TiXmlDocument document;
    if (FAILED(LoadXmlFile(document, file)))
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root)
        return false;
    const char* version = root->Attribute("Version");
    const char* url = root->Attribute("Url");
    // A missing Version attribute gives a version built from empty text.
    m_version = CVersionString(version ? CAtlString(version) : CAtlString());
    m_url = url ? CAtlString(url) : CAtlString();

    bool taken = false;
    for (const TiXmlElement* element = root->FirstChildElement("Product"); element;
         element = element->NextSiblingElement("Product"))
    {
        auto product = std::make_shared<CProductVersions>(shareFolder);
        if (product->ReadCatalogueEntry(element))
        {
            m_products.push_back(product);
            taken = true;
        }
    }
    // All galleries come after all products, whatever the document order: Gallery, Product,
    // Gallery yields the product first.
    for (const TiXmlElement* element = root->FirstChildElement("Gallery"); element;
         element = element->NextSiblingElement("Gallery"))
    {
        auto product = std::make_shared<GalleryVersion>();
        if (product->ReadCatalogueEntry(element))
        {
            m_products.push_back(product);
            taken = true;
        }
    }
    // True only when at least one Product or Gallery child was usable.
    m_loaded = taken;
    return taken;
}

} // namespace update
