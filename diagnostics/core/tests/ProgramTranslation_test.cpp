// The program's translation: where it is looked for, which file wins, and
// that the built German file carries the texts under the contexts the
// program asks for.
#include "diagnostics/core/ProgramTranslation.h"

#include "DiagTestSupport.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Registry.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <string>

using namespace vxdiag;

namespace
{

const char kTraceTitle[] = "Trace - Veltra Didir Diagnostics";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

class ProgramTranslationTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        sandbox.unsetEnv("KDE_FULL_SESSION");
        qm = vxtest::readFile(VXDIAGNOSTICS_QM).value_or("");
        ASSERT_FALSE(qm.empty()) << VXDIAGNOSTICS_QM;
    }
    void TearDown() override
    {
        SetLanguage(L"en_CA");
        LoadProgramTranslation(Q(work.path() + "/bin"));
    }

    // The suite-wide language setting (user scope of the default store,
    // which the program leaves unnamed).
    static void SetLanguage(const wchar_t* language)
    {
        ASSERT_EQ(0, RegistryWriteString(RegistryRootUser, CAtlString(kLanguageKey),
                                         CAtlString(kLanguageIdValue), CAtlString(language),
                                         CAtlString(kVeltraRegistryRootIdentifier)));
    }
    std::string Place(const std::string& rel) { return work.write(rel, qm); }

    std::string qm;
    vxtest::TempDir work;
};

TEST_F(ProgramTranslationTest, FirstExistingPlaceWins)
{
    // Each case adds one more file; the earlier places come later in the
    // table, so every case finds its own file first.
    const struct
    {
        const char* language;
        const char* placed;
        const char* loaded;
    } cases[] = {
        {"de", nullptr, nullptr},
        {"pt_BR", "bin/VXDiagnostics_pt.qm", "bin/VXDiagnostics_pt.qm"},
        {"de", "bin/VXDiagnostics_de.qm", "bin/VXDiagnostics_de.qm"},
        {"de", "share/vxdiagnostics/translations/VXDiagnostics_de.qm",
         "share/vxdiagnostics/translations/VXDiagnostics_de.qm"},
        {"de", "bin/Languages/de/VXDiagnostics.qm", "bin/Languages/de/VXDiagnostics.qm"},
        {"de", "didir/Languages/de/VXDiagnostics.qm", "didir/Languages/de/VXDiagnostics.qm"},
        {"en_CA", nullptr, nullptr},
    };
    diagtest::SetDidirDirectory("file://" + work.path() + "/didir");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.language) + " " + (c.placed ? c.placed : "-"));
        SetLanguage(QString::fromLatin1(c.language).toStdWString().c_str());
        if (c.placed)
            Place(c.placed);
        const QString loaded = LoadProgramTranslation(Q(work.path() + "/bin"));
        EXPECT_EQ(loaded, c.loaded ? Q(work.path() + "/" + c.loaded) : QString());
        const QString title = QCoreApplication::translate("vxdiag::CVXDiagTrace", kTraceTitle);
        if (c.loaded)
            EXPECT_EQ(title, QStringLiteral("Ablaufverfolgung - Veltra Didir Diagnose"));
        else
            EXPECT_EQ(title, QLatin1String(kTraceTitle));
    }
}

TEST_F(ProgramTranslationTest, UnsafeLanguageCodesLookNowhere)
{
    Place("bin/VXDiagnostics_de.qm");
    for (const char* language : {"../de", "de/x", "de de"})
    {
        EXPECT_TRUE(ProgramTranslationFiles(Q(work.path() + "/bin"), QLatin1String(language)).isEmpty())
            << language;
    }
    SetLanguage(L"../de");
    EXPECT_EQ(LoadProgramTranslation(Q(work.path() + "/bin")), QString());
}

// The German file has the program's contexts: the classes' own tr() calls
// under the program's namespace, the forms under their form names and the
// menu table under its fixed context.
TEST_F(ProgramTranslationTest, GermanTextsOfEveryKindOfContext)
{
    SetLanguage(L"de");
    Place("bin/VXDiagnostics_de.qm");
    ASSERT_FALSE(LoadProgramTranslation(Q(work.path() + "/bin")).isEmpty());
    const struct
    {
        const char* context;
        const char* source;
        const char* german;
    } cases[] = {
        {"vxdiag::CVXDiagTrace", kTraceTitle, "Ablaufverfolgung - Veltra Didir Diagnose"},
        {"vxdiag::CVXDiagnosticsQt", "Veltra Didir Diagnostics", "Veltra Didir Diagnose"},
        {"vxdiag::CAdvancedDidirSettingsDlg", "Edit Advanced Didir Settings",
         "Erweiterte Didir-Einstellungen bearbeiten"},
        {"vxdiag::COptionsDlg", "Options", "Optionen"},
        {"vxdiag::CCmdSendDlg", "Send", "Senden"},
        {"vxdiag::CVistrelVersionDialog", "Close", "Schließen"},
        {"vxdiag::CDiagnosticsReport", "Diagnostics Report", "Diagnosebericht"},
        {"CCmdSendDlg", "Send Command", "Befehl senden"},
        {"CComPortDlg", "Select COM Port", "COM-Anschluss auswählen"},
        {"CVXDiagActions", "Exit", "Beenden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source), QString::fromUtf8(c.german)) << c.context;
}

} // namespace
