// The wizard's main window over a real controller and the sample gallery:
// the first reading fills both trees, clicks and Space choose categories
// and the summary follows in its order, Tab reaches every control, "Next >>"
// installs under the progress dialog and ends with 0, a failed run ends
// with 1 while the GUI thread keeps running and the window takes no input,
// removing everything offers to forget the gallery (kept on No, gone on
// Yes), a failed reopening leaves empty trees and "Browse", and every
// dialog with a text from outside holds the view of that text.
#include "gallery/install/GalleryInstallation.h"
#include "gallery/model/startup/GalleryRegistryEntries.h"
#include "installer/core/InstallationController.h"
#include "installer/core/InstalledXmlWriter.h"
#include "installer/core/Output.h"
#include "installer/core/ProxyHandler.h"
#include "installer/wizard/AboutWidget.h"
#include "installer/wizard/MainWindow.h"
#include "installer/wizard/ProgressDlg.h"
#include "installer/wizard/ReadProgressDlg.h"
#include "installer/wizard/SafeTextView.h"
#include "installer/wizard/WaitForCDDlg.h"
#include "installer/wizard/WizardStart.h"
#include "installer/wizard/tests/DialogTestSupport.h"
#include "platform/services/Proxy.h"
#include "testing/ModalScript.h"
#include "testing/TabChain.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QScreen>
#include <QMessageBox>
#include <QTranslator>
#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <qpa/qplatformnativeinterface.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

using namespace quorvane;
using dialogtest::W;

namespace
{

// Answers what the window opens: message boxes by a scripted button (their
// texts recorded) and the progress dialog once it shows "Finish".
class Answerer
{
public:
    // Polls every 5 ms. Because it works from a timer, it only acts while an event loop runs, for
    // example inside the modal loop that OnOk enters.
    Answerer()
    {
        m_timer.setInterval(5);
        // The timer is a member, so the polling stops as soon as the Answerer is destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    // A button the box does not have falls back to OK in Poll.
    void AnswerBoxesWith(QMessageBox::StandardButton button) { m_button = button; }

    // The text of each distinct message box, in the order the boxes appeared.
    std::vector<QString> boxes;
    // A file name under build/screenshots/ for the boxes (the last one stays).
    QString saveBoxesAs;
    // The progress dialog's last button, as the language has it.
    QString finishButton = QStringLiteral("Finish");
    // The number of distinct progress dialogs seen showing the finish button; finishText is their
    // labelAction text at that moment.
    int finished = 0;
    QString finishText;

private:
    // A modal message box comes first. Only when there is none are the top-level widgets searched
    // for a visible progress dialog.
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
        {
            // A box stays active while its queued click is pending, so later ticks skip it.
            // QPointer goes null once the box is deleted, so a new box at the same address is
            // still recorded.
            if (box == m_lastBox)
                return;
            m_lastBox = box;
            boxes.push_back(box->text());
            if (!saveBoxesAs.isEmpty())
            {
                const QString folder = qEnvironmentVariable("VX_BINARY_DIR") + QStringLiteral("/screenshots");
                QDir().mkpath(folder);
                box->grab().save(folder + QLatin1Char('/') + saveBoxesAs);
            }
            QAbstractButton* button = box->button(m_button);
            if (button == nullptr)
                button = box->button(QMessageBox::Ok);
            // Queued, so the click runs on a later turn of the event loop rather than inside this
            // timer slot.
            QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
            return;
        }
        for (QWidget* top : QApplication::topLevelWidgets())
        {
            auto* progress = qobject_cast<ProgressDlg*>(top);
            // Child also reports a test failure if the dialog has no cancelButton; a button text
            // equal to finishButton marks the finished state.
            if (progress && progress->isVisible() &&
                dialogtest::Child<QPushButton>(progress, "cancelButton")->text() == finishButton &&
                progress != m_lastProgress)
            {
                // Remembered so that one dialog is counted only once, even though its queued click
                // has not run yet.
                m_lastProgress = progress;
                ++finished;
                // Read before the queued click closes the dialog.
                finishText = dialogtest::Child<QLabel>(progress, "labelAction")->text();
                QMetaObject::invokeMethod(dialogtest::Child<QPushButton>(progress, "cancelButton"), "click",
                                          Qt::QueuedConnection);
            }
        }
    }

    QTimer m_timer;
    QMessageBox::StandardButton m_button = QMessageBox::Ok;
    QPointer<QMessageBox> m_lastBox;
    QPointer<ProgressDlg> m_lastProgress;
};

// A loopback HTTP server on the GUI thread: serves the files of a folder,
// except the packages, whose requests it holds open until Release answers
// them with 404.
class StallingServer : public QTcpServer
{
public:
    // Each new connection gets its own readyRead handler. Data is collected per socket until the
    // request header is complete.
    explicit StallingServer(const std::string& folder) : m_folder(folder)
    {
        connect(this, &QTcpServer::newConnection, this,
                [this]
                {
                    while (QTcpSocket* socket = nextPendingConnection())
                        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
                });
    }
    // Holds every request from now on, not only the packages.
    void HoldAll() { m_holdAll = true; }
    // True from the first held request until Release empties the list.
    bool stalled() const { return !m_held.empty(); }
    bool released() const { return m_released; }
    // Once released, later requests are served normally. Each held request is answered with 404
    // and an empty body, which ends the client's wait with a failure.
    void Release()
    {
        m_released = true;
        for (QTcpSocket* socket : m_held)
            Answer(socket, "404 Not Found", QByteArray());
        m_held.clear();
    }

private:
    // Takes the path from the request line: "GET /data/packages/bio.zip HTTP/1.1" split at spaces
    // gives "/data/packages/bio.zip".
    void Serve(QTcpSocket* socket)
    {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        // An incomplete header waits for more data. Request bodies are never read.
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray path = request.split(' ').value(1);
        // Before the release, package requests are always held; after HoldAll, every request is
        // held.
        if ((m_holdAll || path.contains("/packages/")) && !m_released)
        {
            m_held.push_back(socket);
            return;
        }
        // The first path segment is dropped and the rest is percent-decoded:
        // "/data/packages/a%20b.zip" becomes "<folder>/packages/a b.zip".
        const std::string file =
            m_folder + QByteArray::fromPercentEncoding(path.mid(path.indexOf('/', 1))).toStdString();
        // An unreadable or missing file becomes a 404.
        const std::optional<std::string> body = vxtest::readFile(file);
        if (body)
            Answer(socket, "200 OK", QByteArray::fromStdString(*body));
        else
            Answer(socket, "404 Not Found", QByteArray());
    }
    // Sends a complete response with Content-Length and Connection: close.
    // QTcpSocket::disconnectFromHost closes only after the pending data has been written.
    static void Answer(QTcpSocket* socket, const char* status, const QByteArray& body)
    {
        socket->write("HTTP/1.1 " + QByteArray(status) + "\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    std::string m_folder;
    // Partial requests, keyed by socket; entries are never removed.
    std::map<QTcpSocket*, QByteArray> m_requests;
    std::vector<QTcpSocket*> m_held;
    bool m_released = false;
    bool m_holdAll = false;
};

// While the server holds a request, lets the event loop go round 50 times
// (the window must keep running), then reads whether the window refuses
// input, tries some input and lets the server go on.
class WhileStalled
{
public:
    // The ticker, at 0 ms, counts event-loop rounds. The prober, every 1 ms, waits for the server
    // to hold a request, notes the round, and 50 rounds later samples inputRefused, runs tryInput
    // and releases the server. The server is held by reference, so it must outlive this object.
    WhileStalled(StallingServer& server, std::function<bool()> inputRefused, std::function<void()> tryInput)
    {
        m_ticker.setInterval(0);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { ++m_ticks; });
        m_ticker.start();
        m_prober.setInterval(1);
        QObject::connect(&m_prober, &QTimer::timeout,
                         [this, &server, inputRefused, tryInput]
                         {
                             // Nothing happens before a stall or after the release, so the probe
                             // acts only once.
                             if (!server.stalled() || server.released())
                                 return;
                             // -1 means no stall has been seen yet; the first stalled tick records
                             // the current count.
                             if (m_ticksWhenStalled < 0)
                                 m_ticksWhenStalled = m_ticks;
                             if (m_ticks < m_ticksWhenStalled + 50)
                                 return;
                             // Sampled before tryInput, so the attempted input cannot change the
                             // answer.
                             m_inputRefused = inputRefused();
                             tryInput();
                             // With a running event loop this is at least 50 rounds after
                             // m_ticksWhenStalled.
                             m_ticksWhenReleased = m_ticks;
                             server.Release();
                         });
        m_prober.start();
    }
    // Event-loop rounds between the stall and the release.
    int TicksWhileStalled() const { return m_ticksWhenReleased - m_ticksWhenStalled; }
    bool InputRefused() const { return m_inputRefused; }

private:
    QTimer m_ticker;
    QTimer m_prober;
    int m_ticks = 0;
    // If no stall ever happens, TicksWhileStalled gives 0 - (-1) = 1, which fails the tests' check
    // of at least 50.
    int m_ticksWhenStalled = -1;
    int m_ticksWhenReleased = 0;
    bool m_inputRefused = false;
};

// A proxy prompt that accepts the settings dialog without changing any value and counts how often
// it opened; it refuses every credential request.
class AcceptingPrompt : public IProxyPrompt
{
public:
    bool EditProxy(QWidget*, CAtlString&, int&, CAtlString&, CAtlString&) override
    {
        ++edits;
        return true;
    }
    bool AskCredentials(const CAtlString&, int, CAtlString&, CAtlString&) override { return false; }
    int edits = 0;
};

class MainWindowTest : public vxtest::SandboxTest
{
protected:
    // Runs the sample program to write the collection into the sandbox's cd folder, opens its
    // collection file, and points the gallery folder at a separate sandbox folder.
    void SetUp() override
    {
        ASSERT_TRUE(Sample({}));
        configuration = std::make_shared<CConfiguration>();
        ASSERT_TRUE(OpenConfigurationCollection(
            *configuration, CVeltraFilePath(W(Cd() + "/Sample Science.gallerycollection"))));
        configuration->GalleryFolder = CVeltraDirectoryPath(W(Gallery()));
    }
    // The window is destroyed first. The message box hook is cleared for tests that set one.
    void TearDown() override
    {
        window.reset();
        Output::SetMessageBoxHook(nullptr);
    }

