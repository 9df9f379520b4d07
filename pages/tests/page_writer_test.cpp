// The page writer: page documents (valid for xmllint, drawn by QSvgRenderer
// like our own renderer draws them, replaced atomically even when the
// writer is killed), preview sizes, attachments, type tests, copies and
// frames.
#include "PagesTestSupport.h"

#include "drawing/VDImage.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/CoAnnotationHilighter.h"
#include "pages/CoAnnotationPen.h"
#include "pages/GroupAnnotation.h"
#include "pages/PageWriter.h"
#include "pages/RasterImageAnnotation.h"
#include "pages/ShapeAnnotation.h"
#include "pages/tests/support/TestStroke.h"
#include "testing/Sandbox.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace pagestest;

namespace
{

// A 4 x 4 opaque PNG: red, with a blue right half.
std::string PngDataUri()
{
    // The image is filled red, then columns 2 and 3 are set to blue. It is saved as PNG into
    // memory and returned as a data URI with an empty media type.
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0));
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:;base64," + bytes.toBase64().toStdString();
}

// Parses one element and loads it with no owner. A failed load records a non-fatal expectation
// failure, so the caller must check the returned pointer itself.
CComPtr<IAnnotation4Base> Load(const std::string& xml)
{
    Element e(xml);
    CComPtr<IAnnotation4Base> object;
    EXPECT_EQ(LoadAnnotationFromElement(e.root, nullptr, &object), S_OK) << xml;
    return object;
}

// The path goes through QString so that UTF-8 file names survive.
CVeltraFilePath PathOf(const std::string& path)
{
    return CVeltraFilePath(CAtlString(QString::fromStdString(path)));
}

// A page object whose SaveSvg always fails.
class FailingObject : public CTestAnnotation
{
public:
    // The rectangle can be set and read as on any shape; only saving fails, and with a code other
    // than E_FAIL.
    FailingObject() : CTestAnnotation(nullptr, AnnotationTypeShape) {}
    HRESULT SaveSvg(int, IVeltraXMLWriter*, int) override { return E_OUTOFMEMORY; }
};

// Counts which properties are asked.
class ProbeObject : public CTestAnnotation
{
public:
    explicit ProbeObject(const wchar_t* link) : CTestAnnotation(nullptr, AnnotationTypeShape)
    {
        SetHyperlink(CAtlString(link));
    }
    // Counts requests for PropShortcutFile, then answers as the base class does.
    HRESULT GetProperty(CAnnProp* value) override
    {
        if (value->id == PropShortcutFile)
            ++fileAsked;
        return CTestAnnotation::GetProperty(value);
    }
    int fileAsked = 0;
};

class PageWriterTest : public vxtest::SandboxTest
{
protected:
    // Registers the test stroke for every test of this fixture.
    TestStrokeRegistration strokes;
};

// The saved document is sized to the object (200 by 100) with the rectangle drawn from 0,0. The
// object itself is back at 50,60 afterwards, so saving moves it to the origin and back.
TEST_F(PageWriterTest, PageDocumentAndRestoredRectangle)
{
    CComPtr<IAnnotation4Base> rect =
        Load("<rect x=\"50\" y=\"60\" width=\"200\" height=\"100\" stroke-width=\"0\" fill=\"#ff0000\"/>");
    CAtlStringA text;
    ASSERT_EQ(SaveAnnotationAsSvgText(rect, 5, &text), S_OK);
    std::string page = text.GetString();
    EXPECT_NE(page.find("<svg width=\"200.00\" height=\"100.00\"><path fill-rule=\"evenodd\" "
                        "d=\"M0.00 0.00 L200.00 0.00 L200.00 100.00 L0.00 100.00 z\""),
              std::string::npos)
        << page;
    float l, t, r, b;
    rect->GetBoundsLTRB(&l, &t, &r, &b);
    EXPECT_FLOAT_EQ(l, 50.0f);
    EXPECT_FLOAT_EQ(t, 60.0f);

    vxtest::TempDir dir;
    std::string file = dir.write("page0.svg", "previous");
    CComPtr<IAnnotation4Base> failing;
    failing.Attach(new FailingObject);
    failing->SetRect(50, 60, 200, 100);
    // A failing save returns the object's own error and still moves the object back (right edge 50
    // + 200 = 250). It keeps the previous file content and leaves no temporary file in the folder.
    EXPECT_EQ(SaveAnnotationAsSvgFile(failing, PathOf(file), 5), E_OUTOFMEMORY);
    failing->GetBoundsLTRB(&l, &t, &r, &b);
    EXPECT_FLOAT_EQ(l, 50.0f);
    EXPECT_FLOAT_EQ(r, 250.0f);
    EXPECT_EQ(vxtest::readFile(file).value_or(""), "previous");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1); // no temp file left behind

    // A successful file save writes exactly the text that SaveAnnotationAsSvgText produced.
    EXPECT_EQ(SaveAnnotationAsSvgFile(rect, PathOf(file), 5), S_OK);
    EXPECT_EQ(vxtest::readFile(file).value_or(""), page);
    // A folder that does not exist makes the save fail with E_FAIL.
    EXPECT_EQ(SaveAnnotationAsSvgFile(rect, PathOf(dir.file("missing/page0.svg")), 5), E_FAIL);
}

