/*
 * Exports the console module's C entry point, which runs the console path with the full gallery
 * services rather than the installation-only ones.
 */
#include "installer/console/ConsoleModule.h"

#include "installer/console/ConsoleStart.h"
#include "gallery/services/GalleryServicesRegistration.h"

extern "C" __attribute__((visibility("default"))) int QuorvaneRunConsole(int argc, char** argv)
{
    quorvane::InstallerFrontEnd frontEnd;
    frontEnd.startGallery = RegisterGalleryServices;
    return quorvane::RunConsole(argc, argv, frontEnd);
}
