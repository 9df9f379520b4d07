// The main window's button texts when the wizard starts through the
// program's own start-up with a local source: the collection opened by the
// wizard loads its translation while the application runs, and the language
// change that this posts (when the collection brings a translation of its
// own) reaches the window once it exists (a local source needs no
// connection check that would handle it before); it must not bring back the
// button box's standard texts.
#include "platform/files/Language.h"
#include "testing/Sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <string>

namespace
{

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "installer_wizard_buttons_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

class WizardButtonsTest : public vxtest::SandboxTest
{
};

TEST_F(WizardButtonsTest, LocalSourcesKeepTheWizardsTexts)
{
    App();
    const QString cd = QString::fromStdString(sandbox.root() + "/cd");
    QProcess sample;
    sample.start(SAMPLE_PATH, {cd, "--categories", "2", "--items", "2"});
    ASSERT_TRUE(sample.waitForFinished(60000));
    ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();
    const QString collection = cd + "/Sample Science.gallerycollection";
    // The same collection with a translation of its own (which translates
    // none of the window's texts) for the language the driver runs in.
    const QString translated = QString::fromStdString(sandbox.root() + "/translated");
    sample.start(SAMPLE_PATH, {translated, "--categories", "2", "--items", "2", "--translation",
                               GetUILanguage(true) + ":" + INSTALLER_TEST_QM});
    ASSERT_TRUE(sample.waitForFinished(60000));
    ASSERT_EQ(sample.exitCode(), 0) << sample.readAllStandardError().toStdString();

    const struct
    {
        const char* name;
        QStringList arguments;
    } cases[] = {
        // Opened by the wizard action (the configuration's translation is
        // loaded while the application runs), then a folder source.
        {"collection and -source folder", {collection, "-source", cd + "/Gallery Data Files"}},
        {"collection in its own folder", {collection}},
        {"-configuration and -source folder",
         {"-configuration", collection, "-source", cd + "/Gallery Data Files"}},
        {"collection with its own translation",
         {translated + "/Sample Science.gallerycollection", "-source", translated + "/Gallery Data Files"}},
    };
    for (const auto& c : cases)
    {
        QProcess driver;
        driver.start(BUTTONS_DRIVER, QStringList{"-authorized"} + c.arguments);
        ASSERT_TRUE(driver.waitForFinished(120000)) << c.name;
        const std::string out = driver.readAllStandardOutput().toStdString();
        EXPECT_EQ(driver.exitCode(), 0) << c.name << ": " << driver.readAllStandardError().toStdString();
        EXPECT_EQ(out, "ok=Next >>\nreset=Connection Options\nhelp=About\ncancel=Cancel\n") << c.name;
    }
}

} // namespace