    // Runs SAMPLE_PATH with the cd folder plus the extra arguments and waits up to 60 seconds. It
    // is true only if the program finished with exit code 0.
    bool Sample(const QStringList& extra)
    {
        QProcess sample;
        sample.start(SAMPLE_PATH, QStringList{QString::fromStdString(Cd())} + extra);
        return sample.waitForFinished(60000) && sample.exitCode() == 0;
    }
    std::string Cd() const { return sandbox.root() + "/cd"; }
    std::string Gallery() const { return sandbox.root() + "/gallery"; }
    // Existence only, via access with F_OK.
    bool Exists(const std::string& path) const { return access(path.c_str(), F_OK) == 0; }

    // A new controller and window, the first reading done.
    MainWindow* Open(bool online = true)
    {
        // Destroys the previous window before a new controller and window are built, so no old
        // window stays attached.
        window.reset();
        controller = std::make_shared<CInstallationController>();
        controller->SetConfiguration(configuration);
        EXPECT_TRUE(controller->SelectSource(W(Cd())));
        // Empty keeps the cd folder chosen by SelectSource; the loopback tests put their server's
        // URL here.
        if (!sourceOverride.IsEmpty())
            controller->SetSourceLocation(sourceOverride);
        writer.SetConfiguration(configuration);
        // The writer observes each new controller, so runs through this window update the
        // installed records.
        controller->AddObserver(&writer);
        window = std::make_unique<MainWindow>(controller, configuration, &proxy);
        window->SetOnline(online);
        controller->AddObserver(window.get());
        // The reading is done under the window's read-progress dialog, with its observer passed to
        // OpenInstallation, as a first reading in the wizard is.
        window->ShowReadProgress();
        EXPECT_TRUE(controller->OpenInstallation(window->m_pReadProgress->m_pObserver));
        window->HideReadProgress();
        return window.get();
    }
    // Children of the single root item, "All Categories"; index 0 is bio and index 1 is chem in
    // the sample.
    QTreeWidgetItem* CategoryRow(int index) const
    {
        return dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")
            ->topLevelItem(0)
            ->child(index);
    }
    // Clicks the centre of the cell in viewport coordinates, the way a user would, so the window's
    // own click handling decides the result.
    void Click(QTreeWidget* tree, QTreeWidgetItem* item, int column = 0)
    {
        const QRect rect = tree->visualRect(tree->indexFromItem(item, column));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    // As the tests read it: 1 after choosing a category that is not installed, 3 after choosing
    // its update, 4 after clicking an installed one, and 0 when nothing is chosen.
    int Action(int index) const { return controller->GetInstallation()->GetCategory(index)->GetAction(); }
    QPushButton* Next() const
    {
        return dialogtest::Child<QDialogButtonBox>(window.get(), "buttonBox")->button(QDialogButtonBox::Ok);
    }
    // Each row of the summary list, top to bottom, with its text and whether it is hidden.
    std::vector<std::pair<QString, bool>> Summary() const
    {
        std::vector<std::pair<QString, bool>> entries;
        for (int i = 0; i < dialogtest::Child<QListWidget>(window.get(), "listWidgetActions")->count(); ++i)
            entries.emplace_back(
                dialogtest::Child<QListWidget>(window.get(), "listWidgetActions")->item(i)->text(),
                dialogtest::Child<QListWidget>(window.get(), "listWidgetActions")->item(i)->isHidden());
        return entries;
    }
    // Installs every category, makes version 2.0 of the collection and opens
    // it again in a shown window: every category has an update.
    bool InstallAllAndOfferUpdates()
    {
        // The first Open reads the version the sample wrote first. SelectAll and StartRun(nullptr)
        // install everything without the window, the sample then rewrites the collection as
        // version 2.0, and the second Open compares installed against offered.
        Open();
        controller->SelectAll();
        if (!controller->StartRun(nullptr) || !Sample({"--version", "2.0"}))
            return false;
        Open();
        window->show();
        return true;
    }
    // Probes the registration through a separate configuration loaded by the collection's guid.
    bool Registered() const
    {
        CConfiguration probe;
        return LoadConfigurationByGuid(probe, L"sci-0001");
    }

    // The windows that show a collection's picture and texts.
    enum class Shown
    {
        AboutTab,
        LicenceTab,
        Consent,
        Reading,
        WaitForMedium
    };
    // Opens a window and shows one of them as the wizard does (the about
    // dialog from the main window's Help button, the licence tab chosen
    // after it opened), hands it to check while it is shown and closes it.
    void ShowAsTheWizardDoes(Shown shown, const std::function<void(QWidget*)>& check)
    {
        // A fresh window is shown for every call, so each dialog opens over a visible main window.
        Open();
        window->show();
        // Each step given to then receives the dialog once it is shown modally; answered() counts
        // the steps that ran, which should be 1.
        vxtest::ModalScript script;
        switch (shown)
        {
        case Shown::AboutTab:
        case Shown::LicenceTab:
            script.then(
                [&](QWidget* dialog)
                {
                    auto* tabs = dialogtest::Child<QTabWidget>(dialog, "tabWidget");
                    ASSERT_TRUE(tabs);
                    // The about tab must be the one showing first, before any click.
                    EXPECT_EQ(tabs->currentWidget(), dialogtest::Child<QWidget>(dialog, "aboutTab"));
                    if (shown == Shown::LicenceTab)
                    {
                        QTabBar* bar = tabs->tabBar();
                        const int licence = tabs->indexOf(dialogtest::Child<QWidget>(dialog, "licenseTab"));
                        // The licence tab is chosen with the mouse on the tab bar after the dialog
                        // opened, as a user does, not set before it is shown.
                        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                                          bar->tabRect(licence).center());
                        ASSERT_EQ(tabs->currentIndex(), licence);
                    }
                    check(dialog);
                    dialog->close();
                });
            // The Help button of the main window opens the about dialog, which the scripted step
            // above then handles.
            dialogtest::Child<QDialogButtonBox>(window.get(), "buttonBox")
                ->button(QDialogButtonBox::Help)
                ->click();
            EXPECT_EQ(script.answered(), 1);
            break;
        case Shown::Consent:
            script.then(
                [&](QWidget* dialog)
                {
                    check(dialog);
                    dialog->close();
                });
            // The consent dialog opened through the wizard's own entry point, with the same
            // configuration.
            WizardWindows().acceptLicence(configuration);
            EXPECT_EQ(script.answered(), 1);
            break;
        case Shown::Reading:
            // The reading dialog is not modal, so it is shown, checked synchronously and hidden
            // again.
            window->ShowReadProgress();
            check(window->m_pReadProgress);
            window->HideReadProgress();
            break;
        case Shown::WaitForMedium:
        {
            // Shown before it runs: no modal widget a script could find.
            QTimer poll;
            // Stops polling before check, so check runs only once for the dialog that was found.
            poll.setInterval(5);
            QObject::connect(&poll, &QTimer::timeout,
                             [&]
                             {
                                 for (QWidget* top : QApplication::topLevelWidgets())
                                     if (qobject_cast<WaitForCDDlg*>(top) && top->isVisible())
                                     {
                                         poll.stop();
                                         check(top);
                                         top->close();
                                     }
                             });
            poll.start();
            // An empty folder serves as the medium. waitForMedium returns 0 once the check has
            // closed the dialog.
            const std::string medium = sandbox.root() + "/medium";
            ASSERT_TRUE(vxtest::makeDirs(medium));
            CAtlString found;
            EXPECT_EQ(WizardWindows().waitForMedium(configuration, W(medium), found), 0);
            break;
        }
        }
    }

