// The one markup escaper: each writer's options give exactly the bytes that
// writer has always written.
#include "platform/xml/MarkupEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Every character an option can name, between plain ones, and UTF-8 that
// must pass unchanged.
const std::string kAll = std::string("a&b<c>d\"e'f\rg\th\ni") + '\0' + "j\xC3\xA9k";

// The single-quoted attribute of the rich-text HTML: & and ' only.
constexpr MarkupEscapeOptions kSingleQuoted{false, false, MarkupApostrophe::Numeric, false, false, false};
// Its element content: & < > only.
constexpr MarkupEscapeOptions kContent{true, false, MarkupApostrophe::Kept, false, false, false};
// The online page: & < > ", a 0 dropped.
constexpr MarkupEscapeOptions kPage{true, true, MarkupApostrophe::Kept, false, false, true};

// Runs kAll through every writer's options by three routes: the std::string overload, appending to
// a buffer that already holds text, and the CAtlStringA overload. Each route must give the same
// bytes, so the three entry points cannot drift apart.
TEST(MarkupEscape, EachWritersOptionsGiveItsBytes)
{
    const struct
    {
        const char* what;
        MarkupEscapeOptions options;
        std::string expected;
    } cases[] = {
        {"xml (manifests, question metadata)", kEscapeXml,
         std::string("a&amp;b&lt;c&gt;d&quot;e&apos;f\rg\th\ni") + '\0' + "j\xC3\xA9k"},
        {"xml writer text", kEscapeXmlText,
         std::string("a&amp;b&lt;c&gt;d&quot;e&apos;f&#xD;g\th\ni") + '\0' + "j\xC3\xA9k"},
        {"xml writer attribute", kEscapeXmlAttribute,
         std::string("a&amp;b&lt;c&gt;d&quot;e&apos;f&#xD;g&#x9;h&#xA;i") + '\0' + "j\xC3\xA9k"},
        {"html (sample tool)", kEscapeHtml,
         std::string("a&amp;b&lt;c&gt;d&quot;e'f\rg\th\ni") + '\0' + "j\xC3\xA9k"},
        {"online page", kPage, "a&amp;b&lt;c&gt;d&quot;e'f\rg\th\nij\xC3\xA9k"},
        {"rich text content", kContent, std::string("a&amp;b&lt;c&gt;d\"e'f\rg\th\ni") + '\0' + "j\xC3\xA9k"},
        {"rich text attribute", kSingleQuoted,
         std::string("a&amp;b<c>d\"e&#39;f\rg\th\ni") + '\0' + "j\xC3\xA9k"},
    };
    // kAll's embedded 0 must come through unless the options drop it. kPage's expected text shows
    // the dropped case, where "i" runs straight into "j".
    for (const auto& c : cases)
    {
        EXPECT_EQ(MarkupEscaped(kAll, c.options), c.expected) << c.what;
        // The leading "x" checks that AppendMarkupEscaped adds after the existing content and does
        // not replace it.
        std::string appended = "x";
        AppendMarkupEscaped(appended, kAll.data(), kAll.size(), c.options);
        EXPECT_EQ(appended, "x" + c.expected) << c.what;
        // The CAtlStringA is built with an explicit length so it keeps the embedded 0, and it is
        // read back by GetLength for the same reason.
        const CAtlStringA atl = MarkupEscaped(CAtlStringA(kAll.data(), int(kAll.size())), c.options);
        EXPECT_EQ(std::string(atl.GetString(), size_t(atl.GetLength())), c.expected) << c.what;
    }
}

TEST(MarkupEscape, WideTextKeepsEveryOtherCharacter)
{
    // The text mixes a plain apostrophe with a typographic one. Under kSingleQuoted only the plain
    // ' becomes &#39;, and the characters beyond ASCII pass through both option sets.
    const CAtlString text(L"<\u00E9\U0001F600 & '&\u2019'>");
    EXPECT_STREQ(MarkupEscaped(text, kContent).GetString(), L"&lt;\u00E9\U0001F600 &amp; '&amp;\u2019'&gt;");
    EXPECT_STREQ(MarkupEscaped(text, kSingleQuoted).GetString(),
                 L"<\u00E9\U0001F600 &amp; &#39;&amp;\u2019&#39;>");
    // Characters whose low byte is a special stay as they are.
    const CAtlString lookAlikes(L"\u0126\u013C\u0122\u0127");
    // kEscapeXmlAttribute escapes the most characters, so a comparison made on a truncated
    // character would show up here as a change.
    EXPECT_STREQ(MarkupEscaped(lookAlikes, kEscapeXmlAttribute).GetString(), lookAlikes.GetString());
}

TEST(MarkupEscape, NullEmptyAndCStrings)
{
    // The cast selects the const char* overload. A null pointer gives an empty result.
    EXPECT_EQ(MarkupEscaped(static_cast<const char*>(nullptr), kEscapeXml), "");
    // The 0 inside the literal ends the input, so "c>" is never read.
    EXPECT_EQ(MarkupEscaped("a<b\0c>", kEscapeXml), "a&lt;b") << "a C string ends at its 0";
    EXPECT_EQ(MarkupEscaped(std::string(), kEscapeXml), "");
    std::string out = "kept";
    // A null pointer with a nonzero length appends nothing and leaves the earlier content in
    // place.
    AppendMarkupEscaped(out, nullptr, 3, kEscapeXml);
    EXPECT_EQ(out, "kept");
    // MarkupReplacement returns a char pointer, so the expectation wraps it in std::string to
    // compare text rather than addresses.
    EXPECT_EQ(MarkupReplacement('&', kSingleQuoted), std::string("&amp;")) << "& is always escaped";
    // A character with no replacement gives nullptr, even under the attribute options.
    EXPECT_EQ(MarkupReplacement('a', kEscapeXmlAttribute), nullptr);
}

} // namespace
