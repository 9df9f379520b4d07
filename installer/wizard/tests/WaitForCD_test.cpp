// The wait-for-CD window: a collection that appears in any of the searched
// layouts accepts with its folder, a picked collection file accepts with no
// folder, a bad file is reported and waiting goes on, the prompt shows the
// folder as text, and the window keeps running while a search hangs.
#include "installer/core/InstallationController.h"
#include "installer/core/Output.h"
#include "installer/wizard/WaitForCDDlg.h"
#include "installer/wizard/tests/DialogTestSupport.h"
#include "testing/TabChain.h"

#include <QGridLayout>
#include <QLabel>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using namespace quorvane;
using dialogtest::W;

namespace
{

// Each test gets a fresh temporary work folder containing an empty "medium" folder as the searched
// source, plus a configuration built under work/setup whose gallery name the tests expect to be
// "Sea Shells".
class WaitForCDTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // source lies inside work, which PutCollection relies on to turn it back into a path
        // relative to work.
        source = work.path() + "/medium";
        ASSERT_TRUE(vxtest::makeDirs(source));
        configuration = dialogtest::MakeConfiguration(work.path() + "/setup");
    }

    std::unique_ptr<WaitForCDDlg> Dialog()
    {
        // A short poll interval (5) lets a collection written during the test be found quickly.
        auto dialog = std::make_unique<WaitForCDDlg>(configuration, CVeltraDirectoryPath(W(source)));
        dialog->SetPollInterval(5);
        // A safety net only: a broken dialog ends the test instead of hanging it.
        QTimer::singleShot(60000, dialog.get(), &QDialog::reject);
        return dialog;
    }

    // Writes the collection description into source + "/" + relative.
    void PutCollection(const std::string& relative)
    {
        // An empty relative path means the source folder itself, with no trailing slash: "" gives
        // source, and "Gallery Data Files" gives source + "/Gallery Data Files".
        const std::string folder = relative.empty() ? source : source + "/" + relative;
        ASSERT_TRUE(vxtest::makeDirs(folder));
        // work.write takes a path relative to work, so work's path and the slash are cut off: with
        // work "/t", folder "/t/medium/Gallery Data Files" becomes "medium/Gallery Data
        // Files/gallery_categories.xml".
        work.write(folder.substr(work.path().size() + 1) + "/gallery_categories.xml", "<categories/>");
    }

    vxtest::TempDir work;
    std::string source;
    std::shared_ptr<CConfiguration> configuration;
};

} // namespace

// Each of the three layouts starts with an empty source and writes the collection only once the
// window shows, so the dialog must find it by polling and accept with that folder.
TEST_F(WaitForCDTest, CollectionCopiedInAfterTheDialogShows)
{
    for (const std::string layout : {"", "Gallery Data Files", "Sea Shells/Gallery Data Files"})
    {
        // The source is rebuilt empty so the previous layout's file cannot be found.
        ASSERT_TRUE(vxtest::removeTree(source));
        ASSERT_TRUE(vxtest::makeDirs(source));
        auto dialog = Dialog();
        std::atomic<int> polls{0};
        // The locator wraps the real search and counts its calls, so the test can check that at
        // least one poll ran.
        dialog->SetLocator(
            [&polls](const CVeltraDirectoryPath& folder, const CAtlString& name)
            {
                ++polls; // polls never overlap
                return CInstallationController::LocateSource(folder, name);
            });
        // A zero timer fires inside Run's event loop, after the window is shown.
        QTimer::singleShot(0, dialog.get(),
                           [&]
                           {
                               EXPECT_TRUE(dialog->isVisible());
                               PutCollection(layout);
                           });
        EXPECT_EQ(dialog->Run(), QDialog::Accepted) << layout;
        const std::string expected = layout.empty() ? source : source + "/" + layout;
        EXPECT_EQ(std::string(CAtlStringA(dialog->GetFoundPath().GetString())), expected);
        EXPECT_GE(polls, 1);
    }
}

