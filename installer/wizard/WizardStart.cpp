#include "installer/wizard/WizardStart.h"

#include "installer/core/ApplicationFactory.h"
#include "installer/core/Output.h"
#include "installer/core/Startup.h"
#include "drawing/MarkupLayoutCheck.h"
#include "gallery/view/GalleryServicesRegistration.h"
#include "installer/wizard/About.h"
#include "installer/wizard/WaitForCDDlg.h"
#include "installer/wizard/WizardResources.h"
#include "installer/wizard/WizardWindows.h"
#include "platform/app/NoDisplayNotice.h"
#include "platform/core/TerminalText.h"
#include "platform/files/Language.h"
#include "platform/ui/PlatformUi.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QStyleFactory>

namespace quorvane
{

const char kNoDisplaySentence[] = QT_TRANSLATE_NOOP(
    "QObject",
    "Quorvane: no display to show the installer on; run a console action instead (Quorvane -h lists them)");

namespace
{
void ShowCriticalBox(const QString& caption, const QString& text)
{
    // Messages may carry names and paths from a collection: shown as written.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, nullptr);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool AskQuestion(const QString& caption, const QString& text, QMessageBox::StandardButtons buttons,
                 QMessageBox::StandardButton yes)
{
    QMessageBox box(QMessageBox::Question, caption, text, buttons, nullptr,
                    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == yes;
}

// The licence of a gallery that is not registered yet, for consent; a
// gallery without a readable licence has nothing to accept.
bool AcceptLicence(std::shared_ptr<CConfiguration> configuration)
{
    About about(configuration, nullptr);
    return !about.HasLicense() || about.ShowLicense() != 0;
}

int WaitForMedium(std::shared_ptr<CConfiguration> configuration, const CAtlString& folder, CAtlString& found)
{
    WaitForCDDlg dialog(configuration, CVeltraDirectoryPath(folder), nullptr);
    const int result = dialog.Run();
    if (result != 0)
        found = dialog.GetFoundPath().GetString();
    return result;
}

} // namespace

WizardUi WizardWindows()
{
    WizardUi ui;
    ui.acceptLicence = AcceptLicence;
    ui.waitForMedium = WaitForMedium;
    ui.askOkCancel = [](const QString& caption, const QString& text)
    { return AskQuestion(caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok); };
    ui.askYesNo = [](const QString& caption, const QString& text)
    { return AskQuestion(caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes); };
    ui.showCritical = ShowCriticalBox;
    FillWizardWindows(ui); // main window, gallery and folder choosers, progress
    return ui;
}

namespace
{
// Style (Fusion, the successor of "plastique"), style sheet and icon.
void ApplyWizardLook(CApplicationFactory& factory)
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    factory.ApplyStyleSheet();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/quorvane.png")));
}
} // namespace

int RunWizard(int argc, char** argv)
{
    InstallTerminalMessageHandler();
    CheckedDisplay display = RequireDisplayInLanguage(
        argc, argv, kNoDisplaySentence,
        [] { LoadTranslation(QStringLiteral("Quorvane"), QCoreApplication::applicationDirPath(), true); });
    if (!display)
        return 1;
    RegisterWizardResources();
    CApplicationFactory factory;
    int result = 0;
    {
        QApplication application(argc, argv);
        display.Close(); // the application has its own connection now
        QApplication::setQuitOnLastWindowClosed(false);
        InstallPlatformUi();
        // The collection's texts are laid out first by the markup child: its
        // start overlaps reading the collection and building the first window.
        CMarkupLayoutCheck::OfThisRun().StartEarly();
        Output::SetMessageBoxHook(ShowCriticalBox);
        factory.SetStyleSheetSink(
            [](const QString& text)
            {
                if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
                    app->setStyleSheet(text);
            });
        InstallerFrontEnd frontEnd;
        frontEnd.applyLook = ApplyWizardLook;
        frontEnd.startGallery = RegisterGalleryServices;
        frontEnd.wizard = WizardWindows();
        result = RunInstaller(factory, application, argc, argv, frontEnd);
        Output::SetMessageBoxHook(nullptr);
        factory.SetStyleSheetSink(nullptr);
    }
    return result;
}

} // namespace quorvane
