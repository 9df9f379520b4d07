// The program's translation, loaded once at start-up before the first
// window. The texts for the user-interface language (GetUILanguage, from the
// suite-wide settings) come from the first of these files that exists:
// - the board software's folder ("Didir Directory" of the installation
//   record): Languages/<language>/VXDiagnostics.qm, where the board software
//   keeps the language files of its tools;
// - the program's folder: Languages/<language>/VXDiagnostics.qm, the layout
//   the suite's other programs load from;
// - the installed tree: <program folder>/../share/vxdiagnostics/translations/
//   VXDiagnostics_<language>.qm, where the install rules put it;
// - the build tree: <program folder>/VXDiagnostics_<language>.qm, beside the
//   built program.
// A language with a country (pt_BR) also takes the file of its language
// alone (pt) in the last two places. English needs no file.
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
