/*
 * Checks how the UI language is chosen and how translation catalogues are loaded. LanguageTest
 * runs each case in a sandbox. It writes the LanguageID setting into the default store, and can
 * also write a KDE kdeglobals file, then compares what GetUILanguage returns. A settings value
 * wins over KDE, and KDE wins over the system language. TranslationTest adds a QCoreApplication so
 * the loaders can install translators, and QCoreApplication::translate then shows which catalogue
 * was loaded. SetUp must set the default store before any setLanguageID call, and TearDown clears
 * it again for later tests.
 */
#include "platform/files/Language.h"

#include "platform/files/Registry.h"
#include "testing/Sandbox.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
// Passed as the identifier argument of every settings call in this file.
const CAtlString kId(L"com.veltrasoft.Registry");

class LanguageTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        // Cleared first so kdeglobals is read only after setKde sets the variable again; otherwise
        // the runner's own desktop session could change the lookups.
        sandbox.unsetEnv("KDE_FULL_SESSION");
        // Points the store-less settings calls at these names, so setLanguageID writes where the
        // language lookup reads.
        RegistrySetDefaultStore(CAtlString(L"Veltra Technologies"), CAtlString(L"Veltra Pagora"));
    }
    // Empty names restore the default store, so later tests do not write into this program's file.
    void TearDown() override { RegistrySetDefaultStore(CAtlString(), CAtlString()); }

    void setLanguageID(const wchar_t* id)
    {
        // ASSERT_EQ in a void helper returns only from the helper: a failed write is reported, but
        // the calling test keeps running its lookups.
        ASSERT_EQ(0, RegistryWriteString(RegistryRootUser,
                                         CAtlString(L"Software\\Veltra Technologies Inc.\\Language"),
                                         CAtlString(L"LanguageID"), CAtlString(id), kId));
    }
    // Sets the KDE session variable and writes a minimal kdeglobals under the sandbox home.
    // Language may be a colon-separated list.
    void setKde(const std::string& language)
    {
        sandbox.setEnv("KDE_FULL_SESSION", "true");
        std::string file = sandbox.home() + "/.kde/share/config/kdeglobals";
        vxtest::makeDirs(sandbox.home() + "/.kde/share/config");
        // Mode "w" truncates, so each call replaces the previous Language line and does not add to
        // it.
        FILE* f = fopen(file.c_str(), "w");
        fprintf(f, "[Locale]\nLanguage=%s\n", language.c_str());
        fclose(f);
    }
    // Converted to std::string so EXPECT_EQ can compare it directly with string literals.
    static std::string lookup() { return GetUILanguage(true).toStdString(); }
};

TEST_F(LanguageTest, SettingsComeFirstAndEnglishUSBecomesCanada)
{
    // KDE says de in every case, so any other answer must come from the settings value.
    setKde("de");
    struct
    {
        const wchar_t* id;
        const char* language;
    } cases[] = {{L"fr", "fr"}, {L"en_US", "en_CA"}, {L"en_us", "en_us"}, {L"pt_BR", "pt_BR"}};
    for (const auto& c : cases)
    {
        setLanguageID(c.id);
        EXPECT_EQ(c.language, lookup());
    }
    // The lookup creates and removes its own settings cache, so the singleton pointer is still
    // null after every lookup.
    EXPECT_EQ(nullptr, CVeltraLanguageSettingsCache::m_pTheOneandOnlyInstance)
        << "the lookup leaves no instance";

    // An instance taken before (as the diagnostics report does) outlives the lookup.
    CVeltraLanguageSettingsCache* kept = CVeltraLanguageSettingsCache::GetInstance(CAtlString());
    // Even while an instance is held, the lookup sees the last value written (pt_BR), and the held
    // pointer stays the singleton.
    EXPECT_EQ("pt_BR", lookup());
    EXPECT_EQ(kept, CVeltraLanguageSettingsCache::m_pTheOneandOnlyInstance);
    EXPECT_EQ("pt_BR", QString(kept->GetLanguage()).toStdString());
    // The test owns the instance it took. Deleting it would leave the static pointer dangling, so
    // the pointer is reset for later tests.
    delete kept;
    CVeltraLanguageSettingsCache::m_pTheOneandOnlyInstance = nullptr;
}

TEST_F(LanguageTest, KdeLanguageWhenNoSettingsValue)
{
    // Only the first colon-separated entry counts. es:en_US gives es. The empty first entry of :fr
    // gives "" rather than fr. en_US:fr maps en_US to en_CA, just as a settings value would.
    setKde("es:en_US");
    EXPECT_EQ("es", lookup());
    setKde(":fr");
    EXPECT_EQ("", lookup());
    setKde("en_US:fr");
    EXPECT_EQ("en_CA", lookup());
    // Outside a KDE session the file is not read.
    setKde("es");
    sandbox.unsetEnv("KDE_FULL_SESSION");
    QString system;
    // The kdeglobals file still says es, so a match with the system language shows the file was
    // skipped.
    GetSystemUILanguage(system);
    EXPECT_EQ(system.toStdString(), lookup());
}

