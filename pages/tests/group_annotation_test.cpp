// Compound and group page objects: common properties, stroke reach,
// resizing, creation layout, hit order, list operations, property fan-out,
// interfaces, outputs per save mode and the rotated-group round trip.
#include "PagesTestSupport.h"

#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/GroupAnnotation.h"
#include "pages/InkPoint.h"
#include "pages/PageAttributes.h"
#include "pages/PageServices.h"
#include "pages/PageWriter.h"
#include "pages/ShapeAnnotation.h"
#include "pages/tests/support/TestStroke.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace pagestest;

namespace
{

// A group held by one reference with its list interface.
struct Group
{
    // The new collection starts with the one reference that the destructor releases.
    Group() : object(new CoAnnotationCollection(nullptr)) {}
    // The cast sends Release through IAnnotation4Base, because the collection also exposes
    // IAnnotation4List.
    ~Group() { static_cast<IAnnotation4Base*>(object)->Release(); }
    // Copying is deleted so that the single reference is released only once.
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;
    CoAnnotationCollection* operator->() const { return object; }
    IAnnotation4Base* base() const { return object; }
    CoAnnotationCollection* object;
};

CComPtr<IAnnotation4Base> Child(int type, float x, float y, float w, float h)
{
    CComPtr<IAnnotation4Base> a;
    // Attach takes over the new object's reference without adding one, so the CComPtr holds the
    // only one.
    a.Attach(new CTestAnnotation(nullptr, type));
    a->SetRect(x, y, w, h);
    return a;
}

// A two-point stroke from (x,y) to (x+w,y+h), with the given stroke width.
CComPtr<IAnnotation4Base> Stroke(float x, float y, float w, float h, int width = 3)
{
    auto* s = new CTestStroke(nullptr);
    CAtlArray<VDPointF> points;
    points.Add(VDPointF(x, y));
    points.Add(VDPointF(x + w, y + h));
    s->SetPoints(points);
    s->SetStroke(0x0000FF, width);
    CComPtr<IAnnotation4Base> held;
    held.Attach(s);
    return held;
}

CComPtr<IAnnotation4Base> Load(const std::string& xml)
{
    Element e(xml);
    CComPtr<IAnnotation4Base> object;
    EXPECT_EQ(LoadAnnotationFromElement(e.root, nullptr, &object), S_OK) << xml;
    return object;
}

// Builds an SVG rect with fixed stroke and fill, writing each number with two decimals, and loads
// it.
CComPtr<IAnnotation4Base> Rect(float x, float y, float w, float h)
{
    char xml[256];
    snprintf(
        xml, sizeof xml,
        "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" stroke-width=\"2\" stroke=\"#0000ff\" "
        "fill=\"#ffff00\"/>",
        x, y, w, h);
    return Load(xml);
}

void ExpectRect(IAnnotation4Base* a, float x, float y, float w, float h, float tolerance = 0.01f)
{
    float rx, ry, rw, rh;
    a->GetRect(&rx, &ry, &rw, &rh);
    EXPECT_NEAR(rx, x, tolerance);
    EXPECT_NEAR(ry, y, tolerance);
    EXPECT_NEAR(rw, w, tolerance);
    EXPECT_NEAR(rh, h, tolerance);
}

class GroupTest : public ::testing::Test
{
protected:
    TestStrokeRegistration strokes;
};

TEST_F(GroupTest, CommonPropertyOverChildren)
{
    // Two children with different opacity give S_FALSE and set the probe to 0. Equal values give
    // S_OK with that value. No children give E_NOTIMPL and leave the probe at 77.
    const struct
    {
        int count;
        int first;
        int second;
        HRESULT hr;
        int32_t value;
    } cases[] = {
        {2, 100, 200, S_FALSE, 0},
        {2, 100, 100, S_OK, 100},
        {0, 0, 0, E_NOTIMPL, 77},
    };
    for (const auto& c : cases)
    {
        Group g;
        if (c.count > 0)
        {
            CComPtr<IAnnotation4Base> a = Child(1, 0, 0, 10, 10), b = Child(1, 20, 0, 10, 10);
            CLongProp o1(PropOpacity, c.first), o2(PropOpacity, c.second);
            a->SetProperty(&o1);
            b->SetProperty(&o2);
            g->Add(a, -1);
            g->Add(b, -1);
        }
        CLongProp probe(PropOpacity, 77);
        EXPECT_EQ(g->GetChildrenProperty(&probe), c.hr) << c.first << " " << c.second;
        EXPECT_EQ(probe.value, c.value);
    }
}

TEST_F(GroupTest, StrokeExtentTable)
{
    Group text;
    text->Add(Child(AnnotationTypeText, 0, 0, 10, 10), -1);
    text->Add(Stroke(0, 0, 10, 10, 3), -1);
    // A text child beside a stroke of width 3 reaches 8 beyond the frame.
    CFloatProp reach(PropStrokeExtent, 0.0f);
    EXPECT_EQ(text->GetProperty(&reach), S_OK);
    EXPECT_FLOAT_EQ(reach.value, 8.0f);

    Group shape;
    CComPtr<IAnnotation4Base> wide = CreateAnnotation(AnnotationTypeShape, nullptr);
    CLongProp width(PropLineWidth, 30);
    wide->SetProperty(&width);
    shape->Add(wide, -1);
    shape->Add(Stroke(0, 0, 10, 10, 3), -1);
    // A shape of width 30 beside the same stroke reaches 15.
    EXPECT_FLOAT_EQ(shape->GetChildrenStrokeExtent(), 15.0f);

    Group empty;
    // An empty group reaches 0 and recalculates to a zero rectangle.
    EXPECT_FLOAT_EQ(empty->GetChildrenStrokeExtent(), 0.0f);
    empty->RecalculateBounds();
    ExpectRect(empty.base(), 0, 0, 0, 0);
}

TEST_F(GroupTest, ResizingMapsChildren)
{
    Group g;
    CComPtr<IAnnotation4Base> a = Child(3, 10, 10, 20, 20), b = Child(3, 50, 30, 10, 10);
    g->Add(a, -1);
    g->Add(b, -1);
    // The group bounds are the union of the children: 10 to 60 across and 10 to 40 down.
    ExpectRect(g.base(), 10, 10, 50, 30);
    // The group goes from 50 to 100 wide at the same height, so offsets across double. a stays at
    // 10 and grows to 40 wide. b moves from 40 past the left edge to 80 past it, landing at 90
    // with width 20.
    g->SetBoundsLTRB(10, 10, 110, 40);
    ExpectRect(a, 10, 10, 40, 20);
    ExpectRect(b, 90, 30, 20, 10);
    ExpectRect(g.base(), 10, 10, 100, 30);
    // Offset moves the children and the group's own bounds together.
    g->Offset(5, -5);
    ExpectRect(a, 15, 5, 40, 20);
    ExpectRect(g.base(), 15, 5, 100, 30);
}

TEST_F(GroupTest, CreationLayout)
{
    Group g;
    CComPtr<IAnnotation4Base> a = Child(3, 0, 0, 200, 100);
    g->Add(a, -1);
    // BeginCreate puts the child at the pointer at 20 by 10, a tenth of its size with the same 2:1
    // aspect.
    g->BeginCreate(nullptr, 100, 100, 0, 1.0f);
    ExpectRect(a, 100, 100, 20, 10);
    RECT repaint = {0, 0, 0, 0};
    // A drag of zero keeps that start size, and the repaint area reaches 15 above and to the left
    // of the pointer.
    g->ContinueCreate(nullptr, 100, 100, 0, 1.0f, &repaint);
    ExpectRect(a, 100, 100, 20, 10);
    EXPECT_EQ(repaint.left, 85);
    EXPECT_EQ(repaint.top, 85);
    // Dragging to (300,200) sizes the child to the 200 by 100 box between the two points.
    g->ContinueCreate(nullptr, 300, 200, 0, 1.0f, &repaint);
    ExpectRect(a, 100, 100, 200, 100);

    // No extent: nothing to lay out from, and nothing is divided by zero.
    Group flat;
    CComPtr<IAnnotation4Base> line = Child(3, 5, 5, 40, 0);
    flat->Add(line, -1);
    flat->BeginCreate(nullptr, 100, 100, 0, 1.0f);
    flat->ContinueCreate(nullptr, 150, 160, 0, 1.0f, &repaint);
    // The zero-height child keeps its frame.
    ExpectRect(line, 5, 5, 40, 0);
}

TEST_F(GroupTest, HitOrderTopmostFirst)
{
    Group g;
    CComPtr<IAnnotation4Base> low = Child(3, 0, 0, 100, 100), high = Child(3, 50, 50, 100, 100);
    g->Add(low, -1);
    g->Add(high, -1);
    int code = 0;
    CComPtr<IAnnotation4Base> hit;
    // Children are tested topmost first, so at (60,60), inside both, the later-added child wins.
    g->HitTestChildren(VDPointF(60, 60), 1.0f, HitTestFlagBody, &code, &hit);
    EXPECT_EQ(code, HitBody);
    EXPECT_EQ(hit.p, high.p);
    hit = nullptr;
    g->HitTestChildren(VDPointF(20, 20), 1.0f, HitTestFlagBody, &code, &hit);
    EXPECT_EQ(hit.p, low.p);
    hit = nullptr;
    // A miss reports HitNothing and leaves hit null.
    g->HitTestChildren(VDPointF(400, 400), 1.0f, HitTestFlagBody, &code, &hit);
    EXPECT_EQ(code, HitNothing);
    EXPECT_EQ(hit.p, nullptr);
}

TEST_F(GroupTest, ListOperations)
{
    Group g;
    CComPtr<IAnnotation4Base> a = Child(3, 0, 0, 10, 10), b = Child(3, 20, 0, 10, 10),
                              c = Child(3, 40, 0, 10, 10);
    EXPECT_EQ(g->IndexOf(a), -1);
    g->Add(a, -1);
    g->Add(b, -1);
    // Index 0 inserts c before a and b.
    EXPECT_EQ(g->Add(c, 0), S_OK);
    EXPECT_EQ(g->GetAt(0).p, c.p);
    // Indexes out of range give a null pointer rather than an error.
    EXPECT_EQ(g->GetAt(3).p, nullptr);
    EXPECT_EQ(g->GetAt(-1).p, nullptr);
    const struct
    {
        int index;
        HRESULT hr;
        int count;
    } adds[] = {{-1, S_OK, 4}, {7, S_OK, 5}, {-2, E_INVALIDARG, 5}};
    for (const auto& add : adds)
    {
        CComPtr<IAnnotation4Base> extra = Child(3, 0, 0, 1, 1);
        EXPECT_EQ(g->Add(extra, add.index), add.hr) << add.index;
        EXPECT_EQ(g->GetCount(), add.count);
        if (add.hr == S_OK)
            EXPECT_EQ(g->GetAt(g->GetCount() - 1).p, extra.p);
    }
    EXPECT_EQ(g->Add(nullptr, -1), E_INVALIDARG);
    EXPECT_EQ(g->Remove(b), S_OK);
    // Removing a child that is not there reports S_FALSE.
    EXPECT_EQ(g->Remove(b), S_FALSE);
    // After b is removed the order is c, a and the extras, so a is at index 1.
    EXPECT_EQ(g->IndexOf(a), 1);
    EXPECT_EQ(g->Clear(), S_OK);
    EXPECT_EQ(g->GetCount(), 0);
    // Clear also empties the flattened member list.
    EXPECT_EQ(g->GetMemberCount(), 0u);
}

TEST_F(GroupTest, MemberListCountsNestedMembers)
{
    Group inner;
    CComPtr<IAnnotation4Base> p1 = Stroke(0, 0, 10, 10), p2 = Stroke(20, 20, 10, 10);
    inner->Add(p1, -1);
    inner->Add(p2, -1);
    Group outer;
    outer->Add(inner.base(), -1);
    // The member list flattens nested groups, putting each leaf before the group that holds it:
    // p1, p2, then the inner group.
    ASSERT_EQ(outer->GetMemberCount(), 3u);
    EXPECT_EQ(outer->GetMember(0), p1.p);
    EXPECT_EQ(outer->GetMember(1), p2.p);
    EXPECT_EQ(outer->GetMember(2), inner.base());

    Group copy;
    CComPtr<IAnnotation4List> list;
    ASSERT_EQ(inner.base()->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list)), S_OK);
    // AddAll takes the inner group's two children through its list interface.
    copy->AddAll(list);
    EXPECT_EQ(copy->GetCount(), 2);
}

