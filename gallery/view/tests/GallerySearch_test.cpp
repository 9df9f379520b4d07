// The keyword search over small in-memory galleries: query terms, matching,
// the category rule, suggestions, and the search object's thread.
#include "gallery/model/Gallery.h"
#include "gallery/model/GalleryObserver.h"
#include "gallery/model/startup/GalleryLocations.h"
#include "gallery/view/GallerySearchEngine.h"
#include "gallery/view/GallerySearchResults.h"
#include "gallery/view/tests/GalleryTreeHelpers.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

std::string str(const wchar_t* s)
{
    return QString::fromWCharArray(s).toStdString();
}

std::vector<std::string> Terms(const wchar_t* query)
{
    CAtlArray<CAtlString> terms;
    GallerySearchParseQuery(query, terms);
    std::vector<std::string> out;
    for (const CAtlString& t : terms)
        out.push_back(str(t));
    return out;
}

// The table fixes the tokeniser's rules. Separators include tab, ideographic space and no-break
// space. A quoted run becomes one term, and spaces inside it collapse to one. An empty pair or a
// lone quote yields one empty term. An unclosed quote takes the rest of the query. In the last
// case a quote ends a phrase only where a separator or the end follows, and a quote inside a word
// stays literal.
TEST(GallerySearchTerms, WordsAndPhrases)
{
    const struct
    {
        const wchar_t* query;
        std::vector<std::string> terms;
    } cases[] = {
        {L"cat dog", {"cat", "dog"}},
        {L" \t\u3000\u00A0 ", {}},
        {L"\"lesson activity\"", {"lesson activity"}},
        {L"\"lesson   activity\" cat", {"lesson activity", "cat"}},
        {L"a \"b c\" \"d\" e", {"a", "b c", "d", "e"}},
        {L"\"\"", {""}},
        {L"x \"open ended words", {"x", "open ended words"}}, // unclosed: the rest of the query
        {L"\"", {""}},
        {L"say \"hi there\"x\" end\"", {"say", "hi there\"x", "end\""}},
    };
    // Each failure is streamed with its query, so the failing row is named even though the table
    // is checked in one loop.
    for (const auto& c : cases)
        EXPECT_EQ(c.terms, Terms(c.query)) << str(c.query);
}

// The cases pin down several matching rules. "Black cat" matches "cat", but text that merely
// starts or ends with a separator does not. A prefix such as "Catalog" does not match. Accented
// letters fold without a locale, but "ß" does not become "SS". A phrase needs single spacing in
// the text. Ideographic or katakana terms match anywhere inside a title.
TEST(GallerySearchTerms, TermMatchesText)
{
    const struct
    {
        const wchar_t* term;
        const wchar_t* text;
        bool match;
    } cases[] = {
        {L"cat", L"Cat", true},
        {L"cat", L"Black cat", true},
        {L"cat", L"black\u00A0CAT", true},
        {L"cat", L"Catalog", false},
        {L"cat", L" cat", false},                   // one word, not the whole text
        {L"\u00E9t\u00E9", L"\u00C9T\u00C9", true}, // folded without a locale
        {L"stra\u00DFe", L"STRASSE", false},
        {L"\u732B", L"\u9ED2\u3044\u732B\u3067\u3059", true}, // an ideograph inside a title
        {L"\u732B", L"Black \u732Bcat", true},
        {L"\u30CD\u30B3", L"\u30CD\u30B3", true},
        {L"ab", L"xaby", false},
        {L"cat", L"cat ", false}, // one word: only the whole text counts
        {L"lesson activity", L"Lesson  Activity", false},
        {L"lesson activity", L"LESSON ACTIVITY", true},
    };
    for (const auto& c : cases)
    {
        // The term is first described once and then matched. The description step is where the
        // term's kind is decided before any text is seen.
        EXPECT_EQ(c.match, GallerySearchTermMatches(GallerySearchDescribeTerm(c.term), c.text))
            << str(c.term) << " / " << str(c.text);
    }
    // The empty string counts as East Asian, but one Latin letter after an ideograph makes the
    // text not count.
    EXPECT_TRUE(GallerySearchIsEastAsian(L""));
    EXPECT_FALSE(GallerySearchIsEastAsian(L"\u732Bx"));
}

