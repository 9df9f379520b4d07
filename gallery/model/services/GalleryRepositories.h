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
