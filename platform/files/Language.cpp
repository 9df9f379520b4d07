/*
 * Works out the user-interface language and loads the matching Qt catalogues into three
 * process-wide translators. GetUILanguage either maps the system locale through
 * UILanguageFromLocaleName or runs CVeltraLanguageSettingsCache::GetLanguage, which tries the
 * registry emulation's user value, then KDE's kdeglobals, then the locale. LoadTranslation and
 * LoadTranslationFromDidirDirectory choose the language and folders and pass them to
 * LoadProgramTranslation, which takes candidate paths in order from TranslationFiles and installs
 * the first one that loads. The IGUILang objects stand apart: GetGUILang gives null until
 * InitializeGUILang stores the Linux settings object.
 */
#include "platform/files/Language.h"

#include "platform/files/InstallInformation.h"
#include "platform/files/Registry.h"
#include "platform/files/SystemPlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

#include <cstdlib>

namespace
{
// Set only by InitializeGUILang; it points at the object GetLinuxGUILangSettings never deletes, so
// it is never freed here.
IGUILang* g_guiLang = nullptr;

// A function-local static gives the same object on every call, so LoadProgramTranslation can
// remove the one installed before and load it again instead of installing a second translator.
QTranslator& processTranslator()
{
    static QTranslator translator;
    return translator;
}

// Qt's own texts (qtbase) for the same language.
QTranslator& qtTranslator()
{
    static QTranslator translator;
    return translator;
}

// The platform's own catalogue (its dialogs and the reasons it gives).
QTranslator& platformTranslator()
{
    static QTranslator translator;
    return translator;
}

// Only the exact code "en_US" changes; "en", "en_GB" and "en_CA" pass through as they are.
QString englishCanadaFor(const QString& language)
{
    return language == QLatin1String("en_US") ? QStringLiteral("en_CA") : language;
}

// The language of KDE's settings, or a null text when there is none to take.
QString kdeLanguage()
{
    // The variable only has to exist; its value is not read.
    if (!getenv("KDE_FULL_SESSION"))
        return QString();
    const QString file =
        QString::fromStdString(SystemHomeFolder()) + QLatin1String("/.kde/share/config/kdeglobals");
    QSettings kde(file, QSettings::NativeFormat);
    const QString value = kde.value(QStringLiteral("Locale/Language")).toString();
    if (value.isEmpty())
        return QString();
    // "fr:en_US" gives "fr"; ":de" gives an empty first part.
    QString first = value.split(QLatin1Char(':'), Qt::KeepEmptyParts).first();
    if (first.isNull())
        first = QLatin1String(""); // an empty first part is still the answer
    return first;
}
} // namespace

CGenericGUILang& CGenericGUILang::Instance()
{
    static CGenericGUILang instance;
    return instance;
}

void CLinuxGUILangSettings::Refresh()
{
    // Reads no settings: the constructor calls it, so a new object and a refreshed one hold the
    // same values.
    m_rightToLeft = false;
    m_langID = 0x1009;
    m_optionFlag = false;
}

CVeltraLanguageSettingsCache* CVeltraLanguageSettingsCache::m_pTheOneandOnlyInstance = nullptr;

// The product key counts only on the call that creates the instance; later calls return the
// existing one and ignore their argument.
CVeltraLanguageSettingsCache* CVeltraLanguageSettingsCache::GetInstance(const CAtlString& productKey)
{
    if (!m_pTheOneandOnlyInstance)
        m_pTheOneandOnlyInstance = new CVeltraLanguageSettingsCache(productKey);
    return m_pTheOneandOnlyInstance;
}

CAtlString CVeltraLanguageSettingsCache::GetLanguage()
{
    int status = 0;
    // When the value is missing, the empty default comes back and the lookup falls through to KDE.
    const QString fromSettings(RegistryReadString(RegistryRootUser, CAtlString(kLanguageKey),
                                                  CAtlString(kLanguageIdValue), CAtlString(), status,
                                                  CAtlString(kVeltraRegistryRootIdentifier)));
    // A stored "en_US" comes back as "en_CA"; a code holding a slash, a space or ".." is skipped
    // and KDE is asked.
    if (!fromSettings.isEmpty() && IsSafeLanguageCode(fromSettings))
        return CAtlString(englishCanadaFor(fromSettings));

    const QString fromKde = kdeLanguage();
    // An empty code passes IsSafeLanguageCode because it has no character to refuse, so an empty
    // first part in kdeglobals ends the lookup with an empty language and the locale is never
    // asked.
    if (!fromKde.isNull() && IsSafeLanguageCode(fromKde))
        return CAtlString(englishCanadaFor(fromKde));

    QString language;
    GetSystemUILanguage(language);
    return CAtlString(language);
}

QString UILanguageFromLocaleName(const QString& localeName)
{
    // Traced: "pt_BR" splits to "pt", which is in the list, so it stays "pt_BR"; "fr_CA" gives
    // "fr"; "en_US" keeps its country and then becomes "en_CA".
    if (localeName == QLatin1String("C"))
        return QStringLiteral("en_CA");
    const QString first = localeName.split(QLatin1Char('_'), Qt::KeepEmptyParts).first();
    static const char* const keepCountry[] = {"en", "pt", "zh", "hi"};
    for (const char* code : keepCountry)
        if (first == QLatin1String(code))
            return englishCanadaFor(localeName);
    return englishCanadaFor(first);
}

void GetSystemUILanguage(QString& language)
{
    language = UILanguageFromLocaleName(QLocale::system().name());
}