// A transposition such as "garden" to "gardne" costs 1, and dropping one letter ("gardens" to
// "garden") also costs 1. The INT_MAX rows are the cases that are reported as not close at all
// rather than as a number.
TEST(GallerySearchTerms, Distance)
{
    const struct
    {
        const wchar_t* term;
        const wchar_t* candidate;
        int distance;
    } cases[] = {
        {L"flwer", L"flower", 1},  {L"cat", L"category", 5},        {L"flower", L"flower", 0},
        {L"c", L"c", INT_MAX},     // one character: no limit
        {L"abc", L"xyz", INT_MAX}, // reaches the limit
        {L"garden", L"gardne", 1}, {L"garden", L"gxrxen", INT_MAX}, {L"gardens", L"garden", 1},
    };
    // The lengths are passed separately from the pointers, so the function compares exactly those
    // character counts.
    for (const auto& c : cases)
        EXPECT_EQ(c.distance, GallerySearchDistance(c.term, wcslen(c.term), c.candidate, wcslen(c.candidate)))
            << str(c.term) << " / " << str(c.candidate);
    // A term containing a space comes back wrapped in quotes, which turns it back into a phrase
    // the parser reads as one term. A bare word is returned unchanged, and the static member
    // behaves the same.
    EXPECT_EQ("\"a b\"", str(GallerySearchQuoteTerm(L"a b")));
    EXPECT_EQ("ab", str(CGallerySearchResults::QuoteTerm(L"ab")));
}

// Runs the engine over the tree's top-level categories.
struct Outcome
{
    HRESULT hr;
    std::vector<std::string> files;      // first titles
    std::vector<std::string> categories; // titles
    std::vector<std::string> suggestions;
};

// Only the organization's top-level activities are passed as roots, copied in their stored order.
// Anything deeper is reached by the engine's own walk, and every result is read back through its
// first title.
Outcome SearchTree(const galtest::GalleryTree& tree, const wchar_t* query)
{
    CAtlArray<CGalleryActivity*> roots;
    const CGalleryActivityList* top = tree.organization()->GetActivities();
    for (size_t i = 0; i < top->GetCount(); ++i)
        roots.Add(top->GetAt(i));
    CAtlArray<CGalleryFile*> files;
    CAtlArray<CGalleryActivity*> activities;
    CAtlArray<CAtlString> suggestions;
    CGallerySearchEngine engine;
    Outcome out;
    out.hr = engine.Search(query, roots, files, activities, suggestions);
    for (CGalleryFile* f : files)
        out.files.push_back(str(f->metadata->GetTitles()->GetTextAt(0)));
    for (CGalleryActivity* a : activities)
        out.categories.push_back(str(a->metadata->GetTitles()->GetTextAt(0)));
    for (const CAtlString& s : suggestions)
        out.suggestions.push_back(str(s));
    return out;
}

using Strings = std::vector<std::string>;

// Each test gets a fresh sandbox and an empty tree, so the categories added in one test never show
// up in another.
class GallerySearchTreeTest : public vxtest::SandboxTest
{
protected:
    galtest::GalleryTree tree;
};

