/*
 * Builds question and choice objects from plain texts and reads their parts back. Each object
 * holds two parts, a label and a body, and both are made by BuildQuestionParts. Build then stores
 * an XML fragment on the object, and QuestionMetadata.cpp parses that fragment later. Part is how
 * every reader gets at the two parts. It finds them only when the object exposes IAnnotation4List
 * with at least two entries, so any other object reads as having no parts.
 */
#include "pages/rich/QuestionBuilders.h"

#include "drawing/VDBrush.h"
#include "drawing/VDFont.h"
#include "drawing/VDGraphicsContext.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/CoAnnotationQuestionChoice.h"
#include "pages/rich/QuestionMetadata.h"
#include "pages/rich/TextLayout.h"
#include "pages/rich/TextObjectBuilders.h"
#include "platform/xml/MarkupEscape.h"

#include <memory>

namespace
{

CComPtr<IAnnotation4Base> Part(IAnnotation4Base* question, int index)
{
    if (question == nullptr)
        return CComPtr<IAnnotation4Base>();
    // QueryInterface adds a reference to the list, and the Release below gives it back. The part
    // itself is held by the returned CComPtr.
    IAnnotation4List* list = nullptr;
    if (FAILED(question->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list))) ||
        list == nullptr)
        return CComPtr<IAnnotation4Base>();
    // With fewer than two entries no part is returned, even when index 0 exists. This keeps a
    // label from being read off an object that has no body.
    CComPtr<IAnnotation4Base> part = list->GetCount() >= 2 ? list->GetAt(index) : CComPtr<IAnnotation4Base>();
    list->Release();
    return part;
}

CComPtr<IAnnotation4Base> Build(int type, const CTextCharFormat& format, const CAtlString& labelText,
                                int labelWidth, const CAtlString& bodyText, int bodyWidth,
                                const CAtlStringA& metadata)
{
    // Attach takes the new object's reference without adding one. A failed BuildQuestionParts
    // therefore frees the object when `object` goes out of scope.
    CoAnnotationQuestionChoice* question = new CoAnnotationQuestionChoice(type, nullptr);
    CComPtr<IAnnotation4Base> object;
    object.Attach(question);
    if (FAILED(BuildQuestionParts(question, labelText, format, labelWidth, bodyText, format, bodyWidth)))
        return CComPtr<IAnnotation4Base>();
    // The fragment goes into the PropStringA64 property, which ParseFragment in
    // QuestionMetadata.cpp reads back.
    CStringAProp value(PropStringA64, metadata);
    question->SetProperty(&value);
    return object;
}

} // namespace

const CTextCharFormat& ChoiceTextFormat()
{
    static const CTextCharFormat format(L"Arial", 1, 20, false, false, false, 0);
    return format;
}

const CTextCharFormat& QuestionTextFormat()
{
    static const CTextCharFormat format(L"Arial", 1, 28, true, false, false, 0);
    return format;
}

HRESULT BuildQuestionParts(CoAnnotationQuestionChoice* question, const CAtlString& labelText,
                           const CTextCharFormat& labelFormat, int labelWidth, const CAtlString& bodyText,
                           const CTextCharFormat& bodyFormat, int bodyWidth)
{
    if (question == nullptr)
        return E_POINTER;
    CComPtr<IAnnotation4Base> label =
        CreateTextObject(labelText, labelFormat, nullptr, labelWidth, 1000, true);
    CComPtr<IAnnotation4Base> body = CreateTextObject(bodyText.IsEmpty() ? CAtlString(L" ") : bodyText,
                                                      bodyFormat, nullptr, bodyWidth, 1000, true);
    if (!label || !body)
        return E_OUTOFMEMORY;
    float l = 0, t = 0, r = 0, b = 0;
    body->GetBoundsLTRB(&l, &t, &r, &b);
    // Only the body's left and right edges move, by the label width. A body at 0..300 with a label
    // width of 40 ends at 40..340, next to the label, and its top and bottom stay the same.
    body->SetBoundsLTRB(l + float(labelWidth), t, r + float(labelWidth), b);
    // Parts are appended label first, so Part(question, 0) is the label and Part(question, 1) is
    // the body.
    question->AppendPart(label);
    question->AppendPart(body);
    question->SetLabelWidth(labelWidth);
    question->RecalculateBounds();
    return S_OK;
}

CComPtr<IAnnotation4Base> CreateQuestionChoice(int labelNumber, const CAtlString& labelText, int labelWidth,
                                               const CAtlString& bodyText, int bodyWidth)
{
    CAtlStringA metadata;
    // A labelNumber of 3 gives `<choicetext label='3'/>`, which ReadChoiceLabel turns back into 3.
    metadata.Format("<choicetext label='%i'/>", labelNumber);
    return Build(AnnotationTypeQuestionChoice, ChoiceTextFormat(), labelText, labelWidth, bodyText, bodyWidth,
                 metadata);
}

