// Text page objects made from plain text or HTML rather than read from a
// page: the text laid out through the hidden editor and handed to the
// object as its content.
#pragma once

#include "pages/AnnotationInterfaces.h"
#include "pages/rich/RichTextRuns.h"

// Lays the text out in the format at the width (800 when 0), wrapped or not,
// and hands the result to the object as property 23; the property call's
// result (E_POINTER for no object).
HRESULT SetTextObjectText(IAnnotation4Base* object, const CAtlString& text, const CTextCharFormat& format,
                          int width, int height, bool wrap);
// A new text object holding the HTML laid out at the width (800 when 0).
CComPtr<IAnnotation4Base> CreateTextObjectFromHtml(const CAtlString& html, int width,
                                                   IAnnotationOwner* owner);

// A new text object with the text in the format; returned also when the
// layout fails.
CComPtr<IAnnotation4Base> CreateTextObject(const CAtlString& text, const CTextCharFormat& format,
                                           IAnnotationOwner* owner, int width, int height, bool wrap);
// "Face - size" of the format, laid out in that format, wrapped.
HRESULT SetFontSampleText(IAnnotation4Base* object, const CTextCharFormat& format, int width, int height);
// The object's own common format shown as its sample.
HRESULT ShowOwnFontSample(IAnnotation4Base* object, int width, int height);
