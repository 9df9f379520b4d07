// The about box: its four tabs, the pages with and without header, the
// Technical Support build line, the licence and intellectual-property texts
// of the documentation folder in the user's language (what a missing,
// unreadable or blocking file gives), the links by mouse and by keyboard
// through the program's URL opener, and the German captions of the built
// translation. Each tab is saved as PNG.
#include "DiagUiTestSupport.h"
#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/ui/about/AboutBoxDialog.h"
#include "diagnostics/ui/about/AboutTabWidget.h"
#include "diagnostics/ui/about/ClickableUrl.h"
#include "platform/app/BuildInfo.h"
#include "platform/app/DesktopHelpers.h"
#include "platform/files/InstallInformation.h"
#include "platform/files/Registry.h"
#include "platform/services/UrlOpener.h"
#include "testing/ArgsRecord.h"
#include "testing/ModalScript.h"
#include "testing/SecondUser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vxdiag;
using diaguitest::Spin;

namespace
{

// The title is shared by the dialog and by the caption of its "Cannot read" warning box.
const QString kTitle = QStringLiteral("About Veltra Didir Diagnostics Application");
const QString kDescription = QStringLiteral(
    "Use this program to test the functionality of connected Veltra Didir interactive whiteboards.");

// Each test runs in a sandbox whose doc folder is registered as the documentation path, so the
// dialog reads only files that the test wrote.
class AboutBoxTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        // English and German texts are written, so a language case can show which folder was read.
        // The English licence carries HTML tags that must come out literally.
        docs = sandbox.root() + "/doc";
        write("en_US/License.txt", "English licence <b>not bold</b>\n");
        write("en_US/IntellectualProperty.txt", "English patents\n");
        write("de_DE/License.txt", "Deutsche Lizenz\n");
        write("de_DE/IntellectualProperty.txt", "Deutsche Patente\n");
        // Written under the machine root, while the language is kept under the user root by
        // SetLanguage.
        ASSERT_EQ(RegistryWriteString(
                      diag::SettingsStore(), RegistryRootMachine, CAtlString(kInstallInformationKey),
                      CAtlString(kInstallInfoDocumentation), CAtlString(QString::fromStdString(docs)),
                      CAtlString(kVeltraRegistryRootIdentifier)),
                  0);
    }
    // Clears the opener installed by the link test, so later tests do not start its script.
    void TearDown() override { SetUrlOpener(nullptr); }

    void write(const std::string& rel, const std::string& text)
    {
        // Only the part before the first '/' is created, so rel must be a single "folder/file"
        // pair.
        vxtest::makeDirs(docs + "/" + rel.substr(0, rel.find('/')));
        FILE* f = fopen((docs + "/" + rel).c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text.c_str(), f);
        fclose(f);
    }
    static void SetLanguage(const QString& language)
    {
        // A null language deletes the value, while an empty one is written as an empty string, so
        // the table can tell "unset" from "empty".
        if (language.isNull())
            RegistryDeleteValue(diag::SettingsStore(), RegistryRootUser, CAtlString(kLanguageKey),
                                CAtlString(kLanguageIdValue), CAtlString(kVeltraRegistryRootIdentifier));
        else
            RegistryWriteString(diag::SettingsStore(), RegistryRootUser, CAtlString(kLanguageKey),
                                CAtlString(kLanguageIdValue), CAtlString(language),
                                CAtlString(kVeltraRegistryRootIdentifier));
    }
    static QString Text(CAboutBoxDialog& about, const char* view)
    {
        auto* edit = about.findChild<QTextEdit*>(QLatin1String(view));
        // A missing view gives a text no case expects, so the comparison fails instead of
        // dereferencing null.
        return edit ? edit->toPlainText() : QStringLiteral("<no view>");
    }

    std::string docs;
};

