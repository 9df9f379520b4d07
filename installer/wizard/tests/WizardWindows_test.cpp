// The wizard's windows as the workflow reaches them: FillWizardWindows sets
// its four functions and leaves the others alone; the main window, the
// gallery chooser, the folder chooser and the progress dialog answer
// through them.
#include "installer/core/InstallationController.h"
#include "installer/core/ProxyHandler.h"
#include "installer/wizard/GalleryChooser.h"
#include "installer/wizard/MainWindow.h"
#include "installer/wizard/ProgressDlg.h"
#include "installer/wizard/WizardWindows.h"
#include "installer/wizard/tests/DialogTestSupport.h"
#include "testing/ModalScript.h"

#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

using namespace quorvane;
using dialogtest::W;

// FillWizardWindows must set the main window, gallery chooser, folder chooser and progress
// functions, keep a caller's acceptLicence, and leave the other four empty.
TEST(WizardWindows, FillsItsFunctionsAndTheyAnswer)
{
    vxtest::Sandbox sandbox;
    WizardUi ui;
    bool licenceAsked = false;
    // The function is preset so the test can tell whether filling overwrote it.
    ui.acceptLicence = [&](std::shared_ptr<CConfiguration>)
    {
        licenceAsked = true;
        return true;
    };
    FillWizardWindows(ui);
    ASSERT_TRUE(ui.createMainWindow && ui.chooseGallery && ui.chooseFolder && ui.createProgress);
    EXPECT_FALSE(ui.waitForMedium || ui.askOkCancel || ui.askYesNo || ui.showCritical);
    ASSERT_TRUE(ui.acceptLicence);
    ui.acceptLicence(nullptr);
    EXPECT_TRUE(licenceAsked);

    auto configuration = dialogtest::MakeConfiguration(sandbox.root());
    auto controller = std::make_shared<CInstallationController>();
    controller->SetConfiguration(configuration);
    std::unique_ptr<IWizardMainWindow> window =
        ui.createMainWindow(controller, configuration, std::make_shared<ProxyHandler>());
    ASSERT_NE(window->InstallationObserver(), nullptr);
    ASSERT_NE(window->ReadProgressObserver(), nullptr);
    window->SetOnline(false);
    window->ShowReadProgress();
    window->HideReadProgress();
    // Closed without "Next >>" or "Cancel": the dialog's result, 0.
    vxtest::ModalScript script;
    // The script step only checks the window's type; the window ends with result 0.
    script.then([](QWidget* dialog) { EXPECT_NE(qobject_cast<MainWindow*>(dialog), nullptr); });
    EXPECT_EQ(window->Exec(), 0);

    // The window gone, the controller's readings reach nobody.
    controller->AddObserver(window->InstallationObserver());
    window.reset();
    controller->SetSourceLocation(W(sandbox.root() + "/nowhere"));
    EXPECT_FALSE(controller->OpenInstallation(nullptr));

    std::unique_ptr<IWizardProgress> progress = ui.createProgress(controller, nullptr);
    ASSERT_NE(progress->Observer(), nullptr);
    // The cancel button is hidden before Show, and the shown dialog must keep it hidden.
    progress->HideCancel();
    progress->Show();
    // Show makes the progress dialog the active modal widget, which is how the test finds it.
    auto* shown = qobject_cast<ProgressDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_FALSE(shown->cancelButton->isVisible());
    progress->Close();
    EXPECT_FALSE(shown->isVisible());

    script.then([](QWidget* dialog) { EXPECT_NE(qobject_cast<GalleryChooser*>(dialog), nullptr); });
    EXPECT_EQ(ui.chooseGallery(configuration, nullptr), 0);

    CAtlString chosen = L"unchanged";
    script.then([](QWidget* dialog) { EXPECT_NE(qobject_cast<QFileDialog*>(dialog), nullptr); });
    // With no folder picked, chooseFolder returns false and empties chosen.
    EXPECT_FALSE(ui.chooseFolder(W(sandbox.root()), QStringLiteral("Pick"), chosen));
    EXPECT_TRUE(chosen.IsEmpty());
    EXPECT_EQ(script.unexpected(), 0);
    // Three scripted windows were answered: the main window, the gallery chooser and the file
    // dialog.
    EXPECT_EQ(script.answered(), 3);
}
