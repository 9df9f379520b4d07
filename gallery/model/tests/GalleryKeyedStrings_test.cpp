/*
 * Exercises GalleryKeyedStrings, an ordered list of key/value string pairs whose keys may repeat,
 * together with its iterator, its parser and its cache image. The local Table owns one list per
 * test and renders it as "key=value;" in stored order for comparison. The image tests write a
 * table through BuildImage and load it back with GalleryCacheLoadBytes and Relocate. They then
 * check that the loaded table reads the image in place and copies out before any change.
 */
#include "gallery/model/GalleryKeyedStrings.h"
#include "gallery/model/GalleryText.h"
#include "gallery/model/tests/GalleryImageHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Creates the list in the constructor and destroys it in the destructor, so each list lives
// exactly as long as its Table.
class Table
{
public:
    Table() { GalleryKeyedStrings::Create(&m_table); }
    ~Table() { GalleryKeyedStrings::Destroy(&m_table); }
    GalleryKeyedStrings* operator->() const { return m_table; }
    GalleryKeyedStrings* get() const { return m_table; }
    // Walks the list with the iterator, so order and duplicates appear exactly as stored.
    std::wstring Dump() const
    {
        std::wstring out;
        GalleryKeyedStringsIterator it(m_table);
        while (it.Next())
            out += std::wstring(it.GetKey()) + L"=" + it.GetValue() + L";";
        return out;
    }

private:
    GalleryKeyedStrings* m_table = nullptr;
};

TEST(GalleryKeyedStrings, NewTableIsEmpty)
{
    Table t;
    EXPECT_EQ(t->GetCount(), 0);
    // An empty table answers lookups with GalleryNilString itself, compared by pointer, not just
    // with empty text.
    EXPECT_EQ(t->Get(L"unix"), GalleryNilString);
    EXPECT_FALSE(t->Contains(L"unix"));
    EXPECT_STREQ(t->GetKeyAt(0), L"");
    EXPECT_EQ(t->GetValueAt(0), GalleryNilString);
    GalleryKeyedStringsIterator it(t.get());
    EXPECT_FALSE(it.Next());
    EXPECT_EQ(it.GetKey(), GalleryNilString);
    EXPECT_TRUE(GalleryKeyedStrings::IsValid(t.get(), true));
    // A null table is not valid.
    EXPECT_FALSE(GalleryKeyedStrings::IsValid(nullptr, false));
}

TEST(GalleryKeyedStrings, AddSetRemoveKeepOrder)
{
    Table t;
    // A null value is stored as an empty string, and the key still counts as present.
    EXPECT_EQ(t->Add(L"unix", nullptr), S_OK);
    EXPECT_TRUE(t->Contains(L"unix"));
    EXPECT_STREQ(t->Get(L"unix"), L"");
    // Empty keys and the nil marker are refused.
    EXPECT_EQ(t->Add(L"", L"x"), E_INVALIDARG);
    EXPECT_EQ(t->Add(GalleryNilMarker, L"x"), E_INVALIDARG);
    EXPECT_EQ(t->Add(L"macos", L"1"), S_OK);
    // Add never replaces: a second "unix" is appended, and Get keeps returning the first one.
    EXPECT_EQ(t->Add(L"unix", L"2"), S_OK);
    EXPECT_EQ(t.Dump(), L"unix=;macos=1;unix=2;");
    EXPECT_STREQ(t->Get(L"unix"), L"");
    // Set removes the first entry with the key and appends the new pair at the end, so one older
    // "unix" entry remains.
    EXPECT_EQ(t->Set(L"unix", CAtlString(L"3")), S_OK);
    EXPECT_EQ(t.Dump(), L"macos=1;unix=2;unix=3;");
    EXPECT_STREQ(t->Get(L"UNIX"), L""); // keys are case-sensitive
    EXPECT_STREQ(t->GetValueAt(-1), L"1");
    EXPECT_EQ(t->GetValueAt(3), GalleryNilString);
    EXPECT_EQ(t->GetKeyAt(-1), GalleryNilString);
    // Indices 7 and -1 are out of range and remove nothing.
    t->RemoveAt(7);
    t->RemoveAt(-1);
    EXPECT_EQ(t->GetCount(), 3);
    t->RemoveAt(1);
    EXPECT_EQ(t.Dump(), L"macos=1;unix=3;");
    // Setting a key to its own current value still moves the entry to the end.
    EXPECT_EQ(t->Set(L"macos", CAtlString(t->Get(L"macos"))), S_OK); // a value from its own buffer
    EXPECT_EQ(t.Dump(), L"unix=3;macos=1;");

    Table empty, copy;
    // Adding an empty table gives S_FALSE, and adding a null one gives E_INVALIDARG.
    EXPECT_EQ(copy->AddAll(empty.get()), S_FALSE);
    EXPECT_EQ(copy->AddAll(nullptr), E_INVALIDARG);
    EXPECT_EQ(copy->AddAll(t.get()), S_OK);
    EXPECT_EQ(copy.Dump(), t.Dump());
    CAtlArray<CAtlString> keys;
    copy->GetKeys(keys);
    ASSERT_EQ(keys.GetCount(), 2u);
    EXPECT_STREQ(keys[1], L"macos");
    EXPECT_EQ(copy->Clear(), S_OK);
    // After Clear the buffer is the shared nil string again.
    EXPECT_EQ(copy->data, GalleryNilString);
}