// A group of real pen and highlighter strokes large enough for the file to
// take more than one write block: each stroke is written exactly as it is alone, in order, and the
// file holds the page text byte for byte.
class LargePageWriterTest : public vxtest::SandboxTest
{
};

// makeGroup uses a fixed seed, so every call builds the same group: 2500 strokes of 50 points
// each. Every third stroke (s % 3 == 1) is a highlighter; those with s % 5 == 2 are dashed and
// those with s % 7 == 3 are thickened.
TEST_F(LargePageWriterTest, ManyStrokesWrittenAsAloneAndFileEqualsText)
{
    auto makeGroup = []
    {
        CComPtr<IAnnotation4List> group = CreateCollectionAnnotation(nullptr);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> where(-500.0f, 1500.0f);
        for (int s = 0; s < 2500; ++s)
        {
            // The real pen and highlighter, whatever is registered; some
            // dashed or thickened (written with the drawn width).
            CComPtr<IAnnotation4Base> stroke;
            if (s % 3 == 1)
                stroke.Attach(new CoAnnotationHilighter(nullptr));
            else
                stroke.Attach(new CoAnnotationPen(nullptr));
            CAtlArray<VDPointF> points;
            for (int i = 0; i < 50; ++i)
                points.Add(VDPointF(where(random), where(random)));
            stroke->SetPoints(&points);
            if (s % 5 == 2)
            {
                CDashStyleProp dash(PropDashStyle, 1);
                stroke->SetProperty(&dash);
            }
            if (s % 7 == 3)
            {
                CFloatProp thickness(PropThickness, 2.5f);
                stroke->SetProperty(&thickness);
            }
            group->Add(stroke, -1);
        }
        CComPtr<IAnnotation4Base> page;
        group->QueryInterface(IID_IAnnotation4Base, reinterpret_cast<void**>(&page));
        return page;
    };
    CComPtr<IAnnotation4Base> page = makeGroup();
    CAtlStringA text;
    ASSERT_EQ(SaveAnnotationToXmlText(page, &text, 5), S_OK);
    const std::string group = text.GetString();
    CComPtr<IAnnotation4List> list;
    page->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list));
    size_t at = 0;
    // Walks the members in order. The first stroke's text may be found anywhere, but each later
    // one must start exactly where the previous one ended. The group text therefore holds the
    // strokes' own texts back to back.
    for (int i = 0; i < list->GetCount(); ++i)
    {
        CAtlStringA alone;
        ASSERT_EQ(SaveAnnotationToXmlText(list->GetAt(i), &alone, 5), S_OK);
        const size_t found = group.find(alone.GetString(), at);
        ASSERT_EQ(found, at == 0 ? found : at) << "stroke " << i;
        at = found + static_cast<size_t>(alone.GetLength());
    }

    CAtlStringA pageText;
    ASSERT_EQ(SaveAnnotationAsSvgText(makeGroup(), 5, &pageText), S_OK);
    ASSERT_GT(pageText.GetLength(), 1 << 20);
    vxtest::TempDir dir;
    const std::string file = dir.file("page0.svg");
    ASSERT_EQ(SaveAnnotationAsSvgFile(makeGroup(), PathOf(file), 5), S_OK);
    EXPECT_EQ(vxtest::readFile(file).value_or(""), pageText.GetString());
}

