// Question objects made from plain texts, their two parts read, and a
// question drawn as a small preview.
#pragma once

#include "pages/AnnotationInterfaces.h"
#include "pages/rich/RichTextRuns.h"

class CoAnnotationQuestionChoice;

// The standard formats of choice texts (Arial 20) and question texts (Arial
// 28 bold), both black.
const CTextCharFormat& ChoiceTextFormat();
const CTextCharFormat& QuestionTextFormat();

// Adds a label part and a body part (a single space for an empty body) laid
// out at their widths, the body moved right by the label width.
HRESULT BuildQuestionParts(CoAnnotationQuestionChoice* question, const CAtlString& labelText,
                           const CTextCharFormat& labelFormat, int labelWidth, const CAtlString& bodyText,
                           const CTextCharFormat& bodyFormat, int bodyWidth);
CComPtr<IAnnotation4Base> CreateQuestionChoice(int labelNumber, const CAtlString& labelText, int labelWidth,
                                               const CAtlString& bodyText, int bodyWidth);
// The four metadata values are escaped into the fragment.
CComPtr<IAnnotation4Base> CreateQuestion(const CAtlString& labelText, int labelWidth,
                                         const CAtlString& bodyText, int bodyWidth, const CAtlStringA& format,
                                         const CAtlStringA& labelStyle, const CAtlStringA& correct,
                                         const CAtlStringA& explanation);

// The label part's rectangle; zeros for an object without two parts.
VDRectF GetLabelPartRect(IAnnotation4Base* question);
// GetProperty of the label / body part; E_INVALIDARG without two parts.
HRESULT GetLabelPartProperty(IAnnotation4Base* question, CAnnProp* value);
HRESULT GetBodyPartProperty(IAnnotation4Base* question, CAnnProp* value);
void CollectBodyTexts(const CAnnotationArray& questions, CAtlArray<CAtlString>& texts);
// Draws the label and the body text (when a context is given) and gives the
// body text's height at the width less the label's width.
float DrawQuestionPreview(VDGraphicsContext* context, IAnnotation4Base* question, float width);
