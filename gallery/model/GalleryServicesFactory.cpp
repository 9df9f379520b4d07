/*
 * Keeps the installed factory in an atomic pointer, so it can be set and read from any thread
 * without a lock.
 */
#include "gallery/model/GalleryServicesFactory.h"

#include <atomic>

namespace
{
std::atomic<IGalleryServicesFactory*> g_factory{nullptr};
} // namespace

void GallerySetServicesFactory(IGalleryServicesFactory* factory)
{
    g_factory.store(factory);
}

IGalleryServicesFactory* GalleryGetServicesFactory()
{
    return g_factory.load();
}
