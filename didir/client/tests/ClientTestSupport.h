// Shared pieces of the board-service client tests: the stand-in service as a
// child process, a handler that records every callback as a text line, short
// waits, and body builders.
#pragma once

#include "didir/client/VXSDKEventHandlers.h"
#include "didir/client/VXSDKInternal.h"
#include "ipc/tests/IpcTestSupport.h"
#include "ipc/tests/PeerProcess.h"
#include "testing/NetNamespace.h"

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <thread>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace didirtest
{

inline std::string StandInPath()
{
    const char* binary = getenv("VX_BINARY_DIR");
    return std::string(binary ? binary : ".") + "/tools/didir-standin/didir-standin";
}

// The stand-in service, started as a child in the test's network namespace
// and stopped when this object goes. A thread of its own reads everything the
// service prints, so the service never blocks on a full pipe.
class StandIn
{
public:
    explicit StandIn(std::vector<std::string> args = {})
    {
        // Ignoring SIGPIPE turns a write to a service that has already exited into a failed
        // WriteLine instead of the end of the test process.
        signal(SIGPIPE, SIG_IGN);
        // The binary path goes first, ahead of any extra arguments such as "--quiet".
        args.insert(args.begin(), StandInPath());
        m_process.reset(new ipctest::PeerProcess(args, true));
        m_reader = std::thread(
            [this]
            {
                std::string line;
                while (!m_stop.load())
                {
                    // The 100 ms read limit bounds how long the thread takes to notice m_stop.
                    if (!m_process->ReadLine(line, 100))
                        continue;
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_lines.push_back(line);
                    // m_taken grows in step with m_lines, so an index names the same line in both.
                    m_taken.push_back(false);
                    // Wakes every waiting WaitFor so it scans the new line.
                    m_changed.notify_all();
                }
            });
        // Blocks up to 10 s for the service's first "listening" line; a missing port field leaves
        // m_port at 0.
        const std::string listening = WaitFor("listening");
        m_port = int(ipctest::JsonInt(listening, "port", 0));
    }
    ~StandIn()
    {
        m_process->WriteLine("{\"cmd\": \"quit\"}");
        const int status = m_process->Wait(5000);
        // m_stop is set only after Wait, so the reader keeps draining output while the service
        // shuts down and the service cannot block on a full pipe.
        m_stop.store(true);
        m_reader.join();
        // Told to quit, the service ends cleanly: a fault while it shuts down
        // (a crash, a sanitizer's report) fails the test that used it.
        EXPECT_EQ(status, 0) << "the stand-in service did not end cleanly";
    }
    // 0 if the service never reported listening.
    int Port() const { return m_port; }
    // Sends a command and waits for its acknowledgement.
    bool Command(const std::string& json)
    {
        if (!m_process->WriteLine(json))
            return false;
        // Takes the oldest ack line not taken yet; an empty result means none came within 10 s.
        return !WaitFor("ack").empty();
    }
    // The first line not taken yet of the event whose text also holds
    // `part` ("" on time-out). Lines of other events stay for later.
    std::string WaitFor(const std::string& event, const std::string& part = "", int timeoutMs = 10000)
    {
        // Matches the event field as the service formats it, with one space after the colon.
        const std::string marker = "\"event\": \"" + event + "\"";
        std::unique_lock<std::mutex> lock(m_lock);
        // scanned survives between predicate calls, so each wake-up looks only at lines appended
        // since the last scan; lines passed over earlier belonged to other events or lacked part.
        size_t scanned = 0;
        std::string found;
        m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&]
                           {
                               // An empty part matches every line of the event, since find of an
                               // empty string returns 0.
                               for (; scanned < m_lines.size(); ++scanned)
                                   if (!m_taken[scanned] &&
                                       m_lines[scanned].find(marker) != std::string::npos &&
                                       m_lines[scanned].find(part) != std::string::npos)
                                   {
                                       // Marking the line taken makes a later wait for the same
                                       // event return the next such line, not this one again.
                                       m_taken[scanned] = true;
                                       found = m_lines[scanned];
                                       return true;
                                   }
                               return false;
                           });
        return found;
    }
    // A received message with this id ("" on time-out).
    std::string WaitForMessage(int id, int timeoutMs = 10000)
    {
        // The trailing comma keeps id 1 from matching a line of id 13: "\"id\": 1," is not found
        // in "\"id\": 13,".
        return WaitFor("message", "\"id\": " + std::to_string(id) + ",", timeoutMs);
    }
    // Every line read so far.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A copy, taken lines included, so callers can inspect it without holding the lock.
        return m_lines;
    }

