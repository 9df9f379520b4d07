// Taking an item package's sound out into a temporary file that a caller's
// temporary-file manager then owns.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/core/WinTypes.h"
#include "platform/files/FilePath.h"

#include <memory>

// Implemented by the caller; only the registration is used here.
class ITempFileManager
{
public:
    virtual ~ITempFileManager() = default;
    virtual HRESULT RegisterTempFile(const CVeltraFilePath& path, const CAtlString& title, int value) = 0;
};

// Extracts the package's sound ("sounds/" entry) into a new temporary
// ".mp3" file named after the package and registers it with the manager,
// passing `value` through. S_OK when registered or when the package has no
// sound; E_INVALIDARG without a manager or when the file is missing after a
// reported extraction; E_FAIL when the package cannot be read.
HRESULT ExtractPackageSoundToTempFile(const CVeltraFilePath& package, int value,
                                      const std::shared_ptr<ITempFileManager>& manager);
