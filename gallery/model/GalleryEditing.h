// Helpers of the gallery's editing operations: which item files are still
// named, and the removal of deleted items' files from the content folder.
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/files/FilePath.h"

struct CGalleryActivity;
struct CGalleryActivityList;
struct CGalleryFile;
struct CGalleryManifest;

// Whether lstat shows a regular file (not a link) at the path: the only
// kind of item file the gallery copies in.
bool GalleryIsRegularFile(const CVeltraFilePath& path);

// Makes the collection's content folder when it does not exist yet (a
// collection built in memory, such as a fresh My Content); false when there
// is no folder and none could be made.
bool GalleryEnsureContentFolder(const CGalleryManifest* manifest);

// True when no file below the activities (depth first) has exactly href.
bool GalleryIsHrefUnused(const CGalleryActivityList* activities, const wchar_t* href);
bool GalleryIsHrefUnused(const CAtlArray<CGalleryActivity*>& activities, const wchar_t* href);
// Deletes the item's file (and its thumbnail) unless another item of the
// collection names the same href. Only a regular file or link that lstat
// shows inside the content folder, reached through real folders, is
// unlinked; a refused href deletes nothing.
void GalleryDeleteFileData(CGalleryFile* file);
// GalleryDeleteFileData for every file below the activity, children first.
void GalleryDeleteTreeData(CGalleryActivity* activity);
