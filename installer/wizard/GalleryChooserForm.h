// The form of the gallery chooser (the list of registered galleries with
// "Uninstall", "Other Gallery..." and OK / Cancel). The form only creates,
// names, arranges and labels the widgets; the chooser dialog connects its
// own slots. Texts are translated in the context "GalleryChooser".
#pragma once

#include "ui_GalleryChooser.h"