TEST_F(AboutBoxTest, TabsHeadersAndBuildLine)
{
    // The widget only supplies the window icon; the dialog is still built without a parent, as the
    // parent check below shows.
    QWidget iconSource;
    iconSource.setWindowIcon(QIcon(QStringLiteral(":/imgs/Diagnostics.png")));
    CAboutBoxDialog about(&iconSource, kTitle, QStringLiteral("VXDiagnostics"), kDescription);
    EXPECT_EQ(about.windowTitle(), kTitle);
    EXPECT_EQ(about.parent(), nullptr);
    EXPECT_EQ(about.minimumSize(), QSize(530, 450));
    EXPECT_EQ(about.maximumSize(), QSize(530, 450));
    QTabWidget* tabs = about.GetTabWidget();
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    EXPECT_EQ(captions,
              QStringList({"Description", "License", "Intellectual Property", "Technical Support"}));

    // Only the License page has no header. Each other page repeats the name and shows its own
    // description line.
    const struct
    {
        int page;
        bool header;
        QString description;
    } pages[] = {
        {0, true, kDescription},
        {1, false, QString()},
        {2, true, QString::fromUtf8(diag::kCopyrightText) + QStringLiteral("\nAll rights reserved.")},
        {3, true,
         QStringLiteral("Build ") + QString::fromLatin1(BuildNumberText()) + QStringLiteral("   ") +
             QString::fromLatin1(BuildDateText())},
    };
    for (const auto& p : pages)
    {
        SCOPED_TRACE(p.page);
        AboutTabWidget* page = about.GetPage(p.page);
        ASSERT_EQ(tabs->widget(p.page), page);
        // All four header labels exist on a page exactly when it has a header.
        for (const char* name : {"iconLabel", "nameLabel", "descriptionLabel", "warningLabel"})
            EXPECT_EQ(page->findChild<QLabel*>(QLatin1String(name)) != nullptr, p.header) << name;
        if (!p.header)
            continue;
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("nameLabel"))->text(),
                  QStringLiteral("VXDiagnostics"));
        EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("descriptionLabel"))->text(), p.description);
        EXPECT_FALSE(page->findChild<QLabel*>(QStringLiteral("iconLabel"))->pixmap().isNull());
    }
    const QString support = about.GetPage(3)->findChild<QLabel*>(QStringLiteral("phoneLabel"))->text();
    EXPECT_TRUE(support.contains(QLatin1String(diag::kSupportPhone))) << support.toStdString();

    about.show();
    const char* files[] = {"diagnostics_about_description.png", "diagnostics_about_license.png",
                           "diagnostics_about_intellectual_property.png",
                           "diagnostics_about_technical_support.png"};
    for (int i = 0; i < 4; ++i)
    {
        // processEvents lets the new tab paint before the screenshot is taken.
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        diaguitest::SaveScreenshot(about, files[i]);
    }
}

