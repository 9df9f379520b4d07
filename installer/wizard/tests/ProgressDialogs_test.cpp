// The progress dialog and the reading dialog: the texts each kind shows,
// the file name cut from a path, a cancel that freezes the action text,
// Finish, Escape as the button (and nothing while it is hidden), close
// requests refused, the reading dialog's picture, name and status line,
// and its centring on an area that does not start at 0, 0.
#include "installer/core/InstallationController.h"
#include "installer/wizard/AboutWidget.h"
#include "installer/wizard/ProgressDlg.h"
#include "installer/wizard/ReadProgressDlg.h"
#include "installer/wizard/tests/DialogTestSupport.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace quorvane;
using dialogtest::W;

namespace
{
// Each row gives a progress kind as a number, then the action text the progress dialog should show
// for it and the one the reading dialog should show. Kinds 0 and 8 show nothing in either dialog,
// and kind 3 shows nothing in the reading dialog.
const char* const kKindTexts[][3] = {
    // kind, progress dialog, reading dialog
    {"0", "", ""},
    {"1", "Downloading...", "Downloading..."},
    {"2", "Installing...", "Installing..."},
    {"3", "Uninstalling...", ""},
    {"4", "Reading...", "Reading..."},
    {"5", "Canceled...", "Canceled..."},
    {"6", "Complete.", "Complete."},
    {"7", "Failed.", "Failed."},
    {"8", "", ""},
};

// Turns a row's first column into the enum with std::atoi. There is no range check, so a row must
// hold a number the enum accepts.
eGalleryInstallationProgress Kind(const char* text)
{
    return static_cast<eGalleryInstallationProgress>(std::atoi(text));
}
} // namespace

