// The feed reader over small feeds: which items are taken, the lifetime a
// ttl gives, and the feeds it refuses.
#include "gallery/install/OnlineResourcesFeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Parsed
{
    HRESULT result;
    std::vector<std::string> items; // "link|title"
    int lifetime;
};

// Runs ParseSax over the bytes with a fresh reader, then flattens whatever items the reader holds
// into "link|title" strings. Items are collected even when the parse fails, which RefusedVersions
// relies on to see items finished before an error.
Parsed Parse(const std::string& feed)
{
    _GetOnlineResourcesXmlHelper reader;
    Parsed out;
    out.result = ParseSax(feed.data(), static_cast<unsigned>(feed.size()), &reader);
    for (size_t i = 0; i < reader.GetItems().GetCount(); ++i)
        out.items.push_back(std::string(reader.GetItems()[i].link.GetString()) + "|" +
                            reader.GetItems()[i].title.GetString());
    out.lifetime = reader.GetLifetime();
    return out;
}

std::string Rss(const std::string& channel, const std::string& version = "2.0")
{
    return "<?xml version=\"1.0\"?><rss version=\"" + version + "\"><channel>" + channel + "</channel></rss>";
}

std::string Item(const std::string& inner)
{
    return "<item>" + inner + "</item>";
}

// The expected lists show the rules: an item without a link is dropped, an empty title or link
// still counts, the last title wins, and text is kept raw (entities and CDATA unchanged). Items
// under another root, outside a channel, or with prefixed names give nothing, yet the parse still
// returns S_OK.
TEST(OnlineResourcesFeed, Items)
{
    const struct
    {
        const char* what;
        std::string feed;
        std::vector<std::string> items;
    } cases[] = {
        {"three in order",
         Rss("<title>Channel</title>" + Item("<title>A</title><link>http://a/</link>") +
             Item("<link>http://b/</link><title>B</title>") + Item("<title>C</title><link>http://c/</link>")),
         {"http://a/|A", "http://b/|B", "http://c/|C"}},
        {"no link skipped", Rss(Item("<title>A</title>") + Item("<title>B</title><link>l</link>")), {"l|B"}},
        {"empty title and link are there",
         Rss(Item("<title/><link/>") + Item("<title></title><link></link>")),
         {"|", "|"}},
        {"last title counts", Rss(Item("<title>A</title><title>A2</title><link>l</link>")), {"l|A2"}},
        // The platform parser keeps a CDATA section in the raw text; the page
        // decodes it.
        {"raw bytes: entity and CDATA",
         Rss(Item("<title>x &amp; y</title><link>l</link>") +
             Item("<title><![CDATA[z]]></title><link>m</link>")),
         {"l|x &amp; y", "m|<![CDATA[z]]>"}},
        {"other root", "<feed><channel>" + Item("<title>A</title><link>l</link>") + "</channel></feed>", {}},
        {"item outside a channel",
         "<rss version=\"2.0\">" + Item("<title>A</title><link>l</link>") + "</rss>",
         {}},
        {"prefixed names never match", Rss("<x:item><title>A</title><link>l</link></x:item>"), {}},
    };
    for (const auto& c : cases)
    {
        const Parsed p = Parse(c.feed);
        EXPECT_EQ(p.result, S_OK) << c.what;
        EXPECT_EQ(p.items, c.items) << c.what;
    }
}

// The lifetime is the ttl in minutes times 60, between 60 and 86400 seconds; with no ttl it is
// 1440. The number reads like strtol with base 0: "010" is octal 8, so 480; " 0x10" is 16, so 960.
// "none", 0 and -5 all land on the 60 floor, and 100000 minutes is capped at 86400. The last ttl
// wins (7 gives 420), and a ttl inside an item counts too.
TEST(OnlineResourcesFeed, Lifetime)
{
    const struct
    {
        std::string channel;
        int seconds;
    } cases[] = {
        {"", 1440},
        {"<ttl>0</ttl>", 60},
        {"<ttl>-5</ttl>", 60},
        {"<ttl>none</ttl>", 60},
        {"<ttl>100000</ttl>", 86400},
        {"<ttl>010</ttl>", 480},
        {"<ttl>5</ttl><ttl>7</ttl>", 420},
        {Item("<ttl>3</ttl>"), 180},
        {"<ttl> 0x10</ttl>", 960},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(Rss(c.channel)).lifetime, c.seconds) << c.channel;
}

// The version must be exactly "2.0": a trailing space, "0.91", an empty value or a missing
// attribute all give E_INVALIDARG and no items.
TEST(OnlineResourcesFeed, RefusedVersions)
{
    for (const char* version : {"2.0 ", "0.91", ""})
    {
        const Parsed p = Parse(Rss(Item("<title>A</title><link>l</link>"), version));
        EXPECT_EQ(p.result, E_INVALIDARG) << version;
        EXPECT_TRUE(p.items.empty()) << version;
    }
    const Parsed missing =
        Parse("<rss><channel>" + Item("<title>A</title><link>l</link>") + "</channel></rss>");
    EXPECT_EQ(missing.result, E_INVALIDARG);
    // Items completed before a parse error stay.
    const Parsed broken =
        Parse("<rss version=\"2.0\"><channel>" + Item("<title>A</title><link>l</link>") + "<item><</");
    // The input is cut off inside an element, so the parse fails, but the item closed before the
    // error is kept.
    EXPECT_NE(broken.result, S_OK);
    EXPECT_EQ(broken.items, std::vector<std::string>{"l|A"});
}

} // namespace
