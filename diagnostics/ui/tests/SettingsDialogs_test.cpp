// The board settings dialogs against the stand-in board service, each as a
// table of (board, clicks, entries, scripted answers) -> (bodies the service
// received, field texts, enabled states): the send-command dialog, the
// advanced settings, the options page, the projector panel, the K-Series
// setup and the serial port dialog.
#include "DialogTestSupport.h"
#include "diagnostics/core/tests/DiagTestSupport.h"

#include "diagnostics/core/ProgramSettings.h"
#include "diagnostics/ui/settings/AdvancedDidirSettings.h"
#include "diagnostics/ui/settings/CmdSendDlg.h"
#include "diagnostics/ui/settings/ComPortDlg.h"
#include "diagnostics/ui/settings/GlowbarWidget.h"
#include "diagnostics/ui/settings/OptionsDialog.h"
#include "diagnostics/ui/settings/SeriesKSetup.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/devices/tests/DeviceTree.h"
#include "testing/ModalScript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>

using namespace vxdiag;

using namespace diagtest;
using Bodies = std::vector<std::string>;

namespace
{

// Joins count copies of field with commas and no spaces: Lines(3, "ff") gives "ff,ff,ff", and a
// count of 0 gives an empty string. The cases use it for lines of 204, 255 and 256 values.
std::string Lines(int count, const std::string& field)
{
    std::string line;
    for (int i = 0; i < count; ++i)
        line += (i ? "," : "") + field;
    return line;
}

// Sends the press and the release straight to target with sendEvent, so the widget handles them
// before this returns and the next check already sees the result. Unlike setText, this counts as a
// user edit. Pass no text for keys such as Return.
void TypeKey(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Deletes the widgets waiting on deleteLater first, so a dialog closed by the previous step is
// gone (and its QPointer guard is null) before the next case builds a new one. Then it runs
// whatever else is queued.
void Flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class SendCommandTest : public DialogBench
{
};

// Boards 1 and 3 send one "78:" body for each four values, with the board in front: eight values
// make two bodies. Boards 2 and 4 send the whole line as one raw body. Three values are an error
// on board 1 but are accepted on board 2. Values are read as hex ("b0" is 0xb0), so "100" is
// 0x100, too large for a byte.
TEST_F(SendCommandTest, LinesByBoardModel)
{
    struct Case
    {
        int board; // 1: 139, 3: no record (133), 2: 142, 4: 143
        std::string line;
        bool clearAfter;
        Bodies sent;
        bool error;
        std::string lineAfter;
    };
    // 255 values of 0xff, the same as Lines(255, "ff"). Board 2 sends that in one body but rejects
    // 256 values, so 255 is the largest raw line the table accepts.
    const std::vector<int> ff255(255, 0xff);
    const Case cases[] = {
        {1, "b0, 0, 5, 0", false, {"78:" + I({1, 0xb0, 0, 5, 0})}, false, "b0, 0, 5, 0"},
        {3, "b0, 0, 5, 0", false, {"78:" + I({3, 0xb0, 0, 5, 0})}, false, "b0, 0, 5, 0"},
        {2, "b0, 0, 5, 0", true, {RawSent(2, {0xb0, 0, 5, 0})}, false, ""},
        {4, "b0, 0, 5, 0", false, {RawSent(4, {0xb0, 0, 5, 0})}, false, "b0, 0, 5, 0"},
        {1, "b0,0,5,0,1,2,3,4", true, {"78:" + I({1, 0xb0, 0, 5, 0}), "78:" + I({1, 1, 2, 3, 4})}, false, ""},
        {1, "b0, 0, 5", true, {}, true, "b0, 0, 5"},
        {2, "b0, 0, 5", false, {RawSent(2, {0xb0, 0, 5})}, false, "b0, 0, 5"},
        {1, "100,0,0,0", false, {}, true, "100,0,0,0"},
        {2, "100,0,0,0", false, {}, true, "100,0,0,0"},
        {1, "0x1F,.2,0,0", false, {"78:" + I({1, 0x1f, 2, 0, 0})}, false, "0x1F,.2,0,0"},
        {1, "", false, {}, false, ""},
        {1, "   ", false, {}, true, "   "},
        {1, Lines(204, "1"), false, {}, true, Lines(204, "1")}, // beyond the command table
        {2, Lines(255, "ff"), true, {RawSent(2, ff255)}, false, ""},
        {2, Lines(256, "ff"), false, {}, true, Lines(256, "ff")},
    };
    for (const Case& c : cases)
    {
        // Only the first 40 characters go into the trace, because Lines(256, "ff") is 256*2 + 255
        // = 767 characters long.
        SCOPED_TRACE(std::to_string(c.board) + " '" + c.line.substr(0, 40) + "'");
        workbench->SetCurrentDidir(c.board);
        // Each case builds a new dialog, parented to the window. Closing it and calling Flush at
        // the end of the loop deletes it, so dialogs do not pile up.
        auto* dialog = new CCmdSendDlg(workbench, window.get());
        dialog->show();
        auto* edit = Child<QLineEdit>(dialog, "commandEdit");
        edit->setText(QString::fromStdString(c.line));
        // "Clear after send" empties the line only when something was sent. For "b0, 0, 5" on
        // board 1 the box is checked, but the syntax error keeps the line.
        Child<QCheckBox>(dialog, "clearAfterSendCheck")->setChecked(c.clearAfter);
        Click(dialog, "sendButton");
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(dialog->IsSyntaxErrorShown(), c.error);
        EXPECT_EQ(edit->text().toStdString(), c.line.empty() ? c.lineAfter : c.lineAfter);
        dialog->close();
        Flush();
    }
}

// After a syntax error a typed character hides the label; the corrected
// line goes to the board selected at the moment of sending, also by Enter.
TEST_F(SendCommandTest, ErrorLabelFollowsEditsAndEnterSends)
{
    auto* dialog = new CCmdSendDlg(workbench, window.get());
    // The guard becomes null only when the dialog is really deleted. The last check uses it to
    // prove that Close destroys the dialog.
    QPointer<CCmdSendDlg> guard(dialog);
    dialog->show();
    auto* edit = Child<QLineEdit>(dialog, "commandEdit");
    edit->setText(QStringLiteral("b0, 0, 5"));
    Click(dialog, "sendButton");
    EXPECT_TRUE(dialog->IsSyntaxErrorShown());
    edit->setText(QStringLiteral("b0, 0, 5, 0")); // set by the program: no edit signal
    EXPECT_TRUE(dialog->IsSyntaxErrorShown());
    edit->setFocus();
    // Moves the cursor to the end, so the typed "1" is appended: "b0, 0, 5, 0" becomes "b0, 0, 5,
    // 01", and its last value is sent as 1.
    edit->setCursorPosition(int(edit->text().size()));
    TypeKey(edit, Qt::Key_1, QStringLiteral("1"));
    EXPECT_FALSE(dialog->IsSyntaxErrorShown());
    EXPECT_EQ(edit->text(), QStringLiteral("b0, 0, 5, 01"));
    workbench->SetCurrentDidir(4); // changed after the dialog opened
    Child<QCheckBox>(dialog, "clearAfterSendCheck")->setChecked(true);
    // Return sends just as the Send button does. The body goes raw to board 4 because the board is
    // read when sending, not when the dialog opened.
    TypeKey(edit, Qt::Key_Return);
    EXPECT_EQ(Sent(), Bodies({RawSent(4, {0xb0, 0, 5, 1})}));
    EXPECT_TRUE(edit->text().isEmpty());

    edit->setText(QStringLiteral("zz"));
    Click(dialog, "sendButton");
    EXPECT_TRUE(dialog->IsSyntaxErrorShown());
    // "zz" was a syntax error, so nothing was sent. Clear both empties the line and hides the
    // error label.
    Click(dialog, "clearButton");
    EXPECT_FALSE(dialog->IsSyntaxErrorShown());
    EXPECT_TRUE(edit->text().isEmpty());
    EXPECT_EQ(Sent(), Bodies{});
    Click(dialog, "closeButton");
    Flush();
    EXPECT_TRUE(guard.isNull());
}

class AdvancedSettingsTest : public DialogBench
{
};

// Points per second by generation, with the value the service holds; Ok
// without a change sends the value read and the precision state.
TEST_F(AdvancedSettingsTest, GenerationsAndOkWithoutChange)
{
    // setting is the number that appears in the "230" read and the "229" write. It is 13 for board
    // 5 and 14 for the other boards. minimum and maximum are the slider's range, and slider is the
    // position expected after opening.
    struct Case
    {
        int board;
        int stored; // -1: nothing stored, the read answers 0
        const char* title;
        int setting, minimum, maximum, slider;
        Bodies ok;
    };
    // When nothing is stored, the read gives 0. The slider clamps 0 to its minimum (2 or 30), but
    // the held value stays 0, so Ok leaves out the "229" body.
    const Case cases[] = {
        {5, 7, "ZR5 - ZR6", 13, 2, 9, 7, {"229:" + I({13, 5, 7}), "223:" + I({5, 0}), "15"}},
        {3, 5, "ZR7", 14, 2, 9, 5, {"229:" + I({14, 3, 5}), "223:" + I({3, 0}), "15"}},
        {6, 120, "ZR9 and newer", 14, 30, 133, 120, {"229:" + I({14, 6, 120}), "223:" + I({6, 0}), "15"}},
        {1, 100, "ZR9 and newer", 14, 30, 133, 100, {"229:" + I({14, 1, 100}), "223:" + I({1, 0}), "15"}},
        // A read without a value holds 0: Ok does not send it.
        {6, -1, "ZR9 and newer", 14, 30, 133, 30, {"223:" + I({6, 0}), "15"}},
        {5, -1, "ZR5 - ZR6", 13, 2, 9, 2, {"223:" + I({5, 0}), "15"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.board);
        if (c.stored >= 0)
            workbench->GetDidirSettingsSDK()->SetDidirSetting(c.setting, c.board, c.stored);
        // Throws away the bodies received so far, so the next check sees only what the constructor
        // sends.
        Sent();
        workbench->SetCurrentDidir(c.board);
        auto* dialog = new CAdvancedDidirSettingsDlg(workbench, window.get());
        // The constructor reads the points setting of the current board, then the precision state
        // ("224").
        EXPECT_EQ(Sent(), Bodies({"230:" + I({c.setting, c.board}), "224:" + I({c.board})}));
        auto* slider = Child<QSlider>(dialog, "pointsSlider");
        EXPECT_EQ(Child<QGroupBox>(dialog, "generationGroup")->title(), QLatin1String(c.title));
        EXPECT_EQ(slider->minimum(), c.minimum);
        EXPECT_EQ(slider->maximum(), c.maximum);
        EXPECT_EQ(slider->value(), c.slider);
        EXPECT_FALSE(Child<QPushButton>(dialog, "applyButton")->isEnabled());
        // Ok without a change still writes the value that was read, then the precision state (0
        // here) and "15".
        Click(dialog, "okButton");
        EXPECT_EQ(Sent(), c.ok);
        Flush();
        // The stand-in keeps what was set: forget it for the next case.
        workbench->GetDidirSettingsSDK()->SetDidirSetting(c.setting, c.board, 0);
    }
}

// Default, drags, keyboard moves, Apply per page and the changed flags.
TEST_F(AdvancedSettingsTest, PagesApplyTheirOwnChanges)
{
    workbench->GetDidirSettingsSDK()->SetDidirSetting(14, 6, 90);
    // The queued answer of 1 to the "224" read starts the allow-80-points box checked.
    ASSERT_TRUE(service->Command(R"({"cmd": "reply", "id": 224, "ints": [1]})"));
    workbench->SetCurrentDidir(6);
    auto* dialog = new CAdvancedDidirSettingsDlg(workbench, window.get());
    QPointer<CAdvancedDidirSettingsDlg> guard(dialog);
    Sent();
    auto* slider = Child<QSlider>(dialog, "pointsSlider");
    auto* apply = Child<QPushButton>(dialog, "applyButton");
    auto* check = Child<QCheckBox>(dialog, "allow80PointCheck");
    EXPECT_TRUE(check->isChecked());

    // Keyboard steps and clicks beside the handle change neither the held
    // value nor Apply.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(dialog->HeldPointsPerSecond(), 90);
    EXPECT_FALSE(apply->isEnabled());

    // "Default" moves the slider and enables Apply; nothing is sent yet.
    Click(dialog, "defaultButton");
    // 110 is the default for this board's generation. The slider moves to it, but only Apply or Ok
    // sends it.
    EXPECT_EQ(slider->value(), 110);
    EXPECT_TRUE(apply->isEnabled());
    EXPECT_EQ(Sent(), Bodies{});

    // A drag sets the held value on release.
    slider->setSliderDown(true);
    slider->setSliderPosition(64);
    slider->setSliderDown(false);
    EXPECT_EQ(dialog->HeldPointsPerSecond(), 64);

    // The other page has no change of its own: Apply is off there.
    auto* tabs = Child<QTabWidget>(dialog, "tabWidget");
    // Apply shows only the pending change of the current page. Page 1 has none yet, even though
    // page 0 holds 64.
    tabs->setCurrentIndex(1);
    EXPECT_FALSE(apply->isEnabled());
    check->click(); // off
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    // Applying page 1 sends only its own state (0 for the unchecked box) and "15". Page 0's 64
    // stays pending, as the next step shows.
    EXPECT_EQ(Sent(), Bodies({"223:" + I({6, 0}), "15"}));
    EXPECT_FALSE(apply->isEnabled());
    // Back on the first page its change is still pending.
    tabs->setCurrentIndex(0);
    EXPECT_TRUE(apply->isEnabled());
    apply->click();
    EXPECT_EQ(Sent(), Bodies({"229:" + I({14, 6, 64})}));
    tabs->setCurrentIndex(1);
    check->click(); // on again
    Click(dialog, "okButton");
    // Ok writes both pages, including the 64 that was already applied, with the box checked again
    // (1). Then Flush deletes the dialog.
    EXPECT_EQ(Sent(), Bodies({"229:" + I({14, 6, 64}), "223:" + I({6, 1})}));
    Flush();
    EXPECT_TRUE(guard.isNull());

    // Cancel sends nothing, whatever was changed.
    auto* again = new CAdvancedDidirSettingsDlg(workbench, window.get());
    Sent();
    Click(again, "defaultButton");
    Click(again, "cancelButton");
    EXPECT_EQ(Sent(), Bodies{});
    Flush();
}

class OptionsTest : public DialogBench
{
};

// Which clicks write the three keys and rebuild the Messages menu; the
// values are on file when the rebuild runs.
TEST_F(OptionsTest, KeysAndRebuilds)
{
    // rebuilds counts the messageMenuChanged signals. stored holds the three values (debug, sdk,
    // fileInfo) expected on file afterwards. The cases run in order, and each dialog starts from
    // what the previous case left.
    struct Case
    {
        const char* name;
        std::function<void(COptionsDlg*)> script;
        int rebuilds;
        MessageMenuItems stored;
    };
    // Case by case: a double click leaves the values unchanged but still rebuilds once. Apply
    // followed by Ok rebuilds once. Cancel keeps {false, true, true}. Then debug on and sdk off
    // turn that into {true, false, true}.
    const Case cases[] = {
        {"ok without a click", [](COptionsDlg* d) { Click(d, "okButton"); }, 0, {}},
        {"a box clicked twice still counts",
         [](COptionsDlg* d)
         {
             Click(d, "debugCheck");
             Click(d, "debugCheck");
             Click(d, "okButton");
         },
         1,
         {}},
        {"apply then ok writes once",
         [](COptionsDlg* d)
         {
             Click(d, "sdkCheck");
             Click(d, "fileInfoCheck");
             Click(d, "applyButton");
             EXPECT_FALSE(Child<QPushButton>(d, "applyButton")->isEnabled());
             Click(d, "okButton");
         },
         1,
         {false, true, true}},
        {"cancel after clicks",
         [](COptionsDlg* d)
         {
             Click(d, "debugCheck");
             Click(d, "cancelButton");
         },
         0,
         {false, true, true}},
        {"debug on, sdk off",
         [](COptionsDlg* d)
         {
             Click(d, "debugCheck");
             Click(d, "sdkCheck");
             Click(d, "okButton");
         },
         1,
         {true, false, true}},
    };
    // The settings file does not exist yet, so the first dialog shows the values read without a
    // file.
    EXPECT_FALSE(QFileInfo::exists(CDiagProgramSettings::File()));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MessageMenuItems before = CDiagProgramSettings::ReadMessageMenuItems();
        auto* dialog = new COptionsDlg(workbench, window.get());
        EXPECT_EQ(Child<QCheckBox>(dialog, "debugCheck")->isChecked(), before.debug);
        EXPECT_EQ(Child<QCheckBox>(dialog, "sdkCheck")->isChecked(), before.sdk);
        EXPECT_EQ(Child<QCheckBox>(dialog, "fileInfoCheck")->isChecked(), before.fileInfo);
        int rebuilds = 0;
        // The check runs inside the handler, so it proves that the values are on file before the
        // signal fires. Using the dialog as the connection's context drops the connection when the
        // dialog is deleted.
        QObject::connect(dialog->MessageMenuPage(), &CMessageMenuOptWidget::messageMenuChanged, dialog,
                         [&]
                         {
                             ++rebuilds;
                             EXPECT_EQ(CDiagProgramSettings::ReadMessageMenuItems(), c.stored);
                         });
        c.script(dialog);
        Flush();
        EXPECT_EQ(rebuilds, c.rebuilds);
        EXPECT_EQ(CDiagProgramSettings::ReadMessageMenuItems(), c.stored);
    }
    // The options dialog only writes local settings. It never sends a body to the service.
    EXPECT_EQ(Sent(), Bodies{});
}

// A workbench with the Messages menu rebuild: the options page reaches it,
// and the rebuild reads the values just written.
class MenuWorkbench : public CVXDiagWorkbench
{
    Q_OBJECT

public:
    using CVXDiagWorkbench::CVXDiagWorkbench;
    // One entry for each rebuild, holding the values read at the moment of that call.
    QList<MessageMenuItems> rebuilt;

public slots:
    // The test expects the options dialog's Apply to reach this slot exactly once.
    void resetMessageMenu() { rebuilt << CDiagProgramSettings::ReadMessageMenuItems(); }
};

class OfflineOptionsTest : public vxtest::SandboxTest
{
};

TEST_F(OfflineOptionsTest, ApplyRebuildsTheWorkbenchsMessagesMenu)
{
    // With Connect turned off, the workbench is built without the board service the other fixtures
    // provide.
    VXSDKWaits waits;
    waits.Connect = false;
    CVXSDKInternal::SetWaits(waits);
    QMainWindow window;
    auto* workbench = new MenuWorkbench(&window);
    auto* dialog = new COptionsDlg(workbench, &window);
    Click(dialog, "sdkCheck");
    Click(dialog, "applyButton");
    Click(dialog, "okButton");
    Flush();
    // A fresh sandbox has only sdk switched on, and Apply followed by Ok gives exactly one
    // rebuild.
    EXPECT_EQ(workbench->rebuilt, QList<MessageMenuItems>({MessageMenuItems{false, true, false}}));
}

class GlowbarTest : public DialogBench
{
};

TEST_F(GlowbarTest, QueriesAndCommandsUseTheirOwnNumbers)
{
    CVXGlowbarWidget page(workbench, window.get());
    EXPECT_EQ(Sent(), Bodies{}); // building sends nothing
    struct Case
    {
        std::function<void()> act;
        Bodies sent;
    };
    // Each query button sends "237" with its own number and board 1. Number 8 has no button here.
    const std::pair<const char*, int> queries[] = {
        {"queryPresenceButton", 0}, {"queryChecksumButton", 1}, {"queryFwVerButton", 2},
        {"queryHwModButton", 3},    {"queryModeButton", 4},     {"queryBrightnessButton", 5},
        {"queryContrastButton", 6}, {"queryVolumeButton", 7},   {"queryPowerButton", 9},
        {"queryLampButton", 10},    {"queryUnitButton", 11},    {"queryOpModeButton", 12},
    };
    for (const auto& q : queries)
    {
        Click(&page, q.first);
        EXPECT_EQ(Sent(), Bodies({"237:" + I({q.second, 1})})) << q.first;
    }
    auto* input = Child<QComboBox>(&page, "inputCombo");
    auto* mode = Child<QComboBox>(&page, "opModeCombo");
    // Each change sends "238" with (setting, board, value). For the mode combo the value is the
    // index plus one, so index 3 sends 4. The mute box sends nothing.
    const Case cases[] = {
        {[&] { input->setCurrentIndex(13); }, {"238:" + I({0, 1, 13})}},
        {[&] { input->setCurrentIndex(0); }, {"238:" + I({0, 1, 0})}},
        {[&] { mode->setCurrentIndex(3); }, {"238:" + I({7, 1, 4})}},
        {[&] { Child<QSlider>(&page, "volumeSlider")->setValue(70); }, {"238:" + I({3, 1, 70})}},
        {[&] { Child<QSlider>(&page, "brightnessSlider")->setValue(20); }, {"238:" + I({1, 1, 20})}},
        {[&] { Child<QSlider>(&page, "contrastSlider")->setValue(30); }, {"238:" + I({2, 1, 30})}},
        {[&] { Click(&page, "powerOnButton"); }, {"238:" + I({5, 1, 1})}},
        {[&] { Click(&page, "powerOffButton"); }, {"238:" + I({5, 1, 0})}},
        {[&] { Click(&page, "powerToggleButton"); }, {"238:" + I({5, 1, 2})}},
        {[&] { Click(&page, "pictureMuteButton"); }, {"238:" + I({5, 1, 3})}},
        {[&] { Child<QCheckBox>(&page, "muteCheck")->click(); }, {}},
        {[&]
         {
             // This is the page's own SetCurrentDidir. The volume query that follows goes to board
             // 4.
             page.SetCurrentDidir(4);
             Click(&page, "queryVolumeButton");
         },
         {"237:" + I({7, 4})}},
    };
    for (const Case& c : cases)
    {
        c.act();
        EXPECT_EQ(Sent(), c.sent);
    }
}

// Reading the settings shows them and sends no command, with answers and
// without.
TEST_F(GlowbarTest, GetAllCurrentSettingsNeverSendsCommands)
{
    CVXGlowbarWidget page(workbench, window.get());
    Sent();
    // Queues one answer for each setting, keyed by "when". The getAll reads go out in the order
    // volume 3, brightness 1, contrast 2, input 0, mode 7.
    for (const auto& [setting, value] :
         std::vector<std::pair<int, int>>{{3, 70}, {1, 40}, {2, 60}, {0, 2}, {7, 3}})
        ASSERT_TRUE(service->Command(
            Format(R"({"cmd": "reply", "id": 239, "when": %d, "ints": [%d]})", setting, value)));
    const Bodies reads = {"239:" + I({3, 1}), "239:" + I({1, 1}), "239:" + I({2, 1}), "239:" + I({0, 1}),
                          "239:" + I({7, 1})};
    Click(&page, "getAllButton");
    // Filling the controls from the answers sends only the reads. It sends no "238" body, although
    // the sliders and combos change.
    EXPECT_EQ(Sent(), reads);
    EXPECT_EQ(Child<QSlider>(&page, "volumeSlider")->value(), 70);
    EXPECT_EQ(Child<QSlider>(&page, "brightnessSlider")->value(), 40);
    EXPECT_EQ(Child<QSlider>(&page, "contrastSlider")->value(), 60);
    EXPECT_EQ(Child<QComboBox>(&page, "inputCombo")->currentText(), QStringLiteral("RGB 2"));
    EXPECT_EQ(Child<QComboBox>(&page, "opModeCombo")->currentText(), QStringLiteral("PC Direct"));
    // The controls still send on a user change afterwards.
    Child<QSlider>(&page, "volumeSlider")->setValue(71);
    EXPECT_EQ(Sent(), Bodies({"238:" + I({3, 1, 71})}));

    // No answers: the reads give 0; mode 0 leaves no current item.
    ASSERT_TRUE(service->Command(R"({"cmd": "fault", "mode": "no-reply"})"));
    Click(&page, "getAllButton");
    EXPECT_EQ(Sent(), reads);
    EXPECT_EQ(Child<QSlider>(&page, "volumeSlider")->value(), 0);
    EXPECT_EQ(Child<QSlider>(&page, "contrastSlider")->value(), 0);
    EXPECT_EQ(Child<QComboBox>(&page, "inputCombo")->currentText(), QStringLiteral("Toggle"));
    EXPECT_EQ(Child<QComboBox>(&page, "opModeCombo")->currentIndex(), -1);
}

class SeriesKTest : public DialogBench
{
};

TEST_F(SeriesKTest, ModelDialogReadsAndWritesTheScreenSize)
{
    // answers are delivered as "143" messages. Only code 11 carries the size. pick is the combo
    // index the user chooses. shown is the index expected before Ok.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> answers; // board test messages (code, value)
        int pick;                                 // -1: leave the combo alone
        bool ok;
        int shown;
        Bodies written;
    };
    // The combo maps index 0 to 48 (0x30), 1 to 64, 2 to 77 and 3 to 94. A size that is missing or
    // not listed, such as 50, falls back to index 0. A later code-11 answer replaces an earlier
    // one. Only a user pick makes the last written byte 1.
    const Case cases[] = {
        {"77 answered", {{11, 77}}, -1, true, 2, {RawSent(4, {0x0c, 0x4d}), RawSent(4, {0x0d, 0, 0})}},
        {"94 picked", {}, 3, true, 3, {RawSent(4, {0x0c, 0x5e}), RawSent(4, {0x0d, 0, 1})}},
        {"no answer", {}, -1, true, 0, {RawSent(4, {0x0c, 0x30}), RawSent(4, {0x0d, 0, 0})}},
        {"other code",
         {{11, 64}, {10, 94}},
         -1,
         true,
         1,
         {RawSent(4, {0x0c, 0x40}), RawSent(4, {0x0d, 0, 0})}},
        {"size not listed",
         {{11, 64}, {11, 50}},
         -1,
         true,
         0,
         {RawSent(4, {0x0c, 0x30}), RawSent(4, {0x0d, 0, 0})}},
        {"cancel", {{11, 94}}, -1, false, 3, {}},
    };
    // A single page is the parent of every dialog in the table.
    CVXSeriesKWidget page(workbench, window.get());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        workbench->SetCurrentDidir(4);
        auto* dialog = new CSeriesKScreenSizeDlg(workbench, &page);
        dialog->show();
        // Opening the dialog queries board 4 right away with one raw 0x0c body.
        EXPECT_EQ(Sent(), Bodies({RawSent(4, {0x0c})}));
        workbench->SetCurrentDidir(1); // the dialog keeps its board
        for (const auto& [code, value] : c.answers)
            Deliver(143, I({code, value}));
        auto* combo = Child<QComboBox>(dialog, "modelCombo");
        if (c.pick >= 0)
            combo->setCurrentIndex(c.pick);
        EXPECT_EQ(combo->currentIndex(), c.shown);
        Click(dialog, c.ok ? "okButton" : "cancelButton");
        EXPECT_EQ(Sent(), c.written);
        Flush();
    }
    // The page's button runs a dialog of its own, modally.
    vxtest::ModalScript script;
    script.then(
        [](QWidget* modal) {
            EXPECT_NE(qobject_cast<CSeriesKScreenSizeDlg*>(modal), nullptr)
                << modal->metaObject()->className();
        });
    Click(&page, "didirModelButton");
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(Sent(), Bodies({RawSent(1, {0x0c})}));
}