// Which files the two text pages read, by "LanguageID" and by what lies at
// the path; what the views show and which warning comes.
TEST_F(AboutBoxTest, TextsByLanguageAndFile)
{
    // A reader that opened this FIFO would wait for a writer, so this case proves the dialog
    // neither blocks nor shows the pipe.
    const std::string fifo = docs + "/fr_FR/License.txt";
    vxtest::makeDirs(docs + "/fr_FR");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A directory stands at the licence path, so the file cannot be read even though the path
    // exists.
    vxtest::makeDirs(docs + "/it_IT/License.txt"); // a folder by the name
    // Links to the English licence, as documentation packages ship them: one
    // the running user made (root's own as root), one another user owns.
    const bool asRoot = ::geteuid() == 0;
    vxtest::makeDirs(docs + "/pt_BR");
    vxtest::makeDirs(docs + "/es_ES");
    ASSERT_EQ(::symlink("../en_US/License.txt", (docs + "/pt_BR/License.txt").c_str()), 0);
    ASSERT_EQ(::symlink("../en_US/License.txt", (docs + "/es_ES/License.txt").c_str()), 0);
    if (asRoot)
    {
        ASSERT_TRUE(vxtest::GiveToSecondUser(docs + "/es_ES/License.txt"));
    }
    // The nl_NL case has no folder at all and gives empty views with no warning. The pt_BR and
    // es_ES folders hold no intellectual-property file, so that view stays empty.
    const struct
    {
        const char* name;
        QString language; // null: unset
        QString license, property;
        QString warnedPath; // the path of the "Cannot read" warning, if any
    } cases[] = {
        {"unset: en_US", QString(), "English licence <b>not bold</b>\n", "English patents\n", QString()},
        {"empty: en_US", QStringLiteral(""), "English licence <b>not bold</b>\n", "English patents\n",
         QString()},
        {"de_DE", QStringLiteral("de_DE"), "Deutsche Lizenz\n", "Deutsche Patente\n", QString()},
        {"unsafe code: en_US", QStringLiteral("../de_DE"), "English licence <b>not bold</b>\n",
         "English patents\n", QString()},
        {"no such language: silent", QStringLiteral("nl_NL"), "", "", QString()},
        {"a FIFO named License.txt", QStringLiteral("fr_FR"), "", "", QString::fromStdString(fifo)},
        {"a folder named License.txt", QStringLiteral("it_IT"), "", "",
         QString::fromStdString(docs + "/it_IT/License.txt")},
        {"a link of the running user's", QStringLiteral("pt_BR"), "English licence <b>not bold</b>\n", "",
         QString()},
        {"another user's link", QStringLiteral("es_ES"), asRoot ? "" : "English licence <b>not bold</b>\n",
         "", asRoot ? QString::fromStdString(docs + "/es_ES/License.txt") : QString()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetLanguage(c.language);
        // A fresh script per case, so the answered and unexpected counts cover only this dialog's
        // construction.
        vxtest::ModalScript dialogs;
        QString warning, caption;
        int ticks = 0, ticksWhenWarned = -1;
        // A zero-interval timer counts passes of the event loop. The warning handler waits for
        // more than three, proving the loop kept turning while the bad file was handled.
        QTimer counter;
        QObject::connect(&counter, &QTimer::timeout, [&] { ++ticks; });
        counter.start(0);
        if (!c.warnedPath.isEmpty())
            dialogs.then(
                [&](QWidget* dialog)
                {
                    auto* box = qobject_cast<QMessageBox*>(dialog);
                    ASSERT_NE(box, nullptr);
                    // The events kept running up to here: nothing blocked.
                    Spin([&] { return ticks > 3; });
                    ticksWhenWarned = ticks;
                    warning = box->text();
                    caption = box->windowTitle();
                    EXPECT_EQ(box->textFormat(), Qt::PlainText); // the path is outside text
                    // Closing the box lets the dialog constructor, which shows the warning,
                    // return.
                    box->button(QMessageBox::Ok)->click();
                });
        CAboutBoxDialog about(nullptr, kTitle, QStringLiteral("VXDiagnostics"), kDescription);
        EXPECT_EQ(Text(about, "licenseView"), c.license);
        EXPECT_EQ(Text(about, "intellectualPropertyView"), c.property);
        // Read-only once a file was there (a missing one leaves the view as it is).
        if (!c.license.isEmpty() || !c.warnedPath.isEmpty())
            EXPECT_TRUE(about.findChild<QTextEdit*>(QStringLiteral("licenseView"))->isReadOnly());
        EXPECT_EQ(dialogs.unexpected(), 0);
        if (c.warnedPath.isEmpty())
        {
            EXPECT_EQ(dialogs.answered(), 0);
            continue;
        }
        EXPECT_EQ(dialogs.answered(), 1);
        EXPECT_GT(ticksWhenWarned, 3);
        // The path is given in full after a fixed first line. Plain-text format keeps any markup
        // in the path from being rendered.
        EXPECT_EQ(warning, QStringLiteral("Cannot read the file.\n") + c.warnedPath);
        EXPECT_EQ(caption, kTitle);
    }
}

// The e-mail and web links start the browser found first on PATH with their
// address, by a mouse release and by Return or Space after Tab reached them.
TEST_F(AboutBoxTest, LinksOpenByMouseAndKeyboard)
{
    // A fake firefox script placed first on PATH writes its arguments to the record file, so the
    // test sees what a link would open.
    const std::string bin = sandbox.root() + "/bin";
    const std::string record = sandbox.root() + "/browser-args";
    vxtest::makeDirs(bin);
    {
        const std::string script = bin + "/firefox";
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(("#!/bin/sh\n" + vxtest::RecordArgsLine(record)).c_str(), f);
        fclose(f);
        ::chmod(script.c_str(), 0755);
    }
    sandbox.setEnv("PATH", bin + ":/usr/bin:/bin");
    // With no desktop session variables, the test expects the opener to reach the browser found on
    // PATH.
    sandbox.unsetEnv("DESKTOP_SESSION");
    sandbox.unsetEnv("KDE_FULL_SESSION");
    sandbox.unsetEnv("GNOME_DESKTOP_SESSION_ID");
    // As the program installs it.
    SetUrlOpener(
        [](const QUrl& url)
        { return OpenInBrowserDesktopFirst(url.isLocalFile() ? url.toLocalFile() : url.toString()); });

    CAboutBoxDialog about(nullptr, kTitle, QStringLiteral("VXDiagnostics"), kDescription);
    // The Technical Support tab holds both links. Showing and activating the window lets focus
    // move by Tab.
    about.GetTabWidget()->setCurrentIndex(3);
    about.show();
    about.activateWindow();
    QApplication::processEvents();
    auto* email = about.findChild<QClickableUrl*>(QStringLiteral("emailLink"));
    auto* web = about.findChild<QClickableUrl*>(QStringLiteral("webLink"));
    ASSERT_NE(email, nullptr);
    ASSERT_NE(web, nullptr);

    // Tab from the Ok button reaches both links.
    about.findChild<QPushButton*>(QStringLiteral("okButton"))->setFocus();
    bool reachedEmail = false, reachedWeb = false;
    // Twelve Tab presses from Ok must pass over each link at least once. When nothing has focus,
    // the press goes to the dialog itself.
    for (int i = 0; i < 12; ++i)
    {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &about;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(focus, &tab);
        reachedEmail |= QApplication::focusWidget() == email;
        reachedWeb |= QApplication::focusWidget() == web;
    }
    EXPECT_TRUE(reachedEmail);
    EXPECT_TRUE(reachedWeb);

    // E-mail is expected as a mailto: address and the web link as its address unchanged.
    const std::string mail = std::string("mailto:") + diag::kSupportMailbox;
    const std::string page = diag::kSupportWeb;
    const struct
    {
        const char* name;
        QClickableUrl* link;
        std::function<void(QWidget*)> press;
        std::string expected;
    } cases[] = {
        {"e-mail by mouse (right button)", email,
         [](QWidget* w)
         {
             // A right-button release is expected to open the link just as the left button does.
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                                 Qt::RightButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(w, &release);
         },
         mail},
        {"web by mouse", web,
         [](QWidget* w)
         {
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(w, &release);
         },
         page},
        {"e-mail by Return", email,
         [](QWidget* w)
         {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
             QApplication::sendEvent(w, &key);
         },
         mail},
        {"web by Space", web,
         [](QWidget* w)
         {
             // Space carries its text " " as a real key press would.
             QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
             QApplication::sendEvent(w, &key);
         },
         page},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ::unlink(record.c_str());
        c.link->setFocus();
        c.press(c.link);
        ASSERT_TRUE(Spin([&] { return !vxtest::ReadArgsRecord(record).empty(); }));
        // The browser must get exactly one argument: the address.
        EXPECT_EQ(vxtest::ReadArgsRecord(record), std::vector<std::string>({c.expected}));
    }
}

// The captions and texts in German from the built translation.
TEST_F(AboutBoxTest, GermanCaptions)
{
    QTranslator german;
    const QString qm =
        qEnvironmentVariable("VX_BINARY_DIR") + QStringLiteral("/diagnostics/VXDiagnostics_de.qm");
    ASSERT_TRUE(german.load(qm)) << qm.toStdString();
    // Installed before construction, so every caption the dialog translates while it is built
    // comes out in German.
    QCoreApplication::installTranslator(&german);
    // Built without a warning from Qt (there was one for an OK slot named
    // like an automatic connection).
    static QStringList warnings;
    warnings.clear();
    // Collects warnings and errors only while the dialog is built. The previous handler is
    // restored right after.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext&, const QString& text)
        {
            if (type != QtDebugMsg && type != QtInfoMsg)
                warnings << text;
        });
    CAboutBoxDialog about(nullptr, kTitle, QStringLiteral("VXDiagnostics"), kDescription);
    qInstallMessageHandler(previous);
    QCoreApplication::removeTranslator(&german);
    // Comparing the joined text with "" shows any warning in the failure output.
    EXPECT_EQ(warnings.join('\n').toStdString(), "");
    // The copyright line: names and years as they are, the rest German.
    EXPECT_EQ(about.GetPage(2)->findChild<QLabel*>(QStringLiteral("descriptionLabel"))->text(),
              QString::fromUtf8(diag::kCopyrightText) + QStringLiteral("\nAlle Rechte vorbehalten."));
    QTabWidget* tabs = about.GetTabWidget();
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i)
        captions << tabs->tabText(i);
    EXPECT_EQ(captions, QStringList({"Beschreibung", "Lizenz", "Geistiges Eigentum", "Technischer Support"}));
    // The build line keeps its untranslated "Build " prefix.
    EXPECT_TRUE(about.GetPage(3)
                    ->findChild<QLabel*>(QStringLiteral("descriptionLabel"))
                    ->text()
                    .startsWith(QStringLiteral("Build ")));
    // Shown first so the German tabs paint before each screenshot.
    about.show();
    about.GetTabWidget()->setCurrentIndex(3);
    QApplication::processEvents();
    diaguitest::SaveScreenshot(about, "diagnostics_about_technical_support_de.png");
    about.GetTabWidget()->setCurrentIndex(2);
    QApplication::processEvents();
    diaguitest::SaveScreenshot(about, "diagnostics_about_intellectual_property_de.png");
}

} // namespace
