// The windows the wizard front-end hands to the interactive actions: the
// licence consent (nothing to accept without a licence file), the questions'
// answers and the critical box.
#include "installer/core/Configuration.h"
#include "installer/wizard/WizardStart.h"
#include "testing/ModalScript.h"
#include "testing/Sandbox.h"

#include <QMessageBox>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace quorvane;
using vxtest::ModalScript;

namespace
{

void Click(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button->click();
    ADD_FAILURE() << "no button " << text.toStdString();
}

std::function<void(QWidget*)> Press(QMessageBox::StandardButton which)
{
    return [which](QWidget* dialog)
    {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_TRUE(box && box->button(which));
        box->button(which)->click();
    };
}

} // namespace

TEST(WizardWindowsTest, LicenceConsent)
{
    vxtest::TempDir work;
    auto configuration = std::make_shared<CConfiguration>();
    configuration->SourceFolder = CVeltraDirectoryPath(CAtlString(work.path().c_str()));
    configuration->Gallery->Name = L"Sea Shells";
    const WizardUi ui = WizardWindows();

    // No licence named, or the named file missing: accepted, no window.
    for (const wchar_t* name : {L"", L"license.txt"})
    {
        configuration->Organization->License = name;
        ModalScript script;
        EXPECT_TRUE(ui.acceptLicence(configuration));
        EXPECT_EQ(script.answered() + script.unexpected(), 0);
    }
    work.write("license.txt", "Use it kindly.");
    const struct
    {
        const char* button;
        bool accepted;
    } cases[] = {{"Accept", true}, {"Decline", false}};
    for (const auto& c : cases)
    {
        ModalScript script;
        script.then([&c](QWidget* dialog) { Click(dialog, QString::fromUtf8(c.button)); });
        EXPECT_EQ(ui.acceptLicence(configuration), c.accepted) << c.button;
        EXPECT_EQ(script.answered(), 1);
    }
}

TEST(WizardWindowsTest, QuestionsAndBoxes)
{
    const WizardUi ui = WizardWindows();
    const struct
    {
        const char* name;
        std::function<bool()> ask;
        QMessageBox::StandardButton press;
        bool answer;
    } cases[] = {
        {"ok", [&ui]() { return ui.askOkCancel("Quorvane", "Choose?"); }, QMessageBox::Ok, true},
        {"cancel", [&ui]() { return ui.askOkCancel("Quorvane", "Choose?"); }, QMessageBox::Cancel, false},
        {"yes", [&ui]() { return ui.askYesNo("Quorvane", "Remove?"); }, QMessageBox::Yes, true},
        {"no", [&ui]() { return ui.askYesNo("Quorvane", "Remove?"); }, QMessageBox::No, false},
    };
    for (const auto& c : cases)
    {
        ModalScript script;
        script.then(Press(c.press));
        EXPECT_EQ(c.ask(), c.answer) << c.name;
        EXPECT_EQ(script.answered(), 1) << c.name;
    }
    ModalScript script;
    QString shown;
    script.then(
        [&shown](QWidget* dialog)
        {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_TRUE(box);
            shown = box->windowTitle() + "|" + box->text();
            Press(QMessageBox::Ok)(dialog);
        });
    ui.showCritical("Quorvane", "Invalid argument.");
    EXPECT_EQ(shown.toStdString(), "Quorvane|Invalid argument.");
}

// Closes the visible dialogs (the waiting dialog is shown before it runs,
// so it is no modal widget that a script could find).
void CloseDialogs()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && qobject_cast<QDialog*>(window))
            window->close();
}

// The waiting dialog hands back the folder where the medium's data was
// found (a sub-folder of the watched one); closed, it finds nothing.
TEST(WizardWindowsTest, WaitingForTheMedium)
{
    vxtest::TempDir medium;
    auto configuration = std::make_shared<CConfiguration>();
    configuration->Gallery->Name = L"Sea Shells";
    const WizardUi ui = WizardWindows();
    CAtlString found = L"untouched";
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, CloseDialogs);
    closer.start(50);
    EXPECT_EQ(ui.waitForMedium(configuration, CAtlString(medium.path().c_str()), found), 0);
    EXPECT_EQ(found, CAtlString(L"untouched"));

    // The data is there before the first search, one poll interval after
    // the dialog shows. The closer is a safety net only.
    medium.write("Gallery Data Files/gallery_categories.xml", "<gallery/>");
    closer.start(30000);
    EXPECT_EQ(ui.waitForMedium(configuration, CAtlString(medium.path().c_str()), found), 1);
    EXPECT_EQ(found, CAtlString((medium.path() + "/Gallery Data Files").c_str()));
}
