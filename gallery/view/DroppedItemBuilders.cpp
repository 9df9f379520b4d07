/*
 * Pulls the content out of a gallery item package for page objects that accept drops. Ink and text
 * items are read by parsing the package's page0.svg entry into annotation objects. Image, Flash
 * and video items go through the caller's annotation owner instead: it builds the object from the
 * package file and resolves the object's image-token property to a file path. Each entry point
 * checks the package's item kind first and returns E_INVALIDARG on a mismatch.
 * InstallGalleryItemReaders wraps these functions in pointer-taking lambdas and passes them to
 * SetGalleryItemReaders.
 */
#include "gallery/view/DroppedItemBuilders.h"

#include "drawing/VDImage.h"
#include "gallery/model/startup/PackageEntryXml.h"
#include "gallery/view/PackageItemKind.h"
#include "gallery/view/PagePreview.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageWriter.h"
#include "pages/rich/GalleryItemReaders.h"
#include "pages/rich/RichTextHtml.h"
#include "pages/rich/RichTextRuns.h"

#include <tinyxml.h>

#include <memory>

namespace
{

// The objects of the package's page0.svg, loaded without an owner.
HRESULT LoadPageObjects(const CVeltraFilePath& packagePath, CAnnotationArray& objects)
{
    TiXmlDocument document;
    HRESULT hr = ReadZipEntryXml(packagePath, CAtlString(L"page0.svg"), document);
    if (FAILED(hr))
        return hr;
    // A document that parses but has no root element is rejected as invalid rather than treated as
    // an empty page.
    if (!document.RootElement())
        return E_INVALIDARG;
    return LoadAnnotationChildren(&objects, document.RootElement(), nullptr);
}

// The single text object of a text item.
HRESULT LoadTextObject(const CVeltraFilePath& packagePath, CComPtr<IAnnotation4Base>& object)
{
    if (ReadPackageItemKind(packagePath) != GalleryItemPackageText)
        return E_INVALIDARG;
    CAnnotationArray objects;
    const HRESULT hr = LoadPageObjects(packagePath, objects);
    if (FAILED(hr))
        return hr;
    // Exactly one non-null text object is required; a page with two text boxes, or with a text and
    // an image, fails.
    if (objects.GetCount() != 1 || !objects[0] || objects[0]->GetAnnotationType() != AnnotationTypeText)
        return E_INVALIDARG;
    // The CComPtr takes its own reference, so the object outlives the local array.
    object = objects[0];
    return S_OK;
}

HRESULT GetMediaFile(const CVeltraFilePath& packagePath, CVeltraFilePath& file, IAnnotationOwner* owner,
                     int kind, int type)
{
    if (!owner)
        return E_INVALIDARG;
    if (ReadPackageItemKind(packagePath) != kind)
        return E_INVALIDARG;
    CAtlArray<CVeltraFilePath> files;
    // The owner's API takes a list of files, so this builds a one-element list holding only the
    // package.
    files.Add(packagePath);
    CAnnotationArray objects;
    owner->CreateAnnotationsFromFiles(files, &objects);
    // The object must have the annotation type matching the kind: a video package must produce a
    // video object, an image package a raster image object.
    if (objects.GetCount() != 1 || !objects[0] || objects[0]->GetAnnotationType() != type)
        return E_INVALIDARG;
    // The path is read from the image-token property for video and Flash objects as well as for
    // images; the default value is an empty string.
    CStringProp reference(PropImageToken, CAtlString());
    const HRESULT hr = objects[0]->GetProperty(&reference);
    if (FAILED(hr))
        return hr;
    file = owner->ResolveFilePath(reference.value);
    return file.Exists() ? S_OK : E_INVALIDARG;
}

} // namespace

