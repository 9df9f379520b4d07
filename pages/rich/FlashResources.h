// The resource list of a Flash or video object: files the movie uses, kept
// in a resource folder beside the movie file, each with an id and a type;
// its XML form and the clean-up of the resource folder.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

class TiXmlElement;
class IVeltraXMLWriter;

class CFlashResource
{
public:
    virtual ~CFlashResource() = default;

    // Replaces the list from the "resource" elements (name compared without
    // case) among first and its following siblings; a repeated id replaces
    // the type and path of its first entry. The path joins the base folder
    // and the href; an absolute href, or one that climbs with "..", keeps
    // only its file name, so every path stays inside the base folder.
    void Load(const TiXmlElement* first, const CVeltraDirectoryPath& baseFolder);

    size_t GetCount() const { return m_ids.GetCount(); }
    const CAtlString& GetId(size_t i) const { return m_ids[i]; }
    const CVeltraFilePath& GetPath(size_t i) const { return m_paths[i]; }
    const CAtlString& GetType(size_t i) const { return m_types[i]; }
    bool IsEmpty() const { return m_ids.IsEmpty(); }
    // Whether an entry's path text equals the path's text (case-sensitive).
    bool NamesPath(const CAtlString& pathText) const;
    void Add(const CAtlString& id, const CVeltraFilePath& path, const CAtlString& type);

private:
    CAtlArray<CAtlString> m_ids;
    CAtlArray<CVeltraFilePath> m_paths;
    CAtlArray<CAtlString> m_types;
};

// One self-closed "resource" element per entry: id, type and
// xlink:href = folderName + "/" + the file name of the entry's path.
HRESULT WriteFlashResourceElements(IVeltraXMLWriter* writer, const CFlashResource& resources,
                                   const CAtlString& folderName);

// The elements above as text, without root or declaration; empty when no
// string writer can be made.
CAtlString BuildResourceListXml(const CFlashResource& resources, const CAtlString& folderName);

// Deletes the files of the resource folder (the movie's folder joined with
// folderName) that the list does not name. Only under an absolute movie
// path, never through a symlinked resource folder, and only regular files
// directly inside it whose names do not begin with "."; symlinks and
// sub-folders stay. Returns how many files were deleted. Callers run it
// only with a list they have just read successfully.
int CleanFlashResourceFolder(const CVeltraFilePath& moviePath, const CAtlString& folderName,
                             const CFlashResource& resources);

// The children a Flash or video element carries for its movie: a
// "persistence" element (only when the text or the list is not empty) with
// the text as CDATA (UTF-8; a "]]>" inside is split over two sections) and
// the resource elements, then "Help" and "About" with their links when set.
HRESULT WriteFlashChildren(IVeltraXMLWriter* writer, const CAtlString& persistence,
                           const CFlashResource& resources, const CAtlString& folderName,
                           const CAtlStringA& helpLink, const CAtlStringA& aboutLink);

// Reads a "persistence" element (null changes nothing): the element is
// rebuilt as text with its CDATA sections kept and parsed again with white
// space condensed (under the XML library's lock; the switch is turned off
// again after, as every other parse expects); when that parse fails the
// element itself is read. Plain text children are escaped in the rebuilt
// text, so markup characters in them survive. The text is the run of text
// children at its start, decoded from UTF-8 (unchanged when it starts with
// no text); the list is loaded from its child elements against baseFolder.
void LoadFlashPersistenceElement(const TiXmlElement* element, const CVeltraDirectoryPath& baseFolder,
                                 CAtlString* persistence, CFlashResource* resources);

// Replaces the list from resource XML text (UTF-8, no root). False, with the
// list unchanged, when the text does not parse.
bool LoadFlashResourcesXml(const CAtlString& text, const CVeltraDirectoryPath& baseFolder,
                           CFlashResource* resources);