TEST_F(GroupTest, PropertyFanOutAndOwnProperties)
{
    Group g;
    CComPtr<IAnnotation4Base> a = Child(3, 0, 0, 10, 10), b = Child(3, 20, 0, 10, 10);
    g->Add(a, -1);
    g->Add(b, -1);
    CLongProp opacity(PropOpacity, 100);
    // Opacity set on the group is passed to each child, and reading it from the group gives the
    // children's common value.
    EXPECT_EQ(g->SetProperty(&opacity), S_OK);
    CLongProp read(PropOpacity, 0);
    EXPECT_EQ(a->GetProperty(&read), S_OK);
    EXPECT_EQ(read.value, 100);
    EXPECT_EQ(g->GetProperty(&read), S_OK);
    EXPECT_EQ(read.value, 100);
    // The group's own opacity stays 255, and no opacity attribute is written on the group element.
    EXPECT_EQ(g->GetOpacity(), 255);
    EXPECT_EQ(SaveText(g.base(), 0).find("<g class=\"group\" opacity"), std::string::npos);

    // The comment stays on the group; the test child has no comment property and answers
    // E_NOTIMPL.
    CStringProp comment(PropComment, CAtlString(L"own"));
    g->SetProperty(&comment);
    CStringProp childComment(PropComment);
    EXPECT_EQ(a->GetProperty(&childComment), E_NOTIMPL);

    // PropHasMetafileChild reads S_OK with no metafile child, and S_FALSE once one is added.
    CLongProp metafile(PropHasMetafileChild, 0);
    EXPECT_EQ(g->GetProperty(&metafile), S_OK);
    g->Add(Child(AnnotationTypeMetafile, 0, 0, 5, 5), -1);
    EXPECT_EQ(g->GetProperty(&metafile), S_FALSE);
}

