// The collection description: attributes and failures, package state from
// the installed records, translation choice, order, removals, path check.
#include "gallery/install/GalleryCategory.h"
#include "gallery/install/GalleryInstallation.h"
#include "platform/services/HttpTransfer.h"
#include "platform/xml/XmlHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Read wraps the body in a <gallery> root, parses it, and passes the document to
// ReadCollectionDescription, which fills categories and removals. Text that does not parse returns
// E_INVALIDARG before any reading. The destructor releases every category read, including one
// whose read failed.
struct Description
{
    ~Description()
    {
        // The loop variable is a reference so that Release can null each slot in place.
        for (CGalleryCategory*& c : categories)
            CGalleryCategory::Release(&c);
    }
    HRESULT Read(const std::string& body,
                 const CGalleryInstalledRecords& installed = CGalleryInstalledRecords())
    {
        TiXmlDocument document;
        const std::string text = "<gallery>" + body + "</gallery>";
        if (FAILED(ParseXmlText(document, text.c_str())))
            return E_INVALIDARG;
        return ReadCollectionDescription(document, installed, categories, removals);
    }
    CAtlArray<CGalleryCategory*> categories;
    CAtlArray<CAtlString> removals;
};

// Builds a <cat> with the English title "Cats" and the German title "Katzen", the given file
// entries, and optional extra children placed after <files>.
std::string Category(const std::string& attributes, const std::string& files, const std::string& extra = "")
{
    return "<cat " + attributes + "><title><t language=\"en\">Cats</t><t language=\"de\">Katzen</t></title>" +
           "<files>" + files + "</files>" + extra + "</cat>";
}

// operator[] creates the record for id, or reuses an existing one. The record path is
// /g/Uninstall/<id>.xml, and each pair sets one language's installed string version.
void Install(CGalleryInstalledRecords& records, const wchar_t* id, const wchar_t* version,
             std::vector<std::pair<const wchar_t*, const wchar_t*>> strings = {})
{
    CGalleryInstalledRecordInfo& info = records[CAtlString(id)];
    info.recordPath = CVeltraFilePath(CAtlString(L"/g/Uninstall/") + id + L".xml");
    info.version = version;
    for (const auto& s : strings)
        info.stringVersions.SetAt(CAtlString(s.first), CAtlString(s.second));
}

// Copies the texts into wstrings so that EXPECT_EQ compares their contents rather than pointer
// addresses.
std::vector<std::wstring> Texts(const CAtlArray<const wchar_t*>& texts)
{
    std::vector<std::wstring> out;
    for (const wchar_t* t : texts)
        out.push_back(t);
    return out;
}

// The expected count includes the category whose read failed: "second fails" ends with a and b,
// and c is never read. In these cases an absent attribute (id, t language, f id) gives
// E_INVALIDARG. An empty value, a missing <title> or <files>, or a missing <categories> gives
// E_FAIL.
TEST(GalleryCategory, ReadResults)
{
    const std::string ok = "<f id=\"p\" version=\"1\">p.zip</f>";
    struct Case
    {
        const char* name;
        std::string body;
        HRESULT result;
        size_t categories;
    } cases[] = {
        {"no categories", "<other/>", E_FAIL, 0},
        {"empty categories", "<categories/>", S_OK, 0},
        {"two",
         "<categories>" + Category("id=\"a\" version=\"1\"", ok) + Category("id=\"b\" version=\"1\"", ok) +
             "</categories>",
         S_OK, 2},
        {"missing id", "<categories>" + Category("version=\"1\"", ok) + "</categories>", E_INVALIDARG, 1},
        {"empty version", "<categories>" + Category("id=\"a\" version=\"\"", ok) + "</categories>", E_FAIL,
         1},
        {"no files", "<categories><cat id=\"a\" version=\"1\"><title/></cat></categories>", E_FAIL, 1},
        {"no title", "<categories><cat id=\"a\" version=\"1\"><files/></cat></categories>", E_FAIL, 1},
        {"title without language",
         "<categories><cat id=\"a\" version=\"1\"><title><t>x</t></title><files/></cat></categories>",
         E_INVALIDARG, 1},
        {"package without id",
         "<categories>" + Category("id=\"a\" version=\"1\"", "<f version=\"1\">p</f>") + "</categories>",
         E_INVALIDARG, 1},
        {"translation with empty language",
         "<categories>" +
             Category("id=\"a\" version=\"1\"", ok, "<strings><s language=\"\">x.xml</s></strings>") +
             "</categories>",
         E_FAIL, 1},
        // The first failure stops the read; what came before stays.
        {"second fails",
         "<categories>" + Category("id=\"a\" version=\"1\"", ok) + Category("id=\"b\"", ok) +
             Category("id=\"c\" version=\"1\"", ok) + "</categories>",
         E_INVALIDARG, 2},
    };
    for (const Case& c : cases)
    {
        Description d;
        EXPECT_EQ(d.Read(c.body), c.result) << c.name;
        EXPECT_EQ(d.categories.GetCount(), c.categories) << c.name;
    }
    // An unclosed <categories> fails to parse, so the E_INVALIDARG comes from Read itself.
    Description malformed;
    EXPECT_EQ(malformed.Read("<categories>"), E_INVALIDARG);
}

