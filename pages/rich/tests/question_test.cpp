/*
 * Tests question and question-choice objects: two-part groups of a label text and a body text that
 * carry one XML metadata element. The builders create these groups, and saving to and loading from
 * XML must keep the parts, label width and metadata. The Questions fixture registers the rich
 * object types before each test. It also offers helpers to save, load, read metadata, reach the
 * list view of the two parts and read a rect. Several cases save and load again to check that the
 * values come back the same. Free functions that turn labels, correct answers and numeric answers
 * into text are tested on their own.
 */
#include "drawing/VDBackingStore.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDImage.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/rich/CoAnnotationQuestionChoice.h"
#include "pages/rich/CoAnnotationText.h"
#include "pages/rich/QuestionBuilders.h"
#include "pages/rich/QuestionMetadata.h"
#include "pages/rich/RichPageObjects.h"
#include "pages/rich/TextLayout.h"
#include "pages/rich/TextObjectBuilders.h"
#include "pages/rich/tests/RichTestSupport.h"

using namespace richtest;

namespace
{

class Questions : public ::testing::Test
{
protected:
    // Runs before each test so that the rich object types are registered when the factory and the
    // XML loader are called.
    void SetUp() override { RegisterRichPageObjects(); }

    // Saves with flags 0. A failed save is recorded as a test failure, and the returned text may
    // then be empty.
    static std::string Saved(IAnnotation4Base* object)
    {
        CAtlStringA text;
        EXPECT_EQ(SaveAnnotationToXmlText(object, &text, 0), S_OK);
        return text.GetString();
    }

    // The expected argument lets a caller check a failure code. The object pointer is returned
    // whatever the result.
    static CComPtr<IAnnotation4Base> Loaded(const std::string& xml, HRESULT expected = S_OK)
    {
        CComPtr<IAnnotation4Base> object;
        EXPECT_EQ(LoadAnnotationFromXmlText(xml.c_str(), nullptr, &object), expected) << xml;
        return object;
    }

    static std::string Metadata(IAnnotation4Base* object)
    {
        CStringAProp value(PropStringA64);
        return SUCCEEDED(object->GetProperty(&value)) ? value.value.GetString() : "<none>";
    }

    // The object's own load result (the factory reports every failure as
    // E_FAIL).
    static HRESULT LoadResult(int type, const std::string& xml)
    {
        Parsed parsed(xml);
        CComPtr<IAnnotation4Base> object = CreateAnnotation(type, nullptr);
        return object->LoadFromElement(parsed.root);
    }

    static CComPtr<IAnnotation4List> List(IAnnotation4Base* object)
    {
        IAnnotation4List* list = nullptr;
        EXPECT_EQ(object->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list)), S_OK);
        CComPtr<IAnnotation4List> held;
        // Attach takes over the reference that QueryInterface added, so the returned pointer holds
        // exactly one reference.
        held.Attach(list);
        return held;
    }

    static VDRectF Rect(IAnnotation4Base* object)
    {
        VDRectF r;
        // GetRect fills position and size through four out pointers.
        object->GetRect(&r.x, &r.y, &r.width, &r.height);
        return r;
    }
};

// Template for one text part: %d sets its x translation and %s its visible text, so Part can place
// parts side by side.
const char* const kTextPart =
    "<text transform=\"translate(%d,10) rotate(0,50,10) scale(1.000,1.000)\" "
    "editwidth=\"100\" editheight=\"20\"><tspan justification=\"left\" bullet=\"0\"><tspan><tspan "
    "x=\"4.00\" y=\"17.00\" textLength=\"20.00\" font-family=\"Arial\" font-size=\"20\" "
    "fill=\"#000000\">%s</tspan></tspan></tspan></text>";

std::string Part(int x, const char* text)
{
    // Fits the template with the short texts used here; snprintf cuts off anything longer than 511
    // characters.
    char buffer[512];
    snprintf(buffer, sizeof buffer, kTextPart, x, text);
    return buffer;
}

} // namespace

