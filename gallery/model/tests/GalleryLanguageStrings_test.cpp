/*
 * Exercises GalleryLanguageStrings, a list of language/text pairs stored in one buffer as
 * alternating null-terminated strings, closed by an extra null. The local List owns one list and
 * renders it as "language=text;" for comparison. Lookups depend on CGallery's global language,
 * which GetFallsBackInOrder sets and then returns to "en". The cache test writes the buffer
 * through BuildImage and loads it with GalleryCacheLoadBytes and Relocate. It then checks that an
 * edit copies the data to the heap and leaves the image bytes unchanged.
 */
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryLanguageStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/tests/GalleryImageHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct Pair
{
    const wchar_t* language;
    const wchar_t* text;
};

// A list owned by the test.
class List
{
public:
    // Pairs are appended in the order given.
    List(std::initializer_list<Pair> pairs)
    {
        GalleryLanguageStrings::Create(&m_list);
        for (const Pair& p : pairs)
            m_list->Append(p.language, p.text);
    }
    ~List() { GalleryLanguageStrings::Destroy(&m_list); }
    GalleryLanguageStrings* operator->() const { return m_list; }
    GalleryLanguageStrings* get() const { return m_list; }

    std::wstring Dump() const
    {
        std::wstring out;
        for (int i = 0; i < m_list->GetCount(); ++i)
            out += std::wstring(m_list->GetLanguageAt(i)) + L"=" + m_list->GetTextAt(i) + L";";
        return out;
    }

private:
    GalleryLanguageStrings* m_list = nullptr;
};

TEST(GalleryLanguageStrings, BufferLayout)
{
    List list{{L"en", L"Cat"}, {L"fr", L"Chat"}};
    const wchar_t expected[] = L"en\0Cat\0fr\0Chat\0";
    // The literal holds 15 characters plus its implicit terminator, making 16, which matches the
    // buffer's closing null.
    ASSERT_EQ(sizeof expected / sizeof(wchar_t), 16u);
    EXPECT_EQ(std::wstring(list->data, 16), std::wstring(expected, 16));
    ASSERT_EQ(list->Append(L"de", L"Katze"), S_OK);
    // Appending keeps the same layout: "de\0Katze\0" adds 9 characters.
    EXPECT_EQ(std::wstring(list->data, 25), std::wstring(L"en\0Cat\0fr\0Chat\0de\0Katze\0", 25));
    EXPECT_EQ(list->GetCount(), 3);
}

TEST(GalleryLanguageStrings, GetFallsBackInOrder)
{
    // The gallery language is used when Get receives null, and it is set back to "en" at the end.
    CGallery::SetLanguage(L"fr", false);
    struct Case
    {
        std::vector<Pair> pairs;
        const wchar_t* language;
        const wchar_t* expected;
    } cases[] = {
        {{{L"en", L"Cat"}, {L"fr", L"Chat"}}, L"fr-CA", L"Chat"},
        {{{L"en", L"Cat"}, {L"fr", L"Chat"}}, L"de", L"Cat"},
        {{{L"en", L"Cat"}, {L"fr", L"Chat"}}, nullptr, L"Chat"}, // the gallery language
        {{{L"de-AT", L"X"}, {L"pt-BR", L"Y"}}, L"ja", L"X"},
        {{{L"pt-BR", L"Y"}, {L"de_AT", L"X"}}, L"it", L"X"},
        {{{L"en_US", L"X"}, {L"de", L"Y"}}, L"it", L"X"},
        {{{L"en", L"first"}, {L"en", L"second"}}, L"en", L"first"},
        {{{L"zh-CN", L"a"}, {L"zh-TW", L"b"}}, L"zh-TW", L"b"},
        {{}, L"en", L""},
    };
    // Get prefers an exact language, then the tag's generic language, as "fr" for "fr-CA". Among
    // duplicates the first wins, and an empty list yields "".
    for (const Case& c : cases)
    {
        List list{};
        for (const Pair& p : c.pairs)
            list->Append(p.language, p.text);
        EXPECT_STREQ(list->Get(c.language), c.expected) << (c.language ? c.language : L"(null)");
    }
    CGallery::SetLanguage(L"en", false);
}

// Setting a regional text next to a generic one splits the generic: with "pt-BR" set, "pt" or "PT"
// becomes "pt-PT", and with "zh-TW" set, "zh" becomes "zh-CN". Setting a tag also removes entries
// it covers and appends the new one: "zh" drops both Chinese regions, "en-GB" replaces "en".
TEST(GalleryLanguageStrings, SetTextsSplitsGenericRegions)
{
    struct Case
    {
        std::vector<Pair> pairs;
        const wchar_t* language;
        const wchar_t* text;
        const wchar_t* expected;
    } cases[] = {
        {{{L"pt", L"A"}}, L"pt-BR", L"B", L"pt-PT=A;pt-BR=B;"},
        {{{L"PT", L"A"}}, L"pt-BR", L"B", L"pt-PT=A;pt-BR=B;"},
        {{{L"zh-CN", L"A"}, {L"zh-TW", L"B"}}, L"zh", L"N", L"zh=N;"},
        {{{L"en", L"A"}, {L"fr", L"B"}}, L"en-GB", L"N", L"fr=B;en-GB=N;"},
        {{{L"zh", L"A"}}, L"zh-TW", L"N", L"zh-CN=A;zh-TW=N;"},
        {{{L"en-US", L"A"}, {L"en-GB", L"B"}}, L"en-GB", L"N", L"en-US=A;en-GB=N;"},
        {{}, L"de", L"N", L"de=N;"},
    };
    for (const Case& c : cases)
    {
        List list{};
        for (const Pair& p : c.pairs)
            list->Append(p.language, p.text);
        list->SetText(c.language, c.text);
        EXPECT_EQ(list.Dump(), c.expected) << c.language;
    }
}

