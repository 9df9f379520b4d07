// Growable array: growth rule, counts, insertion, removal, value elements.
#include "platform/core/AtlArray.h"
#include "platform/core/AtlString.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

TEST(AtlArray, GrowthRule)
{
    CAtlArray<int*> a;
    EXPECT_EQ(a.GetCount(), 0u);
    EXPECT_EQ(a.GetAllocCount(), 0u);
    EXPECT_EQ(a.GetData(), nullptr);
    // Each Add grows the block by a step: one slot on the first Add, then 1 to 5, 800 to 900 and
    // 8192 to 9216. Every case here fits one eighth of the count with a floor of 4; for example
    // 800 / 8 = 100 gives 900.
    ASSERT_TRUE(a.Add(nullptr));
    EXPECT_EQ(a.GetAllocCount(), 1u);
    ASSERT_TRUE(a.Add(nullptr));
    EXPECT_EQ(a.GetAllocCount(), 5u);

    CAtlArray<int> big;
    ASSERT_TRUE(big.SetCount(8192));
    ASSERT_TRUE(big.Add(1));
    EXPECT_EQ(big.GetAllocCount(), 8192u + 1024u);
    CAtlArray<int> mid;
    ASSERT_TRUE(mid.SetCount(800));
    ASSERT_TRUE(mid.Add(1));
    EXPECT_EQ(mid.GetAllocCount(), 900u);

    CAtlArray<int> stepped;
    // The second argument sets the grow step, so the first Add allocates 16 slots instead of 1.
    ASSERT_TRUE(stepped.SetCount(0, 16));
    ASSERT_TRUE(stepped.Add(3));
    EXPECT_EQ(stepped.GetAllocCount(), 16u);
}

TEST(AtlArray, SetCountZeroFreesAndArrayIsReusable)
{
    CAtlArray<CAtlString> a;
    ASSERT_TRUE(a.SetCount(3));
    // SetCount default-constructs the new elements, so each one starts as an empty string.
    EXPECT_TRUE(a[2].IsEmpty());
    a[1] = L"x";
    // A grow step of -1 with count 0 frees the block entirely; the array must still accept Add
    // afterwards.
    ASSERT_TRUE(a.SetCount(0, -1));
    EXPECT_EQ(a.GetData(), nullptr);
    EXPECT_EQ(a.GetAllocCount(), 0u);
    ASSERT_TRUE(a.Add(CAtlString(L"again")));
    EXPECT_EQ(a[0], L"again");
}

TEST(AtlArray, InsertAndRemove)
{
    CAtlArray<int*> p;
    int x = 0;
    // Inserting past the end pads the gap with default elements. Two copies at index 2 of an empty
    // array give four slots, the first two null.
    ASSERT_TRUE(p.InsertAt(2, &x, 2));
    ASSERT_EQ(p.GetCount(), 4u);
    EXPECT_EQ(p[0], nullptr);
    EXPECT_EQ(p[1], nullptr);
    EXPECT_EQ(p[2], &x);
    EXPECT_EQ(p[3], &x);

    CAtlArray<CAtlString> s;
    for (const wchar_t* t : {L"a", L"b", L"c", L"d"})
        s.Add(CAtlString(t));
    // The inserted value is a reference into the array itself, so it has to survive any regrowth;
    // the expected "adbcd" shows the 'd' arrived intact.
    ASSERT_TRUE(s.InsertAt(1, s[3]));
    CAtlString joined;
    for (const CAtlString& e : s)
        joined += e;
    EXPECT_EQ(joined, L"adbcd");
    // Removing two elements from index 1 drops the inserted "d" and the "b".
    s.RemoveAt(1, 2);
    joined.Empty();
    for (const CAtlString& e : s)
        joined += e;
    EXPECT_EQ(joined, L"acd");
    // Removing two elements from index 2 of a three-element array runs past the end and throws;
    // indexing past the end throws too.
    EXPECT_THROW(s.RemoveAt(2, 2), std::out_of_range);
    EXPECT_THROW(s[3], std::exception);

    CAtlArray<CAtlString> copy;
    ASSERT_TRUE(copy.Copy(s));
    EXPECT_EQ(copy.GetCount(), 3u);
    // Copy shares each string's block instead of duplicating the text.
    EXPECT_EQ(copy[2].GetData(), s[2].GetData());
    // Append returns the index where the appended elements start, which is the old count of 3.
    EXPECT_EQ(copy.Append(s), 3u);
    EXPECT_EQ(copy.GetCount(), 6u);
}

TEST(AtlArray, ValueElementsAreReleased)
{
    auto item = std::make_shared<std::string>("x");
    {
        CAtlArray<std::shared_ptr<std::string>> a;
        for (int i = 0; i < 40; ++i)
            a.Add(item);
        // Forty stored copies plus the local owner make 41.
        EXPECT_EQ(item.use_count(), 41);
        a.RemoveAt(0, 10);
        EXPECT_EQ(item.use_count(), 31);
        a.FreeExtra();
        // FreeExtra shrinks the allocation to the 30 remaining elements.
        EXPECT_EQ(a.GetAllocCount(), 30u);
    }
    // Leaving the scope destroys the remaining elements, so only the local owner is left.
    EXPECT_EQ(item.use_count(), 1);

    // Each regrowth must move std::string elements through their constructors; the 100 adds force
    // several moves, and values at both ends are checked.
    CAtlArray<std::string> strings; // not trivially relocatable
    for (int i = 0; i < 100; ++i)
        strings.Add(std::to_string(i));
    EXPECT_EQ(strings[99], "99");
    EXPECT_EQ(strings[7], "7");
}

} // namespace
