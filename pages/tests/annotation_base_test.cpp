/*
 * Tests the shared annotation base through CTestAnnotation: defaults and COM reference counting,
 * the property get and set table by id, clamping and classification on set, loading shared
 * attributes from XML elements, the transform writer and reader round trip, and which attributes
 * each save mode writes. Most cases build a fresh Held object so state from one case cannot reach
 * the next.
 */
#include "PagesTestSupport.h"

#include "pages/AnnotationBase.h"
#include "pages/AnnotationFactory.h"
#include "pages/PageAttributes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace pagestest;

namespace
{

TEST(AnnotationBase, NewObjectDefaults)
{
    Held a;
    float x, y, w, h;
    a->GetRect(&x, &y, &w, &h);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(w, 640.0f);
    EXPECT_EQ(h, 480.0f);
    EXPECT_EQ(GetLong(a.object, PropOpacity), 255);
    EXPECT_EQ(a->GetRotation(), 0.0f);
    EXPECT_EQ(GetLong(a.object, PropTableValue), -1);
    CColorProp colour(PropColor);
    EXPECT_EQ(a->GetProperty(&colour), S_OK);
    EXPECT_EQ(colour.value, 0xFFFFFFFEu);
    // Held owns one reference, so AddRef gives 2 and Release returns to 1, leaving the
    // destructor's release as the last.
    EXPECT_EQ(a->AddRef(), 2u);
    EXPECT_EQ(a->Release(), 1u);
}

TEST(AnnotationBase, QueryInterfaceAnswersItsTwoIdentifiers)
{
    Held a;
    // Preset to non-null so the E_NOINTERFACE case proves QueryInterface clears the output.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(a->QueryInterface(IID_IAnnotation4Base, &out), S_OK);
    EXPECT_EQ(out, static_cast<IAnnotation4Base*>(a.object));
    // Each successful QueryInterface adds a reference, which is released here to keep Held's count
    // at one.
    a->Release();
    EXPECT_EQ(a->QueryInterface(IID_IUnknown, &out), S_OK);
    a->Release();
    EXPECT_EQ(a->QueryInterface(IID_IAnnotation4List, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

// What the base does with each id: the result of a set and of a get with the
// id's own value class.
TEST(AnnotationBase, PropertyTableById)
{
    struct Case
    {
        int id;
        std::function<CAnnProp*()> make;
        HRESULT set;
        HRESULT get;
    };
    // Each factory returns a closure so a case can build two independent values of the id's class:
    // one to set and one reset by SetDefault to receive the get.
    auto longProp = [](int id) { return [id] { return static_cast<CAnnProp*>(new CLongProp(id, 1)); }; };
    auto text = [](int id) { return [id] { return static_cast<CAnnProp*>(new CStringProp(id, L"x")); }; };
    auto boolean = [](int id) { return [id] { return static_cast<CAnnProp*>(new CBoolProp(id, true)); }; };
    auto real = [](int id) { return [id] { return static_cast<CAnnProp*>(new CFloatProp(id, 1.0f)); }; };
    const Case cases[] = {
        {0, [] { return new CColorProp(0, 0x123456u); }, S_OK, S_OK},
        {1, [] { return new CColorProp(1, 0x123456u); }, E_NOTIMPL, E_NOTIMPL},
        {2, longProp(2), E_NOTIMPL, E_NOTIMPL},
        {3, longProp(3), S_OK, S_OK},
        {4, longProp(4), S_OK, S_OK},
        {5, boolean(5), S_OK, S_OK},
        {6, longProp(6), S_OK, S_OK},
        {7, text(7), S_OK, S_OK},
        {9, text(9), E_NOTIMPL, E_NOTIMPL}, // no hyperlink
        {10, longProp(10), S_OK, S_OK},
        {11, text(11), S_OK, S_OK},
        {12, longProp(12), S_OK, S_OK},
        {14, boolean(14), E_NOTIMPL, S_OK},
        {15, real(15), E_NOTIMPL, E_NOTIMPL},
        {17, [] { return new CLineCapProp(17, 1); }, E_NOTIMPL, E_NOTIMPL},
        {19, [] { return new CDashStyleProp(19, 1); }, E_NOTIMPL, E_NOTIMPL},
        {21, text(21), S_OK, S_OK},
        {22, boolean(22), E_NOTIMPL, S_OK},
        {23, [] { return new CTextPropertiesPtr(); }, E_NOTIMPL, E_NOTIMPL},
        {45, text(45), S_OK, S_OK},
        {47, boolean(47), S_OK, S_OK},
        {48, boolean(48), S_OK, S_OK},
        {56, longProp(56), E_NOTIMPL, E_NOTIMPL},
        {57, [] { return new CPointerProp(); }, E_NOTIMPL, E_NOTIMPL},
        {58, text(58), E_NOTIMPL, E_NOTIMPL}, // scripts: read-only, empty
        {62, text(62), S_OK, S_OK},
        {63, text(63), E_NOTIMPL, E_NOTIMPL}, // no owner
        {64, [] { return new CStringAProp(64, "x"); }, E_NOTIMPL, E_NOTIMPL},
        {65, text(65), E_NOTIMPL, E_NOTIMPL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        Held a;
        std::unique_ptr<CAnnProp> value(c.make());
        EXPECT_EQ(a->SetProperty(value.get()), c.set);
        std::unique_ptr<CAnnProp> answer(c.make());
        answer->SetDefault();
        EXPECT_EQ(a->GetProperty(answer.get()), c.get);
        // Values are compared only when both calls succeed; ids 14 and 22 answer gets while
        // refusing sets, so for them only the result codes are checked.
        if (c.set == S_OK && c.get == S_OK)
        {
            EXPECT_TRUE(answer->Equals(*value));
        }
    }
}

// A string value for a long id is refused with E_INVALIDARG in both directions rather than read as
// a different type, and a null value gives E_POINTER.
TEST(AnnotationBase, WrongValueClassIsRefusedNotMisread)
{
    Held a;
    CStringProp wrong(PropOpacity, L"200");
    EXPECT_EQ(a->SetProperty(&wrong), E_INVALIDARG);
    EXPECT_EQ(a->GetProperty(&wrong), E_INVALIDARG);
    EXPECT_EQ(a->SetProperty(nullptr), E_POINTER);
}

// Opacity is stored in 0 to 255: 300 becomes 255, -5 becomes 0 and 128 is kept.
TEST(AnnotationBase, OpacityIsClampedWhenSet)
{
    const struct
    {
        int32_t in;
        int32_t stored;
    } cases[] = {{300, 255}, {-5, 0}, {128, 128}};
    for (const auto& c : cases)
    {
        Held a;
        CLongProp p(PropOpacity, c.in);
        EXPECT_EQ(a->SetProperty(&p), S_OK);
        EXPECT_EQ(GetLong(a.object, PropOpacity), c.stored) << c.in;
    }
}

// On a fresh object the comment and snap hint gets report E_NOTIMPL while the shortcut answers ""
// with S_OK; once a snap hint is set it reads back as UTF-8 through Utf8.
TEST(AnnotationBase, EmptyTextsAnswerAsTheTableSays)
{
    Held a;
    HRESULT hr;
    GetString(a.object, PropComment, &hr);
    EXPECT_EQ(hr, E_NOTIMPL);
    GetString(a.object, PropSnapHint, &hr);
    EXPECT_EQ(hr, E_NOTIMPL);
    EXPECT_EQ(GetString(a.object, PropShortcut, &hr), "");
    EXPECT_EQ(hr, S_OK);
    CStringProp hint(PropSnapHint, L"gr\u00fcn");
    a->SetProperty(&hint);
    EXPECT_EQ(GetString(a.object, PropSnapHint), "gr\u00fcn");
}

// The set always returns S_OK but only recognised links are kept: a plain file name and the
// mixed-case page prefix are dropped to "", while a capitalised web scheme is kept. The kind is
// checked only for kept links.
TEST(AnnotationBase, HyperlinksAreClassifiedWhenSet)
{
    const struct
    {
        const wchar_t* link;
        const char* kept;
        int kind;
    } cases[] = {
        {L"HTTP://example.org/", "HTTP://example.org/", HyperlinkWeb},
        {L"page://Introduction", "page://Introduction", HyperlinkPageByName},
        {L"nextPage();", "nextPage();", HyperlinkNextPage},
        {L"lesson.doc", "", -1},
        {L"Page://Intro", "", -1},
    };
    for (const auto& c : cases)
    {
        Held a;
        CStringProp p(PropShortcut, c.link);
        EXPECT_EQ(a->SetProperty(&p), S_OK);
        EXPECT_EQ(GetString(a.object, PropShortcut), c.kept) << c.kept;
        if (c.kind >= 0)
        {
            EXPECT_EQ(a->GetHyperlinkKind(), c.kind);
        }
    }
}

// A stored 1 survives only for some types: shortcut area reads 0 on video, sound launch reads 0 on
// flash and video, and shapes keep both.
TEST(AnnotationBase, AreaAndSoundLaunchDependOnTheType)
{
    const struct
    {
        int type;
        int id;
        int32_t stored;
    } cases[] = {
        {AnnotationTypeVideo, PropShortcutArea, 0}, {AnnotationTypeShape, PropShortcutArea, 1},
        {AnnotationTypeFlash, PropSoundLaunch, 0},  {AnnotationTypeVideo, PropSoundLaunch, 0},
        {AnnotationTypeShape, PropSoundLaunch, 1},  {AnnotationTypeFlash, PropShortcutArea, 1},
    };
    for (const auto& c : cases)
    {
        Held a(c.type);
        CLongProp p(c.id, 1);
        a->SetProperty(&p);
        EXPECT_EQ(GetLong(a.object, c.id), c.stored) << c.type << "/" << c.id;
    }
}

// Both objects get the same three tokens; only the owner's presence differs.
TEST(AnnotationBase, ResolvedFilesWithAndWithoutOwner)
{
    FakeOwner owner;
    Held with(AnnotationTypeShape, &owner);
    Held without;
    for (CTestAnnotation* a : {with.object, without.object})
    {
        CStringProp link(PropShortcut, L"file://attachments/notes.txt");
        a->SetProperty(&link);
        CStringProp sound(PropSoundToken, L"sounds/bell.wav");
        a->SetProperty(&sound);
        CStringProp meta(PropMetadataToken, L"meta.xml");
        a->SetProperty(&meta);
    }
    HRESULT hr;
    // With an owner, file ids answer through the owner's resolution, which here prefixes
    // "/resolved/". Without one, the shortcut file fails with E_INVALIDARG, the sound file falls
    // back to the raw token and the metadata file gives E_NOTIMPL.
    EXPECT_EQ(GetString(with.object, PropShortcutFile, &hr), "/resolved/file://attachments/notes.txt");
    GetString(without.object, PropShortcutFile, &hr);
    EXPECT_EQ(hr, E_INVALIDARG);
    EXPECT_EQ(GetString(with.object, PropSoundFile), "/resolved/sounds/bell.wav");
    EXPECT_EQ(GetString(without.object, PropSoundFile), "sounds/bell.wav");
    EXPECT_EQ(GetString(with.object, PropMetadataFile), "/resolved/meta.xml");
    GetString(without.object, PropMetadataFile, &hr);
    EXPECT_EQ(hr, E_NOTIMPL);
    // A web link is its own file answer.
    CStringProp web(PropShortcut, L"http://example.org/a");
    // A web link is returned unchanged as its own file even without an owner.
    without->SetProperty(&web);
    EXPECT_EQ(GetString(without.object, PropShortcutFile), "http://example.org/a");
}

// The shared attributes read from an element.
TEST(AnnotationBase, LoadsSharedAttributes)
{
    struct Case
    {
        const char* xml;
        int32_t opacity;
        int32_t locked;
        float rotation;
        bool flipH;
        bool flipV;
    };
    // Opacity loads as the fraction times 255, truncated: 0.5 gives 127 and 0.2 gives 51. An empty
    // opacity falls through to stroke-opacity, out-of-range values clamp, and NaN gives 255.
    // locked="1" reads back as 30 while 7 stays 7. rotate(inf) leaves the rotation 0, and a text
    // element keeps the 45 set before loading.
    const Case cases[] = {
        {"<rect locked=\"1\"/>", 255, 30, 0, false, false},
        {"<rect locked=\"7\"/>", 255, 7, 0, false, false},
        {"<rect opacity=\"0.5\"/>", 127, 0, 0, false, false},
        {"<rect stroke-opacity=\"1\"/>", 255, 0, 0, false, false},
        {"<rect opacity=\"\" stroke-opacity=\"0.2\"/>", 51, 0, 0, false, false},
        // Out-of-range and non-numbers never corrupt the colour bits.
        {"<rect opacity=\"2\"/>", 255, 0, 0, false, false},
        {"<rect opacity=\"-3\"/>", 0, 0, 0, false, false},
        {"<rect opacity=\"nan\"/>", 255, 0, 0, false, false},
        {"<rect opacity=\"1e40\"/>", 255, 0, 0, false, false},
        {"<rect transform=\"rotate(30.00,10.00,20.00)scale(-1,1)translate(-20,0)\"/>", 255, 0, 30, true,
         false},
        {"<rect transform=\"rotate(-12.5)scale(1,-1)\"/>", 255, 0, -12.5f, false, true},
        {"<rect transform=\"rotate(inf,1,1)\"/>", 255, 0, 0, false, false},
        {"<text transform=\"rotate(30.00,1,1)\"/>", 255, 0, 45, false, false}, // text keeps its rotation
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.xml);
        Held a;
        // Starting each case at 45 shows whether the load replaced the rotation or kept it.
        a->SetRotation(45.0f);
        Element e(c.xml);
        ASSERT_EQ(a->LoadFromElement(e.root), S_OK);
        EXPECT_EQ(GetLong(a.object, PropOpacity), c.opacity);
        EXPECT_EQ(GetLong(a.object, PropLocked), c.locked);
        EXPECT_FLOAT_EQ(a->GetRotation(), c.rotation);
        EXPECT_EQ(a->IsFlippedHorizontally(), c.flipH);
        EXPECT_EQ(a->IsFlippedVertically(), c.flipV);
    }
}

TEST(AnnotationBase, LoadsTextsScriptsAndSound)
{
    Held a;
    // DadizovoduData is the attribute that reads back as PropVendorData, and cloner="3" turns the
    // cloner flag on.
    Element e(
        "<rect snaptohint=\"\" comment=\"c\" metadatatoken=\"m\" shortcut=\"mailto:x@y\" shortcutArea=\"1\" "
        "DadizovoduData=\"v\" cloner=\"3\" soundtoken=\"s.wav\" soundlaunch=\"1\" onclick=\"a()\" "
        "onmouseup=\"b()\" onmousemove=\"c()\" onmousedown=\"d()\"/>");
    ASSERT_EQ(a->LoadFromElement(e.root), S_OK);
    EXPECT_EQ(GetString(a.object, PropComment), "c");
    EXPECT_EQ(GetString(a.object, PropMetadataToken), "m");
    EXPECT_EQ(GetString(a.object, PropShortcut), "mailto:x@y");
    EXPECT_EQ(GetLong(a.object, PropShortcutArea), 1);
    EXPECT_EQ(GetString(a.object, PropVendorData), "v");
    EXPECT_TRUE(a->IsCloner());
    EXPECT_EQ(GetString(a.object, PropSoundToken), "s.wav");
    EXPECT_EQ(GetLong(a.object, PropSoundLaunch), 1);
    EXPECT_EQ(GetString(a.object, PropOnClick), "a()");
    EXPECT_EQ(GetString(a.object, PropOnMouseUp), "b()");
    EXPECT_EQ(GetString(a.object, PropOnMouseMove), "c()");
    EXPECT_EQ(GetString(a.object, PropOnMouseDown), "d()");

    // A second load without those attributes clears the link, lock and
    // cloner flag and keeps the rest.
    Element bare("<rect/>");
    ASSERT_EQ(a->LoadFromElement(bare.root), S_OK);
    EXPECT_EQ(GetString(a.object, PropShortcut), "");
    EXPECT_FALSE(a->IsCloner());
    EXPECT_EQ(GetString(a.object, PropComment), "c");
}

TEST(AnnotationBase, TransformTextWithFlips)
{
    const struct
    {
        float rotation;
        bool flipH;
        bool flipV;
        const char* expected;
    } cases[] = {
        {30.0f, false, true, "rotate(30.00,10.40,20.60)scale(1,-1)translate(0,-40)"},
        {0.0f, true, false, "rotate(0.00,10.40,20.60)scale(-1,1)translate(-20,0)"},
        {-7.3f, true, true, "rotate(-7.30,10.40,20.60)scale(-1,-1)translate(-20,-40)"},
        {90.0f, false, false, "rotate(90.00,10.40,20.60)"},
    };
    for (const auto& c : cases)
    {
        Held a;
        a->SetRect(0.4f, 0.6f, 20.0f, 40.0f);
        a->SetRotation(c.rotation);
        CBoolProp h(PropFlipHorizontal, c.flipH), v(PropFlipVertical, c.flipV);
        a->SetProperty(&h);
        a->SetProperty(&v);
        std::string text = a->BuildTransformString().GetString();
        EXPECT_EQ(text, c.expected);
        // The reader recognises exactly what the writer writes.
        Element e(std::string("<rect transform=\"") + text + "\"/>");
        // Outputs start at the opposite values so the reader must write every one of them.
        float angle = 1;
        bool fh = !c.flipH, fv = !c.flipV;
        EXPECT_EQ(ParseTransformAttribute(e.root, "transform", &angle, &fh, &fv), S_OK);
        // A tolerance of 0.005 covers the two-decimal rounding, as with -7.3.
        EXPECT_NEAR(angle, c.rotation, 0.005f);
        EXPECT_EQ(fh, c.flipH);
        EXPECT_EQ(fv, c.flipV);
    }
}

TEST(AnnotationBase, TransformReaderFailures)
{
    Element e("<rect a=\"\" b=\"scale(2,-1)\"/>");
    float angle = 5;
    bool h = true, v = false;
    // A missing attribute gives E_INVALIDARG and resets the outputs to 0 and false.
    EXPECT_EQ(ParseTransformAttribute(e.root, "missing", &angle, &h, &v), E_INVALIDARG);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_FALSE(h);
    EXPECT_EQ(ParseTransformAttribute(e.root, "a", &angle, &h, &v), E_FAIL);
    // scale(2,-1) parses: a positive x scale is not a horizontal flip, a negative y scale is a
    // vertical flip.
    EXPECT_EQ(ParseTransformAttribute(e.root, "b", &angle, &h, &v), S_OK);
    EXPECT_FALSE(h);
    EXPECT_TRUE(v);
}

TEST(AnnotationBase, RotationSentinelChangesNothing)
{
    Held a;
    a->SetRotation(12.0f);
    // 100000000 leaves the earlier 12 in place.
    a->SetRotation(100000000.0f);
    EXPECT_EQ(a->GetRotation(), 12.0f);
}

class BoundsRecorder : public CTestAnnotation
{
public:
    BoundsRecorder() : CTestAnnotation(nullptr, AnnotationTypeShape) {}
    // Captures the arguments before forwarding, so the test can see what SetRect passes on.
    HRESULT SetBoundsLTRB(float l, float t, float r, float b) override
    {
        seen[0] = l;
        seen[1] = t;
        seen[2] = r;
        seen[3] = b;
        return CTestAnnotation::SetBoundsLTRB(l, t, r, b);
    }
    float seen[4] = {0, 0, 0, 0};
};

TEST(AnnotationBase, SetRectGoesThroughTheBoundsSlot)
{
    // Created with one reference outside Held, so it is released explicitly at the end.
    BoundsRecorder* a = new BoundsRecorder;
    a->SetRect(1, 2, 3, 4);
    EXPECT_EQ(a->seen[0], 1.0f);
    EXPECT_EQ(a->seen[1], 2.0f);
    // SetRect's width and height arrive as right and bottom: 1 + 3 = 4 and 2 + 4 = 6.
    EXPECT_EQ(a->seen[2], 4.0f);
    EXPECT_EQ(a->seen[3], 6.0f);
    a->Release();
}

// Which shared attributes each save mode writes.
TEST(AnnotationBase, SharedAttributesPerSaveMode)
{
    Held a;
    CStringProp meta(PropMetadataToken, L"m.xml"), link(PropShortcut, L"http://x.org"),
        sound(PropSoundToken, L"s.wav");
    a->SetProperty(&meta);
    a->SetProperty(&link);
    a->SetProperty(&sound);
    CLongProp opacity(PropOpacity, 128), locked(PropLocked, 4);
    a->SetProperty(&opacity);
    a->SetProperty(&locked);
    const struct
    {
        int mode;
        bool metadata;
        bool shortcut;
        bool sound;
    } cases[] = {{0, true, true, true}, {1, true, true, false}, {2, true, true, false},
                 {3, true, true, true}, {4, true, false, true}, {5, false, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        std::string xml = SaveText(a.object, c.mode);
        EXPECT_EQ(xml.find("metadatatoken=") != std::string::npos, c.metadata);
        EXPECT_EQ(xml.find(" shortcut=") != std::string::npos, c.shortcut);
        EXPECT_EQ(xml.find("shortcutArea=\"0\"") != std::string::npos, c.shortcut);
        EXPECT_EQ(xml.find("soundtoken=") != std::string::npos, c.sound);
        EXPECT_EQ(xml.find("soundlaunch=") != std::string::npos, c.sound);
        // Opacity 128 is written as a fraction, 0.50, and the default 640 by 480 rect rotates
        // about its centre, 320 and 240.
        EXPECT_NE(xml.find("opacity=\"0.50\""), std::string::npos);
        EXPECT_NE(xml.find("locked=\"4\""), std::string::npos);
        EXPECT_NE(xml.find("transform=\"rotate(0.00,320.00,240.00)\""), std::string::npos);
    }
}

// A metafile writes pgd_transform in mode 0 and a plain transform in mode 4; a text object writes
// no transform in mode 0.
TEST(AnnotationBase, MetafileAndTextTransformAttributes)
{
    Held metafile(AnnotationTypeMetafile), text(AnnotationTypeText);
    EXPECT_NE(SaveText(metafile.object, 0).find(" pgd_transform="), std::string::npos);
    EXPECT_NE(SaveText(metafile.object, 4).find(" transform="), std::string::npos);
    EXPECT_EQ(SaveText(text.object, 0).find("transform"), std::string::npos);
}

// A horizontal flip forces saving as an image in modes 1 and 2 but not in 0 or 4, and an unflipped
// object does not need it in mode 1.
TEST(AnnotationBase, FlippedObjectsMustBeSavedAsPictures)
{
    Held a;
    EXPECT_FALSE(a->MustSaveAsImage(1));
    CBoolProp h(PropFlipHorizontal, true);
    a->SetProperty(&h);
    EXPECT_TRUE(a->MustSaveAsImage(1));
    EXPECT_TRUE(a->MustSaveAsImage(2));
    EXPECT_FALSE(a->MustSaveAsImage(0));
    EXPECT_FALSE(a->MustSaveAsImage(4));
}

} // namespace
