// The camera-controller dialogs and pages against the stand-in board
// service: register and version polls driven tick by tick, the answers the
// event bridge delivers (raw answers 166 and 172, register, version,
// checksum and serial-number events, the three-camera mode), the reset
// commands and the system type, and the buttons of the two pages.
#include "DialogTestSupport.h"

#include "diagnostics/core/tests/DiagTestSupport.h"
#include "diagnostics/ui/cameras/CameraRegisterDialogs.h"
#include "diagnostics/ui/cameras/CameraSetupDialogs.h"
#include "diagnostics/ui/cameras/ControllerBars.h"
#include "diagnostics/ui/cameras/FirmwareVersionDialogs.h"
#include "testing/ModalScript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <cstring>

using namespace vxdiag;

using namespace diagtest;
using Bodies = std::vector<std::string>;

namespace
{

// Destroys dialogs queued for deferred deletion after close(), so no dialog from one case still
// answers events in the next.
void Flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A zero-filled raw answer of the given length. Up to six header bytes are written, with the
// camera second, and the checksum goes big-endian into bytes 38 to 41 as far as the length
// reaches. With length 42 and 0x1234 those bytes are 00 00 12 34; length 41 drops the last one and
// length 38 holds none.
std::vector<int> Parameters(int camera, int length, unsigned checksum = 0x1234)
{
    std::vector<int> bytes(size_t(length), 0);
    const int head[] = {0x31, camera, 0x3f, 0xc0, 0x00, 0x00};
    for (int i = 0; i < 6 && i < length; ++i)
        bytes[size_t(i)] = head[i];
    for (int i = 0; i < 4 && 38 + i < length; ++i)
        bytes[size_t(38 + i)] = int(checksum >> (24 - 8 * i)) & 0xff;
    return bytes;
}

// Version and checksum events: board, part, kind, numbers.
std::string Versions(int board, int part, int kind, int first, int second)
{
    return I({board, part, kind, first, second});
}

// Part comes before board here, unlike in Versions, followed by "01" and the text.
std::string Serial(int board, int part, const std::string& text)
{
    return I({part, board, 0}) + "01" + Str(text);
}

const char* CameraCheck(int camera)
{
    static const char* names[] = {"camera0Check", "camera1Check", "camera2Check", "camera3Check"};
    return names[camera];
}

class CameraDialogTest : public DialogBench
{
};

// getAllItems is called directly as one timer tick, so each request can be checked in order
// without waiting for the timer.
TEST_F(CameraDialogTest, PenDisplayRegisterPollAndAnswers)
{
    auto* dialog = new CQL770RegisterDlg(workbench, window.get());
    auto* get = Child<QPushButton>(dialog, "getValuesButton");
    EXPECT_EQ(Sent(), Bodies{}); // opening requests nothing
    get->click();
    EXPECT_FALSE(get->isEnabled());
    ASSERT_TRUE(dialog->Poll().IsPolling());
    Bodies expected;
    // Ticks one to seven each ask both cameras for one sensor item (items 1 to 6, then 9), one raw
    // request per camera.
    for (int item : {1, 2, 3, 4, 5, 6, 9})
    {
        dialog->getAllItems();
        EXPECT_FALSE(get->isEnabled());
        EXPECT_EQ(Sent(),
                  Bodies({RawSent(1, {0xa6, 0x31, 0, 0, item}), RawSent(1, {0xa6, 0x31, 1, 0, item})}));
    }
    dialog->getAllItems();
    EXPECT_EQ(Sent(), Bodies({"71:" + I({1})}));
    EXPECT_FALSE(get->isEnabled());
    dialog->getAllItems(); // the ninth tick ends the poll and asks once more
    EXPECT_EQ(Sent(), Bodies({"71:" + I({1})}));
    EXPECT_TRUE(get->isEnabled());
    EXPECT_FALSE(dialog->Poll().IsPolling());

    struct Case
    {
        int board;
        int code;
        std::vector<int> bytes;
        int camera;
        bool lens;
        int field;
        const char* text; // nullptr: nothing changes
    };
    // Code 166 carries the item in the fourth byte and a big-endian value in the last two: 01 40
    // is 320, shown for item 2 in field 5. Answers that are short, for item 7 or camera 2, or with
    // another marker, board or code are ignored. Code 172 needs at least 38 bytes.
    const Case cases[] = {
        {1, 166, {0x31, 0x01, 0x00, 0x02, 0x01, 0x40}, 1, false, 5, "320"},
        {1, 166, {0x31, 0x00, 0x00, 0x09, 0xff, 0xff}, 0, false, 0, "65535"},
        {1, 166, {0x31, 0x00, 0x00, 0x01, 0x00, 0x07}, 0, false, 6, "7"},
        {1, 166, {0x31, 0x01, 0x00, 0x03, 0x01}, 1, false, 3, nullptr},        // five bytes
        {1, 166, {0x31, 0x00, 0x00, 0x07, 0x00, 0x01}, 0, false, -1, nullptr}, // item 7
        {1, 166, {0x31, 0x02, 0x00, 0x03, 0x00, 0x01}, 2, false, -1, nullptr}, // camera 2
        {1, 166, {0x30, 0x00, 0x00, 0x04, 0x00, 0x01}, 0, false, 4, nullptr},  // wrong marker
        {2, 166, {0x31, 0x00, 0x00, 0x04, 0x00, 0x01}, 0, false, 4, nullptr},  // another board
        {1, 167, {0x31, 0x00, 0x00, 0x04, 0x00, 0x01}, 0, false, 4, nullptr},  // another code
        {1, 172, Parameters(0, 38), 0, true, 0, "1.5"},
        {1, 172, Parameters(1, 37), 1, true, 0, nullptr},
        {1, 172, {}, 1, true, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // All 32 fields (two cameras, 7 sensor and 9 lens each) are snapshotted, so an ignored
        // answer is shown to change nothing anywhere.
        QStringList before;
        for (int camera = 0; camera < 2; ++camera)
        {
            for (int f = 0; f < 7; ++f)
                before << dialog->SensorText(camera, f);
            for (int f = 0; f < 9; ++f)
                before << dialog->LensText(camera, f);
        }
        Deliver(162, RawAnswer(c.board, c.code, c.bytes));
        QStringList after;
        for (int camera = 0; camera < 2; ++camera)
        {
            for (int f = 0; f < 7; ++f)
                after << dialog->SensorText(camera, f);
            for (int f = 0; f < 9; ++f)
                after << dialog->LensText(camera, f);
        }
        if (!c.text)
        {
            EXPECT_EQ(after, before);
            continue;
        }
        EXPECT_EQ(c.lens ? dialog->LensText(c.camera, c.field) : dialog->SensorText(c.camera, c.field),
                  QLatin1String(c.text));
    }
    // "Get Values" starts over from "0".
    get->click();
    // Clicking again resets the fields to "0", the same value that was set before the first
    // answers.
    EXPECT_EQ(dialog->SensorText(1, 5), QStringLiteral("0"));
    EXPECT_EQ(dialog->LensText(0, 0), QStringLiteral("0"));
    dialog->close();
    Flush();
}

TEST_F(CameraDialogTest, CameraBoardRegisters)
{
    // System type 2 enables cameras 1 and 2, type 3 cameras 0 to 2, and type 4 all four.
    for (const auto& [type, enabled] : std::vector<std::pair<int, std::array<bool, 4>>>{
             {2, {false, true, true, false}}, {3, {true, true, true, false}}, {4, {true, true, true, true}}})
    {
        workbench->SetCameraSystemType(type);
        auto* dialog = new CVistrelRegisterDlg(workbench, window.get());
        for (int camera = 0; camera < 4; ++camera)
            EXPECT_EQ(dialog->IsCameraEnabled(camera), enabled[size_t(camera)]) << type << " " << camera;
        dialog->close();
        Flush();
    }
    auto* dialog = new CVistrelRegisterDlg(workbench, window.get());
    const QRect screen = dialog->screen()->availableGeometry();
    // Expected minimum from the available screen: width 800 or more gives 700, otherwise 500.
    // Height 900 or more gives 850, else 500 for wide screens and 600 for narrow ones; a 1024×768
    // screen gives 700×500.
    const QSize minimum(screen.width() >= 800 ? 700 : 500, screen.height() >= 900  ? 850
                                                           : screen.width() >= 800 ? 500
                                                                                   : 600);
    EXPECT_EQ(dialog->minimumSize(), minimum);
    EXPECT_EQ(Sent(), Bodies{});
    Click(dialog, "getValuesButton");
    // One request, and the button stays enabled: this dialog does not poll.
    EXPECT_EQ(Sent(), Bodies({"71:" + I({1})}));
    EXPECT_TRUE(Child<QPushButton>(dialog, "getValuesButton")->isEnabled());
    struct Case
    {
        int id;
        std::string payload;
        int camera, field;
        const char* text;
    };
    using F = CVistrelRegisterDlg;
    // Event 76 carries two values, A/D then gain, for one camera. The last two answers, for
    // another board and for camera 4, must leave camera 2 at "77".
    const Case cases[] = {
        {76, I({1, 2, 5, 7}), 2, F::AtoD, "5"},
        {76, I({1, 2, 5, 7}), 2, F::Gain, "7"},
        {72, I({1, 3, 72}), 3, F::RowDelay, "72"},
        {73, I({1, 0, -73}), 0, F::FrameDelay, "-73"},
        {74, I({1, 1, 74}), 1, F::StartCol, "74"},
        {75, I({1, 1, 75}), 1, F::StartRow, "75"},
        {77, I({1, 2, 77}), 2, F::Integration, "77"},
        {77, I({2, 2, 99}), 2, F::Integration, "77"}, // another board
        {77, I({1, 4, 99}), 2, F::Integration, "77"}, // no camera 4
    };
    for (const Case& c : cases)
    {
        Deliver(c.id, c.payload);
        EXPECT_EQ(dialog->ValueText(c.camera, c.field), QLatin1String(c.text)) << c.id;
    }
    dialog->close();
    Flush();
}

TEST_F(CameraDialogTest, PenDisplayVersions)
{
    auto* dialog = new CQL770VersionDlg(workbench, window.get());
    auto* update = Child<QPushButton>(dialog, "updateButton");
    EXPECT_EQ(Sent(), Bodies{});
    update->click();
    EXPECT_FALSE(update->isEnabled());
    // Seven ticks of one request each. The button comes back after the seventh.
    const Bodies ticks[] = {{"82:" + I({1, 8})}, {"84:" + I({1, 8})}, {"71:" + I({1})},   {"80:" + I({1, 8})},
                            {"80:" + I({1, 0})}, {"80:" + I({1, 1})}, {"80:" + I({1, 1})}};
    for (size_t i = 0; i < std::size(ticks); ++i)
    {
        EXPECT_FALSE(update->isEnabled());
        dialog->getAllItems();
        EXPECT_EQ(Sent(), ticks[i]) << "tick " << i + 1;
    }
    EXPECT_TRUE(update->isEnabled());

    using D = CQL770VersionDlg;
    struct Case
    {
        int id;
        std::string payload;
        std::function<QString()> field;
        const char* text;
    };
    // Version answers choose the field by kind (2 application, 0 boot, 0x13 manufacturing), and an
    // answer for part 0 changes nothing. Checksums print at least four upper-case hex digits, and
    // kind must match whole, so 0x12 is not an application checksum. Serials longer than 30
    // characters are cut to 30, and an empty one leaves the field.
    const Case cases[] = {
        {83, Versions(1, 8, 2, 3, 0x00050002), [&] { return dialog->MasterText(D::AppVersion); }, "3.5.2.0"},
        {83, Versions(1, 8, 0, 1, 0x0304), [&] { return dialog->MasterText(D::BootVersion); }, "1.3.4.0"},
        {83, Versions(1, 8, 0x13, 2, 0x0a0b), [&] { return dialog->MasterText(D::MfgVersion); }, "2.10.11.0"},
        {83, Versions(1, 0, 2, 9, 9), [&] { return dialog->MasterText(D::AppVersion); }, "3.5.2.0"}, // part 0
        {85, I({1, 8, 3, 0xbeef}), [&] { return dialog->MasterText(D::MfgChecksum); }, "0xBEEF"},
        {85, I({1, 8, 2, 0x1f}), [&] { return dialog->MasterText(D::AppChecksum); }, "0x001F"},
        {85, I({1, 5, 0, 0x12345}), [&] { return dialog->MasterText(D::BootChecksum); }, "0x12345"},
        {85, I({1, 8, 0x12, 0x77}), [&] { return dialog->MasterText(D::AppChecksum); },
         "0x001F"}, // whole kind
        {162, RawAnswer(1, 172, Parameters(1, 42)), [&] { return dialog->CameraChecksumText(1); }, "0x1234"},
        {162, RawAnswer(1, 172, Parameters(0, 41)), [&] { return dialog->CameraChecksumText(0); }, "0"},
        {162, RawAnswer(1, 166, Parameters(0, 42)), [&] { return dialog->CameraChecksumText(0); }, "0"},
        {81, Serial(1, 8, "M-100"), [&] { return dialog->MasterText(D::MasterSerial); }, "M-100"},
        {81, Serial(1, 1, "C1-7"), [&] { return dialog->CameraSerialText(1); }, "C1-7"},
        {81, Serial(1, 2, "C2"), [&] { return dialog->CameraSerialText(0); }, "0"},
        {81, Serial(1, 0, ""), [&] { return dialog->CameraSerialText(0); }, "0"},
        {81, Serial(1, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
         [&] { return dialog->CameraSerialText(0); }, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
    };
    for (const Case& c : cases)
    {
        Deliver(c.id, c.payload);
        EXPECT_EQ(c.field(), QLatin1String(c.text)) << c.id << " " << c.payload;
    }
    dialog->close();
    Flush();
}

TEST_F(CameraDialogTest, CameraBoardVersions)
{
    struct PollCase
    {
        std::array<bool, 4> checked;
        std::vector<Bodies> ticks;
        int intervalAfterFirst;
    };
    // All four groups checked take ten ticks. With only the last group, three ticks run and the
    // interval after the first is 3000. With none checked, three ticks send nothing.
    const PollCase polls[] = {
        {{true, true, true, true},
         {{"88:" + I({1, 1})},
          {"88:" + I({1, 0})},
          {"90:" + I({1})},
          {"82:" + I({1, 8})},
          {"82:" + I({1, 4})},
          {"84:" + I({1, 8})},
          {"84:" + I({1, 4})},
          {"80:" + I({1, 8})},
          {"80:" + I({1, 4})},
          {"80:" + I({1, 4})}},
         1000},
        {{false, false, false, true}, {{"80:" + I({1, 8})}, {"80:" + I({1, 4})}, {"80:" + I({1, 4})}}, 3000},
        {{false, false, false, false}, {{}, {}, {}}, 1000},
    };
    for (const PollCase& p : polls)
    {
        auto* dialog = new CVistrelVersionDialog(workbench, window.get());
        for (int g = 0; g < 4; ++g)
            dialog->SetGroupChecked(g, p.checked[size_t(g)]);
        auto* update = Child<QPushButton>(dialog, "updateButton");
        update->click();
        auto* timer = dialog->findChild<QTimer*>();
        ASSERT_NE(timer, nullptr);
        for (size_t i = 0; i < p.ticks.size(); ++i)
        {
            EXPECT_FALSE(update->isEnabled());
            dialog->getAllItems();
            EXPECT_EQ(Sent(), p.ticks[i]) << "tick " << i + 1;
            if (i == 0)
                EXPECT_EQ(timer->interval(), p.intervalAfterFirst);
        }
        EXPECT_TRUE(update->isEnabled());
        // The timer has stopped by the time the button is enabled again.
        EXPECT_FALSE(timer->isActive());
        dialog->close();
        Flush();
    }

    for (const auto& [type, enabled] : std::vector<std::pair<int, std::array<bool, 4>>>{
             {2, {false, true, true, false}}, {3, {true, true, true, false}}, {4, {true, true, true, true}}})
    {
        workbench->SetCameraSystemType(type);
        auto* dialog = new CVistrelVersionDialog(workbench, window.get());
        // Row 0 is always enabled. Rows 1 to 4 follow the same per-type camera mapping as the
        // register dialog.
        EXPECT_TRUE(dialog->IsRowEnabled(0));
        for (int camera = 0; camera < 4; ++camera)
            EXPECT_EQ(dialog->IsRowEnabled(camera + 1), enabled[size_t(camera)]) << type;
        dialog->close();
        Flush();
    }

    auto* dialog = new CVistrelVersionDialog(workbench, window.get());
    Click(dialog, "updateButton");
    using D = CVistrelVersionDialog;
    struct Case
    {
        int id;
        std::string payload;
        std::function<QString()> field;
        const char* text;
    };
    // Part 8 fills row 0, part 3 row 4 and part 0 row 1, while part 4 fills no row. Panel versions
    // print as major.minor. Panel answers for part 0 (version) and part 1 (checksum) leave the
    // earlier values.
    const Case cases[] = {
        {83, Versions(1, 8, 0x02, 2, 1), [&] { return dialog->ValueText(0, D::AppVersion); }, "2.1.0.0"},
        {83, Versions(1, 8, 0x12, 7, 0), [&] { return dialog->ValueText(0, D::AppVersion); }, "2.1.7.0"},
        {83, Versions(1, 3, 0x03, 5, 6), [&] { return dialog->ValueText(4, D::MfgVersion); }, "5.6.0.0"},
        {83, Versions(1, 0, 0x10, 8, 9), [&] { return dialog->ValueText(1, D::BootVersion); }, "0.0.8.9"},
        {83, Versions(1, 4, 0x02, 1, 1), [&] { return dialog->ValueText(1, D::AppVersion); }, "0"}, // part 4
        {85, I({1, 2, 2, 0xab}), [&] { return dialog->ValueText(3, D::AppChecksum); }, "0x00AB"},
        {85, I({1, 2, 0, 0xabcdef}), [&] { return dialog->ValueText(3, D::BootChecksum); }, "0xABCDEF"},
        {85, I({1, 2, 3, 0x11}), [&] { return dialog->ValueText(3, D::AppChecksum); }, "0x00AB"},
        {81, Serial(1, 8, "VM-1"), [&] { return dialog->ValueText(0, D::Serial); }, "VM-1"},
        {81, Serial(1, 3, "C3"), [&] { return dialog->ValueText(4, D::Serial); }, "C3"},
        {81, Serial(1, 3, ""), [&] { return dialog->ValueText(4, D::Serial); }, "C3"},
        {89, I({1, 1, 4, 12}), [&] { return dialog->PanelText(1); }, "4.12"},
        {89, I({1, 2, 3, 0}), [&] { return dialog->PanelText(0); }, "3.0"},
        {89, I({1, 0, 9, 9}), [&] { return dialog->PanelText(1); }, "4.12"},
        {91, I({1, 2, 0x1f}), [&] { return dialog->PanelText(2); }, "0x001F"},
        {91, I({1, 0, 0xbeef}), [&] { return dialog->PanelText(3); }, "0xBEEF"},
        {91, I({1, 1, 0x99}), [&] { return dialog->PanelText(3); }, "0xBEEF"},
    };
    for (const Case& c : cases)
    {
        Deliver(c.id, c.payload);
        EXPECT_EQ(c.field(), QLatin1String(c.text)) << c.id << " " << c.payload;
    }
    dialog->close();
    Flush();
}

TEST_F(CameraDialogTest, ResetCommandsByTypeVersionAndBoxes)
{
    struct Case
    {
        const char* name;
        int type;
        int version; // master application version answered; -1: none
        bool all;
        std::vector<int> cameras;
        Bodies sent;
    };
    // Command 78 targets camera 4 for all cameras, or else one command per checked camera. An
    // answered application version of 2 or 3 puts 0xff in the fourth value, and no answer leaves
    // 0. With nothing checked, nothing is sent.
    const Case cases[] = {
        {"all, version 3", 4, 3, true, {}, {"78:" + I({1, 0xb0, 4, 0xff, 0})}},
        {"all, no version", 4, -1, true, {}, {"78:" + I({1, 0xb0, 4, 0, 0})}},
        {"cameras 1 and 3",
         4,
         -1,
         false,
         {1, 3},
         {"78:" + I({1, 0xb0, 1, 0, 0}), "78:" + I({1, 0xb0, 3, 0, 0})}},
        {"version 2, camera 0", 3, 2, false, {0}, {"78:" + I({1, 0xb0, 0, 0xff, 0})}},
        {"none checked", 4, 5, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        workbench->SetCameraSystemType(c.type);
        auto* dialog = new CVistrelResetDlg(workbench, window.get());
        QPointer<CVistrelResetDlg> guard(dialog);
        // Opening asks for the master application version.
        EXPECT_EQ(Sent(), Bodies({"82:" + I({1, 8})}));
        if (c.version >= 0)
            Deliver(83, Versions(1, 8, 2, c.version, 0));
        // A boot version answer (kind 0) leaves ApplicationVersion as the application answer set
        // it, or 0.
        Deliver(83, Versions(1, 8, 0, 9, 0)); // a boot loader version changes nothing
        EXPECT_EQ(dialog->ApplicationVersion(), std::max(c.version, 0));
        if (!c.all)
            Click(dialog, "allCamerasCheck");
        for (int camera : c.cameras)
            Click(dialog, CameraCheck(camera));
        Click(dialog, "okButton");
        EXPECT_EQ(Sent(), c.sent);
        Flush();
        // OK closes the dialog and it is deleted: the guard is null after Flush.
        EXPECT_TRUE(guard.isNull());
    }
    // The boxes follow "All Cameras" and the type.
    workbench->SetCameraSystemType(2);
    auto* dialog = new CVistrelResetDlg(workbench, window.get());
    auto states = [dialog]
    {
        std::array<bool, 4> on{};
        for (int camera = 0; camera < 4; ++camera)
            on[size_t(camera)] = Child<QCheckBox>(dialog, CameraCheck(camera))->isEnabled();
        return on;
    };
    // "All Cameras" starts checked, which disables all four boxes. Unchecked under type 2, only
    // cameras 1 and 2 can be picked.
    EXPECT_EQ(states(), (std::array<bool, 4>{false, false, false, false}));
    Click(dialog, "allCamerasCheck");
    EXPECT_EQ(states(), (std::array<bool, 4>{false, true, true, false}));
    Click(dialog, "allCamerasCheck");
    EXPECT_EQ(states(), (std::array<bool, 4>{false, false, false, false}));
    Click(dialog, "cancelButton");
    EXPECT_EQ(Sent(), Bodies({"82:" + I({1, 8})}));
    Flush();
}

TEST_F(CameraDialogTest, SystemTypeThenThreeCameraMode)
{
    struct Case
    {
        const char* name;
        int reported; // scripted reply to the type request; -1: none (4)
        int pick;     // combo index, -1: unchanged
        std::vector<std::string> modeAnswers;
        int shown;
        bool threeCamera;
        int stored;
    };
    // The combo index is the type minus 2 (type 3 shows 1). With no reply, type 4 is shown. Board
    // 1's mode answers set the three-camera box, the last one winning, and another board's answer
    // is ignored.
    const Case cases[] = {
        {"type 3 unchanged", 3, -1, {}, 1, false, 3},
        {"choose 4", 2, 2, {I({1, 1})}, 2, true, 4},
        {"no answer", -1, -1, {I({1, 1}), I({1, 0})}, 2, false, 4},
        {"another board's mode", 2, -1, {I({2, 1})}, 0, false, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Scripts the service's reply to the type request before the dialog sends it during
        // construction.
        ASSERT_TRUE(service->Command(c.reported >= 0
                                         ? Format(R"({"cmd": "reply", "id": 120, "ints": [%d]})", c.reported)
                                         : std::string(R"({"cmd": "fault", "mode": "no-reply"})")));
        // Cleared first, so the stored type must come from the dialog's OK.
        workbench->SetCameraSystemType(0);
        auto* dialog = new CVistrelSysTypeDlg(workbench, window.get());
        // Fault mode is reset so later requests are answered normally.
        ASSERT_TRUE(service->Command(R"({"cmd": "fault", "mode": "none"})"));
        // The type request carries the board as a variable-data list.
        EXPECT_EQ(Sent(), Bodies({"111:" + I({1}), "120:" + I({1, 5}) + "05" + I({1})}));
        for (const std::string& answer : c.modeAnswers)
            Deliver(112, answer);
        auto* combo = Child<QComboBox>(dialog, "typeCombo");
        if (c.pick >= 0)
            combo->setCurrentIndex(c.pick);
        EXPECT_EQ(combo->currentIndex(), c.shown);
        EXPECT_EQ(Child<QCheckBox>(dialog, "threeCameraCheck")->isChecked(), c.threeCamera);
        Click(dialog, "okButton");
        EXPECT_EQ(workbench->GetCameraSystemType(), c.stored);
        // OK sends the type (122) before the three-camera mode (110).
        EXPECT_EQ(Sent(), Bodies({"122:" + I({1, c.stored}), "110:" + I({1, c.threeCamera ? 1 : 0})}));
        Flush();
    }
    auto* dialog = new CVistrelSysTypeDlg(workbench, window.get());
    // Drains the construction requests, so only what Cancel sends is compared.
    Sent();
    Click(dialog, "cancelButton");
    EXPECT_EQ(Sent(), Bodies{});
    Flush();
}

class ControllerPageTest : public DialogBench
{
};

TEST_F(ControllerPageTest, ButtonsOpenTheirDialogsAndTools)
{
    CVXQL770barWidget pen(workbench, window.get());
    CVXVistrelbarWidget camera(workbench, window.get());
    // System test, system type and enumeration start disabled, while the five shared buttons are
    // enabled on both pages.
    EXPECT_FALSE(Child<QPushButton>(&pen, "systemTestButton")->isEnabled());
    EXPECT_FALSE(camera.GetSystemTypeButton()->isEnabled());
    EXPECT_FALSE(camera.GetEnumerationButton()->isEnabled());
    for (const char* name :
         {"viewButton", "versionButton", "registersButton", "calibrationButton", "trackerButton"})
    {
        EXPECT_TRUE(Child<QPushButton>(&pen, name)->isEnabled()) << name;
        EXPECT_TRUE(Child<QPushButton>(&camera, name)->isEnabled()) << name;
    }

    struct Case
    {
        QWidget* page;
        const char* button;
        const char* dialogClass;
    };
    const Case cases[] = {
        {&pen, "versionButton", "vxdiag::CQL770VersionDlg"},
        {&pen, "registersButton", "vxdiag::CQL770RegisterDlg"},
        {&camera, "versionButton", "vxdiag::CVistrelVersionDialog"},
        {&camera, "registersButton", "vxdiag::CVistrelRegisterDlg"},
        {&camera, "resetButton", "vxdiag::CVistrelResetDlg"},
        {&camera, "systemTypeButton", "vxdiag::CVistrelSysTypeDlg"},
    };
    // Enabled by hand, since the page starts with it disabled.
    camera.GetSystemTypeButton()->setEnabled(true);
    for (const Case& c : cases)
    {
        QString opened;
        QWidget* parent = nullptr;
        vxtest::ModalScript script;
        script.then(
            [&](QWidget* modal)
            {
                // Records the class and parent of the modal dialog the button opened. The parent
                // must be the page itself.
                opened = QLatin1String(modal->metaObject()->className());
                parent = modal->parentWidget();
            });
        Click(c.page, c.button);
        EXPECT_EQ(opened, QLatin1String(c.dialogClass));
        EXPECT_EQ(parent, c.page);
        Flush();
    }
}

// The tool buttons start the orientation tool with the page's mode and
// flag, for the board selected at the press.
TEST_F(ControllerPageTest, CalibrationAndEnumerationStartTheOrientTool)
{
    vxtest::TempDir install("install");
    diagtest::SetDidirDirectory(install.path());
    struct Case
    {
        bool cameraPage;
        const char* button;
        int board;
        const char* arguments;
    };
    CVXQL770barWidget pen(workbench, window.get());
    CVXVistrelbarWidget camera(workbench, window.get());
    camera.GetEnumerationButton()->setEnabled(true);
    const Case cases[] = {
        {false, "calibrationButton", 4, "7"},
        {true, "calibrationButton", 2, "-NoOrientAfterCalibrate"},
        {true, "enumerationButton", 6, "9"},
    };
    int run = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.button);
        // A fresh record file per case, so a file left from an earlier case cannot end the wait.
        const std::string record = install.file("record" + std::to_string(++run));
        diagtest::WriteRecorder(install, "bin/Orient", record);
        // Set before the click, since the tool gets the board selected at the press.
        workbench->SetCurrentDidir(c.board);
        Click(c.cameraPage ? static_cast<QWidget*>(&camera) : &pen, c.button);
        ASSERT_TRUE(diagtest::WaitForFile(record));
        const std::string args = vxtest::readFile(record).value_or("");
        EXPECT_NE(args.find(c.arguments), std::string::npos) << args;
        EXPECT_NE(args.find(std::to_string(c.board)), std::string::npos) << args;
        // The -NoOrientAfterCalibrate flag appears only for calibration from the camera page.
        EXPECT_EQ(args.find("-NoOrientAfterCalibrate") != std::string::npos,
                  c.cameraPage && std::string(c.button) == "calibrationButton")
            << args;
    }
}

} // namespace
