/*
 * Registers one constructor for both the Flash and the video annotation types; each builds a
 * CoAnnotationFlash that keeps the type it was registered under.
 */
#include "pages/rich/FlashPageObjects.h"

#include "pages/AnnotationFactory.h"
#include "pages/rich/FlashAnnotation.h"

void RegisterFlashPageObjects()
{
    for (int type : {static_cast<int>(AnnotationTypeFlash), static_cast<int>(AnnotationTypeVideo)})
        RegisterAnnotationConstructor(type,
                                      [type](IAnnotationOwner* owner) -> IAnnotation4Base*
                                      { return new CoAnnotationFlash(owner, type); });
}