TEST(GalleryCategory, Attributes)
{
    // Numbers are read from their leading digits: "12abc" gives 12, " 7" gives 7, "+5" gives 5,
    // and "x", "" and "-" give 0. An overflowing size is held at kMaximumCatalogueBytes, while an
    // overflowing negative count becomes INT_MIN.
    struct Case
    {
        const char* attributes;
        int size, count, disk;
    } cases[] = {
        {"size=\"12abc\" count=\"x\" disksize=\" 7\"", 12, 0, 7},
        {"size=\"99999999999999999999\" count=\"-99999999999\" disksize=\"+5\"", int(kMaximumCatalogueBytes),
         INT_MIN, 5},
        {"size=\"\" disksize=\"-\"", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        Description d;
        ASSERT_EQ(
            d.Read(
                "<categories>" +
                Category(std::string("id=\"cats\" version=\"2.0\" ") + c.attributes,
                         "<f id=\"p\" version=\"1\">pkg/a.zip</f><f id=\"q\" version=\"1\">b</f>",
                         "<strings><s language=\"fr\">fr.xml</s><s language=\"fr\">fr2.xml</s></strings>") +
                "</categories>"),
            S_OK);
        const CGalleryCategory* cat = d.categories[0];
        EXPECT_EQ(cat->GetSize(), c.size) << c.attributes;
        EXPECT_EQ(cat->GetCount(), c.count) << c.attributes;
        EXPECT_EQ(cat->GetDiskSize(), c.disk) << c.attributes;
        EXPECT_STREQ(cat->GetId(), L"cats");
        EXPECT_STREQ(cat->GetVersion(), L"2.0");
        // "de-AT" has no entry of its own and falls back to "de". A null language gives the
        // English title.
        EXPECT_STREQ(cat->GetTitle(L"de"), L"Katzen");
        EXPECT_STREQ(cat->GetTitle(L"de-AT"), L"Katzen");
        EXPECT_STREQ(cat->GetTitle(nullptr), L"Cats");
        EXPECT_EQ(cat->GetFileCount(), 2u);
        // Index 2 is past the two files, so GetFile returns null.
        EXPECT_EQ(d.categories[0]->GetFile(2), nullptr);
        EXPECT_STREQ(d.categories[0]->GetFile(0)->path.GetString(), L"pkg/a.zip");
        // A repeated language keeps the last path.
        CAtlArray<const wchar_t*> files;
        cat->GetTranslationFiles(files, false);
        EXPECT_EQ(Texts(files), std::vector<std::wstring>{L"fr2.xml"});
        // A category that was only read reports S_FALSE, is not done, and has action 0.
        EXPECT_EQ(cat->GetResult(), S_FALSE);
        EXPECT_FALSE(cat->IsDone());
        EXPECT_EQ(cat->GetAction(), 0);
    }
}

// Size figures past the cap are read as the cap, and neither the unpacking
// bound nor the fetch's deadline grows past what the cap gives; a negative
// figure or text that is no number is no figure: the package's own bound
// and the unannounced maximum apply.
TEST(GalleryCategory, SizesPastTheCapAreTheCap)
{
    const CVeltraFilePath package(CAtlString(L"/nonexistent/pkg.zip")); // no bytes of its own
    // The largest bound and deadline any figure can produce; figures past the cap must give
    // exactly these.
    const long long capBound = kMaximumCatalogueBytes * kAnnouncedUnpackFactor;
    const int64_t capDeadline = CHttpTransfer::DeadlineForBytes(kMaximumCatalogueBytes);
    // "1000" still gets kZipUnpackFloorBytes as its bound. "67108864" equals 64 << 20, is below
    // the cap, and is used as is, so its bound is 64 << 20 times kAnnouncedUnpackFactor. For
    // "-99999999999" and "lots", the disk size reads as 0 and the package size as -1, so the bound
    // is the floor and the download deadline is the cap's.
    struct Case
    {
        const char* figure;
        long long diskSize;
        long long packageSize;
        long long bound;
        int64_t deadlineMs;
    } const cases[] = {
        // A small figure (the packed size of pictures on a plain ground,
        // say) still lets the package unpack to the floor.
        {"1000", 1000, 1000, kZipUnpackFloorBytes, CHttpTransfer::DeadlineForBytes(1000)},
        {"67108864", 64 << 20, 64 << 20, (64LL << 20) * kAnnouncedUnpackFactor,
         CHttpTransfer::DeadlineForBytes(64 << 20)},
        {"99999999999", kMaximumCatalogueBytes, kMaximumCatalogueBytes, capBound, capDeadline},
        {"999999999999999999", kMaximumCatalogueBytes, kMaximumCatalogueBytes, capBound, capDeadline},
        {"99999999999999999999999", kMaximumCatalogueBytes, kMaximumCatalogueBytes, capBound, capDeadline},
        {"-99999999999", 0, -1, kZipUnpackFloorBytes, capDeadline},
        {"lots", 0, -1, kZipUnpackFloorBytes, capDeadline},
    };
    for (const Case& c : cases)
    {
        // Labels every failure in this pass with the figure under test.
        SCOPED_TRACE(c.figure);
        const std::string figure = c.figure;
        Description d;
        ASSERT_EQ(
            d.Read("<categories>" +
                   Category("id=\"cats\" version=\"1\" size=\"" + figure + "\" disksize=\"" + figure + "\"",
                            "<f id=\"p\" version=\"1\" size=\"" + figure + "\">pkg.zip</f>") +
                   "</categories>"),
            S_OK);
        const CGalleryCategory& cat = *d.categories[0];
        EXPECT_EQ(cat.GetDiskSize(), c.diskSize);
        // Size and disk size match in every case because both attributes carry the same figure.
        EXPECT_EQ(cat.GetSize(), c.diskSize);
        EXPECT_EQ(cat.GetPackageSize(L"pkg.zip"), c.packageSize);
        EXPECT_EQ(PackageUnpackBound(cat, package), c.bound);
        EXPECT_EQ(CHttpTransfer::DeadlineForBytes(PackageDownloadBytes(cat, L"pkg.zip")), c.deadlineMs);
    }
    // The cap's deadline at the rate floor: about twelve days, not years.
    EXPECT_LT(capDeadline, 13LL * 24 * 3600 * 1000);
}

TEST(GalleryCategory, StateFromRecords)
{
    // Versions compare numerically part by part, so offered 10.0 beats installed 2.0, but 9.0 does
    // not beat 10.0. A translation offered in strings but missing from the record ("fr") needs an
    // update. "fr" without a version is dropped, and installed "de" 1.2 already covers the offered
    // 1.1. With no record, the package counts as not installed and needing an update.
    struct Package
    {
        const char* offered;
        const char* strings;
        const wchar_t* installed; // null: no record
        std::vector<std::pair<const wchar_t*, const wchar_t*>> installedStrings;
        bool needsUpdate;
    };
    const std::vector<Package> packages = {
        // Versions compare part by part as numbers.
        {"10.0", "", L"2.0", {}, true},
        {"9.0", "", L"10.0", {}, false},
        {"1.0", "", L"1.0", {}, false},
        {"1.0", "de:1.1;fr:1.0", L"1.0", {{L"de", L"1.1"}}, true},
        {"1.0", "de:1.1;fr:1.0", L"1.0", {{L"de", L"1.1"}, {L"fr", L"1.0"}}, false},
        {"1.0", "de:1.1;fr", L"1.0", {{L"de", L"1.2"}}, false}, // odd last part dropped
        {"1.0", "", nullptr, {}, true},
    };
    for (size_t i = 0; i < packages.size(); ++i)
    {
        const Package& p = packages[i];
        CGalleryInstalledRecords records;
        if (p.installed)
            Install(records, L"p", p.installed, p.installedStrings);
        std::string attributes = std::string("id=\"p\" version=\"") + p.offered + "\"";
        // An empty strings text leaves the attribute out entirely.
        if (*p.strings)
            attributes += std::string(" strings=\"") + p.strings + "\"";
        Description d;
        ASSERT_EQ(d.Read("<categories>" + Category("id=\"c\" version=\"1\"", "<f " + attributes + ">p</f>") +
                             "</categories>",
                         records),
                  S_OK);
        const CGalleryCategory* cat = d.categories[0];
        EXPECT_EQ(cat->IsInstalled(), p.installed != nullptr) << i;
        EXPECT_EQ(cat->IsUpdateAvailable(), p.needsUpdate) << i;
        CAtlArray<const wchar_t*> all, updates;
        // With false, the one package is always listed. With true, it is listed only when it needs
        // an update.
        cat->GetFilesToInstall(all, false);
        cat->GetFilesToInstall(updates, true);
        EXPECT_EQ(all.GetCount(), 1u);
        EXPECT_EQ(updates.GetCount(), p.needsUpdate ? 1u : 0u) << i;
        CAtlArray<CVeltraFilePath> recordPaths;
        cat->GetInstalledRecordPaths(recordPaths);
        // One record path appears for each installed package.
        EXPECT_EQ(recordPaths.GetCount(), p.installed ? 1u : 0u);
    }
}

// Of the installed 9.0, 10.0 and 2.5, numeric comparison picks 10.0. Package d has no record, so
// an update is available, and it is the only file listed when updatesOnly is true. This holds even
// though a, b and c are offered at 1, below their installed versions.
TEST(GalleryCategory, InstalledVersionIsTheGreatest)
{
    CGalleryInstalledRecords records;
    Install(records, L"a", L"9.0");
    Install(records, L"b", L"10.0");
    Install(records, L"c", L"2.5");
    Description d;
    ASSERT_EQ(
        d.Read("<categories>" +
                   Category("id=\"c\" version=\"1\"", "<f id=\"a\" version=\"1\">a</f><f id=\"b\" "
                                                      "version=\"1\">b</f><f id=\"c\" version=\"1\">c</f>"
                                                      "<f id=\"d\" version=\"1\">d</f>") +
                   "</categories>",
               records),
        S_OK);
    EXPECT_STREQ(d.categories[0]->GetInstalledVersion(), L"10.0");
    EXPECT_TRUE(d.categories[0]->IsInstalled());
    EXPECT_TRUE(d.categories[0]->IsUpdateAvailable()); // d is not installed
    CAtlArray<const wchar_t*> updates;
    d.categories[0]->GetFilesToInstall(updates, true);
    EXPECT_EQ(Texts(updates), std::vector<std::wstring>{L"d"});
}

// "general form kept": only "en" has a file, and it is returned. "equal version taken": an
// installed version equal to the offered one is still listed. "numeric versions": 10 is newer than
// 9. "no file for language": "it" is offered but has no file, so the result is empty. "filter
// keeps related": the filter "de" keeps "de-CH" and drops "fr".
TEST(GalleryCategory, TranslationChoice)
{
    struct Case
    {
        const char* name;
        const char* strings;                                              // offered by the package
        std::vector<std::pair<const wchar_t*, const wchar_t*>> installed; // in the record
        const char* map;                                                  // category translation files
        std::vector<const wchar_t*> filter;
        bool updatesOnly;
        std::vector<std::wstring> expected;
    } cases[] = {
        {"general form kept", "en:2;en-US:2", {}, "<s language=\"en\">en.xml</s>", {}, true, {L"en.xml"}},
        {"equal version taken",
         "de:1",
         {{L"de", L"1"}},
         "<s language=\"de\">de.xml</s>",
         {},
         true,
         {L"de.xml"}},
        {"newer installed skipped", "de:1", {{L"de", L"2"}}, "<s language=\"de\">de.xml</s>", {}, true, {}},
        {"numeric versions",
         "de:10",
         {{L"de", L"9"}},
         "<s language=\"de\">de.xml</s>",
         {},
         true,
         {L"de.xml"}},
        {"no file for language", "it:1", {}, "<s language=\"de\">de.xml</s>", {}, true, {}},
        {"filter keeps related",
         "",
         {},
         "<s language=\"de-CH\">ch.xml</s><s language=\"fr\">fr.xml</s>",
         {L"de"},
         false,
         {L"ch.xml"}},
    };
    for (const Case& c : cases)
    {
        CGalleryInstalledRecords records;
        Install(records, L"p", L"1", c.installed);
        std::string package = "<f id=\"p\" version=\"1\"";
        if (*c.strings)
            package += std::string(" strings=\"") + c.strings + "\"";
        package += ">p</f>";
        Description d;
        ASSERT_EQ(d.Read("<categories>" +
                             Category("id=\"c\" version=\"1\"", package,
                                      std::string("<strings>") + c.map + "</strings>") +
                             "</categories>",
                         records),
                  S_OK)
            << c.name;
        // The language filter is global, so it is cleared before and after each case to keep other
        // cases and tests unaffected.
        GetTranslationLanguageFilter()->RemoveAll();
        for (const wchar_t* f : c.filter)
            GetTranslationLanguageFilter()->Add(CAtlString(f));
        CAtlArray<const wchar_t*> files;
        d.categories[0]->GetTranslationFiles(files, c.updatesOnly);
        GetTranslationLanguageFilter()->RemoveAll();
        EXPECT_EQ(Texts(files), c.expected) << c.name;
    }
    // With an empty filter every language is kept.
    Description d;
    ASSERT_EQ(
        d.Read("<categories>" +
               Category("id=\"c\" version=\"1\"", "",
                        "<strings><s language=\"de-CH\">ch.xml</s><s language=\"fr\">fr.xml</s></strings>") +
               "</categories>"),
        S_OK);
    CAtlArray<const wchar_t*> files;
    d.categories[0]->GetTranslationFiles(files, false);
    EXPECT_EQ(files.GetCount(), 2u);
}

TEST(GalleryCategory, SortUpdatableFirstThenTitle)
{
    // Fixes collation to "C" so the title comparison does not depend on the machine's locale.
    std::setlocale(LC_COLLATE, "C");
    CGalleryInstalledRecords records;
    Install(records, L"cars", L"1");
    Install(records, L"birds", L"1");
    auto cat = [](const char* id, const char* title, const char* version)
    {
        return std::string("<c id=\"") + id + "\" version=\"1\"><title><t language=\"en\">" + title +
               "</t></title><files><f id=\"" + id + "\" version=\"" + version + "\">x</f></files></c>";
    };
    Description d;
    // These categories use <c> rather than <cat>, and the reader accepts them. Only birds has an
    // installed record older than its offer (2 against 1); it comes first, followed by art and
    // cars in title order.
    ASSERT_EQ(d.Read("<categories>" + cat("cars", "Cars", "1") + cat("art", "Art", "1") +
                         cat("birds", "Birds", "2") + "</categories>",
                     records),
              S_OK);
    SortCategories(d.categories);
    EXPECT_STREQ(d.categories[0]->GetId(), L"birds");
    EXPECT_STREQ(d.categories[1]->GetId(), L"art");
    EXPECT_STREQ(d.categories[2]->GetId(), L"cars");
}

// <r> entries without an id or with an empty id are skipped. <x> is read like <r>, and its UTF-8
// text arrives as the wide string listed.
TEST(GalleryCategory, MandatoryRemovals)
{
    struct Case
    {
        const char* body;
        std::vector<std::wstring> removals;
    } cases[] = {
        {"", {}},
        {"<mandatory/>", {}},
        {"<mandatory><removals/></mandatory>", {}},
        {"<mandatory><removals><r id=\"old\"/><r/><r id=\"\"/><x id=\"b\xc3\xa4r\"/></removals></mandatory>",
         {L"old", L"b\u00e4r"}},
    };
    for (const Case& c : cases)
    {
        Description d;
        // The removals block sits beside <categories/> under the same root.
        ASSERT_EQ(d.Read(std::string("<categories/>") + c.body), S_OK) << c.body;
        std::vector<std::wstring> got;
        for (const CAtlString& r : d.removals)
            got.push_back(r.GetString());
        EXPECT_EQ(got, c.removals) << c.body;
    }
}

// Create requires a null out-pointer and rejects both a set pointer and nullptr. ReadXml rejects a
// null element. Release nulls the pointer, and releasing a null pointer or nullptr is allowed.
TEST(GalleryCategory, CreateAndRelease)
{
    EXPECT_EQ(CGalleryCategory::Create(nullptr), E_INVALIDARG);
    CGalleryCategory* category = nullptr;
    ASSERT_EQ(CGalleryCategory::Create(&category), S_OK);
    EXPECT_EQ(CGalleryCategory::Create(&category), E_INVALIDARG);
    EXPECT_EQ(category->ReadXml(nullptr, CGalleryInstalledRecords()), E_INVALIDARG);
    CGalleryCategory::Release(&category);
    EXPECT_EQ(category, nullptr);
    CGalleryCategory::Release(&category);
    CGalleryCategory::Release(nullptr);
}

TEST(GalleryCategory, SafeRelativePath)
{
    struct Case
    {
        const wchar_t* path;
        bool safe;
    } cases[] = {
        {L"cats.zip", true},   {L"pkg/cats.zip", true}, {L"a\\b\\c.gallery", true},
        {L"..a/b..", true},    {L".hidden", true},      {nullptr, false},
        {L"", false},          {L"\uFEFF", false},      {L"/etc/passwd", false},
        {L"\\x", false},       {L"..", false},          {L"../x", false},
        {L"a/../../x", false}, {L"a\\..\\x", false},    {L".", false},
        {L"a/./b", false},     {L"a//b", false},        {L"dir/", false},
        {L"a/..", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GalleryIsSafeRelativePath(c.path), c.safe) << (c.path ? c.path : L"(null)");
}

} // namespace
