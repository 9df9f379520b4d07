/*
 * Tests for the tool templates. SplitToolArguments cuts text into words much as a shell does and
 * appends them to an array. ExpandToolArguments fills the %NAME% variables into display text, and
 * ExpandToolArgumentList splits the template first and then fills each word, so an inserted value
 * stays inside its one argument. GetShortcutMenuGroup maps a node-kind number to a menu group
 * name. The helpers Split and Arguments turn the ATL arrays into std::string vectors so gtest can
 * compare them, and Tool and FileNode build the entry and node the expansion cases share.
 */
#include "gallery/view/ToolTemplates.h"

#include <QString>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Going through QString gives std::string values, which EXPECT_EQ can compare and print in
// readable form when a case fails.
std::string str(const CAtlString& s)
{
    return QString(s).toStdString();
}

// Starts from an empty array, so the result holds only the words cut from the text.
std::vector<std::string> Split(const wchar_t* text)
{
    CAtlArray<CAtlString> arguments;
    SplitToolArguments(text, arguments);
    std::vector<std::string> out;
    for (const CAtlString& a : arguments)
        out.push_back(str(a));
    return out;
}

// Seeds the array with "kept" so each check also shows that the expansion appends after what is
// there. The language is always fr-CA.
std::vector<std::string> Arguments(const CGalleryRegistryEntry& entry, const CToolNodeValues* node)
{
    CAtlArray<CAtlString> arguments;
    arguments.Add(L"kept");
    ExpandToolArgumentList(entry, node, L"fr-CA", arguments);
    std::vector<std::string> out;
    for (const CAtlString& a : arguments)
        out.push_back(str(a));
    return out;
}

using Args = std::vector<std::string>;

TEST(SplitToolArguments, CutsTextLikeAShell)
{
    // Some of the cases below: an empty quoted pair gives one empty argument, and quotes join with
    // the text next to them ("x\"a b\"y" gives xa by). Inside quotes, a backslash before the quote
    // that opened them is dropped. Two backslashes become one. A lone trailing backslash is
    // dropped, and an unclosed quote runs to the end of the text.
    struct Case
    {
        const wchar_t* text;
        Args arguments;
    } cases[] = {
        {L"a b", {"a", "b"}},
        {L"  a \t\n b  ", {"a", "b"}},
        {L"", {}},
        {L"   ", {}},
        {nullptr, {}},
        {L"\"\"", {""}},
        {L"a \"\" b", {"a", "", "b"}},
        {L"\"a b\" c", {"a b", "c"}},
        {L"x\"a b\"y", {"xa by"}},
        {L"a\\ b", {"a\\ b"}},
        {L"\"say \\\"hi\\\"\"", {"say \"hi\""}},
        {L"'it\\'s'", {"it's"}},
        {L"\"a\\'b\"", {"a\\'b"}},
        {L"\\\"x", {"\\\"x"}},
        {L"a\\\\b", {"a\\b"}},
        {L"a\\b", {"a\\b"}},
        {L"'it\"s'", {"its"}},                // the double quote takes over the quotation
        {L"'a b\"c d\" e'", {"a bc d", "e"}}, // the second double quote ends the quotation
        {L"\"open end", {"open end"}},
        {L"trailing\\", {"trailing"}},
        {L"\\", {""}},
        {L"'a\\ b'", {"a\\ b"}},
    };
    for (const Case& c : cases)
    {
        // Labels each case in the failure output; the null text gets its own label and is not
        // converted.
        SCOPED_TRACE(c.text ? str(c.text) : "null");
        EXPECT_EQ(c.arguments, Split(c.text));
    }
}

// The word that was already in the array must stay in front of the new one.
TEST(SplitToolArguments, AppendsToWhatTheArrayHolds)
{
    CAtlArray<CAtlString> arguments;
    arguments.Add(L"first");
    SplitToolArguments(L"second", arguments);
    ASSERT_EQ(2u, arguments.GetCount());
    EXPECT_EQ("first", str(arguments[0]));
}

