/*
 * Reads page-package manifests with TinyXML, either from a file or from text in memory, through
 * one shared reader. ReadDocument looks at the children of the root's first "resources" element
 * and appends to the caller's lists without clearing them. Only children whose identifier is
 * "pages" or "attachments" are read, compared ignoring ASCII case; the others are skipped.
 */
#include "gallery/services/PackageResources.h"

#include "platform/xml/XmlHelpers.h"

#include <strings.h>
#include <tinyxml.h>

namespace
{

// Returns an empty string unless GetXmlAttributeString stores a value.
CAtlString Attribute(const TiXmlElement* element, const char* name)
{
    CAtlString value;
    GetXmlAttributeString(element, name, value);
    return value;
}

bool ReadDocument(TiXmlDocument& document, CAtlArray<CAtlString>& pages, CAtlArray<CAtlString>& references,
                  CAtlArray<CAtlString>& names)
{
    TiXmlElement* root = document.RootElement();
    if (!root)
        return false;
    TiXmlElement* resources = GetXmlFirstChildElement(root, "resources");
    if (!resources)
        return true;
    for (TiXmlElement* resource = resources->FirstChildElement(); resource;
         resource = resource->NextSiblingElement())
    {
        CAtlStringA identifier;
        GetXmlAttributeStringA(resource, "identifier", identifier);
        if (strcasecmp(identifier.GetString(), "pages") == 0)
        {
            for (TiXmlElement* file = resource->FirstChildElement(); file; file = file->NextSiblingElement())
                if (file->Attribute("href"))
                    pages.Add(Attribute(file, "href"));
        }
        else if (strcasecmp(identifier.GetString(), "attachments") == 0)
        {
            for (TiXmlElement* file = resource->FirstChildElement(); file; file = file->NextSiblingElement())
            {
                references.Add(Attribute(file, "href"));
                names.Add(Attribute(file, "veltrapagora:description"));
            }
        }
    }
    return true;
}

} // namespace

bool ReadPagePackageManifest(const CVeltraFilePath& manifestPath, CAtlArray<CAtlString>& pages,
                             CAtlArray<CAtlString>& attachmentReferences,
                             CAtlArray<CAtlString>& attachmentNames)
{
    TiXmlDocument document;
    // A load failure returns false before any list is touched.
    if (FAILED(LoadXmlFile(document, manifestPath)))
        return false;
    return ReadDocument(document, pages, attachmentReferences, attachmentNames);
}

bool ReadPagePackageManifestText(const char* text, CAtlArray<CAtlString>& pages,
                                 CAtlArray<CAtlString>& attachmentReferences,
                                 CAtlArray<CAtlString>& attachmentNames)
{
    TiXmlDocument document;
    if (!text || FAILED(ParseXmlText(document, text)))
        return false;
    return ReadDocument(document, pages, attachmentReferences, attachmentNames);
}
