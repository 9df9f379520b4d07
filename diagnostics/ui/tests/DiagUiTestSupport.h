// Test support of the diagnostics window: the window fixture (short client
// waits, its own network where it can be had), the menus and the board
// panel read back as text, screenshots and event-processing waits.
#pragma once

#include "diagnostics/ui/DiagMainWindow.h"
#include "diagnostics/ui/DiagWorkbench.h"
#include "diagnostics/ui/SettingWidget.h"
#include "didir/client/VXSDKInternal.h"
#include "didir/client/tests/ClientTestSupport.h"
#include "testing/NetNamespace.h"
#include "testing/Sandbox.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

using namespace vxdiag;

// Readable QString and QStringList values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace diaguitest
{

inline void SaveScreenshot(QWidget& widget, const char* name)
{
    const QString dir =
        qEnvironmentVariable("VX_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    widget.grab().save(dir + QLatin1Char('/') + QLatin1String(name));
}

// Processes events until the condition holds (bounded, generously).
inline bool Spin(const std::function<bool()>& done, int limitMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done())
    {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// One line per menu, "Title: item, -, item", submenus after their parent.
inline QStringList MenuItems(QMenuBar* bar)
{
    QStringList lines;
    std::function<void(QMenu*)> add = [&](QMenu* menu)
    {
        QStringList items;
        QList<QMenu*> subs;
        for (QAction* action : menu->actions())
        {
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->menu())
                subs << action->menu();
        }
        lines << menu->title() + QStringLiteral(": ") + items.join(QStringLiteral(", "));
        for (QMenu* sub : subs)
            add(sub);
    };
    for (QAction* action : bar->actions())
        if (action->menu())
            add(action->menu());
    return lines;
}

struct PanelState
{
    QString status;
    int rows = 0;
    QString controls;
    QStringList names;
};

inline QString OnOff(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

inline PanelState ReadPanel(CVXDiagnosticsQt& window)
{
    PanelState state;
    CVXSettingWidget* panel = window.GetWorkbench()->GetSettingWidget();
    state.status = panel->findChild<QLabel*>(QStringLiteral("statusLabel"))->text();
    QAbstractItemModel* model = panel->findChild<QTableView*>(QStringLiteral("boardTable"))->model();
    state.rows = model->rowCount();
    for (int row = 0; row < state.rows; ++row)
        state.names << model->index(row, 1).data().toString();
    auto button = [&](const char* name) { return panel->findChild<QPushButton*>(QLatin1String(name)); };
    auto radio = [&](const char* name) { return panel->findChild<QRadioButton*>(QLatin1String(name)); };
    state.controls =
        QStringLiteral("connect %1, disconnect %2, orient %3, projected %4/%5, non-projected %6/%7")
            .arg(OnOff(button("connectButton")->isEnabled()), OnOff(button("disconnectButton")->isEnabled()),
                 OnOff(button("orientButton")->isEnabled()), OnOff(radio("projectedRadio")->isChecked()),
                 OnOff(radio("projectedRadio")->isEnabled()), OnOff(radio("nonProjectedRadio")->isChecked()),
                 OnOff(radio("nonProjectedRadio")->isEnabled()));
    return state;
}

// The enabled state of the board-dependent and service actions.
inline QString BoardActions(CVXDiagWorkbench* workbench)
{
    using A = DiagAction;
    const struct
    {
        const char* name;
        A action;
    } rows[] = {{"trace", A::Trace},           {"send", A::SendCommand},
                {"pnp", A::PnPEnumerate},      {"switch", A::SwitchSettingTest},
                {"tool trace", A::ToolTrace},  {"panel", A::ControlPanelBar},
                {"vistrel", A::VistrelBar},    {"ql770", A::QL770Bar},
                {"k-series", A::SeriesKSetup}, {"start", A::StartService},
                {"stop", A::StopService}};
    QStringList parts;
    for (const auto& row : rows)
        parts << QLatin1String(row.name) + QLatin1Char(' ') +
                     OnOff(workbench->Action(row.action)->isEnabled());
    return parts.join(QStringLiteral(", "));
}

// Short client waits; a private network when the test may have one, so no
// window ever meets a board service of the machine.
class WindowTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        std::string why;
        m_privateNetwork = ipctest::EnterPrivateNetwork(&why);
        CVXSDKInternal::SetWaits(didirtest::ShortWaits());
    }
    bool m_privateNetwork = false;
};

// A workbench in a bare main window whose client never looks for the board
// service: its pages and dialogs as they are without a service.
class OfflineWorkbenchTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        VXSDKWaits waits;
        waits.Connect = false;
        CVXSDKInternal::SetWaits(waits);
        window.reset(new QMainWindow);
        workbench = new CVXDiagWorkbench(window.get());
    }
    std::unique_ptr<QMainWindow> window;
    CVXDiagWorkbench* workbench = nullptr;
};

} // namespace diaguitest