TEST_F(GallerySearchTreeTest, TypeWordsTitlesAndTheCategoryRule)
{
    CGalleryActivity* animals = tree.AddCategory(nullptr, L"Animals");
    tree.AddItem(animals, {{L"en", L"Cat"}});
    tree.AddItem(animals, {{L"en", L"Black cat"}}, {{L"en", L"night"}});
    tree.AddItem(animals, {{L"en", L"Catalog"}});
    tree.AddItem(animals, {{L"de", L"Hund"}}, {{L"en", L"dog"}});
    CGalleryActivity* movies = tree.AddCategory(nullptr, L"Movies");
    // Spinner's format parameter is what lets the lower-case type word "flash" find it. The
    // "Flash" row shows the title alone does not.
    tree.AddItem(movies, {{L"en", L"Spinner"}}, {}, L"application/x-shockwave-flash");
    tree.AddItem(movies, {{L"en", L"Flash cards"}});
    tree.AddCategory(movies, L"Flash");
    CGalleryActivity* sounds = tree.AddCategory(nullptr, L"Noises");
    // This format carries a sound parameter, which the "sound" type word matches. The "noises
    // sound" check shows that this match does not credit the category.
    tree.AddItem(sounds, {{L"en", L"Bell"}}, {},
                 L"application/x-veltrasoft-galleryitem;x-veltrasoft-pagora-sound=bell.mp3");
    // The new and old spellings of the lesson-activity parameter both make their items answer
    // "lesson activity" and "activities".
    tree.AddItem(sounds, {{L"en", L"Quiz"}}, {},
                 L"application/x-veltrasoft-galleryitem;x-veltrasoft-gallery-lessonactivity=yes");
    tree.AddItem(sounds, {{L"en", L"Old quiz"}}, {}, L"x/y;x-pagora-lesson-activity=yes");

    const struct
    {
        const wchar_t* query;
        Strings files;
        Strings categories;
    } cases[] = {
        // A term matched by an item's title counts for its category too.
        {L"cat", {"Cat", "Black cat"}, {"Animals"}},
        {L"CAT night", {"Black cat"}, {"Animals"}},
        // A category needs each term as its title or in one of its own items.
        {L"animals cat", {}, {"Animals"}},
        {L"animals dog", {}, {"Animals"}},
        {L"flash", {"Spinner", "Flash cards"}, {"Movies", "Flash"}},
        // The type word is case-sensitive: the format no longer counts.
        {L"Flash", {"Flash cards"}, {"Movies", "Flash"}},
        // A type-word match alone leaves the term unseen for the category.
        {L"sound", {"Bell"}, {}},
        {L"\"lesson activity\"", {"Quiz", "Old quiz"}, {}},
        {L"activities quiz", {"Quiz", "Old quiz"}, {}},
        {L"movies spinner", {}, {"Movies"}},
        // The child category's own title is not enough without the other term.
        {L"movies flash", {}, {"Movies"}},
    };
    for (const auto& c : cases)
    {
        const Outcome out = SearchTree(tree, c.query);
        EXPECT_EQ(S_OK, out.hr) << str(c.query);
        EXPECT_EQ(c.files, out.files) << str(c.query);
        EXPECT_EQ(c.categories, out.categories) << str(c.query);
    }
    // Bell answers "sound" only through its format. Noises therefore lacks that term and is not
    // listed, although its title matches "noises".
    EXPECT_EQ(Strings{}, SearchTree(tree, L"noises sound").categories);
    // A query of separators alone yields no terms, and the engine reports S_FALSE instead of S_OK.
    EXPECT_EQ(S_FALSE, SearchTree(tree, L" \t ").hr);
}

TEST_F(GallerySearchTreeTest, EastAsianTermsMatchInsideTitles)
{
    CGalleryActivity* c = tree.AddCategory(nullptr, L"Animals");
    tree.AddItem(c, {{L"ja", L"\u9ED2\u3044\u732B"}});
    tree.AddItem(c, {{L"en", L"Cat"}}, {{L"ja", L"\u732B\u306E\u7D75"}});
    tree.AddItem(c, {{L"en", L"Dog"}});
    // The ideograph is found inside the first item's Japanese title and inside the second item's
    // other text. The results keep the items' insertion order.
    EXPECT_EQ((Strings{"\u9ED2\u3044\u732B", "Cat"}), SearchTree(tree, L"\u732B").files);
}

TEST_F(GallerySearchTreeTest, SuggestionsComeOnlyWithinTheLimit)
{
    CGalleryActivity* c = tree.AddCategory(nullptr, L"Plants");
    tree.AddItem(c, {{L"en", L"flower"}}, {{L"en", L"flowers"}});
    tree.AddItem(c, {{L"en", L"Tree"}}, {{L"en", L"oak"}});
    Outcome out = SearchTree(tree, L"flwer");
    EXPECT_TRUE(out.files.empty());
    // Only "flower", at distance 1, is offered. The item's other text "flowers", at distance 2, is
    // not.
    EXPECT_EQ(Strings{"flower"}, out.suggestions);
    // Unrelated titles are never offered.
    EXPECT_EQ(Strings{}, SearchTree(tree, L"zebra").suggestions);
    // Found something: no suggestions.
    EXPECT_EQ(Strings{}, SearchTree(tree, L"oak").suggestions);
}

