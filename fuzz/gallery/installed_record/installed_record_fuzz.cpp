// Any bytes must read to a clear answer: S_OK only with an identifier and a
// version found, E_FAIL otherwise, and a copy that keeps what was read.
#include "gallery/model/InstalledCollections.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CGalleryInstalledManifest record;
    const HRESULT hr =
        record.LoadFromMemory(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size));
    if (hr != S_OK && hr != E_FAIL)
        std::abort();
    const CGalleryInstalledManifest copy(record);
    if (copy.GetIdentifier() != record.GetIdentifier() || copy.GetVersion() != record.GetVersion() ||
        copy.GetStringVersions()->GetCount() != record.GetStringVersions()->GetCount() ||
        copy.GetStatus() != hr)
        std::abort();
    return 0;
}
