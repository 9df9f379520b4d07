/*
 * Builds a package's imsmanifest XML in memory with a string writer, then replaces the manifest
 * file in one call. Every writer call is chained on one HRESULT, so the first failure skips all
 * later steps and the file is never written. The optional file-source attribute comes from a
 * process-wide string that SetPagePackageFileSource sets and every later WritePagePackageManifest
 * reads, both under one mutex.
 */
#include "gallery/view/PagePackageManifest.h"

#include "gallery/model/LomMetadata.h"
#include "platform/xml/FileOutput.h"
#include "platform/xml/XmlWriter.h"

#include <mutex>

const char kPagoraXmlNamespace[] = "http://gallery.veltra.invalid/2006-01/pagora";

namespace
{

// Guards g_fileSource, which writers on any thread read while the setter may replace it.
std::mutex g_sourceMutex;
CAtlStringA g_fileSource;

CAtlStringA FileSource()
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    // Returns a copy taken under the lock, so the caller keeps a stable value after the lock is
    // released.
    return g_fileSource;
}

// The path without the package folder and the "/" behind it.
CAtlStringA RelativePath(const CVeltraFilePath& path, int folderLength)
{
    const CAtlString text = path.GetString();
    // folderLength counts the folder's characters without its trailing slash, and the extra 1
    // drops that slash. For example, folder "/tmp/pkg" (8) and path "/tmp/pkg/images/a.png" (21)
    // keep the last 12 characters, "images/a.png". A count of zero or less gives an empty href.
    const int keep = text.GetLength() - folderLength - 1;
    return CAtlStringToUTF8(keep > 0 ? text.Right(keep) : CAtlString());
}

HRESULT WriteFiles(IVeltraXMLWriter* w, const char* identifier, const CAtlArray<CVeltraFilePath>& paths,
                   int folderLength)
{
    // An empty list still writes an empty resource element carrying the identifier.
    HRESULT hr = w->StartElement("resource");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("identifier", identifier);
    for (size_t i = 0; SUCCEEDED(hr) && i < paths.GetCount(); ++i)
    {
        hr = w->StartElement("file");
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("href", RelativePath(paths[i], folderLength).GetString());
        if (SUCCEEDED(hr))
            hr = w->EndElement("file");
    }
    // The resource is closed only when every file succeeded; otherwise the first failure is
    // returned and the caller stops.
    return SUCCEEDED(hr) ? w->EndElement("resource") : hr;
}

} // namespace

void SetPagePackageFileSource(const CAtlStringA& source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_fileSource = source;
}

