// An i18n.xml from outside: any bytes must read without harm, and what was
// read must apply to a collection.
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryMetadata.h"
#include "gallery/model/GalleryTranslations.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CGalleryI18N translation;
    ParseSax(reinterpret_cast<const char*>(data), static_cast<unsigned>(size), &translation);
    CGalleryManifest* manifest = nullptr;
    if (FAILED(CGalleryManifest::Create(&manifest)))
        return 0;
    if (!translation.GetManifests().empty())
        manifest->metadata->SetIdentifier(translation.GetManifests()[0]->id.GetString());
    translation.ApplyToManifest(manifest);
    manifest->Cleanup();
    CGalleryManifest::Destroy(&manifest);
    return 0;
}
