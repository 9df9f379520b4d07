#include "drawing/OutsideMarkup.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/ShapeAnnotation.h"
#include "pages/rich/CoAnnotationText.h"
#include "pages/rich/FontInfoProp.h"
#include "pages/rich/RichPageObjects.h"
#include "pages/rich/TextObjectBuilders.h"
#include "pages/rich/tests/RichTestSupport.h"
#include "platform/xml/tests/XmlTestSupport.h"
#include "pages/rich/TextLayout.h"
#include "testing/ChildMeasure.h"
#include "drawing/tests/MarkupAnswers.h"
#include "testing/OutsideMarkup.h"
#include "testing/OutsideTextProbe.h"

#include <QDir>

#include <clocale>
#include <cmath>

using namespace richtest;

namespace
{

const CTextCharFormat kArial20(L"Arial", 0, 20, false, false, false, 0x0000FF);

class TextObject : public ::testing::Test
{
protected:
    void SetUp() override { RegisterRichPageObjects(); }

    static CComPtr<IAnnotation4Base> Made(const wchar_t* text, int width = 300)
    {
        return CreateTextObject(text, kArial20, nullptr, width, 1000, true);
    }

    static std::string Saved(IAnnotation4Base* object, int mode = 0)
    {
        CAtlStringA text;
        EXPECT_EQ(SaveAnnotationToXmlText(object, &text, mode), S_OK);
        return text.GetString();
    }

    static CComPtr<IAnnotation4Base> Loaded(const std::string& xml, HRESULT expected = S_OK)
    {
        CComPtr<IAnnotation4Base> object;
        EXPECT_EQ(LoadAnnotationFromXmlText(xml.c_str(), nullptr, &object), expected) << xml;
        return object;
    }

    static float Scale(IAnnotation4Base* object)
    {
        CFloatProp scale(PropFloat29, 0);
        EXPECT_EQ(object->GetProperty(&scale), S_OK);
        return scale.value;
    }

    static VDRectF Rect(IAnnotation4Base* object)
    {
        VDRectF r;
        object->GetRect(&r.x, &r.y, &r.width, &r.height);
        return r;
    }
};

const char* const kShapeGroup =
    "<g class=\"textshape\" layoutx=\"0.10\" layouty=\"0.20\" layoutwidth=\"0.80\" layoutheight=\"0.60\">"
    "<rect x=\"10\" y=\"20\" width=\"200\" height=\"100\" stroke=\"#000000\" stroke-width=\"4\" "
    "fill=\"none\"/>"
    "<text transform=\"translate(30,40) rotate(0,100,50) scale(1.000,1.000)\" editwidth=\"160\" "
    "editheight=\"30\"><tspan justification=\"left\" bullet=\"0\"><tspan><tspan x=\"4.00\" y=\"17.00\" "
    "textLength=\"10.00\" font-family=\"Arial\" font-size=\"20\" fill=\"#000000\">x</tspan></tspan></tspan>"
    "</text></g>";

} // namespace

TEST_F(TextObject, CreationDefaultsAndScale)
{
    CComPtr<IAnnotation4Base> object = CreateAnnotation(AnnotationTypeText, nullptr);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->GetAnnotationType(), AnnotationTypeText);
    EXPECT_FLOAT_EQ(Scale(object), 0.8f); // 640 box over 800 edit width
    CBoolProp kind(PropClassFlagA, false);
    EXPECT_EQ(object->GetProperty(&kind), S_OK);
    EXPECT_TRUE(kind.value);

    // A text of edit width 0 is drawn at scale 1.
    CTextProperties empty;
    empty.m_editWidth = 0;
    CTextPropertiesPtr value(PropTextProperties, &empty);
    EXPECT_EQ(object->SetProperty(&value), S_OK);
    EXPECT_FLOAT_EQ(Scale(object), 1.0f);
}