TEST_F(LanguageTest, UnsafeCodesAreNotUsed)
{
    setKde("es");
    // Each LanguageID that IsSafeLanguageCode rejects (path parts, "..", a space) is ignored, and
    // the KDE language es is used instead.
    for (const wchar_t* bad : {L"../../../etc/x", L"fr/..", L"a b", L".."})
    {
        setLanguageID(bad);
        EXPECT_EQ("es", lookup()) << QString::fromWCharArray(bad).toStdString();
    }
    setLanguageID(L"");
    // When the first KDE entry is rejected, the lookup falls to the system language, not to the
    // next entry fr.
    setKde("../x:fr");
    QString system;
    GetSystemUILanguage(system);
    EXPECT_EQ(system.toStdString(), lookup());
    // "@", "-" and "." are accepted, so full locale names with modifiers and encodings pass.
    EXPECT_TRUE(IsSafeLanguageCode("sr_RS@latin"));
    EXPECT_TRUE(IsSafeLanguageCode("zh-Hant.UTF-8"));
}

TEST(LanguageRules, LocaleNames)
{
    struct
    {
        const char* locale;
        const char* language;
    } cases[] = {{"C", "en_CA"},     {"en_US", "en_CA"}, {"en_GB", "en_GB"},
                 {"pt_BR", "pt_BR"}, {"zh_TW", "zh_TW"}, {"hi_IN", "hi_IN"},
                 {"de_AT", "de"},    {"fr_CA", "fr"},    {"de", "de"}};
    for (const auto& c : cases)
        EXPECT_EQ(c.language, UILanguageFromLocaleName(c.locale).toStdString()) << c.locale;
}

TEST(LanguageRules, FixedAnswers)
{
    // No GUI language object exists before InitializeGUILang; afterwards it is the Linux settings
    // object with fixed answers.
    EXPECT_EQ(nullptr, GetGUILang());
    InitializeGUILang();
    ASSERT_EQ(GetLinuxGUILangSettings(), GetGUILang());
    EXPECT_FALSE(GetGUILang()->IsRightToLeft());
    EXPECT_EQ(0x1009, GetGUILang()->GetLangID());
    EXPECT_FALSE(GetGUILang()->GetOptionFlag());
    // Unlike the generic object below, whose language is en_CA, this object's language is empty.
    EXPECT_TRUE(GetGUILang()->GetLanguage().IsEmpty());
    // A separate singleton with the opposite option flag, ID 0 and en_CA.
    CGenericGUILang& generic = CGenericGUILang::Instance();
    EXPECT_TRUE(generic.GetOptionFlag());
    EXPECT_EQ(0, generic.GetLangID());
    EXPECT_EQ(QString("en_CA"), QString(generic.GetLanguage()));
}