TEST_F(SeriesKTest, DefaultOrientAndFlash)
{
    CVXSeriesKWidget page(workbench, window.get());
    EXPECT_FALSE(page.GetFlashButton()->isEnabled());
    workbench->SetCurrentDidir(4);
    // Without the orientation tool: a warning names it, nothing is sent.
    vxtest::TempDir install("install");
    diagtest::SetDidirDirectory(install.path());
    {
        vxtest::ModalScript script;
        QString warning;
        script.then(
            [&](QWidget* dialog)
            {
                // qt_msgbox_label is the object name QMessageBox gives its text label.
                warning = dialog->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
                QMetaObject::invokeMethod(dialog, "accept");
            });
        Click(&page, "defaultOrientButton");
        EXPECT_EQ(script.answered(), 1);
        EXPECT_TRUE(warning.contains(QString::fromStdString(install.file("bin/Orient"))))
            << warning.toStdString();
        EXPECT_EQ(Sent(), Bodies{});
        EXPECT_FALSE(page.NormalModeTimer()->isActive());
    }
    diagtest::WriteScript(install, "bin/Orient", "exit 0\n");
    // Each click sends the same "143" body to board 4 and starts the single-shot normal-mode timer
    // at 5000 ms.
    Click(&page, "defaultOrientButton");
    Click(&page, "defaultOrientButton");
    EXPECT_EQ(Sent(), Bodies({"143:" + I({4, 38, 3}), "143:" + I({4, 38, 3})}));
    EXPECT_TRUE(page.NormalModeTimer()->isActive());
    EXPECT_EQ(page.NormalModeTimer()->interval(), 5000);
    workbench->SetCurrentDidir(1); // normal mode goes to the board selected then
    // Calling the slot directly avoids waiting 5 seconds. The body goes to board 1, the board
    // current at the time of the call, and the call stops the timer.
    page.setNormalMode();
    EXPECT_EQ(Sent(), Bodies({"143:" + I({1, 38, 4})}));
    EXPECT_FALSE(page.NormalModeTimer()->isActive());

    // Flash starts the picked file as one program name, shell words and all.
    vxtest::TempDir folder("flash");
    const std::string record = folder.file("ran");
    // The name holds quotes and a $(...) command. If a shell read the name, it would create a file
    // called pwned. The checks below show that the name reached the program as a single path.
    const std::string name = folder.file("fw '$(touch pwned)' \"x\".run");
    {
        FILE* script = fopen(name.c_str(), "w");
        ASSERT_NE(script, nullptr);
        // The script writes $0 to a ".part" file and then renames it. The record therefore appears
        // only when it is complete, and PumpUntil, which only tests whether it exists, never reads
        // a partial name. %% becomes a single % in the file.
        fprintf(script, "#!/bin/sh\nprintf '%%s' \"$0\" > '%s.part' && mv '%s.part' '%s'\n", record.c_str(),
                record.c_str(), record.c_str());
        fclose(script);
        chmod(name.c_str(), 0755);
    }
    QString pickedFrom;
    page.SetFilePicker(
        [&](QWidget*, const QString& from)
        {
            pickedFrom = from;
            return QString::fromStdString(name);
        });
    // The flash button starts out disabled, as the start of this test shows, so it is enabled by
    // hand.
    page.GetFlashButton()->setEnabled(true);
    Click(&page, "flashButton");
    ASSERT_TRUE(PumpUntil([&] { return QFileInfo::exists(QString::fromStdString(record)); }, 20000));
    EXPECT_EQ(vxtest::readFile(record).value_or(""), name);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(folder.file("pwned"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("pwned")));
    // A cancelled picker starts nothing.
    page.SetFilePicker([](QWidget*, const QString&) { return QString(); });
    Click(&page, "flashButton");
    EXPECT_EQ(Sent(), Bodies{});
}

