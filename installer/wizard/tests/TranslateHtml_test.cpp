// Marked passages of about texts: translated in the first element's tree,
// markers removed everywhere, texts that do not parse shown whole.
#include "installer/wizard/TranslateHtml.h"
#include "installer/wizard/tests/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvane;

namespace
{

// One input with what TranslateHtml must return without any catalogue and with the test catalogue
// loaded.
struct Case
{
    const char* name;
    std::string input;
    std::string untranslated; // no translations loaded
    std::string translated;   // the test catalogue loaded
};

// Wraps one marked passage in a given number of nested a elements; for example, Deep(2) gives
// "<a><a><translate>Welcome</translate></a></a>".
std::string Deep(int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    text += "<translate>Welcome</translate>";
    for (int i = 0; i < levels; ++i)
        text += "</a>";
    return text;
}

// Erases every opening marker, then every closing one, searching again from the start after each
// erase; for example, "<a><translate>W</translate></a>" becomes "<a>W</a>".
std::string Stripped(std::string text)
{
    for (const char* tag : {"<translate>", "</translate>"})
        for (size_t at; (at = text.find(tag)) != std::string::npos;)
            text.erase(at, std::char_traits<char>::length(tag));
    return text;
}

} // namespace

TEST(TranslateHtml, Cases)
{
    // 20000 levels makes the "nested too deeply" case, whose expected output is only the markers
    // removed.
    const std::string deep = Deep(20000);
    // With the catalogue, the translation's & and angle brackets come out as entities; passages
    // outside the first element, or holding elements or other markers, lose their markers without
    // being translated.
    const Case cases[] = {
        {"one passage, blanks kept", "<p>a <translate>Welcome</translate> b</p>", "<p>a Welcome b</p>",
         "<p>a Willkommen &amp; &lt;hallo&gt; b</p>"},
        {"outside the first element", "<p>x</p><translate>Welcome</translate>", "<p>x</p>Welcome",
         "<p>x</p>Welcome"},
        {"the root itself", "<translate>Welcome</translate>", "Welcome", "Welcome"},
        {"first child an element", "<p><translate><b>Welcome</b></translate></p>", "<p></p>", "<p></p>"},
        {"nested", "<p><translate><translate>Welcome</translate> x</translate></p>", "<p></p>", "<p></p>"},
        {"UTF-8 and entities", "<p>Grüße &amp; <translate>Welcome</translate></p>",
         "<p>Grüße &amp; Welcome</p>", "<p>Grüße &amp; Willkommen &amp; &lt;hallo&gt;</p>"},
        {"no element", "plain & <translate> text", "plain &  text", "plain &  text"},
        {"empty", "", "", ""},
        {"not well-formed", "<p>a<br>b <translate>Welcome</translate></p>", "<p>a<br>b Welcome</p>",
         "<p>a<br>b Welcome</p>"},
        {"nested too deeply", deep, Stripped(deep), Stripped(deep)},
        {"a marker joined by removing another", "x <transl</translate>ate>Welcome</translate> y",
         "x Welcome y", "x Welcome y"},
        {"joined twice", "<trans<transl</translate>ate>lated>a", "a", "a"},
    };
    // Checked before the catalogue is loaded, so passages come back in their source words.
    for (const Case& c : cases)
        EXPECT_EQ(TranslateHtml(QString::fromStdString(c.input)).toStdString(), c.untranslated) << c.name;
    // The catalogue stays loaded for the rest of the test.
    dialogtest::ScopedTranslations translations;
    ASSERT_TRUE(translations.loaded());
    for (const Case& c : cases)
        EXPECT_EQ(TranslateHtml(QString::fromStdString(c.input)).toStdString(), c.translated) << c.name;
}
