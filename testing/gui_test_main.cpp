// Main of the test programs that need an application object: sandboxed
// process, offscreen platform unless a test run sets another (the x11 label),
// numbers in the C locale as every program of the suite does. Built twice:
// with a QApplication (GUI tests) and, with VX_TEST_CORE_APPLICATION, with a
// QCoreApplication for the tests of libraries that stay free of Qt Gui.
#include "testing/Sandbox.h"

#ifdef VX_TEST_CORE_APPLICATION
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#else
#include <QApplication>
using TestApplication = QApplication;
#endif
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    vxtest::Sandbox processSandbox;
    if (getenv("DISPLAY") && getenv("VX_TEST_USE_X11"))
        processSandbox.unsetEnv("QT_QPA_PLATFORM");
    TestApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