// The twelve names go in reverse alphabetical order and come out sorted. Once more than twelve
// candidates tie at the best distance, the list is dropped entirely. That is why adding "wordy"
// and "wordz", and then "wrd", leaves nothing.
TEST_F(GallerySearchTreeTest, TwelveEquallyCloseSuggestionsAreSortedThirteenAreNone)
{
    CGalleryActivity* c = tree.AddCategory(nullptr, L"Words");
    const wchar_t* twelve[] = {L"wordl", L"wordk", L"wordj", L"wordi", L"wordh", L"wordg",
                               L"wordf", L"worde", L"wordd", L"wordc", L"wordb", L"worda"};
    for (const wchar_t* w : twelve)
        tree.AddItem(c, {{L"en", w}});
    const Outcome out = SearchTree(tree, L"word");
    // This is an ASSERT because front() and back() on an empty vector would be undefined.
    ASSERT_EQ(12u, out.suggestions.size());
    EXPECT_EQ("worda", out.suggestions.front());
    EXPECT_EQ("wordl", out.suggestions.back());
    // A closer candidate empties the list first.
    tree.AddItem(c, {{L"en", L"wordy"}}, {{L"en", L"wordz"}});
    EXPECT_EQ(Strings{}, SearchTree(tree, L"word").suggestions);
    tree.AddItem(c, {{L"en", L"wrd"}});
    EXPECT_EQ(Strings{}, SearchTree(tree, L"word").suggestions); // wrd is no closer (distance 1 vs 1)
}

// Sub-categories are offered before the category's own items, and offering
// stops at the thirteenth equally close candidate: a closer one after that
// point is never seen.
TEST(GallerySearchSuggestionOrder, SubCategoriesComeFirstAndCollectingStopsWhenFull)
{
    // When the thirteen distance-2 names sit in the child, collecting fills up in the child and
    // stops before the parent's "planets" is ever seen. In the other case the child's "planets"
    // comes first at distance 1, and the parent's farther names are then ignored.
    const struct
    {
        bool thirteenInChild;
        Strings expected;
    } cases[] = {{true, Strings{}}, {false, Strings{"planets"}}};
    for (const auto& c : cases)
    {
        // Each case builds its own sandbox and tree, so the second case starts without the first
        // case's items.
        vxtest::Sandbox sandbox;
        galtest::GalleryTree tree;
        CGalleryActivity* parent = tree.AddCategory(nullptr, L"Parent");
        CGalleryActivity* child = tree.AddCategory(parent, L"Child");
        CGalleryActivity* farHome = c.thirteenInChild ? child : parent;
        CGalleryActivity* nearHome = c.thirteenInChild ? parent : child;
        // The letters 'a' to 'm' give thirteen distinct names, each two edits from "planet".
        for (wchar_t letter = L'a'; letter < L'a' + 13; ++letter)
            tree.AddItem(farHome, {{L"en", (std::wstring(L"planeta") + letter).c_str()}}); // distance 2
        tree.AddItem(nearHome, {{L"en", L"planets"}});                                     // distance 1
        EXPECT_EQ(c.expected, SearchTree(tree, L"planet").suggestions) << c.thirteenInChild;
    }
}

// ---- The search object ------------------------------------------------------

class EventRecorder : public IGalleryObserver
{
public:
    // Every event is recorded, not only 7, under the mutex. All waiters are woken because the
    // notification may come from the search's thread.
    void OnGalleryChanged(int event, const CGalleryNodeArray*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }
    // The count is cumulative over the whole test, which is why later waits ask for 2 and then 3.
    // The call returns false after ten seconds instead of hanging.
    bool WaitFor(int event, size_t count = 1)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(
            lock, std::chrono::seconds(10),
            [&] { return size_t(std::count(m_events.begin(), m_events.end(), event)) >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_events;
};

// Holds the search inside its root walk until released.
class Gate
{
public:
    // Enter runs on the search's thread inside the root source. It announces arrival, then blocks
    // until Open, keeping the search provably running while the test acts.
    void Enter()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_open; });
    }
    // WaitEntered blocks the test until the search has reached the root walk. After that, checks
    // of IsIdle and a second Start cannot race the search's start-up.
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    // Both flags only ever go from false to true, so a Gate holds one search once. Calling Open
    // before Enter simply lets Enter pass.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};

