/*
 * Gathers the files a page object uses into a package folder, and reads page and attachment lists
 * back from a package manifest. CollectPackageResources first moves a Flash or video object's
 * folder through CollectMovieFolder. It then sorts the object's attachments into pictures, sounds
 * and other files and hands each group to CopyInto. Both manifest readers parse into a TinyXML
 * document and share ReadDocument, so a file and in-memory text yield the same lists.
 */
#include "gallery/view/PackageResources.h"

#include "pages/AnnotationInterfaces.h"
#include "pages/PageWriter.h"
#include "pages/rich/FlashAnnotation.h"
#include "platform/xml/XmlHelpers.h"

#include <string>

#include <strings.h>
#include <tinyxml.h>

namespace
{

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
    // A manifest without a resources element still succeeds: true, with all lists unchanged.
    if (!resources)
        return true;
    for (TiXmlElement* resource = resources->FirstChildElement(); resource;
         resource = resource->NextSiblingElement())
    {
        CAtlStringA identifier;
        GetXmlAttributeStringA(resource, "identifier", identifier);
        // The identifier is matched ignoring case, so "Pages" and "PAGES" both count; resources
        // with any other identifier are skipped.
        if (strcasecmp(identifier.GetString(), "pages") == 0)
        {
            // Page files without an href attribute are left out.
            for (TiXmlElement* file = resource->FirstChildElement(); file; file = file->NextSiblingElement())
                if (file->Attribute("href"))
                    pages.Add(Attribute(file, "href"));
        }
        else if (strcasecmp(identifier.GetString(), "attachments") == 0)
        {
            // Every child adds one entry to both lists, empty when its attribute is missing, so
            // references[i] and names[i] always describe the same element.
            for (TiXmlElement* file = resource->FirstChildElement(); file; file = file->NextSiblingElement())
            {
                references.Add(Attribute(file, "href"));
                names.Add(Attribute(file, "veltrapagora:description"));
            }
        }
    }
    return true;
}

// Copies each file into packageFolder/sub under its own name (unless a file
// of that name is there already) and lists the target.
void CopyInto(const CAtlArray<CVeltraFilePath>& files, const CVeltraDirectoryPath& packageFolder,
              const wchar_t* sub, CAtlArray<CVeltraFilePath>& out)
{
    if (files.IsEmpty())
        return;
    CVeltraDirectoryPath folder = packageFolder;
    folder.Append(CAtlString(sub));
    folder.Create();
    for (size_t i = 0; i < files.GetCount(); ++i)
    {
        const CVeltraFilePath target(folder, files[i].GetFileName());
        // An existing file of the same name wins and is not replaced, yet its path is still
        // listed, so two sources sharing a name both list that one file.
        if (!target.Exists())
            files[i].CopyTo(target, true);
        out.Add(target);
    }
}

// The Flash or video object's whole folder into the package.
void CollectMovieFolder(IFlashAnnotation* flash, bool isFlash, const CVeltraDirectoryPath& packageFolder,
                        CAtlArray<CVeltraFilePath>& list)
{
    const CVeltraFilePath movie = flash->GetHrefFilePath();
    if (movie.IsEmpty())
        return;
    const CVeltraDirectoryPath source = movie.GetDirectory();
    const std::wstring sourceText(source.GetString().GetString());
    // Never the root or an unnamed folder: only a movie's own folder is copied.
    if (sourceText.size() <= 1 || source.GetName().IsEmpty())
        return;
    // The folder list is built before the move: the movie folder itself, followed by the
    // directories FindDirectories finds in it.
    CAtlArray<CVeltraDirectoryPath> folders;
    folders.Add(source);
    source.FindDirectories(CAtlString(L"*.*"), folders, true);

    // The target is packageFolder/flash/<folder name> for Flash and packageFolder/<folder name>
    // otherwise.
    CVeltraDirectoryPath target = packageFolder;
    if (isFlash)
        target.Append(CAtlString(L"flash"));
    target.Append(source.GetName());
    target.Create();
    source.MoveContentsTo(target, false);

    for (size_t i = 0; i < folders.GetCount(); ++i)
    {
        CAtlArray<CVeltraFilePath> files;
        folders[i].FindFiles(CAtlString(L"*.*"), files);
        for (size_t k = 0; k < files.GetCount(); ++k)
        {
            const std::wstring path(files[k].GetString().GetString());
            // Files whose path does not start with the source text are skipped. For the rest, the
            // remainder after that prefix is appended to the target's text: a source text T and a
            // file T + "/a.swf" list target + "/a.swf".
            if (path.compare(0, sourceText.size(), sourceText) != 0)
                continue;
            const std::wstring relative = path.substr(sourceText.size());
            list.Add(CVeltraFilePath(target.GetString() + CAtlString(relative.c_str())));
        }
    }
}

} // namespace

HRESULT CollectPackageResources(IAnnotation4Base* object, const CVeltraDirectoryPath& packageFolder,
                                CAtlArray<CVeltraFilePath>& images, CAtlArray<CVeltraFilePath>& sounds,
                                CAtlArray<CVeltraFilePath>& flashFiles,
                                CAtlArray<CVeltraFilePath>& videoFiles,
                                CAtlArray<CVeltraFilePath>& attachments)
{
    // A null object has nothing to collect and is not an error.
    if (!object)
        return S_OK;
    const int type = object->GetAnnotationType();
    // Flash panel objects are left out of the folder step.
    if (IsFlashOrVideoAnnotation(object) && type != AnnotationTypeFlashPanel)
    {
        CComPtr<IFlashAnnotation> flash;
        // Returning here leaves every folder and list untouched; attachments are not collected
        // either.
        if (FAILED(object->QueryInterface(IID_IFlashAnnotation, reinterpret_cast<void**>(&flash))) || !flash)
            return E_FAIL;
        const bool isFlash = type == AnnotationTypeFlash;
        // Flash folders go under "flash" and into flashFiles; every other type reaching here goes
        // to the package root and into videoFiles.
        CollectMovieFolder(flash, isFlash, packageFolder, isFlash ? flashFiles : videoFiles);
    }
    CAtlArray<CVeltraFilePath> pictures, soundFiles, attached;
    CollectAttachments(object, &pictures, &soundFiles, &attached);
    CopyInto(pictures, packageFolder, L"images", images);
    CopyInto(soundFiles, packageFolder, L"sounds", sounds);
    CopyInto(attached, packageFolder, L"attachments", attachments);
    return S_OK;
}

bool ReadPagePackageManifest(const CVeltraFilePath& manifestPath, CAtlArray<CAtlString>& pages,
                             CAtlArray<CAtlString>& attachmentReferences,
                             CAtlArray<CAtlString>& attachmentNames)
{
    TiXmlDocument document;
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
