// The Flash and video object: reading and writing its element, properties,
// instance numbers, persistence data, the movie file with and without an
// owner, its player's lifetime and its private temp folder.
#include "pages/AnnotationFactory.h"
#include "pages/PageReference.h"
#include "pages/rich/FlashPageObjects.h"
#include "pages/rich/RichPageObjects.h"
#include "pages/rich/tests/FlashTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace flashtest;

namespace
{

// Uses lstat rather than stat, so a symbolic link counts as present by itself, whether or not its
// target exists. The temp-folder test relies on this to see that planted links are removed rather
// than followed.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Reads one attribute from saved XML. It uses the root element when its name matches, otherwise
// the root's first child of that name, so both a bare element and one inside a wrapper such as an
// "<a>" can be queried. A parse failure is recorded as a test failure, and an absent element or
// attribute yields "<missing>" so it can be compared like any value.
std::string Attribute(const std::string& xml, const char* element, const char* name)
{
    TiXmlDocument document;
    EXPECT_EQ(S_OK, ParseXmlText(document, xml.c_str())) << xml;
    const TiXmlElement* e = document.RootElement();
    if (e && std::string(e->Value()) != element)
        e = e->FirstChildElement(element);
    const char* value = e ? e->Attribute(name) : nullptr;
    return value ? value : "<missing>";
}

class FlashObjectTest : public FlashTest
{
};

TEST_F(FlashObjectTest, ElementGeometryAndItsFailures)
{
    // Each row gives the attributes, the expected load result and the rectangle read back. A width
    // of 0.5 or a height of 0 still loads and comes back as 64. A missing height or an empty y
    // fails the load and leaves even the valid x and y unapplied, so the rectangle keeps the 640
    // by 480 default at the origin.
    const struct
    {
        const char* attributes;
        HRESULT result;
        float x, y, width, height;
    } cases[] = {
        {"x='10' y='20' width='0.5' height='100'", S_OK, 10, 20, 64, 100},
        {"x='10' y='20' width='30' height='0'", S_OK, 10, 20, 30, 64},
        {"x='1.5' y='2' width='300' height='200'", S_OK, 1.5f, 2, 300, 200},
        // Missing or empty: the rectangle stays the base default.
        {"x='10' y='20' width='30'", E_INVALIDARG, 0, 0, 640, 480},
        {"x='10' y='' width='30' height='40'", E_FAIL, 0, 0, 640, 480},
    };
    for (const auto& c : cases)
    {
        // Reset for each row so the check below counts exactly one container per load, the failing
        // loads included.
        containersMade = 0;
        auto object = Load(std::string("<flash ") + c.attributes + "/>");
        EXPECT_EQ(c.result, lastLoad) << c.attributes;
        EXPECT_EQ(1, containersMade) << "the player is made before the attributes are read";
        float x, y, w, h;
        object->GetRect(&x, &y, &w, &h);
        EXPECT_FLOAT_EQ(c.x, x) << c.attributes;
        EXPECT_FLOAT_EQ(c.y, y) << c.attributes;
        EXPECT_FLOAT_EQ(c.width, w) << c.attributes;
        EXPECT_FLOAT_EQ(c.height, h) << c.attributes;
    }
}

TEST_F(FlashObjectTest, FlashSavesItsHrefAsStoredAndVideoTheResolvedPath)
{
    // With an owner, the flash href is resolved against the owner's root but saved exactly as
    // written. The video's href instead goes through the owner's preparation and is saved as the
    // resolved absolute path.
    Owner owner(sandbox.root());
    auto flash = Load("<flash x='1' y='2' width='30' height='40' xlink:href='movies/clock.swf'/>",
                      AnnotationTypeFlash, &owner);
    EXPECT_EQ(sandbox.root() + "/movies/clock.swf", Utf8(flash->GetMovieFilePath().GetString()));
    EXPECT_EQ(0, flash->GetNaturalSize().cx) << "no such movie";
    const std::string saved = Save(flash);
    // The namespace declaration must open the saved element. The id is taken from the movie file
    // name, so "movies/clock.swf" gives "clock".
    EXPECT_EQ(0u, saved.find("<flash xmlns:xlink=\"http://www.w3.org/1999/xlink\"")) << saved;
    EXPECT_EQ("clock", Attribute(saved, "flash", "id"));
    EXPECT_EQ("movies/clock.swf", Attribute(saved, "flash", "xlink:href"));
    EXPECT_EQ("1.00", Attribute(saved, "flash", "x"));
    EXPECT_EQ("<missing>", Attribute(saved, "flash", "type"));
    // Attribute order is part of the saved form: id comes before x, and the geometry comes before
    // the href.
    EXPECT_LT(saved.find(" id="), saved.find(" x="));
    EXPECT_LT(saved.find(" height="), saved.find(" xlink:href="));

    auto video = Load("<video x='1' y='2' width='30' height='40' xlink:href='clip.flv'>"
                      "<persistence><![CDATA[state]]></persistence></video>",
                      AnnotationTypeVideo, &owner);
    // Only the video is handed to the owner for preparation; the flash loaded earlier added
    // nothing to the list.
    ASSERT_EQ(1u, owner.prepared.size());
    EXPECT_EQ("clip.flv|state", owner.prepared[0]) << "prepared with the href and the persistence text";
    // The prepared result replaces both the movie path and the persistence text. The natural size
    // of 300 by 225 comes from the prepared movie, not from the href.
    EXPECT_EQ(sandbox.root() + "/prepared.flv", Utf8(video->GetMovieFilePath().GetString()));
    EXPECT_EQ("prepared state", Utf8(video->GetPersistenceText()));
    EXPECT_EQ(300, video->GetNaturalSize().cx);
    EXPECT_EQ(225, video->GetNaturalSize().cy);
    const std::string written = Save(video);
    EXPECT_EQ(sandbox.root() + "/clip.flv", Attribute(written, "video", "xlink:href"));
    EXPECT_EQ("video/x-flv", Attribute(written, "video", "type"));
    // The video also writes a type attribute after its href, which the flash element above lacks.
    EXPECT_LT(written.find("xlink:href="), written.find(" type="));
}

TEST_F(FlashObjectTest, WithoutAnOwnerTheHrefIsResolvedInsideThePageFolder)
{
    vxtest::TempDir page;
    page.write("movies/m.swf", Movie(320, 240));
    // The context makes the new folder the page folder for loads made while it lives; the loads
    // below pass no owner.
    CPageLoadContext context(CVeltraDirectoryPath(Wide(page.path())));

    auto inside = Load("<flash x='0' y='0' width='30' height='40' xlink:href='movies/m.swf'/>");
    EXPECT_EQ(S_OK, lastLoad);
    EXPECT_EQ(page.path() + "/movies/m.swf", Utf8(inside->GetMovieFilePath().GetString()));
    EXPECT_EQ(320, inside->GetNaturalSize().cx);
    EXPECT_EQ(240, inside->GetNaturalSize().cy);
    EXPECT_EQ(page.path() + "/movies/m.swf", Utf8(inside->GetHrefFilePath().GetString()));

    // A parent-relative path, an absolute path and an empty href all still load with S_OK. Each
    // leaves the movie and href paths empty and the natural size 0, so no file outside the page
    // folder is opened.
    for (const char* href : {"../m.swf", "/etc/passwd", ""})
    {
        auto refused =
            Load(std::string("<flash x='0' y='0' width='3' height='4' xlink:href='") + href + "'/>");
        EXPECT_EQ(S_OK, lastLoad) << href;
        EXPECT_TRUE(refused->GetMovieFilePath().IsEmpty()) << href;
        EXPECT_EQ(0, refused->GetNaturalSize().cx) << href;
        EXPECT_TRUE(refused->GetHrefFilePath().IsEmpty()) << href;
    }

    // A video skips the preparation and writes its own href back.
    auto video =
        Load("<video x='0' y='0' width='3' height='4' xlink:href='movies/v.flv'/>", AnnotationTypeVideo);
    // Without an owner the video's path is resolved just like the flash's. It still saves the href
    // as written, unlike the owned video in the earlier test.
    EXPECT_EQ(page.path() + "/movies/v.flv", Utf8(video->GetMovieFilePath().GetString()));
    EXPECT_EQ("movies/v.flv", Attribute(Save(video), "video", "xlink:href"));
}

TEST_F(FlashObjectTest, HelpAndAboutLinksComeBackInEitherSpelling)
{
    // The first two rows show that lower-case and capitalised child names are both read. The third
    // shows that an all-capitals name is not, and that a help element without an href gives an
    // empty link.
    const struct
    {
        const char* children;
        const char* help;
        const char* about;
    } cases[] = {
        {"<help xlink:href='h.html'/><about xlink:href='a.html'/>", "h.html", "a.html"},
        {"<Help xlink:href='h.html'/><About xlink:href='a.html'/>", "h.html", "a.html"},
        {"<help/><HELP xlink:href='x'/>", "", ""},
    };
    for (const auto& c : cases)
    {
        auto object = Load(std::string("<flash x='0' y='0' width='3' height='4'>") + c.children + "</flash>");
        EXPECT_STREQ(c.help, object->GetHelpLink().GetString()) << c.children;
        EXPECT_STREQ(c.about, object->GetAboutLink().GetString()) << c.children;
    }
    // What this object writes, it reads back.
    auto object = Load("<flash x='0' y='0' width='3' height='4'><help xlink:href='h.html'/></flash>");
    // Saving writes the capitalised form, and the reload below shows that form is read back.
    const std::string saved = Save(object);
    EXPECT_NE(std::string::npos, saved.find("<Help xlink:href=\"h.html\"")) << saved;
    auto again = Load(saved);
    EXPECT_STREQ("h.html", again->GetHelpLink().GetString());
}

TEST_F(FlashObjectTest, Properties)
{
    // Relative links in the property answers below are resolved against this owner folder.
    Owner owner("/a/b");
    auto object = Load("<flash x='0' y='0' width='3' height='4' xlink:href='m.swf'>"
                       "<about xlink:href='about.html'/></flash>",
                       AnnotationTypeFlash, &owner);
    // The kind flag reads true for an object loaded as AnnotationTypeFlash.
    CBoolProp kind(FlashPropKindFlag, false);
    EXPECT_EQ(S_OK, object->GetProperty(&kind));
    EXPECT_TRUE(kind.value);
    // The about link is returned resolved against the owner folder, not as written.
    CStringProp about(FlashPropAboutPagePath, L"untouched");
    EXPECT_EQ(S_OK, object->GetProperty(&about));
    EXPECT_EQ("/a/b/about.html", Utf8(about.value));
    CStringProp help(FlashPropHelpPagePath, L"untouched");
    EXPECT_EQ(S_OK, object->GetProperty(&help));
    EXPECT_EQ("untouched", Utf8(help.value)) << "an empty link leaves the value";
    CStringProp movie(FlashPropMovieFilePath);
    EXPECT_EQ(S_OK, object->GetProperty(&movie));
    EXPECT_EQ("/a/b/m.swf", Utf8(movie.value));
    // Setting a string setting only has to succeed; its effect is not observed here.
    CStringProp setting(FlashPropStringSetting, L"x");
    EXPECT_EQ(S_OK, object->SetProperty(&setting));
    // The status value comes from the recording player, not from the object's own state.
    CBoolProp status(FlashPropPlayerStatusA);
    EXPECT_EQ(S_OK, object->GetProperty(&status));
    EXPECT_TRUE(status.value) << "the player's answer";

    // Modified: set, cleared by a plain save, kept by a picture save.
    CBoolProp modified(FlashPropModified, true);
    EXPECT_EQ(S_OK, object->SetProperty(&modified));
    EXPECT_TRUE(object->IsModified());
    // A picture save in SvgSaveMode2 leaves the modified flag set. Only the plain save after it
    // clears the flag, which the read below, started from a true default, confirms.
    Save(object, SvgSaveMode2);
    EXPECT_TRUE(object->IsModified());
    Save(object);
    CBoolProp read(FlashPropModified, true);
    EXPECT_EQ(S_OK, object->GetProperty(&read));
    EXPECT_FALSE(read.value);

    auto empty = Load("<flash x='0' y='0' width='3' height='4'/>");
    CStringProp href(FlashPropHref);
    // The href property fails with E_INVALIDARG when the element had no href. When it had one, the
    // property returns the href as written rather than resolved.
    EXPECT_EQ(E_INVALIDARG, empty->GetProperty(&href));
    EXPECT_EQ(S_OK, object->GetProperty(&href));
    EXPECT_EQ("m.swf", Utf8(href.value));
}

TEST_F(FlashObjectTest, StartingFileHoldsTheTextAsUtf8)
{
    auto object = Placed();
    vxtest::TempDir folder;
    // The text includes non-ASCII characters, and the file read back must hold the same bytes as
    // the UTF-8 literal.
    EXPECT_EQ(S_OK,
              object->WriteStartingFile(CVeltraDirectoryPath(Wide(folder.path())), L"start \u00e9 \u2713"));
    EXPECT_EQ("start \u00e9 \u2713",
              vxtest::readFile(folder.path() + "/startingfile.txt").value_or("<none>"));
}

TEST_F(FlashObjectTest, InstanceNumbersCountEveryObjectOfEitherKind)
{
    // The objects are built directly rather than loaded, so no player is made. The ids show a
    // single counter shared by both kinds, expected to start at 0 in each test; releasing b does
    // not hand its number 1 on to c.
    CComPtr<CoAnnotationFlash> a, b, c;
    a.Attach(new CoAnnotationFlash(nullptr, AnnotationTypeFlash));
    b.Attach(new CoAnnotationFlash(nullptr, AnnotationTypeVideo));
    EXPECT_EQ(0, a->GetInstanceId());
    EXPECT_EQ(1, b->GetInstanceId());
    b.Release();
    c.Attach(new CoAnnotationFlash(nullptr, AnnotationTypeFlash));
    EXPECT_EQ(2, c->GetInstanceId()) << "numbers are never reused";
    EXPECT_EQ(nullptr, c->GetPlayer()) << "construction makes no player";
}

TEST_F(FlashObjectTest, PersistenceTextAndResourcesRoundTrip)
{
    // Each row gives persistence text, a resource list, and whether a persistence element is
    // expected in the saved XML. Only empty text with an empty list writes no element. The last
    // row puts "]]>" and markup characters in the text to check that they survive the round trip.
    const struct
    {
        const wchar_t* text;
        const char* resources;
        bool element;
    } cases[] = {
        {L"", "", false},
        {L"abc", "", true},
        {L"", "<resource id='a' type='image' xlink:href='resources/a.png'/>", true},
        {L"gr\u00fc\u00dfe \u2713 \U0001F600", "<resource id='\u00e9' type='t' xlink:href='x/\u00e9.png'/>",
         true},
        {L"a]]>b<c>&amp;", "", true},
    };
    for (const auto& c : cases)
    {
        auto object = Load("<flash x='0' y='0' width='3' height='4'/>");
        // SetPersistenceData answers 1 for every row, the empty one included.
        EXPECT_EQ(1, object->SetPersistenceData(c.text, Wide(c.resources)));
        const std::string saved = Save(object);
        EXPECT_EQ(c.element, saved.find("<persistence") != std::string::npos) << saved;
        auto again = Load(saved);
        EXPECT_EQ(Utf8(c.text), Utf8(again->GetPersistenceText())) << saved;
        // The seeded values show what GetPersistenceData writes. The text is always replaced, but
        // the resource list is only replaced when the element exists, and the answer is 1 or 0 to
        // match.
        CAtlString text = L"stale", resources = L"untouched";
        const int answer = again->GetPersistenceData(&text, &resources);
        EXPECT_EQ(c.element ? 1 : 0, answer);
        EXPECT_EQ(Utf8(c.text), Utf8(text));
        if (!c.element)
        {
            EXPECT_EQ("untouched", Utf8(resources));
        }
        else if (*c.resources)
        {
            // The resource list comes back with its relative "resources/" href rather than a
            // resolved path.
            EXPECT_NE(std::string::npos, Utf8(resources).find("resources/")) << Utf8(resources);
        }
    }
}

TEST_F(FlashObjectTest, SetPersistenceDataCleansOnlyAfterAListWasRead)
{
    vxtest::TempDir movies;
    // Two resource files sit under the owner folder. The lists given below name only a, so b is
    // the one that removal should touch.
    const std::string a = movies.write("resources/a.png", "a"), b = movies.write("resources/b.png", "b");
    Owner owner(movies.path());
    auto object =
        Load("<flash x='0' y='0' width='3' height='4' xlink:href='m.swf'/>", AnnotationTypeFlash, &owner);
    const std::string temp = Utf8(object->GetTempFolder().GetString()) + "/left.png";
    // The object's temp folder may not exist yet, so it is created before a file is left in it.
    ASSERT_TRUE(vxtest::makeDirs(Utf8(object->GetTempFolder().GetString())));
    FILE* f = fopen(temp.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);

    // The trailing "<oops" makes the list unparsable.
    object->SetPersistenceData(L"new", L"<resource id='a' type='t' xlink:href='resources/a.png'/><oops");
    EXPECT_EQ("new", Utf8(object->GetPersistenceText())) << "the text is set before the parse";
    EXPECT_TRUE(Exists(a));
    EXPECT_TRUE(Exists(b)) << "an unparsable list deletes nothing";

    // Once a list parses, resource files it does not name are deleted from the owner's resources
    // folder, and the object's temp folder is emptied.
    object->SetPersistenceData(L"new", L"<resource id='a' type='t' xlink:href='resources/a.png'/>");
    EXPECT_TRUE(Exists(a));
    EXPECT_FALSE(Exists(b));
    EXPECT_FALSE(Exists(temp)) << "the object's temp folder is emptied";
}

TEST_F(FlashObjectTest, ASecondLoadReplacesThePlayerAndDestructionShutsItDown)
{
    auto object = Load("<flash x='0' y='0' width='3' height='4'/>");
    // The handle is an arbitrary non-null value; the recording player only stores it.
    object->LoadMovie(reinterpret_cast<void*>(7));
    ASSERT_TRUE(object->IsMovieLoaded());
    calls.clear();
    TiXmlDocument document;
    ASSERT_EQ(S_OK, ParseXmlText(document, "<flash x='0' y='0' width='3' height='4'/>"));
    // Loading a second element into the same object makes a second container. Before the call
    // returns, the first container is shut down and then destroyed, in that order.
    EXPECT_EQ(S_OK, object->LoadFromElement(document.RootElement()));
    EXPECT_EQ(2, containersMade);
    EXPECT_EQ((std::vector<std::string>{"Shutdown", "destroyed"}), calls);
    EXPECT_FALSE(object->IsMovieLoaded()) << "the new player has no movie";

    calls.clear();
    // Releasing the last reference sends Command1, then shuts the player down and destroys it.
    object.Release();
    EXPECT_EQ((std::vector<std::string>{"Command1", "Shutdown", "destroyed"}), calls);
}

TEST_F(FlashObjectTest, WithoutAPlayerPlayerOperationsDoNothing)
{
    // A factory that returns null leaves the object without a player for the rest of this test.
    SetFlashContainerFactoryForTesting([](IUnknown*) -> IFlashInterface* { return nullptr; });
    auto object = Placed();
    EXPECT_EQ(nullptr, object->GetPlayer());
    object->LoadMovie(nullptr);
    object->LeftButtonDown(1, 110, 60, 1.0f);
    object->BeginPenStroke(1, 2, L"", L"", L"", L"", 0, 1.0f);
    object->ContinuePenStroke(1, 2, 0, 1.0f);
    object->ActivateMovie();
    // Without a player each call returns without effect. Commands answer 0, Render answers
    // E_INVALIDARG for the null context, and a snapshot answers E_FAIL.
    EXPECT_EQ(0, object->ExecutePlayerCommand(3));
    EXPECT_EQ(E_INVALIDARG, object->Render(nullptr, 0, 0, 1, 1, 0, 1.0f));
    EXPECT_FALSE(object->IsMovieLoaded());
    EXPECT_FALSE(object->IsMovieActive());
    CAtlString path;
    EXPECT_EQ(E_FAIL, object->SaveSnapshotImage(0, 0, 10, 10, &path, 1.0f));
}

TEST_F(FlashObjectTest, PictureSavesEmbedThePlayerPictureAndLeaveNoFile)
{
    auto object = Placed();
    // With the default picture size a picture save writes nothing at all.
    EXPECT_EQ("", Save(object, SvgSaveMode2)) << "no picture: nothing";
    object->SetHyperlink(L"http://example.invalid/");
    // With a hyperlink set, the link-element mode writes only the "<a>" wrapper, without the image
    // and its 300.00 width.
    const std::string wrapped = Save(object, SvgSaveLinkElements);
    EXPECT_EQ(std::string::npos, wrapped.find("width=\"300.00\"")) << "only the wrapper: " << wrapped;
    EXPECT_NE(std::string::npos, wrapped.find("<a")) << wrapped;

    // A nonzero picture size makes the recording player give a picture to objects placed after
    // this point.
    program.pictureWidth = 8;
    program.pictureHeight = 6;
    auto pictured = Placed();
    const std::string saved = Save(pictured, SvgSaveMode2);
    // The picture is embedded as a base64 data URI. Its width is the object's 300 units, not the
    // picture's 8 pixels.
    EXPECT_EQ(0u, Attribute(saved, "image", "xlink:href").rfind("data:;base64,", 0)) << saved;
    EXPECT_EQ("300.00", Attribute(saved, "image", "width"));
    const std::string folder = Utf8(pictured->GetTempFolder().GetString());
    CAtlArray<CVeltraFilePath> left;
    // The PNG written on the way to the data URI must be deleted, leaving the temp folder empty.
    pictured->GetTempFolder().FindFiles(L"*", left);
    EXPECT_EQ(0u, left.GetCount()) << "the PNG goes once it is embedded, in " << folder;
}

TEST_F(FlashObjectTest, DestroyingOneObjectLeavesAnothersTempFiles)
{
    auto first = Placed();
    auto second = Placed();
    // Each object gets its own temp folder, so the two paths must differ.
    const std::string mine = Utf8(first->GetTempFolder().GetString());
    const std::string theirs = Utf8(second->GetTempFolder().GetString());
    ASSERT_FALSE(mine.empty());
    ASSERT_NE(mine, theirs);
    vxtest::TempDir outside;
    const std::string target = outside.write("precious.txt", "keep");
    const std::string kept = theirs + "/snapshot.png";
    FILE* f = fopen(kept.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
    // Two links are planted, one to a directory and one to a file outside the temp folder. They
    // check that destruction removes the links themselves without following them into their
    // targets.
    ASSERT_EQ(0, symlink(outside.path().c_str(), (mine + "/planted").c_str()));
    ASSERT_EQ(0, symlink(target.c_str(), (mine + "/planted-file").c_str()));

    first.Release();
    EXPECT_FALSE(Exists(mine));
    EXPECT_TRUE(Exists(target)) << "a planted link is removed, its target is not";
    // Releasing the first object must not touch the second object's folder; only releasing the
    // second removes it.
    EXPECT_TRUE(Exists(kept));
    second.Release();
    EXPECT_FALSE(Exists(theirs));
}

TEST_F(FlashObjectTest, RegisteredForFlashAndVideoElements)
{
    // The constructors for types 8 and 11 are saved here and restored at the end, so the registry
    // is left as the test found it.
    const AnnotationConstructor saved[2] = {GetAnnotationConstructor(8), GetAnnotationConstructor(11)};
    RegisterFlashPageObjects();
    for (const char* xml :
         {"<flash x='1' y='2' width='3' height='4'/>", "<video x='1' y='2' width='3' height='4'/>"})
    {
        CComPtr<IAnnotation4Base> object;
        ASSERT_EQ(S_OK, LoadAnnotationFromXmlText(xml, nullptr, &object)) << xml;
        CComPtr<IFlashAnnotation> flash;
        EXPECT_EQ(S_OK, object->QueryInterface(IID_IFlashAnnotation, reinterpret_cast<void**>(&flash)));
        CComPtr<IDropTargetAnnotation> drop;
        EXPECT_EQ(S_OK, object->QueryInterface(IID_IDropTargetAnnotation, reinterpret_cast<void**>(&drop)));
        CComPtr<IFileBasedAnnotation> file;
        ASSERT_EQ(S_OK, object->QueryInterface(IID_IFileBasedAnnotation, reinterpret_cast<void**>(&file)));
        CAtlString path;
        EXPECT_EQ(E_NOTIMPL, file->CopyFileToTemp(&path));
        // The element name decides the type: a video element gives 11 and a flash element gives 8.
        EXPECT_EQ(std::string(xml).find("video") != std::string::npos ? 11 : 8, object->GetAnnotationType());
    }
    EXPECT_EQ(8, CreateAnnotation(8, nullptr)->GetAnnotationType());
    EXPECT_EQ(11, CreateAnnotation(11, nullptr)->GetAnnotationType());
    // Both constructors are cleared first, so the checks below show that RegisterRichPageObjects
    // itself enters the flash and video constructors.
    RegisterAnnotationConstructor(8, nullptr);
    RegisterAnnotationConstructor(11, nullptr);
    RegisterRichPageObjects();
    EXPECT_TRUE(HasAnnotationConstructor(8)) << "the rich page objects' registration enters both";
    EXPECT_TRUE(HasAnnotationConstructor(11));
    RegisterAnnotationConstructor(8, saved[0]);
    RegisterAnnotationConstructor(11, saved[1]);
}

} // namespace
