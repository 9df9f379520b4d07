// The size and place a wizard dialog takes from its contents and its
// screen: every page counted, the pages not on view too, never less than
// its contents need, and within the available area of the screen it appears
// on, where its side pictures give way when the contents would not fit.
// GUI thread only.
#pragma once

class QWidget;

namespace quorvane
{

// Resizes window to its natural size (QWidget::adjustSize) as its contents
// stand now: every widget and layout in it is measured again first, hidden
// ones included (a tab not chosen, a window not shown yet), and the size is
// never less than its layout's minimum, even where adjustSize would keep the
// window within two thirds of its screen or a minimum of the window's own
// let the layout's go. Where that size, with the window's frame, is larger
// than the available area of the screen the window appears on (its
// parent's, else its own), the side pictures in it (AboutWidget) are shown
// smaller, their proportions kept, as far as it takes, and never a text,
// view, scroll bar or button. Then places the window as PlaceWithinScreen
// does. Call it before the window is shown.
void AdjustToNaturalSize(QWidget* window);

// AdjustToNaturalSize, then that size fixed (minimum = maximum). A window
// fixed by it before is let go first, so that a second call (a dialog shown
// again, its screen changed meanwhile) measures afresh.
void FixAtNaturalSize(QWidget* window);

// Keeps window at its size, cut to the available area of the screen it
// appears on, and places it within that area: centred over its parent's
// window when that is shown, else where it was put when it was put
// somewhere, else in the middle of the area; moved in by as little as it
// takes where that would reach past an edge. The frame counts where the
// platform knows it before the window is shown.
void PlaceWithinScreen(QWidget* window);

} // namespace quorvane
