// The Flash and video object as a drop target: the drop kind the movie
// waits for, the drop data built from a dropped gallery item (with its files
// copied into the resource folder) and the snapshot of the movie's picture.
#include "pages/rich/FlashAnnotation.h"

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "drawing/VDImageCodec.h"
#include "pages/rich/FlashContainer.h"
#include "pages/rich/GalleryItemReaders.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// Sides of a snapshot picture are capped here.
const double MaxSnapshotSide = 16384.0;

// Releases the writer when it goes.
struct WriterHolder
{
    ~WriterHolder()
    {
        // Releases only when CreateXmlStringWriter produced a writer; every early return of
        // BuildDropData passes through here.
        if (writer)
            writer->Release();
    }
    IVeltraXMLWriter* writer = nullptr;
};

// Markup that is well-formed as element content.
bool IsWellFormedContent(const CAtlStringA& text)
{
    TiXmlDocument document;
    // Wrapping the text in one root lets a fragment with several top-level elements or bare text
    // parse as a single document.
    const CAtlStringA wrapped = CAtlStringA("<dnddata>") + text + "</dnddata>";
    return SUCCEEDED(ParseXmlText(document, wrapped.GetString()));
}

} // namespace

int CoAnnotationFlash::IsWaitingforDrop(const CAtlString& kind, CAtlArray<CAtlString>*)
{
    // Only remembers the kind; BuildDropData reads it later to choose what to write. The answer is
    // always 0.
    m_pendingDropType = kind;
    return 0;
}

void CoAnnotationFlash::GetDropFolder(CAtlString* folder)
{
    if (folder == nullptr)
        return;
    const CAtlString text = m_movieFile.GetString();
    // The folder is the movie path before its last slash, e.g. "/a/b/movie.swf" gives "/a/b"; a
    // path without a slash gives an empty folder.
    const int slash = text.ReverseFind(L'/');
    *folder = slash >= 0 ? text.Left(slash) : CAtlString();
}

CAtlString GetDropKindName(int kind)
{
    // Codes 1, 7 and any other unlisted value fall to "other".
    switch (kind)
    {
    case 2:
        return CAtlString(L"text");
    case 3:
        return CAtlString(L"path");
    case 4:
        return CAtlString(L"image");
    case 5:
        return CAtlString(L"swf");
    case 6:
        return CAtlString(L"video");
    case 8:
        return CAtlString(L"sound");
    case 9:
        return CAtlString(L"file");
    default:
        return CAtlString(L"other");
    }
}

