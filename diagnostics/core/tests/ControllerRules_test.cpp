// The rules behind the settings and controller dialogs, without widgets:
// the send-command parser, the firmware texts, the raw answer decoders, the
// K-Series and reset bytes, the points-per-second generations, the poll
// sequences under a hand-driven timer, the serial port listing and the
// Messages menu settings.
#include "diagnostics/core/ControllerAnswers.h"
#include "diagnostics/core/ControllerCommands.h"
#include "diagnostics/core/ControllerTexts.h"
#include "diagnostics/core/ProgramSettings.h"
#include "diagnostics/core/PointsPerSecond.h"
#include "diagnostics/core/PollSequences.h"
#include "diagnostics/core/SendCommandParser.h"
#include "diagnostics/core/SerialPortList.h"
#include "didir/devices/VXEnumerator.h"
#include "didir/devices/tests/DeviceTree.h"
#include "testing/Sandbox.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace vxdiag;

namespace
{

// The parsed bytes as hexadecimal text, one group per command.
QString Parsed(const QString& typed, unsigned char model, int* result)
{
    // parseCmd takes the line by reference and rewrites it (see FieldLimitsOfBothForms), so the
    // typed text is copied first and the same line can be parsed again for another model.
    QString line = typed;
    CControllerCommandTable table;
    *result = parseCmd(line, model, table);
    QStringList groups;
    // The result means different things per form: in the raw form it counts bytes in
    // table.rawBytes, in the command form it counts four-byte rows of table.commands. On -1 or 0
    // both loops run zero times and the text is empty.
    if (model >= kFirstRawBlockModel)
    {
        QString bytes;
        for (int i = 0; i < *result; ++i)
            bytes += QStringLiteral("%1").arg(table.rawBytes[i], 2, 16, QLatin1Char('0')).toUpper();
        groups << bytes;
    }
    else
        for (int c = 0; c < *result; ++c)
        {
            QString bytes;
            // One group of eight hex digits per command, so two commands read "B0000500 01020304".
            for (int b = 0; b < 4; ++b)
                bytes += QStringLiteral("%1").arg(table.commands[c][b], 2, 16, QLatin1Char('0')).toUpper();
            groups << bytes;
        }
    return groups.join(QLatin1Char(' '));
}

// Joins count copies of field with commas, e.g. Fields(3, "7f") gives "7f,7f,7f", with no trailing
// comma.
QString Fields(int count, const QString& field)
{
    return QStringList(QList<QString>(count, field)).join(QLatin1Char(','));
}

TEST(SendCommandParser, LinesAsTypedBelowAndFromModel140)
{
    struct Case
    {
        QString line;
        int commands; // model 139
        QString commandBytes;
        int bytes; // model 142
        QString rawBytes;
    };
    // The rows show the rules. The command form needs a multiple of four fields, so "b0, 0, 5"
    // fails there but gives three raw bytes. A value above 0xFF, an empty field or a separator
    // other than a comma fails both forms. An empty line parses to zero in both.
    const Case cases[] = {
        {"b0, 0, 5, 0", 1, "B0000500", 4, "B0000500"},
        {"b0,0,5,0,1,2,3,4", 2, "B0000500 01020304", 8, "B000050001020304"},
        {"b0, 0, 5", -1, "", 3, "B00005"},
        {"0x1F,.2,0,0", 1, "1F020000", 4, "1F020000"},
        {"0X1f,0,0,ff", 1, "1F0000FF", 4, "1F0000FF"},
        {"100,0,0,0", -1, "", -1, ""},
        {"b0, 0, , 0", -1, "", -1, ""},
        {"b0 0 5 0", -1, "", -1, ""},
        {"b0,.2,0,0", 1, "B0020000", 4, "B0020000"}, // ".2" right after the comma
        {"b0, .2, 0, 0", -1, "", -1, ""},            // " .2" keeps its dot
        {"b0, 0x, 0, 0", -1, "", -1, ""},            // "0x" alone
        {"b0, -1, 0, 0", -1, "", -1, ""},
        {"10,+a,\t0 ,0", 1, "100A0000", 4, "100A0000"}, // decimal-looking is hexadecimal
        {"   ", -1, "", -1, ""},                        // blanks only: one empty field
        {"", 0, "", 0, ""},
        {"b0,0,5,0,", -1, "", -1, ""}, // a trailing comma is an empty field
    };
    for (const Case& c : cases)
    {
        int result = 0;
        // Model 139 takes the command form; model 142 further down takes the raw form.
        const QString commands = Parsed(c.line, 139, &result);
        EXPECT_EQ(result, c.commands) << c.line.toStdString();
        // Bytes are compared only on success; for 0 and -1 the expected text is empty anyway.
        if (result > 0)
            EXPECT_EQ(commands, c.commandBytes) << c.line.toStdString();
        // Model 133 must give the same text as 139, both taking the command form; its result is
        // overwritten but not checked here.
        EXPECT_EQ(Parsed(c.line, 133, &result), commands) << c.line.toStdString();
        const QString raw = Parsed(c.line, 142, &result);
        EXPECT_EQ(result, c.bytes) << c.line.toStdString();
        if (result > 0)
            EXPECT_EQ(raw, c.rawBytes) << c.line.toStdString();
    }
}

TEST(SendCommandParser, FieldLimitsOfBothForms)
{
    struct Case
    {
        int fields;
        unsigned char model;
        int result;
    };
    // The raw form takes at most 255 bytes. The command form stops at 50 four-byte rows, so 200
    // fields fill it exactly and 204 fields (51 rows) fail. 1000 fields at model 133 fail as well.
    const Case cases[] = {
        {255, 140, 255}, {256, 140, -1}, {255, 143, 255},
        {200, 139, 50},  {204, 139, -1}, // beyond the 50-command table
        {1000, 133, -1},
    };
    for (const Case& c : cases)
    {
        QString line = Fields(c.fields, QStringLiteral("7f"));
        CControllerCommandTable table;
        // Filling the table with 0xEE first makes any byte the parser leaves alone recognizable
        // afterwards.
        std::memset(&table, 0xEE, sizeof table);
        EXPECT_EQ(parseCmd(line, c.model, table), c.result) << c.fields << " fields, model " << int(c.model);
        // With 50 rows the last field lands in the fourth byte of row 49.
        if (c.result == 50)
            EXPECT_EQ(table.commands[49][3], 0x7F);
        if (c.result == 255)
            EXPECT_EQ(table.rawBytes[254], 0x7F);
        EXPECT_EQ(table.rawBytes[255], 0xEE); // the spare byte is never written
    }
    // Tabs, a newline and runs of spaces surround the fields.
    QString line = QStringLiteral("  b0 ,\t0,\n5,  0  ");
    CControllerCommandTable table;
    parseCmd(line, 139, table);
    // Whitespace runs collapse to single spaces and the ends are trimmed, as QString::simplified
    // does, while the space before the first comma stays.
    EXPECT_EQ(line, QStringLiteral("b0 , 0, 5, 0")); // the caller's copy is simplified
}

TEST(ControllerTexts, VersionsChecksumsAndSerialNumbers)
{
    // VersionText joins the four components with dots, keeping a minus sign as it is.
    EXPECT_EQ(VersionText({3, 5, 2, 0}), QStringLiteral("3.5.2.0"));
    EXPECT_EQ(VersionText({-1, 0, 0, 7}), QStringLiteral("-1.0.0.7"));
    EXPECT_EQ(ShortVersionText(4, 12), QStringLiteral("4.12"));
    // ChecksumText pads to at least four uppercase hex digits after "0x" and keeps every digit of
    // a wider value.
    const std::pair<unsigned long, const char*> checksums[] = {
        {0xAB, "0x00AB"},     {0x1F, "0x001F"}, {0xBEEF, "0xBEEF"},
        {0x12345, "0x12345"}, {0, "0x0000"},    {0xFFFFFFFFul, "0xFFFFFFFF"},
    };
    for (const auto& c : checksums)
        EXPECT_EQ(ChecksumText(c.first), QLatin1String(c.second));

    // SerialText stops at the first NUL within the given length, here after seven characters.
    const char full[30] = "VX-0042";
    EXPECT_EQ(SerialText(full, 30), QStringLiteral("VX-0042"));
    const char noNul[4] = {'A', 'B', 'C', 'D'}; // no NUL within its length
    EXPECT_EQ(SerialText(noNul, 4), QStringLiteral("ABCD"));
    // A length shorter than the text cuts it.
    EXPECT_EQ(SerialText(noNul, 2), QStringLiteral("AB"));
    // A length of zero or below, or a null pointer, gives a null QString.
    EXPECT_EQ(SerialText(noNul, 0), QString());
    EXPECT_EQ(SerialText(noNul, -5), QString());
    EXPECT_EQ(SerialText(nullptr, 30), QString());
    const char empty[30] = {};
    EXPECT_TRUE(SerialText(empty, 30).isEmpty());
    // A heap block of exactly its length: a reader past it trips ASan.
    std::unique_ptr<char[]> exact(new char[3]{'X', 'Y', 'Z'});
    EXPECT_EQ(SerialText(exact.get(), 3), QStringLiteral("XYZ"));
}

TEST(ControllerTexts, VersionComponentsOfAnswers)
{
    struct Case
    {
        unsigned char kind;
        int first;
        int second;
        int version;
        const char* master;
    };
    // Kinds 2 and 0x12 split the second value into its upper and lower 16 bits, e.g. 0x00050002
    // gives 5 and 2. Kinds 0 and 3 split its low 16 bits into two bytes, e.g. 0x0A0B gives 10 and
    // 11. The first value leads, and the fourth component is 0 in every row.
    const Case cases[] = {
        {2, 3, 0x00050002, kApplicationVersion, "3.5.2.0"},
        {0, 1, 0x0304, kBootLoaderVersion, "1.3.4.0"},
        {3, 2, 0x0A0B, kManufacturingVersion, "2.10.11.0"},
        {0x12, 7, 0x00010000, kApplicationVersion, "7.1.0.0"},
        {2, 1, int(0xFFFF0001), kApplicationVersion, "1.-1.1.0"}, // arithmetic shift
    };
    for (const Case& c : cases)
    {
        // Kind 0 maps to the boot loader, 3 to manufacturing, and 2 and 0x12 to the application; 1
        // and 0x15 map to -1.
        EXPECT_EQ(FirmwareVersionOf(c.kind), c.version);
        EXPECT_EQ(VersionText(MasterVersionComponents(c.kind, c.first, c.second)), QLatin1String(c.master));
    }
    EXPECT_EQ(FirmwareVersionOf(1), -1);
    EXPECT_EQ(FirmwareVersionOf(0x15), -1);

    // components starts at zero and StoreVersionPair writes into it in place.
    std::array<int, 4> components{};
    StoreVersionPair(components, 0x02, 2, 1);
    EXPECT_EQ(VersionText(components), QStringLiteral("2.1.0.0"));
    StoreVersionPair(components, 0x12, 7, 0);
    EXPECT_EQ(VersionText(components), QStringLiteral("2.1.7.0"));
}

// Answers on the heap at exactly their length, so ASan sees any read past.
std::unique_ptr<unsigned char[]> Block(std::initializer_list<int> bytes, int length)
{
    // At least one byte is allocated so a zero-length answer still has a non-null pointer, and the
    // () zero-fills it.
    std::unique_ptr<unsigned char[]> block(new unsigned char[size_t(std::max(length, 1))]());
    int i = 0;
    for (int b : bytes)
        if (i < length)
            block[size_t(i++)] = static_cast<unsigned char>(b);
    return block;
}

TEST(ControllerAnswers, SensorRegisters)
{
    struct Case
    {
        std::initializer_list<int> bytes;
        int length;
        bool decoded;
        int camera;
        unsigned item;
        unsigned value;
        int field;
    };
    // These rows show the layout: byte 0 must be 0x31, byte 1 is the camera, bytes 2-3 the item
    // and bytes 4-5 the value, both big-endian. For example 0x01 0x40 gives 320, and 0x01 0x01 as
    // item gives 0x101. Fewer than six bytes or another first byte gives no answer.
    const Case cases[] = {
        {{0x31, 0x01, 0x00, 0x02, 0x01, 0x40}, 6, true, 1, 2, 320, 5},
        {{0x31, 0x00, 0x00, 0x09, 0xFF, 0xFF}, 6, true, 0, 9, 65535, 0},
        {{0x31, 0x00, 0x00, 0x07, 0x00, 0x01}, 6, true, 0, 7, 1, -1},
        {{0x31, 0x00, 0x01, 0x01, 0x00, 0x01}, 6, true, 0, 0x101, 1, -1},
        {{0x31, 0x01, 0x00, 0x02, 0x01, 0x40}, 5, false, 0, 0, 0, -1},
        {{0x31}, 1, false, 0, 0, 0, -1},
        {{}, 0, false, 0, 0, 0, -1},
        {{0x32, 0x01, 0x00, 0x02, 0x01, 0x40}, 6, false, 0, 0, 0, -1},
    };
    for (const Case& c : cases)
    {
        auto block = Block(c.bytes, c.length);
        const auto answer = DecodeSensorRegister(block.get(), c.length);
        ASSERT_EQ(answer.has_value(), c.decoded) << c.length;
        if (!answer)
            continue;
        EXPECT_EQ(answer->camera, c.camera);
        EXPECT_EQ(answer->item, c.item);
        EXPECT_EQ(answer->value, c.value);
        // SensorRegisterField maps item 2 to 5 and item 9 to 0, and items 7 and 0x101 to -1.
        EXPECT_EQ(SensorRegisterField(answer->item), c.field);
    }
    EXPECT_FALSE(DecodeSensorRegister(nullptr, 6));
    const auto request = SensorRegisterRequest(1, 9);
    // The request is 0xA6, 0x31, the camera, then the item as two bytes, high byte first.
    EXPECT_EQ(std::vector<int>(request.begin(), request.end()), (std::vector<int>{0xA6, 0x31, 1, 0, 9}));
}

TEST(ControllerAnswers, CameraParametersAndChecksum)
{
    // The lengths lie around the two limits: the parameters need 38 bytes, the checksum 42.
    for (int length : {0, 5, 37, 38, 41, 42, 64})
    {
        std::unique_ptr<unsigned char[]> block(new unsigned char[size_t(std::max(length, 1))]());
        if (length > 0)
            block[0] = 0x31;
        if (length > 1)
            block[1] = 1;
        // The big-endian float 0x3FC00000 is 1.5.
        const unsigned char focal[] = {0x3F, 0xC0, 0x00, 0x00};
        const unsigned char checksum[] = {0x00, 0x00, 0x12, 0x34};
        for (int i = 0; i < 4; ++i)
        {
            // Only bytes within length are written, so the heap block ends exactly at length for
            // ASan.
            if (2 + i < length)
                block[size_t(2 + i)] = focal[i];
            if (38 + i < length)
                block[size_t(38 + i)] = checksum[i];
        }
        const auto answer = DecodeCameraParameters(block.get(), length);
        ASSERT_EQ(answer.has_value(), length >= 38) << length;
        if (!answer)
            continue;
        EXPECT_EQ(answer->camera, 1);
        EXPECT_FLOAT_EQ(answer->parameters[0], 1.5f);
        EXPECT_EQ(answer->hasChecksum, length >= 42) << length;
        // Without the checksum bytes the checksum reads 0 and hasChecksum is false.
        EXPECT_EQ(answer->checksum, length >= 42 ? 0x1234u : 0u);
    }
    auto wrong = Block({0x30, 1}, 42);
    // A first byte other than 0x31 rejects even a full-length answer.
    EXPECT_FALSE(DecodeCameraParameters(wrong.get(), 42));
}

TEST(ControllerCommands, SeriesKBytes)
{
    EXPECT_EQ(ScreenSizeReadBlock(), RawBlock({0x0C}));
    // The write block is 0x0C followed by the size itself, e.g. 77 gives 0x4D. The companion block
    // is 0x0D 0x00 then 0, or 1 for size 94 alone among these sizes.
    const std::tuple<int, int, RawBlock, RawBlock> cases[] = {
        {77, 2, {0x0C, 0x4D}, {0x0D, 0x00, 0x00}},
        {94, 3, {0x0C, 0x5E}, {0x0D, 0x00, 0x01}},
        {48, 0, {0x0C, 0x30}, {0x0D, 0x00, 0x00}},
        {64, 1, {0x0C, 0x40}, {0x0D, 0x00, 0x00}},
    };
    for (const auto& [size, index, write, companion] : cases)
    {
        // ScreenModelIndex maps 48, 64, 77 and 94 to 0 through 3.
        EXPECT_EQ(ScreenModelIndex(size), index);
        EXPECT_EQ(ScreenSizeWriteBlock(size), write);
        EXPECT_EQ(ScreenSizeCompanionBlock(size), companion);
    }
    // Any other size, including negatives and values above a byte, falls back to index 0, the same
    // as 48.
    for (int unknown : {0, 50, 95, -94, 300})
        EXPECT_EQ(ScreenModelIndex(unknown), 0) << unknown;
}

TEST(ControllerCommands, CameraResetsAndFittedCameras)
{
    using Commands = std::vector<ControllerCommand>;
    struct Case
    {
        bool all;
        std::array<bool, 4> cameras;
        int version;
        Commands expected;
    };
    // With all set, one command with camera byte 4 is built whatever the cameras array holds.
    // Otherwise there is one command per checked camera, carrying its index. In these rows the
    // third byte is 0xFF for versions 2 and 3 and 0x00 for versions 0 and 1, and no checked camera
    // gives no command.
    const Case cases[] = {
        {true, {false, false, false, false}, 3, {{0xB0, 4, 0xFF, 0}}},
        {true, {true, true, true, true}, 0, {{0xB0, 4, 0x00, 0}}},
        {false, {false, true, false, true}, 0, {{0xB0, 1, 0, 0}, {0xB0, 3, 0, 0}}},
        {false, {true, false, true, false}, 2, {{0xB0, 0, 0xFF, 0}, {0xB0, 2, 0xFF, 0}}},
        {false, {false, false, false, false}, 5, {}},
        {false, {false, false, true, false}, 1, {{0xB0, 2, 0x00, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CameraResetCommands(c.all, c.cameras, c.version), c.expected);

    // camera: {type 2, type 3, type 4, type 7}
    const std::array<std::array<bool, 4>, 4> reset = {{{false, true, true, true},
                                                       {true, true, true, true},
                                                       {true, true, true, true},
                                                       {false, false, true, true}}};
    // Resetting is allowed wherever a camera is fitted, and also for type 7 on cameras 0 and 3,
    // which are not fitted there; type 2 allows neither on cameras 0 and 3.
    const std::array<std::array<bool, 4>, 4> fitted = {{{false, true, true, false},
                                                        {true, true, true, true},
                                                        {true, true, true, true},
                                                        {false, false, true, false}}};
    const int types[] = {2, 3, 4, 7};
    for (int camera = 0; camera < 4; ++camera)
        for (int t = 0; t < 4; ++t)
        {
            EXPECT_EQ(ResetCameraAllowed(types[t], camera), reset[size_t(camera)][size_t(t)])
                << "camera " << camera << " type " << types[t];
            EXPECT_EQ(CameraFitted(types[t], camera), fitted[size_t(camera)][size_t(t)])
                << "camera " << camera << " type " << types[t];
        }
}

TEST(PointsPerSecond, GenerationsByModelCode)
{
    struct Case
    {
        unsigned char model;
        const char* title;
        int setting, minimum, maximum, defaultValue;
    };
    // Model codes up to 132 share the first generation, 133 alone has the second, and 134 up to
    // 255 the third; the generations differ in setting id, range and default.
    const Case cases[] = {
        {0, "ZR5 - ZR6", 13, 2, 9, 4},
        {132, "ZR5 - ZR6", 13, 2, 9, 4},
        {133, "ZR7", 14, 2, 9, 2},
        {134, "ZR9 and newer", 14, 30, 133, 110},
        {255, "ZR9 and newer", 14, 30, 133, 110},
    };
    for (const Case& c : cases)
    {
        const PointsPerSecondGeneration& g = PointsPerSecondGenerationOf(c.model);
        EXPECT_STREQ(g.title, c.title);
        EXPECT_EQ(g.settingId, c.setting);
        EXPECT_EQ(g.minimum, c.minimum);
        EXPECT_EQ(g.maximum, c.maximum);
        EXPECT_EQ(g.defaultValue, c.defaultValue);
        EXPECT_FALSE(g.Holds(0)); // what a read without reply holds
        EXPECT_TRUE(g.Holds(c.defaultValue));
    }
}

// A timer driven by hand: records starts and stops as text.
class FakeTimer : public IPollTimer
{
public:
    // Each start is logged with its period, so tests can check which interval a poll used.
    void Start(int ms) override
    {
        log << QStringLiteral("start %1").arg(ms);
        // running lets RunPoll check that the timer is on during every tick and off once the poll
        // ends.
        running = true;
    }
    void Stop() override
    {
        log << QStringLiteral("stop");
        running = false;
    }
    QStringList log;
    bool running = false;
};

QString Text(const PollRequest& r)
{
    // The names are indexed by r.what, so each request renders as name(argument), e.g. "ver(8)".
    static const char* names[] = {"reg", "71", "ver", "sum", "serial", "gbarver", "gbarsum"};
    return QStringLiteral("%1(%2)").arg(QLatin1String(names[r.what])).arg(r.argument);
}

// Ticks until the poll ends (bounded); each tick's requests joined by "+",
// ticks joined by " ".
QString RunPoll(CPollSequence& poll, FakeTimer& timer, QStringList& sent)
{
    // Begin must come first and start the timer; the loop expects it running before each Tick.
    poll.Begin();
    QStringList ticks;
    // The 20-tick bound keeps a poll that never ends from hanging the test.
    for (int tick = 0; tick < 20 && poll.IsPolling(); ++tick)
    {
        // Clearing per tick groups the requests one tick sends; a tick without any shows "-".
        sent.clear();
        EXPECT_TRUE(timer.running);
        poll.Tick();
        ticks << (sent.isEmpty() ? QStringLiteral("-") : sent.join(QLatin1Char('+')));
    }
    EXPECT_FALSE(timer.running);
    return ticks.join(QLatin1Char(' '));
}

TEST(PollSequences, PenDisplayRegistersAndVersions)
{
    FakeTimer timer;
    QStringList sent;
    auto send = [&sent](const PollRequest& r) { sent << Text(r); };
    CSensorRegisterPoll registers(timer, send);
    // One request per tick for nine ticks, all on a single 700 ms period that is started once and
    // stopped once.
    EXPECT_EQ(RunPoll(registers, timer, sent),
              QStringLiteral("reg(1) reg(2) reg(3) reg(4) reg(5) reg(6) reg(9) 71(0) 71(0)"));
    EXPECT_EQ(timer.log, QStringList({"start 700", "stop"}));
    // Counter() stands at 8 after the nine ticks.
    EXPECT_EQ(registers.Counter(), 8);

    timer.log.clear();
    CMasterVersionPoll versions(timer, send);
    // The version poll runs seven ticks at 500 ms.
    EXPECT_EQ(RunPoll(versions, timer, sent),
              QStringLiteral("ver(8) sum(8) 71(0) serial(8) serial(0) serial(1) serial(1)"));
    EXPECT_EQ(timer.log, QStringList({"start 500", "stop"}));
    // A second press starts from the first step.
    sent.clear();
    // Begin after the end resets to the first step rather than continuing.
    versions.Begin();
    versions.Tick();
    EXPECT_EQ(sent, QStringList({"ver(8)"}));
}

TEST(PollSequences, CameraVersionsSkipUncheckedGroupsInTheSameTick)
{
    struct Case
    {
        std::array<bool, 4> checked; // control panel, versions, checksums, serial numbers
        const char* ticks;
        QStringList timer;
    };
    // Groups run in the order control panel, versions, checksums, serial numbers, and a checked
    // group spends one tick per request. The serial-number steps run after a stop and a restart at
    // 3000 ms. When they are unchecked, their three steps still pass as empty ticks at 1000 ms and
    // the timer is not restarted.
    const Case cases[] = {
        {{true, true, true, true},
         "gbarver(1) gbarver(0) gbarsum(0) ver(8) ver(4) sum(8) sum(4) serial(8) serial(4) serial(4)",
         {"start 1000", "stop", "start 3000", "stop"}},
        {{false, false, false, true},
         "serial(8) serial(4) serial(4)",
         {"start 1000", "stop", "start 3000", "stop"}},
        {{false, false, false, false}, "- - -", {"start 1000", "stop"}},
        {{false, true, false, false}, "ver(8) ver(4) - - -", {"start 1000", "stop"}},
        {{true, false, true, false},
         "gbarver(1) gbarver(0) gbarsum(0) sum(8) sum(4) - - -",
         {"start 1000", "stop"}},
        // A checked group before an unchecked one keeps all its steps.
        {{true, false, false, true},
         "gbarver(1) gbarver(0) gbarsum(0) serial(8) serial(4) serial(4)",
         {"start 1000", "stop", "start 3000", "stop"}},
    };
    for (const Case& c : cases)
    {
        FakeTimer timer;
        QStringList sent;
        // The third argument answers, for each group, whether its box is checked.
        CCameraVersionPoll poll(
            timer, [&sent](const PollRequest& r) { sent << Text(r); },
            [&c](CCameraVersionPoll::Group g) { return c.checked[size_t(g)]; });
        EXPECT_EQ(RunPoll(poll, timer, sent), QLatin1String(c.ticks));
        EXPECT_EQ(timer.log, c.timer);
    }
    // The boxes are read at every tick: unchecking Serial Numbers after the
    // third tick sends no serial-number request.
    FakeTimer timer;
    QStringList sent;
    bool serials = true;
    CCameraVersionPoll poll(
        timer, [&sent](const PollRequest& r) { sent << Text(r); },
        [&serials](CCameraVersionPoll::Group g)
        { return g == CCameraVersionPoll::SerialNumbers ? serials : true; });
    // With every box checked, the first three ticks send gbarver(1), gbarver(0) and gbarsum(0).
    poll.Begin();
    for (int i = 0; i < 3; ++i)
        poll.Tick();
    serials = false;
    while (poll.IsPolling())
        poll.Tick();
    EXPECT_FALSE(sent.join(QLatin1Char(' ')).contains(QLatin1String("serial")));
}

TEST(SerialPortList, ListsTtySNamesInPlainStringOrder)
{
    vxtest::TempDir root("serial-ports");
    devtest::DeviceTree tree(root.path());
    // Of these nodes only ttyS0, ttyS1, ttyS2 and ttyS10 are listed; ttyS01, ttyS3x, ttyUSB0 and a
    // bare ttyS are not.
    for (const char* name : {"ttyS2", "ttyS10", "ttyS0", "ttyS1", "ttyS01", "ttyS3x", "ttyUSB0", "ttyS"})
        tree.Node(std::string("/dev/") + name);
    CVXEnumerator enumerator;
    const QString dev = QString::fromStdString(tree.Path("/dev/"));
    // The order is plain string order, so ttyS10 comes before ttyS2.
    EXPECT_EQ(ListSerialPorts(enumerator),
              QStringList({dev + "ttyS0", dev + "ttyS1", dev + "ttyS10", dev + "ttyS2"}));
}

class MessageMenuSettingsTest : public vxtest::SandboxTest
{
};

TEST_F(MessageMenuSettingsTest, KeysUnderTheProgramsPrefix)
{
    // With no settings written yet, reading returns the default-constructed items.
    EXPECT_EQ(CDiagProgramSettings::ReadMessageMenuItems(), MessageMenuItems{});
    ASSERT_TRUE(CDiagProgramSettings::WriteMessageMenuItems(MessageMenuItems{true, false, true}));
    // A separate QSettings on the same file shows which keys were written and what they hold.
    QSettings other(CDiagProgramSettings::File(), QSettings::IniFormat);
    EXPECT_TRUE(other.value(QStringLiteral("VXDiagnostics/Settings/DebugMenuItem")).toBool());
    // The default of true means that false here proves the key holds false rather than being
    // absent.
    EXPECT_FALSE(other.value(QStringLiteral("VXDiagnostics/Settings/SDKMenuItem"), true).toBool());
    EXPECT_TRUE(other.value(QStringLiteral("VXDiagnostics/Settings/FileInfoMenuItem")).toBool());
    // The settings file lies under the sandbox root, so the written keys stay within the sandbox.
    EXPECT_TRUE(CDiagProgramSettings::File().startsWith(QString::fromStdString(sandbox.root())));
    EXPECT_EQ(CDiagProgramSettings::ReadMessageMenuItems(), (MessageMenuItems{true, false, true}));
}

} // namespace
