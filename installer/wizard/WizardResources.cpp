#include "installer/wizard/WizardResources.h"

#include <QtGlobal>

// Resources of a static library are registered by name, outside any namespace.
static void InitWizardResources()
{
    Q_INIT_RESOURCE(wizard);
}

namespace quorvane
{

void RegisterWizardResources()
{
    static const bool registered = (InitWizardResources(), true);
    (void)registered;
}

} // namespace quorvane
