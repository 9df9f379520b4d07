#include "PagesTestSupport.h"

#include "pages/AnnotationFactory.h"
#include "pages/PageServices.h"
#include "pages/PageWriter.h"
#include "platform/xml/XmlWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <regex>
#include <string>

using namespace pagestest;

namespace
{

class ReaderTest : public ::testing::Test
{
protected:
    // Being a fixture member, the registration is created afresh for every test and lasts exactly
    // as long as that test.
    TestAnnotationRegistration registration{TestAnnotationRegistration::StandIns::Everywhere};
};

// Element names are matched exactly ("Polyline" is rejected). A polyline becomes code 9 only with
// hilighter="1". A bare g, and an unknown element such as circle, give E_INVALIDARG. The type is
// compared only on success.
TEST_F(ReaderTest, ElementDetection)
{
    const struct
    {
        const char* xml;
        HRESULT hr;
        int type;
    } cases[] = {
        {"<path/>", S_OK, 3},
        {"<polygon/>", S_OK, 3},
        {"<rect/>", S_OK, 3},
        {"<ellipse/>", S_OK, 3},
        {"<line/>", S_OK, 4},
        {"<polyline hilighter=\"1\"/>", S_OK, 9},
        {"<polyline hilighter=\"0\"/>", S_OK, 2},
        {"<polyline/>", S_OK, 2},
        {"<Polyline/>", E_INVALIDARG, 0},
        {"<text/>", S_OK, 1},
        {"<image/>", S_OK, 6},
        {"<flash/>", S_OK, 8},
        {"<video/>", S_OK, 11},
        {"<FlashPanel/>", S_OK, 12},
        {"<g class=\"metafile\"/>", S_OK, 7},
        {"<g class=\"AnimatedGif\"/>", S_OK, 6},
        {"<g class=\"textshape\"/>", S_OK, 1},
        {"<g class=\"fancypen\"/>", S_OK, 10},
        {"<g class=\"questionchoice\"/>", S_OK, 13},
        {"<g class=\"question\"/>", S_OK, 14},
        {"<g class=\"table\"/>", S_OK, 15},
        {"<g class=\"GROUP\"><rect/><line/></g>", S_OK, 5},
        {"<g class=\"group\"/>", E_INVALIDARG, 0},
        {"<g class=\"layer\"/>", S_OK, 5},
        {"<g/>", E_INVALIDARG, 0},
        {"<circle/>", E_INVALIDARG, 0},
    };
    for (const auto& c : cases)
    {
        Element e(c.xml);
        int type = 0;
        EXPECT_EQ(DetectAnnotationType(e.root, &type), c.hr) << c.xml;
        if (c.hr == S_OK)
        {
            EXPECT_EQ(type, c.type) << c.xml;
        }
    }
}

TEST_F(ReaderTest, FactoryCodesWithoutConstructors)
{
    for (int code : {0, 12, 16, -1, 5})
        EXPECT_FALSE(CreateAnnotation(code, nullptr)) << code;
    EXPECT_FALSE(CreateAnnotation(15, nullptr)); // no table constructor entered
    EXPECT_FALSE(CreateCollectionAnnotation(nullptr));
    EXPECT_FALSE(RegisterAnnotationConstructor(16, [](IAnnotationOwner*) { return nullptr; }));

    // The table constructor records the sizes it is called with: CreateAnnotation(15) passes 2
    // rows and 2 columns, while CreateTableAnnotation passes its own 3 and 4.
    int rows = 0, columns = 0;
    RegisterTableAnnotationConstructor(
        [&](IAnnotationOwner* owner, int r, int c) -> IAnnotation4Base*
        {
            rows = r;
            columns = c;
            return new CTestAnnotation(owner, AnnotationTypeTable);
        });
    CComPtr<IAnnotation4Base> table = CreateAnnotation(15, nullptr);
    ASSERT_TRUE(table);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);
    EXPECT_TRUE(CreateTableAnnotation(nullptr, 3, 4));
    EXPECT_EQ(rows, 3);
    // Registering an empty constructor takes the table constructor out again.
    RegisterTableAnnotationConstructor(TableAnnotationConstructor());
    // The factory hands out the only reference.
    CComPtr<IAnnotation4Base> shape = CreateAnnotation(3, nullptr);
    // AddRef returning 2 shows the CComPtr held the only reference, so the factory's result starts
    // with a count of one.
    EXPECT_EQ(shape->AddRef(), 2u);
    shape->Release();
}

