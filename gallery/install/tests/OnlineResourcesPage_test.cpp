// The online-resources page: markers, the page made from a template and a
// feed (checked by Python's html.parser for a hostile feed), and the
// worker's page life: expiry, retry delay, changed setting, deleted file.
#include "gallery/model/Gallery.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "gallery/model/GalleryDisplayTexts.h"
#include "gallery/install/GalleryOnlineResources.h"
#include "gallery/install/OnlineResourcesPage.h"
#include "platform/files/Registry.h"
#include "gallery/install/tests/PythonCheck.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{

std::string Str(const CAtlStringA& s)
{
    return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
}

CAtlStringA Atl(const std::string& s)
{
    return CAtlStringA(s.data(), static_cast<int>(s.size()));
}

// Zero, one and "%d items" texts for the subtitle, then the text shown when there are no items.
OnlineResourcesPageTexts Texts()
{
    return OnlineResourcesPageTexts{CAtlString(L"0 items"), CAtlString(L"1 item"), CAtlString(L"%d items"),
                                    CAtlString(L"A system administrator can add links to this section.")};
}

CAtlArray<OnlineResourceItem> Items(const std::vector<std::pair<std::string, std::string>>& items)
{
    CAtlArray<OnlineResourceItem> out;
    for (const auto& i : items)
        out.Add(OnlineResourceItem{Atl(i.first), Atl(i.second)});
    return out;
}

// The subtitle marker carries 10, which is added to the item count. START and END bracket the list
// part of the template.
const char kTemplate[] = "<html><h2><!-- INSERT_SUBTITLE_HERE 10 --></h2>"
                         "<p>Links: <!-- INSERT_MYRESOURCES_COUNT_HERE --></p>"
                         "<!-- MYRESOURCES_START -->"
                         "<div><!-- INSERT_MYRESOURCES_HERE --></div>"
                         "<!-- MYRESOURCES_END --></html>";

// A marker is an HTML comment whose text begins with the name, optionally followed by a number.
// Only the first occurrence is read or replaced. A marker that is never closed keeps its number
// but is not replaced. "MX" still matches "M" because only the start of the text is compared.
TEST(OnlineResourcesPage, Markers)
{
    const struct
    {
        const char* page;
        bool hasNumber;
        int number;
        const char* replaced; // with "X"
    } cases[] = {
        {"a<!-- M 12 -->b", true, 12, "aXb"},
        {"a<!-- M   -3 -->b", true, -3, "aXb"},
        {"a<!-- M -->b", false, 0, "aXb"},
        {"<!-- M 1 --><!-- M 2 -->", true, 1, "X<!-- M 2 -->"},
        {"a<!-- M 5 never closed", true, 5, "a<!-- M 5 never closed"},
        {"<!-- M -->", false, 0, "X"},
        {"<!-- M1", false, 0, "<!-- M1"}, // too short: needs more than name + 6 bytes
        {"<!-- MX 7 -->", false, 0, "X"}, // the comment text only begins with the name
        {"no marker", false, 0, "no marker"},
        {"", false, 0, ""},
    };
    for (const auto& c : cases)
    {
        int number = 0;
        EXPECT_EQ(GetCommentMarkerNumber(c.page, "M", &number), c.hasNumber) << c.page;
        if (c.hasNumber)
            EXPECT_EQ(number, c.number) << c.page;
        EXPECT_EQ(Str(ReplaceCommentMarker(c.page, "M", "X")), c.replaced) << c.page;
    }
}

