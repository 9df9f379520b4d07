// Main of the test programs that need a QApplication: sandboxed process,
// offscreen platform unless a test run sets another (the x11 label), numbers
// in the C locale as every program of the suite does.
#include "testing/Sandbox.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    vxtest::Sandbox processSandbox;
    if (getenv("DISPLAY") && getenv("VX_TEST_USE_X11"))
        processSandbox.unsetEnv("QT_QPA_PLATFORM");
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