TEST_F(WaitForCDTest, CollectionPresentAtStartAndFixedSize)
{
    PutCollection("Gallery Data Files");
    auto dialog = Dialog();
    // No poll before the Tab walk is done: the walk runs the event loop, and a
    // poll that found the collection would close the window under it.
    dialog->SetPollInterval(60000);
    QSize shown;
    // The initial text makes the test fail if the timer never ran the Tab walk.
    QString tabProblem = QStringLiteral("not walked");
    QTimer::singleShot(0, dialog.get(),
                       [&]
                       {
                           shown = dialog->size();
                           tabProblem = vxtest::TabChainProblem(dialog.get());
                           // Restoring the short interval lets the next poll find the collection
                           // and accept.
                           dialog->SetPollInterval(5);
                       });
    EXPECT_EQ(dialog->Run(), QDialog::Accepted);
    EXPECT_EQ(tabProblem.toStdString(), "");
    EXPECT_EQ(std::string(CAtlStringA(dialog->GetFoundPath().GetString())), source + "/Gallery Data Files");
    // Equal minimum, maximum and shown sizes mean the window cannot be resized.
    EXPECT_EQ(dialog->minimumSize(), shown);
    EXPECT_EQ(dialog->maximumSize(), shown);
    EXPECT_GE(shown.width(), 300);
    EXPECT_GE(shown.height(), 100);
}

// The collection file name is built from the saved gallery's name. Picking it accepts with no
// found folder and loads its gallery name into the dialog's configuration.
TEST_F(WaitForCDTest, GoodCollectionPickedAcceptsWithoutFolder)
{
    CConfiguration saved;
    saved.SetGalleryName(L"Picked Gallery");
    saved.SetIdentifier(L"http://picked");
    const std::string target = work.path() + "/saved";
    ASSERT_TRUE(vxtest::makeDirs(target));
    ASSERT_TRUE(saved.SaveAsCollection(CVeltraDirectoryPath(W(target))));

    auto dialog = Dialog();
    QString filter;
    dialog->SetFilePicker(
        [&](QWidget*, const QString&, const QString& shownFilter)
        {
            filter = shownFilter;
            return QString::fromStdString(target + "/Picked Gallery.gallerycollection");
        });
    // The click is queued on the button, so it runs inside Run's event loop.
    QTimer::singleShot(0, dialogtest::Child<QToolButton>(dialog.get(), "buttonBrowse"), &QToolButton::click);
    EXPECT_EQ(dialog->Run(), QDialog::Accepted);
    EXPECT_TRUE(dialog->GetFoundPath().IsEmpty());
    EXPECT_EQ(filter, QStringLiteral("Gallery Collections (*.gallerycollection)"));
    EXPECT_EQ(std::string(CAtlStringA(configuration->Gallery->Name)), "Picked Gallery");
}

TEST_F(WaitForCDTest, BadCollectionIsReportedAndWaitingGoesOn)
{
    // The contents are not a ZIP archive, which is the reason the report must name.
    work.write("bad.gallerycollection", "not an archive");
    auto dialog = Dialog();
    std::vector<QString> boxes;
    // The hook stands in for the message box. Writing the collection there is what ends the wait,
    // since the next poll then accepts.
    Output::SetMessageBoxHook(
        [&](const QString&, const QString& text)
        {
            boxes.push_back(text);
            // The configuration is as it was: the search still knows the name.
            EXPECT_EQ(std::string(CAtlStringA(configuration->Gallery->Name)), "Sea Shells");
            PutCollection("Sea Shells/Gallery Data Files");
        });
    int picks = 0;
    dialog->SetFilePicker(
        [&](QWidget*, const QString& start, const QString&)
        {
            EXPECT_EQ(start.toStdString(), source);
            // The first pick returns an empty string, as a cancelled dialog would; the second
            // returns the bad file.
            return ++picks == 1 ? QString() : QString::fromStdString(work.path() + "/bad.gallerycollection");
        });
    // A cancelled pick first, then the bad file.
    QTimer::singleShot(0, dialogtest::Child<QToolButton>(dialog.get(), "buttonBrowse"),
                       [&]
                       {
                           dialogtest::Child<QToolButton>(dialog.get(), "buttonBrowse")->click();
                           dialogtest::Child<QToolButton>(dialog.get(), "buttonBrowse")->click();
                       });
    EXPECT_EQ(dialog->Run(), QDialog::Accepted);
    // The hook is cleared so later tests show real boxes.
    Output::SetMessageBoxHook(nullptr);
    // Exactly one box is shown, so the cancelled pick reported nothing.
    ASSERT_EQ(boxes.size(), 1u);
    // The message (when the catalogue is filled), then the file and why.
    EXPECT_EQ(boxes[0].toStdString(), Output::GetText(kMsgCouldNotLoadConfiguration).toStdString() + "\n" +
                                          work.path() + "/bad.gallerycollection: not a readable ZIP archive");
    EXPECT_EQ(std::string(CAtlStringA(dialog->GetFoundPath().GetString())),
              source + "/Sea Shells/Gallery Data Files");
}

