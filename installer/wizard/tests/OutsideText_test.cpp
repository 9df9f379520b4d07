// Texts of a collection that name files in their markup (an image that is a
// FIFO, /dev/zero, a style sheet) in every place the wizard shows them: the
// licence, the about text, a category title in both trees and in the progress
// dialog, and a gallery chooser entry. The window keeps running, nothing is
// read, and plain places show the text as written.
#include "drawing/OutsideMarkup.h"
#include "installer/core/ApplicationFactory.h"
#include "installer/core/Configuration.h"
#include "installer/core/InstallationController.h"
#include "installer/core/Output.h"
#include "installer/wizard/About.h"
#include "installer/wizard/AboutWidget.h"
#include "installer/wizard/ContentChooserControllers.h"
#include "installer/wizard/GalleryChooser.h"
#include "installer/wizard/ProgressDlg.h"
#include "installer/wizard/ReadProgressDlg.h"
#include "installer/wizard/tests/ContentFixture.h"
#include "testing/OutsideMarkup.h"
#include "testing/OutsideTextProbe.h"
#include "testing/Sandbox.h"
#include "testing/SecondUser.h"

#include <QFile>
#include <QListWidget>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane;

namespace
{

CAtlString W(const QString& text)
{
    return CAtlString(text.toUtf8().constData());
}

struct NoTotals : ITotalObserver
{
    void OnTotalsChanged() override {}
};

class OutsideTextTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override { ASSERT_TRUE(fifo.Made()); }
    void TearDown() override
    {
        EXPECT_FALSE(fifo.Opened()) << "the FIFO named in a text was opened";
        EXPECT_LT(vxtest::BytesReadSoFar() - readBefore, 8 << 20) << "a named file was read";
    }

    // Shows the window, paints it and runs the event loop: every zero-time
    // tick arrives.
    static void ShowAndTick(QWidget& window)
    {
        window.show();
        window.grab();
        EXPECT_EQ(50, vxtest::CountEventLoopTicks());
        window.hide();
    }

    std::vector<vxtest::OutsideText> Texts() const { return vxtest::OutsideTexts(fifo.QPath()); }

    std::string Folder(const char* name) const
    {
        const std::string folder = sandbox.root() + "/" + name;
        EXPECT_TRUE(vxtest::makeDirs(folder));
        return folder;
    }

    // A collection in the folder whose licence, about and splash texts are
    // license.html, about.html and splash.html there.
    static std::shared_ptr<CConfiguration> TextConfiguration(const std::string& folder)
    {
        auto configuration = std::make_shared<CConfiguration>();
        configuration->SourceFolder = CVeltraDirectoryPath(CAtlString(folder.c_str()));
        configuration->Organization->License = L"license.html";
        configuration->Application->About = L"about.html";
        configuration->Application->SplashScreen = L"splash.html";
        configuration->Application->ShowText = true;
        return configuration;
    }

    static void Write(const std::string& path, const QString& text)
    {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    vxtest::FifoProbe fifo{sandbox.root() + "/picture.fifo"};
    long long readBefore = vxtest::BytesReadSoFar();
};

} // namespace

TEST_F(OutsideTextTest, LicenceAndAboutText)
{
    const std::string folder = Folder("collection");
    for (const vxtest::OutsideText& outside : Texts())
    {
        SCOPED_TRACE(outside.name);
        Write(folder + "/license.html", outside.text);
        Write(folder + "/about.html", outside.text);
        About about(TextConfiguration(folder), nullptr);
        ASSERT_TRUE(about.HasLicense());
        about.tabWidget->setCurrentWidget(about.licenseTab);
        ShowAndTick(about);
        about.tabWidget->setCurrentWidget(about.aboutTab);
        ShowAndTick(about);
        EXPECT_TRUE(about.textEdit->toPlainText().contains(QStringLiteral("end")));
        auto* aboutView = about.findChild<QTextBrowser*>(QStringLiteral("editAbout"));
        ASSERT_NE(aboutView, nullptr);
        EXPECT_TRUE(aboutView->toPlainText().contains(QStringLiteral("end")));
    }
}

// Markup nested past the safe document's bounds (tables 16 to 40 deep,
// elements left open by the thousand) shows as its plain text in the licence
// window and in the reading dialog, and both windows answer at once; markup
// within the bounds stays rich. A text past 1 MiB is read up to there and
// ends with the line that says it was cut (its bold end is never read); one
// whose plain text is past the bounds of plain text shown ends with the cut
// line.
class NestedMarkupTest : public OutsideTextTest
{
protected:
    void TearDown() override { EXPECT_FALSE(fifo.Opened()); }
};

