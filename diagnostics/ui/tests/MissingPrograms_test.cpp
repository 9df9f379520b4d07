// The diagnostics window on a machine without the board software's tools,
// its help page or a web browser: each command that would start one says
// which program or file was not found; Send that ends without mailing says
// where its archive was left; Save As of the report proposes the user's own
// home folder, and View uses a saved path only after the save worked.
#include "DiagUiTestSupport.h"
#include "diagnostics/core/DiagnosticsReport.h"
#include "diagnostics/core/DiagnosticsReportLinux.h"
#include "diagnostics/core/tests/DiagTestSupport.h"
#include "diagnostics/ui/settings/AdvancedDidirSettings.h"
#include "platform/app/DesktopHelpers.h"
#include "platform/services/UrlOpener.h"
#include "testing/ModalScript.h"

#include <QAbstractButton>
#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace vxdiag;

namespace
{

const char kBrowsers[] = "firefox, mozilla, netscape, opera, konqueror";

class MissingProgramsTest : public diaguitest::WindowTest
{
protected:
    void SetUp() override
    {
        diaguitest::WindowTest::SetUp();
        install.reset(new vxtest::TempDir("didirinstall"));
        programs.reset(new vxtest::TempDir("path"));
        diagtest::SetDidirDirectory(install->path());
        // Nothing on PATH, no desktop: no browser can be found.
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", programs->path().c_str(), 1);
        unsetenv("DESKTOP_SESSION");
        SetUrlOpener(
            [](const QUrl& url)
            { return OpenInBrowserDesktopFirst(url.isLocalFile() ? url.toLocalFile() : url.toString()); });
        CDiagnosticsReport::GetInstance()->SetLimits(DiagLimits{2000, 1, 120000});
        window.reset(new CVXDiagnosticsQt);
        workbench = window->GetWorkbench();
    }
    void TearDown() override
    {
        window.reset();
        CDiagnosticsReport::GetInstance()->SetLimits(DiagLimits{});
        SetUrlOpener(nullptr);
        setenv("PATH", savedPath.c_str(), 1);
    }

    QString Install(const char* rest) const
    {
        return QString::fromStdString(install->path()) + QLatin1String(rest);
    }

    // Runs the command; the texts of the message boxes it brought up, each
    // answered with its first button. The text questions it asks first get
    // the given answers.
    QStringList BoxesOf(const std::function<void()>& command, int boxes, const QStringList& answers = {})
    {
        vxtest::ModalScript script;
        for (const QString& answer : answers)
            script.then(
                [answer](QWidget* dialog)
                {
                    auto* input = qobject_cast<QInputDialog*>(dialog);
                    ASSERT_NE(input, nullptr) << dialog->metaObject()->className();
                    input->setTextValue(answer);
                    input->accept();
                });
        QStringList texts;
        for (int i = 0; i < boxes; ++i)
            script.then(
                [&texts](QWidget* dialog)
                {
                    auto* box = qobject_cast<QMessageBox*>(dialog);
                    ASSERT_NE(box, nullptr) << dialog->metaObject()->className();
                    texts << box->text();
                    box->buttons().first()->click();
                });
        command();
        EXPECT_EQ(script.unexpected(), 0);
        return texts;
    }

