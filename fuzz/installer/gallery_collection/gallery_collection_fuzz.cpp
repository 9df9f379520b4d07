// A collection description from a medium or a server: is it this gallery's?
#include "fuzz/installer/FuzzFolder.h"
#include "installer/core/InstallationController.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzFolder() + "/written.xml";
    WriteFuzzFile(path, data, size);
    quorvane::CInstallationController::IsGalleryCollection(CVeltraFilePath(CAtlString(path.c_str())),
                                                           L"sci-0001");
    quorvane::CInstallationController::IsGalleryCollection(CVeltraFilePath(CAtlString(path.c_str())), L"");
    return 0;
}
