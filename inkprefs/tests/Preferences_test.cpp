// The preferences dialog driven through its widgets: what it shows of the
// stored record, what OK writes, that Cancel and the close button write
// nothing, the warning when the record cannot be written, and Help with and
// without a browser.
#include "inkprefs/core/InkPreferences.h"
#include "inkprefs/core/tests/HelpTestSupport.h"
#include "inkprefs/ui/TactivaPreferences.h"
#include "platform/core/ErrorText.h"
#include "platform/ui/PlatformUi.h"
#include "testing/MessageBoxResponder.h"
#include "testing/ModalScript.h"
#include "testing/Sandbox.h"
#include "testing/TabChain.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QTranslator>

#include <array>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace inkprefs;
using namespace inkprefs_test;

namespace
{

// Index i names the box for the same application as kInkPreferenceValues[i], which Stored reads;
// the tests compare shown and written arrays position by position, so both must keep the order
// Impress, Draw, Calc, Writer.
const char* const kBoxes[] = {"chkImpress", "chkDraw", "chkCalc", "chkWriter"};

class PreferencesTest : public vxtest::SandboxTest
{
protected:
    // Built anew on each call from the store's path; the helpers below cut it at the last '/' to
    // get the folder.
    std::string File() const { return QString(PreferencesFile()).toStdString(); }