// With ":;", ':' separates key from value and ';' separates pairs. A piece with no ':' is dropped,
// an empty field between separators is skipped, and S_FALSE means nothing was added.
TEST(GalleryKeyedStrings, Parse)
{
    struct Case
    {
        const wchar_t* text;
        HRESULT result;
        const wchar_t* dump;
    } cases[] = {
        {L"ms-windows:9.5;macos:9.5;unix:9.5", S_OK, L"ms-windows=9.5;macos=9.5;unix=9.5;"},
        {L"unix", S_FALSE, L""},
        {L"unix::9.5", S_OK, L"unix=9.5;"},
        {L"a:1;b", S_OK, L"a=1;"},
        {L"", S_FALSE, L""},
        {nullptr, S_FALSE, L""},
    };
    for (const Case& c : cases)
    {
        Table t;
        EXPECT_EQ(t->Parse(c.text, L":;"), c.result) << (c.text ? c.text : L"(null)");
        EXPECT_EQ(t.Dump(), c.dump) << (c.text ? c.text : L"(null)");
    }
}

TEST(GalleryKeyedStrings, ImageBytesAndLoad)
{
    Table empty;
    // The first word is 72, the offset of the data: just past the 68-byte header and this word
    // itself. An empty table's data is a single 0.
    EXPECT_EQ(galtest::Words(galtest::BuildImage([&](GalleryStream& s) { return empty->Serialize(s); })),
              (std::vector<uint32_t>{72, 0}));

    Table t;
    t->Add(L"unix", L"9.5");
    const galtest::Image image = galtest::BuildImage([&](GalleryStream& s) { return t->Serialize(s); });
    // Each wchar_t takes one 32-bit word: the key, 0, the value, 0, then a final 0 that closes the
    // list.
    EXPECT_EQ(galtest::Words(image), (std::vector<uint32_t>{72, 'u', 'n', 'i', 'x', 0, '9', '.', '5', 0, 0}));

    GalleryCacheBlock* block = nullptr;
    GalleryKeyedStrings* loaded = nullptr;
    ASSERT_EQ(GalleryCacheLoadBytes(image.data(), static_cast<uint32_t>(image.size()), 68,
                                    &GalleryKeyedStrings::Relocate, &block, &loaded),
              S_OK);
    EXPECT_STREQ(loaded->Get(L"unix"), L"9.5");
    EXPECT_EQ(loaded->data, reinterpret_cast<wchar_t*>(block->GetData() + 72)); // used in place
    loaded->RemoveAt(0); // copies out, never writes into the image
    EXPECT_EQ(loaded->GetCount(), 0);
    EXPECT_EQ(galtest::WordAt(image, 72), static_cast<uint32_t>('u'));
    EXPECT_EQ(reinterpret_cast<const wchar_t*>(block->GetData() + 72)[0], L'u');
    GalleryKeyedStrings::Destroy(&loaded);
    GalleryCacheBlock::Destroy(&block);

    // Relocation results of the data word.
    struct Case
    {
        uint32_t word;
        HRESULT result;
    } cases[] = {{0, E_POINTER},
                 {static_cast<uint32_t>(image.size()), E_POINTER},
                 {74, E_POINTER},
                 {4, E_POINTER},
                 {76, S_OK},
                 {static_cast<uint32_t>(image.size()) - 4, S_OK},
                 {0xFFFFFFFC, E_POINTER}};
    // The data word is accepted only when it points past itself, inside the image, on a 4-byte
    // step. So 76 and the last word load, while 0, 4, 74, the image size and a far offset are
    // refused.
    for (const Case& c : cases)
    {
        galtest::Image bad = image;
        galtest::SetWord(bad, 68, c.word);
        GalleryCacheBlock* b = nullptr;
        GalleryKeyedStrings* table = nullptr;
        EXPECT_EQ(GalleryCacheLoadBytes(bad.data(), static_cast<uint32_t>(bad.size()), 68,
                                        &GalleryKeyedStrings::Relocate, &b, &table),
                  c.result)
            << c.word;
        // A block comes back exactly when the load succeeds, so Destroy is also called on null
        // blocks here.
        EXPECT_EQ(b == nullptr, FAILED(c.result));
        GalleryCacheBlock::Destroy(&b);
    }
}

} // namespace