// The subtitle is the marker number plus the item count: 10 + 2 gives 12, so "%d items" yields "12
// items". With items, START is removed and END stays. With none, START becomes "<!-- " and END
// becomes " -->", which comments out the administrator text that replaces the list. The count
// marker becomes empty.
TEST(OnlineResourcesPage, TwoItemsAndNone)
{
    const std::string two = Str(BuildOnlineResourcesPage(
        kTemplate, Items({{"http://a.example/", "First"}, {"https://b.example/x?y=1", "Second"}}), Texts()));
    EXPECT_EQ(two, "<html><h2>12 items</h2><p>Links: 2</p>"
                   "<div><ul>\r\n"
                   "<li><a href=\"http://a.example/\" target=\"_blank\">First</a></li>\r\n"
                   "<li><a href=\"https://b.example/x?y=1\" target=\"_blank\">Second</a></li>\r\n"
                   "</ul>\r\n</div><!-- MYRESOURCES_END --></html>");

    const std::string none = Str(BuildOnlineResourcesPage(kTemplate, Items({}), Texts()));
    EXPECT_EQ(none, "<html><h2>10 items</h2><p>Links: </p><!-- "
                    "<div>A system administrator can add links to this section.</div> --></html>");

    // The sum picks the text: 0 gives the zero text, 1 the one text, and anything else is
    // formatted. For example, -1 + 1 = 0 gives "0 items", and 3 + 1 = 4 gives "4 items".
    const struct
    {
        int number;
        size_t items;
        const char* subtitle;
    } subtitles[] = {
        {0, 0, "0 items"}, {0, 1, "1 item"}, {1, 0, "1 item"}, {-1, 1, "0 items"}, {3, 1, "4 items"}};
    for (const auto& s : subtitles)
    {
        const std::string page = "<!-- INSERT_SUBTITLE_HERE " + std::to_string(s.number) + " -->";
        CAtlArray<OnlineResourceItem> items;
        for (size_t i = 0; i < s.items; ++i)
            items.Add(OnlineResourceItem{"http://x/", "x"});
        EXPECT_EQ(Str(BuildOnlineResourcesPage(Atl(page), items, Texts())), s.subtitle) << page;
    }
    // No number: the subtitle marker stays.
    EXPECT_EQ(Str(BuildOnlineResourcesPage("<!-- INSERT_SUBTITLE_HERE -->", Items({}), Texts())),
              "<!-- INSERT_SUBTITLE_HERE -->");
}

// Python's html.parser reads the page: one line per anchor, "href|text".
std::vector<std::string> Anchors(const std::string& page, const std::string& folder)
{
    // The page goes to a file so the script can read it as UTF-8 from its path.
    const std::string file = folder + "/page.html";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f)
        return {"cannot write"};
    std::fwrite(page.data(), 1, page.size(), f);
    std::fclose(f);
    // For each closed anchor, the script prints href, text and the sorted attribute names, all
    // joined by '|'. Any script start tag prints SCRIPT. convert_charrefs decodes references in
    // both text and attributes, so the test sees what a browser would show.
    const std::string script =
        "import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "  def __init__(s):\n"
        "    super().__init__(convert_charrefs=True); s.a=None; s.out=[]\n"
        "  def handle_starttag(s, t, attrs):\n"
        "    if t=='a': s.a=[dict(attrs).get('href'), '', sorted(k for k,_ in attrs)]\n"
        "    elif t=='script': s.out.append('SCRIPT')\n"
        "  def handle_data(s, d):\n"
        "    if s.a is not None: s.a[1]+=d\n"
        "  def handle_endtag(s, t):\n"
        "    if t=='a' and s.a: s.out.append(s.a[0]+'|'+s.a[1]+'|'+','.join(s.a[2])); "
        "s.a=None\n"
        "p=P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n"
        "print('\\n'.join(p.out))\n";
    const std::string output = servicestest::RunPython(script, {file});
    std::vector<std::string> lines;
    size_t start = 0;
    // Splits the output on '\n' and skips empty lines. Text after the last newline would be
    // dropped, but print always ends its output with one.
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        if (end > start)
            lines.push_back(output.substr(start, end - start));
    return lines;
}

