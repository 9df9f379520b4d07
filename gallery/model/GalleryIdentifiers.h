// Cache file names, node identifiers and the gallery language's identifier.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/FilePath.h"

#include <cstdint>

// djb2 over the characters: h = 5381, then h * 33 + c (mod 2^32).
uint32_t GalleryHashString(const wchar_t* text);
// <per-user gallery folder>/<last folder name>_<hash of the path>.cache,
// lower-cased ("/a/b/imsmanifest.xml" gives "b_a228dbd4.cache").
CVeltraFilePath& GalleryGetCacheFilePath(CVeltraFilePath& out, const CVeltraFilePath& manifestPath);
// <identifier base>/uniqueid?type=<type>&id=<new GUID>; type "unknown" when empty.
CAtlString& GalleryMakeIdentifierUri(CAtlString& out, const wchar_t* type);
// <parent>/<leaf>; a new GUID for an empty leaf, a new activity identifier
// for an empty parent.
CAtlString& GalleryMakeChildIdentifier(CAtlString& out, const wchar_t* parent, const wchar_t* leaf);
// The fixed identifiers of the My Content nodes.
CAtlString GalleryMyContentManifestId();
CAtlString GalleryMyContentOrganizationId();
CAtlString GalleryMyContentActivityId();

// The user-interface language of the gallery: "en" on this platform.
CAtlString& GalleryGetUiLanguage(CAtlString& out);
CAtlString& GalleryLanguageFromLangId(CAtlString& out, int langId);
// The Windows language identifier of a tag; 2057 (0x809) when unknown.
int GalleryLanguageToLcid(const wchar_t* language);