class GallerySearchObjectTest : public vxtest::SandboxTest
{
protected:
    // The observer is added before the search is created, so no event 7 can be missed.
    void SetUp() override
    {
        CGallery::AddObserver(&events);
        ASSERT_EQ(S_OK, CGallerySearchResults::Create(&search));
        CGalleryActivity* c = tree.AddCategory(nullptr, L"Animals");
        tree.AddItem(c, {{L"en", L"Cat"}});
        tree.AddItem(c, {{L"en", L"Black cat"}});
        tree.AddItem(c, {{L"en", L"flower"}});
        // The root source hands each search the first top-level category. When a gate is set, it
        // first parks the search in Enter.
        search->SetRootSource(
            [this](CAtlArray<CGalleryActivity*>& roots)
            {
                if (gate)
                    gate->Enter();
                roots.Add(tree.organization()->GetActivities()->GetAt(0));
            });
    }
    // Release takes the pointer's address; the test for release while running shows that it nulls
    // the pointer.
    void TearDown() override
    {
        CGallerySearchResults::Release(&search);
        CGallery::RemoveObserver(&events);
    }
    // The titles are read in the order the search published them.
    std::vector<std::string> Results()
    {
        std::vector<std::string> out;
        for (CGalleryNode* n : search->GetResults())
            out.push_back(str(CGalleryNode::GetTitle(n)));
        return out;
    }

    galtest::GalleryTree tree;
    EventRecorder events;
    CGallerySearchResults* search = nullptr;
    Gate* gate = nullptr;
};

// Create refuses an out-pointer that already holds an object, and it refuses a null address. The
// empty query fails without leaving the idle state.
TEST_F(GallerySearchObjectTest, CreateAndClear)
{
    CGallerySearchResults* other = search;
    EXPECT_EQ(E_INVALIDARG, CGallerySearchResults::Create(&other));
    EXPECT_EQ(E_INVALIDARG, CGallerySearchResults::Create(nullptr));
    EXPECT_TRUE(search->IsIdle());
    EXPECT_EQ(GalleryNodeKind::SearchResults, search->GetNode()->kind);
    EXPECT_EQ(0x1240u, search->GetOperationMask());
    EXPECT_EQ(E_FAIL, search->Start(CAtlString()));
    EXPECT_TRUE(search->IsIdle());
}

// Join follows the event so the worker has finished before results are read. "Animals" appears
// because a category matched by its item is published alongside the items, in title order.
TEST_F(GallerySearchObjectTest, SearchPublishesSortedResultsAndSendsEvent7)
{
    ASSERT_EQ(S_OK, search->Start(L"cat"));
    ASSERT_TRUE(events.WaitFor(7));
    search->Join();
    EXPECT_TRUE(search->IsIdle());
    EXPECT_TRUE(search->HasResults());
    EXPECT_EQ((Strings{"Animals", "Black cat", "Cat"}), Results());
    EXPECT_EQ("cat", str(search->GetQuery()));

    ASSERT_EQ(S_OK, search->Start(L"flwer"));
    ASSERT_TRUE(events.WaitFor(7, 2));
    search->Join();
    EXPECT_FALSE(search->HasResults());
    ASSERT_EQ(1u, search->GetSuggestions().GetCount());
    EXPECT_EQ("flower", str(search->GetSuggestions()[0]));

    // Separators only: the worker runs and finds nothing.
    ASSERT_EQ(S_OK, search->Start(L" \t "));
    ASSERT_TRUE(events.WaitFor(7, 3));
    search->Join();
    EXPECT_FALSE(search->HasResults());
    EXPECT_EQ(0u, search->GetSuggestions().GetCount());

    // The empty query clears without a search.
    EXPECT_EQ(E_FAIL, search->Start(L""));
    EXPECT_EQ(0u, search->GetSuggestions().GetCount());
}

