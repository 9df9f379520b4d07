// The about and licence dialog over its configuration: which tabs it has,
// the consent answers, the side panel and its links.
#include "installer/wizard/About.h"
#include "installer/wizard/AboutWidget.h"
#include "installer/wizard/tests/DialogTestSupport.h"
#include "platform/services/UrlOpener.h"
#include "testing/ModalScript.h"
#include "testing/TabChain.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace quorvane;
using dialogtest::W;
using vxtest::ModalScript;

namespace
{

// Every test gets a fresh temporary folder. Configuration() names license.txt and about.html in
// that folder but does not write them, so each test writes the files it needs. A file that is
// never written is named but absent.
class AboutTest : public ::testing::Test
{
protected:
    std::shared_ptr<CConfiguration> Configuration()
    {
        auto configuration = dialogtest::MakeConfiguration(work.path());
        configuration->Organization->License = W("license.txt");
        configuration->Application->About = W("about.html");
        configuration->Application->ShowText = true;
        configuration->Application->TextOffset_X = 40;
        return configuration;
    }
    vxtest::TempDir work;
};

// Returns the first push button whose text matches exactly, or nullptr if none does. Callers pass
// translated texts, so a match depends on the language loaded at that moment.
QPushButton* Button(QWidget* dialog, const QString& text)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

TEST_F(AboutTest, ContentFromTheConfiguration)
{
    // The licence states under test: the file is written, is not written, cannot be opened, or is
    // not named in the configuration at all.
    enum License
    {
        Present,
        Missing,
        Unreadable,
        Unnamed
    };
    struct Case
    {
        License license;
        bool showText;
        bool aboutFile;
        bool hasLicense;
        bool hasContent;
    };
    // The columns are: licence state, ShowText, whether about.html is written, and the expected
    // HasLicense and HasContent. HasLicense holds only for a present licence. Content is expected
    // exactly when the licence is present or ShowText is on. For example, Unreadable with ShowText
    // on and no about file still expects content, while Unnamed with ShowText off expects none.
    const Case cases[] = {
        {Present, true, true, true, true},    {Present, false, true, true, true},
        {Missing, true, true, false, true},   {Unreadable, true, false, false, true},
        {Unnamed, false, true, false, false}, {Missing, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        // A separate folder per case, so files written for one case do not reach the next.
        vxtest::TempDir folder;
        auto configuration = dialogtest::MakeConfiguration(folder.path());
        configuration->Application->ShowText = c.showText;
        configuration->Application->About = W("about.html");
        // The logo names a file that is never written.
        configuration->Organization->Logo = W("missing-logo.png");
        if (c.aboutFile)
            folder.write("about.html", "<p>Shells <b>of</b> the sea</p>");
        if (c.license == Present)
            folder.write("license.txt", "Licence terms: ünïcode");
        if (c.license == Unreadable) // a folder in place of the file: it does not open
            ASSERT_TRUE(vxtest::makeDirs(folder.path() + "/license.txt"));
        // The Unnamed case leaves License unset.
        if (c.license != Unnamed)
            configuration->Organization->License = W("license.txt");

        About about(configuration);
        // The unscoped enum promotes to int, so the label shows the licence state as its number, 0
        // to 3.
        const std::string label =
            "licence " + std::to_string(c.license) + " showText " + std::to_string(c.showText);
        EXPECT_EQ(about.HasLicense(), c.hasLicense) << label;
        EXPECT_EQ(about.HasContent(), c.hasContent) << label;
        // The licence tab is present in the tab widget only when a licence was read.
        EXPECT_EQ(dialogtest::Child<QTabWidget>(&about, "tabWidget")
                          ->indexOf(dialogtest::Child<QWidget>(&about, "licenseTab")) >= 0,
                  c.hasLicense)
            << label;
        // In every case the dialog opens on the about tab.
        EXPECT_EQ(dialogtest::Child<QTabWidget>(&about, "tabWidget")->currentWidget(),
                  dialogtest::Child<QWidget>(&about, "aboutTab"))
            << label;
        if (c.hasLicense)
            EXPECT_EQ(about.textEdit->toPlainText(), QString::fromUtf8("Licence terms: ünïcode"));

        auto* name = about.findChild<QLabel*>(QStringLiteral("labelGalleryName"));
        auto* text = about.findChild<QTextBrowser*>(QStringLiteral("editAbout"));
        ASSERT_TRUE(name && text);
        // The gallery name label is empty whenever ShowText is off.
        EXPECT_EQ(name->text(), c.showText ? QStringLiteral("Sea Shells") : QString()) << label;
        EXPECT_EQ(!text->isHidden(), c.showText && c.aboutFile) << label;
        // The plain text drops the markup: "<b>of</b>" reads as "of".
        if (c.showText && c.aboutFile)
            EXPECT_EQ(text->toPlainText(), QStringLiteral("Shells of the sea"));
        // The missing logo gives the placeholder picture.
        EXPECT_EQ(dialogtest::Child<AboutWidget>(&about, "aboutWidget")->minimumSize(), QSize(600, 400))
            << label;
    }
}

TEST_F(AboutTest, TitleFormAndTranslations)
{
    dialogtest::ScopedTranslations translations;
    // The expected texts below are German, so the test stops if the translations did not load.
    ASSERT_TRUE(translations.loaded());
    work.write("license.txt", "Terms");
    About about(Configuration());
    EXPECT_EQ(about.objectName(), QStringLiteral("AboutDialog"));
    // The whole title, characters above U+00FF included, translated.
    EXPECT_EQ(about.windowTitle(), QString::fromUtf8("Galerie Ω"));
    EXPECT_EQ(dialogtest::Child<QTabWidget>(&about, "tabWidget")->tabText(0), QStringLiteral("Lizenz"));
    EXPECT_EQ(dialogtest::Child<QTabWidget>(&about, "tabWidget")->tabText(1), QStringLiteral("Info"));
    EXPECT_EQ(about.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(about.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(dialogtest::Child<QWidget>(&about, "aboutTab")->sizePolicy().horizontalPolicy(),
              QSizePolicy::Expanding);
    EXPECT_EQ(about.vboxLayout->spacing(), 2);
    EXPECT_EQ(dialogtest::Child<QDialogButtonBox>(&about, "buttonBox")->standardButtons(),
              QDialogButtonBox::Ok);
    EXPECT_TRUE(about.textEdit->isReadOnly());
    EXPECT_FALSE(about.windowIcon().isNull());
    // Lower bounds only, since the exact size depends on fonts and the platform.
    EXPECT_GE(about.width(), 567);
    EXPECT_GE(about.height(), 435);
    // The side panel over an expanding spacer below it and one to its right.
    EXPECT_EQ(about.spacerItem->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(about.spacerItem1->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(dialogtest::Child<AboutWidget>(&about, "aboutWidget")->sizePolicy().horizontalPolicy(),
              QSizePolicy::Expanding);
}

TEST_F(AboutTest, LicenceConsent)
{
    dialogtest::ScopedTranslations translations;
    struct Case
    {
        const char* name;
        std::function<void(QWidget*)> answer;
        int result;
    };
    // Accepting returns 1. Declining, Escape and closing the window each return 0.
    const Case cases[] = {
        {"accept", [](QWidget* d) { Button(d, QStringLiteral("Annehmen"))->click(); }, 1},
        {"decline", [](QWidget* d) { Button(d, QStringLiteral("Ablehnen"))->click(); }, 0},
        {"escape",
         [](QWidget* d)
         {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(d, &escape);
         },
         0},
        {"close", [](QWidget* d) { d->close(); }, 0},
    };
    work.write("license.txt", "<h3>Terms</h3><p>Use the shells kindly.</p>");
    // Shared across cases, so the screenshot is saved only once, from the first case.
    bool saved = false;
    for (const Case& c : cases)
    {
        About about(Configuration());
        ModalScript script;
        // The step receives the dialog that opens; checking answered() == 1 afterwards confirms
        // the step ran exactly once.
        script.then(
            [&](QWidget* dialog)
            {
                EXPECT_EQ(dialog, &about);
                // The consent shows the licence tab alone.
                EXPECT_EQ(dialogtest::Child<QTabWidget>(&about, "tabWidget")->count(), 1);
                EXPECT_EQ(dialogtest::Child<QTabWidget>(&about, "tabWidget")->currentWidget(),
                          dialogtest::Child<QWidget>(&about, "licenseTab"));
                ASSERT_NE(Button(dialog, QStringLiteral("Annehmen")), nullptr);
                ASSERT_NE(Button(dialog, QStringLiteral("Ablehnen")), nullptr);
                if (!saved)
                    dialogtest::SaveScreenshot(dialog, "licence_consent");
                saved = true;
                c.answer(dialog);
            });
        EXPECT_EQ(about.ShowLicense(), c.result) << c.name;
        EXPECT_EQ(script.answered(), 1) << c.name;
    }

    // Nothing to accept: 1 at once, nothing shown.
    auto configuration = Configuration();
    // none.txt is never written, so there is no licence to agree to.
    configuration->Organization->License = W("none.txt");
    About about(configuration);
    ModalScript script;
    EXPECT_EQ(about.ShowLicense(), 1);
    // Neither a scripted nor an unexpected dialog appeared, so ShowLicense opened nothing.
    EXPECT_EQ(script.answered() + script.unexpected(), 0);
}

// The consent screen through language changes while it is open: a
// translator installed, then removed again. The form and the title follow
// the language, and the buttons keep the consent's texts (where the button
// box alone would put back its standard ones). A picture of the screen in
// each language.
TEST_F(AboutTest, LicenceConsentKeepsItsTextsThroughLanguageChanges)
{
    work.write("license.txt", "<h3>Terms</h3><p>Use the shells kindly.</p>");
    About about(Configuration());
    std::vector<std::string> seen;
    ModalScript script;
    script.then(
        [&](QWidget* dialog)
        {
            // "<title>, <tab>: <buttons>"
            auto texts = [&]()
            {
                // Only visible buttons are counted. Sorting makes the recorded string independent
                // of the order the button box lays them out in.
                QStringList shown;
                for (QPushButton* button : dialog->findChildren<QPushButton*>())
                    if (button->isVisibleTo(dialog))
                        shown << button->text();
                shown.sort();
                seen.push_back((dialog->windowTitle() + QStringLiteral(", ") + about.tabWidget->tabText(0) +
                                QStringLiteral(": ") + shown.join(QLatin1Char('|')))
                                   .toStdString());
            };
            // Language changes reach windows as posted events.
            auto settle = []() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); };
            // The first reading, before any translator is installed.
            texts();
            dialogtest::SaveScreenshot(dialog, "licence_consent_en");
            {
                // The translator lives only for this block. Its destructor at the closing brace
                // removes it, and the next settle and reading show the language after removal.
                dialogtest::ScopedTranslations translations;
                settle();
                texts();
                dialogtest::SaveScreenshot(dialog, "licence_consent_de");
            }
            settle();
            texts();
            // Looked up by its English text, which is only present after the translator has been
            // removed.
            if (QPushButton* decline = Button(dialog, QStringLiteral("Decline")))
                decline->click();
        });
    EXPECT_EQ(about.ShowLicense(), 0);
    EXPECT_EQ(script.answered(), 1);
    // The first and third readings are equal, so the texts return completely once the translator
    // is gone.
    EXPECT_EQ(seen, (std::vector<std::string>{"Gallery Ω, License: Accept|Decline",
                                              "Galerie Ω, Lizenz: Ablehnen|Annehmen",
                                              "Gallery Ω, License: Accept|Decline"}));
}

// The licence by keyboard: the text has the focus when the consent opens;
// Ctrl+End shows its last line, Ctrl+Home its first, Page Down and Page Up
// scroll by a page; keys type nothing into it. Once over a text of a few
// pages, once over one cut at 1 MiB, whose last line says so.
TEST_F(AboutTest, LicenceConsentReadByKeyboard)
{
    // 300 clauses followed by "The last clause.", more than a page of text.
    QString few;
    for (int line = 1; line <= 300; ++line)
        few += QStringLiteral("Clause %1: the shells stay on the beach.\n").arg(line);
    few += QStringLiteral("The last clause.");
    std::string cut;
    // Grows by 55-byte lines until it first exceeds kMaxCollectionTextBytes, so the file is longer
    // than the limit and the view is expected to end with the cut notice.
    while (cut.size() <= kMaxCollectionTextBytes)
        cut += "Every shell is returned to the sea where it was found.\n";
    const struct
    {
        const char* name;
        std::string text;
        QString lastLine;
        const char* picture; // of the end
    } cases[] = {
        {"a few pages", few.toStdString(), QStringLiteral("The last clause."), nullptr},
        {"cut at 1 MiB", cut, QStringLiteral("The text is longer than 1 MiB and was cut here."),
         "licence_consent_end"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        work.write("license.txt", c.text);
        About about(Configuration());
        ModalScript script;
        script.then(
            [&](QWidget* dialog)
            {
                QTextEdit* text = about.textEdit;
                // Waits until the window is active, so the focus check that follows reads real
                // focus.
                ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                EXPECT_EQ(QApplication::focusWidget(), text);
                QScrollBar* bar = text->verticalScrollBar();
                const QTextDocument* document = text->document();
                // The whole line (block) lies in the view.
                auto shows = [&](const QTextBlock& block)
                {
                    // The block rectangle is in document coordinates. Subtracting the scroll value
                    // moves it into the viewport. For example, a block top at 1200 with the bar at
                    // 1000 sits at 200.
                    const QRectF place =
                        document->documentLayout()->blockBoundingRect(block).translated(0, -bar->value());
                    return place.top() >= 0 && place.bottom() <= text->viewport()->height();
                };
                auto key = [&](Qt::Key which, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
                { QTest::keyClick(text, which, modifiers); };
                ASSERT_EQ(document->lastBlock().text(), c.lastLine);
                EXPECT_TRUE(shows(document->firstBlock()));
                // Both texts are longer than the view, so the last line starts out of sight.
                EXPECT_FALSE(shows(document->lastBlock()));

                key(Qt::Key_End, Qt::ControlModifier);
                EXPECT_TRUE(shows(document->lastBlock()));
                EXPECT_TRUE(text->textCursor().atEnd());
                if (c.picture)
                    dialogtest::SaveScreenshot(dialog, c.picture);
                key(Qt::Key_Home, Qt::ControlModifier);
                EXPECT_TRUE(shows(document->firstBlock()));
                EXPECT_TRUE(text->textCursor().atStart());
                key(Qt::Key_PageDown);
                key(Qt::Key_PageDown);
                const int twoPages = bar->value();
                EXPECT_GT(twoPages, 0);
                // One Page Up from two pages down lands between the top and the two-page position.
                key(Qt::Key_PageUp);
                EXPECT_GT(bar->value(), 0);
                EXPECT_LT(bar->value(), twoPages);
                // Read-only: a key types nothing.
                const int characters = text->document()->characterCount();
                key(Qt::Key_X);
                key(Qt::Key_Delete);
                EXPECT_EQ(text->document()->characterCount(), characters);
                EXPECT_TRUE(text->isReadOnly());
                // Tab reaches the buttons and comes back to the text.
                EXPECT_EQ(vxtest::TabChainProblem(dialog).toStdString(), "");
                // Return in the text accepts.
                text->setFocus();
                // Return in the read-only text is expected to accept, which is why ShowLicense
                // returns 1 below.
                key(Qt::Key_Return);
            });
        EXPECT_EQ(about.ShowLicense(), 1);
        EXPECT_EQ(script.answered(), 1);
    }
}

TEST_F(AboutTest, OnlyWebAndMailLinksLeaveTheProgram)
{
    std::vector<QUrl> opened;
    // Records each URL handed out instead of opening it. The four links below test which ones get
    // through.
    SetUrlOpener(
        [&](const QUrl& url)
        {
            opened.push_back(url);
            return true;
        });
    work.write("about.html", "<p><a href=\"file:///etc/passwd\">f</a> <a href=\"x-custom:run\">c</a> "
                             "<a href=\"https://shells.example/\">w</a> <a href=\"other.html\">r</a></p>");
    About about(Configuration());
    auto* text = about.findChild<QTextBrowser*>(QStringLiteral("editAbout"));
    ASSERT_NE(text, nullptr);
    // The browser opens no links by itself, so a click reaches the program only through
    // anchorClicked.
    EXPECT_FALSE(text->openExternalLinks());
    EXPECT_FALSE(text->openLinks());
    for (const char* link : {"file:///etc/passwd", "x-custom:run", "other.html", "https://shells.example/"})
        emit text->anchorClicked(QUrl(QString::fromUtf8(link)));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://shells.example/")));
    // mailto links pass the same check as web links.
    EXPECT_TRUE(AboutWidget::IsOpenableLink(QUrl(QStringLiteral("mailto:shells@example.org"))));
    // Removes the recorder. Its lambda refers to the local vector opened, which does not outlive
    // this test.
    SetUrlOpener(nullptr);
}

TEST_F(AboutTest, ShowModalFixesTheNaturalSize)
{
    // About text containing a translate element, shown by ShowModal.
    work.write("about.html", "<p>Shells of the <translate>Welcome</translate> sea</p>");
    work.write("license.txt", "Terms");
    About about(Configuration());
    ModalScript script;
    QSize shown;
    script.then(
        [&](QWidget* dialog)
        {
            // The dialog's size while shown modally, before it is closed.
            shown = dialog->size();
            dialogtest::SaveScreenshot(dialog, "about");
            dialog->close();
        });
    // Closing the window gives ShowModal's result 0.
    EXPECT_EQ(about.ShowModal(), 0);
    EXPECT_EQ(vxtest::TabChainProblem(&about).toStdString(), "");
    about.hide();
    // Minimum and maximum both equal the size shown, so the dialog cannot be resized afterwards.
    EXPECT_EQ(about.minimumSize(), shown);
    EXPECT_EQ(about.maximumSize(), shown);
    EXPECT_FALSE(about.isVisible());
}

TEST(AboutWidget, PanelLayoutAndImage)
{
    AboutWidget panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("AboutWidget"));
    EXPECT_FALSE(panel.autoFillBackground());
    EXPECT_EQ(panel.minimumSize(), QSize(0, 0));
    auto* text = panel.findChild<QTextBrowser*>(QStringLiteral("editAbout"));
    ASSERT_NE(text, nullptr);
    // The about text starts hidden. Any SetAboutText call shows it, even one with an empty string.
    EXPECT_TRUE(text->isHidden());
    panel.SetAboutText(QString());
    EXPECT_FALSE(text->isHidden());

    // A 4 by 2 red picture. The panel's minimum size follows the picture's size.
    QPixmap image(4, 2);
    image.fill(Qt::red);
    panel.SetImage(image);
    EXPECT_EQ(panel.minimumSize(), QSize(4, 2));
    panel.SetTextOffsetX(0);
    panel.resize(40, 20);
    // The text is hidden so that the grab shows only the picture.
    text->hide();
    const QImage painted = panel.grab().toImage();
    // Stretched over the whole panel.
    EXPECT_EQ(painted.pixelColor(39, 19), QColor(Qt::red));
    EXPECT_EQ(painted.pixelColor(0, 0), QColor(Qt::red));

    // A gallery name is text, never markup.
    panel.SetLabelText(QStringLiteral("<b>Shells</b> & co"));
    auto* name = panel.findChild<QLabel*>(QStringLiteral("labelGalleryName"));
    // Plain text format, so the tags appear as literal characters.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
}
