// The dialog on a real X server (the x11 label's), in the program's style and with
// its German translation (the last test: the translation stays installed),
// saved as PNG for a person to look at.
#include "inkprefs/core/tests/HelpTestSupport.h"
#include "inkprefs/ui/TactivaPreferences.h"
#include "platform/files/Language.h"
#include "testing/Sandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

using namespace inkprefs;

namespace
{

// Shows the dialog and waits until the server has mapped it (processEvents
// returns as soon as nothing is pending, so a loop of it waits for nothing on
// a busy machine); the limit only bounds a failure.
bool ShowExposed(QWidget& dialog)
{
    dialog.show();
    return QTest::qWaitForWindowExposed(&dialog, 30000);
}

QString ScreenshotFolder()
{
    const char* binary = getenv("VX_BINARY_DIR");
    const QString folder = QString::fromLocal8Bit(binary ? binary : ".") + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

TEST(ScreenshotTest, DialogOnXvfb)
{
    vxtest::Sandbox sandbox;
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    CTactivaPreferences dialog;
    ASSERT_TRUE(ShowExposed(dialog));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.grab().save(ScreenshotFolder() + QStringLiteral("/TactivaPreferences.png")));
}

// The translation as the program loads it: from the board software's
// language folder, for the user's language, through the suite-wide settings.
TEST(ScreenshotTest, GermanDialog)
{
    vxtest::Sandbox sandbox;
    const std::string didir = sandbox.root() + "/opt/didir";
    ASSERT_TRUE(vxtest::makeDirs(didir + "/Languages/de_DE"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TACTIVA_QM),
                            QString::fromStdString(didir + "/Languages/de_DE/TactivaPreferences.qm")));
    ASSERT_EQ(RegistryWriteString(RegistryStore{CAtlString(kVeltraSettingsOrganization), CAtlString()},
                                  RegistryRootMachine, CAtlString(kInstallInformationKey),
                                  CAtlString(kInstallInfoDidirDirectory), inkprefs_test::Wide(didir),
                                  CAtlString(kVeltraRegistryRootIdentifier)),
              0);
    inkprefs_test::SetLanguage("de_DE");
    ASSERT_TRUE(LoadTranslationFromDidirDirectory(QStringLiteral("TactivaPreferences")));

    CTactivaPreferences dialog;
    ASSERT_TRUE(ShowExposed(dialog));
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnCancel")->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("btnHelp")->text(), QStringLiteral("Hilfe"));
    EXPECT_TRUE(dialog.grab().save(ScreenshotFolder() + QStringLiteral("/TactivaPreferences_de.png")));
}

} // namespace