// Only http and https links survive: javascript in any case or with a leading space, data, file,
// and a link with a control byte all give no anchor. A quote in a link must not open a new
// attribute, so each anchor has only href and target. Entities in the title still show as decoded
// text. CDATA is unwrapped and its contents escaped. &#x41;&#66; shows "AB", and a stray 0xFF
// becomes U+FFFD.
TEST(OnlineResourcesPage, HostileFeedGivesOnlyPlainAnchors)
{
    vxtest::TempDir dir("onlinepage");
    const CAtlArray<OnlineResourceItem> items = Items({
        {"javascript:alert(1)", "Script link"},
        {" JavaScript:alert(2)", "Mixed case"},
        {"http://a.example/\" onmouseover=\"alert(3)", "Quote in link"},
        {"http://b.example/?a=1&amp;b=2", "x &amp; y &lt;script&gt;alert(4)&lt;/script&gt;"},
        {"<![CDATA[https://c.example/]]>", "<![CDATA[<b>bold</b> & ]]>&#x41;&#66;"},
        {"data:text/html,<script>alert(5)</script>", "Data link"},
        {"file:///etc/passwd", "File link"},
        {"http://d.example/\nnext", "Control byte"},
        {"http://e.example/", "caf\xC3\xA9 \xFF"},
    });
    const std::string page = Str(BuildOnlineResourcesPage("<body><!-- INSERT_MYRESOURCES_COUNT_HERE -->"
                                                          "<!-- INSERT_MYRESOURCES_HERE --></body>",
                                                          items, Texts()));
    // Markup from the feed must never appear as a live tag.
    EXPECT_EQ(page.find("<script"), std::string::npos);
    const std::vector<std::string> expected = {
        "http://a.example/\" onmouseover=\"alert(3)|Quote in link|href,target",
        "http://b.example/?a=1&b=2|x & y <script>alert(4)</script>|href,target",
        "https://c.example/|<b>bold</b> & AB|href,target",
        "http://e.example/|caf\xC3\xA9 \xEF\xBF\xBD|href,target",
    };
    EXPECT_EQ(Anchors(page, dir.path()), expected) << page;
    // The count is 4, the items left after dropping, not the 9 given.
    EXPECT_EQ(page.substr(0, 10), "<body>4<ul");
}

// Titles from a feed that is not well-formed: every byte that starts no
// well-formed UTF-8 sequence (cut off, overlong, surrogate, above 10FFFF,
// stray continuation) becomes one U+FFFD; references to characters outside
// Unicode or to 0 become one U+FFFD; a raw 0 is left out.
TEST(OnlineResourcesPage, TitlesAreWellFormedUtf8)
{
    // U+FFFD encoded in UTF-8.
    const std::string r = "\xEF\xBF\xBD";
    // Worked cases: E0 9F BF is an overlong 3-byte form, so it gives three U+FFFD. Surrogates ED
    // A0 80 give three each. F4 90 80 80 is above 10FFFF. &#x80; becomes C2 80. References to &
    // and < come out re-escaped, and the apostrophe comes out plain. A cut-off sequence inside
    // CDATA is replaced like raw text.
    const struct
    {
        std::string raw;
        std::string title;
    } cases[] = {
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xE2\x82", "a" + r + r},
        {"\xE2\x82z", r + r + "z"},
        {"\xC0\xAF\xC1\xBF", r + r + r + r},
        {"\xE0\x9F\xBF", r + r + r},
        {"\xED\xA0\x80\xED\xBF\xBF", r + r + r + r + r + r},
        {"\xF4\x90\x80\x80", r + r + r + r},
        {"\xF8\x88\x80\x80\x80", r + r + r + r + r},
        {"\x80\xBFx\xFE\xFF", r + r + "x" + r + r},
        {"\xF0\x9F\x98", r + r + r},
        {std::string("a\0b", 3), "ab"},
        {"&#233;&#x20AC;&#x1F600;&#x80;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xC2\x80"},
        {"&#0;&#xD800;&#xDFFF;&#x110000;", r + r + r + r},
        {"&#x26;&#60;&#x27;", "&amp;&lt;'"},
        {"<![CDATA[\xE2\x82]]>&#233;", r + r + "\xC3\xA9"},
    };
    for (const auto& c : cases)
    {
        CAtlStringA link, title;
        // The link is plain http, so the entry is accepted and only the title is under test.
        ASSERT_TRUE(
            MakeOnlineResourceEntry(OnlineResourceItem{Atl("http://a.example/"), Atl(c.raw)}, link, title));
        EXPECT_EQ(Str(title), c.title) << c.raw;
    }
}

// ---- The worker -----------------------------------------------------------

