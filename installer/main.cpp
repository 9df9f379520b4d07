// Quorvane, the gallery installer. A dry run of the command-line parser
// decides the front-end: interactive actions run in the wizard's graphical
// application, everything else (help, parameter errors, console actions) in
// a core application that needs no display.
#include "installer/console/ConsoleStart.h"
#include "installer/core/ApplicationFactory.h"
#include "installer/core/Startup.h"
#include "installer/wizard/WizardStart.h"

#include "gallery/services/GalleryServicesRegistration.h"

int main(int argc, char** argv)
{
    quorvane::GalleryLifetime gallery;
    gallery.initialize = []() { RegisterGalleryServices(); };
    quorvane::SetGalleryLifetime(gallery);
    if (quorvane::CApplicationFactory::IsInteractiveCommandLine(argc, argv))
        return quorvane::RunWizard(argc, argv);
    return quorvane::RunConsole(argc, argv);
}