// ComputePreviewSize fits a bw by bh box into w by h. With keep set, the aspect ratio is kept
// (300x150 into 128x128 gives 128x64); without it, the target is used as given. A zero target side
// is worked out from the other (0x64 gives 128x64). Both zero keeps the native size, capped so
// 20000x10000 becomes 8192x4096. A zero source takes the target size, and no side goes below 1
// (1x4000 into 128x128 gives 1x128, and 0x0 into 0x0 gives 1x1).
TEST_F(PageWriterTest, PreviewSizes)
{
    const struct
    {
        int bw, bh, w, h;
        bool keep;
        int ew, eh;
    } cases[] = {
        {300, 150, 128, 128, true, 128, 64},   {100, 200, 128, 128, true, 64, 128},
        {300, 150, 128, 128, false, 128, 128}, {300, 150, 0, 0, true, 300, 150},
        {300, 150, 0, 64, true, 128, 64},      {300, 150, 64, 0, true, 64, 32},
        {0, 0, 128, 128, true, 128, 128},      {0, 0, 0, 0, true, 1, 1},
        {1, 4000, 128, 128, true, 1, 128},     {20000, 10000, 0, 0, true, 8192, 4096},
        {300, 0, 0, 50, true, 1, 50},
    };
    for (const auto& c : cases)
    {
        int w = 0, h = 0;
        ComputePreviewSize(c.bw, c.bh, c.w, c.h, c.keep, &w, &h);
        EXPECT_EQ(w, c.ew) << c.bw << "x" << c.bh << " into " << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.bw << "x" << c.bh << " into " << c.w << "x" << c.h;
    }
}

// A text preview is drawn on white and fills the 128-wide bitmap, whose height is what
// ComputePreviewSize gives for the text's bounds.
TEST_F(PageWriterTest, PreviewBackgrounds)
{
    CComPtr<IAnnotation4Base> text;
    text.Attach(new CTestAnnotation(nullptr, AnnotationTypeText));
    text->SetRect(0, 0, 100, 50);
    std::unique_ptr<VDBitmap> bitmap(RenderAnnotationToBitmap(text, 128, 128, true));
    ASSERT_TRUE(bitmap);
    RECT tb = text->GetBounds(false, 1.0f);
    int w = 0, h = 0;
    ComputePreviewSize(tb.right - tb.left, tb.bottom - tb.top, 128, 128, true, &w, &h);
    EXPECT_EQ(bitmap->GetWidth(), 128);
    EXPECT_EQ(bitmap->GetHeight(), h);
    VDColor pixel;
    // The text object draws black inside its rectangle on white.
    bitmap->GetPixel(0, 0, &pixel);
    EXPECT_EQ(pixel.GetValue(), 0xFFFFFFFFu);
    bitmap->GetPixel(64, h / 2, &pixel);
    EXPECT_EQ(pixel.GetValue(), 0xFF000000u);

    CComPtr<IAnnotation4Base> shape =
        Load("<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" stroke-width=\"0\" "
             "fill=\"#00ff00\"/>");
    // Sizes of 0,0 render at the object's own bound size.
    bitmap.reset(RenderAnnotationToBitmap(shape, 0, 0, true));
    RECT b = shape->GetBounds(false, 1.0f);
    EXPECT_EQ(bitmap->GetWidth(), b.right - b.left);
    // Around the drawing the store keeps its transparent start.
    bitmap->GetPixel(bitmap->GetWidth() - 1, bitmap->GetHeight() - 1, &pixel);
    EXPECT_EQ(pixel.GetA(), 0);
    // Subtracting b.left and b.top turns page coordinates into bitmap coordinates; 50,25 is the
    // centre of the 100 by 50 rectangle.
    bitmap->GetPixel(-b.left + 50, -b.top + 25, &pixel);
    EXPECT_EQ(pixel.GetValue(), 0xFF00FF00u);

    CComPtr<IAnnotation4Base> empty;
    empty.Attach(new CTestAnnotation(nullptr, AnnotationTypeText));
    empty->SetRect(0, 0, 0, 0);
    // Even with no object, the render yields a 1 by 1 bitmap.
    bitmap.reset(RenderAnnotationToBitmap(nullptr, 0, 0, true));
    EXPECT_EQ(bitmap->GetWidth(), 1);
    EXPECT_EQ(bitmap->GetHeight(), 1);
}