class ComPortTest : public DialogBench
{
};

struct Receiver : ISerialPortReceiver
{
    void SetSerialPortList(const QStringList& ports) override { list = ports; }
    void StartDetectingSerialPorts() override { ++starts; }
    // The list starts as "untouched", so a case can tell that SetSerialPortList was never called.
    QStringList list{QStringLiteral("untouched")};
    int starts = 0;
};

TEST_F(ComPortTest, ListsSelectsAndHandsPortsToDetection)
{
    vxtest::TempDir root("ports");
    devtest::DeviceTree tree(root.path());
    for (const char* name : {"ttyS2", "ttyS10", "ttyS0", "ttyS1", "ttyS01", "ttyS3x", "ttyUSB0"})
        tree.Node(std::string("/dev/") + name);
    const QString dev = QString::fromStdString(tree.Path("/dev/"));
    // Only names of the form ttyS followed by digits are listed. ttyS01, ttyS3x and ttyUSB0 are
    // left out. The order is string order, so ttyS10 comes before ttyS2.
    const QStringList listed = {dev + "ttyS0", dev + "ttyS1", dev + "ttyS10", dev + "ttyS2"};
    ASSERT_TRUE(service->Command(R"({"cmd": "reply", "id": 205, "ints": [3]})"));

    struct Case
    {
        const char* name;
        std::function<void(CComPortDlg*)> script;
        Bodies sent;
        QStringList detected;
        int starts;
    };
    // Select sends the current item as a "205" body. Text typed into the edit field without Enter
    // is ignored, so ttyS0 is still sent. Detect sends nothing and hands the full list to the
    // receiver, then starts one detection.
    const Case cases[] = {
        {"select the current item",
         [](CComPortDlg* d) { Click(d, "selectButton"); },
         {"205:" + Str((dev + "ttyS0").toStdString())},
         {"untouched"},
         0},
        {"select another",
         [](CComPortDlg* d)
         {
             Child<QComboBox>(d, "portCombo")->setCurrentIndex(2);
             Click(d, "selectButton");
         },
         {"205:" + Str((dev + "ttyS10").toStdString())},
         {"untouched"},
         0},
        {"typed but not entered",
         [](CComPortDlg* d)
         {
             Child<QComboBox>(d, "portCombo")->setEditText(QStringLiteral("/dev/ttyS9"));
             Click(d, "selectButton");
         },
         {"205:" + Str((dev + "ttyS0").toStdString())},
         {"untouched"},
         0},
        {"detect", [](CComPortDlg* d) { Click(d, "detectButton"); }, {}, listed, 1},
        {"cancel", [](CComPortDlg* d) { Click(d, "cancelButton"); }, {}, {"untouched"}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Receiver receiver;
        auto* dialog = new CComPortDlg(workbench, &receiver);
        QPointer<CComPortDlg> guard(dialog);
        auto* combo = Child<QComboBox>(dialog, "portCombo");
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        EXPECT_EQ(items, listed);
        EXPECT_TRUE(combo->isEditable());
        dialog->show();
        c.script(dialog);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(receiver.list, c.detected);
        EXPECT_EQ(receiver.starts, c.starts);
        Flush();
        // Every button in the table (Select, Detect, Cancel) closes the dialog and deletes it.
        EXPECT_TRUE(guard.isNull());
    }
    // A new dialog lists afresh: with no ports, Select hands an empty name.
    for (const char* name : {"ttyS2", "ttyS10", "ttyS0", "ttyS1"})
        ::unlink(tree.Path(std::string("/dev/") + name).c_str());
    Receiver receiver;
    auto* dialog = new CComPortDlg(workbench, &receiver);
    EXPECT_EQ(CComPortDlg::ComPortList(), QStringList());
    Click(dialog, "selectButton");
    EXPECT_EQ(Sent(), Bodies({"205:" + Str("")}));
    Flush();
}

} // namespace

#include "SettingsDialogs_test.moc"
