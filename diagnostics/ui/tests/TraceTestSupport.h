// Test support of the trace window: the stand-in board service with three
// boards, a workbench connected to it, contacts and tool records pushed by
// the service, key presses, waits that keep the GUI thread's events running,
// and colour classes of the window's pixels.
#pragma once

#include "diagnostics/ui/DiagTrace.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/tests/DiagUiTestSupport.h"
#include "didir/client/VXSDKAdvanced.h"
#include "didir/client/tests/ClientTestSupport.h"
#include "didir/protocol/DidirMessageIds.h"
#include "testing/Sandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using namespace vxdiag;

namespace tracetest
{

using diaguitest::SaveScreenshot;

// Runs the GUI thread's events until the predicate holds (bounded).
inline bool WaitGui(const std::function<bool()>& predicate, int limitMs = 10000)
{
    return diaguitest::Spin(predicate, limitMs);
}

enum class Colour
{
    White,
    Red,
    Blue,
    Grey, // black drawn thin: equal channels below white
    Other,
};

inline Colour Classify(const QColor& c)
{
    const int r = c.red(), g = c.green(), b = c.blue();
    if (r >= 250 && g >= 250 && b >= 250)
        return Colour::White;
    if (r - std::max(g, b) >= 80)
        return Colour::Red;
    if (b - std::max(r, g) >= 80)
        return Colour::Blue;
    if (r == g && g == b)
        return Colour::Grey;
    return Colour::Other;
}

// Pixels of the class within `area` of the image.
inline int Count(const QImage& image, const QRect& area, Colour colour)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Classify(image.pixelColor(x, y)) == colour)
                ++n;
    return n;
}

// Pixels that are not white outside `area`.
inline int CountMarkedOutside(const QImage& image, const QRect& area)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!area.contains(x, y) && Classify(image.pixelColor(x, y)) != Colour::White)
                ++n;
    return n;
}

// A square of the given half side around a pixel.
inline QRect Around(int x, int y, int half)
{
    return QRect(x - half, y - half, 2 * half + 1, 2 * half + 1);
}

// A key typed into the active window: shortcuts first, as typing does. The
// release goes to a window the press may have closed but not yet deleted.
inline void Type(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &release);
}

// The stand-in service with boards 1 (screen point 20, 30; range 0..4096 on
// both axes), 2 (no range) and 3 (left 2000, top 1000, width 1024, height
// 2048), and a workbench on a plain main window connected to it.
class TraceFixture : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        std::string why;
        if (!ipctest::EnterPrivateNetwork(&why))
            GTEST_SKIP() << why;
        if (access(didirtest::StandInPath().c_str(), X_OK) != 0)
            GTEST_SKIP() << "stand-in not built: " << didirtest::StandInPath();
        CVXSDKInternal::SetWaits(didirtest::ShortWaits());
        m_service.reset(new didirtest::StandIn());
        ASSERT_TRUE(m_service->Command(
            R"({"cmd": "boards", "boards": [)"
            R"({"id": 1, "state": 0, "model": 139, "projected": 0, "name": "Front",)"
            R"( "extent": [30, 20, 640, 480], "range": [0, 0, 4096, 4096]},)"
            R"( {"id": 2, "state": 0, "model": 139, "projected": 0, "range": [0, 0, 0, 0]},)"
            R"( {"id": 3, "state": 0, "model": 139, "projected": 0, "range": [1000, 2000, 2048, 1024]}]})"));
        m_main.reset(new QMainWindow);
        m_workbench = new CVXDiagWorkbench(m_main.get());
        ASSERT_TRUE(WaitGui([this] { return m_workbench->GetAdvancedSDK()->IsConnected(); }));
    }
    void TearDown() override
    {
        for (QPointer<CVXDiagTrace>& trace : m_traces)
            delete trace.data();
        m_traces.clear();
        m_main.reset();
        m_service.reset();
    }

    // A trace window of the board, shown at the size (not full screen, so
    // the mapping does not depend on the screen), its trace started.
    CVXDiagTrace* Open(int board, QSize size)
    {
        m_workbench->SetCurrentDidir(board);
        CVXDiagTrace* trace = new CVXDiagTrace(m_workbench);
        m_traces.push_back(trace);
        trace->resize(size);
        trace->show();
        WaitGui([trace] { return trace->GetTraceImage() != nullptr; });
        return trace;
    }
    bool Activate(CVXDiagTrace* trace)
    {
        trace->activateWindow();
        if (!WaitGui([trace] { return trace->isActiveWindow(); }, 2000))
            QApplication::setActiveWindow(trace);
        return trace->isActiveWindow();
    }
    // The service pushes a contact (kind 1 down, 2 move).
    void Contact(int x, int y, int kind)
    {
        ASSERT_TRUE(
            m_service->Command(didirtest::Format(R"({"cmd": "send", "id": %d, "ints": [%d, %d, 0, 0, %d]})",
                                                 DidirMsgContactNonProjected, x, y, kind)));
    }
    // The service reports the board's tool (colour 0x00BBGGRR).
    void Tool(int board, int colour, int width)
    {
        // Board, type, colour, value 5 (1.0f), value 4, value 6, width.
        ASSERT_TRUE(m_service->Command(
            didirtest::Format(R"({"cmd": "send", "id": %d, "ints": [%d, 2, %d, 1065353216, 0, 0, %d]})",
                              DidirMsgTool, board, colour, width)));
    }
    // The window as painted, once the pixel at the point is no longer white.
    QImage PaintedOnce(CVXDiagTrace* trace, QPoint pixel)
    {
        QImage image;
        WaitGui(
            [&]
            {
                image = trace->grab().toImage();
                return Classify(image.pixelColor(pixel)) != Colour::White;
            });
        return image;
    }

    std::unique_ptr<didirtest::StandIn> m_service;
    std::unique_ptr<QMainWindow> m_main;
    CVXDiagWorkbench* m_workbench = nullptr;
    std::vector<QPointer<CVXDiagTrace>> m_traces;
};

} // namespace tracetest
