// Walks a window's Tab chain the way a keyboard user does: real Tab (or
// Shift+Tab) key events sent to whatever has the focus, one step at a time.
//
//   vxtest::TabWalk walk = vxtest::WalkTabChain(&dialog);
//   EXPECT_TRUE(walk.ok) << walk.problem.toStdString();
//
// The walk fails when a Tab leaves the focus where it was (a table with tab
// key navigation, an editor that takes Tab as a character), when the chain
// runs into a loop that does not come back to where it started, and when an
// enabled, visible control that takes Tab focus is never reached. A widget
// that hands its focus to another (a spin box to its line edit, a button box
// to its default button) counts through the widget that takes it. Controls a
// window deliberately leaves out of the chain are named in `skip`.
#pragma once

#include <QApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace vxtest
{

struct TabWalk
{
    bool ok = false;
    QString problem;         // empty when ok
    QList<QWidget*> visited; // in the order Tab reached them, the start first
};

inline QString DescribeWidget(const QWidget* w)
{
    if (!w)
        return QStringLiteral("(nothing)");
    QString name = w->objectName();
    if (name.isEmpty())
        name = QStringLiteral("<unnamed>");
    return QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(w->metaObject()->className()));
}

// Controls of the window a keyboard user must be able to reach with Tab.
inline QList<QWidget*> TabReachableControls(QWidget* window)
{
    QList<QWidget*> result;
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (QWidget* w : all)
    {
        if (!w->isVisible() || !w->isEnabled() || w->window() != window)
            continue;
        if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
            continue;
        result.append(w);
    }
    return result;
}

inline void PumpFocusEvents()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Shows and activates the window, puts the focus on its first control (or
// keeps the one it has) and walks the chain with Tab, or with Shift+Tab when
// `backwards` is set.
inline TabWalk WalkTabChain(QWidget* window, bool backwards = false, const QList<QWidget*>& skip = {})
{
    TabWalk walk;
    window->show();
    QApplication::setActiveWindow(window);
    window->activateWindow();
    PumpFocusEvents();

    QList<QWidget*> controls = TabReachableControls(window);
    controls.erase(
        std::remove_if(controls.begin(), controls.end(), [&skip](QWidget* w) { return skip.contains(w); }),
        controls.end());
    if (controls.isEmpty())
    {
        walk.ok = true;
        return walk;
    }
    if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != window)
        controls.first()->setFocus(Qt::TabFocusReason);
    PumpFocusEvents();
    QWidget* start = QApplication::focusWidget();
    if (!start)
    {
        walk.problem = QStringLiteral("no control of %1 takes the focus").arg(DescribeWidget(window));
        return walk;
    }
    walk.visited.append(start);

    const int limit = 2 * int(controls.size()) + 4;
    // What an X keyboard sends for Shift+Tab.
    const Qt::Key key = backwards ? Qt::Key_Backtab : Qt::Key_Tab;
    const Qt::KeyboardModifiers mods = backwards ? Qt::ShiftModifier : Qt::NoModifier;
    QWidget* current = start;
    for (int step = 0; step < limit; ++step)
    {
        QTest::keyClick(QApplication::focusWidget(), key, mods);
        PumpFocusEvents();
        QWidget* next = QApplication::focusWidget();
        if (!next || next->window() != window)
        {
            walk.problem =
                QStringLiteral("Tab took the focus out of the window after %1").arg(DescribeWidget(current));
            return walk;
        }
        if (next == current && controls.size() == 1)
            break; // the window's only control: Tab has nowhere else to go
        if (next == current)
        {
            walk.problem = QStringLiteral("Tab does not leave %1").arg(DescribeWidget(current));
            return walk;
        }
        if (next == start)
            break;
        if (walk.visited.contains(next))
        {
            walk.problem = QStringLiteral("Tab circles back to %1 and never returns to %2")
                               .arg(DescribeWidget(next), DescribeWidget(start));
            return walk;
        }
        walk.visited.append(next);
        current = next;
    }
    if (QApplication::focusWidget() != start)
    {
        walk.problem = QStringLiteral("Tab never returns to %1").arg(DescribeWidget(start));
        return walk;
    }
    for (QWidget* w : controls)
    {
        if (!walk.visited.contains(w))
        {
            QStringList seen;
            for (QWidget* v : walk.visited)
                seen << DescribeWidget(v);
            walk.problem = QStringLiteral("Tab never reaches %1 (reached: %2)")
                               .arg(DescribeWidget(w), seen.join(QStringLiteral(", ")));
            return walk;
        }
    }
    walk.ok = true;
    return walk;
}

// Walks forwards and backwards; the problem of the first walk that fails.
inline QString TabChainProblem(QWidget* window, const QList<QWidget*>& skip = {})
{
    TabWalk forward = WalkTabChain(window, false, skip);
    if (!forward.ok)
        return QStringLiteral("Tab: ") + forward.problem;
    TabWalk backward = WalkTabChain(window, true, skip);
    if (!backward.ok)
        return QStringLiteral("Shift+Tab: ") + backward.problem;
    return QString();
}

} // namespace vxtest
