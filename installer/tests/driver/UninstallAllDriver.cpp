// Removes every registered gallery as "-uninstallall" does, with the question
// answered Yes and no windows, in the environment it is given; the action's
// exit code. The kill test of the removal runs it and kills it.
#include "gallery/install/GalleryInstallRegistration.h"
#include "installer/core/Configuration.h"
#include "installer/core/Output.h"
#include "installer/core/WorkFlow.h"
#include "platform/app/AppEnvironment.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    CApplicationEnvironment::Instance();
    quorvane::Output::InitializeStringTable();
    RegisterGalleryInstallServices();
    quorvane::WizardUi ui;
    ui.askYesNo = [](const QString&, const QString&) { return true; };
    quorvane::CWorkFlow flow;
    flow.SetWizardUi(ui);
    return flow.UninstallAll(quorvane::CCmdLineContext(), std::make_shared<quorvane::CConfiguration>());
}