TEST_F(Questions, ChoiceBuilderPlacesPartsAndMetadata)
{
    CComPtr<IAnnotation4Base> choice = CreateQuestionChoice(2, L"B", 40, L"", 300);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->GetAnnotationType(), AnnotationTypeQuestionChoice);
    EXPECT_EQ(ReadChoiceLabel(choice), 2);
    EXPECT_EQ(Metadata(choice), "<choicetext label='2'/>");

    // A free text object made with the same text, format and width is the reference point. The
    // body is expected 40 units to its right, the label width given to the builder.
    CComPtr<IAnnotation4Base> placed = CreateTextObject(L" ", ChoiceTextFormat(), nullptr, 300, 1000, true);
    CComPtr<IAnnotation4List> list = List(choice);
    EXPECT_EQ(list->GetCount(), 2);
    CComPtr<IAnnotation4Base> body = list->GetAt(1);
    CStringProp text(PropPlainText);
    body->GetProperty(&text);
    EXPECT_EQ(Utf8(text.value), " ");
    EXPECT_FLOAT_EQ(Rect(body).x, Rect(placed).x + 40);
    // Indexes outside 0 and 1 give an empty pointer rather than failing.
    EXPECT_FALSE(list->GetAt(2));
    EXPECT_FALSE(list->GetAt(-1));

    CStringProp label(PropPlainText);
    EXPECT_EQ(GetLabelPartProperty(choice, &label), S_OK);
    EXPECT_EQ(Utf8(label.value), "B");
    // SetChoiceLabel returns rewritten metadata using double quotes instead of storing it on the
    // object.
    EXPECT_EQ(CAtlStringA(SetChoiceLabel(choice, 7)), CAtlStringA("<choicetext label=\"7\"/>"));
    EXPECT_EQ(ReadChoiceLabel(choice), 2) << "the object is not changed";
}

TEST_F(Questions, QuestionBuilderEscapesItsValues)
{
    // The values contain <, &, and both kinds of quote, so the metadata must escape them to stay
    // one well-formed element.
    CComPtr<IAnnotation4Base> question = CreateQuestion(L"1.", 30, L"What is <b> & 'c'?", 400, "choice",
                                                        "upper-alpha", "1 3", "It's \"A\" & <C>");
    ASSERT_TRUE(question);
    EXPECT_EQ(question->GetAnnotationType(), AnnotationTypeQuestion);
    const std::string metadata = Metadata(question);
    // The builder writes the attributes in a fixed order: format, labelstyle, correct,
    // explanation.
    EXPECT_LT(metadata.find("format="), metadata.find("labelstyle="));
    EXPECT_LT(metadata.find("labelstyle="), metadata.find("correct="));
    EXPECT_LT(metadata.find("correct="), metadata.find("explanation="));
    auto attributes = std::make_shared<CQuestionAttributes>();
    ReadQuestionAttributes(question, attributes);
    EXPECT_EQ(attributes->m_format, CAtlStringA("choice"));
    EXPECT_EQ(attributes->m_labelStyle, CAtlStringA("upper-alpha"));
    EXPECT_EQ(attributes->m_correct, CAtlStringA("1 3"));
    EXPECT_EQ(attributes->m_explanation, CAtlStringA("It's \"A\" & <C>"));

    // Saved and read again: the fragment is the same element.
    CComPtr<IAnnotation4Base> again = Loaded(Saved(question));
    ASSERT_TRUE(again);
    auto read = std::make_shared<CQuestionAttributes>();
    ReadQuestionAttributes(again, read);
    EXPECT_EQ(read->m_explanation, attributes->m_explanation);
    EXPECT_EQ(read->m_correct, attributes->m_correct);
    // Casting to the concrete class shows that the label width 30 survives a save and a load.
    EXPECT_EQ(
        static_cast<CoAnnotationQuestionChoice*>(static_cast<IAnnotation4Base*>(again))->GetLabelWidth(), 30);
    // A second round trip must give the same metadata text, so saving is stable once an object has
    // been loaded.
    EXPECT_EQ(Metadata(again), Metadata(Loaded(Saved(again))));
}

