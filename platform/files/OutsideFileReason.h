// The opener's reasons (OutsideFile.h) for windows, in the user's language.
#pragma once

#include "platform/files/OutsideFile.h"

#include <QString>

// The reason for a refusal as OutsideFileErrorText gives it in English,
// translated in the context "OutsideFile" of the platform's catalogue
// (kPlatformCatalogue, which every program with windows loads beside its
// own): a window's sentence that names the reason reads in one language.
// Console lines and logs keep OutsideFileErrorText.
QString OutsideFileReason(OutsideFileError error);