private:
    // Held by pointer so the process starts in the constructor body, after SIGPIPE has been
    // ignored.
    std::unique_ptr<ipctest::PeerProcess> m_process;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    // Lines already returned by WaitFor; index-aligned with m_lines.
    std::vector<bool> m_taken;
    int m_port = 0;
};

// Waits short enough for tests; one test keeps the real 10 s.
inline VXSDKWaits ShortWaits()
{
    VXSDKWaits waits;
    // Request and handshake time-outs of 1.5 s and 0.5 s keep a test that expects a time-out
    // short.
    waits.RequestTimeoutMs = 1500;
    waits.DiscoveryTimeoutMs = 300;
    waits.SearchFirstMs = 100;
    waits.SearchMaxMs = 400;
    waits.RefreshBackoffMs = 300;
    waits.HandshakeTimeoutMs = 500;
    return waits;
}

// The payload of a logged message line ("?" when it has none).
inline std::string PayloadOf(const std::string& line)
{
    const std::string key = "\"payload\": \"";
    // For a line holding "payload": "0a0b" the text between the quotes, 0a0b, is returned; without
    // a closing quote the rest of the line is returned, since substr clamps an oversized length.
    const size_t at = line.find(key);
    if (at == std::string::npos)
        return "?";
    const size_t end = line.find('"', at + key.size());
    return line.substr(at + key.size(), end - at - key.size());
}