    std::unique_ptr<vxtest::TempDir> install;
    std::unique_ptr<vxtest::TempDir> programs;
    std::string savedPath;
    std::unique_ptr<CVXDiagnosticsQt> window;
    CVXDiagWorkbench* workbench = nullptr;
};

// Help Topic, the settings dialog's Help and Service > Start name the page,
// the browsers tried or the program they did not find.
TEST_F(MissingProgramsTest, CommandsNameWhatWasNotFound)
{
    const QString page = Install("/Help/Diagnostics/VXDiag.htm");
    const QString noPage = QStringLiteral("Cannot open Help.\nThe help page %1 was not found.").arg(page);
    const QString noBrowser =
        QStringLiteral("Cannot open Help.\nNo web browser was found (%1).").arg(kBrowsers);
    const auto settingsHelp = [&]
    {
        CAdvancedDidirSettingsDlg dialog(workbench, window.get());
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.findChild<QAbstractButton*>(QStringLiteral("helpButton"))->click();
    };
    const auto helpTopic = [&] { workbench->Action(DiagAction::HelpTopic)->trigger(); };
    const struct
    {
        const char* name;
        bool helpPage;
        std::function<void()> command;
        QString text;
    } cases[] = {
        {"Help Topic without the page", false, helpTopic, noPage},
        {"settings Help without the page", false, settingsHelp, noPage},
        {"Help Topic without a browser", true, helpTopic, noBrowser},
        {"settings Help without a browser", true, settingsHelp, noBrowser},
        {"Service > Start without the service program", false,
         [&] { workbench->Action(DiagAction::StartService)->trigger(); },
         QStringLiteral("Cannot start VeltraDidirService.\nThe program %1 was not found.")
             .arg(Install("/bin/VeltraDidirService"))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.helpPage)
            install->write("Help/Diagnostics/VXDiag.htm", "<html></html>");
        EXPECT_EQ(BoxesOf(c.command, 1), QStringList({c.text}));
    }
}

// Save As proposes ReportLog.html in the home folder; a save that fails
// leaves View on the default report, a save that works moves it there.
TEST_F(MissingProgramsTest, SaveAsProposesTheHomeFolderAndViewFollowsOnlyASave)
{
    const QString home = QDir::homePath();
    const QString unwritable = home + QStringLiteral("/no-such-folder/ReportLog.html");
    const QString written = home + QStringLiteral("/ReportLog.html");
    const QString fallback = QString(CDiagnosticsReport::GetInstance()->GetDefaultReportPath());
    const struct
    {
        const char* name;
        QString chosen;
        int boxes; // the save's own warning
        QString viewed;
    } cases[] = {
        {"failed save", unwritable, 1, fallback},
        {"save", written, 0, written},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        QString proposed;
        {
            vxtest::ModalScript script;
            script.then(
                [&](QWidget* dialog)
                {
                    auto* files = qobject_cast<QFileDialog*>(dialog);
                    ASSERT_NE(files, nullptr);
                    proposed = files->selectedFiles().value(0);
                    files->selectFile(c.chosen);
                    QMetaObject::invokeMethod(files, "accept");
                });
            for (int i = 0; i < c.boxes; ++i)
                script.then([](QWidget* dialog) { QMetaObject::invokeMethod(dialog, "accept"); });
            workbench->Action(DiagAction::SaveReportAs)->trigger();
            EXPECT_EQ(script.answered(), 1 + c.boxes);
        } // no second script may take the next box
        EXPECT_EQ(proposed, written);

        // View, with no browser, names the report it would have shown.
        const QStringList texts = BoxesOf([&] { workbench->Action(DiagAction::ViewReport)->trigger(); }, 1);
        EXPECT_EQ(texts,
                  QStringList({QStringLiteral("Cannot show the report %1.\nNo web browser was found (%2).")
                                   .arg(c.viewed, QLatin1String(kBrowsers))}));
    }
}

// Send without a mail program: after the four questions the warning of the
// mail step, then where the archive was left; cancelled questions build no
// archive and bring no box.
TEST_F(MissingProgramsTest, SendWithoutMailSaysWhereTheArchiveIs)
{
    install->write("bin/VeltraDidirService.log", "service log\n");
    auto* platform = dynamic_cast<CDiagnosticsReportLinux*>(CDiagnosticsReport::GetInstance());
    ASSERT_NE(platform, nullptr);
    const QString archive = platform->ArchivePath();
    QFile::remove(archive);

    {
        // Send shows the busy cursor while it works; over its questions the
        // normal one, and none is left behind.
        int cursors = 0;
        Qt::CursorShape shape = Qt::BlankCursor;
        vxtest::ModalScript script;
        script.then(
            [&](QWidget* dialog)
            {
                for (const QCursor* c = QGuiApplication::overrideCursor(); c; c = nullptr)
                    shape = c->shape();
                QMetaObject::invokeMethod(dialog, "reject");
            });
        ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
        workbench->Action(DiagAction::SendReport)->trigger();
        EXPECT_EQ(script.answered(), 1);
        EXPECT_EQ(script.unexpected(), 0);
        EXPECT_FALSE(QFile::exists(archive));
        EXPECT_EQ(shape, Qt::ArrowCursor);
        // Two levels (busy, normal over it) were set and both taken back.
        while (QGuiApplication::overrideCursor())
        {
            ++cursors;
            QGuiApplication::restoreOverrideCursor();
        }
        EXPECT_EQ(cursors, 0);
    }

    const QStringList texts = BoxesOf([&] { workbench->Action(DiagAction::SendReport)->trigger(); }, 2,
                                      {"teacher@school.example", "Sam", "42", "VD-1"});
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[0].contains(QStringLiteral("veltramail.pl"))) << texts[0].toStdString();
    EXPECT_EQ(
        texts[1],
        QStringLiteral("The diagnostics report was not mailed.\nIts archive was left at %1.").arg(archive));
    EXPECT_TRUE(QFile::exists(archive));
    QFile::remove(archive);
}

} // namespace
