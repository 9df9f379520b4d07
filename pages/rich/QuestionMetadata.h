// The question metadata fragment that question objects carry (property
// 64): its attributes, label texts in a label style, correct-answer lists,
// validation of numeric and fraction answers and of the number of choices.
//
// A question's fragment: <questiontext format='..' labelstyle='..'
// correct='..' explanation='..'/>; a choice's: <choicetext label='n'/>.
#pragma once

#include "pages/AnnotationInterfaces.h"

#include <memory>

struct CQuestionAttributes
{
    CAtlStringA m_format;
    CAtlStringA m_labelStyle;
    CAtlStringA m_correct;
    CAtlStringA m_explanation;
};

// Attributes of the object's fragment; missing ones leave their field.
void ReadQuestionAttributes(IAnnotation4Base* object, const std::shared_ptr<CQuestionAttributes>& attributes);
// The choice's "label"; 0 when it has none.
int ReadChoiceLabel(IAnnotation4Base* object);
// The fragment with its label set to n (the object is not changed); empty
// when the object has no fragment.
CAtlStringA SetChoiceLabel(IAnnotation4Base* object, int n);

void SetLabelWords(const CAtlString& trueWord, const CAtlString& falseWord, const CAtlString& yesWord,
                   const CAtlString& noWord);
CAtlString GetLabelText(int n, const CAtlStringA& labelStyle);
bool IsChoiceCorrect(int n, const CAtlStringA& correct);
CAtlStringA NormalizeCorrectAnswers(const CAtlStringA& correct);
CAtlString GetCorrectAnswerText(const CQuestionAttributes& attributes);
bool IsValidNumericAnswer(const CAtlStringA& answer, CAtlStringA& format);
bool IsChoiceCountValid(IAnnotation4Base* question, int count);
bool IsResponseObject(IAnnotation4Base* object);
