#pragma once
// Colours of the application palette for what is drawn in the desktop's
// colours (the corner buttons of a selected page object): the palette of the
// running QGuiApplication, Qt's default palette without one.

#include "drawing/VDTypes.h"

// The button face (QPalette::Button), opaque.
VDColor VDButtonFaceColor();
