/*
 * Builds zipped gallery item packages, either from one page object or from a ready template page.
 * Each build makes a WorkingFolder under the system temp directory and writes page0.svg,
 * preview.png, the collected media, imsmanifest.xml and metadata.xml into it; Finish then zips the
 * folder to the target, and the folder's destructor deletes it on every return path. Object
 * metadata is either a fresh record or the object's own metadata file copied in and patched so
 * that its lom:format holds the composed MIME type. A process-wide hook can inspect or veto the
 * folder just before zipping.
 */
#include "gallery/view/ItemPackageBuilder.h"

#include "drawing/VDImage.h"
#include "drawing/VDImageCodec.h"
#include "gallery/view/ItemMetadataWriter.h"
#include "gallery/view/PackageItemKind.h"
#include "gallery/view/PackageResources.h"
#include "gallery/view/PagePackageManifest.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageWriter.h"
#include "platform/archive/ZipHelpers.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <tinyxml.h>

#include <cstdio>
#include <memory>
#include <string>

// Empty description and keywords reach the writer, so the record gets the placeholder description
// and one placeholder keyword.
HRESULT WriteItemMetadataFile(const CVeltraFilePath& path, const CAtlString& format, const CAtlString& title)
{
    const CAtlArray<CAtlString> keywords;
    return WriteItemMetadataXmlFile(path, format, title, CAtlString(), CAtlString(L"1.0"), keywords);
}

// The document is returned even when the writer cannot be created or parsing fails, so callers
// always get a non-null, possibly empty document; the write result is ignored.
std::shared_ptr<TiXmlDocument> CreateLessonMetadataDocument()
{
    auto document = std::make_shared<TiXmlDocument>();
    CComPtr<IVeltraXMLWriter> writer;
    if (FAILED(CreateXmlStringWriter(&writer)))
        return document;
    const CAtlArray<CAtlString> keywords;
    WriteItemMetadataXml(writer, CAtlString(L"application/x-veltrasoft-pagora"), CAtlString(), CAtlString(),
                         CAtlString(L"1.0"), keywords);
    const CAtlStringA text = writer->GetXml();
    ParseXmlText(*document, text.GetString());
    return document;
}

const wchar_t kTemplatePageMimeType[] =
    L"application/x-veltrasoft-galleryitem;x-original-type=image/xml+svg;x-veltrasoft-pagora-page=template";

