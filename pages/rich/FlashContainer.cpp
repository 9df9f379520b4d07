/*
 * Implements the stub container's movie loading and drawing, and the factory that hands out
 * containers. LoadMovie measures the movie from its header and keeps its background colour and
 * size. Render draws the annotation resource's player picture, at full opacity or with its alpha
 * scaled. CreateFlashContainer asks the test factory, read under the mutex, for a container when
 * one is installed, and otherwise makes a new stub.
 */
#include "pages/rich/FlashContainer.h"

#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "pages/AnnotationInterfaces.h"
#include "pages/PageServices.h"
#include "pages/rich/SwfHeader.h"

#include <mutex>

namespace
{
// Guards the test factory, so installing it and calling it from CreateFlashContainer never
// overlap.
std::mutex g_factoryMutex;
std::function<IFlashInterface*(IUnknown*)>& TestFactory()
{
    // A function-local static, built on first use rather than at namespace initialization; it
    // stays empty until a test installs a factory.
    static std::function<IFlashInterface*(IUnknown*)> factory;
    return factory;
}
} // namespace

bool CFakeFlashContainer::LoadMovie(const CVeltraFilePath& path, CSize* size, void* host,
                                    const RECT& objectRect)
{
    (void)host;
    (void)objectRect;
    // The path is remembered before any check, so it is kept even when the load is then refused.
    m_moviePath = path;
    if (!path.Exists())
        return false;
    const CSize frame = GetSwfFrameSize(path);
    if (size)
        *size = frame;
    // A movie must measure at least 10 x 10 pixels.
    if (frame.cx <= 9 || frame.cy <= 9)
        return false;
    // The colour and the size are only taken once the frame has passed the size check.
    m_backgroundColor = GetSwfBackgroundColor(path);
    SetSize(frame.cx, frame.cy);
    return true;
}

void CFakeFlashContainer::Render(VDGraphicsContext* context, VDRectF target, VDRectF update, int opacity,
                                 bool flag)
{
    (void)update;
    (void)flag;
    if (!context)
        return;
    const std::shared_ptr<IAnnotationResource> resource = GetAnnotationResource();
    if (!resource)
        return;
    std::shared_ptr<VDImage> picture;
    // Without a picture the call simply draws nothing; Render has no way to report a failure.
    if (FAILED(resource->GetPlayerImage(&picture)) || !picture)
        return;
    const float width = static_cast<float>(picture->GetWidth());
    const float height = static_cast<float>(picture->GetHeight());
    // At full opacity the picture is drawn without image attributes.
    if (opacity == 255)
    {
        context->DrawImageAt(picture.get(), target, 0, 0, width, height, 2);
        return;
    }
    // The picture's alpha scaled by the opacity (0 to 255).
    VDColorMatrix matrix;
    matrix.SetIdentity();
    // Entry [3][3] multiplies alpha: opacity 128 gives 128 / 255 ≈ 0.502, about half transparent.
    matrix.GetMatrix()->m[3][3] = static_cast<float>(opacity) / 255.0f;
    VDImageAttributes attributes;
    attributes.SetColorMatrix(matrix.GetMatrix().get());
    context->DrawImageAt(picture.get(), target, 0, 0, width, height, 2, &attributes);
}

IFlashInterface* CreateFlashContainer(IUnknown* owner, bool* isStub)
{
    // *isStub is set before the owner check, so it reads true even when null is returned.
    if (isStub)
        *isStub = true;
    if (!owner)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(g_factoryMutex);
        // An installed factory's result is returned as it is, even null. The lock is held during
        // the call, so a factory must not call SetFlashContainerFactoryForTesting.
        if (TestFactory())
            return TestFactory()(owner);
    }
    return new CFakeFlashContainer(owner);
}

void SetFlashContainerFactoryForTesting(std::function<IFlashInterface*(IUnknown* owner)> factory)
{
    std::lock_guard<std::mutex> lock(g_factoryMutex);
    // Moving in an empty function makes TestFactory() test false, so CreateFlashContainer makes
    // stubs again.
    TestFactory() = std::move(factory);
}