TEST_F(NestedMarkupTest, InTheLicenceAndTheReadingDialog)
{
    const std::string folder = Folder("nested");
    for (const vxtest::OutsideMarkup& outside : vxtest::OutsideMarkups())
    {
        // The rows near the child's budget reach the licence view with both
        // answers handed in (SafeTextView_test).
        if (!vxtest::ChildDecidesAlone(outside))
            continue;
        SCOPED_TRACE(outside.name);
        Write(folder + "/license.html", outside.text);
        // The reading dialog's text is XHTML with one root element.
        Write(folder + "/splash.html", QStringLiteral("<div>") + outside.text + QStringLiteral("</div>"));
        const auto configuration = TextConfiguration(folder);

        About about(configuration, nullptr);
        ASSERT_TRUE(about.HasLicense());
        about.tabWidget->setCurrentWidget(about.licenseTab);
        ShowAndTick(about);
        const bool cut = outside.text.toUtf8().size() > (1 << 20);
        const auto expectShown = [&](const QTextDocument& document)
        {
            // The reader's line, or the cut line where its plain text was
            // cut once more.
            if (cut)
                EXPECT_TRUE(document.toPlainText().endsWith(QStringLiteral("was cut here.")) ||
                            (outside.cut && document.toPlainText().endsWith(
                                                QStringView(VDOutsideMarkup::PlainTextCutLine))));
            else
            {
                EXPECT_EQ(vxtest::ShownRichByTheChild(outside), vxtest::ShowsBold(document));
                EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("bold end")));
            }
        };
        expectShown(*about.textEdit->document());

        ReadProgressDlg reading(configuration);
        ShowAndTick(reading);
        auto* view = reading.findChild<QTextBrowser*>(QStringLiteral("editAbout"));
        ASSERT_NE(view, nullptr);
        expectShown(*view->document());
    }
}

TEST_F(OutsideTextTest, CategoryTitleInBothTreesAndTheProgressDialog)
{
    for (const vxtest::OutsideText& outside : Texts())
    {
        SCOPED_TRACE(outside.name);
        contenttest::CategorySpec spec;
        spec.title = outside.text.toHtmlEscaped().toStdString();
        spec.installed = true;
        spec.update = true;
        contenttest::Categories list({spec});
        ASSERT_TRUE(list.ok());
        QTreeWidget categoryTree;
        QTreeWidget updateTree;
        categoryTree.setColumnCount(2);
        NoTotals totals;
        CCategoriesCheckboxController categories(&totals);
        CUpdatesCheckboxController updates;
        const ContentTreeRoots roots = BuildContentTrees(categoryTree, updateTree, categories, updates, 1,
                                                         [&list](unsigned i) { return list[i]; });
        roots.categories->setExpanded(true);
        roots.updates->setExpanded(true);
        for (QTreeWidget* tree : {&categoryTree, &updateTree})
        {
            ShowAndTick(*tree);
            EXPECT_EQ(1, tree->findItems(outside.text, Qt::MatchExactly | Qt::MatchRecursive).size());
        }

        ProgressDlg dialog(std::make_shared<CInstallationController>());
        dialog.ProgressSlot(eGIPInstalling, W(outside.text), L"item.zip", 0, 10);
        ShowAndTick(dialog);
        EXPECT_EQ(outside.text, dialog.labelCurrentItem->text());
        EXPECT_EQ(Qt::PlainText, dialog.labelCurrentItem->textFormat());
    }
}

TEST_F(OutsideTextTest, GalleryChooserEntry)
{
    Output::InitializeStringTable();
    int id = 0;
    for (const vxtest::OutsideText& outside : Texts())
    {
        SCOPED_TRACE(outside.name);
        const std::string name = "g" + std::to_string(id++);
        CConfiguration made;
        made.SetGalleryName(CAtlString(name.c_str()));
        made.SetIdentifier(CAtlString(("http://" + name).c_str()));
        made.MetaData->Titles.clear();
        made.MetaData->Titles[L"en"] = W(outside.text);
        const std::string folder = Folder(("made-" + name).c_str());
        ASSERT_TRUE(made.Save(CVeltraDirectoryPath(CAtlString(folder.c_str()))));
        CConfiguration loaded;
        ASSERT_TRUE(loaded.Load(CVeltraDirectoryPath(CAtlString(folder.c_str()))));
        ASSERT_TRUE(loaded.StoreFiles());
        loaded.ApplicationPath = L"/opt/Quorvane";
        loaded.GalleryFolder =
            CVeltraDirectoryPath(CAtlString((sandbox.root() + "/galleries/" + name).c_str()));
        ASSERT_TRUE(loaded.PrepareRegistryEntry());
        ASSERT_TRUE(loaded.Register());

        GalleryChooser chooser(std::make_shared<CConfiguration>());
        ShowAndTick(chooser);
        const QString entry = outside.text + QStringLiteral(" (%1)").arg(QString::fromStdString(name));
        EXPECT_EQ(1, chooser.listWidget->findItems(entry, Qt::MatchExactly).size());
    }
}