// A text element is loaded only while code 1 has a registered constructor, and that constructor
// receives the owner passed to LoadAnnotationChildren. Once the constructor is removed, the text
// child is skipped, the rect still loads, and loading the text element alone reports E_NOTIMPL.
TEST_F(ReaderTest, TextIsLoadedOnlyWhenATextConstructorIsEntered)
{
    Element page("<svg><text x=\"1\"/><rect x=\"2\"/></svg>");
    // 1 is a sentinel that no real owner can have, so the check below proves the constructor ran
    // with the owner given.
    IAnnotationOwner* seenOwner = reinterpret_cast<IAnnotationOwner*>(1);
    FakeOwner owner;
    std::string seenElement;
    RegisterAnnotationConstructor(1,
                                  [&](IAnnotationOwner* o) -> IAnnotation4Base*
                                  {
                                      seenOwner = o;
                                      return new CTestAnnotation(o, 1);
                                  });
    CAnnotationArray list;
    EXPECT_EQ(LoadAnnotationChildren(&list, page.root, &owner), S_OK);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(seenOwner, &owner);
    EXPECT_EQ(static_cast<CTestAnnotation*>(static_cast<IAnnotation4Base*>(list[0]))->loadedFrom, "text");

    RegisterAnnotationConstructor(1, AnnotationConstructor());
    CAnnotationArray without;
    EXPECT_EQ(LoadAnnotationChildren(&without, page.root, nullptr), S_OK);
    ASSERT_EQ(without.GetCount(), 1u);
    EXPECT_EQ(without[0]->GetAnnotationType(), 3);

    CComPtr<IAnnotation4Base> out;
    Element text("<text/>");
    EXPECT_EQ(LoadAnnotationFromElement(text.root, nullptr, &out), E_NOTIMPL);
    EXPECT_FALSE(out);
}

class FailingLoad : public CTestAnnotation
{
public:
    FailingLoad() : CTestAnnotation(nullptr, 4) {}
    HRESULT LoadFromElement(TiXmlElement*) override { return E_OUTOFMEMORY; }
};