HRESULT LoadInkItemAnnotations(const CVeltraFilePath& packagePath, CAnnotationArray& objects)
{
    if (ReadPackageItemKind(packagePath) != GalleryItemPackageInk)
        return E_INVALIDARG;
    const HRESULT hr = LoadPageObjects(packagePath, objects);
    if (FAILED(hr))
        return hr;
    // A single non-ink object rejects the whole page; the objects already loaded stay in the
    // caller's array.
    for (size_t i = 0; i < objects.GetCount(); ++i)
        if (!IsInkOnlyAnnotation(objects[i]))
            return E_INVALIDARG;
    return S_OK;
}

HRESULT GetGalleryItemText(const CVeltraFilePath& packagePath, CAtlString& text)
{
    CComPtr<IAnnotation4Base> object;
    const HRESULT hr = LoadTextObject(packagePath, object);
    if (FAILED(hr))
        return hr;
    CStringProp plain(PropPlainText, CAtlString());
    object->GetProperty(&plain);
    text = plain.value;
    return S_OK;
}

HRESULT GetGalleryItemHtmlText(const CVeltraFilePath& packagePath, CAtlString& html)
{
    CComPtr<IAnnotation4Base> object;
    const HRESULT hr = LoadTextObject(packagePath, object);
    if (FAILED(hr))
        return hr;
    CTextPropertiesPtr paragraphs(PropTextProperties);
    object->GetProperty(&paragraphs);
    // The object hands out a copy of its record.
    const std::unique_ptr<CTextProperties> owned(paragraphs.value);
    html = owned ? ParagraphsToHtml(*owned) : CAtlString();
    return S_OK;
}

HRESULT GetGalleryItemVideoFile(const CVeltraFilePath& packagePath, CVeltraFilePath& file,
                                IAnnotationOwner* owner)
{
    return GetMediaFile(packagePath, file, owner, GalleryItemPackageVideo, AnnotationTypeVideo);
}

HRESULT GetGalleryItemFlashFile(const CVeltraFilePath& packagePath, CVeltraFilePath& file,
                                IAnnotationOwner* owner)
{
    return GetMediaFile(packagePath, file, owner, GalleryItemPackageFlash, AnnotationTypeFlash);
}

HRESULT GetGalleryItemImageFile(const CVeltraFilePath& packagePath, CVeltraFilePath& file,
                                IAnnotationOwner* owner)
{
    return GetMediaFile(packagePath, file, owner, GalleryItemPackageImage, AnnotationTypeRasterImage);
}

// Each lambda turns a null out pointer into E_INVALIDARG before forwarding to the function that
// takes a reference.
void InstallGalleryItemReaders()
{
    GalleryItemReaders readers;
    // CreatePagePreview receives only whether page is non-zero, and the shared_ptr takes ownership
    // of the image it returns.
    readers.createPagePreview = [](const CVeltraFilePath& item, int page, float scale)
    { return std::shared_ptr<VDImage>(CreatePagePreview(item, page != 0, scale)); };
    readers.loadInk = [](const CVeltraFilePath& item, CAnnotationArray* objects)
    { return objects ? LoadInkItemAnnotations(item, *objects) : E_INVALIDARG; };
    readers.getPlainText = [](const CVeltraFilePath& item, CAtlString* text)
    { return text ? GetGalleryItemText(item, *text) : E_INVALIDARG; };
    readers.getHtmlText = [](const CVeltraFilePath& item, CAtlString* html)
    { return html ? GetGalleryItemHtmlText(item, *html) : E_INVALIDARG; };
    readers.getImageFile = [](const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)
    { return file ? GetGalleryItemImageFile(item, *file, owner) : E_INVALIDARG; };
    readers.getFlashFile = [](const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)
    { return file ? GetGalleryItemFlashFile(item, *file, owner) : E_INVALIDARG; };
    readers.getVideoFile = [](const CVeltraFilePath& item, CVeltraFilePath* file, IAnnotationOwner* owner)
    { return file ? GetGalleryItemVideoFile(item, *file, owner) : E_INVALIDARG; };
    // The filled reader set is moved into the setter.
    SetGalleryItemReaders(std::move(readers));
}