    std::shared_ptr<CConfiguration> configuration;
    std::shared_ptr<CInstallationController> controller;
    InstalledXmlWriter writer;
    ProxyHandler proxy;
    std::unique_ptr<MainWindow> window;
    CAtlString sourceOverride;
};

} // namespace

// Opens the window twice: once under the test translations to check translated texts, and once
// offline and in English to check the trees.
TEST_F(MainWindowTest, FirstReadingFillsTheTrees)
{
    {
        // The window's own texts and its form's, in the context "MainWindow".
        dialogtest::ScopedTranslations translations;
        ASSERT_TRUE(translations.loaded());
        // The translator is removed when this block ends, so the next window is built in English.
        Open();
        EXPECT_EQ(Next()->text(), QStringLiteral("Weiter >>"));
        EXPECT_EQ(dialogtest::Child<QLabel>(window.get(), "labelCategories")->text(),
                  QString::fromUtf8("Kategorien hinzufügen/entfernen"));
    }
    // Offline: no updates are offered, and categories that are not installed are disabled.
    Open(false);
    EXPECT_EQ(window->windowTitle(), QString(configuration->Application->Title));
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_EQ(Next()->text(), QStringLiteral("Next >>"));
    EXPECT_TRUE(
        dialogtest::Child<QPushButton>(window.get(), "buttonBrowse")->isEnabled()); // nothing installed
    EXPECT_FALSE(dialogtest::Child<QDialogButtonBox>(window.get(), "buttonBox")
                     ->button(QDialogButtonBox::Reset)
                     ->isEnabled()); // a local source
    EXPECT_EQ(dialogtest::Child<QLineEdit>(window.get(), "lineEditLocation")->text().toStdString(),
              Gallery());
    EXPECT_FALSE(window->m_pReadProgress->isVisible());

    QTreeWidgetItem* root =
        dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("All Categories"));
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(CategoryRow(0)->text(0), QStringLiteral("bio"));
    EXPECT_EQ(CategoryRow(0)->data(0, Qt::UserRole).toInt(), 2);
    EXPECT_EQ(CategoryRow(1)->data(0, Qt::UserRole).toInt(), 3);
    EXPECT_FALSE(CategoryRow(0)->text(1).isEmpty());
    // The size column is right-aligned.
    EXPECT_EQ(CategoryRow(0)->data(1, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
    // Offline: no updates offered, rows drawn without alternating colours.
    QTreeWidgetItem* updatesRoot =
        dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetUpdates")->topLevelItem(0);
    EXPECT_EQ(updatesRoot->text(0), QStringLiteral("No updates available at this time"));
    // The placeholder row has no flags, so it can be neither chosen nor given focus.
    EXPECT_EQ(updatesRoot->flags(), Qt::NoItemFlags);
    EXPECT_FALSE(
        dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")->alternatingRowColors());
    // Categories not installed cannot be chosen without the source.
    EXPECT_FALSE(CategoryRow(0)->flags().testFlag(Qt::ItemIsEnabled));
    window->show();
    dialogtest::SaveScreenshot(window.get(), "main_window_offline");
}

TEST_F(MainWindowTest, ClicksAndSpaceChooseAndTheSummaryFollows)
{
    Open();
    window->show();
    QTreeWidget* tree = dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories");
    // Column 1 is the size column; clicking there still chooses the category.
    Click(tree, CategoryRow(0), 1); // any column of the row
    EXPECT_EQ(Action(0), 1);
    tree->setFocus();
    tree->setCurrentItem(CategoryRow(1));
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(Action(1), 1);
    // With both children chosen, the root shows Checked.
    EXPECT_EQ(tree->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_TRUE(Next()->isEnabled());
    using Entry = std::pair<QString, bool>;
    // The summary order: the Add header, its entries, a blank line, then the Update and Remove
    // headers hidden because they have no entries.
    EXPECT_EQ(Summary(), (std::vector<Entry>{{"Categories to Add", false},
                                             {"  - bio", false},
                                             {"  - chem", false},
                                             {"", false},
                                             {"Categories to Update", true},
                                             {"Categories to Remove", true}}));
    // Headers use the application font, bold and one point larger.
    QFont expected = QApplication::font();
    expected.setWeight(QFont::Bold);
    expected.setPointSize(expected.pointSize() + 1);
    EXPECT_EQ(dialogtest::Child<QListWidget>(window.get(), "listWidgetActions")->item(0)->font(), expected);
    dialogtest::SaveScreenshot(window.get(), "main_window_chosen");

    // Space on the root clears both; the rows keep no partial state.
    tree->setCurrentItem(tree->topLevelItem(0));
    QTest::keyClick(tree, Qt::Key_Space); // checked -> partial: own choices
    EXPECT_EQ(Action(0), 1);
    QTest::keyClick(tree, Qt::Key_Space); // partial -> cleared
    EXPECT_EQ(Action(0), 0);
    EXPECT_EQ(Action(1), 0);
    EXPECT_FALSE(Next()->isEnabled());
    for (const Entry& e : Summary())
        EXPECT_TRUE(e.second) << e.first.toStdString();
    // Other keys still reach the tree.
    QTest::keyClick(tree, Qt::Key_Down);
    EXPECT_EQ(tree->currentItem(), CategoryRow(0));
}

// Twenty Tab presses are more than enough to cycle through the six controls checked below; each
// focus widget reached is collected.
TEST_F(MainWindowTest, TabReachesEveryControl)
{
    Open();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"),
          CategoryRow(0)); // "Next >>" becomes usable
    dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")->setFocus();
    std::set<QWidget*> reached;
    for (int i = 0; i < 20; ++i)
    {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")),
          static_cast<QWidget*>(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetUpdates")),
          static_cast<QWidget*>(dialogtest::Child<QLineEdit>(window.get(), "lineEditLocation")),
          static_cast<QWidget*>(dialogtest::Child<QPushButton>(window.get(), "buttonBrowse")),
          static_cast<QWidget*>(Next()),
          static_cast<QWidget*>(dialogtest::Child<QDialogButtonBox>(window.get(), "buttonBox")
                                    ->button(QDialogButtonBox::Cancel))})
        EXPECT_TRUE(reached.count(w)) << w->objectName().toStdString() << " " << w->metaObject()->className();
    // Tab and Shift+Tab reach every control and leave both trees.
    EXPECT_EQ(vxtest::TabChainProblem(window.get()).toStdString(), "");
}

TEST_F(MainWindowTest, NextInstallsAndEndsWithZero)
{
    // OnOk runs the whole change in its own modal loops, so the Answerer must exist before it is
    // called; it clicks Finish when the progress dialog shows it.
    Open();
    Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"), CategoryRow(0));
    Answerer answerer;
    window->OnOk();
    EXPECT_EQ(answerer.finished, 1);
    EXPECT_EQ(answerer.finishText, QStringLiteral("The Gallery changes are complete."));
    EXPECT_TRUE(answerer.boxes.empty()); // nothing asked, nothing failed
    EXPECT_EQ(window->LastRunOutcome(), RunOutcome::Completed);
    EXPECT_EQ(window->ExitCode(), 0);
    EXPECT_FALSE(window->isVisible());
    // Only bio was chosen, so only its file is installed.
    EXPECT_TRUE(Exists(Gallery() + "/bio_0.txt"));
    EXPECT_FALSE(Exists(Gallery() + "/chem_0.txt"));

    // Installed now: "Browse" is off after the reading.
    Open();
    // Once something is installed, the location can no longer be changed.
    EXPECT_FALSE(dialogtest::Child<QPushButton>(window.get(), "buttonBrowse")->isEnabled());
    EXPECT_EQ(CategoryRow(0)->checkState(0), Qt::Checked);
}

// One category of two fails (its package is damaged), the other installs:
// the run failed. One box names the category and the console's reason, the
// progress dialog says the changes were not all completed, exit code 1;
// what went through stays installed and recorded.
TEST_F(MainWindowTest, OneFailedCategoryFailsTheRun)
{
    {
        // Overwrites chem's package with plain text so that reading it as a package fails.
        std::ofstream damaged(Cd() + "/Gallery Data Files/packages/chem.zip", std::ios::trunc);
        damaged << "not a package";
    }
    Open();
    // Home moves to the root, and Space on the root chooses both categories.
    QTest::keyClick(window->findChild<QTreeWidget*>("treeWidgetCategories"), Qt::Key_Home);
    QTest::keyClick(window->findChild<QTreeWidget*>("treeWidgetCategories"), Qt::Key_Space);
    ASSERT_EQ(Action(0), 1);
    ASSERT_EQ(Action(1), 1);
    Answerer answerer;
    // Captures stderr around OnOk, because the status code goes to the log and not to the box.
    testing::internal::CaptureStderr();
    window->OnOk();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(window->LastRunOutcome(), RunOutcome::Failed);
    EXPECT_EQ(window->ExitCode(), 1);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    // The box has three lines: the sentence, one line not checked here, and the failure line.
    const QStringList lines = answerer.boxes[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << answerer.boxes[0].toStdString();
    EXPECT_EQ(lines[0],
              QStringLiteral("The Quorvane encountered an error while trying to make the changes. The "
                             "changes have not been completed."));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Failed: chem (packages/chem.zip: ")))
        << lines[2].toStdString();
    // The status code stays out of the window's sentence, in the log.
    EXPECT_FALSE(lines[2].contains(QStringLiteral("0x"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("without its manifest))"))) << lines[2].toStdString();
    // rfind with position 0 returns 0 only when the log starts with this text.
    EXPECT_EQ(err.rfind("Quorvane: failed: chem\nQuorvane: packages/chem.zip: ", 0), 0u) << err;
    EXPECT_NE(err.find("without its manifest) (0x80004005)\n"), std::string::npos) << err;
    EXPECT_EQ(answerer.finishText, QStringLiteral("The Gallery changes were not all completed."));
    EXPECT_TRUE(Exists(Gallery() + "/bio_0.txt"));
    EXPECT_FALSE(Exists(Gallery() + "/chem_0.txt"));
    // A missing record file reads as an empty string, so the bio check below fails rather than
    // throwing.
    const std::string record = vxtest::readFile(Gallery() + "/Uninstall/updateinfo.xml").value_or("");
    EXPECT_NE(record.find("http://sci-0001/bio"), std::string::npos) << record;
    EXPECT_EQ(record.find("http://sci-0001/chem"), std::string::npos) << record;
}

// The same failure in a German session: the box is German throughout,
// the package's reason included, and carries no status code.
TEST_F(MainWindowTest, FailureBoxInGerman)
{
    // Installed before Open, so the window and its boxes are built in German.
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(QUORVANE_DE_QM))) << QUORVANE_DE_QM;
    QCoreApplication::installTranslator(&german);
    {
        std::ofstream damaged(Cd() + "/Gallery Data Files/packages/chem.zip", std::ios::trunc);
        damaged << "not a package";
    }
    Open();
    QTest::keyClick(window->findChild<QTreeWidget*>("treeWidgetCategories"), Qt::Key_Home);
    QTest::keyClick(window->findChild<QTreeWidget*>("treeWidgetCategories"), Qt::Key_Space);
    Answerer answerer;
    answerer.saveBoxesAs = QStringLiteral("wizard_failure_box_de.png");
    // The German finish button text, so the Answerer still recognises the finished progress
    // dialog.
    answerer.finishButton = QStringLiteral("Fertig stellen");
    testing::internal::CaptureStderr();
    window->OnOk();
    const std::string err = testing::internal::GetCapturedStderr();
    // Removed before the assertions, so a failing ASSERT cannot leave the translator installed.
    QCoreApplication::removeTranslator(&german);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    const QStringList lines = answerer.boxes[0].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << answerer.boxes[0].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Fehlgeschlagen: chem (packages/chem.zip: es ist kein lesbares "
                                       "Sammlungspaket (kein ZIP-Archiv, beschädigt oder ohne Manifest))"));
    EXPECT_NE(err.find("(0x80004005)"), std::string::npos) << err;
}

TEST_F(MainWindowTest, RemovingEverythingOffersToForgetTheGallery)
{
    // The collection is stored and registered first, so that removing everything has a
    // registration to forget.
    configuration->ApplicationPath = L"/opt/Quorvane";
    ASSERT_TRUE(configuration->StoreFiles());
    ASSERT_TRUE(configuration->PrepareRegistryEntry());
    ASSERT_TRUE(configuration->Register());
    struct
    {
        QMessageBox::StandardButton answer;
        bool registered;
    } cases[] = {{QMessageBox::No, true}, {QMessageBox::Yes, false}};
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Registered());
        // Installs everything without the window, then reopens; clicking the installed rows gives
        // action 4 for both.
        Open();
        controller->SelectAll();
        ASSERT_TRUE(controller->StartRun(nullptr));
        Open();
        Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"), CategoryRow(0));
        Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"), CategoryRow(1));
        ASSERT_EQ(Action(0), 4);
        ASSERT_EQ(Action(1), 4);
        Answerer answerer;
        // The one box is answered with this case's button; No keeps the registration and Yes
        // removes it.
        answerer.AnswerBoxesWith(c.answer);
        window->OnOk();
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0],
                  QStringLiteral("Do you also want to delete all the information about this Gallery?"));
        EXPECT_EQ(window->LastRunOutcome(), RunOutcome::Completed);
        EXPECT_EQ(Registered(), c.registered) << int(c.answer);
        EXPECT_FALSE(Exists(Gallery() + "/bio_0.txt"));
    }
    // Keeping one category asks nothing.
    ASSERT_TRUE(configuration->StoreFiles());
    ASSERT_TRUE(configuration->Register());
    Open();
    controller->SelectAll();
    ASSERT_TRUE(controller->StartRun(nullptr));
    Open();
    // Only bio is removed and chem stays installed, so the question about forgetting the gallery
    // is not asked.
    Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"), CategoryRow(0));
    Answerer answerer;
    window->OnOk();
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_TRUE(Registered());
}