TEST_F(PageWriterTest, AttachmentsThroughGroupsOnly)
{
    vxtest::TempDir dir;
    CComPtr<IAnnotation4Base> image = Load("<image x=\"0\" y=\"0\" width=\"10\" height=\"10\" xlink:href=\"" +
                                           PngDataUri() + "\" soundtoken=\"bell.wav\"/>");
    CComPtr<IAnnotation4Base> web, upper;
    auto* webProbe = new ProbeObject(L"http://example.org/");
    auto* upperProbe = new ProbeObject(L"FILE://ATTACHMENTS/notes.pdf");
    web.Attach(webProbe);
    upper.Attach(upperProbe);
    CComPtr<IAnnotation4List> inner = CreateCollectionAnnotation(nullptr);
    CComPtr<IAnnotation4Base> innerBase;
    inner->QueryInterface(IID_IAnnotation4Base, reinterpret_cast<void**>(&innerBase));
    inner->Add(image, -1);
    CComPtr<IAnnotation4List> outer = CreateCollectionAnnotation(nullptr);
    CComPtr<IAnnotation4Base> outerBase;
    outer->QueryInterface(IID_IAnnotation4Base, reinterpret_cast<void**>(&outerBase));
    outer->Add(innerBase, -1);
    outer->Add(web, -1);
    outer->Add(upper, -1);

    CAtlArray<CVeltraFilePath> images, sounds, attachments;
    CollectAttachments(outerBase, &images, &sounds, &attachments);
    ASSERT_EQ(images.GetCount(), 1u);
    EXPECT_TRUE(images[0].Exists());
    ASSERT_EQ(sounds.GetCount(), 1u);
    EXPECT_EQ(Utf8(sounds[0].GetString()), "bell.wav");
    EXPECT_EQ(attachments.GetCount(), 0u);
    EXPECT_EQ(webProbe->fileAsked, 0);
    EXPECT_EQ(upperProbe->fileAsked, 1);

    // Objects of other lists are not visited.
    CComPtr<IAnnotation4Base> question;
    question.Attach(new CTestAnnotation(nullptr, AnnotationTypeQuestion));
    CAtlArray<CVeltraFilePath> none;
    // The same array serves for all three outputs, so one emptiness check covers them all.
    CollectAttachments(question, &none, &none, &none);
    EXPECT_TRUE(none.IsEmpty());
}

// Each type predicate holds for its own codes within 1 to 15 and no others. Codes 8, 11 and 12
// share the flash-or-video predicate, and null matches no type.
TEST_F(PageWriterTest, TypeTests)
{
    for (int type = 1; type <= 15; ++type)
    {
        CComPtr<IAnnotation4Base> a;
        a.Attach(new CTestAnnotation(nullptr, type));
        EXPECT_EQ(IsTextAnnotation(a), type == 1) << type;
        EXPECT_EQ(IsGroupAnnotation(a), type == 5) << type;
        EXPECT_EQ(IsRasterImageAnnotation(a), type == 6) << type;
        EXPECT_EQ(IsFlashOrVideoAnnotation(a), type == 8 || type == 11 || type == 12) << type;
        EXPECT_EQ(IsQuestionChoiceAnnotation(a), type == 13) << type;
        EXPECT_EQ(IsQuestionAnnotation(a), type == 14) << type;
        EXPECT_EQ(IsTableAnnotation(a), type == 15) << type;
    }
    EXPECT_FALSE(IsTextAnnotation(nullptr));
    EXPECT_FALSE(IsFlashOrVideoAnnotation(nullptr));
}

