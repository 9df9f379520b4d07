// One wizard start with a collection whose licence, about text and splash
// text are rich starts the markup layout child once: the consent screen
// starts it and has all three laid out (the splash text while it is on
// screen), and the windows after "Accept" send nothing again. Every text stays
// rich. (Its own program: the run's child counts from its first start.)
#include "drawing/MarkupLayoutCheck.h"
#include "installer/core/InstallationController.h"
#include "installer/core/ProxyHandler.h"
#include "installer/wizard/WizardStart.h"
#include "installer/wizard/WizardWindows.h"
#include "installer/wizard/tests/DialogTestSupport.h"
#include "testing/ModalScript.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <gtest/gtest.h>

#include <fstream>

using namespace quorvane;
using dialogtest::W;

namespace
{

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Whether a view shows its text rich (a bold run in it).
bool ShowsBold(const QTextEdit* view)
{
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().fontWeight() >= QFont::Bold)
                return true;
    return false;
}

} // namespace

TEST(MarkupChildOnce, OneWizardStartStartsTheChildOnce)
{
    vxtest::Sandbox sandbox;
    auto configuration = dialogtest::MakeConfiguration(sandbox.root());
    configuration->Organization->License = W("licence.html");
    configuration->Application->About = W("about.html");
    configuration->Application->SplashScreen = W("splash.html");
    configuration->Application->ShowText = true;
    Write(sandbox.root() + "/licence.html", "<h1>Licence</h1><p>Use it <b>kindly</b>.</p>");
    Write(sandbox.root() + "/about.html", "<html><body><p>About <b>the shells</b>.</p></body></html>");
    Write(sandbox.root() + "/splash.html", "<html><body><p>Reading <b>the shells</b>.</p></body></html>");

    const CMarkupLayoutCheck& child = CMarkupLayoutCheck::OfThisRun();
    ASSERT_EQ(child.ChildStarts(), 0);
    const WizardUi ui = WizardWindows();

    // The consent screen: the licence and the about text, rich.
    vxtest::ModalScript script;
    bool licenceRich = false;
    script.then(
        [&licenceRich, &child](QWidget* dialog)
        {
            licenceRich = ShowsBold(dialog->findChild<QTextEdit*>(QStringLiteral("textEdit")));
            // A reader takes a moment before "Accept": meanwhile the splash
            // text goes to the child.
            QElapsedTimer waited;
            waited.start();
            while (child.DocumentsSent() < 3 && waited.elapsed() < 30000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            for (QPushButton* button : dialog->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Accept"))
                    return button->click();
            ADD_FAILURE() << "no Accept button";
        });
    ASSERT_TRUE(ui.acceptLicence(configuration));
    EXPECT_TRUE(licenceRich);
    EXPECT_EQ(child.ChildStarts(), 1);
    // The splash text of the window after "Accept" is laid out while the
    // consent screen is up.
    EXPECT_EQ(child.DocumentsSent(), 3);

    // After "Accept": the main window with its about dialog (the licence and
    // about text again) and the reading dialog with the splash text.
    auto controller = std::make_shared<CInstallationController>();
    controller->SetConfiguration(configuration);
    std::unique_ptr<IWizardMainWindow> window =
        ui.createMainWindow(controller, configuration, std::make_shared<ProxyHandler>());
    window->ShowReadProgress();
    window->HideReadProgress();
    EXPECT_EQ(child.ChildStarts(), 1);
    EXPECT_EQ(child.DocumentsSent(), 3);

    int richViews = 0;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* view = qobject_cast<QTextEdit*>(widget))
            richViews += ShowsBold(view) ? 1 : 0;
    // The main window's about dialog (licence and about text) and the
    // reading dialog's splash text.
    EXPECT_EQ(richViews, 3);
}