TEST_F(MainWindowTest, FailedRunEndsWithOneWhileTheGuiRunsAndTakesNoInput)
{
    // The collection is served over loopback; the package download stalls
    // until the test, from the GUI thread, has seen enough.
    StallingServer server(Cd() + "/Gallery Data Files");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The source is this server. Its path prefix /data is dropped when it maps requests onto the
    // data folder.
    sourceOverride = W("http://127.0.0.1:" + std::to_string(server.serverPort()) + "/data");
    Open();
    ASSERT_NE(controller->GetInstallation(), nullptr);
    int folderDialogs = 0;
    // Replaces the folder dialog with a counter that returns an empty folder, so any browse
    // attempt during the run would show up here.
    window->SetFolderPicker(
        [&](QWidget*, const QString&, const QString&)
        {
            ++folderDialogs;
            return QString();
        });
    Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"), CategoryRow(0));
    ASSERT_EQ(Action(0), 1);

    WhileStalled probe(
        server,
        [&]
        {
            return !Next()->isEnabled() &&
                   !dialogtest::Child<QPushButton>(window.get(), "buttonBrowse")->isEnabled() &&
                   !dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")->isEnabled() &&
                   !dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetUpdates")->isEnabled() &&
                   !dialogtest::Child<QDialogButtonBox>(window.get(), "buttonBox")
                        ->button(QDialogButtonBox::Reset)
                        ->isEnabled();
        },
        [&]
        {
            // Nothing starts from inside the run.
            dialogtest::Child<QPushButton>(window.get(), "buttonBrowse")->click();
            window->OnBrowse();
            window->OnOk();
            window->OnProxyOptions();
            window->OnCategoryClicked(CategoryRow(1), 0);
        });
    Answerer answerer;
    // Returns only after the run has ended. The held package request gets its 404 after the probe,
    // so the run fails.
    window->OnOk();
    EXPECT_TRUE(server.released());
    EXPECT_GE(probe.TicksWhileStalled(), 50);
    EXPECT_TRUE(probe.InputRefused());
    // Neither the button nor OnBrowse reached the picker while the run was going on.
    EXPECT_EQ(folderDialogs, 0);
    // The click on chem during the run changed nothing.
    EXPECT_EQ(Action(1), 0);
    EXPECT_EQ(window->LastRunOutcome(), RunOutcome::Failed);
    EXPECT_EQ(window->ExitCode(), 1);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_TRUE(answerer.boxes[0].startsWith(QStringLiteral("The Quorvane encountered an error")));
    // The category that failed is named.
    EXPECT_TRUE(answerer.boxes[0].contains(QStringLiteral("\nFailed: bio")))
        << answerer.boxes[0].toStdString();
    EXPECT_EQ(answerer.finished, 1);
    EXPECT_EQ(answerer.finishText, QStringLiteral("The Gallery changes were not all completed."));
}