// Ink-only holds for pens, for pens in nested groups and for an empty group, but fails once a
// highlighter or text is present. ContainsTextAnnotation finds text inside a nested group, and
// null answers false to both.
TEST_F(PageWriterTest, InkOnlyAndText)
{
    auto pen = []()
    {
        CComPtr<IAnnotation4Base> p;
        p.Attach(new CTestStroke(nullptr));
        return p;
    };
    auto group = [](std::initializer_list<IAnnotation4Base*> members)
    {
        CComPtr<IAnnotation4List> list = CreateCollectionAnnotation(nullptr);
        for (IAnnotation4Base* m : members)
            list->Add(m, -1);
        CComPtr<IAnnotation4Base> base;
        list->QueryInterface(IID_IAnnotation4Base, reinterpret_cast<void**>(&base));
        return base;
    };
    CComPtr<IAnnotation4Base> highlighter, text;
    highlighter.Attach(new CTestAnnotation(nullptr, AnnotationTypeHighlighter));
    text.Attach(new CTestAnnotation(nullptr, AnnotationTypeText));
    CComPtr<IAnnotation4Base> p1 = pen(), p2 = pen(), p3 = pen();
    CComPtr<IAnnotation4Base> nested = group({p3});
    CComPtr<IAnnotation4Base> textGroup = group({text});
    CComPtr<IAnnotation4Base> pens = group({p1, p2}), deep = group({p1, nested}),
                              mixed = group({p1, highlighter}), empty = group({}),
                              withText = group({p1, textGroup});
    const struct
    {
        IAnnotation4Base* object;
        bool ink;
        bool hasText;
    } cases[] = {
        {pens, true, false}, {deep, true, false},         {mixed, false, false},   {empty, true, false},
        {p1, true, false},   {highlighter, false, false}, {withText, false, true}, {nullptr, false, false},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    {
        EXPECT_EQ(IsInkOnlyAnnotation(cases[i].object), cases[i].ink) << i;
        EXPECT_EQ(ContainsTextAnnotation(cases[i].object), cases[i].hasText) << i;
    }
}

// The clone saves to the same text, and moving it leaves the original's text unchanged.
// CloneAsFilledPolygon turns the three-point stroke into a shape filled with the given colour,
// whose first subpath has those three points.
TEST_F(PageWriterTest, ClonesAreIndependentCopies)
{
    CComPtr<IAnnotation4Base> shape = Load("<ellipse cx=\"50\" cy=\"50\" rx=\"10\" ry=\"20\" "
                                           "stroke-width=\"2\" stroke=\"#0000ff\" fill=\"#ff0000\"/>");
    CComPtr<IAnnotation4Base> copy = CloneAnnotation(shape, nullptr);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.p, shape.p);
    EXPECT_EQ(SaveText(copy, 0), SaveText(shape, 0));
    copy->Offset(5, 5);
    EXPECT_NE(SaveText(copy, 0), SaveText(shape, 0));

    auto* stroke = new CTestStroke(nullptr);
    CAtlArray<VDPointF> points;
    points.Add(VDPointF(0, 0));
    points.Add(VDPointF(40, 0));
    points.Add(VDPointF(20, 30));
    stroke->SetPoints(points);
    CComPtr<IAnnotation4Base> held;
    held.Attach(stroke);
    CComPtr<IAnnotation4Base> filled = CloneAsFilledPolygon(held, 0x0000FF, nullptr);
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->GetAnnotationType(), AnnotationTypeShape);
    CColorProp fill(PropFillColor, 0);
    filled->GetProperty(&fill);
    EXPECT_EQ(fill.value, 0x0000FFu);
    EXPECT_EQ(static_cast<CoAnnotationShape*>(filled.p)->GetSubpathPoints(0).GetCount(), 3u);
    EXPECT_FALSE(CloneAnnotation(nullptr, nullptr));
}