    // Writes the text as it stands, so a case can store values the dialog would never write
    // itself; a failed assertion returns only from this helper.
    void Store(const std::string& content) const
    {
        // The folder may not exist yet in a fresh sandbox, and fopen does not create it.
        vxtest::makeDirs(File().substr(0, File().rfind('/')));
        FILE* file = fopen(File().c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs(content.c_str(), file);
        fclose(file);
    }

    // Makes the store's folder a file: no one, root included, can write there.
    void BlockStore() const
    {
        // For a store path a/b/c.conf this is a/b; only a is created, then an ordinary empty file
        // takes b's place, so any attempt to create the folder or write c.conf under it fails.
        // Callers wrap it in ASSERT_NO_FATAL_FAILURE to stop if this setup fails.
        const std::string folder = File().substr(0, File().rfind('/'));
        vxtest::makeDirs(folder.substr(0, folder.rfind('/')));
        FILE* blocker = fopen(folder.c_str(), "w");
        ASSERT_NE(blocker, nullptr);
        fclose(blocker);
    }

    // EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions returning
    // void.
    static QCheckBox* Box(QWidget& dialog, int i)
    {
        auto* box = dialog.findChild<QCheckBox*>(kBoxes[i]);
        EXPECT_NE(box, nullptr) << kBoxes[i];
        return box;
    }

    // Reads the check boxes, not the dialog's switches, so it shows what the user sees.
    static std::array<bool, 4> Shown(QWidget& dialog)
    {
        std::array<bool, 4> shown{};
        for (int i = 0; i < 4; ++i)
            shown[i] = Box(dialog, i)->isChecked();
        return shown;
    }

    // QAbstractButton::click emits clicked at once, so the dialog's slot, and any save or message
    // box, has run before this returns.
    static void Click(QWidget& dialog, const char* button)
    {
        auto* b = dialog.findChild<QPushButton*>(button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
    }

    // The four stored texts, "-" for a missing value.
    std::array<std::string, 4> Stored() const
    {
        // Opened anew on each call, so it sees what the dialog wrote to disk; a missing key
        // becomes "-". Example: a file holding only Calc=1 gives {"-", "-", "1", "-"}.
        QSettings file(QString::fromStdString(File()), QSettings::IniFormat);
        std::array<std::string, 4> stored;
        for (int i = 0; i < 4; ++i)
            stored[i] = file.value(QStringLiteral("TactivaPreferences/") +
                                       QString::fromWCharArray(kInkPreferenceValues[i].name),
                                   QStringLiteral("-"))
                            .toString()
                            .toStdString();
        return stored;
    }
};

TEST_F(PreferencesTest, RecordIsShownAndOkWritesAllFourValues)
{
    struct Case
    {
        const char* name;
        const char* stored; // nullptr: no settings file
        std::array<bool, 4> shown;
        std::array<bool, 4> click; // boxes the user clicks before OK
        std::array<std::string, 4> written;
    };
    // Traced for "any non-zero number is on": Impress=2 and Draw=-1 show ticked, Calc=0 unticked,
    // Writer=yes is no number and shows unticked; OK then writes every value back as "0" or "1".
    const Case cases[] = {
        {"first start", nullptr, {false, false, false, false}, {}, {"0", "0", "0", "0"}},
        {"first start, two switched on",
         nullptr,
         {false, false, false, false},
         {true, false, false, true},
         {"1", "0", "0", "1"}},
        {"any non-zero number is on",
         "[TactivaPreferences]\nImpress=2\nDraw=-1\nCalc=0\nWriter=yes\n",
         {true, true, false, false},
         {},
         {"1", "1", "0", "0"}},
        {"OK without a change writes the missing values",
         "[TactivaPreferences]\nCalc=1\n",
         {false, false, true, false},
         {},
         {"0", "0", "1", "0"}},
        {"clicks change the stored states",
         "[TactivaPreferences]\nImpress=1\nDraw=0\nCalc=1\nWriter=0\n",
         {true, false, true, false},
         {false, true, true, false},
         {"1", "1", "0", "0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A sandbox per case, made before Store, so each case starts from the store its row
        // describes and not from what the previous case wrote.
        vxtest::Sandbox caseSandbox;
        if (c.stored)
            Store(c.stored);
        // Answers every message box with IDOK and records it; the count of 0 below shows that a
        // successful OK raises no box.
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        CTactivaPreferences dialog;
        int ended = 0;
        // Counting Ended checks it fires exactly once, which main relies on to quit.
        QObject::connect(&dialog, &CTactivaPreferences::Ended, [&ended] { ++ended; });
        dialog.show();
        EXPECT_EQ(Shown(dialog), c.shown);
        for (int i = 0; i < 4; ++i)
        {
            // A click toggles the box. Example "clicks change the stored states": stored
            // {1,0,1,0}, clicking Draw and Calc gives {1,1,0,0}.
            if (c.click[i])
                Box(dialog, i)->click();
        }
        Click(dialog, "btnOk");
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(Stored(), c.written);
        EXPECT_EQ(boxes.count(), 0);
        // The next start shows what was written.
        CTactivaPreferences next;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Shown(next)[i], c.written[i] == "1") << kBoxes[i];
    }
}

TEST_F(PreferencesTest, CancelAndCloseLeaveTheFileAsItWas)
{
    const std::string stored = "[TactivaPreferences]\nImpress=1\nDraw=0\nCalc=2\n";
    struct Case
    {
        const char* name;
        bool file;
        bool useCloseButton;
    };
    const Case cases[] = {
        {"Cancel", true, false},
        {"close button", true, true},
        {"Cancel, no file", false, false},
        {"close button, no file", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vxtest::Sandbox caseSandbox;
        if (c.file)
            Store(stored);
        CTactivaPreferences dialog;
        int ended = 0;
        QObject::connect(&dialog, &CTactivaPreferences::Ended, [&ended] { ++ended; });
        dialog.show();
        // Taken before the clicks; every box is then toggled, so a leak of any change into the
        // file would make the later dialog differ from this.
        const std::array<bool, 4> before = Shown(dialog);
        for (int i = 0; i < 4; ++i)
            Box(dialog, i)->click();
        // QDialog's close event rejects a visible dialog, so the close button reaches done with
        // Rejected just as Cancel does.
        if (c.useCloseButton)
            dialog.close();
        else
            Click(dialog, "btnCancel");
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(ended, 1);
        // A byte-for-byte comparison: any rewrite, even one that kept the meaning, would turn
        // Calc=2 into "1" and fail here.
        if (c.file)
            EXPECT_EQ(vxtest::readFile(File()), stored);
        else
            EXPECT_FALSE(vxtest::readFile(File()).has_value());
        CTactivaPreferences next;
        EXPECT_EQ(Shown(next), before);
    }
}

// A save that fails is reported, and the dialog stays open with the ticks
// as the user left them, so OK can be pressed again once the store can be
// written.
TEST_F(PreferencesTest, RecordThatCannotBeWrittenBringsAWarning)
{
    ASSERT_NO_FATAL_FAILURE(BlockStore());

    vxtest::ScopedMessageBoxResponder boxes(IDOK);
    CTactivaPreferences dialog;
    int ended = 0;
    QObject::connect(&dialog, &CTactivaPreferences::Ended, [&ended] { ++ended; });
    dialog.show();
    // From no file, ticking Impress and Writer gives {true, false, false, true}.
    Box(dialog, 0)->click();
    Box(dialog, 3)->click();
    Click(dialog, "btnOk");
    ASSERT_EQ(boxes.count(), 1);
    const std::string text = QString(boxes.calls()[0].text).toStdString();
    EXPECT_NE(text.find(File()), std::string::npos) << text;
    EXPECT_EQ(boxes.calls()[0].caption, CAtlString(L"Tactiva"));
    // Masks the icon bits of the box's type, so other flags in it do not matter.
    EXPECT_EQ(boxes.calls()[0].type & 0xF0u, MB_ICONWARNING);
    // done returned before QDialog::done, so the dialog stays visible, Ended has not fired and the
    // ticks are kept.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ended, 0);
    EXPECT_EQ(Shown(dialog), (std::array<bool, 4>{true, false, false, true}));

    // The blocker gone, OK saves the same ticks and ends.
    const std::string folder = File().substr(0, File().rfind('/'));
    // Removing the blocking file lets the save create the folder; the count staying at 1 shows the
    // second OK raised no new warning.
    ASSERT_EQ(::unlink(folder.c_str()), 0);
    Click(dialog, "btnOk");
    EXPECT_EQ(boxes.count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(Stored(), (std::array<std::string, 4>{"1", "0", "0", "1"}));
}

// By keyboard: Tab reaches the four boxes and the three buttons and comes
// back.
TEST_F(PreferencesTest, TabReachesEveryControl)
{
    CTactivaPreferences dialog;
    // An empty QString means the Tab chain had no problem to report.
    EXPECT_EQ(vxtest::TabChainProblem(&dialog), QString());
}

TEST_F(PreferencesTest, HelpOpensTheBrowserOrWarnsAndTheDialogStaysOpen)
{
    const std::string documentation = sandbox.root() + "/opt/doc";
    SetDocumentationFolder(documentation);
    {
        // The stub records the browser's arguments: one file, whose page must point to the help
        // centre for en_US at the control panel's anchor.
        BrowserStub browser(sandbox);
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        CTactivaPreferences dialog;
        dialog.show();
        Click(dialog, "btnHelp");
        const std::vector<std::string> arguments = browser.Arguments();
        ASSERT_EQ(arguments.size(), 1u);
        // value_or keeps a missing file from throwing, so the find below fails with the page
        // printed.
        const std::string page = vxtest::readFile(arguments[0]).value_or("");
        EXPECT_NE(page.find(HelpCenter(documentation, "en_US") + "#CPVeltraDidirSoftwareControlPanel.htm"),
                  std::string::npos)
            << page;
        EXPECT_EQ(boxes.count(), 0);
        EXPECT_TRUE(dialog.isVisible());
    }
    {
        NoBrowser(sandbox);
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        CTactivaPreferences dialog;
        int ended = 0;
        QObject::connect(&dialog, &CTactivaPreferences::Ended, [&ended] { ++ended; });
        dialog.show();
        Click(dialog, "btnHelp");
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_TRUE(QString(boxes.calls()[0].text)
                        .startsWith(QStringLiteral("Cannot open Help.\nNo web browser was found (")))
            << QString(boxes.calls()[0].text).toStdString();
        EXPECT_EQ(boxes.calls()[0].caption, CAtlString(L"Error"));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(ended, 0);
        // Help writes nothing, so no settings file exists afterwards.
        EXPECT_FALSE(vxtest::readFile(File()).has_value());
    }
}

// With the built German translation installed, the dialog's own warning
// (under the dialog's class), the save warning and the form's texts (under
// the form's name) are German.
TEST_F(PreferencesTest, GermanTranslationCoversCodeAndFormTexts)
{
    QTranslator translator;
    // ASSERT stops the test here, so no check runs untranslated against German texts.
    ASSERT_TRUE(translator.load(QStringLiteral(TACTIVA_QM))) << TACTIVA_QM;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    NoBrowser(sandbox);
    {
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        CTactivaPreferences dialog;
        dialog.show();
        EXPECT_EQ(dialog.findChild<QPushButton*>("btnCancel")->text(), QStringLiteral("Abbrechen"));
        EXPECT_EQ(dialog.findChild<QPushButton*>("btnHelp")->text(), QStringLiteral("Hilfe"));
        // No button text is cut.
        for (const char* name : {"btnHelp", "btnOk", "btnCancel"})
        {
            auto* button = dialog.findChild<QPushButton*>(name);
            // The constructor widens each button to its text width plus 16, so a margin of more
            // than 8 still holds with "Abbrechen".
            EXPECT_GT(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 8) << name;
        }
        Click(dialog, "btnHelp");
        ASSERT_EQ(boxes.count(), 1);
        // A German title, and the reason under the text.
        EXPECT_EQ(QString(boxes.calls()[0].caption), QStringLiteral("Fehler"));
        EXPECT_TRUE(
            QString(boxes.calls()[0].text)
                .startsWith(QStringLiteral("Die Hilfe kann nicht geöffnet werden.\nEs wurde kein Webbrowser "
                                           "gefunden (")))
            << QString(boxes.calls()[0].text).toStdString();
    }
    {
        // The same box drawn by the platform's presenter, for a person to
        // look at (build/screenshots/); the presenter goes again after it.
        InstallPlatformUi();
        CTactivaPreferences dialog;
        dialog.show();
        QString title;
        vxtest::ModalScript script;
        script.then(
            [&](QWidget* box)
            {
                // Read inside the script while the box is still open, since the box is gone once
                // it is accepted.
                title = box->windowTitle();
                const char* binary = getenv("VX_BINARY_DIR");
                const QString folder =
                    QString::fromLocal8Bit(binary ? binary : ".") + QStringLiteral("/screenshots");
                QDir().mkpath(folder);
                EXPECT_TRUE(
                    box->grab().save(folder + QStringLiteral("/TactivaPreferences_help_error_de.png")));
                // Queued, so accept runs from the box's own event loop after this callback
                // returns, ending the modal box cleanly.
                QMetaObject::invokeMethod(box, "accept", Qt::QueuedConnection);
            });
        Click(dialog, "btnHelp");
        SetMessageBoxPresenter(MessageBoxPresenter());
        EXPECT_EQ(script.answered(), 1);
        EXPECT_EQ(title, QStringLiteral("Fehler"));
    }
    {
        ASSERT_NO_FATAL_FAILURE(BlockStore());
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        CTactivaPreferences dialog;
        dialog.show();
        Click(dialog, "btnOk");
        ASSERT_EQ(boxes.count(), 1);
        EXPECT_TRUE(
            QString(boxes.calls()[0].text).startsWith(QStringLiteral("Die Einstellungen konnten nicht")))
            << QString(boxes.calls()[0].text).toStdString();
    }
    QCoreApplication::removeTranslator(&translator);
}

TEST_F(PreferencesTest, FormIsFixedAndSavedAsPng)
{
    // Two switches on, so the screenshot shows ticked and unticked boxes.
    Store("[TactivaPreferences]\nImpress=1\nWriter=1\n");
    CTactivaPreferences dialog;
    dialog.show();
    EXPECT_EQ(dialog.objectName(), QStringLiteral("dlgTactiva"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tactiva"));
    // Equal minimum and maximum show the constructor fixed the laid-out size.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("btnOk")->isDefault());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("btnHelp")->isDefault());
    // With the English text "Help" the text width plus 16 stays inside the form's 60 x 25, so the
    // button keeps that size.
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnHelp")->size(), QSize(60, 25));
    auto* group = dialog.findChild<QGroupBox*>("groupBox");
    ASSERT_NE(group, nullptr);
    EXPECT_GE(group->width(), 300);
    // Every box lies whole inside the group box.
    for (int i = 0; i < 4; ++i)
    {
        // mapTo gives the box's top-left corner in the group box's coordinates, so the whole
        // rectangle, not just its corner, is checked against the group.
        const QRect box(Box(dialog, i)->mapTo(group, QPoint(0, 0)), Box(dialog, i)->size());
        EXPECT_TRUE(group->rect().contains(box)) << kBoxes[i];
    }
    // Without VX_BINARY_DIR the screenshots go under the current directory.
    const char* binary = getenv("VX_BINARY_DIR");
    const QString folder = QString::fromLocal8Bit(binary ? binary : ".") + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(dialog.grab().save(folder + QStringLiteral("/TactivaPreferences_offscreen.png")));
}

} // namespace
