// Import of content kept by an earlier gallery generation as plain folders:
// each folder may hold "galleryindex.xml" listing its items (display name and
// file), and each sub-folder whose name holds a "." is a sub-category. The
// tree becomes categories and items below a given category.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <cstdint>

struct CGalleryActivity;
class IGalleryManifestOpenObserver;

// The folder of indexFile is the top folder; item files are named relative
// to baseFolder; converted items go to the content folder of the collection
// that owns parent. S_OK, or the first failure (a malformed index file, a
// category that cannot be made); categories made before stay in the tree.
HRESULT ImportOldContentIndex(CGalleryActivity* parent, const CVeltraFilePath& indexFile,
                              const CVeltraDirectoryPath& baseFolder, IGalleryManifestOpenObserver* observer);

// One folder level, recursively. clock gives every new node a distinct
// creation time (it is advanced after each use).
HRESULT ImportOldContentFolder(CGalleryActivity* parent, const CVeltraDirectoryPath& folder,
                               const CVeltraDirectoryPath& target, const CVeltraDirectoryPath& baseFolder,
                               const CAtlString& date, int32_t& clock,
                               IGalleryManifestOpenObserver* observer);
