// System colours from the palette.
#include "platform/ui/SystemColors.h"

#include <gtest/gtest.h>

namespace
{

TEST(SystemColors, UnknownIndexIsBlack)
{
    EXPECT_EQ(0u, GetSysColor(3));
}

} // namespace
