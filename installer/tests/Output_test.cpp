// The message catalogue: the stderr echo, the box through the wizard's hook,
// translation of the box but not of the echo, UTF-8 arguments.
#include "installer/core/Output.h"
#include "testing/Sandbox.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvane;

namespace
{

// Caption and text of one message box as the hook received them.
struct Box
{
    QString caption;
    QString text;
};

class OutputTest : public vxtest::SandboxTest
{
protected:
    // The string table is filled before each test. The hook collects boxes into `boxes` instead of
    // showing them.
    void SetUp() override
    {
        Output::InitializeStringTable();
        Output::SetMessageBoxHook(
            [this](const QString& caption, const QString& text) {
                boxes.push_back({caption, text});
            });
    }
    // The hook's lambda captures this fixture, so it is cleared before the fixture is destroyed.
    void TearDown() override { Output::SetMessageBoxHook(nullptr); }

    std::vector<Box> boxes;
};

TEST_F(OutputTest, ConsoleRunsPrintTheEnglishTextOnlyOnStandardError)
{
    testing::internal::CaptureStderr();
    Output::ShowMessage(kMsgNoWritePermission, "/opt/galleries", false);
    Output::ShowMessage(kMsgAnotherInstance, false);
    // An unknown id prints an empty line: that is the final "\n" in the expected output.
    Output::ShowMessage(99, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "You must have write permissions for the destination directory:\n/opt/galleries\n"
              "Another instance of this application is running. Please use it instead.\n\n");
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(Output::GetText(99).isEmpty());
    EXPECT_TRUE(Output::GetRawText(99).IsEmpty());
    // Filling the table a second time keeps the English caption.
    Output::InitializeStringTable();
    EXPECT_STREQ(Output::GetRawText(kMsgCaption).GetString(), "Quorvane");
}

TEST_F(OutputTest, BoxIsTranslatedWhileStandardErrorStaysEnglish)
{
    int argc = 1;
    char name[] = "OutputTest";
    char* argv[] = {name, nullptr};
    // installTranslator needs an application; this one lives on the stack only for this test.
    QCoreApplication application(argc, argv);
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(INSTALLER_TEST_QM)));
    QCoreApplication::installTranslator(&translator);

    testing::internal::CaptureStderr();
    // The echo stays English, while the one box is translated. The UTF-8 path argument appears
    // unchanged in both.
    Output::ShowMessage(kMsgNoWritePermission, "/srv/Galerien/Ärger", true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "You must have write permissions for the destination directory:\n/srv/Galerien/Ärger\n");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Quorvane (de)"));
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Sie brauchen Schreibrechte für den Zielordner:\n/srv/Galerien/Ärger"));
    // Removed before the translator, declared after the application, is destroyed.
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