TEST_F(GroupTest, QueryInterfaceIdentities)
{
    Group g;
    IUnknown* viaBase = nullptr;
    IAnnotation4List* list = nullptr;
    IUnknown* viaList = nullptr;
    // Both interfaces must lead to the same IUnknown pointer, which COM identity requires.
    ASSERT_EQ(g.base()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaBase)), S_OK);
    ASSERT_EQ(g.base()->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list)), S_OK);
    ASSERT_EQ(list->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&viaList)), S_OK);
    EXPECT_EQ(viaBase, viaList);
    IAnnotation4Base* back = nullptr;
    ASSERT_EQ(list->QueryInterface(IID_IAnnotation4Base, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, g.base());
    // The out pointer starts non-null, so the check shows that a failed QueryInterface clears it.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(list->QueryInterface(IID_IFileBasedAnnotation, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    back->Release();
    viaList->Release();
    list->Release();
    viaBase->Release();
    // Every reference is back: the group still answers with one holder.
    EXPECT_EQ(g.base()->AddRef(), 2u);
    g.base()->Release();
}

TEST_F(GroupTest, OutputsPerSaveMode)
{
    CComPtr<IAnnotation4Base> group =
        Load("<g class=\"group\" soundtoken=\"bell.wav\" pgd_transform=\"rotate(30.00,25.00,25.00)\">"
             "<rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" stroke-width=\"1\" fill=\"#ff0000\"/>"
             "<rect x=\"30\" y=\"30\" width=\"20\" height=\"20\" stroke-width=\"1\" fill=\"#00ff00\"/></g>");
    ASSERT_TRUE(group);
    const struct
    {
        int mode;
        bool transform;
        bool sound;
    } cases[] = {{0, true, true}, {1, true, false}, {2, true, false}, {4, false, true}, {5, true, true}};
    for (const auto& c : cases)
    {
        std::string text = SaveText(group, c.mode);
        EXPECT_EQ(text.find("pgd_transform") != std::string::npos, c.transform) << c.mode << text;
        EXPECT_EQ(text.find("soundtoken") != std::string::npos, c.sound) << c.mode;
        EXPECT_EQ(text.rfind("<g class=\"group\"", 0), 0u) << c.mode;
    }
    // Children turned differently are written as one picture in mode 2.
    CComPtr<IAnnotation4List> list;
    group->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list));
    // Turning the second child 30 degrees makes mode 2 write the whole group as an image, while
    // mode 0 still writes a group.
    list->GetAt(1)->SetRotation(30.0f);
    EXPECT_EQ(SaveText(group, 2).rfind("<image", 0), 0u);
    EXPECT_EQ(SaveText(group, 0).rfind("<g", 0), 0u);

    Group empty;
    // An empty group does not need a picture in mode 2.
    EXPECT_FALSE(empty->MustSaveAsImage(2));
}