class TranslationTest : public LanguageTest
{
protected:
    void SetUp() override
    {
        LanguageTest::SetUp();
        // Static because QCoreApplication keeps references to argc and argv for its whole life;
        // locals would dangle once SetUp returns.
        static int argc = 1;
        static char name[] = "platform_files_language_test";
        static char* argv[] = {name, nullptr};
        // Only one QCoreApplication may exist per process. When one already exists, app stays null
        // and that one is used.
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Owned only when this fixture created it, and destroyed with the fixture after the test.
    std::unique_ptr<QCoreApplication> app;
};

TEST_F(TranslationTest, LoadsTheQmFileNextToTheProgram)
{
    const QString programFolder = QCoreApplication::applicationDirPath();
    setLanguageID(L"fr");
    // A successful load installs the catalogue, so Hello translates to Bonjour afterwards.
    EXPECT_TRUE(LoadTranslation("VxLangTest", programFolder, true));
    EXPECT_EQ(QString("Bonjour"), QCoreApplication::translate("VxLangTest", "Hello"));

    // Missing files: fine for English, an error otherwise.
    EXPECT_FALSE(LoadTranslation("NoSuchBase", programFolder, true));
    setLanguageID(L"en_CA");
    EXPECT_TRUE(LoadTranslation("NoSuchBase", programFolder, true));
    // An empty base name counts as a missing file: accepted for en_CA, refused for de.
    EXPECT_TRUE(LoadTranslation("", programFolder, true));
    setLanguageID(L"de");
    EXPECT_FALSE(LoadTranslation("", programFolder, true));
}

TEST_F(TranslationTest, BoardSoftwareFolder)
{
    // Without the install folder value in the machine root, the loader has no folder to look in
    // and fails.
    EXPECT_FALSE(LoadTranslationFromDidirDirectory("VxLangTest"));
    const QString programFolder = QCoreApplication::applicationDirPath();
    // Records the test binary's folder as the install folder, so the loader finds the same fr
    // catalogue there.
    ASSERT_EQ(
        0, RegistryWriteString(
               RegistryRootMachine,
               CAtlString(L"Software\\Veltra Technologies Inc.\\Veltra Didir Software\\Install Information"),
               CAtlString(L"Didir Directory"), CAtlString(programFolder), kId));
    setLanguageID(L"fr");
    EXPECT_TRUE(LoadTranslationFromDidirDirectory("VxLangTest"));
}

// The one loader: the given folders' Languages/ first, then the installed
// tree, then the build tree; Qt's own texts for the same language beside it.
TEST_F(TranslationTest, FirstExistingPlaceWinsAndQtTextsFollowTheLanguage)
{
    // The bytes of one real catalogue are copied to every place, so only the returned path shows
    // which file won.
    const std::string qm =
        vxtest::readFile(
            (QCoreApplication::applicationDirPath() + "/Languages/fr/VxLangTest.qm").toStdString())
            .value_or("");
    ASSERT_FALSE(qm.empty());
    vxtest::TempDir work;
    const QString root = QString::fromStdString(work.path());
    // board and bin are the given folders. root/bin is also passed as the program folder, from
    // which the installed tree under root/share is found.
    const QStringList folders{root + "/board", root + "/bin"};
    // Each case adds one more file; the earlier places come later in the
    // table, so every case finds its own file first.
    const struct
    {
        const char* language;
        const char* placed;
        const char* loaded;
    } cases[] = {
        {"fr", nullptr, nullptr},
        {"pt_BR", "bin/VxLangTest_pt.qm", "bin/VxLangTest_pt.qm"},
        {"fr", "bin/VxLangTest_fr.qm", "bin/VxLangTest_fr.qm"},
        {"fr", "share/vxlangtest/translations/VxLangTest_fr.qm",
         "share/vxlangtest/translations/VxLangTest_fr.qm"},
        {"fr", "bin/Languages/fr/VxLangTest.qm", "bin/Languages/fr/VxLangTest.qm"},
        {"fr", "board/Languages/fr/VxLangTest.qm", "board/Languages/fr/VxLangTest.qm"},
        {"en_CA", nullptr, nullptr},
    };
    // Files build up across iterations. pt_BR finds the bare-language VxLangTest_pt.qm when no
    // pt_BR file exists. Each later fr case adds a place that ranks above all the earlier ones.
    // The final en_CA loads nothing and Hello turns back to English, so a new load drops the
    // previous translator.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.language) + " " + (c.placed ? c.placed : "-"));
        if (c.placed)
            work.write(c.placed, qm);
        const QString loaded = LoadProgramTranslation("VxLangTest", folders, root + "/bin", c.language);
        EXPECT_EQ(loaded, c.loaded ? root + "/" + c.loaded : QString());
        EXPECT_EQ(QCoreApplication::translate("VxLangTest", "Hello"), c.loaded ? "Bonjour" : "Hello");
    }

    // Codes that may not go into a path look nowhere and load nothing.
    for (const char* language : {"../fr", "fr/x", "fr fr", ""})
    {
        // TranslationFiles builds the candidate paths; for a rejected code the list is empty, so
        // the load returns an empty path.
        EXPECT_TRUE(TranslationFiles("VxLangTest", folders, root + "/bin", language).isEmpty()) << language;
        EXPECT_EQ(LoadProgramTranslation("VxLangTest", folders, root + "/bin", language), QString());
    }

    // The platform's catalogue comes from the same places as a program's,
    // installed under share/platformui/, and goes with the language.
    {
        vxtest::TempDir installed;
        const QString bin = QString::fromStdString(installed.path()) + "/bin";
        installed.write("share/platformui/translations/PlatformUi_fr.qm", qm);
        // The program has no catalogue, so the returned path is empty. Yet Hello becomes Bonjour,
        // because the platform catalogue PlatformUi_fr.qm is loaded beside it. en_CA drops that
        // catalogue again.
        EXPECT_EQ(LoadProgramTranslation("NoSuchProgram", {}, bin, "fr"), QString());
        EXPECT_EQ(QCoreApplication::translate("VxLangTest", "Hello"), "Bonjour");
        LoadProgramTranslation("NoSuchProgram", {}, bin, "en_CA");
        EXPECT_EQ(QCoreApplication::translate("VxLangTest", "Hello"), "Hello");
    }

    // Qt's catalogue (Debian: qt6-translations-l10n) gives the standard
    // buttons their German texts, and English back.
    LoadProgramTranslation("VxLangTest", folders, root + "/bin", "de");
    // No de program file exists in these folders, so this text can come only from Qt's own
    // catalogue.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Abbrechen");
    LoadProgramTranslation("VxLangTest", folders, root + "/bin", "en_CA");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

} // namespace
