// The diagnostics window against the stand-in board service: the board
// panel's texts and controls and the actions it enables, the controller
// pages as the selected board changes, the logging-mask messages, the log
// follower, the panel's commands, the connection coming and going, Stop, and
// what a report leaves of the process-wide names.
#include "DiagUiTestSupport.h"
#include "diagnostics/core/DiagnosticsReport.h"
#include "diagnostics/core/ServiceLogFollower.h"
#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/core/tests/DiagTestSupport.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKDiagnostics.h"
#include "didir/protocol/DidirMessageIds.h"
#include "platform/files/OutsideFileReason.h"
#include "platform/files/Registry.h"
#include "platform/services/UrlOpener.h"
#include "testing/ModalScript.h"
#include "testing/PrivatePids.h"
#include "testing/SecondUser.h"
#include "testing/TabChain.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace vxdiag;

using diaguitest::BoardActions;
using diaguitest::ReadPanel;
using diaguitest::Spin;
using didirtest::PayloadOf;

namespace
{

std::string Ints(std::initializer_list<int32_t> values)
{
    std::string hex;
    for (int32_t v : values)
        hex += didirtest::Format("%08x", uint32_t(v));
    return hex;
}

// Answers the next message box with the given button.
vxtest::ModalScript::Step Press(QMessageBox::StandardButton button)
{
    return [button](QWidget* dialog)
    {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            box->button(button)->click();
    };
}

class StandInWindowTest : public diaguitest::WindowTest
{
protected:
    void SetUp() override
    {
        diaguitest::WindowTest::SetUp();
        if (!m_privateNetwork)
            GTEST_SKIP() << "no private network";
        if (access(didirtest::StandInPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "stand-in not built";
        // Every window here is opened with the service up and is taken as
        // connected when it is built: discovery and handshake get the time a
        // busy machine needs (the limits only bound a failure).
        VXSDKWaits waits = didirtest::ShortWaits();
        waits.DiscoveryTimeoutMs = 10000;
        waits.HandshakeTimeoutMs = 10000;
        CVXSDKInternal::SetWaits(waits);
        service.reset(new didirtest::StandIn());
    }
    void TearDown() override
    {
        window.reset();
        service.reset();
    }
    void Command(const std::string& json) { ASSERT_TRUE(service->Command(json)) << json; }
    void Boards(const std::string& list) { Command(R"({"cmd": "boards", "boards": )" + list + "}"); }
    void Reply(int id, const std::string& what)
    {
        Command(R"({"cmd": "reply", "id": )" + std::to_string(id) + ", " + what + "}");
    }
    void Open()
    {
        window.reset(new CVXDiagnosticsQt);
        workbench = window->GetWorkbench();
        ASSERT_TRUE(workbench->IsSDKConnected());
    }
    // Opens the window on a service whose log ("start" so far) the test
    // writes through file.
    void OpenWithLog(QFile& file)
    {
        const std::string logPath = sandbox.tmp() + "/service.log";
        file.setFileName(QString::fromStdString(logPath));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("start\n");
        file.flush();
        Reply(DidirMsgServiceLogFileRequest, "\"text\": \"" + logPath + "\"");
        Open();
    }
    // Everything the window sent so far has reached the service's output.
    void Sync()
    {
        static int round = 0;
        ++round;
        workbench->GetDidirSettingsSDK()->GetDidirSetting(777, round);
        ASSERT_FALSE(service->WaitFor("message", Ints({777, round})).empty());
    }
    // Nothing with this id was sent since the last time one was taken.
    bool NothingSent(int id)
    {
        Sync();
        return service->WaitForMessage(id, 0).empty();
    }
    std::string NextPayload(int id) { return PayloadOf(service->WaitForMessage(id)); }

    std::unique_ptr<didirtest::StandIn> service;
    std::unique_ptr<CVXDiagnosticsQt> window;
    CVXDiagWorkbench* workbench = nullptr;
};

// The panel's texts and controls and the actions enabled for the board the
// panel selects, one board configuration per case.
TEST_F(StandInWindowTest, PanelAndEnablingRulesFollowTheBoard)
{
    const struct
    {
        const char* name;
        const char* boards;
        int usb;
        const char* status;
        const char* controls;
        const char* actions;
        const char* connectionIcon;
    } cases[] = {
        {"camera-based, working, non-projected", R"([{"id": 1, "state": 0, "model": 139, "projected": 0}])",
         0, "This Veltra Didir interactive whiteboard is working properly.",
         "connect 1, disconnect 1, orient 1, projected 1/0, non-projected 0/0",
         "trace 1, send 1, pnp 1, switch 1, tool trace 1, panel 1, vistrel 1, ql770 0, k-series 0, start 0, "
         "stop 1",
         ":/imgs/SerialPort.png"},
        {"QL-770 without data", R"([{"id": 1, "state": 5, "model": 142}])", 0,
         "No data is being received on this port.",
         "connect 1, disconnect 1, orient 1, projected 1/0, non-projected 0/0",
         "trace 1, send 1, pnp 1, switch 0, tool trace 1, panel 1, vistrel 0, ql770 1, k-series 0, start 0, "
         "stop 1",
         ":/imgs/SerialPort.png"},
        {"K-Series, non-projected", R"([{"id": 1, "state": 0, "model": 143, "projected": 0}])", 0,
         "This Veltra Didir interactive whiteboard is working properly.",
         "connect 1, disconnect 1, orient 1, projected 0/1, non-projected 1/1",
         "trace 1, send 1, pnp 1, switch 0, tool trace 1, panel 1, vistrel 0, ql770 0, k-series 1, start 0, "
         "stop 1",
         ":/imgs/SerialPort.png"},
        {"USB board being analysed", R"([{"id": 1, "state": 6, "model": 130, "projected": 1}])", 1,
         "Analyzing incoming data to determine if it is a Veltra Didir interactive whiteboard.",
         "connect 1, disconnect 0, orient 1, projected 1/1, non-projected 0/1",
         "trace 1, send 1, pnp 0, switch 1, tool trace 1, panel 1, vistrel 0, ql770 0, k-series 0, start 0, "
         "stop 1",
         ":/imgs/Usb.png"},
        {"only an unplugged board", R"([{"id": 1, "state": 4, "model": 139}])", 0,
         "No Veltra Boards are connected. ",
         "connect 1, disconnect 0, orient 0, projected 0/0, non-projected 0/0",
         "trace 0, send 0, pnp 0, switch 0, tool trace 0, panel 0, vistrel 0, ql770 0, k-series 0, start 0, "
         "stop 1",
         nullptr},
    };
    Reply(DidirMsgPortNameRequest, R"("text": "Front")");
    for (const auto& c : cases)
    {
        Boards(c.boards);
        Reply(DidirMsgUsbConnectionRequest, "\"ints\": [" + std::to_string(c.usb) + "]");
        Open();
        const diaguitest::PanelState panel = ReadPanel(*window);
        EXPECT_EQ(panel.status, QString::fromUtf8(c.status)) << c.name;
        EXPECT_EQ(panel.controls, QString::fromUtf8(c.controls)) << c.name;
        EXPECT_EQ(BoardActions(workbench), QString::fromUtf8(c.actions)) << c.name;
        EXPECT_EQ(panel.rows, c.connectionIcon ? 1 : 0) << c.name;
        if (c.connectionIcon && panel.rows == 1)
        {
            EXPECT_EQ(panel.names, QStringList({"Front"})) << c.name;
            const QModelIndex icon =
                window->findChild<QTableView*>(QStringLiteral("boardTable"))->model()->index(0, 0);
            EXPECT_EQ(qvariant_cast<QIcon>(icon.data(Qt::DecorationRole)).pixmap(16).toImage(),
                      QIcon(QString::fromLatin1(c.connectionIcon)).pixmap(16).toImage())
                << c.name;
        }
        if (c.usb == 0 && c.connectionIcon)
        {
            window->show();
            diaguitest::SaveScreenshot(*window, "diagnostics_main_window_board.png");
        }
        window.reset();
    }
}

// The controller pages follow the selected board: choosing a camera-based
// board while the QL-770 page shows hides that page, unchecks and disables
// its item; a list refresh selects the first row again, an icon refresh
// keeps the row; the hidden shortcut enables every bar item until the next
// selection; a lost connection hides every page.
TEST_F(StandInWindowTest, ControllerPagesFollowTheSelectedBoard)
{
    Boards(R"([{"id": 1, "state": 0, "model": 142}, {"id": 2, "state": 0, "model": 139}])");
    Open();
    QWidget* pages[4];
    for (int i = 0; i < 4; ++i)
    {
        pages[i] = new QWidget;
        workbench->SetControllerPage(ControllerPage(i), pages[i]);
    }
    window->show();
    QWidget* ql770 = pages[int(ControllerPage::QL770bar)];
    QWidget* vistrel = pages[int(ControllerPage::Vistrelbar)];
    QTableView* table = window->findChild<QTableView*>(QStringLiteral("boardTable"));
    auto select = [&](int row)
    {
        table->selectionModel()->setCurrentIndex(
            table->model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    using A = DiagAction;

    EXPECT_EQ(workbench->GetCurrentDidir(), 1);
    EXPECT_EQ(table->selectionModel()->selectedIndexes().size(), 3); // the first row's three cells
    workbench->Action(A::QL770Bar)->trigger();
    EXPECT_TRUE(ql770->isVisible());

    select(1);
    EXPECT_EQ(workbench->GetCurrentDidir(), 2);
    EXPECT_FALSE(ql770->isVisible());
    EXPECT_FALSE(workbench->Action(A::QL770Bar)->isChecked());
    EXPECT_FALSE(workbench->Action(A::QL770Bar)->isEnabled());
    EXPECT_TRUE(workbench->Action(A::VistrelBar)->isEnabled());

    vxtest::ModalScript boxes;
    boxes.then(Press(QMessageBox::Ok)); // the warning before the camera page
    workbench->Action(A::VistrelBar)->trigger();
    EXPECT_EQ(boxes.answered(), 1);
    EXPECT_TRUE(vistrel->isVisible());

    workbench->GetSettingWidget()->updateIconForTableWidget();
    EXPECT_EQ(workbench->GetSettingWidget()->GetCurrentRow(), 1);
    EXPECT_TRUE(vistrel->isVisible());

    workbench->enableAllDialogs();
    for (A a : {A::ControlPanelBar, A::VistrelBar, A::QL770Bar, A::SeriesKSetup})
        EXPECT_TRUE(workbench->Action(a)->isEnabled());
    workbench->enableDangerousBtn(); // no page offers such buttons: nothing changes
    EXPECT_TRUE(vistrel->isVisible());

    workbench->GetSettingWidget()->updateListForTableWidget();
    EXPECT_EQ(workbench->GetSettingWidget()->GetCurrentRow(), 0);
    EXPECT_EQ(workbench->GetCurrentDidir(), 1);
    EXPECT_FALSE(vistrel->isVisible());
    EXPECT_FALSE(workbench->Action(A::VistrelBar)->isEnabled());
    EXPECT_FALSE(workbench->Action(A::SeriesKSetup)->isEnabled());

    workbench->Action(A::ControlPanelBar)->trigger();
    EXPECT_TRUE(pages[int(ControllerPage::Glowbar)]->isVisible());
    Command(R"({"cmd": "stop"})");
    ASSERT_TRUE(Spin(
        [&]
        {
            window->updateVXDiag();
            return workbench->Action(A::StartService)->isEnabled();
        }));
    for (QWidget* page : pages)
        EXPECT_FALSE(page->isVisible());
    EXPECT_EQ(BoardActions(workbench),
              QStringLiteral("trace 0, send 0, pnp 0, switch 0, tool trace 0, panel 0, "
                             "vistrel 0, ql770 0, k-series 0, start 1, stop 0"));
    EXPECT_EQ(ReadPanel(*window).status, QStringLiteral("The Veltra Didir Service is not running"));
}

// What the Messages menu, the Control Panel Bar and closing the window send
// as the service's logging mask, step by step ("" = nothing sent).
TEST_F(StandInWindowTest, LoggingMaskSequence)
{
    Boards(R"([{"id": 1, "state": 0, "model": 130}])");
    Reply(DidirMsgLoggingMaskRequest, R"("ints": [64])");
    Open();
    using A = DiagAction;
    auto setDebugKey = [](bool on)
    {
        QSettings settings(CVXDiagnosticsQt::SettingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("VXDiagnostics/Settings/DebugMenuItem"), on);
    };
    const struct
    {
        const char* step;
        std::function<void()> run;
        int sent; // -1: nothing
        int mask;
    } steps[] = {
        {"start-up takes the service's mask", [] {}, -1, 0x41},
        {"verbose on", [&] { workbench->Action(A::ShowVerbose)->trigger(); }, 0x43, 0x43},
        {"stop logging", [&] { workbench->Action(A::StopLogging)->trigger(); }, 0x00, 0x43},
        {"raw data on while stopped", [&] { workbench->Action(A::ShowRawData)->trigger(); }, -1, 0x4B},
        {"xy data off while stopped", [&] { workbench->Action(A::ShowXYData)->trigger(); }, -1, 0x0B},
        {"start logging from the tool bar", [&] { workbench->Action(A::ToolStartStopLogging)->trigger(); },
         0x0B, 0x0B},
        {"control panel bar shown", [&] { workbench->Action(A::ControlPanelBar)->trigger(); }, 0x0F, 0x0F},
        {"processed data off while the panel shows",
         [&] { workbench->Action(A::ShowProcessedData)->trigger(); }, 0x0F, 0x0F},
        {"control panel bar hidden", [&] { workbench->Action(A::ControlPanelBar)->trigger(); }, -1, 0x0F},
        {"processed data off", [&] { workbench->Action(A::ShowProcessedData)->trigger(); }, 0x0B, 0x0B},
        {"debug item added",
         [&]
         {
             setDebugKey(true);
             workbench->resetMessageMenu();
         },
         -1, 0x0B},
        {"debug on", [&] { workbench->Action(A::ShowDebug)->trigger(); }, 0x1B, 0x1B},
        {"checked debug item removed",
         [&]
         {
             setDebugKey(false);
             workbench->resetMessageMenu();
         },
         0x0B, 0x0B},
    };
    for (const auto& s : steps)
    {
        s.run();
        if (s.sent < 0)
            EXPECT_TRUE(NothingSent(DidirMsgSetLoggingMask)) << s.step;
        else
            EXPECT_EQ(NextPayload(DidirMsgSetLoggingMask), Ints({s.sent})) << s.step;
        EXPECT_EQ(workbench->GetLoggingMask(), s.mask) << s.step;
    }
    EXPECT_EQ(workbench->Action(A::StopLogging)->text(), QStringLiteral("Stop Logging"));
    EXPECT_TRUE(workbench->Action(A::ShowProcessedData)->isEnabled());

    vxtest::ModalScript boxes;
    boxes.then(Press(QMessageBox::Yes)); // all flags back to normal
    window->close();
    EXPECT_EQ(boxes.answered(), 1);
    EXPECT_EQ(NextPayload(DidirMsgSetLoggingMask), Ints({1}));
}

// The message log follows the service's log file: its last 100 KB at
// start, what is appended, a file that shrank afresh; a log named only later
// is read from its last 100 KB too, and an unanswered question is not asked
// again at once.
TEST_F(StandInWindowTest, LogFollowerInTheWindow)
{
    const std::string logPath = sandbox.tmp() + "/service.log";
    std::string big;
    for (int i = 0; big.size() < 300000; ++i)
        big += "line " + std::to_string(i) + " of the board service's log\n";
    auto writeLog = [&](const std::string& text, bool append)
    {
        QFile file(QString::fromStdString(logPath));
        ASSERT_TRUE(file.open(append ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.data(), qint64(text.size()));
    };
    writeLog(big, false);
    Reply(DidirMsgServiceLogFileRequest, "\"text\": \"" + logPath + "\"");
    Open();
    QTextEdit* log = workbench->GetLogView();
    const QString tail = QString::fromStdString(big.substr(big.size() - 102400)).trimmed();
    EXPECT_EQ(log->toPlainText(), tail);

    writeLog("appended line\n", true);
    window->updateVXDiag();
    EXPECT_EQ(log->toPlainText(), tail + QStringLiteral("\nappended line"));
    window->updateVXDiag(); // nothing new
    EXPECT_EQ(log->toPlainText(), tail + QStringLiteral("\nappended line"));

    writeLog("after the service cleared it\n", false);
    window->updateVXDiag();
    EXPECT_EQ(log->toPlainText(), QStringLiteral("after the service cleared it"));
    workbench->Action(DiagAction::ClearLog)->trigger();
    EXPECT_TRUE(log->toPlainText().isEmpty());
    EXPECT_FALSE(service->WaitForMessage(DidirMsgClearMessageLog).empty());
    window.reset();

    // Named later: one question, none during the pause after it, then the
    // file's last 100 KB.
    Reply(DidirMsgServiceLogFileRequest, R"("text": "")");
    while (!service->WaitForMessage(DidirMsgServiceLogFileRequest, 0).empty())
    {
    }
    Open();
    log = workbench->GetLogView();
    for (int tick = 0; tick < 4; ++tick)
        window->updateVXDiag();
    ASSERT_FALSE(service->WaitForMessage(DidirMsgServiceLogFileRequest).empty());
    EXPECT_TRUE(NothingSent(DidirMsgServiceLogFileRequest));
    EXPECT_TRUE(log->toPlainText().isEmpty());
    writeLog(big, false);
    Reply(DidirMsgServiceLogFileRequest, "\"text\": \"" + logPath + "\"");
    window->GetLogFollower()->SetRetryDelayMs(0);
    window->updateVXDiag(); // names it
    window->updateVXDiag(); // reads it
    EXPECT_EQ(log->toPlainText(), tail);
}

// What the service may name as its log, one row each, in the window: what
// the view shows, that the window's event loop keeps running, and the
// bytes the follower read on the first tick and the next. The test gives
// every tick itself (the window's own timer is stopped), and each row waits
// for the service's answer to the log question: neither depends on the
// machine's load.
TEST_F(StandInWindowTest, LogTableInTheWindow)
{
    VXSDKWaits waits = CVXSDKInternal::GetWaits();
    waits.RequestTimeoutMs = 60000; // only bounds a failure
    CVXSDKInternal::SetWaits(waits);
    const std::string folder = sandbox.tmp();
    const std::string fifo = folder + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const qint64 k2GiB = qint64(2) << 30;
    const std::string markup = "<img src=\"" + fifo + "\"> <b>bold</b> <img src=\"/dev/zero\">";
    auto write = [](const std::string& path, const std::string& text, qint64 sparseSize = 0)
    {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        if (sparseSize && (!file.resize(sparseSize - qint64(text.size())) || !file.seek(file.size())))
            return false;
        return file.write(text.data(), qint64(text.size())) == qint64(text.size());
    };
    const struct Case
    {
        const char* name;
        bool rootOnly;
        // Prepares the path before the service names it (at start-up: "").
        std::function<bool(const std::string&)> before;
        // Changes it after the first tick that read it.
        std::function<bool(const std::string&)> after;
        QString shown;      // what the view shows at the end (prefix)
        qint64 firstBytes;  // read by the tick that names it and the next
        qint64 secondBytes; // read by the tick after the change
    } cases[] = {
        {"200 MB log named after start-up", false,
         [&](const std::string& p) { return write(p, "the 200 MB log's last line\n", 200 << 20); }, nullptr,
         QStringLiteral("the 200 MB log's last line"), CServiceLogFollower::kLogTailBytes, 0},
        {"replaced by a 2 GiB sparse file", false,
         [&](const std::string& p) { return write(p, "old log\n"); },
         [&](const std::string& p) {
             return write(p + ".new", "sparse end\n", k2GiB) &&
                    ::rename((p + ".new").c_str(), p.c_str()) == 0;
         },
         QStringLiteral("sparse end"), 8, CServiceLogFollower::kLogTailBytes},
        {"grown in place to 2 GiB", false, [&](const std::string& p) { return write(p, "old log\n"); },
         [&](const std::string& p) { return ::truncate(p.c_str(), k2GiB) == 0; }, QStringLiteral("old log"),
         8, CServiceLogFollower::kMaxReadBytes},
        {"a FIFO", false, [&](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, nullptr,
         QStringLiteral("The board service's log %1 cannot be read: it is not a regular file."), 0, 0},
        {"another user's link to a root-only file, as root", true,
         [&](const std::string& p)
         {
             return write(p + ".secret", "root only\n") && ::chmod((p + ".secret").c_str(), 0600) == 0 &&
                    ::symlink((p + ".secret").c_str(), p.c_str()) == 0 && vxtest::GiveToSecondUser(p);
         },
         nullptr,
         QStringLiteral(
             "The board service's log %1 cannot be read: it is reached through a link another user "
             "owns, which is not followed as root."),
         0, 0},
        // The folder becomes the second user's: root then reads there only
        // what that user could read.
        {"a second name of a root-only file in another user's folder, as root", true,
         [&](const std::string& p)
         {
             return write(p + ".secret", "root only\n") && ::chmod((p + ".secret").c_str(), 0600) == 0 &&
                    ::link((p + ".secret").c_str(), p.c_str()) == 0 && vxtest::GiveToSecondUser(folder);
         },
         nullptr,
         QStringLiteral("The board service's log %1 cannot be read: it lies where another user can change "
                        "it, and that user could not read it."),
         0, 0},
        {"a log that shrinks", false, [&](const std::string& p) { return write(p, "long first line\n"); },
         [&](const std::string& p) { return write(p, "short\n"); }, QStringLiteral("short"), 16, 6},
        {"a line with markup", false, [&](const std::string& p) { return write(p, markup + "\n"); }, nullptr,
         QString::fromStdString(markup), qint64(markup.size() + 1), 0},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        const std::string path = folder + "/log" + std::to_string(++round);
        ASSERT_TRUE(c.before(path));
        Reply(DidirMsgServiceLogFileRequest, R"("text": "")");
        Open();
        auto* refresh = window->findChild<QTimer*>(QStringLiteral("refreshTimer"));
        ASSERT_NE(refresh, nullptr);
        refresh->stop();
        QTextEdit* log = workbench->GetLogView();
        CServiceLogFollower* follower = window->GetLogFollower();
        follower->SetRetryDelayMs(0);
        int ticks = 0;
        QTimer counter;
        QObject::connect(&counter, &QTimer::timeout, [&] { ++ticks; });
        counter.start(0);
        // One tick of the window; the bytes it read.
        auto tickAndCount = [&]
        {
            const qint64 before = follower->BytesRead();
            window->updateVXDiag();
            const qint64 read = follower->BytesRead() - before;
            log->grab(); // lays out and paints what was shown
            const int seen = ticks;
            EXPECT_TRUE(Spin([&] { return ticks > seen + 2; })); // the window keeps ticking
            return read;
        };
        Reply(DidirMsgServiceLogFileRequest, "\"text\": \"" + path + "\"");
        qint64 first = tickAndCount(); // names it
        first += tickAndCount();       // reads it
        EXPECT_EQ(first, c.firstBytes);
        if (c.after)
        {
            ASSERT_TRUE(c.after(path));
            EXPECT_EQ(tickAndCount(), c.secondBytes);
        }
        const QString shown =
            c.shown.contains(QLatin1String("%1")) ? c.shown.arg(QString::fromStdString(path)) : c.shown;
        EXPECT_TRUE(log->toPlainText().startsWith(shown) || log->toPlainText().endsWith(shown))
            << log->toPlainText().left(200).toStdString();
        // Shown as written: nothing of it became a picture or a format.
        for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it)
                EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
        window.reset();
    }
}

// Under German the log view's sentence is German to its end: the reason
// comes from the platform's catalogue (the opener's reasons, every one of
// them translated) or the program's (the link rule as root), both as built
// beside the program.
TEST_F(StandInWindowTest, LogViewSaysWhyInGerman)
{
    const QString built = qEnvironmentVariable("VX_BINARY_DIR") + QStringLiteral("/diagnostics/");
    QTranslator program;
    QTranslator platform;
    ASSERT_TRUE(program.load(built + QStringLiteral("VXDiagnostics_de.qm"))) << built.toStdString();
    ASSERT_TRUE(platform.load(built + QStringLiteral("PlatformUi_de.qm"))) << built.toStdString();
    const OutsideFileError values[] = {OutsideFileError::Missing, OutsideFileError::NotRegular,
                                       OutsideFileError::Link, OutsideFileError::NotReadableByUser,
                                       OutsideFileError::Unreadable};
    for (OutsideFileError value : values)
        EXPECT_EQ(OutsideFileReason(value).toStdString(), OutsideFileErrorText(value));
    QCoreApplication::installTranslator(&program);
    QCoreApplication::installTranslator(&platform);
    for (OutsideFileError value : values)
    {
        const std::string german = OutsideFileReason(value).toStdString();
        EXPECT_FALSE(german.empty());
        EXPECT_NE(german, OutsideFileErrorText(value));
    }

    const std::string folder = sandbox.tmp();
    const struct Case
    {
        const char* name;
        bool rootOnly;
        std::function<bool(const std::string&)> make;
        QString shown;
    } cases[] = {
        {"a FIFO", false, [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; },
         QStringLiteral("Das Protokoll des Board-Dienstes %1 kann nicht gelesen werden: es ist keine "
                        "reguläre Datei.")},
        {"a folder", false, [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; },
         QStringLiteral("Das Protokoll des Board-Dienstes %1 kann nicht gelesen werden: es ist keine "
                        "reguläre Datei.")},
        {"another user's link, as root", true,
         [](const std::string& p)
         { return ::symlink("/dev/null", p.c_str()) == 0 && vxtest::GiveToSecondUser(p); },
         QStringLiteral("Das Protokoll des Board-Dienstes %1 kann nicht gelesen werden: der Weg dorthin "
                        "führt über eine Verknüpfung, die einem anderen Benutzer gehört und der als Root "
                        "nicht gefolgt wird.")},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        const std::string path = folder + "/german" + std::to_string(++round);
        ASSERT_TRUE(c.make(path));
        Reply(DidirMsgServiceLogFileRequest, R"("text": "")");
        Open();
        window->GetLogFollower()->SetRetryDelayMs(0);
        Reply(DidirMsgServiceLogFileRequest, "\"text\": \"" + path + "\"");
        const QString shown = c.shown.arg(QString::fromStdString(path));
        QTextEdit* log = workbench->GetLogView();
        EXPECT_TRUE(Spin(
            [&]
            {
                window->updateVXDiag();
                return log->toPlainText().contains(shown);
            }))
            << log->toPlainText().left(300).toStdString();
        window.reset();
    }
    QCoreApplication::removeTranslator(&platform);
    QCoreApplication::removeTranslator(&program);
}

// A log without line ends and one of long lines: a tick adds at most the
// line bound to the view, and the view keeps at most its character bound,
// the newest text last.
TEST_F(StandInWindowTest, LogViewStaysBoundedWhateverTheLinesLength)
{
    QFile file;
    ASSERT_NO_FATAL_FAILURE(OpenWithLog(file));
    QTextEdit* log = workbench->GetLogView();
    window->updateVXDiag();
    const int kLine = CServiceLogFollower::kMaxLineBytes;

    // One line without end, a tick's read at a time.
    for (int tick = 0; tick < 3; ++tick)
    {
        const int before = log->document()->characterCount();
        file.write(QByteArray(int(CServiceLogFollower::kMaxReadBytes), 'x'));
        file.flush();
        window->updateVXDiag();
        EXPECT_LE(log->document()->characterCount() - before, kLine + 3) << "tick " << tick;
    }
    // Lines just under the bound, far more than the view keeps.
    file.write("\n");
    const QByteArray line = QByteArray(kLine - 8, 'y');
    for (int round = 0; round < 10; ++round)
    {
        QByteArray lines;
        for (int i = 0; i < 200; ++i)
            lines += line + QByteArray::number(round * 1000 + i).rightJustified(7, '0') + "\n";
        file.write(lines);
        file.flush();
        window->updateVXDiag();
        EXPECT_LE(log->document()->characterCount(), CVXDiagnosticsQt::kLogViewMaxChars + 1);
    }
    EXPECT_TRUE(log->toPlainText().endsWith(QString::fromLatin1(line + "0009199")));
}

// The view keeps the newest 100,000 lines; Clear Log empties it and the
// limit holds afterwards.
TEST_F(StandInWindowTest, LogViewKeepsTheNewestLines)
{
    QFile file;
    ASSERT_NO_FATAL_FAILURE(OpenWithLog(file));
    QTextEdit* log = workbench->GetLogView();
    int line = 0;
    auto addLines = [&](int count)
    {
        QByteArray lines;
        for (int i = 0; i < count; ++i)
            lines += "line " + QByteArray::number(line++) + "\n";
        file.write(lines);
        file.flush();
        window->updateVXDiag();
    };
    for (int round = 0; round < 2; ++round)
        addLines(55000);
    EXPECT_EQ(log->document()->blockCount(), CVXDiagnosticsQt::kLogViewMaxLines);
    EXPECT_TRUE(log->toPlainText().endsWith(QStringLiteral("line 109999")));
    EXPECT_TRUE(log->toPlainText().startsWith(QStringLiteral("line 10000\n")));
    workbench->Action(DiagAction::ClearLog)->trigger();
    EXPECT_TRUE(log->toPlainText().isEmpty());
    for (int round = 0; round < 2; ++round)
        addLines(55000);
    EXPECT_EQ(log->document()->blockCount(), CVXDiagnosticsQt::kLogViewMaxLines);
}

// The panel's commands: the mode question (No restores, Yes sends), a
// click on the mode the board has, Disconnect, Orient on a K-Series board,
// and a serial-port detection run tick by tick.
TEST_F(StandInWindowTest, PanelCommands)
{
    vxtest::TempDir install("didirinstall");
    const std::string orientRecord = install.file("orient");
    diagtest::WriteRecorder(install, "bin/Orient", orientRecord);
    diagtest::SetDidirDirectory(install.path());
    Boards(R"([{"id": 1, "state": 0, "model": 143, "projected": 1}])");
    Reply(DidirMsgAddSerialPortRequest, R"("ints": [3])");
    Open();
    CVXSettingWidget* panel = workbench->GetSettingWidget();
    auto* projected = panel->findChild<QRadioButton*>(QStringLiteral("projectedRadio"));
    auto* nonProjected = panel->findChild<QRadioButton*>(QStringLiteral("nonProjectedRadio"));
    ASSERT_TRUE(projected->isChecked());
    ASSERT_TRUE(nonProjected->isEnabled());

    vxtest::ModalScript boxes;
    boxes.then(Press(QMessageBox::No));
    nonProjected->click();
    EXPECT_EQ(boxes.answered(), 1);
    EXPECT_TRUE(projected->isChecked());
    EXPECT_TRUE(NothingSent(DidirMsgDidirList));

    boxes.then(Press(QMessageBox::Yes));
    nonProjected->click();
    EXPECT_EQ(boxes.answered(), 2);
    EXPECT_FALSE(service->WaitForMessage(DidirMsgDidirList).empty());
    EXPECT_TRUE(nonProjected->isChecked()); // until the service's answer refreshes the record

    projected->click(); // the record is still projected: nothing to change
    EXPECT_TRUE(NothingSent(DidirMsgDidirList));

    panel->findChild<QPushButton*>(QStringLiteral("disconnectButton"))->click();
    EXPECT_FALSE(service->WaitForMessage(DidirMsgDidirList).empty());

    panel->findChild<QPushButton*>(QStringLiteral("orientButton"))->click();
    EXPECT_EQ(NextPayload(DidirMsgTestMessage), Ints({1, 38, 4}));
    ASSERT_TRUE(diagtest::WaitForFile(orientRecord));
    EXPECT_EQ(vxtest::ReadArgsRecord(orientRecord), std::vector<std::string>({"0", "1"}));

    // Two ports, both answered with board 3, which the service does not know
    // (state 4): each check disables it; the fifth tick stops the run.
    panel->SetSerialPortList({QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyS1")});
    panel->StartDetectingSerialPorts();
    EXPECT_TRUE(panel->GetDetectionTimer()->isActive());
    EXPECT_EQ(panel->GetDetectionTimer()->interval(), 2000);
    for (int tick = 0; tick < 5; ++tick)
        panel->detectingSerialPorts();
    EXPECT_FALSE(panel->GetDetectionTimer()->isActive());
    for (const char* port : {"/dev/ttyS0", "/dev/ttyS1"})
    {
        const std::string request = service->WaitForMessage(DidirMsgAddSerialPortRequest);
        EXPECT_NE(QByteArray::fromHex(QByteArray::fromStdString(PayloadOf(request))).indexOf(port), -1)
            << request;
    }
    EXPECT_FALSE(service->WaitForMessage(DidirMsgDidirList).empty());
    EXPECT_FALSE(service->WaitForMessage(DidirMsgDidirList).empty());
    EXPECT_TRUE(NothingSent(DidirMsgDidirList));
}

// The connection goes and comes back: a board leaving the list, the lost
// connection on the next tick, and the reconnection taking the service's
// mask again (and sending it); Stop ends the service program. Stop ends a
// process of the user found by its name: the test runs in a PID namespace
// of its own, where no other suite's program of that name can be found.
TEST_F(StandInWindowTest, ServiceRestartAndStop)
{
    VX_IN_PRIVATE_PIDS();
    Boards(R"([{"id": 1, "state": 0, "model": 130}, {"id": 2, "state": 0, "model": 130}])");
    Reply(DidirMsgLoggingMaskRequest, R"("ints": [8])");
    Open();
    EXPECT_EQ(ReadPanel(*window).rows, 2);

    Boards(R"([{"id": 1, "state": 0, "model": 130}, {"id": 2, "state": 4, "model": 130}])");
    Command(R"({"cmd": "send", "id": 15})");
    ASSERT_TRUE(Spin([&] { return ReadPanel(*window).rows == 1; }));

    int listChanges = 0;
    QObject::connect(workbench, &CVXDiagWorkbench::didirListChanged, [&] { ++listChanges; });
    // The service goes away and stays away until the window has seen it go
    // (a restart in one step could be over before the next tick looks).
    Command(R"({"cmd": "stop"})");
    ASSERT_TRUE(Spin(
        [&]
        {
            window->updateVXDiag();
            return workbench->Action(DiagAction::StartService)->isEnabled();
        }));
    EXPECT_EQ(listChanges, 1);
    EXPECT_FALSE(workbench->Action(DiagAction::StopService)->isEnabled());
    EXPECT_EQ(ReadPanel(*window).rows, 0);
    window->updateVXDiag();
    EXPECT_EQ(listChanges, 1);
    Command(R"({"cmd": "start"})");

    ASSERT_TRUE(Spin([&] { return workbench->Action(DiagAction::StopService)->isEnabled(); }));
    EXPECT_FALSE(workbench->Action(DiagAction::StartService)->isEnabled());
    EXPECT_EQ(NextPayload(DidirMsgSetLoggingMask), Ints({9}));
    ASSERT_TRUE(Spin([&] { return ReadPanel(*window).rows == 1; }));
    EXPECT_TRUE(workbench->Action(DiagAction::ShowRawData)->isChecked());

    // Stop ends the process of the service's command name.
    vxtest::TempDir bin("diagbin");
    diagtest::WriteIdleProgram(bin, "VeltraDidirService");
    QProcess program;
    program.start(QString::fromStdString(bin.file("VeltraDidirService")), {});
    ASSERT_TRUE(program.waitForStarted());
    workbench->Action(DiagAction::StopService)->trigger();
    EXPECT_TRUE(program.waitForFinished(30000));
}

// The tool indicators: a tool message of the service makes the window ask
// for the board's tool; the indicator of the previous tool goes off, the
// new one on; codes outside 1-5 change no icon.
TEST_F(StandInWindowTest, ToolIndicators)
{
    Boards(R"([{"id": 1, "state": 0, "model": 130}])");
    Open();
    const char* images[] = {"eraser_on", "pen_black",  "pen_blue", "pen_red",
                            "pen_green", "eraser_off", "pen_off"};
    auto iconName = [&](const QIcon& icon)
    {
        for (const char* image : images)
            if (icon.pixmap(16).toImage() ==
                QIcon(QStringLiteral(":/imgs/%1.png").arg(QLatin1String(image))).pixmap(16).toImage())
                return QString::fromLatin1(image);
        return QStringLiteral("?");
    };
    auto indicators = [&]
    {
        QStringList names;
        for (DiagAction a :
             {DiagAction::EraserIndicator, DiagAction::BlackPenIndicator, DiagAction::BluePenIndicator,
              DiagAction::RedPenIndicator, DiagAction::GreenPenIndicator})
            names << iconName(workbench->Action(a)->icon());
        return names.join(QLatin1Char(' '));
    };
    EXPECT_EQ(indicators(), QStringLiteral("eraser_off pen_off pen_off pen_off pen_off"));
    const struct
    {
        int tool;
        const char* icons;
    } steps[] = {
        {3, "eraser_off pen_off pen_blue pen_off pen_off"},
        {1, "eraser_on pen_off pen_off pen_off pen_off"},
        {7, "eraser_off pen_off pen_off pen_off pen_off"},
        {5, "eraser_off pen_off pen_off pen_off pen_green"},
        {0, "eraser_off pen_off pen_off pen_off pen_off"},
    };
    for (const auto& s : steps)
    {
        Reply(DidirMsgPenIndicatorRequest, "\"ints\": [" + std::to_string(s.tool) + "]");
        workbench->GetEventHandler()->OnToolKind1(1); // as the client calls it for a tool message
        EXPECT_EQ(indicators(), QString::fromLatin1(s.icons)) << s.tool;
        EXPECT_EQ(NextPayload(DidirMsgPenIndicatorRequest), Ints({1})) << s.tool;
    }
}

// Save as... of the log: with no log named by the service, the copy fails
// with the name chosen; with a log that is gone, the original's warning.
TEST_F(StandInWindowTest, SaveLogAsWithoutALog)
{
    const std::string logPath = sandbox.tmp() + "/gone.log";
    const struct
    {
        const char* name;
        std::string reply;
        QString message;
    } cases[] = {
        {"no log named", R"("text": "")", QStringLiteral("Cannot save log file as %1. ")},
        {"named log gone", "\"text\": \"" + logPath + "\"",
         QStringLiteral("The original log file doesn't exist.")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Reply(DidirMsgServiceLogFileRequest, c.reply);
        Open();
        const QString target = QString::fromStdString(sandbox.tmp() + "/saved.log");
        vxtest::ModalScript dialogs;
        QString shown;
        dialogs.then(
            [&](QWidget* dialog)
            {
                if (auto* files = qobject_cast<QFileDialog*>(dialog))
                {
                    files->selectFile(target);
                    QMetaObject::invokeMethod(files, "accept");
                }
            });
        dialogs.then(
            [&](QWidget* dialog)
            {
                if (auto* box = qobject_cast<QMessageBox*>(dialog))
                {
                    shown = box->text();
                    if (shown.contains(target))
                        EXPECT_EQ(box->textFormat(), Qt::PlainText);
                    box->button(QMessageBox::Ok)->click();
                }
            });
        workbench->Action(DiagAction::SaveLogAs)->trigger();
        EXPECT_EQ(dialogs.answered(), 2);
        EXPECT_EQ(shown, c.message.contains(QLatin1String("%1")) ? c.message.arg(target) : c.message);
        EXPECT_FALSE(QFile::exists(target));
        window.reset();
    }
}

// The commands that ask first: Save as... copies the service's own log file
// to the chosen name; the print and page-setup dialogs cancelled print
// nothing; the warning before the command sender names the support
// telephone number; PnP Enumerate and Switch Setting Test send their request
// for the current board, whose answers alone the bridge passes on.
TEST_F(StandInWindowTest, CommandsThatAskFirst)
{
    const std::string logPath = sandbox.tmp() + "/service.log";
    vxtest::TempDir target("savedlog");
    {
        QFile log(QString::fromStdString(logPath));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("first line\nsecond line\n");
    }
    Boards(R"([{"id": 1, "state": 4, "model": 130}, {"id": 2, "state": 0, "model": 130}])");
    Reply(DidirMsgServiceLogFileRequest, "\"text\": \"" + logPath + "\"");
    Open();
    ASSERT_EQ(workbench->GetCurrentDidir(), 2); // the first listed board
    const QString saved = QString::fromStdString(target.file("copy.log"));

    vxtest::ModalScript dialogs;
    QStringList titles;
    dialogs.then(
        [&](QWidget* dialog)
        {
            titles << dialog->windowTitle();
            if (auto* files = qobject_cast<QFileDialog*>(dialog))
            {
                files->selectFile(saved);
                QMetaObject::invokeMethod(files, "accept");
            }
        });
    workbench->Action(DiagAction::SaveLogAs)->trigger();
    EXPECT_EQ(vxtest::readFile(saved.toStdString()).value_or("<missing>"), "first line\nsecond line\n");

    for (DiagAction action : {DiagAction::Print, DiagAction::PageSetup})
    {
        dialogs.then([&](QWidget* dialog) { titles << dialog->windowTitle(); }); // then rejected
        workbench->Action(action)->trigger();
    }
    QString warning;
    dialogs.then(
        [&](QWidget* dialog)
        {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            warning = box->text();
            box->button(QMessageBox::Cancel)->click();
        });
    workbench->Action(DiagAction::SendCommand)->trigger();
    EXPECT_EQ(dialogs.answered(), 4);
    EXPECT_EQ(dialogs.unexpected(), 0);
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles[0], QStringLiteral("Save As"));
    EXPECT_EQ(titles[1], QStringLiteral("Print Document"));
    EXPECT_TRUE(warning.contains(QLatin1String(diag::kSupportPhone))) << warning.toStdString();

    // The bridge passes on the answers about the selected board only.
    std::vector<int> rowDelays;
    QObject::connect(workbench->GetEventHandler(), &CVXSDK2AllHandlerImp::RowDelayReceived,
                     [&](int, int value) { rowDelays.push_back(value); });
    workbench->GetEventHandler()->OnRowDelay(1, 0, 10);
    workbench->GetEventHandler()->OnRowDelay(2, 0, 20);
    EXPECT_EQ(rowDelays, std::vector<int>({20}));

    workbench->Action(DiagAction::PnPEnumerate)->trigger();
    EXPECT_EQ(NextPayload(DidirMsgEnumeratePnP), Ints({2}));
    workbench->Action(DiagAction::SwitchSettingTest)->trigger();
    EXPECT_EQ(NextPayload(DidirMsgTestSwitchSetting), Ints({2}));
}

// A report leaves the process-wide Qt names and the registry's default
// store as they were; once the window is gone the client no longer reaches
// its handlers, though another user keeps the client alive.
TEST_F(StandInWindowTest, ReportKeepsProcessNamesAndHandlersAreReleased)
{
    Boards(R"([{"id": 1, "state": 0, "model": 139}])");
    QCoreApplication::setOrganizationName(QStringLiteral("own-org"));
    RegistrySetDefaultStore(CAtlString("own-org"), CAtlString("own-app"));
    SetUrlOpener([](const QUrl&) { return true; });
    Open();
    const std::string report = sandbox.tmp() + "/report.html";
    CDiagnosticsReport::GetInstance()->SetLimits(DiagLimits{2000, 1, 120000});
    CDiagnosticsReport::GetInstance()->SaveReport(CAtlString(QString::fromStdString(report)), REPORT_ALL);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(report)));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("own-org"));
    EXPECT_EQ(QString(RegistryGetDefaultStore().organization), QStringLiteral("own-org"));
    EXPECT_EQ(QString(RegistryGetDefaultStore().application), QStringLiteral("own-app"));
    RegistrySetDefaultStore(CAtlString(), CAtlString());
    SetUrlOpener(nullptr);

    // With the handlers unregistered the client dispatches at once instead
    // of queueing for a bridge that is gone.
    CVXSDK2 other(false); // keeps the shared client
    window.reset();
    Command(R"({"cmd": "send", "id": 15})");
    Command(R"({"cmd": "send", "id": 143, "ints": [5, 6]})");
    CVXSDK2Diag diag(&other);
    diag.GetLoggingMask(); // its reply comes after both messages
    EXPECT_EQ(other.GetInternal()->GetQueuedCount(), 0u);
}

} // namespace

namespace
{

// With boards listed, Tab and Shift+Tab leave the board table and reach
// every enabled control of the window.
TEST_F(StandInWindowTest, TabLeavesTheBoardTable)
{
    Boards(R"([{"id": 1, "state": 0, "model": 130}, {"id": 2, "state": 0, "model": 143}])");
    Open();
    ASSERT_EQ(ReadPanel(*window).rows, 2);
    // The two mode buttons are one stop, as a radio group is: Tab reaches
    // the checked one, the arrow keys move between them.
    QList<QWidget*> unchecked;
    for (QRadioButton* radio : window->findChildren<QRadioButton*>())
        if (!radio->isChecked())
            unchecked << radio;
    ASSERT_EQ(unchecked.size(), 1);
    EXPECT_EQ(vxtest::TabChainProblem(window.get(), unchecked), QString());
}

// The window is built without waiting for the service (whether the search
// in the background finds it before or after the window is complete): the
// panel ends up listing the board, and the service's logging mask is taken,
// not sent back.
TEST_F(StandInWindowTest, WindowFirstThenTheServiceFoundInTheBackground)
{
    VXSDKWaits waits = didirtest::ShortWaits();
    waits.DiscoveryTimeoutMs = 0;
    // The first query's interval is the window's search phase: a service
    // that answers within it is found by the first search. The service
    // answers at once, but on a busy machine the answer can take longer than
    // the short waits' 100 ms; the limit only bounds a failure.
    waits.SearchFirstMs = 10000;
    CVXSDKInternal::SetWaits(waits);
    Boards(R"([{"id": 1, "state": 0, "model": 130}])");
    Reply(DidirMsgLoggingMaskRequest, R"("ints": [64])");
    window.reset(new CVXDiagnosticsQt);
    workbench = window->GetWorkbench();
    window->show();
    const QString working = QStringLiteral("This Veltra Didir interactive whiteboard is working properly.");
    EXPECT_TRUE(Spin([&] { return ReadPanel(*window).rows == 1 && ReadPanel(*window).status == working; }))
        << ReadPanel(*window).status.toStdString();
    EXPECT_FALSE(workbench->IsSearching());
    EXPECT_EQ(workbench->GetLoggingMask(), 0x41);
    EXPECT_TRUE(NothingSent(DidirMsgSetLoggingMask));
}

// Orient without the orientation tool: a warning names the program it
// looked for, and a K-Series board is not switched to its orient mode.
TEST_F(StandInWindowTest, OrientWithoutTheToolSaysSo)
{
    vxtest::TempDir install("didirinstall");
    diagtest::SetDidirDirectory(install.path());
    Boards(R"([{"id": 1, "state": 0, "model": 143, "projected": 1}])");
    Open();
    QString warning;
    vxtest::ModalScript boxes;
    boxes.then(
        [&](QWidget* dialog)
        {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            warning = box->text();
            box->button(QMessageBox::Ok)->click();
        });
    workbench->GetSettingWidget()->findChild<QPushButton*>(QStringLiteral("orientButton"))->click();
    EXPECT_EQ(boxes.answered(), 1);
    EXPECT_EQ(warning, QStringLiteral("Cannot start Orient.\nThe program %1 was not found.")
                           .arg(QString::fromStdString(install.file("bin/Orient"))));
    EXPECT_TRUE(NothingSent(DidirMsgTestMessage));
}

} // namespace
