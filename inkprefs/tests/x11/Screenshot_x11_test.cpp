// The dialog on a real X server (xvfb-run), in the program's style and with
// its German translation, saved as PNG for a person to look at.
#include "inkprefs/ui/TactivaPreferences.h"
#include "testing/Sandbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QStyleFactory>
#include <QTranslator>
#include <QWindow>

#include <gtest/gtest.h>

using namespace inkprefs;

namespace
{

// Shows the dialog and lets the server map it.
bool ShowExposed(QWidget& dialog)
{
    dialog.show();
    for (int i = 0; i < 500 && !(dialog.windowHandle() && dialog.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return dialog.windowHandle() && dialog.windowHandle()->isExposed();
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

TEST(ScreenshotTest, GermanDialog)
{
    vxtest::Sandbox sandbox;
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(TACTIVA_QM)));
    QCoreApplication::installTranslator(&translator);
    {
        CTactivaPreferences dialog;
        ASSERT_TRUE(ShowExposed(dialog));
        EXPECT_EQ(dialog.findChild<QPushButton*>("btnCancel")->text(), QStringLiteral("Abbrechen"));
        EXPECT_EQ(dialog.findChild<QPushButton*>("btnHelp")->text(), QStringLiteral("Hilfe"));
        EXPECT_TRUE(dialog.grab().save(ScreenshotFolder() + QStringLiteral("/TactivaPreferences_de.png")));
    }
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