inline std::string Format(const char* format, ...)
{
    // Output longer than 511 characters is cut off, since vsnprintf always leaves room for the
    // terminator.
    char buffer[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Records every callback of the general and the advanced interface.
class Recorder : public CVXSDK2EventHandler, public CVXSDK2AdvancedEventHandler
{
public:
    // Returns a copy so a test can inspect it while callbacks keep arriving.
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    // Lets a test forget callbacks from setup before the step it checks.
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.clear();
    }
    // Compares whole lines exactly, so a test must spell out every argument and any " sec="
    // suffix.
    bool Has(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const auto& l : m_lines)
            if (l == line)
                return true;
        return false;
    }

    // Returned by OnMessageReceived; true defers messages to ProcessMessages, as the benchmark's
    // handler does.
    bool m_defer = false;
    CVXSDKInternal* m_client = nullptr; // asked for the secondary window during contacts

    void OnXYDown(int x, int y, int a, int b) override
    {
        // Projected contact callbacks carry the Sec() suffix; the non-projected ones below do not.
        Add(Format("OnXYDown(%d,%d,%d,%d)%s", x, y, a, b, Sec().c_str()));
    }
    void OnXYMove(int x, int y, int a, int b) override
    {
        Add(Format("OnXYMove(%d,%d,%d,%d)%s", x, y, a, b, Sec().c_str()));
    }
    void OnXYUp(int x, int y, int a, int b) override
    {
        Add(Format("OnXYUp(%d,%d,%d,%d)%s", x, y, a, b, Sec().c_str()));
    }
    void OnXYKind4(int x, int y, int a, int b) override
    {
        Add(Format("OnXYKind4(%d,%d,%d,%d)%s", x, y, a, b, Sec().c_str()));
    }
    void OnXYNonProjectedDown(int x, int y, int a, int b) override
    {
        Add(Format("OnXYNonProjectedDown(%d,%d,%d,%d)", x, y, a, b));
    }
    void OnXYNonProjectedMove(int x, int y, int a, int b) override
    {
        Add(Format("OnXYNonProjectedMove(%d,%d,%d,%d)", x, y, a, b));
    }
    void OnXYNonProjectedUp(int x, int y, int a, int b) override
    {
        Add(Format("OnXYNonProjectedUp(%d,%d,%d,%d)", x, y, a, b));
    }
    void OnXYNonProjectedKind4(int x, int y, int a, int b) override
    {
        Add(Format("OnXYNonProjectedKind4(%d,%d,%d,%d)", x, y, a, b));
    }
    // Wide text is narrowed to ASCII so lines compare as plain strings.
    void OnServiceString(const wchar_t* text) override { Add("OnServiceString(" + Narrow(text) + ")"); }
    void OnServiceStringA(const char* text) override
    {
        Add(std::string("OnServiceStringA(") + (text ? text : "null") + ")");
    }
    // Tool callbacks record only the board argument.
    void OnToolKind0(int b) override { Add(Format("OnToolKind0(%d)", b)); }
    void OnToolKind1(int b) override { Add(Format("OnToolKind1(%d)", b)); }
    void OnToolKind2(int b) override { Add(Format("OnToolKind2(%d)", b)); }
    void OnToolKind3(int b) override { Add(Format("OnToolKind3(%d)", b)); }
    void OnToolKind4(int b) override { Add(Format("OnToolKind4(%d)", b)); }
    void OnToolKind5(int b) override { Add(Format("OnToolKind5(%d)", b)); }
    void OnToolXml(int b, const wchar_t* xml) override
    {
        Add(Format("OnToolXml(%d,", b) + Narrow(xml) + ")");
    }
    void OnToolXmlA(int b, const char* xml) override
    {
        Add(Format("OnToolXmlA(%d,%s)", b, xml ? xml : "null"));
    }
    void OnDidirEvent1(int b) override { Add(Format("OnDidirEvent1(%d)", b)); }
    void OnDidirEvent2(int b) override { Add(Format("OnDidirEvent2(%d)", b)); }
    void OnDidirEvent3(int b) override { Add(Format("OnDidirEvent3(%d)", b)); }
    void OnDidirEvent4(int b) override { Add(Format("OnDidirEvent4(%d)", b)); }
    void OnDidirStatusChanged() override { Add("OnDidirStatusChanged()"); }
    bool OnMessageReceived() override { return m_defer; }

    // Byte arguments print as numbers, not characters, through %d.
    void OnAdvMessage57(int a, unsigned char b, unsigned char c, unsigned char d) override
    {
        Add(Format("OnAdvMessage57(%d,%d,%d,%d)", a, b, c, d));
    }
    void OnAdvMessage58(int a, int b, int c) override { Add(Format("OnAdvMessage58(%d,%d,%d)", a, b, c)); }
    void OnAdvMessage59(double a, double b, double c, double d, double e) override
    {
        // %g prints doubles in shortest form, so 1.5 appears as 1.5 and 2.0 as 2.
        Add(Format("OnAdvMessage59(%g,%g,%g,%g,%g)", a, b, c, d, e));
    }
    void OnAdvXYDown(int x, int y, int a, int b) override
    {
        Add(Format("OnAdvXYDown(%d,%d,%d,%d)", x, y, a, b));
    }
    void OnAdvXYMove(int x, int y, int a, int b) override
    {
        Add(Format("OnAdvXYMove(%d,%d,%d,%d)", x, y, a, b));
    }
    void OnAdvXYUp(int x, int y, int a, int b) override { Add(Format("OnAdvXYUp(%d,%d,%d,%d)", x, y, a, b)); }
    void OnAdvXYKind4(int x, int y, int a, int b) override
    {
        Add(Format("OnAdvXYKind4(%d,%d,%d,%d)", x, y, a, b));
    }
    void OnDidirEvent5(int b) override { Add(Format("OnDidirEvent5(%d)", b)); }
    void OnDidirEvent6(int b) override { Add(Format("OnDidirEvent6(%d)", b)); }
    void OnDidirEvent7(int b) override { Add(Format("OnDidirEvent7(%d)", b)); }
    void OnDidirEvent8(int b) override { Add(Format("OnDidirEvent8(%d)", b)); }
    void OnDidirEvent(int code, int b) override { Add(Format("OnDidirEvent(%d,%d)", code, b)); }
    // Booleans are recorded as 0 or 1.
    void OnAdvMessage129(int v, bool f) override { Add(Format("OnAdvMessage129(%d,%d)", v, int(f))); }
    void OnAdvMessage160(int v) override { Add(Format("OnAdvMessage160(%d)", v)); }
    // Each byte becomes two lowercase hex digits: bytes 1 and 171 give "01ab"; a null buffer
    // prints "null" and still records the length.
    void OnRawDataFromController(int b, int k, unsigned char* data, int length) override
    {
        std::string bytes;
        for (int i = 0; data && i < length; ++i)
            bytes += Format("%02x", data[i]);
        Add(Format("OnRawDataFromController(%d,%d,%s,%d)", b, k, data ? bytes.c_str() : "null", length));
    }

private:
    // Each character above 127 becomes '?', so L"aé" gives "a?".
    static std::string Narrow(const wchar_t* text)
    {
        std::string out;
        for (; text && *text; ++text)
            out += char(*text < 128 ? *text : '?');
        // After the loop text is non-null whenever it started non-null (it points at the
        // terminator), so only a null pointer yields "null".
        return text ? out : "null";
    }
    // Asks the client at callback time, so a line shows which secondary window was set while the
    // contact was dispatched; nothing is added when no client is given or the window is empty.
    std::string Sec()
    {
        if (!m_client)
            return "";
        const CVXTraceRequest w = m_client->GetSecondaryWindow();
        return w.IsEmpty() ? "" : Format(" sec=%u", w.GetWindow());
    }
    // Guarded because callbacks and the test's reads can run on different threads.
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(line);
    }
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Records every callback of the diagnostics, board-settings and test
// interfaces.
class EventRecorder : public CVXSDK2DiagEventHandler,
                      public CVXSDK2DidirSettingsEventHandler,
                      public CVXSDK2TestEventHandler
{
public:
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.clear();
    }

    // Each line starts with the message number or a short name, then the arguments in call order.
    void OnDiagMessage61(int v) override { Add(Format("61(%d)", v)); }
    void OnDiagMessage62(int v) override { Add(Format("62(%d)", v)); }
    void OnDiagMessage63(bool f) override { Add(Format("63(%d)", int(f))); }
    void OnDiagMessage123(bool f) override { Add(Format("123(%d)", int(f))); }
    void OnDiagStringA(const char* t) override { Add(Format("StringA(%s)", t)); }
    void OnDiagString(const wchar_t* t) override { Add(Format("String(%ls)", t)); }
    void OnDiagMessage67(int v) override { Add(Format("67(%d)", v)); }
    void OnDiagData69(unsigned char* d, int n, unsigned char a, unsigned char b) override
    {
        Add(Format("69(%s,%d,%d,%d)", Hex(d, n).c_str(), n, a, b));
    }
    void OnDiagMessage66(int a, int b, int c) override { Add(Format("66(%d,%d,%d)", a, b, c)); }
    void OnRowDelay(int a, int b, int c) override { Add(Format("RowDelay(%d,%d,%d)", a, b, c)); }
    void OnFrameDelay(int a, int b, int c) override { Add(Format("FrameDelay(%d,%d,%d)", a, b, c)); }
    void OnStartCol(int a, int b, int c) override { Add(Format("StartCol(%d,%d,%d)", a, b, c)); }
    void OnStartRow(int a, int b, int c) override { Add(Format("StartRow(%d,%d,%d)", a, b, c)); }
    void OnAtodGain(int a, unsigned char b, unsigned char c, unsigned char d) override
    {
        Add(Format("AtodGain(%d,%d,%d,%d)", a, b, c, d));
    }
    void OnRowIntegration(int a, int b, int c) override { Add(Format("RowIntegration(%d,%d,%d)", a, b, c)); }
    void OnVistrelCamSerialNums(int a, int b, const wchar_t* t, int n) override
    {
        // The last field records whether t[30] is zero.
        Add(Format("Serial(%d,%d,%ls,%d,%d)", a, b, t, n, int(t[30] == 0)));
    }
    void OnVistrelCamSerialNumsA(int a, int b, const char* t, int n) override
    {
        // The narrow serial text is recorded as given; unlike the wide form no check of t[30] is
        // made.
        Add(Format("SerialA(%d,%d,%s,%d)", a, b, t, n));
    }
    void OnVistrelFwVersions(int a, int b, unsigned char c, int d, int e) override
    {
        Add(Format("FwVersions(%d,%d,%d,%d,%d)", a, b, c, d, e));
    }
    void OnDiagMessage87(int a, unsigned char b, int c, int d) override
    {
        Add(Format("87(%d,%d,%d,%d)", a, b, c, d));
    }
    void OnVistrelFwChecksums(int a, int b, unsigned char c, unsigned long d) override
    {
        Add(Format("FwChecksums(%d,%d,%d,%lu)", a, b, c, d));
    }
    void OnGBarFwVersions(int a, unsigned char b, int c, int d) override
    {
        Add(Format("GBarVersions(%d,%d,%d,%d)", a, b, c, d));
    }
    void OnGBarFwChecksums(int a, unsigned char b, unsigned long c) override
    {
        Add(Format("GBarChecksums(%d,%d,%lu)", a, b, c));
    }
    void OnDiagData126(unsigned char* d, int n) override { Add(Format("126(%s,%d)", Hex(d, n).c_str(), n)); }
    void OnDiagMessage131(int v) override { Add(Format("131(%d)", v)); }
    void OnDiagMessage132(int v) override { Add(Format("132(%d)", v)); }
    void OnDiagMessage135(int v) override { Add(Format("135(%d)", v)); }
    void OnDiagMessage136(int v) override { Add(Format("136(%d)", v)); }
    void OnDiagMessage137(int v) override { Add(Format("137(%d)", v)); }
    void OnDiagMessage243(int v) override { Add(Format("243(%d)", v)); }
    void OnDiagMessage138(int a, int b) override { Add(Format("138(%d,%d)", a, b)); }
    void OnDiagMessage140(int v) override { Add(Format("140(%d)", v)); }
    void OnDiagMessage141(int v) override { Add(Format("141(%d)", v)); }
    void OnDiagMessage142(int v) override { Add(Format("142(%d)", v)); }
    void OnDiagText147(int v, const char* t, int n) override
    {
        // As with the wide serial, the last field records whether t[10] is zero.
        Add(Format("147(%d,%s,%d,%d)", v, t, n, int(t[10] == 0)));
    }
    void OnDidirSettingsMessage104(int v) override { Add(Format("104(%d)", v)); }
    void OnDidirSettingsMessage107(int v) override { Add(Format("107(%d)", v)); }
    void On3CameraSupportMode(int b, bool f) override { Add(Format("3Camera(%d,%d)", b, int(f))); }
    void OnDidirSettingsMessage117(bool f, int v) override { Add(Format("117(%d,%d)", int(f), v)); }
    void OnDidirSettingsMessage79() override { Add("79()"); }
    void OnDidirSettingsMessage163(int a, int b) override { Add(Format("163(%d,%d)", a, b)); }
    void OnDidirSettingsMessage167(int a, int b) override { Add(Format("167(%d,%d)", a, b)); }
    void OnDidirSettingsMessage183(int a, int b) override { Add(Format("183(%d,%d)", a, b)); }
    void OnDidirSettingsMessage226(int a, int b) override { Add(Format("226(%d,%d)", a, b)); }
    void OnDidirSettingsMessage256(int a, bool f) override { Add(Format("256(%d,%d)", a, int(f))); }
    void OnDidirSettingsMessage261(int a, bool f) override { Add(Format("261(%d,%d)", a, int(f))); }
    void OnDidirTestMessage(int a, int b) override { Add(Format("Test(%d,%d)", a, b)); }

