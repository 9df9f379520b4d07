// Any path the check passes, joined to a folder and normalised, stays below
// that folder.
#include "gallery/install/GalleryCategory.h"
#include "platform/files/FilePath.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const CAtlString path =
        FileNameBytesToCAtlString(std::string(reinterpret_cast<const char*>(data), size).c_str());
    if (!GalleryIsSafeRelativePath(path))
        return 0;
    const CVeltraDirectoryPath folder(L"/work/folder");
    const CAtlString joined = CVeltraFilePath(folder, path).GetString();
    if (joined.Find(L"/work/folder/") != 0 || joined.GetLength() <= 13)
        abort();
    // No part of what was joined climbs or stays in place.
    const CAtlString rest = joined.Mid(13) + L"/";
    if (rest.Find(L"../") == 0 || rest.Find(L"/../") >= 0 || rest.Find(L"./") == 0 ||
        rest.Find(L"/./") >= 0 || rest.Find(L"//") >= 0)
        abort();
    return 0;
}
