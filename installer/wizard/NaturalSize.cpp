#include "installer/wizard/NaturalSize.h"

#include "installer/wizard/AboutWidget.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace quorvane
{
namespace
{

// Qt tells the layouts above a widget that its size hint or minimum changed
// only while the widget is shown (updateGeometry does nothing for a hidden
// one), and layouts and their items keep what they measured until told. A
// dialog that measured itself while it was built (its form resized to its
// minimum size hint) and got its contents afterwards (a text view's reading
// width, the side picture) would keep those first measures for every widget
// not on screen: all of them before the dialog is first shown, and the tabs
// not chosen after. Each widget's place in its layout and each layout of the
// window measure again.
void MeasureAgain(QWidget* window)
{
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->window() == window)
            widget->updateGeometry();
    for (QLayout* layout : window->findChildren<QLayout*>())
        if (layout->parentWidget() != nullptr && layout->parentWidget()->window() == window)
            layout->invalidate();
}

// The window's natural size as its contents stand now; the window takes it
// (as far as its own minimum and maximum let it).
QSize TakeNaturalSize(QWidget* window)
{
    MeasureAgain(window);
    window->adjustSize();
    // adjustSize keeps a window within two thirds of its screen, and a window
    // with a minimum of its own is not raised to its layout's: either would
    // leave contents (a picture, a text view) reaching past the window.
    if (QLayout* layout = window->layout())
        window->resize(window->size().expandedTo(layout->totalMinimumSize()));
    return window->size();
}

// The screen the window appears on: its parent's window's (a dialog is
// placed over its parent), else its own.
QScreen* ScreenOf(QWidget* window)
{
    QWidget* parent = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    QScreen* screen = parent != nullptr ? parent->screen() : window->screen();
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// The frame the window system puts round the window, as far as it is known
// before the window is shown: the platform window is made for it (showing
// would make it anyway), and a platform that frames its windows only once
// they are mapped gives none yet.
QMargins FrameOf(QWidget* window)
{
    if (window->windowFlags() & Qt::FramelessWindowHint)
        return QMargins();
    if (window->windowHandle() == nullptr)
        window->winId();
    return window->windowHandle() != nullptr ? window->windowHandle()->frameMargins() : QMargins();
}

bool Fits(const QSize& size, const QSize& room)
{
    return size.width() <= room.width() && size.height() <= room.height();
}

// The natural size within room: where it is larger, the side pictures are
// shown at the largest scale (in steps of 1/1024) at which the window's
// natural size fits, and at none when even that is too large (the window is
// then cut to room: its contents alone do not fit the screen).
QSize FitNaturalSize(QWidget* window, const QSize& room)
{
    // The panel declares no meta-object of its own: findChildren would take
    // every widget for one.
    QList<AboutWidget*> pictures;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (auto* panel = dynamic_cast<AboutWidget*>(widget); panel != nullptr && panel->window() == window)
            pictures.append(panel);
    const auto scaleTo = [&pictures](int steps)
    {
        for (AboutWidget* panel : pictures)
            panel->SetImageScale(steps / 1024.0);
    };
    scaleTo(1024);
    QSize size = TakeNaturalSize(window);
    if (Fits(size, room) || pictures.isEmpty())
        return size.boundedTo(room);
    int fitting = 0;
    int tooLarge = 1024;
    while (tooLarge - fitting > 1)
    {
        const int steps = (fitting + tooLarge) / 2;
        scaleTo(steps);
        if (Fits(TakeNaturalSize(window), room))
            fitting = steps;
        else
            tooLarge = steps;
    }
    scaleTo(fitting);
    return TakeNaturalSize(window).boundedTo(room);
}

void Place(QWidget* window, const QRect& area, const QMargins& frame)
{
    QRect outer(QPoint(0, 0), window->size().grownBy(frame));
    QWidget* parent = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    if (parent != nullptr && parent->isVisible())
        outer.moveCenter(parent->frameGeometry().center());
    else if (window->testAttribute(Qt::WA_Moved))
        outer.moveTopLeft(window->pos());
    else
        outer.moveCenter(area.center());
    outer.moveLeft(qMax(area.left(), qMin(outer.left(), area.right() - outer.width() + 1)));
    outer.moveTop(qMax(area.top(), qMin(outer.top(), area.bottom() - outer.height() + 1)));
    window->move(outer.topLeft());
}

} // namespace

void AdjustToNaturalSize(QWidget* window)
{
    QScreen* screen = ScreenOf(window);
    if (screen == nullptr)
    {
        TakeNaturalSize(window);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    const QSize room = area.size().shrunkBy(frame);
    window->resize(FitNaturalSize(window, room));
    Place(window, area, frame);
}

void FixAtNaturalSize(QWidget* window)
{
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    AdjustToNaturalSize(window);
    window->setMinimumSize(window->size());
    window->setMaximumSize(window->size());
}

void PlaceWithinScreen(QWidget* window)
{
    QScreen* screen = ScreenOf(window);
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameOf(window);
    window->resize(window->size().boundedTo(area.size().shrunkBy(frame)));
    Place(window, area, frame);
}

} // namespace quorvane
