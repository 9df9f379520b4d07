/*
 * Tests the record types: the default record of an unknown board, point counts that are capped and
 * never negative, the name field with its 32-character limit, the orientation-data constructors
 * and GetAll, and edge-orientation sets as owning copies versus views.
 */
#include "didir/records/VXDidirRecord.h"
#include "didir/records/VXEdgeOrientPoints.h"
#include "didir/records/VXOrientData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <vector>

TEST(DidirRecord, DefaultRecordOfAnUnknownBoard)
{
    // Apart from the id, model, state and projected mode, everything must be zero, including the
    // last point and the flags.
    const CVXDidirRecord r = CVXDidirRecord::MakeDefault(9);
    EXPECT_EQ(r.DidirId, 9);
    EXPECT_EQ(r.ControllerModel, 133);
    EXPECT_EQ(r.StateCode, 4);
    EXPECT_TRUE(r.ProjectedMode);
    EXPECT_EQ(r.ChangeMask, 0);
    EXPECT_EQ(r.GetNameLength(), 0u);
    EXPECT_EQ(r.Points[79].Values[3], 0);
    EXPECT_FALSE(r.Flag18);
}

TEST(DidirRecord, PointCountIsCappedAndNeverNegative)
{
    // Two negative counts multiply to a positive count (-2 x -3 = 6), and products too large for
    // 32 bits are still capped to 80.
    struct Case
    {
        int32_t columns, rows;
        int expected;
    } cases[] = {{9, 10, 80}, {3, 2, 6},          {0, 5, 0},          {-2, 3, 0},
                 {-2, -3, 6}, {65536, 65536, 80}, {INT32_MIN, -1, 80}};
    for (const Case& c : cases)
    {
        CVXDidirRecord r;
        r.GridColumns = c.columns;
        r.GridRows = c.rows;
        EXPECT_EQ(r.GetPointCount(), c.expected) << c.columns << " x " << c.rows;
    }
}

TEST(DidirRecord, NameKeepsThirtyTwoCharactersWithoutTerminator)
{
    CVXDidirRecord r;
    // 40 characters are stored as 32 with no terminator; reading into 64 characters gives all 32,
    // and capacity 4 gives 3 plus a terminator.
    const std::wstring longName(40, L'x');
    r.SetName(longName.c_str());
    EXPECT_EQ(r.GetNameLength(), 32u);
    wchar_t buffer[64];
    r.GetName(buffer, 64);
    EXPECT_EQ(std::wstring(buffer), std::wstring(32, L'x'));
    r.GetName(buffer, 4);
    EXPECT_STREQ(buffer, L"xxx");
    r.SetName(L"Board");
    EXPECT_EQ(r.GetNameLength(), 5u);
    EXPECT_EQ(r.Name[5], 0);
    EXPECT_EQ(r.Name[31], 0); // the rest of the old name is cleared
    r.SetName(nullptr);
    EXPECT_EQ(r.GetNameLength(), 0u);
}

TEST(OrientData, ConstructorsAndFieldCopies)
{
    const CVXOrientData a(3, 8);
    EXPECT_EQ(a.Values[0], 3);
    EXPECT_EQ(a.Values[5], 8);
    EXPECT_EQ(a.Values[2], 0);
    EXPECT_EQ(a.CountA, 0);

    std::vector<VXOrientPoint> points(100);
    for (int i = 0; i < 100; ++i)
        points[size_t(i)] = VXOrientPoint{{i, i + 1, i + 2, i + 3}};
    const int v[6] = {1, 2, 3, 4, 5, 6};
    const int countA = 10, countB = 10; // 100 asked, 80 held
    const CVXOrientData b(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], L"name", &countA, &countB, points.data());
    EXPECT_EQ(b.GetPointCount(), 80);
    // The 80th copied point is source point 79.
    EXPECT_EQ(b.Points[79].Values[0], 79);

    const int two = 2, three = 3;
    const CVXOrientData c(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], L"n", &two, &three, points.data());
    EXPECT_EQ(c.Points[5].Values[0], 5);
    EXPECT_EQ(c.Points[6].Values[0], 0); // only 2 x 3 points copied

    CVXOrientData copy(0, 0);
    copy = b;
    // Self-assignment of this plain value must leave the data unchanged.
    copy = *&copy;
    int out[6];
    wchar_t name[32];
    int oa = 0, ob = 0;
    std::vector<VXOrientPoint> outPoints(80);
    copy.GetAll(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], name, &oa, &ob, outPoints.data());
    EXPECT_EQ(out[5], 6);
    EXPECT_EQ(std::wstring(name), L"name");
    EXPECT_EQ(oa, 10);
    // Point 79 holds 79 + 3 = 82 in its last value.
    EXPECT_EQ(outPoints[79].Values[3], 82);

    // A null destination stores nothing.
    out[0] = -1;
    // Only countB is null here, yet out[0] must stay -1, because GetAll checks every destination
    // before it writes any.
    copy.GetAll(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], name, &oa, nullptr, outPoints.data());
    EXPECT_EQ(out[0], -1);
}

// Grid 0 is 2 x 3 and grid 3 is 1 x 1; grids 1 and 2 stay empty. The set is returned by value, and
// the result owns its grids whether it is copied or elided.
static CVXEdgeOrientPoints MakeSet()
{
    CVXEdgeOrientPoints set;
    set.AllocateGrid(0, 2, 3);
    set.Grids[0].Rows[1][2] = 7.5f;
    set.AllocateGrid(3, 1, 1);
    set.Grids[3].Rows[0][0] = -1.0f;
    set.Values[2] = 4.0f;
    return set;
}

TEST(EdgeOrientPoints, DeepCopiesViewsAndFree)
{
    CVXEdgeOrientPoints set = MakeSet();
    EXPECT_TRUE(set.OwnsData);

    CVXEdgeOrientPoints copy;
    copy.Assign(&set);
    ASSERT_TRUE(copy.OwnsData);
    // Different row arrays show the copy is deep.
    EXPECT_NE(copy.Grids[0].Rows, set.Grids[0].Rows);
    EXPECT_EQ(copy.Grids[0].Rows[1][2], 7.5f);
    EXPECT_EQ(copy.Grids[3].Rows[0][0], -1.0f);
    EXPECT_EQ(copy.Values[2], 4.0f);
    copy.Assign(nullptr); // nothing
    copy.Assign(&copy);   // nothing
    EXPECT_EQ(copy.Grids[0].Rows[1][2], 7.5f);

    {
        CVXEdgeOrientPoints view;
        view.SetView(set);
        EXPECT_FALSE(view.OwnsData);
        EXPECT_EQ(view.Grids[0].Rows, set.Grids[0].Rows);
    } // destroying the view frees nothing
    EXPECT_EQ(set.Grids[0].Rows[1][2], 7.5f);

    set.Free();
    EXPECT_EQ(set.Grids[0].Rows, nullptr);
    EXPECT_EQ(set.Grids[0].RowCount, 0);
    EXPECT_FALSE(set.OwnsData);
}

TEST(EdgeOrientPoints, NegativeCountsCopyAsEmpty)
{
    CVXEdgeOrientPoints source;
    // The source has RowCount -4 and null rows; the copy clamps the count to 0 and allocates
    // nothing.
    source.Grids[1] = VXFloatGrid{nullptr, -4, 3};
    CVXEdgeOrientPoints copy(source);
    EXPECT_EQ(copy.Grids[1].RowCount, 0);
    EXPECT_EQ(copy.Grids[1].Rows, nullptr);
}
