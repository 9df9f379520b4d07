// The bench of the dialog tests: the stand-in board service in the test's
// private network, a workbench on a main window connected to it, and
// helpers that push service messages through the event bridge and collect
// the bodies the service received, as (id, payload hex) lines.
#pragma once

#include "diagnostics/core/VXSDK2AllHandlerImp.h"
#include "diagnostics/core/DidirTracker.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/tests/DiagUiTestSupport.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDK2.h"
#include "didir/client/tests/ClientTestSupport.h"
#include "testing/Sandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vxdiag;

namespace diagtest
{

using didirtest::Format;

// Payload hex of 32-bit integers, as the service logs it.
inline std::string I(std::initializer_list<int32_t> values)
{
    std::string hex;
    for (int32_t v : values)
        hex += Format("%08x", uint32_t(v));
    return hex;
}

inline std::string Hex(const std::vector<int>& bytes)
{
    std::string hex;
    for (int b : bytes)
        hex += Format("%02x", unsigned(b & 0xFF));
    return hex;
}

// A raw controller answer (message 162) for a board: board, code, length,
// the bytes and the length again.
inline std::string RawAnswer(int board, int code, const std::vector<int>& bytes)
{
    const int n = int(bytes.size());
    return I({board, code, n}) + Hex(bytes) + I({n});
}

// A raw block the service received (message 162, kind 0).
inline std::string RawSent(int board, const std::vector<int>& bytes)
{
    return "162:" + RawAnswer(board, 0, bytes);
}

// A text as a string request carries it: 16-bit length, then the bytes.
inline std::string Str(const std::string& ascii)
{
    std::string hex = Format("%04x", unsigned(ascii.size()));
    for (char c : ascii)
        hex += Format("%02x", unsigned(static_cast<unsigned char>(c)));
    return hex;
}

inline bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000)
{
    return diaguitest::Spin(done, limitMs);
}

using diaguitest::SaveScreenshot;

// The message ids that reach a board or its controller from the dialogs.
inline const std::set<int>& BoardMessageIds()
{
    static const std::set<int> ids = {15,  71,  78,  80,  82,  84,  88,  90,  110, 111, 120,
                                      122, 143, 162, 205, 223, 224, 229, 230, 237, 238, 239};
    return ids;
}

template <typename T> T* Child(QObject* parent, const char* name)
{
    T* child = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

inline void Click(QObject* parent, const char* name)
{
    if (auto* button = Child<QAbstractButton>(parent, name))
        button->click();
}

class DialogBench : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!ipctest::EnterPrivateNetwork(&why))
            GTEST_SKIP() << why;
        if (access(didirtest::StandInPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "stand-in not built: " << didirtest::StandInPath();
        VXSDKWaits waits = didirtest::ShortWaits();
        waits.RequestTimeoutMs = 700;
        CVXSDKInternal::SetWaits(waits);
        service.reset(new didirtest::StandIn());
        // Board 3 has no record (model 133 for the client).
        ASSERT_TRUE(service->Command(
            R"({"cmd": "boards", "boards": [{"id": 1, "state": 0, "model": 139}, {"id": 2, "state": 0, "model": 142},)"
            R"( {"id": 4, "state": 0, "model": 143}, {"id": 5, "state": 0, "model": 132},)"
            R"( {"id": 6, "state": 0, "model": 134}]})"));
        window.reset(new QMainWindow);
        workbench = new CVXDiagWorkbench(window.get());
        ASSERT_TRUE(PumpUntil([this] { return workbench->IsSDKConnected(); }));
        // The workbench's own start (board list, controller pages) is over
        // before the tables count what the dialogs send.
        // Its later refreshes (a camera board's system type on each status
        // change) are its own and stay out of the dialogs' tables.
        ASSERT_TRUE(PumpUntil([this] { return workbench->GetTracker()->GetListedBoards() > 0; }));
        QObject::disconnect(workbench->GetEventHandler(), &CVXSDK2AllHandlerImp::didirStatusChanged,
                            workbench, nullptr);
        QObject::disconnect(workbench, &CVXDiagWorkbench::didirListChanged, nullptr, nullptr);
        QObject::disconnect(workbench, &CVXDiagWorkbench::didirStatusChanged, nullptr, nullptr);
        Sent();
        workbench->SetCurrentDidir(1);
        QObject::connect(workbench->GetEventHandler(), &CVXSDK2AllHandlerImp::DidirTestMsgReceived,
                         workbench->GetEventHandler(),
                         [this](int code, int value)
                         {
                             if (code == kMarkerCode)
                                 m_delivered = value;
                         });
        // The board cache is filled before the dialogs ask for it.
        ASSERT_EQ(workbench->GetDidirSettingsSDK()->GetControllerModel(1), 139);
        Sent();
    }
    void TearDown() override
    {
        window.reset();
        service.reset();
    }

    // Pushes a service message and returns once the bridge delivered it
    // (a board test message with a marker code follows it).
    void Deliver(int id, const std::string& payload)
    {
        ASSERT_TRUE(
            service->Command(Format(R"({"cmd": "send", "id": %d, "payload": "%s"})", id, payload.c_str())));
        const int marker = ++m_marker;
        ASSERT_TRUE(
            service->Command(Format(R"({"cmd": "send", "id": 143, "ints": [%d, %d]})", kMarkerCode, marker)));
        ASSERT_TRUE(PumpUntil([this, marker] { return m_delivered == marker; }));
    }

    // The bodies with board message ids the service received since the last
    // call, as "id:payload" ("15" alone for board record updates).
    std::vector<std::string> Sent()
    {
        const int marker = -1000 - ++m_marker;
        workbench->GetDidirSettingsSDK()->SendCommand102(marker);
        const std::string wanted = "\"payload\": \"" + I({marker}) + "\"";
        std::vector<std::string> lines;
        EXPECT_TRUE(PumpUntil(
            [&]
            {
                lines = service->Lines();
                for (size_t i = m_seen; i < lines.size(); ++i)
                    if (lines[i].find("\"id\": 102,") != std::string::npos &&
                        lines[i].find(wanted) != std::string::npos)
                        return true;
                return false;
            }));
        std::vector<std::string> sent;
        size_t i = m_seen;
        for (; i < lines.size(); ++i)
        {
            const std::string& line = lines[i];
            if (line.find("\"event\": \"message\"") == std::string::npos)
                continue;
            if (line.find("\"id\": 102,") != std::string::npos && line.find(wanted) != std::string::npos)
                break;
            const int id = int(ipctest::JsonInt(line, "id", -1));
            if (!BoardMessageIds().count(id))
                continue;
            sent.push_back(id == 15 ? "15" : std::to_string(id) + ":" + didirtest::PayloadOf(line));
        }
        m_seen = i + 1;
        return sent;
    }

    static constexpr int kMarkerCode = -4242;
    std::unique_ptr<didirtest::StandIn> service;
    std::unique_ptr<QMainWindow> window;
    CVXDiagWorkbench* workbench = nullptr;

private:
    int m_marker = 0;
    int m_delivered = 0;
    size_t m_seen = 0;
};

} // namespace diagtest
