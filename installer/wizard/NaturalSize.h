// The size a wizard dialog takes from its contents: every page counted, the
// pages not on view too, and never less than its contents need. GUI thread
// only.
#pragma once

class QWidget;

namespace quorvane
{

// Resizes window to its natural size (QWidget::adjustSize) as its contents
// stand now: every widget and layout in it is measured again first, hidden
// ones included (a tab not chosen, a window not shown yet), and the size is
// never less than its layout's minimum, even where adjustSize would keep the
// window within its screen or a minimum of the window's own let the layout's
// go.
void AdjustToNaturalSize(QWidget* window);

// AdjustToNaturalSize, then that size fixed (minimum = maximum).
void FixAtNaturalSize(QWidget* window);

} // namespace quorvane