TEST_F(MainWindowTest, FailedReopeningLeavesEmptyTreesAndBrowse)
{
    Open();
    Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"),
          CategoryRow(1)); // chem to add
    const std::string elsewhere = sandbox.root() + "/elsewhere";
    const std::string other = sandbox.root() + "/other";
    // The picker answers these folders in this order, one per call.
    std::vector<std::string> answers = {elsewhere, other};
    window->SetFolderPicker(
        [&](QWidget*, const QString& caption, const QString&)
        {
            EXPECT_EQ(caption, QStringLiteral("Select a folder for new gallery location"));
            const std::string next = answers.front();
            answers.erase(answers.begin());
            return QString::fromStdString(next);
        });
    const CAtlString source = controller->GetSourceLocation();
    // Points the source at a folder that does not exist, so the next reading fails.
    controller->SetSourceLocation(W(sandbox.root() + "/nowhere"));
    {
        Answerer answerer;
        dialogtest::Child<QPushButton>(window.get(), "buttonBrowse")->click();
        ASSERT_EQ(answerer.boxes.size(), 1u);
        EXPECT_EQ(answerer.boxes[0], QStringLiteral("Failed to read current state of the Gallery."));
    }
    EXPECT_EQ(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")->topLevelItemCount(), 0);
    EXPECT_EQ(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetUpdates")->topLevelItemCount(), 0);
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_TRUE(dialogtest::Child<QPushButton>(window.get(), "buttonBrowse")->isEnabled());
    window->OnOk(); // nothing to apply: ends at once
    EXPECT_EQ(window->LastRunOutcome(), RunOutcome::None);

    // The next folder reads; the category chosen before comes back.
    controller->SetSourceLocation(source);
    // The second browse takes the second answer, other, while the working source is back in place.
    dialogtest::Child<QPushButton>(window.get(), "buttonBrowse")->click();
    ASSERT_NE(controller->GetInstallation(), nullptr);
    EXPECT_EQ(dialogtest::Child<QLineEdit>(window.get(), "lineEditLocation")->text().toStdString(), other);
    // The choice of chem made before the failed reading comes back after the successful one.
    EXPECT_EQ(Action(1), 1);
    EXPECT_EQ(CategoryRow(1)->checkState(0), Qt::Checked);
    EXPECT_TRUE(Next()->isEnabled());
}

TEST_F(MainWindowTest, ConnectionCheckHoldsInputAndAFailureGoesOffline)
{
    StallingServer server(Cd() + "/Gallery Data Files");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/data";
    sourceOverride = W(url);
    Open();
    QPushButton* options =
        dialogtest::Child<QDialogButtonBox>(window.get(), "buttonBox")->button(QDialogButtonBox::Reset);
    EXPECT_EQ(options->text(), QStringLiteral("Connection Options"));
    ASSERT_TRUE(options->isEnabled()); // a URL source
    ASSERT_TRUE(CategoryRow(0)->flags().testFlag(Qt::ItemIsEnabled));
    Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"), CategoryRow(0));
    ASSERT_EQ(Action(0), 1);

    // The proxy prompt is set for the whole process, so it is cleared again below after the check.
    auto prompt = std::make_shared<AcceptingPrompt>();
    SetProxyPrompt(prompt);
    std::vector<QString> messages;
    Output::InitializeStringTable();
    // Collects the texts the messages would have shown, instead of showing them; TearDown removes
    // the hook.
    Output::SetMessageBoxHook([&](const QString&, const QString& text) { messages.push_back(text); });
    // From here on, the connection check's own request is held too, not only package downloads.
    server.HoldAll();

    WhileStalled probe(
        server,
        [&]
        {
            return !Next()->isEnabled() &&
                   !dialogtest::Child<QPushButton>(window.get(), "buttonBrowse")->isEnabled() &&
                   !options->isEnabled() &&
                   !dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")->isEnabled() &&
                   !dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetUpdates")->isEnabled();
        },
        [&]
        {
            // Already checking: this call must not start a second check or open the prompt again.
            window->OnProxyOptions(); // no second check
            window->OnBrowse();
            // The window stays while the check runs.
            window->OnCancel();
            QTest::keyClick(window.get(), Qt::Key_Escape);
            window->OnCategoryClicked(CategoryRow(1), 0);
        });
    bool ended = false;
    QObject::connect(window.get(), &QDialog::finished, [&] { ended = true; });
    // Runs the connection check; the click returns after the probe has released the server and the
    // check has failed with a 404.
    options->click();
    // finished was never emitted, so neither Cancel nor Escape closed the window during the check.
    EXPECT_FALSE(ended);
    SetProxyPrompt(nullptr);
    EXPECT_TRUE(server.released());
    EXPECT_GE(probe.TicksWhileStalled(), 50);
    EXPECT_TRUE(probe.InputRefused());
    // Exactly one settings dialog was opened, from the click, not from the call made during the
    // check.
    EXPECT_EQ(prompt->edits, 1);
    EXPECT_EQ(Action(1), 0);
    // The check failed: offline, choices cleared, new categories out of reach.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(url))) << messages[0].toStdString();
    EXPECT_EQ(Action(0), 0);
    EXPECT_FALSE(CategoryRow(0)->flags().testFlag(Qt::ItemIsEnabled));
    EXPECT_FALSE(
        dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")->alternatingRowColors());
    EXPECT_FALSE(Next()->isEnabled());
    EXPECT_TRUE(options->isEnabled());
    EXPECT_TRUE(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories")->isEnabled());
}

TEST_F(MainWindowTest, UpdatesAreOfferedAndChosenFromTheKeyboard)
{
    ASSERT_TRUE(InstallAllAndOfferUpdates());
    QTreeWidget* updates = dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetUpdates");
    QTreeWidgetItem* root = updates->topLevelItem(0);
    EXPECT_EQ(root->text(0), QStringLiteral("All Updates"));
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_FALSE(root->child(0)->isHidden());
    updates->setFocus();
    updates->setCurrentItem(root->child(1));
    QTest::keyClick(updates, Qt::Key_Space);
    // Space on chem's update row chooses the update, action 3.
    EXPECT_EQ(Action(1), 3);
    EXPECT_EQ(CategoryRow(1)->checkState(0), Qt::Checked); // still present afterwards
    using Entry = std::pair<QString, bool>;
    EXPECT_EQ(Summary(), (std::vector<Entry>{{"Categories to Add", true},
                                             {"Categories to Update", false},
                                             {"  - chem", false},
                                             {"", false},
                                             {"Categories to Remove", true}}));
    // Removing the category takes its update back and hides the row.
    Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"), CategoryRow(1));
    // Clicking the installed category now removes it; this replaces the update choice and hides
    // its row in the updates tree.
    EXPECT_EQ(Action(1), 4);
    EXPECT_TRUE(root->child(1)->isHidden());
    // The summary now ends with the blank line that follows the shown Remove entries.
    EXPECT_EQ(Summary().back(), (Entry{"", false}));
    dialogtest::SaveScreenshot(window.get(), "main_window_updates");
}

// A translated header longer than the form's 250 pixels is shown whole:
// the list grows to it instead of cutting it behind a horizontal scroll bar.
TEST_F(MainWindowTest, GermanSummaryHeadersAreShownWhole)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(QUORVANE_DE_QM))) << QUORVANE_DE_QM;
    QCoreApplication::installTranslator(&german);
    ASSERT_TRUE(InstallAllAndOfferUpdates());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTreeWidget* updates = dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetUpdates");
    updates->setFocus();
    updates->setCurrentItem(updates->topLevelItem(0)->child(0));
    QTest::keyClick(updates, Qt::Key_Space);
    auto* list = dialogtest::Child<QListWidget>(window.get(), "listWidgetActions");
    QListWidgetItem* header = nullptr;
    for (int i = 0; i < list->count() && header == nullptr; ++i)
        if (list->item(i)->text() == QStringLiteral("Zu aktualisierende Kategorien"))
            header = list->item(i);
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->isHidden());
    // The window's layout gives the list its new width, inside the window,
    // once it has run.
    const int headerWidth = list->sizeHintForIndex(list->indexFromItem(header)).width();
    const auto listRight = [&] { return list->mapTo(window.get(), QPoint(list->width(), 0)).x(); };
    // qWaitFor polls until the layout has run or its default timeout expires.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return headerWidth <= list->viewport()->width() && listRight() <= window->width(); }))
        << headerWidth << " > " << list->viewport()->width() << " or " << listRight() << " > "
        << window->width();
    EXPECT_GT(list->width(), 250);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    dialogtest::SaveScreenshot(window.get(), "main_window_summary_de");
    QCoreApplication::removeTranslator(&german);
}