// Applying a rotated, doubly flipped frame moves the target by more than a pixel. Removing the
// frame restores position and rotation within 0.01 and leaves the target unflipped.
// ScaleAnnotation then scales position and size by 2: x goes from 120 to 240 and width from 30 to
// 60.
TEST_F(PageWriterTest, FrameApplyThenRemoveIsIdentity)
{
    CComPtr<IAnnotation4Base> frame, target;
    frame.Attach(new CTestAnnotation(nullptr, AnnotationTypeShape));
    target.Attach(new CTestAnnotation(nullptr, AnnotationTypeShape));
    frame->SetRect(100, 100, 200, 100);
    frame->SetRotation(33.0f);
    CBoolProp flipH(PropFlipHorizontal, true), flipV(PropFlipVertical, true);
    frame->SetProperty(&flipH);
    frame->SetProperty(&flipV);
    target->SetRect(120, 110, 30, 40);
    target->SetRotation(10.0f);
    ApplyFrameOf(frame, target);
    float x, y, w, h;
    target->GetRect(&x, &y, &w, &h);
    EXPECT_GT(std::fabs(x - 120.0f), 1.0f);
    RemoveFrameOf(frame, target);
    target->GetRect(&x, &y, &w, &h);
    EXPECT_NEAR(x, 120.0f, 0.01f);
    EXPECT_NEAR(y, 110.0f, 0.01f);
    EXPECT_NEAR(target->GetRotation(), 10.0f, 0.01f);
    CBoolProp h2(PropFlipHorizontal, true);
    target->GetProperty(&h2);
    EXPECT_FALSE(h2.value);
    EXPECT_EQ(ScaleAnnotation(target, 2.0f), S_OK);
    target->GetRect(&x, &y, &w, &h);
    EXPECT_NEAR(x, 240.0f, 0.01f);
    EXPECT_NEAR(w, 60.0f, 0.01f);
}

// Pages of every drawn kind: xmllint accepts them, and QSvgRenderer draws
// the colours our renderer draws at the same points.
TEST_F(PageWriterTest, WrittenPagesAreValidAndDrawnAlike)
{
    // Each fixture is saved and checked by xmllint. QSvgRenderer then draws it into an image the
    // size of its bounds, and at each sample point every channel must be within 2 of our own
    // bitmap.
    vxtest::TempDir dir;
    const struct
    {
        const char* name;
        std::string xml;
        std::vector<std::pair<int, int>> samples;
    } fixtures[] = {
        {"shapes",
         "<g class=\"group\"><rect x=\"10\" y=\"10\" width=\"60\" height=\"40\" stroke-width=\"4\" "
         "stroke=\"#000080\" "
         "fill=\"#ff0000\"/><ellipse cx=\"120\" cy=\"40\" rx=\"30\" ry=\"20\" stroke-width=\"0\" "
         "fill=\"#00c000\"/>"
         "<polygon points=\"10,80 60,80 35,120\" stroke-width=\"2\" stroke=\"#0000ff\" "
         "fill=\"#ffff00\"/></g>",
         {{20, 10}, {110, 30}, {25, 85}, {1, 20}}},
        {"rotated",
         "<g class=\"group\" pgd_transform=\"rotate(30.00,60.00,40.00)\"><rect x=\"20\" y=\"20\" "
         "width=\"80\" "
         "height=\"40\" stroke-width=\"0\" fill=\"#ff00ff\"/></g>",
         {{60, 40}, {50, 35}}},
        {"stroke",
         "<polyline points=\"0,0 100,0 100,100\" stroke=\"#00ff00\" stroke-width=\"10\" fill=\"none\"/>",
         {{50, 2}, {97, 50}}},
        {"image",
         "<image x=\"0\" y=\"0\" width=\"40\" height=\"40\" xlink:href=\"" + PngDataUri() + "\"/>",
         {{5, 20}, {35, 20}}},
    };
    for (const auto& f : fixtures)
    {
        CComPtr<IAnnotation4Base> object = Load(f.xml);
        ASSERT_TRUE(object) << f.name;
        std::string file = dir.file(std::string(f.name) + ".svg");
        ASSERT_EQ(SaveAnnotationAsSvgFile(object, PathOf(file), 5), S_OK) << f.name;
        QProcess lint;
        lint.start("xmllint", {"--noout", QString::fromStdString(file)});
        // Allows xmllint up to 30000 ms.
        ASSERT_TRUE(lint.waitForFinished(30000));
        EXPECT_EQ(lint.exitCode(), 0) << f.name << lint.readAllStandardError().toStdString();

        float l, t, r, b;
        object->GetBoundsLTRB(&l, &t, &r, &b);
        QSvgRenderer svg(QString::fromStdString(file));
        ASSERT_TRUE(svg.isValid()) << f.name;
        // Adding 0.5 before the cast rounds the width and height to the nearest pixel.
        QImage drawn(static_cast<int>(r - l + 0.5f), static_cast<int>(b - t + 0.5f), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            svg.render(&painter);
        }
        // Moving the object to the origin lines up page coordinates with those of the saved
        // document. Our bitmap starts at bounds.left and bounds.top, so each sample is shifted by
        // them.
        object->SetBoundsLTRB(0, 0, r - l, b - t);
        RECT bounds = object->GetBounds(false, 1.0f);
        std::unique_ptr<VDBitmap> ours(RenderAnnotationToBitmap(object, 0, 0, true));
        for (const auto& s : f.samples)
        {
            QColor theirs = drawn.pixelColor(s.first, s.second);
            VDColor mine;
            ASSERT_EQ(ours->GetPixel(s.first - bounds.left, s.second - bounds.top, &mine), S_OK);
            EXPECT_NEAR(theirs.red(), mine.GetR(), 2)
                << f.name << " " << s.first << "," << s.second << " theirs " << std::hex << theirs.rgba()
                << " ours " << mine.GetValue();
            EXPECT_NEAR(theirs.green(), mine.GetG(), 2) << f.name << " " << s.first << "," << s.second;
            EXPECT_NEAR(theirs.blue(), mine.GetB(), 2) << f.name << " " << s.first << "," << s.second;
            EXPECT_NEAR(theirs.alpha(), mine.GetA(), 2) << f.name << " " << s.first << "," << s.second;
        }
    }
}