TEST_F(TextObject, PropertyTable)
{
    CComPtr<IAnnotation4Base> object = Made(L"Hello");
    CStringProp plain(PropPlainText);
    EXPECT_EQ(object->GetProperty(&plain), S_OK);
    EXPECT_EQ(Utf8(plain.value), "Hello");
    CStringProp ignored(PropPlainText, L"other");
    EXPECT_EQ(object->SetProperty(&ignored), S_OK);
    EXPECT_EQ(object->GetProperty(&plain), S_OK);
    EXPECT_EQ(Utf8(plain.value), "Hello");

    CFontInfoProp font;
    EXPECT_EQ(object->GetProperty(&font), S_OK);
    EXPECT_EQ(Utf8(font.m_format.m_faceName), "Arial");
    EXPECT_EQ(font.m_format.m_size, 20);

    CColorProp colour(PropColor, 0);
    EXPECT_EQ(object->GetProperty(&colour), S_OK);
    EXPECT_EQ(colour.value, 0x0000FFu);

    for (int id : {PropFillColor, PropLineWidth, PropDashStyle})
    {
        CLongProp value(id, 1);
        EXPECT_EQ(object->SetProperty(&value), E_NOTIMPL) << id;
        EXPECT_EQ(object->GetProperty(&value), E_NOTIMPL) << id;
    }

    // Property 23 hands out a copy the caller owns; a null value is refused
    // and the text kept.
    CTextPropertiesPtr content(PropTextProperties);
    ASSERT_EQ(object->GetProperty(&content), S_OK);
    std::unique_ptr<CTextProperties> owned(content.value);
    ASSERT_TRUE(owned);
    EXPECT_EQ(Utf8(owned->GetText()), "Hello");
    CTextPropertiesPtr null(PropTextProperties, nullptr);
    EXPECT_EQ(object->SetProperty(&null), E_POINTER);
    EXPECT_EQ(object->GetProperty(&plain), S_OK);
    EXPECT_EQ(Utf8(plain.value), "Hello");
}

TEST_F(TextObject, ColourAndFontRefitPlainTextAtTheSameScale)
{
    CComPtr<IAnnotation4Base> object = Made(L"Hello there");
    const VDRectF before = Rect(object);
    object->SetRect(before.x, before.y, before.width * 2, before.height * 2);
    const float scale = Scale(object);

    CColorProp red(PropColor, 0x000000FF);
    EXPECT_EQ(object->SetProperty(&red), S_OK);
    EXPECT_NEAR(Scale(object), scale, 0.01f);
    CColorProp colour(PropColor, 0);
    object->GetProperty(&colour);
    EXPECT_EQ(colour.value, 0x0000FFu);

    CTextCharFormat bigger;
    bigger.m_mask = TextFormatMask::Size;
    bigger.m_size = 40;
    CFontInfoProp font(bigger);
    EXPECT_EQ(object->SetProperty(&font), S_OK);
    CFontInfoProp read;
    object->GetProperty(&read);
    EXPECT_EQ(read.m_format.m_size, 40);
    EXPECT_EQ(Utf8(read.m_format.m_faceName), "Arial"); // only the size changed
    EXPECT_GT(Rect(object).width, before.width * 2);
}

TEST_F(TextObject, FontSamplesAndBuilders)
{
    CComPtr<IAnnotation4Base> object = CreateAnnotation(AnnotationTypeText, nullptr);
    const CTextCharFormat georgia(L"Georgia", 0, 18.6f, true, false, false, 0);
    EXPECT_EQ(SetFontSampleText(object, georgia, 500, 200), S_OK);
    CStringProp plain(PropPlainText);
    object->GetProperty(&plain);
    EXPECT_EQ(Utf8(plain.value), "Georgia - 18");
    CFontInfoProp font;
    object->GetProperty(&font);
    EXPECT_TRUE(font.m_format.m_bold);
    EXPECT_NEAR(font.m_format.m_size, 18.6f, 0.01f);
    EXPECT_EQ(Utf8(font.m_format.m_faceName), "Georgia");

    // A text whose font description cannot be read shows the cleared
    // format's description; an object that takes no text says so.
    struct Unreadable : CoAnnotationText
    {
        Unreadable() : CoAnnotationText(nullptr) {}
        HRESULT GetProperty(CAnnProp* value) override
        {
            return value->id == PropFontInfo ? E_FAIL : CoAnnotationText::GetProperty(value);
        }
    };
    CComPtr<IAnnotation4Base> unreadable;
    unreadable.Attach(new Unreadable);
    EXPECT_EQ(ShowOwnFontSample(unreadable, 300, 100), S_OK);
    unreadable->GetProperty(&plain);
    EXPECT_EQ(Utf8(plain.value), " - 0");
    CComPtr<IAnnotation4Base> shape = CreateAnnotation(AnnotationTypeShape, nullptr);
    ASSERT_TRUE(shape);
    EXPECT_EQ(ShowOwnFontSample(shape, 300, 100), E_NOTIMPL);

    CComPtr<IAnnotation4Base> html = CreateTextObjectFromHtml(L"<p>one <b>two</b></p>", 0, nullptr);
    ASSERT_TRUE(html);
    html->GetProperty(&plain);
    EXPECT_EQ(Utf8(plain.value), "one two");
}

