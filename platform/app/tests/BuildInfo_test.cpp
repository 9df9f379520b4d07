// Build information: texts, formats and the exported symbols.
#include "platform/app/BuildInfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <dlfcn.h>
#include <string>

namespace
{

TEST(BuildInfoTest, Texts)
{
    EXPECT_STREQ(AppVersionText(), "1.1");
    EXPECT_STREQ(BuildNumberText(), "1.1.68.0");
    EXPECT_STREQ(BuildIdText(), "[:Veltra Technologies 1.1.68.0:]");
    // EXPECT_EQ on char pointers compares addresses, so these lines show that the text functions
    // return the very strings the exported globals point to.
    EXPECT_EQ(BuildIdText(), BUILD_ID);
    EXPECT_EQ(BuildNumberText(), BUILD_ID_NUM);
    EXPECT_EQ(AppVersionText(), APP_VERSION);

    // The pattern is a time as hh:mm:ss, then a three-letter month, a day padded with a blank, and
    // a four-digit year.
    const QString date = BuildDateText();
    EXPECT_TRUE(
        QRegularExpression("^\\d\\d:\\d\\d:\\d\\d [A-Z][a-z]{2} [ 1-3]\\d \\d{4}$").match(date).hasMatch())
        << date.toStdString();
    // The stamp is the date wrapped as "[:built " + date + ":]".
    EXPECT_EQ(std::string(BuildStampText()), "[:built " + std::string(BuildDateText()) + ":]");
}

TEST(BuildInfoTest, PointersAreReadAtEveryCall)
{
    // BUILD_ID is swapped and then restored; BuildIdText follows the global at each call rather
    // than holding an earlier pointer.
    const char* saved = BUILD_ID;
    BUILD_ID = "[:other:]";
    EXPECT_STREQ(BuildIdText(), "[:other:]");
    BUILD_ID = saved;
}

TEST(BuildInfoTest, SymbolsAreInTheDynamicSymbolTable)
{
    const std::pair<const char*, const char*> exported[] = {
        {"APP_VERSION", APP_VERSION}, {"BUILD_ID_NUM", BUILD_ID_NUM}, {"BUILD_ID", BUILD_ID}};
    for (const auto& [name, text] : exported)
    {
        // With RTLD_DEFAULT, dlsym looks the name up in the dynamic symbol table and returns the
        // address of the pointer variable, which is why the result is dereferenced before
        // comparing.
        void* symbol = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(symbol, nullptr) << name;
        EXPECT_STREQ(*static_cast<const char**>(symbol), text) << name;
    }

    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", QCoreApplication::applicationFilePath()});
    // When nm is missing, fails, or runs over 20 seconds, the rest of the test is skipped rather
    // than failed.
    if (!nm.waitForFinished(20000) || nm.exitCode() != 0)
        GTEST_SKIP() << "nm not available";
    const QString table = QString::fromUtf8(nm.readAllStandardOutput());
    // Each name must end a line of the table as a defined data or BSS symbol (type B, D, d or G).
    for (const char* name : {"APP_VERSION", "BUILD_ID_NUM", "BUILD_ID"})
        EXPECT_TRUE(QRegularExpression(QString(" [BDdG] %1$").arg(name), QRegularExpression::MultilineOption)
                        .match(table)
                        .hasMatch())
            << name;
}

} // namespace
