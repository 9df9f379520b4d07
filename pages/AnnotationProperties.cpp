/*
 * Supplies each property class's marker value set by SetDefault, which generic code uses to mean
 * the objects disagree, plus the copy of the text-formatting pointer and the base intersection,
 * which reports E_NOTIMPL.
 */
#include "pages/AnnotationProperties.h"

HRESULT CAnnProp::IntersectWith(const CAnnProp&)
{
    return E_NOTIMPL;
}

void CLongProp::SetDefault()
{
    // Id 4 gets -1 as its marker and every other id gets 0.
    value = (id == 4) ? -1 : 0;
}

void CStringProp::SetDefault()
{
    value = L"?";
}

void CStringAProp::SetDefault()
{
    value = "?";
}

void CBoolProp::SetDefault()
{
    value = false;
}

void CFloatProp::SetDefault()
{
    value = 0.0f;
}

void CColorProp::SetDefault()
{
    value = 0xFFFFFFFEu;
}

void CLineCapProp::SetDefault()
{
    value = 255;
}

void CDashStyleProp::SetDefault()
{
    value = 5;
}

CAnnProp* CTextPropertiesPtr::Clone() const
{
    return new CTextPropertiesPtr(23, value);
}

void CTextPropertiesPtr::SetDefault()
{
    value = nullptr;
}

void CPointerProp::SetDefault()
{
    value = nullptr;
}
