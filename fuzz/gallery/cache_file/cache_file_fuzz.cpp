// A cache file from a folder the user can write: the loader must refuse what
// it cannot read, leave the collection usable either way, and a collection it
// accepts must tear down cleanly. A tree that reads but fails the deep check
// (a record marked as released) is accepted here: the gallery's start-up
// checks every tree and deletes the caches when one fails.
#include "gallery/model/GalleryCacheFile.h"

#include "gallery/model/GalleryCacheReader.h"
#include "gallery/model/GalleryCrc32.h"
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryOrganization.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GalleryCacheCompleteSignature();
    // The input is the image behind the header.
    std::vector<uint8_t> file(kGalleryCacheHeaderSize);
    GalleryCacheGetSignature(file.data());
    file.insert(file.end(), data, data + size);
    GalleryCrc32 crc;
    crc.Init();
    crc.Update(file.data() + kGalleryCacheHeaderSize, size);
    const uint32_t value = crc.GetValue();
    for (int i = 0; i < 4; ++i)
        file[kGalleryCacheCrcOffset + i] = static_cast<uint8_t>(value >> (8 * i));

    CGalleryManifest* manifest = nullptr;
    if (FAILED(CGalleryManifest::Create(&manifest)))
        return 0;
    if (SUCCEEDED(GalleryCacheLoadManifest(manifest, file.data(), file.size(), L"/m.xml", L"")))
    {
        if (!CGalleryManifest::IsValid(manifest, false))
            std::abort();
        if (CGalleryManifest::IsValid(manifest, true))
            (void)wcslen(manifest->metadata->GetIdentifier());
        for (size_t i = 0; i < manifest->organizations->count; ++i)
            if (manifest->organizations->data[i] &&
                manifest->organizations->data[i]->GetManifest() != manifest)
                std::abort();
    }
    manifest->Cleanup();
    CGalleryManifest::Destroy(&manifest);
    return 0;
}