// The collection's licence, about text, splash text, logo and style sheet
// are FIFOs in a folder another user owns: the windows come up and run (as
// root too), none of the FIFOs is opened for reading, and standard error
// names each file that could not be read.
TEST_F(OutsideTextTest, FifosInAUsersCollectionFolder)
{
    const std::string folder = Folder("users");
    const char* const names[] = {"license.html", "about.html", "splash.html", "logo.png", "style.qss"};
    std::vector<std::unique_ptr<vxtest::FifoProbe>> fifos;
    for (const char* name : names)
    {
        fifos.push_back(std::make_unique<vxtest::FifoProbe>(folder + "/" + name));
        ASSERT_TRUE(fifos.back()->Made());
    }
    if (geteuid() == 0)
    {
        ASSERT_TRUE(vxtest::GiveToSecondUser(folder));
        for (const char* name : names)
            ASSERT_TRUE(vxtest::GiveToSecondUser(folder + "/" + name));
    }
    auto configuration = std::make_shared<CConfiguration>();
    configuration->SourceFolder = CVeltraDirectoryPath(CAtlString(folder.c_str()));
    configuration->Organization->License = L"license.html";
    configuration->Organization->Logo = L"logo.png";
    configuration->Application->About = L"about.html";
    configuration->Application->SplashScreen = L"splash.html";
    configuration->Application->StyleSheet = L"style.qss";
    configuration->Application->ShowText = true;

    testing::internal::CaptureStderr();
    {
        CApplicationFactory factory;
        factory.OnConfigurationLoaded(configuration.get());
        EXPECT_EQ(factory.GetStyleSheet(), CApplicationFactory::DEFAULT_STYLE_SHEET);
        About about(configuration, nullptr);
        EXPECT_FALSE(about.HasLicense());
        ShowAndTick(about);
        ReadProgressDlg reading(configuration);
        ShowAndTick(reading);
    }
    const std::string said = testing::internal::GetCapturedStderr();
    for (size_t i = 0; i < fifos.size(); ++i)
    {
        EXPECT_NE(said.find(folder + "/" + names[i] + ": it is not a regular file"), std::string::npos)
            << names[i] << " in: " << said;
        EXPECT_FALSE(fifos[i]->Opened()) << names[i];
    }
}

// A 5 MB licence: the window shows its first MiB and a line saying that it
// was cut, at once.
TEST_F(OutsideTextTest, LongLicenceIsCutAtOneMebibyte)
{
    const std::string folder = Folder("long");
    std::string text;
    for (int i = 0; text.size() < 5 * 1000 * 1000; ++i)
        text += "Licence line " + std::to_string(i) + " \xC3\xBC\n"; // ü: two bytes
    {
        FILE* f = fopen((folder + "/license.txt").c_str(), "w");
        ASSERT_TRUE(f);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    auto configuration = std::make_shared<CConfiguration>();
    configuration->SourceFolder = CVeltraDirectoryPath(CAtlString(folder.c_str()));
    configuration->Organization->License = L"license.txt";
    About about(configuration, nullptr);
    ASSERT_TRUE(about.HasLicense());
    about.tabWidget->setCurrentWidget(about.licenseTab);
    ShowAndTick(about);
    const QString shown = about.textEdit->toPlainText();
    const QString first = QString::fromUtf8(text.substr(0, 200000).c_str());
    EXPECT_TRUE(shown.startsWith(first.left(100000)));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("The text is longer than 1 MiB and was cut here.")))
        << shown.right(80).toStdString();
    const QByteArray bytes = shown.toUtf8();
    EXPECT_LE(bytes.size(), (1 << 20) + 100);
    EXPECT_GE(bytes.size(), (1 << 20) - 100);
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
}
