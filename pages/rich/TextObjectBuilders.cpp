/*
 * Turns plain text, HTML or a format's description into laid-out content and sets it on a text
 * object as its text-properties property. HandOver owns each new content during the SetProperty
 * call and deletes it when that call returns. The two creating functions return the new object
 * whatever the property call reports.
 */
#include "pages/rich/TextObjectBuilders.h"

#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/FontInfoProp.h"
#include "pages/rich/TextLayout.h"

#include <memory>

namespace
{

// The property value wraps the raw pointer; the unique_ptr deletes the content after SetProperty
// returns.
HRESULT HandOver(IAnnotation4Base* object, CTextProperties* laidOut)
{
    std::unique_ptr<CTextProperties> content(laidOut);
    CTextPropertiesPtr value(PropTextProperties, content.get());
    return object->SetProperty(&value);
}

} // namespace

HRESULT SetTextObjectText(IAnnotation4Base* object, const CAtlString& text, const CTextCharFormat& format,
                          int width, int height, bool wrap)
{
    if (object == nullptr)
        return E_POINTER;
    return HandOver(object, LayoutPlainText(text, format, width, height, wrap));
}

CComPtr<IAnnotation4Base> CreateTextObjectFromHtml(const CAtlString& html, int width, IAnnotationOwner* owner)
{
    // The layout happens before the object exists; when creation fails, the content is deleted on
    // return.
    std::unique_ptr<CTextProperties> content(LayoutHtml(html, width));
    CComPtr<IAnnotation4Base> object = CreateAnnotation(AnnotationTypeText, owner);
    if (object)
        HandOver(object, content.release());
    return object;
}

CComPtr<IAnnotation4Base> CreateTextObject(const CAtlString& text, const CTextCharFormat& format,
                                           IAnnotationOwner* owner, int width, int height, bool wrap)
{
    CComPtr<IAnnotation4Base> object = CreateAnnotation(AnnotationTypeText, owner);
    // SetTextObjectText's result is not passed on.
    if (object)
        SetTextObjectText(object, text, format, width, height, wrap);
    return object;
}

HRESULT SetFontSampleText(IAnnotation4Base* object, const CTextCharFormat& format, int width, int height)
{
    // The sample text is the format's own description, wrapped at the width.
    return SetTextObjectText(object, format.GetDescription(), format, width, height, true);
}

HRESULT ShowOwnFontSample(IAnnotation4Base* object, int width, int height)
{
    if (object == nullptr)
        return E_POINTER;
    // The object's font info is read into info, and its format is shown as the sample.
    CFontInfoProp info;
    object->GetProperty(&info);
    return SetFontSampleText(object, info.m_format, width, height);
}