TEST(MainWindowForm, PartsLayoutAndProperties)
{
    // The form alone on a plain QDialog, with no window logic applied.
    QDialog dialog;
    Ui::MainWindow form;
    form.setupUi(&dialog);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("MainWindow"));
    // The form's own title; the tests above see the configuration's title, which the window sets.
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Veltra Tessaline"));
    EXPECT_EQ(dialog.size(), QSize(591, 543).expandedTo(dialog.minimumSizeHint()));
    // One row per layout: its name, margin and items in order, where nullptr stands for a spacer.
    struct
    {
        QLayout* layout;
        const char* name;
        int margin;
        std::vector<QObject*> items;
    } layouts[] = {
        {form.vboxLayout,
         "vboxLayout",
         2,
         {form.hboxLayout, nullptr, form.labelLocation, form.hboxLayout1, nullptr, form.buttonBox}},
        {form.hboxLayout, "hboxLayout", 0, {form.vboxLayout1, form.vboxLayout2}},
        {form.vboxLayout1,
         "vboxLayout1",
         0,
         {form.labelCategories, form.treeWidgetCategories, form.labelUpdates, form.treeWidgetUpdates}},
        {form.vboxLayout2, "vboxLayout2", 0, {form.labelActions, form.listWidgetActions}},
        {form.hboxLayout1, "hboxLayout1", 0, {form.lineEditLocation, form.buttonBrowse}},
    };
    for (const auto& l : layouts)
    {
        EXPECT_EQ(l.layout->objectName().toStdString(), l.name);
        EXPECT_EQ(l.layout->spacing(), 6) << l.name;
        EXPECT_EQ(l.layout->contentsMargins(), QMargins(l.margin, l.margin, l.margin, l.margin)) << l.name;
        ASSERT_EQ(l.layout->count(), int(l.items.size())) << l.name;
        for (int i = 0; i < l.layout->count(); ++i)
        {
            QLayoutItem* item = l.layout->itemAt(i);
            // Each item is a widget or a nested layout; for a spacer both are null, and the
            // expected entry is nullptr.
            QObject* object = item->widget() ? static_cast<QObject*>(item->widget())
                                             : static_cast<QObject*>(item->layout());
            if (l.items[i] == nullptr)
            {
                ASSERT_NE(item->spacerItem(), nullptr) << l.name << " " << i;
                EXPECT_EQ(item->spacerItem()->sizeHint(), QSize(20, 10));
            }
            else
                EXPECT_EQ(object, l.items[i]) << l.name << " " << i;
        }
    }
    for (QTreeWidget* tree : {form.treeWidgetCategories, form.treeWidgetUpdates})
    {
        EXPECT_EQ(tree->frameShape(), QFrame::Panel);
        EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_FALSE(tree->showDropIndicator());
        EXPECT_TRUE(tree->alternatingRowColors());
        EXPECT_EQ(tree->selectionMode(), QAbstractItemView::NoSelection);
        EXPECT_FALSE(tree->rootIsDecorated());
        EXPECT_FALSE(tree->itemsExpandable());
        EXPECT_TRUE(tree->allColumnsShowFocus());
        EXPECT_EQ(tree->sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    }
    EXPECT_EQ(form.treeWidgetCategories->minimumSize(), QSize(200, 250));
    EXPECT_EQ(form.treeWidgetUpdates->minimumSize(), QSize(200, 100));
    // Tab leaves both trees for the next control (no trap).
    EXPECT_FALSE(form.treeWidgetCategories->tabKeyNavigation());
    EXPECT_FALSE(form.treeWidgetUpdates->tabKeyNavigation());
    // 16777215 is Qt's maximum widget size, so the width is capped at 250 and the height is
    // unbounded.
    EXPECT_EQ(form.listWidgetActions->maximumSize(), QSize(250, 16777215));
    EXPECT_EQ(form.listWidgetActions->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(form.listWidgetActions->resizeMode(), QListView::Adjust);
    EXPECT_TRUE(form.lineEditLocation->isReadOnly());
    EXPECT_TRUE(form.labelCategories->autoFillBackground());
    EXPECT_EQ(form.labelUpdates->frameShape(), QFrame::Panel);
    EXPECT_EQ(form.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                                                     QDialogButtonBox::Help | QDialogButtonBox::Reset);
    EXPECT_EQ(form.labelLocation->text(), QStringLiteral("Installation folder for Gallery content:"));
    EXPECT_EQ(form.buttonBrowse->text(), QStringLiteral("Browse"));
}

TEST_F(MainWindowTest, EscapeInTheProgressDialogCancelsTheRunAndEndsWithZero)
{
    StallingServer server(Cd() + "/Gallery Data Files");
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    sourceOverride = W("http://127.0.0.1:" + std::to_string(server.serverPort()) + "/data");
    Open();
    Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"), CategoryRow(0));
    Click(dialogtest::Child<QTreeWidget>(window.get(), "treeWidgetCategories"), CategoryRow(1));
    // Set only if Escape left the progress dialog cancelled and still visible.
    bool escaped = false;
    QTimer prober;
    prober.setInterval(1);
    // Once a package request is held and the progress dialog is modal, presses Escape on it,
    // records the result and releases the server. The 404s that follow end the cancelled run.
    QObject::connect(&prober, &QTimer::timeout,
                     [&]
                     {
                         if (!server.stalled() || server.released())
                             return;
                         auto* progress = qobject_cast<ProgressDlg*>(QApplication::activeModalWidget());
                         if (progress == nullptr)
                             return;
                         QTest::keyClick(progress, Qt::Key_Escape);
                         // Escape cancels the run but does not close the dialog; it stays until
                         // the run ends.
                         escaped = progress->IsCanceled() && progress->isVisible();
                         server.Release();
                     });
    prober.start();
    Answerer answerer;
    window->OnOk();
    EXPECT_TRUE(escaped);
    EXPECT_EQ(window->LastRunOutcome(), RunOutcome::Canceled);
    EXPECT_EQ(window->ExitCode(), 0);
    ASSERT_EQ(answerer.boxes.size(), 1u);
    EXPECT_EQ(answerer.boxes[0], QStringLiteral("The Gallery changes have been canceled."));
    EXPECT_EQ(answerer.finished, 1);
    // Cancelled to the end: never "complete".
    EXPECT_EQ(answerer.finishText, QStringLiteral("The Gallery changes have been canceled."));
    // chem's request was held at the time of the cancel, so its file never arrives.
    EXPECT_FALSE(Exists(Gallery() + "/chem_0.txt"));
}

// Every dialog of the wizard that shows a text from outside, opened as the
// wizard opens it, holds the view of that text: the about dialog (the main
// window's "About" button) on its licence tab, chosen after it opened, and
// on its about tab; the reading dialog (the window's, over the splash text);
// the wait for the medium (the wizard's, its prompt naming the folder). The
// collection has no picture of its own: the side panels show the 600 x 400
// placeholder. A licence longer than its view, rich and plain, in English
// and in German (the program's catalogue installed before the windows are
// built, as the program installs it). The view and, where shown, its
// vertical scroll bar lie inside the dialog, the licence has its scroll bar,
// the text is laid out within the view and at least as wide as it was
// checked at.
TEST_F(MainWindowTest, DialogsHoldTheirOutsideTexts)
{
    const QString clause = QStringLiteral("The licensee may use the pages of this collection in lessons. ");
    // Two hundred bold paragraphs or two hundred plain lines, so the licence is longer than its
    // view.
    const QString rich = (QStringLiteral("<p><b>") + clause + QStringLiteral("</b></p>")).repeated(200);
    const QString plain = (clause + QLatin1Char('\n')).repeated(200);
    const struct
    {
        const char* name; // of the picture too
        Shown dialog;
        QString licence;
        bool german;
    } cases[] = {
        {"about_licence_rich", Shown::LicenceTab, rich, false},
        {"about_licence_plain", Shown::LicenceTab, plain, false},
        {"about_licence_rich_de", Shown::LicenceTab, rich, true},
        {"about_licence_plain_de", Shown::LicenceTab, plain, true},
        {"about_text_de", Shown::AboutTab, rich, true},
        {"reading_splash", Shown::Reading, rich, false},
        {"wait_for_medium_de", Shown::WaitForMedium, rich, true},
    };
    const std::string texts = sandbox.root() + "/texts";
    ASSERT_TRUE(vxtest::makeDirs(texts));
    {
        // The about and splash texts are a single paragraph of 40 clauses each, written once for
        // all cases.
        std::ofstream(texts + "/about.html")
            << "<html><body><p>" << clause.repeated(40).toStdString() << "</p></body></html>";
        std::ofstream(texts + "/splash.html")
            << "<html><body><p>" << clause.repeated(40).toStdString() << "</p></body></html>";
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The licence is rewritten for each case, and the sample is run again to copy it into the
        // collection.
        std::ofstream(texts + "/licence.txt", std::ios::trunc) << c.licence.toStdString();
        ASSERT_TRUE(Sample({QStringLiteral("--license"), QString::fromStdString(texts + "/licence.txt"),
                            QStringLiteral("--about"), QString::fromStdString(texts + "/about.html"),
                            QStringLiteral("--splash"), QString::fromStdString(texts + "/splash.html")}));
        // Reopened because the sample rewrote the collection file.
        ASSERT_TRUE(OpenConfigurationCollection(
            *configuration, CVeltraFilePath(W(Cd() + "/Sample Science.gallerycollection"))));
        configuration->GalleryFolder = CVeltraDirectoryPath(W(Gallery()));
        // Declared inside the loop and installed before ShowAsTheWizardDoes builds its windows, so
        // each window is built in that case's language.
        QTranslator german;
        if (c.german)
        {
            ASSERT_TRUE(german.load(QStringLiteral(QUORVANE_DE_QM))) << QUORVANE_DE_QM;
            QCoreApplication::installTranslator(&german);
        }
        int checked = 0;
        const auto check = [&](QWidget* dialog, const char* viewName)
        {
            ++checked;
            auto* view = dialogtest::Child<QTextEdit>(dialog, viewName);
            ASSERT_TRUE(view && view->isVisible());
            // Delivers pending layout events before anything is measured.
            QCoreApplication::sendPostedEvents();
            dialogtest::SaveScreenshot(dialog, c.name);
            // Places a child widget in the dialog's coordinates, with its own size.
            const auto place = [dialog](const QWidget* widget)
            { return QRect(widget->mapTo(dialog, QPoint(0, 0)), widget->size()); };
            const QScrollBar* bar = view->verticalScrollBar();
            const std::string where =
                std::to_string(dialog->width()) + " x " + std::to_string(dialog->height()) + ": view to " +
                std::to_string(place(view).right()) + ", bar to " + std::to_string(place(bar).right());
            EXPECT_TRUE(dialog->rect().contains(place(view))) << where;
            if (c.dialog == Shown::LicenceTab)
                EXPECT_TRUE(bar->isVisible());
            if (bar->isVisible())
                EXPECT_TRUE(dialog->rect().contains(place(bar))) << where;
            // The room for text inside the view: for example, a 500-pixel viewport with a document
            // margin of 4 leaves 492.
            const qreal textWidth = view->viewport()->width() - 2 * view->document()->documentMargin();
            EXPECT_LE(view->document()->size().width(), view->viewport()->width());
            // The text must not have been laid out narrower than NarrowestTextWidth of the view.
            EXPECT_GE(textWidth, NarrowestTextWidth(view));
        };
        ShowAsTheWizardDoes(c.dialog, [&](QWidget* dialog)
                            { check(dialog, c.dialog == Shown::LicenceTab ? "textEdit" : "editAbout"); });
        EXPECT_EQ(checked, 1);
        if (c.german)
            QCoreApplication::removeTranslator(&german);
    }
}

namespace
{

// The size of the one screen of the offscreen platform, set for a test and
// put back after it. An X server keeps the size it was started with: there
// Set only says whether the screen has the size asked for.
class ScreenSize
{
public:
    // On the offscreen platform, keeps the configuration found at construction and puts it back in
    // the destructor.
    ScreenSize()
    {
        if (Offscreen())
            m_saved = Configuration();
    }
    ~ScreenSize()
    {
        if (Offscreen())
            SetConfiguration(m_saved);
    }
    static bool Offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }
    // Copies the saved configuration, changes only the first screen's width and height, applies it
    // and lets the resulting events run. On any platform, the result is whether the primary screen
    // now has the size asked for.
    bool Set(const QSize& size)
    {
        if (Offscreen())
        {
            QJsonObject configuration = m_saved;
            QJsonArray screens = configuration.value(QLatin1String("screens")).toArray();
            QJsonObject screen = screens.at(0).toObject();
            screen.insert(QLatin1String("width"), size.width());
            screen.insert(QLatin1String("height"), size.height());
            screens.replace(0, screen);
            configuration.insert(QLatin1String("screens"), screens);
            SetConfiguration(configuration);
            QCoreApplication::processEvents();
        }
        return QGuiApplication::primaryScreen()->size() == size;
    }

private:
    // The offscreen platform hands out its configuration getter as a function pointer by name;
    // with no pointer, the result is an empty object.
    static QJsonObject Configuration()
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        auto get = reinterpret_cast<QJsonObject (*)(QPlatformNativeInterface*)>(
            native->nativeResourceForIntegration("configuration"));
        return get ? get(native) : QJsonObject();
    }
    static void SetConfiguration(const QJsonObject& configuration)
    {
        QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        auto set = reinterpret_cast<void (*)(const QJsonObject&, QPlatformNativeInterface*)>(
            native->nativeResourceForIntegration("setConfiguration"));
        // ASSERT_NE returns from this void function if the setter is missing, so the call below
        // never runs on a null pointer.
        ASSERT_NE(set, nullptr);
        set(configuration, native);
    }
    QJsonObject m_saved;
};

} // namespace

