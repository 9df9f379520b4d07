// Linked list and hash map.
#include "platform/core/AtlColl.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

TEST(AtlList, AddFindRemove)
{
    CAtlList<int*> list;
    std::vector<int> values(25);
    for (int& v : values)
        list.AddTail(&v);
    EXPECT_EQ(list.GetCount(), 25u);
    EXPECT_EQ(list.GetHead(), &values[0]);
    EXPECT_EQ(list.GetTail(), &values[24]);

    // Find returns a POSITION, or null when the value is absent.
    POSITION pos = list.Find(&values[7]);
    ASSERT_NE(pos, nullptr);
    EXPECT_EQ(list.GetAt(pos), &values[7]);
    list.RemoveAt(pos);
    EXPECT_EQ(list.Find(&values[7]), nullptr);
    EXPECT_EQ(list.GetCount(), 24u);

    int visited = 0;
    // GetNext returns the element at p and advances p; p becomes null after the tail, which ends
    // the loop.
    for (POSITION p = list.GetHeadPosition(); p;)
    {
        int* v = list.GetNext(p);
        EXPECT_NE(v, &values[7]);
        ++visited;
    }
    EXPECT_EQ(visited, 24);
    EXPECT_EQ(list.RemoveHead(), &values[0]);
    EXPECT_EQ(list.RemoveTail(), &values[24]);
    list.AddHead(&values[24]);
    EXPECT_EQ(list.GetHead(), &values[24]);
    // By now the list reads 24, 1, 2, …: the head 0 and the tail 24 were removed, then 24 was
    // added back at the head, so index 1 is values[1].
    EXPECT_EQ(list.GetAt(list.FindIndex(1)), &values[1]);
    // An index past the count returns null.
    EXPECT_EQ(list.FindIndex(100), nullptr);

    // After RemoveAll the list is empty and must still accept new elements.
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(&values[3]);
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST(AtlList, ValueElementsAreDestroyed)
{
    auto item = std::make_shared<int>(1);
    {
        CAtlList<std::shared_ptr<int>> list;
        for (int i = 0; i < 15; ++i)
            list.AddTail(item);
        // Fifteen stored copies plus the local owner made 16; removing the tail node releases one.
        list.RemoveAt(list.GetTailPosition());
        EXPECT_EQ(item.use_count(), 15);
    }
    // The list destructor releases every remaining element.
    EXPECT_EQ(item.use_count(), 1);

    CAtlList<CAtlString> strings;
    strings.AddTail(CAtlString(L"a"));
    strings.AddTail(CAtlString(L"b"));
    // Find compares by value, so a separately built string with the same text is found.
    EXPECT_NE(strings.Find(CAtlString(L"b")), nullptr);
    EXPECT_EQ(strings.Find(CAtlString(L"c")), nullptr);
}

TEST(AtlMap, StringMapSetLookupIterate)
{
    CAtlMap<CAtlString, CAtlString> map(17, 0.75f, 0.25f, 2.25f, 10);
    map.SetAt(L"en", L"1.0");
    map.SetAt(L"de", L"1.1");
    // SetAt on an existing key replaces its value, so the count stays at 2.
    map.SetAt(L"en", L"2.0");
    EXPECT_EQ(map.GetCount(), 2u);
    CAtlString value;
    ASSERT_TRUE(map.Lookup(L"en", value));
    EXPECT_EQ(value, L"2.0");
    // A miss makes the bool form return false and the pointer form return null; a hit in the
    // pointer form returns the pair, with the value in m_value.
    EXPECT_FALSE(map.Lookup(L"fr", value));
    EXPECT_EQ(map.Lookup(CAtlString(L"fr")), nullptr);
    ASSERT_NE(map.Lookup(CAtlString(L"de")), nullptr);
    EXPECT_EQ(map.Lookup(CAtlString(L"de"))->m_value, L"1.1");

    // Iteration order is not fixed, so the pairs are compared as a set.
    std::set<std::wstring> seen;
    for (POSITION pos = map.GetStartPosition(); pos;)
    {
        CAtlString key, val;
        map.GetNextAssoc(pos, key, val);
        seen.insert(std::wstring(key) + L"=" + std::wstring(val));
    }
    EXPECT_EQ(seen, (std::set<std::wstring>{L"de=1.1", L"en=2.0"}));

    // The copy is independent: removing a key from the original leaves the copy at 2 entries.
    CAtlMap<CAtlString, CAtlString> copy(map);
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_TRUE(map.RemoveKey(L"de"));
    // Removing a key a second time returns false.
    EXPECT_FALSE(map.RemoveKey(L"de"));
    EXPECT_EQ(copy.GetCount(), 2u);
    map.RemoveAll();
    EXPECT_TRUE(map.IsEmpty());
    EXPECT_EQ(map.GetStartPosition(), nullptr);
    // operator[] inserts a missing key with a default value and returns an assignable reference.
    map[L"x"] = L"y";
    EXPECT_EQ(map[L"x"], L"y");
}

TEST(AtlMap, PointerKeysAndGrowth)
{
    CAtlMap<const int*, UINT> map(17, 0.75f, 0.25f, 2.25f, 10);
    // Called on the empty map, InitHashTable sets the bin count exactly.
    map.InitHashTable(257);
    EXPECT_EQ(map.GetHashTableSize(), 257u);
    std::vector<int> nodes(2000);
    for (size_t i = 0; i < nodes.size(); ++i)
        map[&nodes[i]] = static_cast<UINT>(i);
    EXPECT_EQ(map.GetCount(), nodes.size());
    // 2000 entries in 257 bins is about 7.8 per bin, so the table must have been rehashed into a
    // larger one.
    EXPECT_GT(map.GetHashTableSize(), 257u); // grew past the high threshold
    // Every 97th key is sampled to confirm that lookups still work after the rehash.
    for (size_t i = 0; i < nodes.size(); i += 97)
    {
        auto* pair = map.Lookup(&nodes[i]);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->m_value, i);
    }
    size_t count = 0;
    // GetNext advances pos, and the count confirms each entry is visited exactly once.
    for (POSITION pos = map.GetStartPosition(); pos; map.GetNext(pos))
        ++count;
    EXPECT_EQ(count, nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_TRUE(map.RemoveKey(&nodes[i]));
    EXPECT_TRUE(map.IsEmpty());
}

} // namespace