// A flipped group saved as a picture (modes 1 and 2) covers what it draws at
// one pixel a page unit: its rectangle with its members' stroke reach, not
// the hit-test margin of five member stroke widths round it.
TEST_F(GroupTest, FlippedGroupIsSavedAtItsOwnSize)
{
    CComPtr<IAnnotation4Base> group =
        Load("<g class=\"group\" pgd_transform=\"rotate(0.00,50.00,25.00)scale(-1,1)translate(-100,0)\">"
             "<rect x=\"0\" y=\"0\" width=\"100\" height=\"50\" stroke-width=\"40\" stroke=\"#0000ff\" "
             "fill=\"#ff0000\"/></g>");
    ASSERT_TRUE(group);
    for (int mode : {1, 2})
    {
        const std::string text = SaveText(group, mode);
        ASSERT_EQ(text.rfind("<image", 0), 0u) << mode;
        Element image(text);
        ASSERT_NE(image.root, nullptr);
        float x = 0, y = 0, width = 0, height = 0;
        ASSERT_EQ(GetXmlAttributeFloat(image.root, "x", x), S_OK);
        ASSERT_EQ(GetXmlAttributeFloat(image.root, "y", y), S_OK);
        ASSERT_EQ(GetXmlAttributeFloat(image.root, "width", width), S_OK);
        ASSERT_EQ(GetXmlAttributeFloat(image.root, "height", height), S_OK);
        // The rectangle and the 20 units of stroke outside it, with the
        // selection margin; the hit-test margin would add 200 a side.
        EXPECT_LE(x, -20.0f);
        EXPECT_GE(x, -40.0f);
        EXPECT_LE(y, -20.0f);
        EXPECT_GE(y, -40.0f);
        EXPECT_GE(width, 140.0f);
        EXPECT_LE(width, 180.0f);
        EXPECT_GE(height, 90.0f);
        EXPECT_LE(height, 130.0f);
        const char* href = image.root->Attribute("xlink:href");
        ASSERT_NE(href, nullptr);
        ASSERT_TRUE(IsDataUri(href));
        const QImage picture =
            QImage::fromData(QByteArray::fromBase64(QByteArray(href + strlen(DataUriPrefix))), "PNG");
        // The picture has one pixel per page unit, so its size matches the element's width and
        // height.
        EXPECT_EQ(picture.size(), QSize(int(width), int(height))) << mode;
        // Drawn in place: the fill at the centre, the stroke at the side.
        const QColor centre = picture.pixelColor(int(-x + 50), int(-y + 25));
        EXPECT_GT(centre.red(), 200) << mode;
        EXPECT_LT(centre.blue(), 60) << mode;
        const QColor side = picture.pixelColor(int(-x - 10), int(-y + 25));
        EXPECT_GT(side.blue(), 200) << mode;
    }
}

