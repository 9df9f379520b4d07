// Building gallery item packages: the metadata operations the builders and
// the content tools share.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "pages/AnnotationInterfaces.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <memory>

class TiXmlDocument;
class VDImage;

// The MIME type of a template page package.
extern const wchar_t kTemplatePageMimeType[];

// Builds the package of one page object into packagePath: page0.svg,
// preview.png, the object's media (see CollectPackageResources),
// imsmanifest.xml and metadata.xml (the object's own metadata file with its
// lom:format brought to the composed type, or a new record), zipped from a
// private working folder that goes on every path. E_INVALIDARG for a null
// object; the failure of collecting the media; E_FAIL when the page, the
// manifest, the metadata or the archive cannot be written (a missing preview
// is no failure). The archive replaces packagePath only when complete: a
// failed build leaves an existing package as it was.
HRESULT BuildGalleryItemPackage(IAnnotation4Base* object, const CVeltraFilePath& packagePath);
// Builds a template page package from the page's SVG text (byte for byte),
// its objects' media and a ready preview (null: none). E_FAIL when the page,
// the manifest, the metadata or the archive cannot be written.
HRESULT BuildTemplatePagePackage(const CVeltraFilePath& packagePath, const CAtlStringA& pageSvg,
                                 const CAtlArray<CComPtr<IAnnotation4Base>>& objects, VDImage* preview);

// For tests: called with the working folder just before it is zipped; a
// failure result ends the build with that result. Null removes it.
void SetItemPackageBuildHook(HRESULT (*hook)(const CVeltraDirectoryPath& folder));

// metadata.xml with this format and title, an empty description, the
// version "1.0" and no keywords; the result of the metadata file writer.
HRESULT WriteItemMetadataFile(const CVeltraFilePath& path, const CAtlString& format, const CAtlString& title);
// A new document holding the default metadata of a lesson document (format
// "application/x-veltrasoft-pagora", version "1.0", no title).
std::shared_ptr<TiXmlDocument> CreateLessonMetadataDocument();
