#include "installer/core/Startup.h"

#include "installer/core/ApplicationFactory.h"
#include "installer/core/Output.h"
#include "installer/core/WorkFlow.h"
#include "platform/app/AppEnvironment.h"
#include "platform/files/FilePath.h"
#include "platform/files/Language.h"
#include "platform/services/RunAsRoot.h"
#include "platform/services/SingleInstance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <clocale>
#include <sys/stat.h>

namespace quorvane
{

int RunInstaller(CApplicationFactory& factory, QCoreApplication& application, int argc, char** argv,
                 const InstallerFrontEnd& frontEnd)
{
    std::setlocale(LC_NUMERIC, "C");
    // What the installer creates (gallery content, manifests, records, their
    // folders) is 0644 and 0755 whatever the caller's umask: a root run
    // under umask 000 must leave nothing that every user can write, and one
    // under 077 nothing that the users of the gallery cannot read.
    umask(022);
    // The Qt names and the registry's default store of the lesson program.
    CApplicationEnvironment::Instance();

    factory.ParseCommandLine(argc, argv);
    factory.SetApplicationPath(QCoreApplication::applicationFilePath());
    // Returns at once when nothing is pending.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers,
                                    500);

    // The user's language (and Qt's texts in it) before anything is shown,
    // the password question of the relaunch included.
    LoadTranslation(QStringLiteral("Quorvane"), QCoreApplication::applicationDirPath(), true);
    factory.InstallTranslator(&application);
    Output::InitializeStringTable();

    // A run that already has the super-user's rights does not relaunch.
    if (factory.NeedsAuthorization() && !IsRunningAsRoot())
    {
        const int code = factory.RunAuthorized();
        if (code == kRunAsRootNoTool)
        {
            // A user who started the wizard from a menu sees why nothing
            // comes: the front-end's box (where it has one), and the line
            // on standard error.
            Output::Display(
                QCoreApplication::translate("QObject", "Administrator rights are needed, but none of "
                                                       "kdesu, gksudo and sudo was found."),
                "Quorvane: administrator rights are needed, but none of kdesu, gksudo and sudo was found",
                true);
            return 1;
        }
        return code;
    }

    if (factory.m_interactive && frontEnd.applyLook)
        frontEnd.applyLook(factory);

    // Keyed on the program file in UTF-8, so non-Latin paths key correctly.
    const CAtlStringA lockPath = CAtlStringToUTF8(CAtlString(QCoreApplication::applicationFilePath()));
    CSingleInstanceSemaphore lock(lockPath, kInstanceLockId);
    if (!lock.m_bHeld)
    {
        Output::ShowMessage(kMsgAnotherInstance, false);
        return 1;
    }

    if (frontEnd.startGallery)
        frontEnd.startGallery();
    factory.SetWizardUi(frontEnd.wizard);
    QTimer::singleShot(0, &application, [&factory]() { QCoreApplication::exit(factory.Run()); });
    return QCoreApplication::exec();
}

} // namespace quorvane
