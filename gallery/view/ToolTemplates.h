// Command templates of the external content tools registered in the gallery's
// registry entries ("ToolsMenu" and the shortcut-menu groups): AppPath names
// the program, Args holds an argument template with variables such as %HREF%.
//
// A tool's arguments are made by splitting the template first
// (SplitToolArguments) and then replacing the variables inside each argument.
// An inserted value is never scanned again nor split: hrefs and identifiers
// from downloaded content reach the tool as one verbatim argument each and
// cannot add or change arguments.
#pragma once

#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"

#include <optional>

// What a gallery node and the nodes above it give the template variables.
// A variable whose value is absent stays in the text unchanged.
//   file node (kind 1):            every field
//   activity (2):                  ActivityId and the fields below it
//   organization (3):              OrganizationId and the fields below it
//   collection (4):                ManifestId, ImsManifestXml, ContentDir
//   repository folder (8):         ContentDir (the folder's path)
struct CToolNodeValues
{
    std::optional<CAtlString> FileId;         // %FILEID%
    std::optional<CAtlString> Href;           // %HREF%
    std::optional<CAtlString> HrefFilePath;   // %HREFFILEPATH%
    std::optional<CAtlString> ActivityId;     // %ACTIVITYID%
    std::optional<CAtlString> OrganizationId; // %ORGANIZATIONID%
    std::optional<CAtlString> ManifestId;     // %MANIFESTID%
    std::optional<CAtlString> ImsManifestXml; // %IMSMANIFESTXML%
    std::optional<CAtlString> ContentDir;     // %CONTENTDIR%
};

// The registry group of the tools offered on a node of this kind
// (GalleryNodeKind: 1 file, 2 activity, 3 organization, 4 collection, 8
// repository folder); an empty string for every other kind.
const CAtlString& GetShortcutMenuGroup(int nodeKind);

// The tool's arguments: the entry's Args split as by SplitToolArguments, then
// in each argument the variables replaced, in this order: %FILEID%, %HREF%,
// %HREFFILEPATH%, %ACTIVITYID%, %ORGANIZATIONID%, %MANIFESTID%,
// %IMSMANIFESTXML%, %CONTENTDIR% (the node's values; without a node, node
// null, the last two come from the entry's ImsManifestXml and its folder),
// then %LANG% (language), %METADATAXML% (the entry's) and %VER% (9.5.0.0).
// Variables are case-sensitive; text a value brought in is never replaced.
// The arguments are appended to the array.
void ExpandToolArgumentList(const CGalleryRegistryEntry& entry, const CToolNodeValues* node,
                            const CAtlString& language, CAtlArray<CAtlString>& arguments);

// The template with the same replacements made over the whole text, for
// showing to the user only: never split or hand this text to a program.
CAtlString ExpandToolArguments(const CGalleryRegistryEntry& entry, const CToolNodeValues* node,
                               const CAtlString& language);

// Cuts text into arguments, shell-like, appending them to the array: blanks
// (iswspace) separate arguments; double or single quotes group (and are
// dropped; a quote of the other kind inside a quotation starts a quotation
// of its own kind); a backslash keeps a following blank in the argument
// (backslash included), gives one backslash for two, and a bare quote for the
// quote that closes the current quotation; before any other character the
// backslash stays. An empty quoted pair is one empty argument; an argument
// left open at the end (quotation or escape) is still appended. Null text
// gives nothing.
void SplitToolArguments(const wchar_t* text, CAtlArray<CAtlString>& arguments);