// %FOO% is no variable, and %href% is a known name in lower case; both are expected back as
// written.
const wchar_t kEveryVariable[] = L"%FILEID% %HREF% %HREFFILEPATH% %ACTIVITYID% %ORGANIZATIONID% %MANIFESTID% "
                                 L"%IMSMANIFESTXML% %CONTENTDIR% %LANG% %METADATAXML% %VER% %FOO% %href%";

// ImsManifestXml uses backslashes, so the no-node case shows %CONTENTDIR% derived from it with
// forward slashes: C:/Content/Entry.
CGalleryRegistryEntry Tool(const wchar_t* args)
{
    CGalleryRegistryEntry entry;
    entry.Group = L"ToolsMenu";
    entry.Name = L"Tool";
    entry.AppPath = L"/usr/bin/tool";
    entry.Args = args;
    entry.ImsManifestXml = L"C:\\Content\\Entry\\imsmanifest.xml";
    entry.MetadataXml = L"/meta/data.xml";
    return entry;
}

// Every field has a distinct value, so two variables swapped in the expansion would show in the
// expected text.
CToolNodeValues FileNode()
{
    CToolNodeValues v;
    v.FileId = L"http://coll/file";
    v.Href = L"images/cat.png";
    v.HrefFilePath = L"/g/coll/images/cat.png";
    v.ActivityId = L"http://coll/act";
    v.OrganizationId = L"http://coll/org";
    v.ManifestId = L"coll";
    v.ImsManifestXml = L"/g/coll/imsmanifest.xml";
    v.ContentDir = L"/g/coll";
    return v;
}

TEST(ExpandToolArguments, ReplacesTheVariablesTheNodeKindGives)
{
    CToolNodeValues file = FileNode();
    CToolNodeValues collection;
    collection.ManifestId = file.ManifestId;
    collection.ImsManifestXml = file.ImsManifestXml;
    collection.ContentDir = file.ContentDir;
    CToolNodeValues repository;
    repository.ContentDir = L"/repo/folder";
    struct Case
    {
        const char* what;
        const CToolNodeValues* node;
        const char* expanded;
    } cases[] = {
        {"file", &file,
         "http://coll/file images/cat.png /g/coll/images/cat.png http://coll/act http://coll/org coll "
         "/g/coll/imsmanifest.xml /g/coll fr-CA /meta/data.xml 9.5.0.0 %FOO% %href%"},
        {"collection", &collection,
         "%FILEID% %HREF% %HREFFILEPATH% %ACTIVITYID% %ORGANIZATIONID% coll /g/coll/imsmanifest.xml /g/coll "
         "fr-CA "
         "/meta/data.xml 9.5.0.0 %FOO% %href%"},
        {"repository folder", &repository,
         "%FILEID% %HREF% %HREFFILEPATH% %ACTIVITYID% %ORGANIZATIONID% %MANIFESTID% %IMSMANIFESTXML% "
         "/repo/folder fr-CA /meta/data.xml 9.5.0.0 %FOO% %href%"},
        {"no node", nullptr,
         "%FILEID% %HREF% %HREFFILEPATH% %ACTIVITYID% %ORGANIZATIONID% %MANIFESTID% "
         "C:\\Content\\Entry\\imsmanifest.xml C:/Content/Entry fr-CA /meta/data.xml 9.5.0.0 %FOO% %href%"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expanded, str(ExpandToolArguments(Tool(kEveryVariable), c.node, L"fr-CA")));
    }
    // The argument list of the file node: one argument per template word.
    Args expected{"kept",
                  "http://coll/file",
                  "images/cat.png",
                  "/g/coll/images/cat.png",
                  "http://coll/act",
                  "http://coll/org",
                  "coll",
                  "/g/coll/imsmanifest.xml",
                  "/g/coll",
                  "fr-CA",
                  "/meta/data.xml",
                  "9.5.0.0",
                  "%FOO%",
                  "%href%"};
    // The list form is checked once, with the file node; each template word becomes exactly one
    // argument after "kept".
    EXPECT_EQ(expected, Arguments(Tool(kEveryVariable), &file));
}

