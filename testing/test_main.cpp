// Main of the plain test programs: the whole process runs in a sandbox, so a
// test that forgets its own fixture still never touches the real home or /etc.
#include "testing/Sandbox.h"

#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    vxtest::Sandbox processSandbox;
    return RUN_ALL_TESTS();
}
