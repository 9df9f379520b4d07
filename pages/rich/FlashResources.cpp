/*
 * Keeps the list of resources a Flash object carries and moves it between XML and disk.
 * CFlashResource holds parallel arrays of ids, paths and types, loaded from resource elements
 * whose hrefs are held below a base folder. The writers emit the same elements, with hrefs rebuilt
 * from a folder name and each file name. CleanFlashResourceFolder deletes regular files in that
 * folder which the list does not name. The persistence loader rebuilds the persistence element as
 * text, parses it again, and reads its text and its resources.
 */
#include "pages/rich/FlashResources.h"

#include "platform/files/FolderListing.h"
#include "platform/xml/XmlHelpers.h"
#include "platform/xml/XmlWriter.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The href as a path below the base folder: an absolute href or one with a
// ".." segment is cut to its file name.
CAtlString ContainedHref(const CAtlString& href)
{
    const CAtlString text = NormalizePathText(href);
    // Climbing means an absolute path, a drive letter such as "c:", or any segment that is exactly
    // "..".
    bool climbs = text.Left(1) == L"/" || text.Find(L':') == 1;
    int start = 0;
    // Testing start <= length also checks the empty segment after a trailing slash.
    while (!climbs && start <= text.GetLength())
    {
        int end = text.Find(L'/', start);
        if (end < 0)
            end = text.GetLength();
        climbs = text.Mid(start, end - start) == L"..";
        start = end + 1;
    }
    if (!climbs)
        return text;
    const int slash = text.ReverseFind(L'/');
    CAtlString name = slash >= 0 ? text.Mid(slash + 1) : text;
    // The cut keeps only the last segment: "/x/y.png" and "a/../b.png" give "y.png" and "b.png",
    // while "a/.." leaves an empty href.
    return name == L".." ? CAtlString() : name;
}

CAtlString ReadUtf8Attribute(const TiXmlElement* element, const char* name)
{
    CAtlStringA value;
    // A missing or unreadable attribute reads as an empty string.
    if (FAILED(GetXmlAttributeStringA(element, name, value)))
        return CAtlString();
    return UTF8ToCAtlString(value);
}
} // namespace

void CFlashResource::Load(const TiXmlElement* first, const CVeltraDirectoryPath& baseFolder)
{
    // Cleared first, so Load replaces the list rather than adding to it.
    m_ids.RemoveAll();
    m_paths.RemoveAll();
    m_types.RemoveAll();
    for (const TiXmlElement* element = first; element; element = element->NextSiblingElement())
    {
        // Other siblings are skipped; the tag comparison ignores case.
        if (strcasecmp(element->Value(), "resource") != 0)
            continue;
        const CAtlString id = ReadUtf8Attribute(element, "id");
        const CAtlString type = ReadUtf8Attribute(element, "type");
        const CAtlString href = ContainedHref(ReadUtf8Attribute(element, "xlink:href"));
        // Each element goes through Add, so a repeated id keeps the later element's path and type.
        Add(id, CVeltraFilePath(baseFolder, href), type);
    }
}

void CFlashResource::Add(const CAtlString& id, const CVeltraFilePath& path, const CAtlString& type)
{
    // A repeated id updates its entry in place and keeps its position, so the three arrays stay
    // the same length and aligned by index.
    for (size_t k = 0; k < m_ids.GetCount(); ++k)
    {
        if (m_ids[k] == id)
        {
            m_types[k] = type;
            m_paths[k] = path;
            return;
        }
    }
    m_ids.Add(id);
    m_paths.Add(path);
    m_types.Add(type);
}

bool CFlashResource::NamesPath(const CAtlString& pathText) const
{
    for (size_t k = 0; k < m_paths.GetCount(); ++k)
        if (m_paths[k].GetString() == pathText)
            return true;
    return false;
}

HRESULT WriteFlashResourceElements(IVeltraXMLWriter* writer, const CFlashResource& resources,
                                   const CAtlString& folderName)
{
    if (!writer)
        return E_POINTER;
    for (size_t i = 0; i < resources.GetCount(); ++i)
    {
        // Only the file name survives, e.g. "/docs/res/a.png" with folder name "res" gives
        // "res/a.png", whatever folder the path was stored under.
        const CAtlString href = folderName + L"/" + resources.GetPath(i).GetFileName();
        writer->StartElement("resource");
        writer->WriteAttribute("id", resources.GetId(i).GetString());
        writer->WriteAttribute("type", resources.GetType(i).GetString());
        writer->WriteAttribute("xlink:href", href.GetString());
        writer->EndElement("resource");
    }
    return S_OK;
}

CAtlString BuildResourceListXml(const CFlashResource& resources, const CAtlString& folderName)
{
    IVeltraXMLWriter* writer = nullptr;
    // An empty string results when no writer can be created.
    if (FAILED(CreateXmlStringWriter(&writer)) || !writer)
        return CAtlString();
    WriteFlashResourceElements(writer, resources, folderName);
    const CAtlStringA xml = writer->GetXml();
    // Released directly; nothing between creation and here returns early.
    writer->Release();
    return UTF8ToCAtlString(xml);
}

