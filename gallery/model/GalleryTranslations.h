// Translations files (i18n.xml): the titles and keywords of one language for
// the categories and items of one or more collections, keyed by identifier,
// shipped apart from the collections and merged into them.
#pragma once

#include "gallery/model/GalleryManifest.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/xml/SaxParser.h"

#include <memory>
#include <vector>

class CGalleryI18N : public VeltraSaxContentHandler
{
public:
    struct ItemMetadata
    {
        CAtlString id;
        CAtlString title;
        std::vector<CAtlString> keywords;
    };
    struct ManifestMetadata
    {
        CAtlString id;
        CAtlString languageStringVersion;
        std::vector<std::shared_ptr<ItemMetadata>> items;
    };

    void SetLanguage(const CAtlString& language) { m_language = language; }
    const CAtlString& GetLanguage() const { return m_language; }
    const std::vector<std::shared_ptr<ManifestMetadata>>& GetManifests() const { return m_manifests; }

    // A .xml file, or the "i18n.xml" entry of a .zip package; E_FAIL for
    // any other extension or a package without that entry.
    HRESULT Load(const CAtlString& path);
    // Writes a .xml file, replaced atomically, or the entry "i18n.xml" of a
    // .zip package (added to an existing one, else a new one). E_FAIL for
    // any other extension or a failed write.
    HRESULT Save(const CAtlString& path) const;
    // Gathers the texts of the object's language from a collection.
    HRESULT AddManifest(const CGalleryManifest* manifest);
    // Merges the entry of the collection's identifier: S_FALSE when none.
    HRESULT ApplyToManifest(CGalleryManifest* manifest) const;

    HRESULT StartElement(const VeltraSaxString* ns, const VeltraSaxString* localName,
                         const VeltraSaxString* qualifiedName, const VeltraSaxAttributes* attributes,
                         const VeltraSaxString* text, unsigned int position, unsigned int length) override;

private:
    std::vector<std::shared_ptr<ManifestMetadata>> m_manifests;
    std::shared_ptr<ItemMetadata> m_item;
    std::shared_ptr<ManifestMetadata> m_manifest;
    CAtlString m_language;
};
