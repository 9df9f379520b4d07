/*
 * Exercises the attribute helpers that page objects use to read and write SVG-like XML: dash
 * arrays, line-end marker names, point lists, base64 data URIs and references to files beside a
 * page. Each table-driven test writes through an XML string writer or parses a snippet into an
 * Element. It then checks the returned HRESULT and whether the output argument was left untouched
 * on failure. The data URI tests compare listings of the temporary directory before and after each
 * call, so a failing decode must leave no file behind. The reference tests build a page folder
 * with symbolic links and check that resolution never leads out of it, including through the
 * scoped CPageLoadContext.
 */
#include "PagesTestSupport.h"

#include "pages/PageAttributes.h"
#include "pages/PageReference.h"
#include "platform/xml/XmlWriter.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <set>
#include <string>
#include <unistd.h>

using namespace pagestest;

namespace
{

// Writes each dash style at a given width, compares the exact attribute text, then reads it back.
// The numbers scale with the width: style 1 at width 2 gives "6,2" (3 × 2, then 2), and style 3 at
// width 3 gives "9,3,3,3". Styles 0 and 5 write an empty value.
TEST(DashArrays, WrittenAndReadBack)
{
    const struct
    {
        int style;
        int width;
        const char* text;
    } cases[] = {{1, 2, "6,2"},         {2, 2, "2,2"}, {3, 3, "9,3,3,3"},
                 {4, 1, "3,1,1,1,1,1"}, {0, 5, ""},    {5, 5, ""}};
    for (const auto& c : cases)
    {
        CComPtr<IVeltraXMLWriter> writer;
        CreateXmlStringWriter(&writer);
        writer->StartElement("polyline");
        EXPECT_EQ(WriteDashArrayAttribute(writer, "stroke-dasharray", c.style, c.width), S_OK);
        writer->EndElement("polyline");
        std::string xml = writer->GetXml().GetString();
        EXPECT_EQ(xml, std::string("<polyline stroke-dasharray=\"") + c.text + "\"/>");
        Element e(xml);
        // 99 is a sentinel: a failed read must leave the style as it was.
        int style = 99;
        HRESULT hr = ReadDashArrayAttribute(e.root, "stroke-dasharray", &style);
        // An empty expected text marks the styles that write nothing, and reading an empty
        // attribute fails with E_FAIL.
        if (c.text[0] != 0)
        {
            EXPECT_EQ(hr, S_OK);
            // The expectation allows for style 1 at width 0 reading back as 2; every listed case
            // has a nonzero width, so here it is always c.style.
            EXPECT_EQ(style, c.style == 1 && c.width == 0 ? 2 : c.style);
        }
        else
        {
            EXPECT_EQ(hr, E_FAIL);
            EXPECT_EQ(style, 99);
        }
    }
}

// The reader goes by how many numbers it finds. Two numbers give 1 or 2 ("6,2" against "2,2"),
// three fail, four give 3, and six or more give 4. A token that is not a number, as in "6,2,x", is
// not counted, so that value still reads as style 1.
TEST(DashArrays, ReaderCounts)
{
    const struct
    {
        const char* value;
        HRESULT hr;
        int style;
    } cases[] = {{"6,2", S_OK, 1},     {"2,2", S_OK, 2},         {"1,2,3", E_FAIL, 99},
                 {"1,2,3,4", S_OK, 3}, {"1,1,1,1,1,1", S_OK, 4}, {"1,1,1,1,1,1,1", S_OK, 4},
                 {"6,2,x", S_OK, 1},   {"x", E_FAIL, 99},        {"", E_FAIL, 99}};
    for (const auto& c : cases)
    {
        Element e(std::string("<p d=\"") + c.value + "\"/>");
        int style = 99;
        EXPECT_EQ(ReadDashArrayAttribute(e.root, "d", &style), c.hr) << c.value;
        EXPECT_EQ(style, c.style) << c.value;
    }
    // A missing attribute is E_INVALIDARG, unlike an empty one, which is E_FAIL.
    Element none("<p/>");
    int style = 99;
    EXPECT_EQ(ReadDashArrayAttribute(none.root, "d", &style), E_INVALIDARG);
}

// Marker references map by name prefix. Every Arrow variant gives 0x14 whatever digits follow it,
// and the match is case-sensitive, so "square1" fails. Truncated or empty values fail and leave
// the cap at its -1 sentinel.
TEST(LineEndMarkers, Names)
{
    const struct
    {
        const char* value;
        HRESULT hr;
        int cap;
    } cases[] = {{"url(#ArrowEnd12)", S_OK, 0x14},
                 {"url(#ArrowStart3)", S_OK, 0x14},
                 {"url(#Arrow7)", S_OK, 0x14},
                 {"url(#Square1)", S_OK, 0x11},
                 {"url(#Circle1)", S_OK, 0x12},
                 {"url(#Diamond9)", S_OK, 0x13},
                 {"url(#square1)", E_FAIL, -1},
                 {"url(", E_FAIL, -1},
                 {"", E_FAIL, -1}};
    for (const auto& c : cases)
    {
        Element e(std::string("<line marker-end=\"") + c.value + "\"/>");
        int cap = -1;
        EXPECT_EQ(ReadLineEndMarker(e.root, "marker-end", &cap), c.hr) << c.value;
        EXPECT_EQ(cap, c.cap) << c.value;
    }
}

// Point lists are split on whitespace into x,y tokens. Repeated spaces are skipped, a lone number
// ("5") is dropped, a pair with a non-finite coordinate is dropped, and a token with a third
// number keeps its first two. "x,y" comes back as 0,0, so unparsable numbers read as zero rather
// than dropping the point.
TEST(PointLists, Tokens)
{
    const struct
    {
        const char* value;
        std::vector<VDPointF> points;
    } cases[] = {
        {"1,2 3,4", {{1, 2}, {3, 4}}},   {"1,2  3,4 5", {{1, 2}, {3, 4}}}, {"1.5,-2.25", {{1.5f, -2.25f}}},
        {"1,2,9 x,y", {{1, 2}, {0, 0}}}, {"nan,1 2,inf 3,3", {{3, 3}}},    {"", {}},
    };
    for (const auto& c : cases)
    {
        Element e(std::string("<polyline points=\"") + c.value + "\"/>");
        CAtlArray<VDPointF> points;
        // The pre-filled 9,9 point must be gone afterwards: the parser replaces the array's
        // contents rather than appending to them.
        points.Add(VDPointF(9, 9));
        EXPECT_EQ(ParsePointsAttribute(e.root, &points), S_OK);
        ASSERT_EQ(points.GetCount(), c.points.size()) << c.value;
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_EQ(points[i], c.points[i]) << c.value;
    }
    // Only a missing points attribute is an error; an empty one gives S_OK and no points.
    Element none("<polyline/>");
    CAtlArray<VDPointF> points;
    EXPECT_EQ(ParsePointsAttribute(none.root, &points), E_INVALIDARG);
}

// Collects every entry name in the temporary directory, "." and ".." included, so a test can tell
// whether a call left a file there. An unreadable directory yields an empty set.
std::set<std::string> TempFiles()
{
    std::set<std::string> names;
    std::string folder = QString(CVeltraDirectoryPath::GetTempDirectory().GetString()).toStdString();
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
            names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// The decoder accepts only the exact "data:;base64," prefix; a media type makes it E_INVALIDARG.
// It picks an extension from the decoded bytes and falls back to ".jpeg" for anything it does not
// recognise, including payloads too short to test. Malformed base64 fails with E_FAIL.
TEST(DataUris, SniffedTypesAndFailures)
{
    const struct
    {
        const char* name;
        std::string uri;
        HRESULT hr;
        const char* extension;
    } cases[] = {
        {"png", "data:;base64,iVBORw0KGgoAAAANSUhEUg==", S_OK, ".png"},
        {"gif", "data:;base64,R0lGODlhAQABAAAAACw=", S_OK, ".gif"},
        {"gif87a", "data:;base64,R0lGODdhAQABAAAAACw=", S_OK, ".gif"},
        {"GIF without a GIF signature", "data:;base64,R0lGODhh//8=", S_OK, ".jpeg"},
        {"swf", "data:;base64,RldTCg==", S_OK, ".swf"},
        {"flv", "data:;base64,RkxWAQ==", S_OK, ".flv"},
        {"other", "data:;base64,/9j/4AAQ", S_OK, ".jpeg"},
        {"short", "data:;base64,Rk", S_OK, ".jpeg"},
        {"bad Base64", "data:;base64,iVBO*w0KGgo=", E_FAIL, nullptr},
        {"no data URI", "data:image/png;base64,iVBORw0KGgo=", E_INVALIDARG, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::set<std::string> before = TempFiles();
        CVeltraFilePath path;
        // The length is passed apart from the text, so the decoder must stop at it rather than at
        // a terminating NUL.
        EXPECT_EQ(DecodeDataUriToTempFile(c.uri.c_str(), c.uri.size(), &path), c.hr);
        std::set<std::string> after = TempFiles();
        // A null extension marks the failing cases: each must leave the path empty and the
        // temporary directory unchanged.
        if (c.extension == nullptr)
        {
            EXPECT_EQ(after, before); // nothing left behind
            EXPECT_TRUE(path.IsEmpty());
            continue;
        }
        std::string file = QString(path.GetString()).toStdString();
        // A successful decode creates a file whose name holds "PGRTemp" in the temporary
        // directory. Each file is deleted here so the next listing starts from the same state.
        EXPECT_NE(file.find("PGRTemp"), std::string::npos) << file;
        EXPECT_EQ(file.substr(file.size() - strlen(c.extension)), c.extension);
        EXPECT_TRUE(path.Exists());
        path.Delete();
    }
    // The decoder never reads past the length it is given.
    std::string text = "data:;base64,iVBORw0KGgo=";
    CVeltraFilePath path;
    // 13 is the length of "data:;base64," alone, so the payload is empty. The call still succeeds,
    // writing a zero-byte file with the fallback extension.
    EXPECT_EQ(DecodeDataUriToTempFile(text.c_str(), 13, &path), S_OK);
    std::string file = QString(path.GetString()).toStdString();
    EXPECT_EQ(file.substr(file.size() - 5), ".jpeg");
    EXPECT_EQ(path.GetSize(), 0);
    path.Delete();
    // A given extension wins over sniffing.
    EXPECT_EQ(DecodeDataUriToTempFile(text.c_str(), text.size(), &path, L".bin"), S_OK);
    EXPECT_EQ(QString(path.GetString()).right(4).toStdString(), ".bin");
    path.Delete();
    // The prefix test is case-sensitive.
    EXPECT_TRUE(IsDataUri("data:;base64,"));
    EXPECT_FALSE(IsDataUri("Data:;base64,"));
}

// A file of binary bytes, a NUL among them, is embedded as a data URI attribute and decoded back
// to a temporary file with identical content; embedding a missing file fails. The ten-byte length
// is given so the string keeps the bytes after the NUL.
TEST(DataUris, EmbeddedFileRoundTrip)
{
    vxtest::TempDir dir;
    std::string source = dir.write("a.bin", std::string("\x89PNG\r\n\x1a\n\0\1", 10));
    CComPtr<IVeltraXMLWriter> writer;
    CreateXmlStringWriter(&writer);
    writer->StartElement("image");
    EXPECT_EQ(EmbedFileAsDataUriAttribute(CVeltraFilePath(CAtlString(source.c_str())), "xlink:href", writer),
              S_OK);
    writer->EndElement("image");
    Element e(writer->GetXml().GetString());
    const char* uri = e.root->Attribute("xlink:href");
    ASSERT_NE(uri, nullptr);
    CVeltraFilePath copy;
    ASSERT_EQ(DecodeDataUriToTempFile(uri, strlen(uri), &copy), S_OK);
    EXPECT_EQ(vxtest::readFile(QString(copy.GetString()).toStdString()),
              std::string("\x89PNG\r\n\x1a\n\0\1", 10));
    copy.Delete();
    EXPECT_NE(EmbedFileAsDataUriAttribute(CVeltraFilePath(CAtlString(dir.file("none").c_str())), "x", writer),
              S_OK);
}

TEST(PageReferences, StayInsideThePageFolder)
{
    vxtest::TempDir dir;
    dir.write("page/sounds/bell.wav", "x");
    dir.write("outside.txt", "secret");
    std::string page = dir.file("page");
    ASSERT_EQ(symlink((dir.path() + "/outside.txt").c_str(), (page + "/leak.txt").c_str()), 0);
    ASSERT_EQ(symlink(dir.path().c_str(), (page + "/up").c_str()), 0);
    ASSERT_EQ(symlink((page + "/sounds").c_str(), (page + "/inner").c_str()), 0);
    const struct
    {
        const char* reference;
        HRESULT hr;
        const char* relative;
    } cases[] = {
        {"sounds/bell.wav", S_OK, "/sounds/bell.wav"},
        {"sounds\\bell.wav", S_OK, "/sounds/bell.wav"},
        {"file://sounds/bell.wav", S_OK, "/sounds/bell.wav"},
        {"./sounds/new.wav", S_OK, "/sounds/new.wav"},
        {"inner/bell.wav", S_OK, "/inner/bell.wav"},
        {"", E_INVALIDARG, nullptr},
        {"/etc/passwd", E_INVALIDARG, nullptr},
        {"file:///etc/passwd", E_INVALIDARG, nullptr},
        {"sounds/../../outside.txt", E_INVALIDARG, nullptr},
        {"..\\outside.txt", E_INVALIDARG, nullptr},
        {"leak.txt", E_INVALIDARG, nullptr},
        {"up/outside.txt", E_INVALIDARG, nullptr},
        {"up/none/x", E_INVALIDARG, nullptr},
    };
    CVeltraDirectoryPath folder{CAtlString(page.c_str())};
    for (const auto& c : cases)
    {
        CVeltraFilePath path;
        // A target that does not exist yet, such as sounds/new.wav, is allowed as long as it would
        // lie inside the folder.
        EXPECT_EQ(ResolvePageReference(folder, CAtlString(c.reference), &path), c.hr) << c.reference;
        if (c.relative)
        {
            // The resolved path keeps the link name (page/inner/...) rather than the link's
            // target.
            EXPECT_EQ(QString(path.GetString()).toStdString(), page + c.relative) << c.reference;
        }
    }

    CVeltraFilePath path;
    // Without a load context there is no current folder, so resolution reports E_UNEXPECTED.
    EXPECT_EQ(ResolveCurrentPageReference(L"sounds/bell.wav", &path), E_UNEXPECTED);
    {
        // CPageLoadContext makes its folder current for its lifetime. An inner context overrides
        // it, and the outer folder is current again once the inner context is destroyed.
        CPageLoadContext context(folder);
        EXPECT_EQ(ResolveCurrentPageReference(L"sounds/bell.wav", &path), S_OK);
        {
            CPageLoadContext inner(CVeltraDirectoryPath(CAtlString(dir.path().c_str())));
            EXPECT_EQ(ResolveCurrentPageReference(L"outside.txt", &path), S_OK);
        }
        EXPECT_EQ(ResolveCurrentPageReference(L"outside.txt", &path), S_OK); // not there yet: allowed
        // With the inner context gone, outside.txt resolves against page/ and not against the
        // parent folder.
        EXPECT_EQ(QString(path.GetString()).toStdString(), page + "/outside.txt");
    }
    // Once every context has ended, no folder is current.
    EXPECT_TRUE(CPageLoadContext::CurrentFolder().IsEmpty());
}

} // namespace