QString GetUILanguage(bool fromSettings)
{
    if (!fromSettings)
    {
        QString language;
        GetSystemUILanguage(language);
        return language;
    }
    // An instance that other code asked for stays theirs (they keep using
    // it); only the one made here for this lookup is destroyed again.
    const bool madeHere = CVeltraLanguageSettingsCache::m_pTheOneandOnlyInstance == nullptr;
    // The empty product key matters only when this call is the one that creates the instance.
    CVeltraLanguageSettingsCache* cache = CVeltraLanguageSettingsCache::GetInstance(CAtlString());
    const QString language(cache->GetLanguage());
    if (madeHere)
    {
        delete cache;
        CVeltraLanguageSettingsCache::m_pTheOneandOnlyInstance = nullptr;
    }
    return language;
}

bool IsSafeLanguageCode(const QString& language)
{
    if (language.contains(QLatin1String("..")))
        return false;
    for (QChar c : language)
    {
        const ushort u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '_' || u == '@' || u == '.' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QStringList TranslationFiles(const QString& baseName, const QStringList& folders,
                             const QString& programFolder, const QString& language)
{
    // Traced for "Viewer", folders {"/opt/d"}, program folder "/usr/bin" and "pt_BR":
    // /opt/d/Languages/pt_BR/Viewer.qm, /usr/share/viewer/translations/Viewer_pt_BR.qm and
    // Viewer_pt.qm, then /usr/bin/Viewer_pt_BR.qm and Viewer_pt.qm. cleanPath folds
    // "/usr/bin/../share" into "/usr/share".
    QStringList files;
    if (baseName.isEmpty() || language.isEmpty() || !IsSafeLanguageCode(language))
        return files;
    for (const QString& folder : folders)
        files << QDir::cleanPath(folder + QLatin1String("/Languages/") + language + QLatin1Char('/') +
                                 baseName + QLatin1String(".qm"));
    QStringList languages{language};
    const int country = language.indexOf(QLatin1Char('_'));
    // "pt" has no '_' (index -1) and "_x" has it at 0; neither adds a shorter code.
    if (country > 0)
        languages << language.left(country);
    const QStringList places{programFolder + QLatin1String("/../share/") + baseName.toLower() +
                                 QLatin1String("/translations"),
                             programFolder};
    for (const QString& place : places)
        for (const QString& code : languages)
            files << QDir::cleanPath(place + QLatin1Char('/') + baseName + QLatin1Char('_') + code +
                                     QLatin1String(".qm"));
    return files;
}

QString LoadProgramTranslation(const QString& baseName, const QStringList& folders,
                               const QString& programFolder, const QString& language)
{
    QTranslator& translator = processTranslator();
    // Each translator is removed before it is loaded, so a failed load leaves it uninstalled
    // rather than installed twice or holding the old language.
    QCoreApplication::removeTranslator(&translator);
    QTranslator& qtTexts = qtTranslator();
    QCoreApplication::removeTranslator(&qtTexts);
    if (!language.isEmpty() && IsSafeLanguageCode(language) &&
        qtTexts.load(QLatin1String("qtbase_") + language, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);
    QTranslator& platformTexts = platformTranslator();
    QCoreApplication::removeTranslator(&platformTexts);
    // The platform catalogue is optional: whether it is found has no effect on the value returned.
    for (const QString& file :
         TranslationFiles(QLatin1String(kPlatformCatalogue), folders, programFolder, language))
    {
        if (QFileInfo(file).isFile() && platformTexts.load(file))
        {
            QCoreApplication::installTranslator(&platformTexts);
            break;
        }
    }
    // This translator is installed last, and Qt searches the most recently installed translator
    // first, so the program's own texts win over the platform's and Qt's.
    for (const QString& file : TranslationFiles(baseName, folders, programFolder, language))
    {
        if (QFileInfo(file).isFile() && translator.load(file))
        {
            QCoreApplication::installTranslator(&translator);
            return file;
        }
    }
    return QString();
}

bool LoadTranslation(const QString& baseName, const QString& folder, bool fromSettings)
{
    const QString language = GetUILanguage(fromSettings);
    const bool loaded = !LoadProgramTranslation(baseName, QStringList{folder},
                                                QCoreApplication::applicationDirPath(), language)
                             .isEmpty();
    // An English language counts as success even when no file was found, because the program's
    // texts are already English.
    return loaded || language.startsWith(QLatin1String("en"));
}

bool LoadTranslationFromDidirDirectory(const QString& baseName)
{
    int status = 0;
    const QString folder(RegistryReadString(RegistryRootMachine, CAtlString(kInstallInformationKey),
                                            CAtlString(kInstallInfoDidirDirectory), CAtlString(), status,
                                            CAtlString(kVeltraRegistryRootIdentifier)));
    // The folder is read from machine scope, and when it is set the language comes from the full
    // settings lookup.
    if (!folder.isEmpty())
        return LoadTranslation(baseName, folder, true);
    // With no folders, only the installed and the build tree are searched, and English gets no
    // allowance: "en_CA" with no file returns false.
    return !LoadProgramTranslation(baseName, QStringList(), QCoreApplication::applicationDirPath(),
                                   GetUILanguage(true))
                .isEmpty();
}

CLinuxGUILangSettings* GetLinuxGUILangSettings()
{
    // Created on the first call and never deleted, so the pointer stays valid until the process
    // ends.
    static CLinuxGUILangSettings* instance = new CLinuxGUILangSettings();
    return instance;
}

void InitializeGUILang()
{
    g_guiLang = GetLinuxGUILangSettings();
}

IGUILang* GetGUILang()
{
    return g_guiLang;
}