private:
    static std::string Hex(const unsigned char* d, int n)
    {
        std::string out;
        // A null pointer gives an empty string whatever n is.
        for (int i = 0; d && i < n; ++i)
            out += Format("%02x", d[i]);
        return out;
    }
    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_lines.push_back(line);
    }
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// The body of a typed message.
inline ipc::CObjectPtr<ipc::MessageBufferIntf> BodyOf(ipc::MessageIntf* message)
{
    // Lets a test get the wire body of a typed message built by the protocol classes.
    ipc::CObjectPtr<ipc::MessageBufferIntf> body;
    message->Serialize(body);
    return body;
}

// A body of a header (async) and 32-bit integers.
inline ipc::CObjectPtr<ipc::MessageBufferIntf> IntBody(int32_t id, const std::vector<int32_t>& values,
                                                       uint8_t kind = ipc::MessageKindAsync)
{
    // Layout, big-endian: 4-byte id, 1 kind byte, for any non-async kind a 4-byte field set to 1,
    // then each value in 4 bytes; IntBody(13, {500}) gives 00 00 00 0d, the kind byte, 00 00 01
    // f4, 9 bytes in all.
    std::vector<unsigned char> bytes;
    auto put = [&](uint32_t v)
    {
        // Most significant byte first: 500 is pushed as 00 00 01 f4.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(v >> shift));
    };
    put(uint32_t(id));
    bytes.push_back(kind);
    if (kind != ipc::MessageKindAsync)
        put(1);
    // Negative values keep their two's-complement bits through the cast: -1 becomes ff ff ff ff.
    for (int32_t v : values)
        put(uint32_t(v));
    // The bytes are copied into a plain heap array because the buffer is created from a raw
    // pointer and a length.
    unsigned char* data = new unsigned char[bytes.size()];
    std::copy(bytes.begin(), bytes.end(), data);
    ipc::CObjectPtr<ipc::MessageBufferIntf> body;
    ipc::CMessageBuffer::Create(body, uint32_t(bytes.size()), data);
    return body;
}

} // namespace didirtest