int CleanFlashResourceFolder(const CVeltraFilePath& moviePath, const CAtlString& folderName,
                             const CFlashResource& resources)
{
    const CAtlString movieText = moviePath.GetString();
    // Only an absolute movie path with a named folder is cleaned; otherwise nothing is deleted and
    // 0 is returned.
    if (movieText.Left(1) != L"/" || folderName.IsEmpty())
        return 0;
    const CVeltraDirectoryPath folder(moviePath.GetDirectory().GetString() + L"/" + folderName);
    // Opened without following a link at its last step; every later step is
    // relative to this handle, so nothing outside it is reached.
    const int dirFd = open(folder.GetStringA(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    int deleted = 0;
    for (const std::string& name : ListFolderAt(dirFd))
    {
        // Names starting with a dot are passed over, including "." and "..".
        if (name[0] == '.')
            continue;
        struct stat info;
        // Checked without following links, so symbolic links and anything that is not a regular
        // file are kept.
        if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        const CVeltraFilePath path(folder, UTF8ToCAtlString(name.c_str()));
        // A file is kept when a listed resource has exactly this path text.
        if (resources.NamesPath(path.GetString()))
            continue;
        // Only successful removals are counted; a failed one is passed over.
        if (unlinkat(dirFd, name.c_str(), 0) == 0)
            ++deleted;
    }
    close(dirFd);
    return deleted;
}

HRESULT WriteFlashChildren(IVeltraXMLWriter* writer, const CAtlString& persistence,
                           const CFlashResource& resources, const CAtlString& folderName,
                           const CAtlStringA& helpLink, const CAtlStringA& aboutLink)
{
    if (!writer)
        return E_POINTER;
    // The element is written only with text or resources; the text goes first, as CDATA, then the
    // resource elements.
    if (!persistence.IsEmpty() || !resources.IsEmpty())
    {
        writer->StartElement("persistence");
        if (!persistence.IsEmpty())
            WriteXmlCData(writer, CAtlStringA(persistence).GetString());
        WriteFlashResourceElements(writer, resources, folderName);
        writer->EndElement("persistence");
    }
    const struct
    {
        const char* name;
        const CAtlStringA& link;
    } links[] = {{"Help", helpLink}, {"About", aboutLink}};
    for (const auto& link : links)
    {
        // Help and About each appear only when their link is not empty.
        if (link.link.IsEmpty())
            continue;
        writer->StartElement(link.name);
        writer->WriteAttribute("xlink:href", link.link.GetString());
        writer->EndElement(link.name);
    }
    return S_OK;
}

void LoadFlashPersistenceElement(const TiXmlElement* element, const CVeltraDirectoryPath& baseFolder,
                                 CAtlString* persistence, CFlashResource* resources)
{
    if (!element || !persistence || !resources)
        return;
    // The children are serialized back to text one by one so that the element can be parsed again
    // with ParseXmlTextCondensed.
    CAtlStringA rebuilt("<persistence>");
    for (const TiXmlNode* child = element->FirstChild(); child; child = child->NextSibling())
    {
        if (const TiXmlElement* childElement = child->ToElement())
        {
            CAtlStringA text;
            GetXmlElementAsText(childElement, text);
            rebuilt += text;
        }
        else if (const TiXmlText* text = child->ToText())
        {
            if (text->CDATA())
            {
                rebuilt += "<![CDATA[";
                rebuilt += text->Value();
                rebuilt += "]]>";
            }
            else
            {
                // Escaped again, so that markup characters in the text keep
                // the rebuilt element well-formed and come back unchanged.
                TIXML_STRING escaped;
                TiXmlBase::EncodeString(TIXML_STRING(text->Value()), &escaped);
                rebuilt += escaped.c_str();
            }
        }
        else
            rebuilt += child->Value();
    }
    rebuilt += "</persistence>";

    TiXmlDocument document;
    const TiXmlElement* working = element;
    const bool parsed = SUCCEEDED(ParseXmlTextCondensed(document, rebuilt.GetString(), true));
    {
        // Back to the library's default, which every other parse expects.
        TinyXmlLock lock(TinyXmlMutex());
        TiXmlBase::SetCondenseWhiteSpace(false);
    }
    // When the rebuilt text fails to parse, the original element is read instead.
    if (parsed && document.FirstChildElement())
        working = document.FirstChildElement();

    // A text written in several CDATA sections reads back as several text
    // nodes: they are joined.
    const TiXmlNode* node = working->FirstChild();
    // Only the leading text nodes form the persistence text; when the first child is not text,
    // *persistence keeps its value.
    if (node && node->ToText())
    {
        CAtlStringA text;
        for (; node && node->ToText(); node = node->NextSibling())
            text += node->Value();
        *persistence = UTF8ToCAtlString(text);
    }
    // The resources are read from the first child element and its siblings.
    resources->Load(working->FirstChildElement(), baseFolder);
}

bool LoadFlashResourcesXml(const CAtlString& text, const CVeltraDirectoryPath& baseFolder,
                           CFlashResource* resources)
{
    if (!resources)
        return false;
    TiXmlDocument document;
    // Malformed text returns false and leaves the list untouched; a document without resource
    // elements clears it.
    if (FAILED(ParseXmlText(document, CAtlStringA(text).GetString())))
        return false;
    resources->Load(document.FirstChildElement(), baseFolder);
    return true;
}