TEST_F(Questions, GroupsLoadWithExactlyTwoParts)
{
    const std::string two = "<g class=\"question\" labelwidth=\"40\"><votemetadata><questiontext "
                            "format='numeric' correct='3/4'/></votemetadata>" +
                            Part(10, "1.") + Part(50, "How much?") + "</g>";
    CComPtr<IAnnotation4Base> question = Loaded(two);
    ASSERT_TRUE(question);
    auto attributes = std::make_shared<CQuestionAttributes>();
    ReadQuestionAttributes(question, attributes);
    EXPECT_EQ(attributes->m_format, CAtlStringA("numeric"));
    // A numeric question accepts a choice count of 0.
    EXPECT_TRUE(IsChoiceCountValid(question, 0));
    EXPECT_EQ(Utf8(GetCorrectAnswerText(*attributes)), "3/4");

    const std::string three =
        "<g class=\"questionchoice\">" + Part(10, "A") + Part(50, "b") + Part(90, "c") + "</g>";
    // Both three parts and one part make the object's own load fail with E_INVALIDARG.
    EXPECT_EQ(LoadResult(AnnotationTypeQuestionChoice, three), E_INVALIDARG);
    EXPECT_EQ(
        LoadResult(AnnotationTypeQuestionChoice, "<g class=\"questionchoice\">" + Part(10, "A") + "</g>"),
        E_INVALIDARG);

    // Without metadata there is nothing to hand out; the label width starts
    // at 0.
    CComPtr<IAnnotation4Base> bare =
        Loaded("<g class=\"questionchoice\">" + Part(10, "A") + Part(50, "b") + "</g>");
    ASSERT_TRUE(bare);
    CStringAProp metadata(PropStringA64);
    EXPECT_EQ(bare->GetProperty(&metadata), E_NOTIMPL);
    // Saving still writes the labelwidth attribute, with the value 0.
    EXPECT_NE(Saved(bare).find("labelwidth=\"0\""), std::string::npos);
}

TEST_F(Questions, ListOperationsAndProperties)
{
    CComPtr<IAnnotation4Base> question = CreateQuestion(L"Q", 40, L"Body", 300, "", "", "", "");
    CComPtr<IAnnotation4List> list = List(question);
    CComPtr<IAnnotation4Base> label = list->GetAt(0);
    CComPtr<IAnnotation4Base> body = list->GetAt(1);
    CComPtr<IAnnotation4Base> stranger = CreateAnnotation(AnnotationTypeText, nullptr);
    EXPECT_EQ(list->IndexOf(label), 0);
    EXPECT_EQ(list->IndexOf(body), 1);
    // An object that is not in the list also gives 0, not a negative index.
    EXPECT_EQ(list->IndexOf(stranger), 0);
    // The part count is fixed at two: adding at index 2 fails, and Remove and Clear are not
    // implemented.
    EXPECT_EQ(list->Add(stranger, 2), E_INVALIDARG);
    EXPECT_EQ(list->Remove(label), E_NOTIMPL);
    EXPECT_EQ(list->Clear(), E_NOTIMPL);

    CBoolProp groupable(PropGroupable, true);
    EXPECT_EQ(question->GetProperty(&groupable), S_OK);
    // The property starts as true, so reading false shows that the getter wrote it.
    EXPECT_FALSE(groupable.value);
    CComPtr<IAnnotation4List> group = CreateCollectionAnnotation(nullptr);
    // A collection refuses to take a question as a member.
    EXPECT_EQ(group->Add(question, -1), E_INVALIDARG);

    // Metadata must be one element: anything else would break the page.
    for (const char* bad : {"a<b", "<a/><b/>", "<a>", "text <a/>"})
    {
        CStringAProp value(PropStringA64, bad);
        EXPECT_EQ(question->SetProperty(&value), E_INVALIDARG) << bad;
    }
    CStringAProp good(PropStringA64, "<choicetext label='3'/>");
    EXPECT_EQ(question->SetProperty(&good), S_OK);
    // The new metadata is what ReadChoiceLabel reads afterwards.
    EXPECT_EQ(ReadChoiceLabel(question), 3);
}

