// A collection's licence and about text whose markup stays within the safe
// document's bounds but whose layout by Qt never ends: the licence window
// and the reading dialog show its plain text and keep answering, since the
// child that lays it out first stops at its limits; ordinary markup of the
// same kinds stays rich. Any view given outside text takes the same way.
#include "installer/core/Configuration.h"
#include "installer/wizard/About.h"
#include "installer/wizard/ReadProgressDlg.h"
#include "installer/wizard/SafeTextView.h"
#include "drawing/SafeTextDocument.h"
#include "testing/EndlessMarkup.h"
#include "testing/OutsideMarkup.h"
#include "testing/OutsideTextProbe.h"
#include "testing/Sandbox.h"

#include <QFile>
#include <QTextBrowser>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvane;

namespace
{

class EndlessMarkupTest : public vxtest::SandboxTest
{
protected:
    static void ShowAndTick(QWidget& window)
    {
        window.show();
        window.grab();
        EXPECT_EQ(50, vxtest::CountEventLoopTicks());
        window.hide();
    }

    static void Write(const std::string& path, const QString& text)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    static void ExpectShown(const vxtest::EndlessMarkup& markup, const QTextDocument& document)
    {
        EXPECT_EQ(markup.rich, vxtest::ShowsBold(document));
        EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("bold end")));
    }
};

} // namespace

TEST_F(EndlessMarkupTest, InTheLicenceAndTheReadingDialog)
{
    const std::string folder = sandbox.root();
    for (const vxtest::EndlessMarkup& markup : vxtest::EndlessMarkups())
    {
        SCOPED_TRACE(markup.name);
        Write(folder + "/license.html", markup.text);
        Write(folder + "/splash.html", markup.text);
        auto configuration = std::make_shared<CConfiguration>();
        configuration->SourceFolder = CVeltraDirectoryPath(CAtlString(folder.c_str()));
        configuration->Organization->License = L"license.html";
        configuration->Application->SplashScreen = L"splash.html";
        configuration->Application->ShowText = true;

        About about(configuration, nullptr);
        ASSERT_TRUE(about.HasLicense());
        about.tabWidget->setCurrentWidget(about.licenseTab);
        ShowAndTick(about);
        ExpectShown(markup, *about.textEdit->document());

        ReadProgressDlg reading(configuration);
        ShowAndTick(reading);
        auto* view = reading.findChild<QTextBrowser*>(QStringLiteral("editAbout"));
        ASSERT_NE(view, nullptr);
        ExpectShown(markup, *view->document());
    }
}

// A view without the safe document is given one; text that does not look
// like markup stays plain, its long words breakable.
TEST_F(EndlessMarkupTest, AnyViewTakesTheSameWay)
{
    const QString endless = vxtest::EndlessMarkups().front().text;
    const QString word = QStringLiteral("x").repeated(CSafeTextDocument::MaximumWordLength * 2);
    struct Case
    {
        const char* name;
        QString text;
        bool rich;
    };
    const Case cases[] = {
        {"ordinary markup", QStringLiteral("<p><b>bold</b> end</p>"), true},
        {"endless markup", endless, false},
        {"plain text with a long word", word + QStringLiteral(" bold end"), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QTextEdit view;
        SetOutsideText(&view, c.text);
        auto* document = qobject_cast<CSafeTextDocument*>(view.document());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(c.rich, vxtest::ShowsBold(*document));
        EXPECT_TRUE(document->toPlainText().contains(QStringLiteral("bold end")));
        ShowAndTick(view);
    }
    QTextEdit view;
    SetOutsideText(&view, word);
    EXPECT_EQ(view.toPlainText(), CSafeTextDocument::WithBreakableWords(word));
    EXPECT_NE(view.toPlainText(), word);
}