HRESULT CoAnnotationFlash::BuildDropData(const CVeltraFilePath& item, CAtlString* text, CAtlString* kind)
{
    if (text == nullptr || kind == nullptr)
        return E_POINTER;
    // Files are copied only beside a movie that has a real place; never into
    // a "resources" folder of the working directory.
    if (m_movieFile.GetString().Left(1) != L"/")
        return E_INVALIDARG;
    // The folder is created when missing, before any file is copied into it.
    const CVeltraDirectoryPath folder = GetResourceFolder();
    if (!folder.Exists())
        folder.Create();

    WriterHolder holder;
    HRESULT hr = CreateXmlStringWriter(&holder.writer);
    // A failure that comes without an error code is reported as E_FAIL.
    if (FAILED(hr) || holder.writer == nullptr)
        return FAILED(hr) ? hr : E_FAIL;
    IVeltraXMLWriter* writer = holder.writer;
    writer->StartElement("dnddata");

    auto hrefOf = [this](const CVeltraFilePath& file)
    { return CAtlStringA(m_resourceFolderName + L"/" + file.GetFileName()); };
    const CAtlString& type = m_pendingDropType;
    const bool isImage = type.CompareNoCase(L"image") == 0;
    const bool isGalleryItem = type.CompareNoCase(L"galleryitem") == 0;

    // The kinds compared below are all distinct, so besides this block only the gallery item block
    // at the end can also run, and only for a gallery item.
    if (isImage || isGalleryItem)
    {
        CVeltraFilePath target = CVeltraFilePath::MakeUniqueFilePath(
            folder, isGalleryItem ? L"thumbnail" : L"droppedImage", L".png");
        bool made = false;
        CVeltraFilePath source;
        // An image file stored in the item is copied as it is; only when there is none is a page
        // preview rendered and saved as PNG.
        if (SUCCEEDED(GetGalleryItemImageFile(item, &source, m_owner)))
            made = !target.IsEmpty() && source.CopyTo(target, false);
        else if (std::shared_ptr<VDImage> preview = CreatePagePreview(item, 0, 1.0f))
        {
            if (!target.IsEmpty())
            {
                hr = SaveImageToFile(preview.get(), target.GetString(), L"image/png");
                if (FAILED(hr))
                {
                    // A failed save removes the reserved target and ends the whole build with the
                    // save's error.
                    target.Delete();
                    return hr;
                }
                made = true;
            }
        }
        // The reserved name goes again when nothing was put there.
        if (!made)
        {
            if (!target.IsEmpty())
                target.Delete();
        }
        else if (isGalleryItem)
        {
            // A gallery item's thumbnail goes in its own element and *kind is set further down; a
            // dropped image is written as bare text.
            writer->StartElement("thumbnail");
            writer->WriteText(hrefOf(target).GetString());
            writer->EndElement("thumbnail");
        }
        else
        {
            *kind = L"image";
            writer->WriteText(hrefOf(target).GetString());
        }
    }
    if (type.CompareNoCase(L"path") == 0)
    {
        *kind = L"path";
        CAnnotationArray strokes;
        hr = LoadGalleryItemInk(item, &strokes);
        if (FAILED(hr))
            return hr;
        // Null entries are skipped; each stroke writes itself as SVG into the same writer.
        for (size_t i = 0; i < strokes.GetCount(); ++i)
            if (strokes[i])
                strokes[i]->SaveSvg(0, writer, 0);
    }
    if (type.CompareNoCase(L"text") == 0)
    {
        *kind = L"text";
        CAtlString plain;
        hr = GetGalleryItemPlainText(item, &plain);
        if (FAILED(hr))
            return hr;
        // The plain text is written through WriteText, which escapes it as element content.
        writer->WriteText(CAtlStringA(plain).GetString());
    }
    if (type.CompareNoCase(L"htmltext") == 0)
    {
        *kind = L"text";
        CAtlString html;
        hr = GetGalleryItemHtmlText(item, &html);
        if (FAILED(hr))
            return hr;
        // Markup only when it is well-formed; otherwise as escaped text.
        const CAtlStringA narrow(html);
        if (IsWellFormedContent(narrow))
            writer->WriteRawText(narrow.GetString());
        else
            writer->WriteText(narrow.GetString());
    }
    // Swf and video share one path: read the movie file from the item, copy it under a unique name
    // and write its href.
    const struct
    {
        const wchar_t* type;
        HRESULT (*reader)(const CVeltraFilePath&, CVeltraFilePath*, IAnnotationOwner*);
        const wchar_t* name;
        const wchar_t* extension;
    } movies[] = {{L"swf", GetGalleryItemFlashFile, L"droppedFlash", L".swf"},
                  {L"video", GetGalleryItemVideoFile, L"droppedVideo", L".flv"}};
    for (const auto& movie : movies)
    {
        if (type.CompareNoCase(movie.type) != 0)
            continue;
        CVeltraFilePath source;
        hr = movie.reader(item, &source, m_owner);
        // A failed read ends the build; the elements started so far go with the writer when the
        // holder releases it.
        if (FAILED(hr))
            return hr;
        CVeltraFilePath target = CVeltraFilePath::MakeUniqueFilePath(folder, movie.name, movie.extension);
        // The name is reserved by an empty file, which the copy replaces.
        if (target.IsEmpty() || !source.CopyTo(target, false))
        {
            if (!target.IsEmpty())
                target.Delete();
            return E_FAIL;
        }
        *kind = movie.type;
        writer->WriteText(hrefOf(target).GetString());
    }
    // The item file itself is copied under its own title; a failed copy removes the reserved name
    // and writes no href, but the build still succeeds.
    if (isGalleryItem)
    {
        *kind = L"galleryitem";
        CVeltraFilePath target =
            CVeltraFilePath::MakeUniqueFilePath(folder, item.GetFileTitle(), L".galleryitem");
        if (!target.IsEmpty())
        {
            if (item.CopyTo(target, false))
                writer->WriteText(hrefOf(target).GetString());
            else
                target.Delete();
        }
    }
    writer->EndElement("dnddata");
    *text = UTF8ToCAtlString(writer->GetXml());
    return S_OK;
}