// A writer killed at any moment leaves one of the two documents whole.
TEST_F(PageWriterTest, KilledWriterLeavesWholePage)
{
    // A complete first page is saved, then each round forks a child that saves the two objects in
    // turn without end. The child is killed after 2 to 22 ms, and the file must hold exactly one
    // of the two full texts.
    vxtest::TempDir dir;
    std::string file = dir.file("page0.svg");
    CComPtr<IAnnotation4Base> first =
        Load("<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" stroke-width=\"1\" fill=\"#ff0000\"/>");
    std::string big = "<g class=\"group\">";
    for (int i = 0; i < 400; ++i)
        big += "<rect x=\"" + std::to_string(i) + "\" y=\"0\" width=\"5\" height=\"5\" stroke-width=\"1\"/>";
    big += "</g>";
    CComPtr<IAnnotation4Base> second = Load(big);
    CAtlStringA a, b;
    ASSERT_EQ(SaveAnnotationAsSvgText(first, 5, &a), S_OK);
    ASSERT_EQ(SaveAnnotationAsSvgText(second, 5, &b), S_OK);
    ASSERT_EQ(SaveAnnotationAsSvgFile(first, PathOf(file), 5), S_OK);

    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round)
    {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The child never leaves this loop, so it cannot run on into the rest of the test;
            // only SIGKILL ends it.
            for (unsigned i = 0;; ++i)
                SaveAnnotationAsSvgFile(i % 2 ? second : first, PathOf(file), 5);
        }
        // 2000 plus random() % 20000 gives a wait of 2000 to 21999 microseconds, differing from
        // round to round.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        // Waiting reaps the child, so it has stopped writing before the file is read.
        waitpid(child, &status, 0);
        std::string content = vxtest::readFile(file).value_or("");
        EXPECT_TRUE(content == a.GetString() || content == b.GetString())
            << round << " size " << content.size();
    }
}

} // namespace

namespace
{

// Every object's rectangle and rotation, members after their group.
void CollectGeometry(IAnnotation4Base* object, std::vector<float>* out)
{
    // Appends x, y, w, h and rotation, five floats per object, then recurses into the members of
    // any list, so each group comes before its members.
    float x = 0, y = 0, w = 0, h = 0;
    object->GetRect(&x, &y, &w, &h);
    out->insert(out->end(), {x, y, w, h, object->GetRotation()});
    CComPtr<IAnnotation4List> list;
    if (SUCCEEDED(object->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list))) && list)
        for (int i = 0; i < list->GetCount(); ++i)
            CollectGeometry(list->GetAt(i), out);
}

} // namespace