namespace
{

// The title given to records written here, which have no title of their own.
const wchar_t kNilTitle[] = L"\xFEFF";
// An item's metadata record; far larger is no record.
constexpr size_t kMaxMetadataBytes = size_t(16) << 20;

// A plain process-wide pointer with no lock; it is read once per build in Finish.
HRESULT (*g_buildHook)(const CVeltraDirectoryPath&) = nullptr;

// A new private working folder, removed with everything in it when the
// build ends, however it ends.
class WorkingFolder
{
public:
    // The path is empty when the subdirectory cannot be made; every builder checks
    // Path().IsEmpty() before writing.
    WorkingFolder()
        : m_folder(CVeltraDirectoryPath::GetSystemTempDirectory().MakeUniqueSubdirectory(
              CAtlString(L"veltragallery")))
    {
    }
    // The empty check keeps a failed creation from deleting anything.
    ~WorkingFolder()
    {
        if (!m_folder.IsEmpty())
            m_folder.DeleteTree();
    }
    // Copying is deleted so that exactly one object deletes the tree.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    const CVeltraDirectoryPath& Path() const { return m_folder; }
    CVeltraFilePath File(const wchar_t* name) const { return CVeltraFilePath(m_folder, CAtlString(name)); }

private:
    CVeltraDirectoryPath m_folder;
};

struct PackageLists
{
    CAtlArray<CVeltraFilePath> pages, images, sounds, flash, videos, attachments, annotationMetadata;
};

HRESULT WriteManifest(const WorkingFolder& folder, const PackageLists& lists)
{
    CAtlArray<CAtlString> references, names;
    for (size_t i = 0; i < lists.attachments.GetCount(); ++i)
    {
        const CAtlString name = lists.attachments[i].GetFileName();
        names.Add(name);
        references.Add(CAtlString(L"file://attachments/") + name);
    }
    return WritePagePackageManifest(folder.File(L"imsmanifest.xml"), lists.pages, lists.images, lists.sounds,
                                    references, names, lists.flash, lists.videos, lists.annotationMetadata)
               ? S_OK
               : E_FAIL;
}

HRESULT SavePreview(VDImage* picture, const CVeltraFilePath& path)
{
    // A null picture gives E_POINTER; both builders ignore this result, so a missing preview never
    // fails a build.
    return picture ? SaveImageToFile(picture, path.GetString(), nullptr) : E_POINTER;
}

// The copied metadata with its lom:format value made the composed type.
HRESULT UpdateMetadataFormat(const WorkingFolder& folder, const CVeltraFilePath& metadata,
                             const CAtlString& type)
{
    unsigned char* data = nullptr;
    // Our own copy in the working folder.
    const long size = metadata.ReadAll(&data, kMaxMetadataBytes);
    if (size <= 0 || !data)
    {
        delete[] data;
        return E_FAIL;
    }
    const std::string bytes(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
    delete[] data;
    // A plain text search, not XML parsing: a is the first "lom:format", b the next '>', and c the
    // following "</lom:format"; in "<lom:format>image/png</lom:format>" the text between b+1 and c
    // is the value that gets replaced.
    const size_t a = bytes.find("lom:format");
    const size_t b = a == std::string::npos ? std::string::npos : bytes.find('>', a);
    const size_t c = b == std::string::npos ? std::string::npos : bytes.find("</lom:format", b);
    // A record with no lom:format element is left unchanged and counts as success.
    if (c == std::string::npos || c <= b)
        return S_OK;
    const CAtlStringA value(type);
    const std::string wanted(value.GetString(), static_cast<size_t>(value.GetLength()));
    // An identical value skips the rewrite, so the file is not touched.
    if (bytes.compare(b + 1, c - b - 1, wanted) == 0)
        return S_OK;
    const std::string text = bytes.substr(0, b + 1) + wanted + bytes.substr(c);
    // The patched text is staged in a unique file in the working folder and copied over
    // metadata.xml; the staging file is deleted whether or not the copy worked.
    const CVeltraFilePath temp =
        CVeltraFilePath::MakeUniqueFilePath(folder.Path(), CAtlString(L"metadata"), CAtlString(L".xml"));
    if (temp.IsEmpty())
        return E_FAIL;
    HRESULT hr = WriteBufferToFile(temp, text.data(), text.size());
    if (SUCCEEDED(hr) && !temp.CopyTo(metadata, false))
        hr = E_FAIL;
    temp.Delete();
    return hr;
}

HRESULT WriteObjectMetadata(IAnnotation4Base* object, const WorkingFolder& folder)
{
    const CVeltraFilePath metadata = folder.File(L"metadata.xml");
    const CAtlString type = ComposeGalleryItemMimeType(object);
    CStringProp own(PropMetadataFile, CAtlString());
    // When the object cannot give its metadata file property, a fresh record is written with the
    // composed type and the placeholder title.
    if (FAILED(object->GetProperty(&own)))
        return WriteItemMetadataFile(metadata, type, kNilTitle);
    // The object's own file is copied in and only then patched, so the original file is never
    // changed.
    if (!CVeltraFilePath(own.value).CopyTo(metadata, false))
        return E_FAIL;
    return UpdateMetadataFormat(folder, metadata, type);
}

HRESULT Finish(const WorkingFolder& folder, const CVeltraFilePath& packagePath)
{
    // The hook runs before any archive exists, so a failing hook leaves the target untouched.
    if (g_buildHook)
    {
        const HRESULT hr = g_buildHook(folder.Path());
        if (FAILED(hr))
            return hr;
    }
    // The archive is written beside the target and renamed over it only
    // when complete.
    return ZipFolder(folder.Path(), packagePath) ? S_OK : E_FAIL;
}

} // namespace

void SetItemPackageBuildHook(HRESULT (*hook)(const CVeltraDirectoryPath& folder))
{
    g_buildHook = hook;
}

HRESULT BuildGalleryItemPackage(IAnnotation4Base* object, const CVeltraFilePath& packagePath)
{
    if (!object)
        return E_INVALIDARG;
    WorkingFolder folder;
    if (folder.Path().IsEmpty())
        return E_FAIL;
    const CVeltraFilePath page = folder.File(L"page0.svg");
    // The page is written first; without it the build stops before collecting any media.
    if (FAILED(SaveAnnotationAsSvgFile(object, page, 5)))
        return E_FAIL;
    PackageLists lists;
    lists.pages.Add(page);
    HRESULT hr = CollectPackageResources(object, folder.Path(), lists.images, lists.sounds, lists.flash,
                                         lists.videos, lists.attachments);
    // A media collection failure is returned as it is, not mapped to E_FAIL.
    if (FAILED(hr))
        return hr;
    // The preview is rendered at 128 by 128 and freed right after saving; its save result is
    // ignored.
    std::unique_ptr<VDBitmap> preview(RenderAnnotationToBitmap(object, 128, 128, true));
    SavePreview(preview.get(), folder.File(L"preview.png"));
    preview.reset();
    // Manifest, metadata and archive run in this order, and each runs only if all before it
    // succeeded.
    hr = WriteManifest(folder, lists);
    if (SUCCEEDED(hr))
        hr = WriteObjectMetadata(object, folder);
    if (SUCCEEDED(hr))
        hr = Finish(folder, packagePath);
    return hr;
}

HRESULT BuildTemplatePagePackage(const CVeltraFilePath& packagePath, const CAtlStringA& pageSvg,
                                 const CAtlArray<CComPtr<IAnnotation4Base>>& objects, VDImage* preview)
{
    WorkingFolder folder;
    if (folder.Path().IsEmpty())
        return E_FAIL;
    const CVeltraFilePath page = folder.File(L"page0.svg");
    // The SVG text is written byte for byte in binary mode; the fclose result is also checked,
    // since buffered data can fail to reach the file on close.
    FILE* out = page.Open("wb");
    if (!out)
        return E_FAIL;
    const size_t length = static_cast<size_t>(pageSvg.GetLength());
    const bool written = std::fwrite(pageSvg.GetString(), 1, length, out) == length;
    if (std::fclose(out) != 0 || !written)
        return E_FAIL;
    SavePreview(preview, folder.File(L"preview.png"));
    PackageLists lists;
    lists.pages.Add(page);
    // Collection results are ignored here, so media that fails for one object does not stop the
    // template build.
    for (size_t i = 0; i < objects.GetCount(); ++i)
        CollectPackageResources(objects[i], folder.Path(), lists.images, lists.sounds, lists.flash,
                                lists.videos, lists.attachments);
    HRESULT hr = WriteManifest(folder, lists);
    if (SUCCEEDED(hr))
        hr = WriteItemMetadataFile(folder.File(L"metadata.xml"), kTemplatePageMimeType, kNilTitle);
    if (SUCCEEDED(hr))
        hr = Finish(folder, packagePath);
    return hr;
}
