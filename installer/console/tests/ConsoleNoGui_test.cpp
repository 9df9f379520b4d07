// A program made of the console path's libraries alone (installer_core,
// installer_console, gallery_install): the dynamic loader lists no Qt Gui or
// Widgets library for it, and the console front-end starts only the gallery's
// installation services.
#include "gallery/install/GalleryInstallRegistration.h"
#include "gallery/model/GalleryServicesFactory.h"
#include "installer/console/ConsoleStart.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

// What the dynamic loader lists for this program (LD_TRACE_LOADED_OBJECTS,
// as ldd does; the program itself does not run).
std::string LoadedObjects(const std::string& scratch)
{
    const std::string out = scratch + "/loaded";
    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
        if (!freopen(out.c_str(), "w", stdout))
            _exit(127);
        execl("/proc/self/exe", "console-nogui", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return vxtest::readFile(out).value_or(std::string());
}

TEST(ConsolePathLibraries, LoadNoQtGuiOrWidgets)
{
    vxtest::TempDir scratch{"console-nogui"};
    const std::string loaded = LoadedObjects(scratch.path());
    ASSERT_NE(loaded.find("libQt6Core.so"), std::string::npos) << loaded;
    for (const char* library : {"libQt6Gui.so", "libQt6Widgets.so", "libQt6OpenGL", "libQt6PrintSupport"})
        EXPECT_EQ(loaded.find(library), std::string::npos) << library << " in\n" << loaded;
}

TEST(ConsolePathLibraries, ConsoleFrontEndStartsTheInstallationServices)
{
    const quorvane::InstallerFrontEnd frontEnd = quorvane::ConsoleFrontEnd();
    EXPECT_FALSE(frontEnd.applyLook);
    ASSERT_TRUE(frontEnd.startGallery);
    GallerySetServicesFactory(nullptr);
    frontEnd.startGallery();
    EXPECT_NE(dynamic_cast<CGalleryInstallServicesFactory*>(GalleryGetServicesFactory()), nullptr);
    GallerySetServicesFactory(nullptr);
}

} // namespace