// The display text keeps the template's quotes, while the list form removes them: --b="c d"
// becomes the single argument --b=c d. A variable is replaced at each occurrence, even two next to
// each other around a slash. An empty template adds no argument.
TEST(ExpandToolArguments, TemplatesWithoutVariablesAndRepeatedOnes)
{
    EXPECT_EQ("-a --b=\"c d\"", str(ExpandToolArguments(Tool(L"-a --b=\"c d\""), nullptr, L"en")));
    EXPECT_EQ((Args{"kept", "-a", "--b=c d"}), Arguments(Tool(L"-a --b=\"c d\""), nullptr));
    const CToolNodeValues file = FileNode();
    EXPECT_EQ("coll/coll coll",
              str(ExpandToolArguments(Tool(L"%MANIFESTID%/%MANIFESTID% %MANIFESTID%"), &file, L"en")));
    EXPECT_EQ((Args{"kept", "--in=/g/coll/images/cat.png", "--lang=fr-CA"}),
              Arguments(Tool(L"--in=\"%HREFFILEPATH%\" '--lang=%LANG%'"), &file));
    EXPECT_EQ((Args{"kept"}), Arguments(Tool(L""), &file));
}

// Each value goes into both Href and FileId. The template has three words: a bare variable, a
// variable between letters, and a quoted pair of variables. Each word must come out as exactly one
// argument with the value inserted as it is: its quotes, whitespace, shell syntax and variable
// names are not processed again. The empty value still gives one empty argument.
TEST(ExpandToolArguments, HostileValuesStayOneVerbatimArgument)
{
    const wchar_t* hostile[] = {
        L"cat's \"photo\".png",
        L"a b\tc\nd",
        L"$(touch /tmp/owned) `id` ; rm -rf ~",
        L"%LANG% %VER% %CONTENTDIR%",
        L"\\\\server\\share\\x\\",
        L"",
        L"\xFEFF", // the nil marker of a node without identifier
    };
    for (const wchar_t* value : hostile)
    {
        SCOPED_TRACE(str(value));
        CToolNodeValues file = FileNode();
        file.Href = value;
        file.FileId = value;
        // Compared as wide strings with explicit lengths, so the empty value and U+FEFF are
        // checked exactly, with no conversion in between.
        const std::wstring v = value;
        const std::vector<std::wstring> expected{L"kept", v, L"x" + v + L"y", v + L"|fr-CA"};
        CAtlArray<CAtlString> arguments;
        arguments.Add(L"kept");
        ExpandToolArgumentList(Tool(L"%HREF% x%FILEID%y \"%HREF%|%LANG%\""), &file, L"fr-CA", arguments);
        std::vector<std::wstring> actual;
        for (const CAtlString& a : arguments)
            actual.emplace_back(a.GetString(), static_cast<size_t>(a.GetLength()));
        EXPECT_EQ(expected, actual);
    }
    // The display text never re-scans a value either: a later variable's name
    // inside an inserted href stays as it came.
    CToolNodeValues file = FileNode();
    // The href holds variable names; the expected text shows that they are not replaced after
    // insertion.
    file.Href = L"%LANG%/%FILEID%";
    EXPECT_EQ("%LANG%/%FILEID% fr-CA", str(ExpandToolArguments(Tool(L"%HREF% %LANG%"), &file, L"fr-CA")));
}

// Kinds 1 to 4 and 8 have a group. 0, 5 to 7, 9 and -1 get the empty name.
TEST(GetShortcutMenuGroup, NamesTheGroupOfEachNodeKind)
{
    const std::pair<int, const char*> cases[] = {
        {1, "FileShortcutMenu"},
        {2, "ActivityShortcutMenu"},
        {3, "OrganizationShortcutMenu"},
        {4, "ManifestShortcutMenu"},
        {8, "RepositoryShortcutMenu"},
        {0, ""},
        {5, ""},
        {6, ""},
        {7, ""},
        {9, ""},
        {-1, ""},
    };
    for (const auto& [kind, group] : cases)
        EXPECT_EQ(group, str(GetShortcutMenuGroup(kind))) << kind;
    // Comparing the addresses shows that unknown kinds return a reference to one shared empty
    // string, not to separate copies.
    EXPECT_EQ(&GetShortcutMenuGroup(5), &GetShortcutMenuGroup(9)) << "one empty constant";
}

} // namespace