// A flipped group larger than a page is drawn coarser, into a picture
// of at most MaxSavedPicturePixels that keeps its aspect; the element still
// covers the whole group.
TEST_F(GroupTest, LargeFlippedGroupPictureIsBounded)
{
    CComPtr<IAnnotation4Base> group = Load(
        "<g class=\"group\" pgd_transform=\"rotate(0.00,2000.00,1500.00)scale(1,-1)translate(0,-3000)\">"
        "<rect x=\"0\" y=\"0\" width=\"4000\" height=\"3000\" stroke-width=\"2\" fill=\"#ff0000\"/></g>");
    ASSERT_TRUE(group);
    Element image(SaveText(group, 1));
    ASSERT_NE(image.root, nullptr);
    ASSERT_STREQ(image.root->Value(), "image");
    float width = 0, height = 0;
    ASSERT_EQ(GetXmlAttributeFloat(image.root, "width", width), S_OK);
    ASSERT_EQ(GetXmlAttributeFloat(image.root, "height", height), S_OK);
    // The element keeps the full 4000 by 3000 extent while the picture itself is scaled down.
    EXPECT_GE(width, 4000.0f);
    EXPECT_GE(height, 3000.0f);
    const char* href = image.root->Attribute("xlink:href");
    ASSERT_NE(href, nullptr);
    const QImage picture =
        QImage::fromData(QByteArray::fromBase64(QByteArray(href + strlen(DataUriPrefix))), "PNG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(int64_t(picture.width()) * picture.height(), MaxSavedPicturePixels);
    // The picture uses at least 90 percent of the allowed pixels, so it is not shrunk more than
    // the limit needs.
    EXPECT_GT(int64_t(picture.width()) * picture.height(), MaxSavedPicturePixels * 9 / 10);
    EXPECT_NEAR(double(picture.width()) / picture.height(), double(width) / height, 0.01);
    EXPECT_GT(picture.pixelColor(picture.width() / 2, picture.height() / 2).red(), 200);
}

TEST_F(GroupTest, RotatedGroupRoundTrip)
{
    Group g;
    CComPtr<IAnnotation4Base> a = Rect(10, 10, 40, 20), b = Stroke(80, 40, 30, 50), c = Rect(20, 90, 25, 25);
    a->SetRotation(20.0f);
    CBoolProp flip(PropFlipHorizontal, true);
    c->SetProperty(&flip);
    c->SetRotation(-45.0f);
    g->Add(a, -1);
    g->Add(b, -1);
    g->Add(c, -1);
    g->SetRotation(37.0f);
    // The group, turned 37 degrees, holds a turned child, a plain stroke and a flipped turned
    // child, and is written in mode 0.
    std::string first = SaveText(g.base(), 0);

    // The children keep their own geometry after the write.
    ExpectRect(a, 10, 10, 40, 20);
    EXPECT_FLOAT_EQ(a->GetRotation(), 20.0f);

    // Reading the text back must give the group rotation and each child's frame and rotation
    // within small tolerances. It must also keep the flip and give the same text when written
    // again.
    CComPtr<IAnnotation4Base> read = Load(first);
    ASSERT_TRUE(read);
    EXPECT_NEAR(read->GetRotation(), 37.0f, 0.01f);
    CComPtr<IAnnotation4List> list;
    read->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&list));
    ASSERT_EQ(list->GetCount(), 3);
    IAnnotation4Base* originals[] = {a, b, c};
    for (int i = 0; i < 3; ++i)
    {
        float x, y, w, h;
        originals[i]->GetRect(&x, &y, &w, &h);
        ExpectRect(list->GetAt(i), x, y, w, h, 0.02f);
        EXPECT_NEAR(list->GetAt(i)->GetRotation(), originals[i]->GetRotation(), 0.01f) << i;
    }
    CBoolProp readFlip(PropFlipHorizontal, false);
    list->GetAt(2)->GetProperty(&readFlip);
    EXPECT_TRUE(readFlip.value);
    EXPECT_EQ(SaveText(read, 0), first);
}

TEST_F(GroupTest, StrokePointsAndPenChildren)
{
    Group g;
    POINT points[2] = {{0, 0}, {30, 30}};
    // Setting stroke points on an empty group adds one pen child.
    EXPECT_EQ(g->SetStrokePoints(points, 2, 0xFF, 90.0f, 0), S_OK);
    EXPECT_EQ(g->GetCount(), 1);
    EXPECT_EQ(g->GetAt(0)->GetAnnotationType(), AnnotationTypePen);

    g->Add(Stroke(0, 0, 10, 10), -1);
    CAtlArray<InkPoint> ink;
    EXPECT_EQ(g->GetStrokePointsEx(false, &ink, false), S_OK);
    // The stand-in pen keeps no points of its own; the stroke gives two.
    ASSERT_EQ(ink.GetCount(), 2u);
    CAtlArray<InkPoint> more;
    more.Add(InkPoint{1, 2, 1});
    // Appending one point brings ink to three, with the new point last.
    EXPECT_EQ(AppendStrokePoints(&ink, more), 2);
    ASSERT_EQ(ink.GetCount(), 3u);
    EXPECT_FLOAT_EQ(ink[2].y, 2.0f);
}

} // namespace