// HTML of gallery content that names a FIFO, a device that never ends or a
// style sheet (linked or imported) is laid out without reading any of them:
// the call returns, the FIFO is never opened and the text itself is there.
TEST_F(TextObject, HtmlFromOutsideLoadsNothing)
{
    const QString fifoPath = QDir::temp().filePath(QStringLiteral("item.fifo"));
    std::vector<vxtest::OutsideText> texts = vxtest::OutsideTexts(fifoPath);
    texts.push_back(
        {"imported style sheet", QStringLiteral("<html><head><style>@import url(\"%1\");</style></head>"
                                                "<body><p>Text end</p></body></html>")
                                     .arg(fifoPath)});
    for (const vxtest::OutsideText& outside : texts)
    {
        SCOPED_TRACE(outside.name);
        vxtest::FifoProbe fifo(fifoPath.toStdString());
        ASSERT_TRUE(fifo.Made());
        const long long before = vxtest::BytesReadSoFar();
        CComPtr<IAnnotation4Base> object = CreateTextObjectFromHtml(CAtlString(outside.text), 300, nullptr);
        ASSERT_TRUE(object);
        EXPECT_LT(vxtest::BytesReadSoFar() - before, 1 << 20);
        EXPECT_FALSE(fifo.Opened()) << "the FIFO named in the HTML was opened";
        CStringProp plain(PropPlainText);
        object->GetProperty(&plain);
        EXPECT_NE(Utf8(plain.value).find("Text"), std::string::npos) << Utf8(plain.value);
        EXPECT_NE(Utf8(plain.value).find("end"), std::string::npos) << Utf8(plain.value);
        EXPECT_GT(Rect(object).height, 0);
    }
}

// Gallery HTML nested past the safe document's bounds (tables 16 to 40 deep,
// elements left open by the thousand) becomes a text object holding its
// plain text, at once; HTML within the bounds keeps its formats, its lengths
// and counts clamped, when the child passes it. The rows the program's child
// decides alone are made into text objects through it; the rows near its
// budget are laid out as page text with a yes and a no handed in, so both
// paths are met on every machine (after a yes the page text is laid out and
// read back here, whatever its layout costs). Under the sanitizers, whose
// allocator makes reading a laid-out text back a hundred times slower, the
// texts past 128 KiB are left to the ordinary build (they would take many
// minutes there).
TEST_F(TextObject, NestedHtmlPastTheBoundsBecomesPlainText)
{
    // Whether the bold runs spell "bold" (deep indents may break it into lines).
    const auto boldWord = [](const CTextProperties& content)
    {
        std::string bold;
        for (const CTextParagraph* paragraph : content.m_paragraphs)
            for (const CTextLine* line : paragraph->m_lines)
                for (const CTextRun* run : line->m_runs)
                    if (run->m_format.m_bold)
                        bold += Utf8(run->m_text);
        return bold.find("bold") != std::string::npos;
    };
    const auto expectShown =
        [&](const vxtest::OutsideMarkup& outside, const CTextProperties& content, bool rich)
    {
        EXPECT_EQ(rich, boldWord(content));
        const QString text = QString(content.GetText());
        // Page text shown plain is cut shorter than a window's.
        const QString plain = VDOutsideMarkup::PlainTextOfMarkup(outside.text);
        const bool pageCut = VDOutsideMarkup::PlainPageText(plain).size() != plain.size();
        if ((outside.cut || pageCut) && !rich)
            EXPECT_TRUE(text.endsWith(QStringView(VDOutsideMarkup::PlainTextCutLine)));
        else
            EXPECT_TRUE(text.contains(QStringLiteral("end")));
    };
    for (const vxtest::OutsideMarkup& outside : vxtest::OutsideMarkups())
    {
        if (vxtest::kSanitizedBuild && outside.text.size() > (128 << 10))
            continue;
        SCOPED_TRACE(outside.name);
        if (vxtest::ChildDecidesAlone(outside))
        {
            SCOPED_TRACE("the program's child");
            CComPtr<IAnnotation4Base> object =
                CreateTextObjectFromHtml(CAtlString(outside.text), 300, nullptr);
            ASSERT_TRUE(object);
            CTextPropertiesPtr content(PropTextProperties);
            ASSERT_EQ(object->GetProperty(&content), S_OK);
            std::unique_ptr<CTextProperties> owned(content.value);
            ASSERT_TRUE(owned);
            expectShown(outside, *owned, vxtest::ShownRichByTheChild(outside));
        }
        if (vxtest::TakenBothWays(outside) && outside.child == vxtest::ChildAnswer::NearTheBudget)
            for (const bool yes : {true, false})
            {
                SCOPED_TRACE(yes ? "a yes handed in" : "a no handed in");
                vxtest::FixedMarkupAnswer answer(yes);
                const std::unique_ptr<CTextProperties> content(
                    LayoutHtml(CAtlString(outside.text), 300, &answer));
                ASSERT_TRUE(content);
                expectShown(outside, *content, yes);
            }
    }
}