CComPtr<IAnnotation4Base> CreateQuestion(const CAtlString& labelText, int labelWidth,
                                         const CAtlString& bodyText, int bodyWidth, const CAtlStringA& format,
                                         const CAtlStringA& labelStyle, const CAtlStringA& correct,
                                         const CAtlStringA& explanation)
{
    CAtlStringA metadata;
    // The values sit inside single-quoted attributes. Unescaped quotes or angle brackets in them
    // would break the fragment that ReadQuestionAttributes parses.
    metadata.Format("<questiontext format='%s' labelstyle='%s' correct='%s' explanation='%s'/>",
                    MarkupEscaped(format.GetString(), kEscapeXml).c_str(),
                    MarkupEscaped(labelStyle.GetString(), kEscapeXml).c_str(),
                    MarkupEscaped(correct.GetString(), kEscapeXml).c_str(),
                    MarkupEscaped(explanation.GetString(), kEscapeXml).c_str());
    return Build(AnnotationTypeQuestion, QuestionTextFormat(), labelText, labelWidth, bodyText, bodyWidth,
                 metadata);
}

VDRectF GetLabelPartRect(IAnnotation4Base* question)
{
    VDRectF rect;
    if (CComPtr<IAnnotation4Base> label = Part(question, 0))
        label->GetRect(&rect.x, &rect.y, &rect.width, &rect.height);
    return rect;
}

HRESULT GetLabelPartProperty(IAnnotation4Base* question, CAnnProp* value)
{
    CComPtr<IAnnotation4Base> part = Part(question, 0);
    return part ? part->GetProperty(value) : E_INVALIDARG;
}

HRESULT GetBodyPartProperty(IAnnotation4Base* question, CAnnProp* value)
{
    CComPtr<IAnnotation4Base> part = Part(question, 1);
    return part ? part->GetProperty(value) : E_INVALIDARG;
}

void CollectBodyTexts(const CAnnotationArray& questions, CAtlArray<CAtlString>& texts)
{
    for (size_t i = 0; i < questions.GetCount(); ++i)
    {
        CStringProp text(PropPlainText);
        // The result of the read is ignored and text.value is added either way. This gives exactly
        // one entry per question, in the same order as questions.
        GetBodyPartProperty(questions[i], &text);
        texts.Add(text.value);
    }
}

float DrawQuestionPreview(VDGraphicsContext* context, IAnnotation4Base* question, float width)
{
    CComPtr<IAnnotation4Base> label = Part(question, 0);
    CComPtr<IAnnotation4Base> body = Part(question, 1);
    if (!label || !body)
        return 0.0f;
    VDRectF l;
    label->GetRect(&l.x, &l.y, &l.width, &l.height);
    if (context != nullptr)
    {
        CStringProp text(PropPlainText);
        label->GetProperty(&text);
        // The label is always drawn at the origin in the choice font, whatever format the label
        // part was built with.
        VDFont font(ChoiceTextFormat().m_faceName, ChoiceTextFormat().m_size, 0);
        VDSolidBrush brush(VDColor::FromArgb(255, 0, 0, 0));
        VDStringFormat format;
        context->DrawString(text.value, text.value.GetLength(), &font, VDPointF(0, 0), &format, &brush);
    }
    VDRectF b;
    body->GetRect(&b.x, &b.y, &b.width, &b.height);
    CTextPropertiesPtr value(PropTextProperties);
    if (FAILED(body->GetProperty(&value)) || value.value == nullptr)
        return 0.0f;
    // copy takes ownership of the properties the body handed back, so they are deleted when the
    // function returns.
    std::unique_ptr<CTextProperties> copy(value.value);
    // The body wraps in the width left after the label. A preview width of 400 with a label 40
    // wide wraps the body at 360.
    std::unique_ptr<CTextProperties> laidOut(WrapParagraphs(*copy, width - l.width));
    laidOut->SetColorIfWhite(0);
    if (context != nullptr)
    {
        // The shift is the body's offset from the label. It is undone straight after drawing, so
        // the context's transform is left as it was.
        context->TranslateTransform(b.x - l.x, 0);
        laidOut->DrawRuns(context, VDRectF(0, 0, 2000, 2000), 2000, 2000, 128, 0);
        context->TranslateTransform(l.x - b.x, 0);
    }
    // The height is worked out and returned even when no context is given. Callers can pass null
    // to measure without drawing.
    return laidOut->GetEditHeight();
}
