// The one sentence a program with widgets gives when it finds no display,
// in the user's language. The display check itself is DisplayCheck.h; this
// adds the translation: the program's catalogue is loaded into a short-lived
// core application (no widgets, no display needed) before the sentence is
// written.
#pragma once

#include "platform/app/DisplayCheck.h"

#include <functional>

// CheckDisplay (DisplayCheck.h); when it finds none, loads the program's
// translation through `loadTranslation` inside a QCoreApplication made for
// the moment, writes `sentence` translated (context "QObject"; mark it with
// QT_TRANSLATE_NOOP("QObject", ...)), or the translated sentence for a
// display that refused access, and a line end to standard error. The
// result holds the check's connection to the display: keep it until the
// QApplication exists, then close it.
CheckedDisplay RequireDisplayInLanguage(int argc, char** argv, const char* sentence,
                                        const std::function<void()>& loadTranslation);