// Each dialog with the side picture, opened as the wizard opens it, lies
// within the available area of its screen with every button, view and scroll
// bar inside it: a collection's picture larger than the screen gives way,
// its proportions kept; the built-in picture keeps the sizes the dialogs
// have always had on screens of 800 x 600 and larger, and on 640 x 480 the
// dialogs are on screen. On the offscreen platform every row runs, its
// screen sized for it; on an X server the rows of its screen's size.
TEST_F(MainWindowTest, DialogsLieWithinTheirScreen)
{
    // The order here matches the sizes in kept, which are indexed by d.
    const struct
    {
        Shown dialog;
        const char* name;
    } dialogs[] = {
        {Shown::AboutTab, "about_tab"},
        {Shown::LicenceTab, "about_licence"},
        {Shown::Consent, "consent"},
        {Shown::Reading, "reading"},
        {Shown::WaitForMedium, "wait_for_medium"},
    };
    const struct
    {
        QSize screen;
        bool big; // the collection's 1200 x 900 picture, else the built-in one
        bool german;
        bool keepsSize; // the size the dialog has always had
    } cases[] = {
        {{800, 600}, true, false, false},  {{800, 600}, true, true, false},
        {{1024, 768}, true, false, false}, {{1024, 768}, true, true, false},
        {{800, 600}, false, false, true},  {{800, 600}, false, true, true},
        {{1024, 768}, false, false, true}, {{1920, 1080}, false, false, true},
        {{640, 480}, false, false, false}, {{640, 480}, false, true, false},
    };
    // The sizes of the built-in picture's dialogs, in the order above: the
    // about dialog's tab bar is two pixels higher drawn through X.
    const int aboutHeight = ScreenSize::Offscreen() ? 454 : 456;
    // The sizes expected for the built-in picture, one per entry of dialogs.
    const QSize kept[] = {{604, aboutHeight}, {604, aboutHeight}, {400, 400}, {600, 426}, {600, 431}};
    const QString clause = QStringLiteral("The licensee may use the pages of this collection in lessons. ");
    const std::string texts = sandbox.root() + "/texts";
    ASSERT_TRUE(vxtest::makeDirs(texts));
    std::ofstream(texts + "/licence.txt") << (clause + QLatin1Char('\n')).repeated(200).toStdString();
    std::ofstream(texts + "/about.html")
        << "<html><body><p>" << clause.repeated(40).toStdString() << "</p></body></html>";
    std::ofstream(texts + "/splash.html")
        << "<html><body><p>" << clause.repeated(40).toStdString() << "</p></body></html>";
    ASSERT_TRUE(Sample({QStringLiteral("--license"), QString::fromStdString(texts + "/licence.txt"),
                        QStringLiteral("--about"), QString::fromStdString(texts + "/about.html"),
                        QStringLiteral("--splash"), QString::fromStdString(texts + "/splash.html")}));
    // A circle: drawn out of proportion it would be an ellipse.
    QImage picture(1200, 900, QImage::Format_RGB32);
    // A 1200 x 900 picture with a white circle of diameter 888 centred at 600, 450; a picture
    // scaled out of proportion would show it as an ellipse.
    picture.fill(QColor(40, 90, 160));
    {
        QPainter painter(&picture);
        painter.setPen(QPen(Qt::white, 12));
        painter.drawEllipse(QRect(156, 6, 888, 888));
    }
    // Restores the offscreen screen when the test ends, after the rows below have resized it.
    ScreenSize screenSize;
    int rows = 0;
    for (const auto& c : cases)
    {
        // Rows the screen cannot take are skipped, for example on an X server of another size;
        // rows counts those that ran.
        if (!screenSize.Set(c.screen))
            continue;
        ++rows;
        QTranslator german;
        if (c.german)
        {
            ASSERT_TRUE(german.load(QStringLiteral(QUORVANE_DE_QM))) << QUORVANE_DE_QM;
            QCoreApplication::installTranslator(&german);
        }
        for (size_t d = 0; d < std::size(dialogs); ++d)
        {
            const auto& shown = dialogs[d];
            const std::string name = std::string("screen_") + std::to_string(c.screen.width()) + "x" +
                                     std::to_string(c.screen.height()) + "_" + shown.name +
                                     (c.big ? "_big" : "_builtin") + (c.german ? "_de" : "");
            SCOPED_TRACE(name);
            ASSERT_TRUE(OpenConfigurationCollection(
                *configuration, CVeltraFilePath(W(Cd() + "/Sample Science.gallerycollection"))));
            configuration->GalleryFolder = CVeltraDirectoryPath(W(Gallery()));
            // An empty logo selects the built-in picture.
            configuration->Organization->Logo = c.big ? W("big.png") : CAtlString();
            if (c.big)
            {
                // Saved as big.png in the collection's folder, where the logo name points.
                ASSERT_TRUE(
                    picture.save(QString(configuration->GetFilePath(W("big.png")).GetString()), "PNG"));
            }
            int checked = 0;
            const auto check = [&](QWidget* dialog)
            {
                ++checked;
                QCoreApplication::sendPostedEvents();
                dialogtest::SaveScreenshot(dialog, name.c_str());
                // The usable area of the dialog's screen.
                const QRect area = dialog->screen()->availableGeometry();
                const auto text = [](const QRect& r)
                {
                    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " +
                           std::to_string(r.x()) + ", " + std::to_string(r.y());
                };
                std::printf("%s: %d x %d, frame %s\n", name.c_str(), dialog->width(), dialog->height(),
                            text(dialog->frameGeometry()).c_str());
                EXPECT_EQ(dialog->screen()->size(), c.screen);
                // frameGeometry includes the window frame, so the whole window must fit the area.
                EXPECT_TRUE(area.contains(dialog->frameGeometry()))
                    << text(dialog->frameGeometry()) << " on " << text(area);
                int views = 0;
                // Checks every visible view, button and scroll bar that belongs to this dialog's
                // own window: each must lie inside the dialog and be no smaller than its minimum
                // size hint.
                for (QWidget* widget : dialog->findChildren<QWidget*>())
                {
                    const bool view = qobject_cast<QAbstractScrollArea*>(widget) != nullptr;
                    if (!widget->isVisibleTo(dialog) || widget->window() != dialog ||
                        !(view || qobject_cast<QAbstractButton*>(widget) ||
                          qobject_cast<QScrollBar*>(widget)))
                        continue;
                    views += view;
                    const QRect place(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
                    const std::string what = widget->metaObject()->className() + std::string(" ") +
                                             widget->objectName().toStdString() + " " + text(place);
                    EXPECT_TRUE(dialog->rect().contains(place)) << what << " in " << text(dialog->rect());
                    const QSize least = widget->minimumSizeHint();
                    EXPECT_TRUE(widget->width() >= least.width() && widget->height() >= least.height())
                        << what << " smaller than " << least.width() << " x " << least.height();
                }
                EXPECT_GE(views, 1);
                // A picture that gave way keeps its proportions.
                for (QWidget* widget : dialog->findChildren<QWidget*>())
                {
                    auto* panel = dynamic_cast<AboutWidget*>(widget);
                    if (panel != nullptr && panel->isVisibleTo(dialog) && c.big)
                    {
                        // The panel keeps the picture's 4:3 shape within one pixel; a minimum
                        // width of 400 must come with a minimum height near 300.
                        EXPECT_NEAR(panel->minimumWidth() * 900.0 / 1200.0, panel->minimumHeight(), 1.0)
                            << panel->minimumWidth() << " x " << panel->minimumHeight();
                    }
                }
                if (c.keepsSize)
                {
                    EXPECT_EQ(dialog->size(), kept[d]) << text(dialog->geometry());
                }
            };
            ShowAsTheWizardDoes(shown.dialog, check);
            EXPECT_EQ(checked, 1);
            // Drops the main window, so the next dialog starts with a fresh one.
            window.reset();
        }
        if (c.german)
            QCoreApplication::removeTranslator(&german);
    }
    // At least one row must have run, whatever the screen's size.
    EXPECT_GE(rows, 1) << "no row for a screen of " << QGuiApplication::primaryScreen()->size().width()
                       << " x " << QGuiApplication::primaryScreen()->size().height();
}
