// User-interface language and the program's translator.
//
// The language comes from the suite-wide settings value (user store of the
// registry emulation, kLanguageKey and kLanguageIdValue of
// InstallInformation.h), else from KDE's kdeglobals (only in a KDE session), else from
// the system locale; "en_US" counts as "en_CA". A language code goes into a
// file path, so only codes made of letters, digits and "_@.-" (and not "..")
// are taken from settings or kdeglobals.
#pragma once

#include "platform/core/AtlString.h"

#include <QString>
#include <QStringList>

class IGUILang
{
public:
    virtual ~IGUILang() {}
    virtual bool IsRightToLeft() = 0;
    virtual void Refresh() = 0;
    virtual bool GetOptionFlag() = 0;
    virtual int GetLangID() = 0;
    virtual CAtlString GetLanguage() = 0;
};

// Fixed answers: left to right, option flag true, identifier 0, "en_CA".
class CGenericGUILang : public IGUILang
{
public:
    bool IsRightToLeft() override { return false; }
    void Refresh() override {}
    bool GetOptionFlag() override { return true; }
    int GetLangID() override { return 0; }
    CAtlString GetLanguage() override { return CAtlString(L"en_CA"); }

    static CGenericGUILang& Instance();
};

class CLinuxGUILangSettings : public IGUILang
{
public:
    CLinuxGUILangSettings() { Refresh(); }
    bool IsRightToLeft() override { return m_rightToLeft; }
    // Left to right, English (Canada) 0x1009, option flag off.
    void Refresh() override;
    bool GetOptionFlag() override { return m_optionFlag; }
    int GetLangID() override { return m_langID; }
    CAtlString GetLanguage() override { return CAtlString(); }

private:
    bool m_rightToLeft = false;
    int32_t m_langID = 0x1009;
    bool m_optionFlag = false;
};

// The language source of the start-up code: GetLanguage runs the lookup on
// every call.
class CVeltraLanguageSettingsCache : public IGUILang
{
public:
    explicit CVeltraLanguageSettingsCache(const CAtlString& productKey) : m_productKey(productKey) {}

    bool IsRightToLeft() override { return m_rightToLeft; }
    void Refresh() override {}
    bool GetOptionFlag() override { return m_optionFlag; }
    int GetLangID() override { return m_langID; }
    CAtlString GetLanguage() override;

    // The process-wide instance, created when there is none.
    static CVeltraLanguageSettingsCache* GetInstance(const CAtlString& productKey);
    static CVeltraLanguageSettingsCache* m_pTheOneandOnlyInstance;

private:
    CAtlString m_productKey;
    int32_t m_langID = 0x1009;
    bool m_rightToLeft = false;
    bool m_optionFlag = false;
};

// fromSettings: the full lookup (settings, KDE, locale) through a fresh cache
// instance that is destroyed again; otherwise the system locale alone.
QString GetUILanguage(bool fromSettings);
// The language of QLocale::system(): "C" gives "en_CA"; "en", "pt", "zh" and
// "hi" keep their country (en_GB), other languages lose it (de_AT gives de);
// "en_US" gives "en_CA".
void GetSystemUILanguage(QString& language);

// The language for a locale name such as "de_AT" (the rule of
// GetSystemUILanguage).
QString UILanguageFromLocaleName(const QString& localeName);

// Whether a language code may go into a file path.
bool IsSafeLanguageCode(const QString& language);

// The program's translation. Every program loads it through this one loader,
// once at start-up, into one process-wide translator; the first of these
// files that exists wins:
// 1. <folder>/Languages/<language>/<baseName>.qm for each given folder, in
//    order: the layout of the board software and of the programs' own folder;
// 2. the installed tree: <program folder>/../share/<baseName in lower case>/
//    translations/<baseName>_<language>.qm, where `cmake --install` puts it;
// 3. the build tree: <program folder>/<baseName>_<language>.qm, beside the
//    built program.
// A language with a country (pt_BR) also takes the file of its language
// alone (pt) in places 2 and 3. Beside it, a second translator carries Qt's
// own texts (the standard buttons OK, Cancel, Yes, No and the like) from
// qtbase_<language>.qm in Qt's translations folder, and a third one the
// platform's catalogue (its password and proxy dialogs, the reasons it
// gives), kPlatformCatalogue, found in the same places as the program's
// (installed: share/platformui/translations/).

// The base name of the platform's catalogue.
constexpr char kPlatformCatalogue[] = "PlatformUi";

// The files of places 1 to 3 for a language, in order; empty for an empty
// base name or a language code that may not go into a path.
QStringList TranslationFiles(const QString& baseName, const QStringList& folders,
                             const QString& programFolder, const QString& language);

// Loads the first existing file of TranslationFiles into the process-wide
// translator and installs it, and Qt's own catalogue of the language into
// its translator; returns the program's file loaded, "" when none was (its
// translator is then removed, and the program's texts stay English).
QString LoadProgramTranslation(const QString& baseName, const QStringList& folders,
                               const QString& programFolder, const QString& language);

// LoadProgramTranslation of the user-interface language (GetUILanguage) with
// the folder given and the running program's folder. True when a file was
// loaded, or when none was but the language is English ("en" prefix).
bool LoadTranslation(const QString& baseName, const QString& folder, bool fromSettings);
// LoadTranslation from the board software's folder (machine settings,
// kInstallInformationKey and kInstallInfoDidirDirectory of
// InstallInformation.h). When that is not set, only the installed and the
// build tree are looked in, and the result is whether a file was loaded.
bool LoadTranslationFromDidirDirectory(const QString& baseName);

CLinuxGUILangSettings* GetLinuxGUILangSettings();
void InitializeGUILang();
// The library's language interface; null until InitializeGUILang.
IGUILang* GetGUILang();