TEST(GalleryLanguageStrings, EditingOperations)
{
    List list{{L"en", L"a"}};
    EXPECT_EQ(list->Append(L"", L"x"), E_INVALIDARG);
    EXPECT_EQ(list->Append(GalleryNilMarker, L"x"), E_INVALIDARG);
    // A null text is stored as empty.
    EXPECT_EQ(list->Append(L"de", nullptr), S_OK);
    // Set replaces an existing entry in place, so "en" stays first; an unknown language is
    // appended.
    EXPECT_EQ(list->Set(L"en", L"b"), S_OK);
    EXPECT_EQ(list->Set(L"fr", L"c"), S_OK);
    EXPECT_EQ(list.Dump(), L"en=b;de=;fr=c;");
    int indices[] = {2, 0};
    // The indices may be given in any order.
    list->RemoveIndices(indices, 2);
    EXPECT_EQ(list.Dump(), L"de=;");
    // Appending a list to itself doubles it.
    EXPECT_EQ(list->AppendAll(list.get()), S_OK); // a list appended to itself
    EXPECT_EQ(list.Dump(), L"de=;de=;");
    List empty{};
    EXPECT_EQ(list->AppendAll(empty.get()), S_FALSE);
    EXPECT_EQ(list->AppendAll(nullptr), E_INVALIDARG);
    EXPECT_STREQ(empty->GetTextAt(0), L"");
    // An out-of-range text is GalleryNilString itself, which reads as "".
    EXPECT_EQ(empty->GetTextAt(0), GalleryNilString);
    EXPECT_EQ(empty->GetCount(), 0);

    List keywords{};
    // The keywords are split on spaces and tabs and lowercased, and "CAT" is dropped as a repeat
    // of "cat".
    EXPECT_EQ(keywords->AddKeywords(L"en", L"Cat dog\tCAT  bird"), S_OK);
    EXPECT_EQ(keywords.Dump(), L"en=cat;en=dog;en=bird;");

    List marker{};
    marker->data = GalleryNilMarker; // a buffer of only the marker is an empty list
    EXPECT_EQ(marker->GetCount(), 0);
}

TEST(GalleryLanguageStrings, CacheImageAndLoad)
{
    List list{{L"en", L"Cat"}, {L"fr", L"Chat"}};
    const galtest::Image image = galtest::BuildImage([&](GalleryStream& s) { return list->WriteCache(s); });
    // The layout matches the keyed strings: the data offset 72, then each language and text with
    // its null, and a final 0.
    std::vector<uint32_t> expected = {72,  'e', 'n', 0,   'C', 'a', 't', 0, 'f',
                                      'r', 0,   'C', 'h', 'a', 't', 0,   0};
    EXPECT_EQ(galtest::Words(image), expected);

    List empty{};
    const galtest::Image emptyImage =
        galtest::BuildImage([&](GalleryStream& s) { return empty->WriteCache(s); });
    EXPECT_EQ(galtest::Words(emptyImage), (std::vector<uint32_t>{72, 0}));

    GalleryCacheBlock* block = nullptr;
    GalleryLanguageStrings* loaded = nullptr;
    ASSERT_EQ(GalleryCacheLoadBytes(image.data(), static_cast<uint32_t>(image.size()), 68,
                                    &GalleryLanguageStrings::Relocate, &block, &loaded),
              S_OK);
    EXPECT_EQ(loaded->GetCount(), 2);
    EXPECT_STREQ(loaded->Get(L"fr"), L"Chat");
    // Both the record and its buffer point into the loaded block.
    EXPECT_TRUE(GalleryIsCachedPointer(loaded));
    EXPECT_TRUE(GalleryIsCachedPointer(loaded->data));
    // A change copies out and leaves the image alone.
    const std::vector<uint8_t> before(block->GetData(), block->GetData() + image.size());
    loaded->SetText(L"fr", L"Minou");
    EXPECT_STREQ(loaded->Get(L"fr"), L"Minou");
    // After SetText the buffer is a heap copy, and the block's bytes still equal their state
    // before the edit.
    EXPECT_FALSE(GalleryIsCachedPointer(loaded->data));
    EXPECT_EQ(std::vector<uint8_t>(block->GetData(), block->GetData() + image.size()), before);
    GalleryLanguageStrings::Destroy(&loaded); // frees the heap buffer, not the record
    GalleryCacheBlock::Destroy(&block);
}

} // namespace