TEST_F(Questions, ReplacingTheBodyKeepsTheLabelDistance)
{
    CComPtr<IAnnotation4Base> question = CreateQuestion(L"Q", 40, L"Body", 300, "", "", "", "");
    CComPtr<IAnnotation4List> list = List(question);
    CComPtr<IAnnotation4Base> body = list->GetAt(1);
    // The old body drawn at scale 1.5.
    const VDRectF b = Rect(body);
    // Stretching only the width by 1.5 makes the body report a scale of 1.5 through PropFloat29.
    body->SetRect(b.x, b.y, b.width * 1.5f, b.height);
    CFloatProp scale(PropFloat29, 0);
    body->GetProperty(&scale);
    ASSERT_NEAR(scale.value, 1.5f, 0.001f);

    CComPtr<IAnnotation4Base> replacement =
        CreateTextObject(L"New", ChoiceTextFormat(), nullptr, 200, 100, true);
    replacement->SetRect(500, 0, 200, 30);
    EXPECT_EQ(list->Add(replacement, 1), S_OK);
    // The label keeps its old distance from the body: 60 is the label width 40 at the old scale
    // 1.5, so the label moves to 500 - 60 = 440.
    EXPECT_NEAR(Rect(list->GetAt(0)).x, 500 - 60, 0.01f);
    EXPECT_EQ(static_cast<IAnnotation4Base*>(list->GetAt(1)), static_cast<IAnnotation4Base*>(replacement));
}

TEST_F(Questions, PreviewHeightWithoutAContext)
{
    CComPtr<IAnnotation4Base> question =
        CreateQuestion(L"Q", 40, L"A body long enough to wrap at a narrow width", 600, "", "", "", "");
    CTextPropertiesPtr value(PropTextProperties);
    ASSERT_EQ(GetBodyPartProperty(question, &value), S_OK);
    std::unique_ptr<CTextProperties> body(value.value);
    const float labelWidth = GetLabelPartRect(question).width;
    // The expected height comes from wrapping the body to the preview width less the label part's
    // width, here 200 minus that width.
    std::unique_ptr<CTextProperties> expected(WrapParagraphs(*body, 200 - labelWidth));
    // A null graphics context only measures. The height must still match the wrapped body.
    const float height = DrawQuestionPreview(nullptr, question, 200);
    EXPECT_GT(height, 0);
    EXPECT_FLOAT_EQ(height, expected->GetEditHeight());

    CAnnotationArray questions;
    questions.Add(question);
    CAtlArray<CAtlString> texts;
    CollectBodyTexts(questions, texts);
    ASSERT_EQ(texts.GetCount(), 1u);
    EXPECT_EQ(Utf8(texts[0]), "A body long enough to wrap at a narrow width");

    // Drawn into a store: the same height, and something is drawn.
    VDBackingStore store(200, 200, true);
    // Drawing into a 200 by 200 store must give the same height that measuring gave.
    EXPECT_FLOAT_EQ(DrawQuestionPreview(store.GetGraphics(), question, 200), height);
    const QImage* image = store.GetBitmap()->GetQImage();
    ASSERT_TRUE(image);
    // Counts the pixels with any alpha. More than 20 means text was drawn, not just a stray mark.
    int inked = 0;
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            inked += qAlpha(image->pixel(x, y)) > 0;
    EXPECT_GT(inked, 20);

    // Not a question: nothing is reached through an empty pointer.
    CComPtr<IAnnotation4Base> text = CreateAnnotation(AnnotationTypeText, nullptr);
    EXPECT_EQ(DrawQuestionPreview(nullptr, text, 200), 0);
    // An object that is not a question has no label part, so its rect has width 0.
    EXPECT_EQ(GetLabelPartRect(text).width, 0);
}

