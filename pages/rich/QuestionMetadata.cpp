/*
 * Reads and edits the XML fragment stored on question and choice objects. It also turns answer
 * numbers into label texts and checks typed answers. Every reader goes through ParseFragment,
 * which parses into a TiXmlDocument owned by the caller. The returned element is valid only while
 * that document lives. The words for true/false and yes/no labels are shared state: SetLabelWords
 * writes them and GetLabelText reads them, both under one mutex.
 */
#include "pages/rich/QuestionMetadata.h"

#include "pages/AnnotationProperties.h"
#include "platform/xml/XmlHelpers.h"

#include <cstdlib>
#include <mutex>
#include <tinyxml.h>

namespace
{

struct LabelWords
{
    std::mutex mutex;
    CAtlString yes = L"Yes", no = L"No", trueWord = L"True", falseWord = L"False";
};

LabelWords& Words()
{
    // A function-local static is created once, on first use, even when several threads call this
    // first at the same time.
    static LabelWords words;
    return words;
}

// The object's fragment parsed; its first element, or null.
TiXmlElement* ParseFragment(IAnnotation4Base* object, TiXmlDocument& document)
{
    if (object == nullptr)
        return nullptr;
    CStringAProp metadata(PropStringA64);
    if (FAILED(object->GetProperty(&metadata)) || metadata.value.IsEmpty())
        return nullptr;
    if (FAILED(ParseXmlText(document, metadata.value.GetString())))
        return nullptr;
    // The element points into `document`, so callers keep their TiXmlDocument alive while they use
    // it.
    return document.FirstChildElement();
}

} // namespace

void ReadQuestionAttributes(IAnnotation4Base* object, const std::shared_ptr<CQuestionAttributes>& attributes)
{
    if (!attributes)
        return;
    TiXmlDocument document;
    TiXmlElement* element = ParseFragment(object, document);
    if (element == nullptr)
        return;
    GetXmlAttributeStringA(element, "format", attributes->m_format);
    GetXmlAttributeStringA(element, "labelstyle", attributes->m_labelStyle);
    GetXmlAttributeStringA(element, "correct", attributes->m_correct);
    GetXmlAttributeStringA(element, "explanation", attributes->m_explanation);
}

int ReadChoiceLabel(IAnnotation4Base* object)
{
    TiXmlDocument document;
    // With no fragment, or no label attribute, the result is 0.
    int32_t label = 0;
    if (TiXmlElement* element = ParseFragment(object, document))
        GetXmlAttributeInt(element, "label", label);
    return label;
}

CAtlStringA SetChoiceLabel(IAnnotation4Base* object, int n)
{
    TiXmlDocument document;
    CAtlStringA text;
    if (TiXmlElement* element = ParseFragment(object, document))
    {
        // Only the returned text carries the new label. The object's own property is not changed
        // here.
        element->SetAttribute("label", n);
        GetXmlElementAsText(element, text);
    }
    return text;
}

void SetLabelWords(const CAtlString& trueWord, const CAtlString& falseWord, const CAtlString& yesWord,
                   const CAtlString& noWord)
{
    LabelWords& w = Words();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.trueWord = trueWord;
    w.falseWord = falseWord;
    w.yes = yesWord;
    w.no = noWord;
}

CAtlString GetLabelText(int n, const CAtlStringA& labelStyle)
{
    if (n >= 1 && n <= 10)
    {
        // The letter is 64 + n, so 1 gives A and 10 gives J. This case takes no lock because it
        // reads no shared words.
        if (labelStyle == "upper-alpha")
            return CAtlString(wchar_t(64 + n), 1);
        LabelWords& w = Words();
        std::lock_guard<std::mutex> lock(w.mutex);
        if (labelStyle == "true/false")
            return n == 1 ? w.trueWord : w.falseWord;
        if (labelStyle == "yes/no")
            return n == 1 ? w.yes : w.no;
    }
    // A number outside 1..10, or a style not named above, ends here.
    return CAtlString(L"<invalid>");
}

bool IsChoiceCorrect(int n, const CAtlStringA& correct)
{
    CAtlStringA needle;
    // Both needle and haystack are padded with spaces so that only whole numbers match. For
    // correct "2 10", the haystack " 2 10 " contains no " 1 ".
    needle.Format(" %i ", n);
    CAtlStringA haystack;
    haystack.Format(" %s ", correct.GetString());
    return haystack.Find(needle.GetString()) >= 0;
}

