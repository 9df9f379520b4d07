// Enters the composite page objects and the shapes and pictures into the
// factory's constructor table (indexed by type code).
#include "pages/AnnotationFactory.h"
#include "pages/GroupAnnotation.h"
#include "pages/MetafileAnnotation.h"
#include "pages/RasterImageAnnotation.h"
#include "pages/ShapeAnnotation.h"

void EnterCompositeConstructors(AnnotationConstructor* table)
{
    table[AnnotationTypeGroup] = [](IAnnotationOwner* owner) -> IAnnotation4Base*
    { return static_cast<CCompoundAnnotation*>(new CoAnnotationCollection(owner)); };
    table[AnnotationTypeShape] = [](IAnnotationOwner* owner) -> IAnnotation4Base*
    { return new CoAnnotationShape(owner); };
    table[AnnotationTypeRasterImage] = [](IAnnotationOwner* owner) -> IAnnotation4Base*
    { return static_cast<CAnnotationBase*>(new CoAnnotationRasterImage(owner)); };
    table[AnnotationTypeMetafile] = [](IAnnotationOwner* owner) -> IAnnotation4Base*
    { return new CoAnnotationMetafile(owner); };
}
