// The one sentence a program with widgets gives when it finds no display,
// in the user's language. The display check itself is DisplayCheck.h; this
// adds the translation: the program's catalogue is loaded into a short-lived
// core application (no widgets, no display needed) before the sentence is
// written.
#pragma once

#include <functional>

// CanOpenDisplay (DisplayCheck.h); when it is false, loads the program's
// translation through `loadTranslation` inside a QCoreApplication made for
// the moment, writes `sentence` translated (context "QObject"; mark it with
// QT_TRANSLATE_NOOP("QObject", ...)) and a line end to standard error, and
// returns false.
bool RequireDisplayInLanguage(int argc, char** argv, const char* sentence,
                              const std::function<void()>& loadTranslation);
