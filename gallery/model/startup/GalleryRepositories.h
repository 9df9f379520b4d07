// The repositories listed in the user's gallery settings: the string
// "Repositories" under the gallery key (user root), folder paths joined by
// "|".
#pragma once

#include "platform/core/AtlArray.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

// Appends the listed folders that exist (a file of that name passes too), in
// list order, duplicates kept; the array is not emptied first. S_OK.
HRESULT LoadRepositories(CAtlArray<CVeltraDirectoryPath>& folders);

// Appends the folder to "Repositories" (no test for a listing already there
// or for the folder's existence), then, when a folder node can be built for
// it, appends the node to the gallery's repositories and sends event 1 with
// it. S_OK. The caller holds the gallery lock.
HRESULT AddRepository(const CVeltraDirectoryPath& folder);
// Removes the first listing of the folder (exact path text) and writes the
// value back; the first repository node with that path is taken out of the
// gallery, announced with event 2, and freed. S_OK. The caller holds the
// gallery lock.
HRESULT RemoveRepository(const CVeltraDirectoryPath& folder);