// Checks the fresh dialog's empty labels, fixed captions, title and size, then drives it through
// every row of the table.
TEST(ProgressDlg, StartsEmptyAndShowsEachKind)
{
    ProgressDlg dialog(std::make_shared<CInstallationController>());
    EXPECT_TRUE(dialogtest::Child<QLabel>(&dialog, "labelAction")->text().isEmpty());
    EXPECT_TRUE(dialogtest::Child<QLabel>(&dialog, "labelCurrentItem")->text().isEmpty());
    EXPECT_TRUE(dialogtest::Child<QLabel>(&dialog, "labelCurrentFile")->text().isEmpty());
    EXPECT_EQ(dialogtest::Child<QProgressBar>(&dialog, "progressBarTotal")->value(), 0);
    EXPECT_EQ(dialogtest::Child<QLabel>(&dialog, "labelCategory")->text(), QStringLiteral("Category:"));
    EXPECT_EQ(dialogtest::Child<QLabel>(&dialog, "labelFile")->text(), QStringLiteral("Current File:"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Veltra Quorvane: Please Wait..."));
    EXPECT_EQ(dialog.size(), QSize(402, 160));
    for (const auto& row : kKindTexts)
    {
        // The bar follows the last argument, so 40 is shown and the 10 before it never reaches the
        // bar. The item and file labels must keep the same values for every kind, even kinds whose
        // action text is empty.
        dialog.ProgressSlot(Kind(row[0]), L"Maps", L"C:\\Images\\Maps\\europe.png", 10, 40);
        EXPECT_EQ(dialogtest::Child<QLabel>(&dialog, "labelAction")->text().toStdString(), row[1]) << row[0];
        EXPECT_EQ(dialogtest::Child<QLabel>(&dialog, "labelCurrentItem")->text(), QStringLiteral("Maps"));
        EXPECT_EQ(dialogtest::Child<QLabel>(&dialog, "labelCurrentFile")->text(),
                  QStringLiteral("europe.png"));
        EXPECT_EQ(dialogtest::Child<QProgressBar>(&dialog, "progressBarTotal")->value(), 40);
    }
    // The file label keeps only the last path part: "folder/sub/" gives "sub" because the trailing
    // slash is dropped, an empty path stays empty, and a name with no separator is shown
    // unchanged.
    const char* const files[][2] = {{"folder/sub/", "sub"}, {"", ""}, {"plain.txt", "plain.txt"}};
    for (const auto& f : files)
    {
        dialog.ProgressSlot(eGIPInstalling, L"", W(f[0]), 0, 0);
        EXPECT_EQ(dialogtest::Child<QLabel>(&dialog, "labelCurrentFile")->text().toStdString(), f[1]) << f[0];
    }
    // Leaves the dialog mid-run at 55 percent so the saved picture has something to show.
    dialog.ProgressSlot(eGIPInstalling, L"Maps", L"maps.zip", 0, 55);
    dialog.show();
    dialogtest::SaveScreenshot(&dialog, "progress_dialog");
}

TEST(ProgressDlg, CancelFreezesTheActionAndFinishEnds)
{
    ProgressDlg dialog(std::make_shared<CInstallationController>());
    dialog.show();
    dialog.ProgressSlot(eGIPInstalling, L"a", L"x", 0, 10);
    // Once the cancel button is clicked, the action text stays frozen. A later eGIPCanceled
    // notification still updates the item and the bar, but "Installing..." remains.
    dialogtest::Child<QPushButton>(&dialog, "cancelButton")->click();
    EXPECT_TRUE(dialog.IsCanceled());
    dialog.ProgressSlot(eGIPCanceled, L"b", L"y", 0, 20);
    EXPECT_EQ(dialogtest::Child<QLabel>(&dialog, "labelAction")->text(), QStringLiteral("Installing..."));
    EXPECT_EQ(dialogtest::Child<QLabel>(&dialog, "labelCurrentItem")->text(), QStringLiteral("b"));
    EXPECT_EQ(dialogtest::Child<QProgressBar>(&dialog, "progressBarTotal")->value(), 20);
    // A second click on the cancel button changes nothing and must not close the dialog.
    dialogtest::Child<QPushButton>(&dialog, "cancelButton")->click(); // nothing more
    EXPECT_TRUE(dialog.isVisible());

    // Finish shows the button even when it was hidden; a late notification
    // still shows; the click returns 1.
    dialogtest::Child<QPushButton>(&dialog, "cancelButton")->hide();
    // Finish blocks until its button is clicked, so the checks run from a zero-time timer that
    // fires inside Finish's own event loop. That same callback ends the loop by clicking the
    // button.
    QString shownText;
    QTimer::singleShot(
        0, &dialog,
        [&]
        {
            shownText = dialogtest::Child<QPushButton>(&dialog, "cancelButton")->text();
            EXPECT_TRUE(dialogtest::Child<QPushButton>(&dialog, "cancelButton")->isVisible());
            EXPECT_EQ(dialogtest::Child<QProgressBar>(&dialog, "progressBarTotal")->value(), 100);
            EXPECT_EQ(dialogtest::Child<QLabel>(&dialog, "labelAction")->text(),
                      QStringLiteral("The Gallery changes are complete."));
            dialogtest::SaveScreenshot(&dialog, "progress_dialog_finished");
            // Even after the closing state is shown, a notification still moves the bar: 100
            // becomes 30.
            dialog.ProgressSlot(eGIPComplete, L"c", L"z", 0, 30);
            EXPECT_EQ(dialogtest::Child<QProgressBar>(&dialog, "progressBarTotal")->value(), 30);
            // The window system cannot close it.
            QCloseEvent close;
            QApplication::sendEvent(&dialog, &close);
            EXPECT_FALSE(close.isAccepted());
            EXPECT_TRUE(dialog.isVisible());
            dialogtest::Child<QPushButton>(&dialog, "cancelButton")->click();
        });
    // Finish called with no outcome behaves like a completed run: the closing text says "complete"
    // and the bar reads 100.
    EXPECT_EQ(dialog.Finish(), 1);
    EXPECT_EQ(shownText, QStringLiteral("Finish"));
}

// The closing state says how the run ended; the bar is full only for a run
// that completed.
TEST(ProgressDlg, FinishTellsHowTheRunEnded)
{
    // In each case the last notification before Finish sets the bar to 40. Only Completed fills
    // the bar to 100; Failed and Canceled leave it at 40.
    const struct
    {
        RunOutcome outcome;
        const char* text;
        int bar;
    } cases[] = {
        {RunOutcome::Completed, "The Gallery changes are complete.", 100},
        {RunOutcome::Failed, "The Gallery changes were not all completed.", 40},
        {RunOutcome::Canceled, "The Gallery changes have been canceled.", 40},
    };
    for (const auto& c : cases)
    {
        ProgressDlg dialog(std::make_shared<CInstallationController>());
        dialog.show();
        dialog.ProgressSlot(eGIPInstalling, L"a", L"x", 0, 40);
        QString text;
        int bar = -1;
        // Reads the label and the bar once Finish's loop is running, then clicks to make Finish
        // return.
        QTimer::singleShot(0, &dialog,
                           [&]
                           {
                               text = dialog.findChild<QLabel*>("labelAction")->text();
                               bar = dialog.findChild<QProgressBar*>("progressBarTotal")->value();
                               dialog.findChild<QPushButton*>("cancelButton")->click();
                           });
        EXPECT_EQ(dialog.Finish(c.outcome), 1) << c.text;
        EXPECT_EQ(text.toStdString(), c.text);
        EXPECT_EQ(bar, c.bar) << c.text;
    }
}

// The first block shows that Escape on a shown modal dialog counts as a cancel but does not close
// it. The second block shows that with the button hidden, Escape does not cancel at all.
TEST(ProgressDlg, EscapeIsTheButtonAndNothingWhileItIsHidden)
{
    {
        ProgressDlg dialog(std::make_shared<CInstallationController>());
        dialog.setModal(true);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.IsCanceled());
        EXPECT_TRUE(dialog.isVisible());
    }
    {
        ProgressDlg dialog(std::make_shared<CInstallationController>());
        dialogtest::Child<QPushButton>(&dialog, "cancelButton")->hide();
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.IsCanceled());
        EXPECT_TRUE(dialog.isVisible());
    }
    // Escape on "Finish" closes it like the click.
    ProgressDlg dialog(std::make_shared<CInstallationController>());
    // During Finish, Escape ends the dialog exactly as a click would, so Finish returns 1.
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.Finish(), 1);
}