TEST_F(WaitForCDTest, FaceFolderShownAsTextAndTranslations)
{
    dialogtest::ScopedTranslations translations;
    ASSERT_TRUE(translations.loaded());
    // The tags and ampersand would render as markup if the path were treated as rich text; the
    // plain-text check below needs them verbatim.
    source = work.path() + "/<b>bold</b> & co";
    ASSERT_TRUE(vxtest::makeDirs(source));
    configuration->Application->TextOffset_X = 30;
    configuration->Application->TextOffset_Y = 120;
    auto dialog = Dialog();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("WaitForCD"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Veltra Quorvane (de)"));
    EXPECT_EQ(dialogtest::Child<QToolButton>(dialog.get(), "buttonBrowse")->text(),
              QStringLiteral("Durchsuchen"));
    auto* text = dialog->findChild<QTextBrowser*>(QStringLiteral("editAbout"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText().trimmed().toStdString(), "Bitte die Galerie-CD einlegen: " + source);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("labelGalleryName"))->text(),
              QStringLiteral("Sea Shells"));
    EXPECT_FALSE(dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // Each cell pairs a layout item with the grid row, column and spans it must occupy.
    struct Cell
    {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    for (const Cell& cell : {Cell{dialog->gridLayout->itemAt(dialog->gridLayout->indexOf(
                                      dialogtest::Child<AboutWidget>(dialog.get(), "aboutWidget"))),
                                  0, 0, 1, 4},
                             Cell{dialog->gridLayout->itemAt(dialog->gridLayout->indexOf(
                                      dialogtest::Child<QToolButton>(dialog.get(), "buttonBrowse"))),
                                  4, 3, 1, 1},
                             Cell{dialog->spacerItem, 3, 3, 1, 1}})
    {
        // The -1 values remain if the item is not in the layout, which makes the comparison fail.
        int row = -1, column = -1, rowSpan = -1, columnSpan = -1;
        for (int i = 0; i < dialog->gridLayout->count(); ++i)
            if (dialog->gridLayout->itemAt(i) == cell.item)
                dialog->gridLayout->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(std::vector<int>({row, column, rowSpan, columnSpan}),
                  std::vector<int>({cell.row, cell.column, cell.rowSpan, cell.columnSpan}));
    }
    EXPECT_EQ(dialog->spacerItem->sizeHint(), QSize(20, 10));
    EXPECT_EQ(dialog->spacerItem->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(dialog->gridLayout->spacing(), 0);
    EXPECT_EQ(dialog->minimumSize(), QSize(300, 100));

    // Closing the window rejects, so Run returns Rejected and no folder is found.
    QTimer::singleShot(0, dialog.get(),
                       [&]
                       {
                           dialogtest::SaveScreenshot(dialog.get(), "wait_for_cd");
                           dialog->close();
                       });
    EXPECT_EQ(dialog->Run(), QDialog::Rejected);
    EXPECT_TRUE(dialog->GetFoundPath().IsEmpty());
}

// The locator blocks until the ticker has fired three times after the search started. Ticks and
// painting therefore show that this thread's event loop keeps running while the search waits.
TEST_F(WaitForCDTest, WindowRunsWhileASearchBlocks)
{
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    // The flag is atomic because the locator's thread sets it and the timer reads it.
    std::atomic<bool> searching{false};
    auto dialog = Dialog();
    dialog->SetLocator(
        [&](const CVeltraDirectoryPath&, const CAtlString&)
        {
            searching = true;
            std::unique_lock<std::mutex> lock(mutex);
            // The predicate covers spurious wake-ups and a notify that comes before the wait.
            released.wait(lock, [&] { return release; });
            return CVeltraDirectoryPath(W(source));
        });
    int ticks = 0;
    bool painted = false;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&]
                     {
                         // Ticks count only once the search has started, so three ticks fall
                         // inside the blocked search.
                         if (!searching)
                             return;
                         // Timer events arrive and the window paints while the search hangs.
                         if (++ticks == 3)
                         {
                             painted = !dialog->grab().isNull();
                             // release is set under the mutex, so the waiting locator cannot miss
                             // it.
                             std::lock_guard<std::mutex> lock(mutex);
                             release = true;
                             released.notify_all();
                         }
                     });
    ticker.start();
    EXPECT_EQ(dialog->Run(), QDialog::Accepted);
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(painted);
    EXPECT_EQ(std::string(CAtlStringA(dialog->GetFoundPath().GetString())), source);
}