TEST_F(TextObject, CreationGesture)
{
    struct Case
    {
        float startX, endX;
        float left, width;
    } cases[] = {
        {100, 110, 100, 400}, // a click: 400 wide from the start
        {600, 600, 600, 200}, // ... its right edge at 800 at most
        {300, 270, 240, 60},  // a short drag to the left: 60 wide, ending at the start
    };
    for (const Case& c : cases)
    {
        CComPtr<IAnnotation4Base> object = CreateAnnotation(AnnotationTypeText, nullptr);
        object->BeginCreate(nullptr, c.startX, 50, 0, 1);
        object->EndCreate(nullptr, c.endX, 55, 1);
        const VDRectF r = Rect(object);
        EXPECT_FLOAT_EQ(r.x, c.left) << c.startX;
        EXPECT_FLOAT_EQ(r.width, c.width) << c.startX;
        EXPECT_FLOAT_EQ(r.height, 0) << "an empty plain text is 0 high";
    }
}

TEST_F(TextObject, LoadedTextSavesItsBytesBack)
{
    CComPtr<IAnnotation4Base> made = Made(L"Line one and more\nsecond");
    made->SetRect(12.25f, 30.5f, 450, 100);
    made->SetRotation(30);
    const std::string plain = Saved(made);
    CBoolProp flip(PropFlipHorizontal, true);
    ASSERT_EQ(made->SetProperty(&flip), S_OK);
    CBoolProp flipV(PropFlipVertical, true);
    ASSERT_EQ(made->SetProperty(&flipV), S_OK);
    const std::string flipped = Saved(made);
    EXPECT_NE(plain, flipped);
    EXPECT_NE(flipped.find("scale(-"), std::string::npos) << flipped;

    for (bool german : {false, true})
    {
        const std::string old = setlocale(LC_ALL, nullptr);
        if (german && setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
            GTEST_SKIP() << "de_DE.UTF-8 not available";
        for (const std::string& fixture : {plain, flipped})
        {
            CComPtr<IAnnotation4Base> again = Loaded(fixture);
            ASSERT_TRUE(again);
            EXPECT_EQ(Saved(again), fixture) << (german ? "de_DE" : "C");
        }
        setlocale(LC_ALL, old.c_str());
    }

    // The flip survives with the origin and width.
    CComPtr<IAnnotation4Base> again = Loaded(flipped);
    CBoolProp readFlip(PropFlipHorizontal, false);
    again->GetProperty(&readFlip);
    EXPECT_TRUE(readFlip.value);
    EXPECT_NEAR(Rect(again).x, 12.25f, 0.5f);
    EXPECT_NEAR(Rect(again).width, 450, 1);
}

TEST_F(TextObject, ElementsWithMissingOrOddValues)
{
    // No "editwidth": no text; no "width": twice the rotation centre.
    CComPtr<IAnnotation4Base> bare =
        Loaded("<text transform=\"translate(10,20) rotate(0,150,10) scale(1,1)\"><tspan>x</tspan></text>");
    CStringProp plain(PropPlainText);
    bare->GetProperty(&plain);
    EXPECT_EQ(Utf8(plain.value), "");
    EXPECT_FLOAT_EQ(Rect(bare).width, 300);
    EXPECT_FLOAT_EQ(Rect(bare).x, 10);

    // Numbers that are not finite count as missing.
    CComPtr<IAnnotation4Base> odd =
        Loaded("<text transform=\"translate(nan,20) rotate(inf,150,10) scale(1,1)\" "
               "width=\"nan\" editwidth=\"100\" editheight=\"inf\"><tspan "
               "font-size=\"nan\">x</tspan></text>");
    ASSERT_TRUE(odd);
    const VDRectF r = Rect(odd);
    EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.width) && std::isfinite(r.height));
    EXPECT_TRUE(std::isfinite(odd->GetRotation()));
    EXPECT_FALSE(Saved(odd).empty());
}

