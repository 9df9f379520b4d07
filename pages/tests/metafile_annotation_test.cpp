// Metafiles: parts that load as points are dropped, appearance properties
// go to the parts, the transform stays on the metafile's own element.
#include "PagesTestSupport.h"

#include "pages/AnnotationProperties.h"
#include "pages/MetafileAnnotation.h"

#include <gtest/gtest.h>

#include <string>

using namespace pagestest;

namespace
{

// Three parts: a filled rect from 0,0 to 20,10, a path whose two points coincide at (5,5), and a
// line from (30,30) to (60,30). The coinciding path is the one dropped, leaving two parts.
const char Parts[] = "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" stroke-width=\"1\" stroke=\"#000000\" "
                     "fill=\"#ff0000\" PicFill=\"1\"/>"
                     "<path d=\"M5 5 L5 5 z\" stroke-width=\"1\"/>"
                     "<path d=\"M30 30 L60 30 z\" stroke-width=\"1\" stroke=\"#0000ff\" fill=\"none\"/>";

// EXPECT, not ASSERT, is used here, so a failed load returns null and the caller must check the
// result.
CComPtr<IAnnotation4Base> Load(const std::string& xml)
{
    Element e(xml);
    CComPtr<IAnnotation4Base> object;
    EXPECT_EQ(LoadAnnotationFromElement(e.root, nullptr, &object), S_OK) << xml;
    return object;
}

// A plain static_cast with no type check; only for objects loaded from a metafile group.
CoAnnotationMetafile* AsMetafile(IAnnotation4Base* a)
{
    return static_cast<CoAnnotationMetafile*>(a);
}

TEST(MetafileTest, PointPartsDroppedAndExtent)
{
    CComPtr<IAnnotation4Base> m = Load(std::string("<g class=\"metafile\">") + Parts + "</g>");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetAnnotationType(), AnnotationTypeMetafile);
    ASSERT_EQ(AsMetafile(m)->Children().GetCount(), 2u);
    float x, y, w, h;
    // The extent spans the rect's corner at (0,0) to the line's far end at (60,30), so width is 60
    // and height 30.
    m->GetRect(&x, &y, &w, &h);
    EXPECT_FLOAT_EQ(x, 0.0f);
    EXPECT_FLOAT_EQ(w, 60.0f);
    EXPECT_FLOAT_EQ(h, 30.0f);
    IAnnotation4Base* none = nullptr;
    // A metafile does not answer as a list, even though it holds parts.
    EXPECT_EQ(m->QueryInterface(IID_IAnnotation4List, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
}

TEST(MetafileTest, PropertiesHandedToParts)
{
    CComPtr<IAnnotation4Base> m = Load(std::string("<g class=\"metafile\">") + Parts + "</g>");
    const CAnnotationArray& parts = AsMetafile(m)->Children();

    CLongProp opacity(PropOpacity, 128);
    EXPECT_EQ(m->SetProperty(&opacity), S_OK);
    CLongProp read(PropOpacity, 0);
    // parts[1] is the blue line. Reading opacity back from it shows the value reached the parts.
    EXPECT_EQ(parts[1]->GetProperty(&read), S_OK);
    EXPECT_EQ(read.value, 128);
    EXPECT_EQ(m->GetProperty(&read), S_OK);
    EXPECT_EQ(read.value, 128);
    std::string text = SaveText(m, 0);
    // The first "opacity" in the text is the 0.50 form, which is 128 of 255. The group's own
    // opening tag carries none.
    EXPECT_EQ(text.find("opacity"), text.find("opacity=\"0.50\""));
    EXPECT_EQ(text.substr(0, text.find('>')).find("opacity"), std::string::npos) << text;

    // Fill colour only to the parts with property 32 set (the rect).
    CColorProp blue(PropFillColor, 0xFF0000);
    EXPECT_EQ(m->SetProperty(&blue), S_OK);
    CColorProp fill(PropFillColor, 0);
    parts[0]->GetProperty(&fill);
    EXPECT_EQ(fill.value, 0xFF0000u);
    parts[1]->GetProperty(&fill);
    // The line keeps fill 0xFFFFFFFF, while the metafile reports the rect's fill.
    EXPECT_EQ(fill.value, 0xFFFFFFFFu);
    EXPECT_EQ(m->GetProperty(&fill), S_OK);
    EXPECT_EQ(fill.value, 0xFF0000u);

    CColorProp colour(PropColor, 0);
    EXPECT_EQ(m->GetProperty(&colour), E_NOTIMPL);
    EXPECT_EQ(m->SetProperty(&colour), E_NOTIMPL);

    // A metafile with no parts has nothing to read from, so Get returns E_NOTIMPL. Setting the
    // fill still returns S_OK.
    CoAnnotationMetafile empty(nullptr);
    EXPECT_EQ(empty.GetProperty(&read), E_NOTIMPL);
    EXPECT_EQ(empty.GetProperty(&fill), E_NOTIMPL);
    EXPECT_EQ(empty.SetProperty(&fill), S_OK);
}

TEST(MetafileTest, TransformOnOwnElement)
{
    CComPtr<IAnnotation4Base> m = Load(std::string("<g class=\"metafile\">") + Parts + "</g>");
    m->SetRotation(45.0f);
    std::string plain = SaveText(m, 0);
    // The rotation is centred on (30, 15), the middle of the 60×30 extent, and is saved in
    // pgd_transform. The part coordinates are written unrotated.
    EXPECT_EQ(plain.rfind("<g class=\"metafile\" pgd_transform=\"rotate(45.00,30.00,15.00)\"", 0), 0u)
        << plain;
    EXPECT_NE(plain.find("M0.00 0.00 L20.00 0.00"), std::string::npos);
    CComPtr<IAnnotation4Base> again = Load(plain);
    EXPECT_FLOAT_EQ(again->GetRotation(), 45.0f);
    // Loading and saving again must give identical text.
    EXPECT_EQ(SaveText(again, 0), plain);

    // Mode 4 writes a standard transform instead. It loads back with rotation 0, because only
    // pgd_transform is read as the rotation.
    std::string exported = SaveText(m, 4);
    EXPECT_EQ(exported.rfind("<g class=\"metafile\" transform=\"rotate(45.00", 0), 0u) << exported;
    EXPECT_FLOAT_EQ(Load(exported)->GetRotation(), 0.0f);

    CBoolProp flip(PropFlipVertical, true);
    m->SetProperty(&flip);
    // A vertical flip makes mode 1 write the metafile as an <image>.
    EXPECT_EQ(SaveText(m, 1).rfind("<image", 0), 0u);
}

} // namespace
