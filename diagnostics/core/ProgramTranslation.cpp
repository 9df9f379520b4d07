#include "diagnostics/core/ProgramTranslation.h"

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/DiagUtils.h"
#include "platform/files/Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

namespace vxdiag
{

namespace
{

const QString kBaseName = QStringLiteral("VXDiagnostics");

QTranslator& programTranslator()
{
    static QTranslator translator;
    return translator;
}

} // namespace

QStringList ProgramTranslationFiles(const QString& programFolder, const QString& language)
{
    QStringList files;
    if (language.isEmpty() || !IsSafeLanguageCode(language))
        return files;
    const QString qmName = kBaseName + QLatin1String(".qm");
    if (!QString(diag::ReadInstallInformation(kInstallInfoDidirDirectory)).isEmpty())
    {
        const QString didir(CVXDiagUtils::GetDidirDirectory());
        files << QDir::cleanPath(didir + QLatin1String("/Languages/") + language + QLatin1Char('/') + qmName);
    }
    files << QDir::cleanPath(programFolder + QLatin1String("/Languages/") + language + QLatin1Char('/') +
                             qmName);

    QStringList languages{language};
    const int country = language.indexOf(QLatin1Char('_'));
    if (country > 0)
        languages << language.left(country);
    const QStringList folders{programFolder + QLatin1String("/../share/vxdiagnostics/translations"),
                              programFolder};
    for (const QString& folder : folders)
        for (const QString& code : languages)
            files << QDir::cleanPath(folder + QLatin1Char('/') + kBaseName + QLatin1Char('_') + code +
                                     QLatin1String(".qm"));
    return files;
}

QString LoadProgramTranslation(const QString& programFolder)
{
    QTranslator& translator = programTranslator();
    QCoreApplication::removeTranslator(&translator);
    for (const QString& file : ProgramTranslationFiles(programFolder, GetUILanguage(true)))
    {
        if (QFileInfo::exists(file) && translator.load(file))
        {
            QCoreApplication::installTranslator(&translator);
            return file;
        }
    }
    return QString();
}

} // namespace vxdiag