HRESULT CoAnnotationFlash::SaveSnapshotImage(float x, float y, float width, float height, CAtlString* path,
                                             float zoom)
{
    // Marked modified before any check, so even a failed call flags the object.
    MarkModified();
    if (path == nullptr)
        return E_POINTER;
    std::shared_ptr<VDImage> picture = m_player ? m_player->GetImage() : nullptr;
    if (!picture)
        return E_FAIL;
    // A resizable player already has the object's size, so only zoom applies; otherwise the scale
    // maps the natural size to the object's, e.g. width 400 over natural 200 at zoom 1.5 gives sx
    // 3.
    double sx = zoom, sy = zoom;
    if (!m_player->IsResizable())
    {
        if (m_naturalSize.cx <= 0 || m_naturalSize.cy <= 0)
            return E_INVALIDARG;
        sx = static_cast<double>(m_width) / m_naturalSize.cx * zoom;
        sy = static_cast<double>(m_height) / m_naturalSize.cy * zoom;
    }
    // Truncated toward zero, e.g. a side of 10.9 pixels becomes 10.
    const double sideX = std::trunc(static_cast<double>(width) * sx);
    const double sideY = std::trunc(static_cast<double>(height) * sy);
    const double offsetX = std::trunc(static_cast<double>(x) * sx);
    const double offsetY = std::trunc(static_cast<double>(y) * sy);
    // Rejects non-finite values, sides under one pixel and offsets beyond a billion before they
    // are converted to int.
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(sideX) || !std::isfinite(sideY) ||
        !std::isfinite(offsetX) || !std::isfinite(offsetY) || sideX < 1.0 || sideY < 1.0 ||
        std::fabs(offsetX) > 1e9 || std::fabs(offsetY) > 1e9)
        return E_INVALIDARG;
    // Sides over 16384 are capped, so only the top-left part of a larger area is captured.
    VDBitmap bitmap(static_cast<int>(std::min(sideX, MaxSnapshotSide)),
                    static_cast<int>(std::min(sideY, MaxSnapshotSide)));
    {
        // Scoped so the context is gone before the bitmap is saved.
        std::unique_ptr<VDGraphicsContext> context(VDGraphicsContext::FromImage(&bitmap));
        if (!context)
            return E_FAIL;
        context->SetInterpolationMode(2);
        // Drawing at the negated offset puts the area's corner at the origin, e.g. x 50 with sx 2
        // draws the picture at -100.
        if (FAILED(context->DrawImage(picture.get(), static_cast<int>(-offsetX), static_cast<int>(-offsetY))))
            return E_FAIL;
    }
    const CVeltraFilePath file =
        CVeltraFilePath::MakeTempFilePath(CAtlString(L".png"), CAtlString(L"PGRTemp"));
    *path = file.GetString();
    if (file.IsEmpty())
        return E_FAIL;
    return SaveImageToFile(&bitmap, file.GetString(), L"image/png");
}
