// CoAnnotationMetafile: a vector picture (type 7) held as primitive page
// objects, written as a `g` of class "metafile" around its parts. Unlike a
// group it keeps its own transform on its element and hands some
// appearance properties on to every part.
#pragma once

#include "pages/CompoundAnnotation.h"

class CoAnnotationMetafile : public CCompoundAnnotation
{
public:
    explicit CoAnnotationMetafile(IAnnotationOwner* owner) : CCompoundAnnotation(owner) {}

    HRESULT SetProperty(const CAnnProp* value) override;
    HRESULT GetProperty(CAnnProp* value) override;
    HRESULT LoadFromElement(TiXmlElement* element) override;
    HRESULT SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument) override;
    int GetAnnotationType() override { return AnnotationTypeMetafile; }
};