bool WritePagePackageManifest(const CVeltraFilePath& manifest, const CAtlArray<CVeltraFilePath>& pages,
                              const CAtlArray<CVeltraFilePath>& images,
                              const CAtlArray<CVeltraFilePath>& sounds,
                              const CAtlArray<CAtlString>& attachmentReferences,
                              const CAtlArray<CAtlString>& attachmentNames,
                              const CAtlArray<CVeltraFilePath>& flash,
                              const CAtlArray<CVeltraFilePath>& videos,
                              const CAtlArray<CVeltraFilePath>& annotationMetadata)
{
    // Every attachment reference needs a name of the same index; surplus names are ignored.
    if (pages.IsEmpty() || attachmentNames.GetCount() < attachmentReferences.GetCount())
        return false;
    const CAtlString first = pages[0].GetString();
    const int slash = first.ReverseFind(L'/');
    // The last slash's index equals the length of the first page's folder text, and every relative
    // href below is cut against it; without a slash the length is 0.
    const int folderLength = slash < 0 ? 0 : slash;

    CComPtr<IVeltraXMLWriter> writer;
    if (FAILED(CreateXmlStringWriter(&writer)))
        return false;
    IVeltraXMLWriter* w = writer;
    HRESULT hr = w->WriteXmlDeclaration();
    if (SUCCEEDED(hr))
        hr = w->StartElement("manifest");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("identifier", "id1");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("version", "2006-01");
    // Read once per manifest; an empty source leaves the attribute out.
    const CAtlStringA source = FileSource();
    if (SUCCEEDED(hr) && !source.IsEmpty())
        hr = w->WriteAttribute("veltrapagora:filesource", source.GetString());
    const char* const namespaces[][2] = {{"xmlns", kImsCpXmlNamespace},
                                         {"xmlns:adlcp", kAdlcpXmlNamespace},
                                         {"xmlns:veltrapagora", kPagoraXmlNamespace},
                                         {"xmlns:veltragallery", kGalleryXmlNamespace}};
    // The default namespace and three prefixes are declared on the root before any child element
    // is started.
    for (const auto& a : namespaces)
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute(a[0], a[1]);

    if (SUCCEEDED(hr))
        hr = w->StartElement("metadata");
    if (SUCCEEDED(hr))
        hr = WriteXmlRawTextElement(w, "schema", "ADL SCORM");
    if (SUCCEEDED(hr))
        hr = WriteXmlRawTextElement(w, "schemaversion", "CAM 1.3");
    if (SUCCEEDED(hr))
        hr = WriteXmlRawTextElement(w, "adlcp:location", "metadata.xml");
    if (SUCCEEDED(hr))
        hr = w->EndElement("metadata");
    if (SUCCEEDED(hr))
        hr = w->StartElement("organizations");
    if (SUCCEEDED(hr))
        hr = w->EndElement("organizations");
    if (SUCCEEDED(hr))
        hr = w->StartElement("resources");

    // The pages resource names its first page and kind.
    if (SUCCEEDED(hr))
        hr = w->StartElement("resource");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("identifier", "pages");
    // The pages resource names its first page as href, and the loop below lists all pages again as
    // files, the first one included.
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("href", RelativePath(pages[0], folderLength).GetString());
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("type", "webcontent");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("adlcp:scormType", "asset");
    for (size_t i = 0; SUCCEEDED(hr) && i < pages.GetCount(); ++i)
    {
        hr = w->StartElement("file");
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("href", RelativePath(pages[i], folderLength).GetString());
        if (SUCCEEDED(hr))
            hr = w->EndElement("file");
    }
    if (SUCCEEDED(hr))
        hr = w->EndElement("resource");

    if (SUCCEEDED(hr))
        hr = WriteFiles(w, "images", images, folderLength);
    if (SUCCEEDED(hr))
        hr = WriteFiles(w, "sounds", sounds, folderLength);
    if (SUCCEEDED(hr))
        hr = w->StartElement("resource");
    if (SUCCEEDED(hr))
        hr = w->WriteAttribute("identifier", "attachments");
    // Attachment hrefs are written as given, not made relative to the page folder.
    for (size_t i = 0; SUCCEEDED(hr) && i < attachmentReferences.GetCount(); ++i)
    {
        hr = w->StartElement("file");
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("href", attachmentReferences[i].GetString());
        if (SUCCEEDED(hr))
            hr = w->WriteAttribute("veltrapagora:description", attachmentNames[i].GetString());
        if (SUCCEEDED(hr))
            hr = w->EndElement("file");
    }
    if (SUCCEEDED(hr))
        hr = w->EndElement("resource");
    // Resources follow a fixed order: pages, images, sounds, attachments, flash, videos,
    // annotation metadata.
    if (SUCCEEDED(hr))
        hr = WriteFiles(w, "flash", flash, folderLength);
    if (SUCCEEDED(hr))
        hr = WriteFiles(w, "videos", videos, folderLength);
    if (SUCCEEDED(hr))
        hr = WriteFiles(w, "annotationmetadata", annotationMetadata, folderLength);
    if (SUCCEEDED(hr))
        hr = w->EndElement("resources");
    if (SUCCEEDED(hr))
        hr = w->EndElement("manifest");
    if (FAILED(hr))
        return false;
    const CAtlStringA text = w->GetXml();
    // Only now, after every element succeeded, is the file written, with the text's byte length.
    return ReplaceFileOutsideGallery(manifest, text.GetString(), static_cast<size_t>(text.GetLength()));
}
