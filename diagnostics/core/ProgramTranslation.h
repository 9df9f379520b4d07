// The program's translation, loaded once at start-up before the first
// window through the suite's one translation loader (platform/files/
// Language.h) for the user-interface language (GetUILanguage, from the
// suite-wide settings). Its own places come first: the board software's
// folder ("Didir Directory" of the installation record), where the board
// software keeps the language files of its tools, then the program's folder;
// each as Languages/<language>/VXDiagnostics.qm. Then the loader's installed
// tree (share/vxdiagnostics/translations/VXDiagnostics_<language>.qm) and
// build tree. English needs no file.
#pragma once

#include <QString>
#include <QStringList>

namespace vxdiag
{

// The candidate files for a language, in the order above; empty for a
// language code that may not go into a path.
QStringList ProgramTranslationFiles(const QString& programFolder, const QString& language);

// Loads the first existing candidate for the user-interface language into
// the program's translator and installs it; returns the file loaded, "" when
// none was (the translator is then removed and the texts stay English).
QString LoadProgramTranslation(const QString& programFolder);

} // namespace vxdiag