// The refused Start leaves the first query in place. After Cancel the search still sends event 7
// but publishes neither results nor suggestions.
TEST_F(GallerySearchObjectTest, StartWhileRunningFailsAndCancelStopsTheSearch)
{
    Gate held;
    gate = &held;
    ASSERT_EQ(S_OK, search->Start(L"cat"));
    held.WaitEntered();
    EXPECT_FALSE(search->IsIdle());
    EXPECT_EQ(E_FAIL, search->Start(L"flower"));
    EXPECT_EQ("cat", str(search->GetQuery()));
    search->Cancel();
    held.Open();
    ASSERT_TRUE(events.WaitFor(7));
    search->Join();
    EXPECT_FALSE(search->HasResults());
    EXPECT_EQ(0u, search->GetSuggestions().GetCount());
    // The next search runs normally.
    gate = nullptr;
    ASSERT_EQ(S_OK, search->Start(L"black"));
    ASSERT_TRUE(events.WaitFor(7, 2));
    search->Join();
    EXPECT_EQ((Strings{"Animals", "Black cat"}), Results());
}

// Release cancels and joins the worker, which is parked in Enter. Open must therefore come from
// another thread, or the join would never return.
TEST_F(GallerySearchObjectTest, ReleaseWhileRunningCancelsAndJoins)
{
    Gate held;
    gate = &held;
    ASSERT_EQ(S_OK, search->Start(L"cat"));
    held.WaitEntered();
    std::thread opener([&] { held.Open(); });
    CGallerySearchResults::Release(&search);
    opener.join();
    EXPECT_EQ(nullptr, search);
    EXPECT_TRUE(events.WaitFor(7));
}

// The 3000 items make each search long. The sleep grows by 50 microseconds per round, so Cancel, a
// second Start and Release land at different stages.
TEST_F(GallerySearchObjectTest, CancelAndTeardownRaceARunningSearch)
{
    CGalleryActivity* big = tree.AddCategory(nullptr, L"Big");
    for (int i = 0; i < 3000; ++i)
        tree.AddItem(big, {{L"en", L"some long title words"}}, {{L"en", L"keyword"}});
    for (int round = 0; round < 30; ++round)
    {
        CGallerySearchResults* racing = nullptr;
        ASSERT_EQ(S_OK, CGallerySearchResults::Create(&racing));
        racing->SetRootSource([big](CAtlArray<CGalleryActivity*>& roots) { roots.Add(big); });
        ASSERT_EQ(S_OK, racing->Start(L"zzzz qqqq"));
        std::this_thread::sleep_for(std::chrono::microseconds(round * 50));
        if (round % 3 == 0)
            racing->Cancel();
        if (round % 3 == 1)
        {
            // Refused while running, a new search once the first has ended.
            const HRESULT hr = racing->Start(L"other");
            // Either answer is accepted because timing alone decides whether the first search had
            // ended.
            EXPECT_TRUE(hr == E_FAIL || hr == S_OK);
        }
        // Readers take the gallery lock, as the gallery does.
        {
            CGalleryLockGuard lock;
            (void)racing->HasResults();
            (void)racing->GetSuggestions().GetCount();
        }
        CGallerySearchResults::Release(&racing);
    }
}

// With no root source set, the search uses the content nodes given to the gallery. That yields the
// category and both cat items, three in all, and the nodes are reset afterwards.
TEST_F(GallerySearchObjectTest, TheGallerysCollectionsAreSearchedByDefault)
{
    CGallerySearchResults* plain = nullptr;
    ASSERT_EQ(S_OK, CGallerySearchResults::Create(&plain));
    CGallery::SetMyContentNodes(tree.manifest(), nullptr, nullptr);
    ASSERT_EQ(S_OK, plain->Start(L"cat"));
    ASSERT_TRUE(events.WaitFor(7));
    plain->Join();
    EXPECT_EQ(3u, plain->GetResults().GetCount());
    CGallery::SetMyContentNodes(nullptr, nullptr, nullptr);
    CGallerySearchResults::Release(&plain);
}

} // namespace
