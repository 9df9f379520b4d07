#include "installer/wizard/NaturalSize.h"

#include <QLayout>
#include <QWidget>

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

} // namespace

void AdjustToNaturalSize(QWidget* window)
{
    MeasureAgain(window);
    window->adjustSize();
    // adjustSize keeps a window within two thirds of its screen, and a window
    // with a minimum of its own is not raised to its layout's: either would
    // leave contents (a picture, a text view) reaching past the window.
    if (QLayout* layout = window->layout())
        window->resize(window->size().expandedTo(layout->totalMinimumSize()));
}

void FixAtNaturalSize(QWidget* window)
{
    AdjustToNaturalSize(window);
    window->setMinimumSize(window->size());
    window->setMaximumSize(window->size());
}

} // namespace quorvane
