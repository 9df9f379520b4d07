// The wizard's Qt resources (wizard.qrc: window icon, placeholder picture,
// chooser icons). A static library's resources are registered explicitly:
// every user of an image calls this first; later calls do nothing.
#pragma once

namespace quorvane
{

void RegisterWizardResources();

} // namespace quorvane
