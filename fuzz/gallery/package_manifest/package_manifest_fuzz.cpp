// A manifest from a package: it reads or is refused, and the attachment
// lists stay parallel.
#include "gallery/view/PackageResources.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CAtlArray<CAtlString> pages, references, names;
    const bool read = ReadPagePackageManifestText(text.c_str(), pages, references, names);
    if (references.GetCount() != names.GetCount() || (!read && (pages.GetCount() || references.GetCount())))
        std::abort();
    return 0;
}