TEST_F(ReaderTest, LoadFailuresAndRefusals)
{
    RegisterAnnotationConstructor(4, [](IAnnotationOwner*) -> IAnnotation4Base* { return new FailingLoad; });
    Element line("<line/>");
    CComPtr<IAnnotation4Base> out;
    // The object's load error comes back as E_FAIL, and no object is handed out.
    EXPECT_EQ(LoadAnnotationFromElement(line.root, nullptr, &out), E_FAIL);
    EXPECT_FALSE(out);

    Element unknown("<circle/>");
    // 8 is a sentinel pointer: an unknown element must leave the output untouched.
    IAnnotation4Base* untouched = reinterpret_cast<IAnnotation4Base*>(8);
    EXPECT_EQ(LoadAnnotationFromElement(unknown.root, nullptr, &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched, reinterpret_cast<IAnnotation4Base*>(8));

    // Children that fail to load or are not recognised are dropped one by one. The page still
    // loads with S_OK, and only the rect survives.
    Element page("<svg><line/><circle/><g class=\"group\"/><rect/></svg>");
    CAnnotationArray list;
    EXPECT_EQ(LoadAnnotationChildren(&list, page.root, nullptr), S_OK);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0]->GetAnnotationType(), 3);

    // Text that is not well-formed XML gives E_INVALIDARG.
    EXPECT_EQ(LoadAnnotationFromXmlText("<rect", nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(LoadAnnotationFromXmlText("<rect x=\"5\"/>", nullptr, &out), S_OK);
    EXPECT_TRUE(out);
}

// How `a` elements among the children hand out their links.
TEST_F(ReaderTest, LinkWrappers)
{
    // An image inside an `a` element serves as a link indicator: the link goes to the object
    // before the `a` rather than making a new object.
    const char* indicator =
        "<image x=\"0\" y=\"0\" width=\"14.50\" height=\"14.50\" xlink:href=\"data:;base64,R0lG\"/>";
    // Each row lists, in load order, the link every loaded object ends up with. An `a` before any
    // object has nothing to attach to, and a wrapper gives its link to every object inside it. An
    // onclick calling onPageNext becomes "nextPage();", and a link of no known kind is dropped.
    const struct
    {
        const char* name;
        std::string body;
        std::vector<std::string> links; // one per loaded object
    } cases[] = {
        {"indicator after its object",
         std::string("<rect/><a xlink:href=\"http://x.org\">") + indicator + "</a>",
         {"http://x.org"}},
        {"empty a after its object", "<rect/><a xlink:href=\"mailto:t@s\"/>", {"mailto:t@s"}},
        {"a first changes nothing", "<a xlink:href=\"http://x.org\"/><rect/>", {""}},
        {"wrapper around its object",
         "<ellipse/><a xlink:href=\"http://x.org\"><rect/></a>",
         {"", "http://x.org"}},
        {"wrapper around two objects",
         "<a xlink:href=\"ftp://f\"><rect/><ellipse/></a>",
         {"ftp://f", "ftp://f"}},
        {"wrapper with next-page script", "<a onclick=\"onPageNext(evt)\"><rect/></a>", {"nextPage();"}},
        {"page indicator without link attribute",
         std::string("<rect/><a>") + indicator + "</a><ellipse/>",
         {"", ""}},
        {"unknown link dropped", "<rect/><a xlink:href=\"notes.txt\"/>", {""}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Element page("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + c.body + "</svg>");
        CAnnotationArray list;
        EXPECT_EQ(LoadAnnotationChildren(&list, page.root, nullptr), S_OK);
        ASSERT_EQ(list.GetCount(), c.links.size());
        for (size_t i = 0; i < c.links.size(); ++i)
            EXPECT_EQ(GetString(list[i], PropShortcut), c.links[i]) << i;
    }
}

TEST(HyperlinkClassifier, Kinds)
{
    const struct
    {
        const wchar_t* link;
        bool unknown;
        int kind;
    } cases[] = {
        {L"", true, 0},
        {L"MAILTO:someone@school.org", false, 0},
        {L"https://x", false, 0},
        {L"Telnet://x", false, 0},
        {L"news:comp", false, 0},
        {L"FILE://attachments/a.doc", false, 1},
        {L"page://Intro", false, 6},
        {L"Page://Intro", true, 0},
        {L"firstPage();", false, 2},
        {L"lastPage();", false, 3},
        {L"previousPage();", false, 4},
        {L"nextPage();", false, 5},
        {L"NextPage();", true, 0},
        {L"www.example.org", true, 0},
    };
    for (const auto& c : cases)
    {
        int kind = 77;
        EXPECT_EQ(ClassifyHyperlink(c.link, &kind), c.unknown) << Utf8(c.link);
        EXPECT_EQ(kind, c.unknown ? 77 : c.kind) << Utf8(c.link);
    }
}

// The page number is the argument plus 2, so an argument of 1 shows up as the '3' in the expected
// onclick text.
class PageNumbers : public IAnnotationResource
{
public:
    HRESULT GetPageNumber(const CAtlString&, int pageArgument, int* number) override
    {
        *number = pageArgument + 2;
        return S_OK;
    }
};

// Writes a link start, one rect and the link end with the same arguments, and returns the XML. For
// a plain link the rect ends up inside the `a`. As an indicator, the rect comes first and an `a`
// holding an image follows it.
std::string WrapperText(const wchar_t* link, bool indicatorOnly, IAnnotationResource* resource)
{
    CComPtr<IVeltraXMLWriter> writer;
    CreateXmlStringWriter(&writer);
    EXPECT_EQ(WriteLinkElementStart(writer, link, 1, 2, 14.5f, 14.5f, indicatorOnly, resource, 1), S_OK);
    writer->StartElement("rect");
    writer->EndElement("rect");
    EXPECT_EQ(WriteLinkElementEnd(writer, link, 1, 2, 14.5f, 14.5f, indicatorOnly, resource, 1), S_OK);
    return writer->GetXml().GetString();
}

TEST(LinkElements, WrittenForEachKind)
{
    PageNumbers numbers;
    const struct
    {
        const wchar_t* link;
        bool indicatorOnly;
        IAnnotationResource* resource;
        std::string expected;
    } cases[] = {
        {L"http://x.org", false, nullptr, "<a xlink:href=\"http://x.org\"><rect/></a>"},
        {L"file://attachments/a.doc", false, nullptr, "<a xlink:href=\"a.doc\"><rect/></a>"},
        {L"file://share/a.doc", false, nullptr, "<a xlink:href=\"share/a.doc\"><rect/></a>"},
        {L"previousPage();", false, nullptr, "<a onclick=\"onPagePrev(evt)\"><rect/></a>"},
        {L"nextPage();", false, nullptr, "<a onclick=\"onPageNext(evt)\"><rect/></a>"},
        {L"firstPage();", false, nullptr, "<rect/>"},
        {L"page://Intro", false, &numbers,
         "<a onclick=\"displayPageWithUpdate(evt, &apos;3&apos;)\"><rect/></a>"},
        {L"unknown", false, nullptr, "<rect/>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapperText(c.link, c.indicatorOnly, c.resource), c.expected) << Utf8(c.link);

    // As an indicator, the image sits at the x and y passed to the writer (1, 2), written with two
    // decimals, at the 14.5 size, and its source is an embedded data URI.
    std::string web = WrapperText(L"http://x.org", true, nullptr);
    EXPECT_EQ(web.rfind("<rect/><a xlink:href=\"http://x.org\"><image x=\"1.00\" y=\"2.00\" width=\"14.50\" "
                        "height=\"14.50\" xlink:href=\"data:;base64,R0lGOD",
                        0),
              0u)
        << web;
    std::string page = WrapperText(L"lastPage();", true, &numbers);
    EXPECT_NE(page.find("<a onclick=\"displayPageWithUpdate(evt, &apos;3&apos;)\"><image"), std::string::npos)
        << page;
    // Without a resource a page indicator has no link attribute; reading it
    // back passes it over.
    EXPECT_EQ(WrapperText(L"lastPage();", true, nullptr).rfind("<rect/><a><image", 0), 0u);
}

// Saving with links around objects and reading the page back gives the same
// page, whatever LC_NUMERIC says.
TEST_F(ReaderTest, PageRoundTripIsLocaleFree)
{
    // makePage builds two objects. The shape carries a link holding & and quotes; the line has a
    // flip and a non-ASCII sound token. Both are saved in the given mode. reload parses that text
    // and saves every loaded object again, so equal text means nothing was lost or changed on the
    // way.
    auto makePage = [](int mode)
    {
        CComPtr<IAnnotation4Base> a = CreateAnnotation(3, nullptr);
        a->SetRect(10.25f, 20.5f, 100.125f, 50.0f);
        a->SetRotation(12.5f);
        CLongProp opacity(PropOpacity, 100);
        a->SetProperty(&opacity);
        CStringProp link(PropShortcut, L"http://example.org/?a=1&b=\"2\"");
        a->SetProperty(&link);
        CLongProp area(PropShortcutArea, 1);
        a->SetProperty(&area);
        CComPtr<IAnnotation4Base> b = CreateAnnotation(4, nullptr);
        b->SetRect(-1.5f, 0.75f, 3.0f, 4.0f);
        CBoolProp flip(PropFlipVertical, true);
        b->SetProperty(&flip);
        CStringProp sound(PropSoundToken, L"sounds/gr\u00fcn.wav");
        b->SetProperty(&sound);
        std::string text = "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
        text += SaveText(a, mode);
        text += SaveText(b, mode);
        return text + "</svg>";
    };
    auto reload = [](const std::string& text, int mode)
    {
        Element page(text);
        CAnnotationArray list;
        EXPECT_EQ(LoadAnnotationChildren(&list, page.root, nullptr), S_OK);
        std::string again = "<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">";
        for (size_t i = 0; i < list.GetCount(); ++i)
            again += SaveText(list[i], mode);
        return again + "</svg>";
    };
    for (int mode : {0, 4})
    {
        SCOPED_TRACE(mode);
        std::string c = makePage(mode);
        EXPECT_EQ(reload(c, mode), c);

        // If switching the locale fails, the ASSERT returns with the locale unchanged, so nothing
        // needs restoring. Otherwise the old locale is put back straight after the German pass,
        // before the comparisons.
        std::string saved = setlocale(LC_NUMERIC, nullptr);
        ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "run `make deps` for de_DE.UTF-8";
        char probe[16];
        // The probe shows the switch took effect: in this locale printf writes 1.5 as "1,5".
        snprintf(probe, sizeof probe, "%.1f", 1.5);
        EXPECT_STREQ(probe, "1,5");
        std::string german = makePage(mode);
        std::string germanReload = reload(german, mode);
        setlocale(LC_NUMERIC, saved.c_str());
        // Both the text written under the German locale and its reload must equal the text written
        // before the switch, byte for byte.
        EXPECT_EQ(german, c);
        EXPECT_EQ(germanReload, c);
    }
}

} // namespace

namespace
{

// A rectangle inside groups, `depth` objects nested in all.
std::string Nested(int depth, const std::string& open = "<g class=\"group\">",
                   const std::string& close = "</g>")
{
    // The depth counts the rect itself, so Nested(1) is the bare rect and Nested(3) is the rect
    // inside two groups; open and close wrap each level beyond the first.
    std::string text = "<rect x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>";
    for (int i = 1; i < depth; ++i)
        text = open + text + close;
    return text;
}

} // namespace

// Objects nested beyond the limit make the whole page fail, naming the limit,
// whatever holds them; the page is never handed out without them.
TEST(PageReaderDepth, TooDeepFailsTheWholeLoad)
{
    // Nested(250) goes far past the limit, which the expected error text below names as 200.
    const std::string deep = Nested(250);
    // The depth is reached in several ways: through groups alone, after a sibling that loads,
    // inside a link wrapper, with wrappers between the groups, and inside a metafile group that
    // otherwise drops children that fail. In every one of them, going past the limit must fail the
    // whole page.
    const struct
    {
        const char* name;
        std::string body;
        bool loads;
    } cases[] = {
        {"groups at the limit", Nested(MaxAnnotationNesting), true},
        {"groups one beyond", Nested(MaxAnnotationNesting + 1), false},
        {"250 deep after a sibling", "<ellipse cx=\"5\" cy=\"5\" rx=\"2\" ry=\"2\"/>" + deep, false},
        {"inside a link wrapper", "<a xlink:href=\"http://x.org\">" + deep + "</a>", false},
        {"link wrappers between the groups",
         Nested(MaxAnnotationNesting + 1, "<g class=\"group\"><a xlink:href=\"http://x.org\">", "</a></g>"),
         false},
        {"inside a metafile, which drops children that fail",
         "<g class=\"metafile\">" + deep + "<rect x=\"1\" y=\"1\" width=\"2\" height=\"2\"/></g>", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Element page("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + c.body + "</svg>");
        CAnnotationArray list;
        // The list starts with one object of the caller's. After a failed load it must hold
        // exactly that object again, with nothing from the page.
        CComPtr<IAnnotation4Base> kept = CreateAnnotation(AnnotationTypeShape, nullptr);
        list.Add(kept);
        const HRESULT hr = LoadAnnotationChildren(&list, page.root, nullptr);
        if (c.loads)
        {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(GetLastAnnotationLoadError(), "");
            EXPECT_GT(list.GetCount(), 1u);
            continue;
        }
        // The last load error is a readable message, and a successful load resets it to "".
        EXPECT_EQ(hr, E_ANNOTATION_TOO_DEEP);
        EXPECT_EQ(GetLastAnnotationLoadError(), "page objects nested more than 200 deep");
        ASSERT_EQ(list.GetCount(), 1u); // what the caller had, nothing of the page
        EXPECT_EQ(static_cast<IAnnotation4Base*>(list[0]), static_cast<IAnnotation4Base*>(kept));
    }

    // One object read from text, and a later good load that clears the error.
    CComPtr<IAnnotation4Base> out;
    // A single object read from text hits the same limit and hands out nothing.
    EXPECT_EQ(LoadAnnotationFromXmlText(deep.c_str(), nullptr, &out), E_ANNOTATION_TOO_DEEP);
    EXPECT_FALSE(out);
    EXPECT_NE(GetLastAnnotationLoadError(), "");
    EXPECT_EQ(LoadAnnotationFromXmlText(Nested(3).c_str(), nullptr, &out), S_OK);
    EXPECT_TRUE(out);
    EXPECT_EQ(GetLastAnnotationLoadError(), "");
}

namespace
{

// The element with every "@" replaced by the value.
std::string WithValue(std::string element, const std::string& value)
{
    // The search resumes after the inserted value, so the loop ends even if the value holds an
    // '@'. For example, "x=@ y=@" with "7" becomes "x=7 y=7".
    for (size_t at = element.find('@'); at != std::string::npos; at = element.find('@', at + value.size()))
        element.replace(at, 1, value);
    return element;
}

bool HoldsNonFiniteNumber(const std::string& text)
{
    // Matches nan or inf, in any case, at the start or after a non-letter, so "-nan" and
    // "-Infinity" match. Because of icase, [^a-z] excludes upper-case letters as well.
    static const std::regex number("(^|[^a-z])(nan|inf)", std::regex::icase);
    return std::regex_search(text, number);
}

} // namespace

// A coordinate or size that no float holds counts as missing: an object that
// needs it is not read, a point of a path or point list is left out, and no
// page written afterwards holds "nan" or "inf".
TEST(PageReaderNumbers, NonFiniteCoordinatesCountAsMissing)
{
    // A plain rect that serves as the other member in the group and metafile cases.
    const std::string rect = "<rect x=\"1\" y=\"1\" width=\"20\" height=\"20\" stroke-width=\"1\"/>";
    const struct
    {
        const char* name;
        std::string element; // "@" marks the value under test
        bool loadsWithout;   // whether the object is read with that value missing
    } cases[] = {
        {"rect x", "<rect x=\"@\" y=\"2\" width=\"30\" height=\"40\" stroke-width=\"1\"/>", false},
        {"rect y", "<rect x=\"2\" y=\"@\" width=\"30\" height=\"40\" stroke-width=\"1\"/>", false},
        {"rect width", "<rect x=\"2\" y=\"2\" width=\"@\" height=\"40\" stroke-width=\"1\"/>", false},
        {"rect height", "<rect x=\"2\" y=\"2\" width=\"30\" height=\"@\" stroke-width=\"1\"/>", false},
        {"ellipse cx", "<ellipse cx=\"@\" cy=\"9\" rx=\"5\" ry=\"6\" stroke-width=\"1\"/>", false},
        {"ellipse cy", "<ellipse cx=\"9\" cy=\"@\" rx=\"5\" ry=\"6\" stroke-width=\"1\"/>", false},
        {"ellipse rx", "<ellipse cx=\"9\" cy=\"9\" rx=\"@\" ry=\"6\" stroke-width=\"1\"/>", false},
        {"ellipse ry", "<ellipse cx=\"9\" cy=\"9\" rx=\"5\" ry=\"@\" stroke-width=\"1\"/>", false},
        {"line x1", "<line x1=\"@\" y1=\"2\" x2=\"30\" y2=\"40\" stroke-width=\"2\"/>", false},
        {"line y1", "<line x1=\"1\" y1=\"@\" x2=\"30\" y2=\"40\" stroke-width=\"2\"/>", false},
        {"line x2", "<line x1=\"1\" y1=\"2\" x2=\"@\" y2=\"40\" stroke-width=\"2\"/>", false},
        {"line y2", "<line x1=\"1\" y1=\"2\" x2=\"30\" y2=\"@\" stroke-width=\"2\"/>", false},
        {"image x", "<image x=\"@\" y=\"2\" width=\"30\" height=\"40\" xlink:href=\"images/a.png\"/>", false},
        {"image y", "<image x=\"1\" y=\"@\" width=\"30\" height=\"40\" xlink:href=\"images/a.png\"/>", false},
        {"image width", "<image x=\"1\" y=\"2\" width=\"@\" height=\"40\" xlink:href=\"images/a.png\"/>",
         false},
        {"image height", "<image x=\"1\" y=\"2\" width=\"30\" height=\"@\" xlink:href=\"images/a.png\"/>",
         false},
        {"polygon point", "<polygon points=\"1,2 @,4 30,40 5,60\" stroke-width=\"1\"/>", true},
        {"path point", "<path d=\"M 1 2 L @ 4 L 30 40 L 5 60 Z\" stroke-width=\"1\"/>", true},
        {"pen point", "<polyline points=\"1,2 @,4 30,40 5,60\" stroke-width=\"3\"/>", true},
        {"highlighter point", "<polyline hilighter=\"1\" points=\"1,2 30,@ 30,40\" stroke-width=\"9\"/>",
         true},
        {"group child", "<g class=\"group\"><rect x=\"@\" y=\"2\" width=\"3\" height=\"4\"/>" + rect + "</g>",
         true},
        {"group rotation", "<g class=\"group\" pgd_transform=\"rotate(@)\">" + rect + rect + "</g>", true},
        {"metafile child",
         "<g class=\"metafile\"><ellipse cx=\"@\" cy=\"9\" rx=\"5\" ry=\"6\"/>" + rect + "</g>", true},
    };
    // 1e39, -1e39 and 3.5e38 are finite decimals beyond the largest float (about 3.4e38); the
    // others are spellings of NaN and infinity.
    const char* const values[] = {"1e39", "-1e39", "3.5e38", "nan", "-nan", "inf", "-Infinity"};
    for (const auto& c : cases)
    {
        // Each case is first loaded with 7 in place of every @. A later empty list can then be put
        // down to the bad value and not to the rest of the element.
        for (const std::string value : {std::string("7")})
        {
            Element page("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + WithValue(c.element, value) +
                         "</svg>");
            CAnnotationArray list;
            ASSERT_EQ(LoadAnnotationChildren(&list, page.root, nullptr), S_OK) << c.name;
            ASSERT_EQ(list.GetCount(), 1u) << c.name << ": the case must load with a good value";
        }
        for (const char* value : values)
        {
            SCOPED_TRACE(std::string(c.name) + " = " + value);
            Element page("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">" + WithValue(c.element, value) +
                         "</svg>");
            CAnnotationArray list;
            EXPECT_EQ(LoadAnnotationChildren(&list, page.root, nullptr), S_OK);
            // Objects that need the value are dropped. Paths, point lists and groups keep loading
            // without the point, child or rotation. For those, both the whole page document and
            // the object's own text are then searched for non-finite numbers.
            ASSERT_EQ(list.GetCount(), c.loadsWithout ? 1u : 0u);
            if (list.IsEmpty())
                continue;
            CAtlStringA document;
            ASSERT_EQ(SaveAnnotationAsSvgText(list[0], 5, &document), S_OK);
            EXPECT_FALSE(HoldsNonFiniteNumber(document.GetString())) << document.GetString();
            const std::string element = SaveText(list[0], 0);
            EXPECT_FALSE(HoldsNonFiniteNumber(element)) << element;
        }
    }

    // Finite numbers whose sum no float holds: the object is not read.
    const char* const sums[] = {
        "<rect x=\"3e38\" y=\"2\" width=\"3e38\" height=\"40\" stroke-width=\"1\"/>",
        "<ellipse cx=\"3e38\" cy=\"9\" rx=\"3e38\" ry=\"6\" stroke-width=\"1\"/>",
        "<line x1=\"-3e38\" y1=\"2\" x2=\"3e38\" y2=\"40\" stroke-width=\"2\"/>",
        "<image x=\"1\" y=\"3e38\" width=\"30\" height=\"3e38\" xlink:href=\"images/a.png\"/>",
        "<polyline points=\"-3e38,2 3e38,4\" stroke-width=\"3\"/>",
    };
    // Each element has two finite values whose sum no float holds, such as x and width of 3e38,
    // which add to 6e38. The object is dropped, yet the load still returns S_OK.
    for (const char* element : sums)
    {
        Element page(std::string("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\">") + element + "</svg>");
        CAnnotationArray list;
        EXPECT_EQ(LoadAnnotationChildren(&list, page.root, nullptr), S_OK) << element;
        EXPECT_EQ(list.GetCount(), 0u) << element;
    }
}