TEST(QuestionMetadata, LabelTexts)
{
    struct Case
    {
        int n;
        const char* style;
        const char* text;
    } cases[] = {{2, "upper-alpha", "B"},         {10, "upper-alpha", "J"},  {11, "upper-alpha", "<invalid>"},
                 {0, "upper-alpha", "<invalid>"}, {1, "true/false", "True"}, {2, "true/false", "False"},
                 {7, "true/false", "False"},      {1, "yes/no", "Yes"},      {3, "yes/no", "No"},
                 {1, "Upper-Alpha", "<invalid>"}};
    // Upper-alpha covers 1 to 10 (A to J), and 0 or 11 give <invalid>. True/false and yes/no map 1
    // to the first word and any other number to the second. Style names are case-sensitive.
    for (const Case& c : cases)
        EXPECT_EQ(Utf8(GetLabelText(c.n, c.style)), c.text) << c.n << " " << c.style;
}

TEST(QuestionMetadata, CorrectAnswers)
{
    // The 12 is dropped, and the remaining numbers are written in ascending order with single
    // spaces.
    EXPECT_EQ(NormalizeCorrectAnswers("3  1 12"), CAtlStringA("1 3"));
    // Matching is by whole numbers: 1 is not found in "11", but it is found in "3 1" whatever the
    // order.
    EXPECT_FALSE(IsChoiceCorrect(1, "11"));
    EXPECT_TRUE(IsChoiceCorrect(1, "3 1"));

    struct Case
    {
        const char* format;
        const char* style;
        const char* correct;
        const char* text;
    } cases[] = {{"multiple", "upper-alpha", "1 3", "A,C"},
                 {"multiple", "yes/no", "1", "Yes"},
                 {"choice", "upper-alpha", "2", "B"},
                 {"fraction", "upper-alpha", "1 1/2", "1 1/2"},
                 {"choice", "upper-alpha", "", ""}};
    // Multiple answers become labels joined by commas in the label style. Fraction text passes
    // through unchanged, and an empty answer gives empty text.
    for (const Case& c : cases)
    {
        CQuestionAttributes a;
        a.m_format = c.format;
        a.m_labelStyle = c.style;
        a.m_correct = c.correct;
        EXPECT_EQ(Utf8(GetCorrectAnswerText(a)), c.text) << c.format << " " << c.correct;
    }
}

TEST(QuestionMetadata, NumericAnswers)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* format;
    } cases[] = {{"12", true, "numeric"},     {"-0.5", true, "numeric"}, {"+7", true, "numeric"},
                 {"-", true, "numeric"},      {"", true, "numeric"},     {"3/4", true, "fraction"},
                 {"1 3/4", true, "fraction"}, {".5", false, ""},         {"-.5", false, ""},
                 {"5.", false, ""},           {"3/", false, ""},         {"1/2/3", false, ""},
                 {"1.5/2", false, ""},        {"1 2", false, ""},        {"1 /2", false, ""},
                 {"1a", false, ""},           {"1  3/4", false, ""}};
    // Integers with an optional sign, decimals with digits on both sides, a lone sign and the
    // empty string are numeric. "a/b" and "whole a/b" with one space are fractions. Everything
    // else is rejected.
    for (const Case& c : cases)
    {
        CAtlStringA format;
        EXPECT_EQ(IsValidNumericAnswer(c.text, format), c.valid) << c.text;
        // Only valid answers are expected to set format, so it is checked just for those.
        if (c.valid)
            EXPECT_EQ(format, CAtlStringA(c.format)) << c.text;
    }
}

TEST_F(Questions, ChoiceCountsAndResponses)
{
    CComPtr<IAnnotation4Base> choice = CreateQuestion(L"Q", 40, L"B", 300, "choice", "upper-alpha", "1", "");
    // A choice question in upper-alpha style accepts 2 choices but not 1 or 11. A null object is
    // never valid.
    EXPECT_FALSE(IsChoiceCountValid(choice, 1));
    EXPECT_TRUE(IsChoiceCountValid(choice, 2));
    EXPECT_FALSE(IsChoiceCountValid(choice, 11));
    EXPECT_FALSE(IsChoiceCountValid(nullptr, 4));
    EXPECT_FALSE(IsResponseObject(choice));
    // Neither a question nor a null pointer is a response object; both give false.
    EXPECT_FALSE(IsResponseObject(nullptr));
}