class OnlineResourcesWorkerTest : public vxtest::SandboxTest
{
protected:
    // A fake environment replaces the network, clock and texts. A download waits while
    // holdDownloads is set, records the URL, and writes the body mapped to that URL; an unmapped
    // URL is still recorded but gives E_FAIL. The first host forms the index URL, whose template
    // is served by default.
    void SetUp() override
    {
        RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora");
        OnlineResourcesEnvironment environment;
        environment.download = [this](const CAtlString& url, const CVeltraFilePath& file) -> HRESULT
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Blocks the worker thread, so a test can observe a generation that is still running.
            wake.wait(lock, [this] { return !holdDownloads; });
            const std::string key = Str(CAtlStringA(url));
            downloads.push_back(key);
            const auto found = served.find(key);
            if (found == served.end())
                return E_FAIL;
            FILE* f = file.Open("wb");
            if (!f)
                return E_FAIL;
            std::fwrite(found->second.data(), 1, found->second.size(), f);
            std::fclose(f);
            return S_OK;
        };
        // The clock is this fixture's atomic counter, so tests move time by adding seconds.
        environment.now = [this] { return now.load(); };
        environment.text = [](int id) -> CAtlString
        {
            switch (id)
            {
            case eZeroItems:
                return L"0 items";
            case eOneItem:
                return L"1 item";
            case eItemCount:
                return L"%d items";
            case eAdministratorLinks:
                return L"Ask your administrator.";
            default:
                return L"";
            }
        };
        SetOnlineResourcesEnvironment(environment);
        OnlineResourcesHosts hosts{CAtlString(L"127.0.0.1:1"), CAtlString(L"content.test")};
        SetOnlineResourcesHosts(&hosts);
        served[IndexUrl()] = kTemplate;
    }
    // The environment and hosts are global, so they are reset for any later test.
    void TearDown() override
    {
        SetOnlineResourcesEnvironment(OnlineResourcesEnvironment());
        SetOnlineResourcesHosts(nullptr);
    }

    static std::string IndexUrl()
    {
        // Built from the first host; the last test shows "corporate" switching to "education".
        return "http://127.0.0.1:1/NOSSL/products/onlineresources/pagora/corporate/index.htm";
    }
    void SetFeed(const std::string& url)
    {
        // Writes the OnlineResources value under the gallery key in the machine root. Changing it
        // makes the next request build a new page.
        RegistryWriteString(RegistryRootMachine, CAtlString(GalleryKeyPath), CAtlString(L"OnlineResources"),
                            CAtlString(url.c_str()), CAtlString(GalleryProductName));
    }
    // Asks for the page, lets a started generation end, asks again.
    std::string Settle(CGalleryOnlineResources& online)
    {
        // The first call may start a generation. Join waits for it, and the second call reads the
        // result.
        online.GetPageUrl();
        online.Join();
        return Str(CAtlStringA(online.GetPageUrl()));
    }
    // Each generation fetches the index once, so this counts generations started.
    size_t IndexDownloads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        size_t n = 0;
        for (const auto& d : downloads)
            n += d == IndexUrl();
        return n;
    }
    std::string PageText(CGalleryOnlineResources& online)
    {
        return vxtest::readFile(Str(online.GetPageFile().GetStringA())).value_or("<missing>");
    }

    // Guards holdDownloads, downloads and served against the worker thread.
    std::mutex mutex;
    std::condition_variable wake;
    bool holdDownloads = false;
    std::vector<std::string> downloads;
    std::map<std::string, std::string> served;
    // Atomic because the worker reads it; tests advance it by adding seconds.
    std::atomic<int64_t> now{1000000};
};

TEST_F(OnlineResourcesWorkerTest, FirstRequestStartsOneGeneration)
{
    CGalleryOnlineResources online;
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdDownloads = true;
    }
    // A generation is running, so no URL is ready yet. The repeat call must not start a second
    // one, which the single index download confirms.
    EXPECT_TRUE(online.GetPageUrl().IsEmpty());
    EXPECT_TRUE(online.GetPageUrl().IsEmpty()); // still running: no second start
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdDownloads = false;
    }
    wake.notify_all();
    online.Join();
    EXPECT_EQ(IndexDownloads(), 1u);
    const std::string url = Str(CAtlStringA(online.GetPageUrl()));
    EXPECT_EQ(url, "file://" + Str(online.GetPageFile().GetStringA()));
    EXPECT_EQ(IndexDownloads(), 1u);
    // No feed: the page lives 1440 seconds and shows the administrator text.
    EXPECT_EQ(online.GetExpiry(), now.load() + 1440);
    EXPECT_NE(PageText(online).find("Ask your administrator."), std::string::npos);
}

