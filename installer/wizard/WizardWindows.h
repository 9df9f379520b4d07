// The wizard's windows behind the workflow's functions (WizardUi.h): the
// main window with its reading dialog, the gallery chooser, the folder
// chooser and the progress dialog of a removal. The wizard start fills the
// rest (waiting dialog, licence, question boxes).
#pragma once

#include "installer/core/WizardUi.h"

namespace quorvane
{

// Sets createMainWindow, chooseGallery, chooseFolder and createProgress;
// the other members are left as they are.
void FillWizardWindows(WizardUi& ui);

} // namespace quorvane
