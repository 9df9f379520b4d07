/*
 * Hands the program's base name and its Languages folders to the suite's translation loader, both
 * for listing candidate files and for loading the user-interface language.
 */
#include "diagnostics/core/ProgramTranslation.h"

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/DiagUtils.h"
#include "platform/files/Language.h"

namespace vxdiag
{

namespace
{

const QString kBaseName = QStringLiteral("VXDiagnostics");

// The Languages/ folders: the board software's (when it is installed), then
// the program's own.
QStringList LanguageFolders(const QString& programFolder)
{
    QStringList folders;
    // The board software's folder joins the list only when the installation record names one.
    if (!QString(diag::ReadInstallInformation(kInstallInfoDidirDirectory)).isEmpty())
        folders << QString(CVXDiagUtils::GetDidirDirectory());
    folders << programFolder;
    return folders;
}

} // namespace

QStringList ProgramTranslationFiles(const QString& programFolder, const QString& language)
{
    return TranslationFiles(kBaseName, LanguageFolders(programFolder), programFolder, language);
}

QString LoadProgramTranslation(const QString& programFolder)
{
    // Qualified with :: so the call reaches the suite's loader rather than this function of the
    // same name.
    return ::LoadProgramTranslation(kBaseName, LanguageFolders(programFolder), programFolder,
                                    GetUILanguage(true));
}

} // namespace vxdiag
