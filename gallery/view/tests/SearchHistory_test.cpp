/*
 * Checks the gallery search history against a sandboxed registry store, where terms live as values
 * Item1, Item2 and so on under kKey. Loading reads them in order and stops at the first empty
 * value. Adding puts a term first, drops an exact duplicate, keeps at most forty and rewrites
 * slots Item1 to Item41, emptying the unused ones; the callback given to the constructor gets one
 * event per accepted term. Clearing empties the slots without an event, and blank terms change
 * nothing.
 */
#include "gallery/view/SearchHistory.h"

#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

const CAtlString kKey(L"Software\\Veltra Technologies Inc.\\GalleryRecent Search Items");

std::string str(const CAtlString& s)
{
    return QString(s).toStdString();
}

std::vector<std::string> Terms(const CGallerySearchHistory& history)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < history.GetCount(); ++i)
        out.push_back(str(history.GetAt(i)));
    return out;
}

using Terms_t = std::vector<std::string>;

class SearchHistoryTest : public vxtest::SandboxTest
{
protected:
    // Points the registry layer at a default store so every value lands in the sandbox file that
    // userFile names; the destructor resets it with empty names.
    SearchHistoryTest() { RegistrySetDefaultStore(L"Veltra Technologies", L"Veltra Pagora"); }
    ~SearchHistoryTest() override { RegistrySetDefaultStore(CAtlString(), CAtlString()); }

    static void Store(int n, const wchar_t* text)
    {
        CAtlString name;
        name.Format(L"Item%d", n);
        ASSERT_EQ(0, RegistryWriteString(RegistryRootUser, kKey, name, text, L"Gallery"));
    }
    // The "<absent>" default tells a value never written apart from one written empty.
    static std::string Stored(int n)
    {
        CAtlString name;
        name.Format(L"Item%d", n);
        int status = -1;
        CAtlString text = RegistryReadString(RegistryRootUser, kKey, name, L"<absent>", status, L"Gallery");
        return str(text);
    }
    // Read before and after the ignored adds to show that nothing was written.
    std::string userFile() const { return sandbox.configHome() + "/Veltra Technologies/Veltra Pagora.conf"; }
};

TEST_F(SearchHistoryTest, LoadingStopsAtTheFirstEmptyValue)
{
    Store(1, L"volcano");
    Store(2, L"Planets");
    Store(3, L"");
    Store(4, L"hidden");
    EXPECT_EQ((Terms_t{"volcano", "Planets"}), Terms(CGallerySearchHistory()));

    // A stored term beyond the empty value stays gone once the list is written.
    CGallerySearchHistory history;
    history.Add(L"maps");
    // A new instance reloads from the store, showing the added term first and the loaded terms
    // kept in order.
    EXPECT_EQ((Terms_t{"maps", "volcano", "Planets"}), Terms(CGallerySearchHistory()));
}

TEST_F(SearchHistoryTest, AddingMovesATermToTheFrontAndTellsTheGallery)
{
    std::vector<int> events;
    CGallerySearchHistory history([&events](int event) { events.push_back(event); });
    EXPECT_EQ(0u, history.GetCount());
    history.Add(L"cats");
    history.Add(L"dogs");
    history.Add(L"Cats"); // differs in case: a term of its own
    history.Add(L"cats");
    // Trace: cats; dogs, cats; Cats, dogs, cats; then cats moves from last to first. Each of the
    // four adds, moves included, gives event 6.
    EXPECT_EQ((Terms_t{"cats", "Cats", "dogs"}), Terms(history));
    EXPECT_EQ((std::vector<int>{6, 6, 6, 6}), events);
    EXPECT_EQ("cats", Stored(1));
    EXPECT_EQ("Cats", Stored(2));
    EXPECT_EQ("dogs", Stored(3));
    EXPECT_EQ("", Stored(4));
    EXPECT_EQ("", Stored(41));
    EXPECT_EQ(Terms(history), Terms(CGallerySearchHistory()));
}

TEST_F(SearchHistoryTest, EmptyAndBlankTermsAreIgnored)
{
    Store(1, L"kept");
    auto before = vxtest::readFile(userFile());
    int events = 0;
    CGallerySearchHistory history([&events](int) { ++events; });
    // A null pointer, an empty string, spaces with a tab and a lone U+FEFF are all treated as
    // blank.
    for (const wchar_t* term : {static_cast<const wchar_t*>(nullptr), L"", L"  \t", L"\xFEFF"})
        history.Add(term);
    EXPECT_EQ((Terms_t{"kept"}), Terms(history));
    EXPECT_EQ(0, events);
    EXPECT_EQ(before, vxtest::readFile(userFile()));
    EXPECT_EQ((Terms_t{"kept"}), Terms(CGallerySearchHistory()));
}

TEST_F(SearchHistoryTest, HoldsAtMostFortyTerms)
{
    CGallerySearchHistory history;
    for (int i = 1; i <= 41; ++i)
        history.Add(QString("term %1").arg(i).toStdWString().c_str());
    ASSERT_EQ(40u, history.GetCount());
    EXPECT_EQ("term 41", str(history.GetAt(0)));
    // The 41st add pushes out the oldest term, term 1, so the last slot holds term 2.
    EXPECT_EQ("term 2", str(history.GetAt(39)));
    EXPECT_EQ("term 2", Stored(40));
    EXPECT_EQ("", Stored(41));
    CGallerySearchHistory loaded;
    EXPECT_EQ(Terms(history), Terms(loaded));
}

TEST_F(SearchHistoryTest, ClearingEmptiesEveryStoredItem)
{
    int events = 0;
    CGallerySearchHistory history([&events](int) { ++events; });
    history.Add(L"a");
    history.Add(L"b");
    events = 0;
    history.Clear();
    EXPECT_EQ(0u, history.GetCount());
    EXPECT_EQ(0, events);
    for (int n = 1; n <= 41; ++n)
        EXPECT_EQ("", Stored(n)) << n;
    // Clear writes empty values to the forty-one slots but creates nothing beyond them.
    EXPECT_EQ("<absent>", Stored(42));
    EXPECT_EQ(0u, CGallerySearchHistory().GetCount());
}

} // namespace
