/*
 * Holds the process-wide page services in a single static record guarded by one mutex. Each setter
 * moves its value in under the lock, and each getter returns a copy taken under the lock, so
 * callers never hold a reference into the shared state. PageTickCount falls back to GetTickCount
 * when no clock is set. The default IAnnotationResource methods draw nothing and report E_NOTIMPL
 * or null.
 */
#include "pages/PageServices.h"

#include "pages/AnnotationInterfaces.h"
#include "platform/files/FileApi.h"

#include <mutex>

namespace
{

struct Services
{
    std::mutex mutex;
    std::shared_ptr<IAnnotationResource> resource;
    ButtonPainter painter;
    TickClock clock;
};

Services& State()
{
    // A function-local static is constructed once, on first use, even when several threads arrive
    // at the same time.
    static Services services;
    return services;
}

} // namespace

std::shared_ptr<IAnnotationResource> GetAnnotationResource()
{
    Services& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.resource;
}

void SetAnnotationResource(std::shared_ptr<IAnnotationResource> resource)
{
    Services& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.resource = std::move(resource);
}

ButtonPainter GetButtonPainter()
{
    Services& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.painter;
}

void SetButtonPainter(ButtonPainter painter)
{
    Services& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.painter = std::move(painter);
}

uint32_t PageTickCount()
{
    TickClock clock;
    {
        Services& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The clock is copied under the lock and called after the lock is released. A clock that
        // itself calls into these services therefore cannot deadlock on the non-recursive mutex.
        clock = s.clock;
    }
    return clock ? clock() : static_cast<uint32_t>(GetTickCount());
}

void SetPageTickClock(TickClock clock)
{
    Services& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.clock = std::move(clock);
}

// --- Defaults of the resource: nothing to draw, nothing known ---------------

HRESULT IAnnotationResource::DrawWebLinkIcon(VDGraphicsContext*, float, float, float, float)
{
    // A resource that overrides none of these methods draws no icons and knows no page numbers;
    // callers receive E_NOTIMPL or null.
    return E_NOTIMPL;
}
HRESULT IAnnotationResource::DrawPageLinkIcon(VDGraphicsContext*, float, float, float, float)
{
    return E_NOTIMPL;
}
HRESULT IAnnotationResource::DrawFileLinkIcon(VDGraphicsContext*, float, float, float, float)
{
    return E_NOTIMPL;
}
HRESULT IAnnotationResource::DrawSoundIcon(VDGraphicsContext*, float, float, float, float)
{
    return E_NOTIMPL;
}
HRESULT IAnnotationResource::DrawLockIcon(VDGraphicsContext*, float, float, float, float)
{
    return E_NOTIMPL;
}
HRESULT IAnnotationResource::DrawClonerIcon(VDGraphicsContext*, float, float, float, float)
{
    return E_NOTIMPL;
}
std::shared_ptr<VDImage> IAnnotationResource::GetFlashPlaceholderImage()
{
    return nullptr;
}
void IAnnotationResource::ReportFlashPlayerMissing() {}
HRESULT IAnnotationResource::GetPlayerImage(std::shared_ptr<VDImage>*)
{
    return E_NOTIMPL;
}
HRESULT IAnnotationResource::GetPageNumber(const CAtlString&, int, int*)
{
    return E_NOTIMPL;
}