TEST_F(TextObject, TextShapeGroups)
{
    CComPtr<IAnnotation4Base> object = Loaded(kShapeGroup);
    ASSERT_TRUE(object);
    CBoolProp kind(PropClassFlagA, true);
    object->GetProperty(&kind);
    EXPECT_FALSE(kind.value);
    CTextShapeProp shape;
    ASSERT_EQ(object->GetProperty(&shape), S_OK);
    ASSERT_TRUE(shape.shape);
    EXPECT_EQ(shape.shape->GetAnnotationType(), AnnotationTypeShape);
    EXPECT_FLOAT_EQ(shape.layoutWidth, 0.8f);
    const VDRectF r = Rect(object);
    EXPECT_FLOAT_EQ(r.x, 10);
    EXPECT_FLOAT_EQ(r.width, 200);

    // The shape answers the shape properties and the margin follows its
    // stroke; the box is the shape's.
    CLongProp width(PropLineWidth, 0);
    EXPECT_EQ(object->GetProperty(&width), S_OK);
    EXPECT_EQ(width.value, 4);

    const std::string saved = Saved(object);
    Parsed parsed(saved);
    ASSERT_TRUE(parsed.root);
    EXPECT_STREQ(parsed.root->Value(), "g");
    EXPECT_STREQ(parsed.root->Attribute("class"), "textshape");
    EXPECT_STREQ(parsed.root->Attribute("layoutwidth"), "0.80");
    ASSERT_TRUE(parsed.root->FirstChildElement());
    EXPECT_STRNE(parsed.root->FirstChildElement()->Value(), "text");
    EXPECT_TRUE(parsed.root->FirstChildElement("text"));
    CComPtr<IAnnotation4Base> again = Loaded(saved);
    ASSERT_TRUE(again);
    EXPECT_EQ(Saved(again), saved);

    // Colour goes to the shape and the text and leaves the box.
    CColorProp green(PropColor, 0x00FF00);
    EXPECT_EQ(object->SetProperty(&green), S_OK);
    EXPECT_FLOAT_EQ(Rect(object).width, 200);
    CFontInfoProp font;
    object->GetProperty(&font);
    EXPECT_EQ(font.m_format.m_color, 0x00FF00u);

    // An out-of-range fraction resets all four; fewer than two children fail.
    std::string small = kShapeGroup;
    small.replace(small.find("0.80"), 4, "0.05");
    CComPtr<IAnnotation4Base> reset = Loaded(small);
    ASSERT_TRUE(reset);
    CTextShapeProp fractions;
    reset->GetProperty(&fractions);
    EXPECT_EQ(fractions.layoutX, 0);
    EXPECT_EQ(fractions.layoutY, 0);
    EXPECT_EQ(fractions.layoutWidth, 1);
    EXPECT_EQ(fractions.layoutHeight, 1);
    Parsed one("<g class=\"textshape\"><rect x=\"1\" y=\"1\" width=\"5\" height=\"5\"/></g>");
    CComPtr<IAnnotation4Base> fresh = CreateAnnotation(AnnotationTypeText, nullptr);
    EXPECT_EQ(fresh->LoadFromElement(one.root), E_INVALIDARG);
}

TEST_F(TextObject, ModesOneAndTwoWriteAPicture)
{
    CComPtr<IAnnotation4Base> object = Made(L"picture");
    for (int mode : {1, 2})
    {
        const std::string saved = Saved(object, mode);
        EXPECT_EQ(saved.find("<text"), std::string::npos) << saved.substr(0, 80);
        EXPECT_EQ(saved.rfind("<image", 0), 0u) << saved.substr(0, 80);
    }
}