// The first dialog has no splash text. It must be frameless, show the fixed status line, give its
// about widget at least 600 by 400, and leave the collection name empty.
TEST(ReadProgressDlg, PictureNameAndStatusLine)
{
    vxtest::TempDir work;
    auto configuration = dialogtest::MakeConfiguration(work.path());
    {
        ReadProgressDlg plain(configuration);
        EXPECT_EQ(plain.objectName(), QStringLiteral("ReadProgress"));
        EXPECT_TRUE(plain.windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(dialogtest::Child<QLabel>(&plain, "labelText")->text(),
                  QStringLiteral("Gathering required information..."));
        EXPECT_TRUE(dialogtest::Child<QLabel>(&plain, "labelAction")->text().isEmpty());
        EXPECT_GE(plain.m_pAboutWidget->minimumSize().width(), 600);
        EXPECT_GE(plain.m_pAboutWidget->minimumSize().height(), 400);
        EXPECT_TRUE(
            plain.m_pAboutWidget->findChild<QLabel*>(QStringLiteral("labelGalleryName"))->text().isEmpty());
        // The status line stays the same whatever the kind; only the action label follows the
        // table's third column.
        for (const auto& row : kKindTexts)
        {
            plain.ProgressSlot(Kind(row[0]), L"cat", L"file", 5, 50);
            EXPECT_EQ(dialogtest::Child<QLabel>(&plain, "labelAction")->text().toStdString(), row[2])
                << row[0];
            EXPECT_EQ(dialogtest::Child<QLabel>(&plain, "labelText")->text(),
                      QStringLiteral("Gathering required information..."));
        }
        // The close request is refused, and Escape leaves the dialog on screen.
        QCloseEvent close;
        plain.show();
        QApplication::sendEvent(&plain, &close);
        EXPECT_FALSE(close.isAccepted());
        QTest::keyClick(&plain, Qt::Key_Escape);
        EXPECT_TRUE(plain.isVisible());
    }
    // With a rich splash text switched on and text offsets set, the name label shows the
    // collection's name, "Sea Shells".
    work.write("splash.html", "<html><body><p>Welcome <b>aboard</b></p></body></html>");
    configuration->Application->ShowText = true;
    configuration->Application->SplashScreen = L"splash.html";
    configuration->Application->TextOffset_X = 20;
    configuration->Application->TextOffset_Y = 30;
    ReadProgressDlg dialog(configuration);
    EXPECT_EQ(dialog.m_pAboutWidget->findChild<QLabel*>(QStringLiteral("labelGalleryName"))->text(),
              QStringLiteral("Sea Shells"));
    dialog.ProgressSlot(eGIPReading, L"", L"", 0, 0);
    dialog.ShowCentered();
    EXPECT_TRUE(dialog.isVisible());
    dialogtest::SaveScreenshot(&dialog, "read_progress_dialog");
}

// The second case is the first moved right by 1280 and the third is the first moved down by 40, so
// the area's origin is added to the result. In the last case the window is larger than the area
// and gets negative coordinates: 100 pixels too wide gives -50, and 200 pixels too tall gives
// -100.
TEST(ReadProgressDlg, CentredOnTheAvailableArea)
{
    struct
    {
        QRect area;
        QSize size;
        QPoint expected;
    } cases[] = {
        {QRect(QPoint(0, 0), QPoint(1023, 767)), QSize(400, 300), QPoint(311, 233)},
        {QRect(QPoint(1280, 0), QPoint(2303, 767)), QSize(400, 300), QPoint(1591, 233)},
        {QRect(QPoint(0, 40), QPoint(1023, 807)), QSize(400, 300), QPoint(311, 273)},
        {QRect(QPoint(0, 0), QPoint(299, 99)), QSize(400, 300), QPoint(-50, -100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenteredTopLeft(c.area, c.size), c.expected) << c.area.x() << "," << c.area.y();
}

// Both dialogs must look up their texts under their own class contexts; otherwise the loaded
// catalogue would leave "Category:" and "Reading..." untranslated.
TEST(ProgressDialogs, TextsAreTranslatedInTheirClassContexts)
{
    dialogtest::ScopedTranslations translations;
    ASSERT_TRUE(translations.loaded());
    ProgressDlg progress(std::make_shared<CInstallationController>());
    EXPECT_EQ(dialogtest::Child<QLabel>(&progress, "labelCategory")->text(), QStringLiteral("Kategorie:"));
    vxtest::TempDir work;
    ReadProgressDlg reading(dialogtest::MakeConfiguration(work.path()));
    reading.ProgressSlot(eGIPReading, L"", L"", 0, 0);
    EXPECT_EQ(dialogtest::Child<QLabel>(&reading, "labelAction")->text(), QStringLiteral("Lese..."));
}

TEST(ProgressDlg, ProgressPostedBeforeFinishDoesNotReplaceTheClosingText)
{
    // The observer's signal stands in for the run's last notification, which is still waiting in
    // the queue when Finish starts.
    ProgressDlg dialog(std::make_shared<CInstallationController>());
    dialog.show();
    // The run's last notification is still queued when the run returns.
    emit dialog.m_pObserver->ProgressSignal(eGIPInstalling, L"Maps", L"maps.zip", 100, 90);
    // Clicks "Finish" once the closing text shows again after that
    // notification (or, failing that, after many rounds).
    int rounds = 0;
    bool notificationSeen = false;
    QString shown;
    QTimer poll;
    poll.setInterval(0);
    // A zero-interval timer checks every turn of Finish's loop. It records when the notification's
    // item "Maps" has shown, then clicks once the closing text is up after that. The cap of 1000
    // rounds keeps the test from hanging if either state never appears.
    QObject::connect(&poll, &QTimer::timeout,
                     [&]
                     {
                         notificationSeen =
                             notificationSeen ||
                             dialogtest::Child<QLabel>(&dialog, "labelCurrentItem")->text() == "Maps";
                         const bool closing = dialogtest::Child<QLabel>(&dialog, "labelAction")->text() ==
                                              QStringLiteral("The Gallery changes are complete.");
                         if ((closing && notificationSeen) || ++rounds > 1000)
                         {
                             shown = dialogtest::Child<QLabel>(&dialog, "labelAction")->text();
                             poll.stop();
                             dialogtest::Child<QPushButton>(&dialog, "cancelButton")->click();
                         }
                     });
    poll.start();
    // The closing text must win over the late notification, and once Finish has returned the item
    // label is empty again.
    EXPECT_EQ(dialog.Finish(), 1);
    EXPECT_EQ(shown, QStringLiteral("The Gallery changes are complete."));
    EXPECT_TRUE(dialogtest::Child<QLabel>(&dialog, "labelCurrentItem")->text().isEmpty());
}

// The wizard's run windows in the program's own German catalogue: every
// text translated, none cut by its fixed place (the German pictures go to
// build/screenshots/).
TEST(ProgressDialogs, GermanTextsFitTheirPlaces)
{
    // Loads the program's own German catalogue; the test stops if the file cannot be loaded.
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(QUORVANE_DE_QM)));
    QCoreApplication::installTranslator(&german);
    {
        ProgressDlg dialog(std::make_shared<CInstallationController>());
        dialog.show();
        dialog.ProgressSlot(eGIPUninstalling, L"Biologie", L"bio_0.txt", 0, 40);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Veltra Quorvane: Bitte warten..."));
        // Checks that a label's preferred width fits inside its actual width, so no translated
        // text is cut. The ASSERT_NE only leaves the lambda, not the test.
        const auto fits = [&dialog](const char* name)
        {
            auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_LE(label->sizeHint().width(), label->width())
                << name << ": " << label->text().toStdString();
        };
        for (const char* name : {"labelAction", "labelFile", "labelCategory"})
            fits(name);
        EXPECT_EQ(dialog.findChild<QPushButton*>("cancelButton")->text(), QStringLiteral("Abbrechen"));
        dialogtest::SaveScreenshot(&dialog, "progress_dialog_de");
        // The same labels are checked again in the closing state. The button's longer German
        // "Finish" text must also fit before the button is clicked.
        QTimer::singleShot(0, &dialog,
                           [&]
                           {
                               for (const char* name : {"labelAction", "labelFile", "labelCategory"})
                                   fits(name);
                               auto* button = dialog.findChild<QPushButton*>("cancelButton");
                               EXPECT_EQ(button->text(), QStringLiteral("Fertig stellen"));
                               EXPECT_LE(button->sizeHint().width(), button->width());
                               dialogtest::SaveScreenshot(&dialog, "progress_dialog_finished_de");
                               button->click();
                           });
        EXPECT_EQ(dialog.Finish(RunOutcome::Failed), 1);
    }
    // Removing the translator keeps German texts from leaking into later tests in the same
    // program.
    QCoreApplication::removeTranslator(&german);
}