CAtlStringA NormalizeCorrectAnswers(const CAtlStringA& correct)
{
    CAtlStringA out;
    // Trying 1..10 in order sorts the answers, drops duplicates and drops anything outside that
    // range. "10 3 3" becomes "3 10".
    for (int n = 1; n <= 10; ++n)
    {
        if (!IsChoiceCorrect(n, correct))
            continue;
        if (!out.IsEmpty())
            out += " ";
        out.AppendFormat("%i", n);
    }
    return out;
}

CAtlString GetCorrectAnswerText(const CQuestionAttributes& a)
{
    if (a.m_correct.IsEmpty())
        return CAtlString();
    if (a.m_format == "numeric" || a.m_format == "fraction")
        return CAtlString(a.m_correct);
    if (a.m_labelStyle == "true/false" || a.m_labelStyle == "yes/no" || a.m_format == "choice")
        return GetLabelText(int(std::strtol(a.m_correct.GetString(), nullptr, 10)), a.m_labelStyle);
    CAtlString out;
    CAtlStringA rest = a.m_correct;
    // The trailing space ends the last piece the same way as the others. After it, p reaches the
    // terminator and the loop stops.
    rest += " ";
    const char* p = rest.GetString();
    bool first = true;
    while (*p != '\0')
    {
        const char* space = p;
        while (*space != ' ' && *space != '\0')
            ++space;
        const CAtlStringA piece(p, int(space - p));
        if (!first)
            out += L",";
        first = false;
        // Each piece becomes its own label. Correct "1 3" in upper-alpha style reads "A,C".
        out += GetLabelText(int(std::strtol(piece.GetString(), nullptr, 10)), a.m_labelStyle);
        if (*space == '\0')
            break;
        p = space + 1;
    }
    return out;
}

bool IsValidNumericAnswer(const CAtlStringA& answer, CAtlStringA& format)
{
    format = "numeric";
    const char* text = answer.GetString();
    const int length = answer.GetLength();
    // An empty answer is accepted as numeric.
    if (length == 0)
        return true;
    int start = 0;
    if (text[0] == '-' || text[0] == '+')
        start = 1;
    bool dot = false, slash = false, space = false;
    int spaceAt = -1;
    for (int i = start; i < length; ++i)
    {
        const char c = text[i];
        if (c == ' ')
        {
            // Only one space is allowed. It must come after some digits and before any dot or
            // slash, as in "1 1/2".
            if (dot || slash || space || i == start)
                return false;
            space = true;
            spaceAt = i;
            format = "fraction";
        }
        else if (c == '/')
        {
            if (dot || slash || i == start || i == length - 1)
                return false;
            // A slash straight after the space is refused, so "1 /2" is invalid.
            if (space && i == spaceAt + 1)
                return false;
            slash = true;
            format = "fraction";
        }
        else if (c == '.')
        {
            // A dot needs digits on both sides and cannot share an answer with a space or a slash.
            // "-.5" and "3." are refused, and "3.5" is numeric.
            if (dot || space || slash || i == start || i == length - 1)
                return false;
            dot = true;
            format = "numeric";
        }
        else if (c < '0' || c > '9')
            return false;
    }
    // A space without a slash, as in "1 2", is not a mixed fraction.
    if (space && !slash)
        return false;
    return true;
}

bool IsChoiceCountValid(IAnnotation4Base* question, int count)
{
    if (question == nullptr)
        return false;
    auto attributes = std::make_shared<CQuestionAttributes>();
    ReadQuestionAttributes(question, attributes);
    if (attributes->m_format == "numeric" || attributes->m_format == "fraction")
        return count <= 10;
    return count >= 2 && count <= 10;
}

bool IsResponseObject(IAnnotation4Base* object)
{
    if (object == nullptr)
        return false;
    CStringProp markup(PropString65);
    object->GetProperty(&markup);
    // The result of GetProperty is ignored. The check is only whether the PropString65 text
    // contains "<response".
    return markup.value.Find(L"<response") >= 0;
}
