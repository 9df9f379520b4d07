// Version order: numeric parts by value, other parts by code, missing parts 0.
#include "platform/core/VersionCompare.h"

#include <gtest/gtest.h>

namespace
{

int Sign(int v)
{
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

TEST(VersionCompare, Table)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        int order;
    } cases[] = {
        {L"10.0", L"9.0", 1},
        {L"2.0", L"10.0", -1},
        {L"1.0", L"1.0", 0},
        {L"1", L"1.0.0", 0},
        {L"1.0.1", L"1", 1},
        {L"", L"0", 0},
        {nullptr, L"", 0},
        {nullptr, L"0.1", -1},
        {L"01.2", L"1.02", 0},
        {L"1.10", L"1.9", 1},
        // Past every integer type: still compared digit by digit.
        {L"1.99999999999999999999999", L"1.100000000000000000000000", -1},
        {L"1.0b", L"1.0a", 1},
        {L"1.0b", L"1.0", 1},
        {L"1.a", L"1.1", 1},
        {L"1.", L"1.0", 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Sign(CompareVersionTexts(c.a, c.b)), c.order) << (c.a ? c.a : L"(null)") << " " << c.b;
        EXPECT_EQ(Sign(CompareVersionTexts(c.b, c.a)), -c.order) << c.b;
    }
}

} // namespace
