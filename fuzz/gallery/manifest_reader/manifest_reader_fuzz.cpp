// Manifest text from outside: the reader must answer for any bytes, and the
// tree it leaves (complete or partial) must be consistent and tear down.
#include "gallery/model/GalleryManifest.h"
#include "gallery/model/GalleryNodeTree.h"
#include "gallery/model/GalleryOrganization.h"
#include "gallery/model/ManifestReader.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// Walks an activity tree recursively: each activity's parent must be the enclosing activity (null
// at the top), its organisation the one being walked, and each of its files must point back at it.
// A null list counts as empty.
void checkActivities(const CGalleryActivityList* list, const CGalleryActivity* parent,
                     const CGalleryOrganization* org)
{
    for (size_t i = 0; list && i < list->count; ++i)
    {
        const CGalleryActivity* a = list->data[i];
        if (a->parent != parent || a->organization != org)
            std::abort();
        for (size_t f = 0; f < a->files->count; ++f)
            if (a->files->data[f]->activity != a)
                std::abort();
        checkActivities(a->children, a, org);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inputs over 1 MiB are skipped to bound each run.
    if (size > (1u << 20))
        return 0;
    CGalleryManifest* manifest = nullptr;
    if (FAILED(CGalleryManifest::Create(&manifest)))
        return 0;
    // The reader's result is ignored, so a partial tree left by a failed read gets the same checks
    // as a complete one.
    GalleryReadManifestXmlText(manifest, reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                               nullptr);
    for (size_t o = 0; o < manifest->organizations->count; ++o)
    {
        const CGalleryOrganization* org = manifest->organizations->data[o];
        // Each organisation must point back at the manifest that lists it.
        if (org->manifest != manifest)
            std::abort();
        checkActivities(org->activities, nullptr, org);
    }
    // Whatever the reader built, complete or partial, is cleaned up and destroyed.
    manifest->Cleanup();
    CGalleryManifest::Destroy(&manifest);
    return 0;
}
