// Reads a collection's IMS manifest into its node tree: organizations,
// nested categories, items and the LOM record of every node. A flat state
// machine over the SAX events; structural errors (an item outside an
// organization, a file item outside a category, an unclosed metadata
// element, a missing identifier, an item naming no resource) fail with
// E_FAIL. After a failure the partly built tree stays in the collection for
// the caller to discard.
#pragma once

#include "gallery/model/GalleryManifest.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/xml/SaxParser.h"

#include <string>
#include <unordered_map>
#include <vector>

struct CGalleryActivity;
struct CGalleryFile;
struct CGalleryMetadata;
struct CGalleryOrganization;
struct GalleryLanguageStrings;

class VeltraSaxOpenXmlHandler : public VeltraSaxContentHandler
{
public:
    // The collection is filled, not owned; the observer may be null.
    VeltraSaxOpenXmlHandler(CGalleryManifest* manifest, IGalleryManifestOpenObserver* observer);
    ~VeltraSaxOpenXmlHandler() override;
    VeltraSaxOpenXmlHandler(const VeltraSaxOpenXmlHandler&) = delete;
    VeltraSaxOpenXmlHandler& operator=(const VeltraSaxOpenXmlHandler&) = delete;

    HRESULT StartElement(const VeltraSaxString* ns, const VeltraSaxString* localName,
                         const VeltraSaxString* qualifiedName, const VeltraSaxAttributes* attributes,
                         const VeltraSaxString* text, unsigned int position, unsigned int length) override;
    HRESULT EndElement(const VeltraSaxString* ns, const VeltraSaxString* localName,
                       const VeltraSaxString* qualifiedName, unsigned int position,
                       unsigned int length) override;

private:
    HRESULT startItem(const VeltraSaxAttributes* attributes);
    HRESULT startOrganization(const VeltraSaxAttributes* attributes);
    HRESULT startResource(const VeltraSaxAttributes* attributes);
    HRESULT openTemporaryTarget();
    HRESULT closeTemporaryTarget(HRESULT (CGalleryMetadata::*set)(const wchar_t*));
    HRESULT endItem();

    // Items whose resource is not read yet, by the identifier they name.
    std::unordered_map<std::wstring, std::vector<CGalleryFile*>> m_pendingByRef;
    size_t m_unresolved = 0;
    CAtlArray<CGalleryActivity*> m_enclosing;
    CGalleryFile* m_file = nullptr;
    CGalleryActivity* m_activity = nullptr;
    CGalleryOrganization* m_organization = nullptr;
    CGalleryManifest* m_manifest;
    CGalleryMetadata* m_record = nullptr;
    GalleryLanguageStrings* m_target = nullptr;
    GalleryLanguageStrings* m_temporary = nullptr; // owned; m_target when open
    CAtlString m_plainTitle;
    IGalleryManifestOpenObserver* m_observer;
    bool m_inGeneral = false;
    bool m_inIdentifier = false;
    bool m_inRequirement = false;
    bool m_inComposite = false;
    bool m_browserType = false;
    bool m_inType = false;
    bool m_inName = false;
    CAtlString m_requirementName;
};

// Parses the manifest file into the collection (whose tree should be empty).
HRESULT GalleryReadManifestXml(CGalleryManifest* manifest, const CVeltraFilePath& path,
                               IGalleryManifestOpenObserver* observer);
// The same over text held in memory.
HRESULT GalleryReadManifestXmlText(CGalleryManifest* manifest, const char* bytes, unsigned int length,
                                   IGalleryManifestOpenObserver* observer);