TEST_F(OnlineResourcesWorkerTest, PageLifeFollowsExpirySettingAndFile)
{
    const std::string feed = "http://feed.test/rss";
    served[feed] = "<rss version=\"2.0\"><channel><ttl>10</ttl>"
                   "<item><title>One</title><link>http://one/</link></item>"
                   "<item><title>Two</title><link>http://two/</link></item></channel></rss>";
    SetFeed(feed);
    CGalleryOnlineResources online;
    ASSERT_FALSE(Settle(online).empty());
    // A ttl of 10 minutes gives 600 seconds.
    EXPECT_EQ(online.GetExpiry(), now.load() + 600);
    const std::string page = PageText(online);
    // The subtitle is 12: the marker's 10 plus two items.
    EXPECT_NE(page.find("<h2>12 items</h2><p>Links: 2</p><div><ul>"), std::string::npos) << page;
    const CVeltraFilePath first = online.GetPageFile();

    // Fresh: no new generation.
    now += 599;
    Settle(online);
    EXPECT_EQ(IndexDownloads(), 1u);
    // Expired: a new page, and the old file goes.
    now += 1;
    Settle(online);
    EXPECT_EQ(IndexDownloads(), 2u);
    EXPECT_FALSE(first.Exists());
    EXPECT_TRUE(online.GetPageFile().Exists());
    // A changed setting makes a new page before expiry (here: no feed).
    SetFeed("");
    Settle(online);
    EXPECT_EQ(IndexDownloads(), 3u);
    EXPECT_EQ(online.GetExpiry(), now.load() + 1440);
    // A deleted page file too.
    online.GetPageFile().Delete();
    Settle(online);
    EXPECT_EQ(IndexDownloads(), 4u);

    // Destruction deletes the page file.
    const CVeltraFilePath last = online.GetPageFile();
    // Cleanup deletes the page file and empties the URL. Join afterwards must still return.
    online.Cleanup();
    EXPECT_FALSE(last.Exists());
    EXPECT_TRUE(online.GetPageUrl().IsEmpty());
    online.Join();
}

// Nothing is served, so the index download fails and the page URL is about:blank.
TEST_F(OnlineResourcesWorkerTest, FailureGivesAboutBlankAndRetriesAfterSixSeconds)
{
    served.clear();
    CGalleryOnlineResources online;
    EXPECT_EQ(Settle(online), "about:blank");
    EXPECT_EQ(IndexDownloads(), 1u);
    // Six seconds after the failure is still too soon; no second download is attempted.
    now += 6;
    EXPECT_EQ(Settle(online), "about:blank");
    EXPECT_EQ(IndexDownloads(), 1u); // no attempt within 6 seconds
    // At seven seconds a retry starts, and the restored template now succeeds.
    now += 1;
    served[IndexUrl()] = kTemplate;
    EXPECT_EQ(Settle(online).substr(0, 7), "file://");
    EXPECT_EQ(IndexDownloads(), 2u);
}

// A feed URL that fails to download still yields a page. It has no items and the 1440-second
// lifetime, and the administrator text is left inside the comment.
TEST_F(OnlineResourcesWorkerTest, FeedThatFailsLeavesNoItemsAndDefaultLifetime)
{
    SetFeed("http://feed.test/missing");
    CGalleryOnlineResources online;
    ASSERT_EQ(Settle(online).substr(0, 7), "file://");
    EXPECT_EQ(online.GetExpiry(), now.load() + 1440);
    EXPECT_NE(PageText(online).find("<!-- <div>Ask your administrator.</div> -->"), std::string::npos);
}

TEST_F(OnlineResourcesWorkerTest, IndexPageFollowsTheContentServerEntry)
{
    EXPECT_EQ(Str(CAtlStringA(CGalleryOnlineResources::GetIndexPageUrl())), IndexUrl());
    // An enabled entry of this extension type, named as the second host, switches the index path
    // from corporate to education.
    CGalleryRegistryEntry entry;
    entry.Group = CGalleryExtensionInfo::DediVozadirExtensionType;
    entry.Name = L"content.test";
    entry.ImsManifestXml = L"/x/imsmanifest.xml";
    entry.Enabled = true;
    ASSERT_EQ(SaveGalleryRegistryEntry(entry), S_OK);
    EXPECT_EQ(Str(CAtlStringA(CGalleryOnlineResources::GetIndexPageUrl())),
              "http://127.0.0.1:1/NOSSL/products/onlineresources/pagora/education/index.htm");
}

} // namespace