// Saving moves the page to the origin for the document and back, and turns
// the members of a turned group; moving or turning back must not round the
// geometry off, or later saves would differ (and
// start writing the strokes as scaled).
TEST_F(LargePageWriterTest, RepeatedSavesLeaveGeometryAndFileUnchanged)
{
    // Coordinates with awkward fractions and rotations in steps of 17.3 degrees make any rounding
    // during a save visible.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> where(-313.37f, 1717.71f);
    auto addStrokes = [&](IAnnotation4List* group, int count, bool rotated)
    {
        for (int s = 0; s < count; ++s)
        {
            CComPtr<IAnnotation4Base> stroke;
            stroke.Attach(new CoAnnotationPen(nullptr));
            CAtlArray<VDPointF> points;
            for (int i = 0; i < 20; ++i)
                points.Add(VDPointF(where(random), where(random)));
            stroke->SetPoints(&points);
            if (rotated)
                stroke->SetRotation(17.3f * static_cast<float>(s + 1));
            group->Add(stroke, -1);
        }
    };
    CComPtr<IAnnotation4List> inner = CreateCollectionAnnotation(nullptr);
    addStrokes(inner, 30, false);
    addStrokes(inner, 5, true);
    CComPtr<IAnnotation4List> outer = CreateCollectionAnnotation(nullptr);
    // Many strokes: a large group's geometry is kept and put back exactly.
    addStrokes(outer, 900, false);
    addStrokes(outer, 20, true);
    CComPtr<IAnnotation4Base> innerObject;
    inner->QueryInterface(IID_IAnnotation4Base, reinterpret_cast<void**>(&innerObject));
    innerObject->SetRotation(33.3f); // its members are written turned
    // The turned inner group goes in at position 7 among the outer strokes.
    outer->Add(innerObject, 7);
    CComPtr<IAnnotation4Base> page;
    outer->QueryInterface(IID_IAnnotation4Base, reinterpret_cast<void**>(&page));
    // Offsetting by 0.1, 0.3 moves every coordinate off whole values before the first save.
    page->Offset(0.1f, 0.3f);

    std::vector<float> before;
    CollectGeometry(page, &before);
    CAtlStringA first;
    ASSERT_EQ(SaveAnnotationAsSvgText(page, 5, &first), S_OK);
    vxtest::TempDir dir;
    const std::string file = dir.file("page0.svg");
    for (int n = 0; n < 6; ++n)
    {
        ASSERT_EQ(SaveAnnotationAsSvgFile(page, PathOf(file), 5), S_OK);
        ASSERT_EQ(vxtest::readFile(file).value_or(""), first.GetString()) << "save " << n;
        std::vector<float> after;
        CollectGeometry(page, &after);
        ASSERT_EQ(after.size(), before.size());
        // memcmp compares the float bits, so even a change between 0 and -0 counts as a
        // difference.
        for (size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ(std::memcmp(&after[i], &before[i], sizeof(float)), 0)
                << "save " << n << " value " << i << ": " << after[i] << " != " << before[i];
    }
    // The object's own text (as page saving writes each object) turns the
    // inner group's members in place too.
    CAtlStringA once;
    // SaveAnnotationToXmlText must be just as repeatable and leave the geometry bit for bit as
    // before.
    ASSERT_EQ(SaveAnnotationToXmlText(page, &once, 5), S_OK);
    for (int n = 0; n < 3; ++n)
    {
        CAtlStringA again;
        ASSERT_EQ(SaveAnnotationToXmlText(page, &again, 5), S_OK);
        ASSERT_EQ(std::string(again.GetString()), std::string(once.GetString())) << "text " << n;
        std::vector<float> after;
        CollectGeometry(page, &after);
        ASSERT_EQ(std::memcmp(after.data(), before.data(), before.size() * sizeof(float)), 0) << "text " << n;
    }
}
