// The folder chooser with scripted folder answers (cancel, a folder that
// cannot be written and is refused with a warning, a writable one), and the
// gallery chooser over galleries registered in the sandbox: its list texts,
// results 0, 1 and 2, bad collection files, and Uninstall through the
// handler.
#include "installer/core/Output.h"
#include "installer/wizard/FolderChooser.h"
#include "installer/wizard/GalleryChooser.h"
#include "installer/wizard/tests/DialogTestSupport.h"
#include "testing/ModalScript.h"
#include "testing/TabChain.h"

#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace quorvane;
using dialogtest::W;

namespace
{

// Converts through QString, so the std::string holds UTF-8.
std::string U8(const CAtlString& text)
{
    return QString(text).toStdString();
}

// Builds a modal-script step that requires the dialog to be a QMessageBox, records its text when a
// vector is given, and clicks the given button. A failed ASSERT returns from the lambda only.
vxtest::ModalScript::Step Press(QMessageBox::StandardButton button, std::vector<QString>* texts = nullptr)
{
    return [button, texts](QWidget* dialog)
    {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        if (texts)
            texts->push_back(box->text());
        box->button(button)->click();
    };
}

} // namespace

TEST(FolderChooser, AsksAgainUntilAWritableFolderOrCancel)
{
    vxtest::Sandbox sandbox;
    const std::string writable = sandbox.root() + "/gallery";
    const std::string plainFile = sandbox.root() + "/file";
    ASSERT_TRUE(vxtest::makeDirs(writable));
    FILE* f = fopen(plainFile.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // A path below a regular file cannot be created, so the write check fails even with root
    // rights.
    const std::string unwritable = plainFile + "/below"; // not writable, even as root

    // Each case lists the picker's answers in order, the expected Browse result, the final path
    // and how many warnings appear. An empty answer cancels. For example, unwritable, unwritable,
    // writable gives two warnings, each dismissed with Ok, and then accepts the writable folder.
    struct
    {
        std::vector<std::string> answers;
        bool result;
        std::string path;
        int warnings;
    } cases[] = {
        {{""}, false, "", 0},
        {{unwritable, ""}, false, "", 1},
        {{unwritable, unwritable, writable}, true, writable, 2},
        {{writable}, true, writable, 0},
    };
    for (const auto& c : cases)
    {
        FolderChooser chooser;
        chooser.SetPath(W(sandbox.root()));
        std::vector<std::string> starts;
        size_t next = 0;
        chooser.SetFolderPicker(
            [&](QWidget*, const QString& caption, const QString& start)
            {
                EXPECT_EQ(caption, QStringLiteral("Pick"));
                starts.push_back(start.toStdString());
                // Once the scripted answers run out, the picker returns an empty string, which
                // cancels.
                return QString::fromStdString(next < c.answers.size() ? c.answers[next++] : std::string());
            });
        std::vector<QString> warnings;
        vxtest::ModalScript script;
        for (int i = 0; i < c.warnings; ++i)
            script.then(Press(QMessageBox::Ok, &warnings));
        EXPECT_EQ(chooser.Browse(QStringLiteral("Pick"), nullptr), c.result);
        EXPECT_EQ(U8(chooser.GetPath()), c.path);
        EXPECT_EQ(int(warnings.size()), c.warnings);
        // Any message box beyond the scripted ones is counted as unexpected.
        EXPECT_EQ(script.unexpected(), 0);
        for (const QString& w : warnings)
            EXPECT_EQ(w, QStringLiteral("You must have write permissions for this directory."));
        // Each new dialog starts where the last answer was.
        ASSERT_FALSE(starts.empty());
        // The first dialog opens at the path set before Browse. Each later dialog opens at the
        // previous answer.
        EXPECT_EQ(starts[0], sandbox.root());
        for (size_t i = 1; i < starts.size(); ++i)
            EXPECT_EQ(starts[i], c.answers[i - 1]);
    }
}

namespace
{

// Fixture that registers four galleries in the sandbox. One is then made unreadable, and message
// boxes are captured instead of shown.
class GalleryChooserTest : public vxtest::SandboxTest
{
protected:
    // A gallery stored and registered under the id; no title when empty.
    void Register(const std::string& id, const std::string& title)
    {
        CConfiguration made;
        made.SetGalleryName(W("Gallery " + id));
        made.SetIdentifier(W("http://" + id));
        // Clearing the default titles lets the test choose exactly which language gets a title.
        made.MetaData->Titles.clear();
        if (title.empty())
            made.MetaData->Titles[L"de"] = L"Strand"; // no English title
        else
            made.MetaData->Titles[L"en"] = W(title);
        const std::string folder = sandbox.root() + "/made/" + id;
        ASSERT_TRUE(vxtest::makeDirs(folder));
        // The gallery goes through the same steps in order: save to a folder, load it back, store
        // its files, prepare the registry entry, register.
        ASSERT_TRUE(made.Save(CVeltraDirectoryPath(W(folder))));
        CConfiguration loaded;
        ASSERT_TRUE(loaded.Load(CVeltraDirectoryPath(W(folder))));
        ASSERT_TRUE(loaded.StoreFiles());
        loaded.ApplicationPath = L"/opt/Quorvane";
        loaded.GalleryFolder = CVeltraDirectoryPath(W(sandbox.root() + "/galleries/" + id));
        ASSERT_TRUE(loaded.PrepareRegistryEntry());
        ASSERT_TRUE(loaded.Register());
        // Records the stored folder so a test can damage files in it later.
        stored[id] = U8(loaded.StoredFolder.GetString());
    }
    // Collects the list rows in display order. The list is looked up by object name on each
    // access.
    std::vector<std::string> Texts(const GalleryChooser& chooser) const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < dialogtest::Child<QListWidget>(&chooser, "listWidget")->count(); ++i)
            texts.push_back(
                dialogtest::Child<QListWidget>(&chooser, "listWidget")->item(i)->text().toStdString());
        return texts;
    }
    // Returns the first row whose text matches exactly, or null when none does.
    QListWidgetItem* Item(GalleryChooser& chooser, const std::string& text)
    {
        for (int i = 0; i < dialogtest::Child<QListWidget>(&chooser, "listWidget")->count(); ++i)
            if (dialogtest::Child<QListWidget>(&chooser, "listWidget")->item(i)->text().toStdString() == text)
                return dialogtest::Child<QListWidget>(&chooser, "listWidget")->item(i);
        return nullptr;
    }
    void SetUp() override
    {
        Register("alpha", "Alpha Shells");
        Register("beta", "");
        Register("gamma", "Gamma Rocks");
        // Removing gamma's metadata file makes that gallery unreadable, so the chooser must leave
        // it out.
        ASSERT_EQ(unlink((stored["gamma"] + "/metadata.xml").c_str()), 0);
        Register("delta", "Delta Sands");
        configuration = std::make_shared<CConfiguration>();
        Output::InitializeStringTable();
        // The hook collects each message text so tests can check it without a modal dialog.
        Output::SetMessageBoxHook([this](const QString&, const QString& text) { messages.push_back(text); });
    }
    // Removes the hook so that no later message writes into this destroyed fixture.
    void TearDown() override { Output::SetMessageBoxHook(nullptr); }

    std::map<std::string, std::string> stored;
    std::shared_ptr<CConfiguration> configuration;
    std::vector<QString> messages;
};

} // namespace

TEST_F(GalleryChooserTest, ListsTheReadableGalleries)
{
    GalleryChooser chooser(configuration);
    std::vector<std::string> texts = Texts(chooser);
    std::sort(texts.begin(), texts.end());
    // Sorted, since row order is not under test. Gamma is missing, and beta, which has only a
    // German title, shows an empty title before its id.
    EXPECT_EQ(texts, (std::vector<std::string>{" (beta)", "Alpha Shells (alpha)", "Delta Sands (delta)"}));
    // The first row is current and chosen: Return opens it at once.
    auto* list = chooser.findChild<QListWidget*>("listWidget");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(list->item(0)->isSelected());
    EXPECT_TRUE(chooser.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
    EXPECT_TRUE(chooser.findChild<QPushButton*>("uninstallButton")->isEnabled());
    chooser.show();
    // The arrows move the choice with the current row.
    list->setFocus();
    // Down moves the selection with the current row, from row 0 to row 1.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->selectedItems(), QList<QListWidgetItem*>{list->item(1)});
    dialogtest::SaveScreenshot(&chooser, "gallery_chooser_listed");
    // Tab leaves the list for the buttons and comes back.
    EXPECT_EQ(vxtest::TabChainProblem(&chooser).toStdString(), "");
}

// No registered gallery: nothing chosen, OK and Uninstall disabled; one
// gallery: Return in the list opens it.
TEST(GalleryChooser, ReturnOpensTheOnlyGallery)
{
    vxtest::Sandbox sandbox;
    auto configuration = std::make_shared<CConfiguration>();
    {
        // With nothing registered yet, the chooser is built in its own scope so it does not see
        // the gallery registered below.
        GalleryChooser empty(configuration);
        EXPECT_FALSE(
            empty.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->isEnabled());
        EXPECT_FALSE(empty.findChild<QPushButton*>("uninstallButton")->isEnabled());
    }
    CConfiguration made;
    made.SetGalleryName(L"Only");
    made.SetIdentifier(L"http://only");
    made.MetaData->Titles[L"en"] = L"Only Gallery";
    const std::string folder = sandbox.root() + "/made";
    ASSERT_TRUE(vxtest::makeDirs(folder));
    ASSERT_TRUE(made.Save(CVeltraDirectoryPath(W(folder))));
    CConfiguration loaded;
    ASSERT_TRUE(loaded.Load(CVeltraDirectoryPath(W(folder))));
    ASSERT_TRUE(loaded.StoreFiles());
    loaded.GalleryFolder = CVeltraDirectoryPath(W(sandbox.root() + "/galleries/only"));
    ASSERT_TRUE(loaded.PrepareRegistryEntry());
    ASSERT_TRUE(loaded.Register());

    GalleryChooser chooser(configuration);
    chooser.show();
    auto* list = chooser.findChild<QListWidget*>("listWidget");
    ASSERT_NE(list, nullptr);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    // Return activates the only row: the dialog closes with result 1 and loads the gallery into
    // the shared configuration.
    EXPECT_EQ(chooser.result(), 1);
    EXPECT_FALSE(chooser.isVisible());
    EXPECT_EQ(U8(configuration->Gallery->GUID), "only");
}

TEST_F(GalleryChooserTest, ResultsOfEachWayOut)
{
    {
        GalleryChooser chooser(configuration);
        chooser.show();
        // Cancel closes the dialog with result 0.
        dialogtest::Child<QDialogButtonBox>(&chooser, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
        EXPECT_EQ(chooser.result(), 0);
        EXPECT_FALSE(chooser.isVisible());
    }
    // The entry after the skipped one still loads its own gallery, by OK
    // and by activation.
    for (bool activate : {false, true})
    {
        GalleryChooser chooser(configuration);
        chooser.show();
        // Delta was registered after the unreadable gamma. Its row must still map to its own
        // gallery, not to a neighbour's.
        QListWidgetItem* delta = Item(chooser, "Delta Sands (delta)");
        ASSERT_NE(delta, nullptr);
        dialogtest::Child<QListWidget>(&chooser, "listWidget")->setCurrentItem(delta);
        // Sends the activation signal directly instead of a key press, then expects the same
        // result as the OK button.
        if (activate)
            emit dialogtest::Child<QListWidget>(&chooser, "listWidget")->itemActivated(delta);
        else
            dialogtest::Child<QDialogButtonBox>(&chooser, "buttonBox")->button(QDialogButtonBox::Ok)->click();
        EXPECT_EQ(chooser.result(), 1) << activate;
        EXPECT_TRUE(configuration->IsValid);
        EXPECT_EQ(U8(configuration->Gallery->GUID), "delta");
    }
    // A collection file: a good one gives 2; a cancelled pick or a bad file
    // keeps the chooser open.
    CConfiguration saved;
    saved.SetGalleryName(L"Picked");
    saved.SetIdentifier(L"http://picked");
    ASSERT_TRUE(vxtest::makeDirs(sandbox.root() + "/saved"));
    ASSERT_TRUE(saved.SaveAsCollection(CVeltraDirectoryPath(W(sandbox.root() + "/saved"))));
    const std::string good = sandbox.root() + "/saved/Picked.gallerycollection";
    const std::string upper = sandbox.root() + "/saved/Picked.GALLERYCOLLECTION";
    // A hard link gives the same file under an upper-case extension. The chooser is expected to
    // refuse it with a message.
    ASSERT_EQ(link(good.c_str(), upper.c_str()), 0);
    GalleryChooser chooser(configuration);
    chooser.show();
    // Picks in order: cancel, the upper-case name, the good file.
    std::vector<std::string> picks = {"", upper, good};
    QString filter;
    chooser.SetFilePicker(
        [&](QWidget*, const QString&, const QString& shownFilter)
        {
            filter = shownFilter;
            const std::string next = picks.front();
            picks.erase(picks.begin());
            return QString::fromStdString(next);
        });
    // A cancelled pick keeps the dialog open and shows no message.
    dialogtest::Child<QPushButton>(&chooser, "openButton")->click();
    EXPECT_TRUE(chooser.isVisible());
    EXPECT_TRUE(messages.empty());
    // The upper-case file is refused with one message, and the dialog stays open.
    dialogtest::Child<QPushButton>(&chooser, "openButton")->click();
    EXPECT_TRUE(chooser.isVisible());
    ASSERT_EQ(messages.size(), 1u);
    // The message, then the file and the reason.
    EXPECT_EQ(messages[0].toStdString(),
              "Could not load the configuration.\n" + upper + ": not a configuration collection");
    // The good collection closes the dialog with result 2 and loads its gallery.
    dialogtest::Child<QPushButton>(&chooser, "openButton")->click();
    EXPECT_EQ(chooser.result(), 2);
    EXPECT_EQ(U8(configuration->Gallery->Name), "Picked");
    EXPECT_EQ(filter, QStringLiteral("Gallery Collections (*.gallerycollection)"));
}

TEST_F(GalleryChooserTest, UninstallGoesThroughTheHandler)
{
    GalleryChooser chooser(configuration);
    chooser.show();
    std::vector<std::string> removed;
    // The handler gets a configuration separate from the chooser's, with boxes true and the
    // chooser as parent. It returns whether unregistering worked.
    chooser.m_uninstallHandler = [&](std::shared_ptr<CConfiguration> c, bool boxes, QWidget* parent)
    {
        EXPECT_TRUE(boxes);
        EXPECT_EQ(parent, &chooser);
        EXPECT_NE(c, configuration);
        removed.push_back(U8(c->Gallery->GUID));
        return c->Unregister();
    };
    vxtest::ModalScript script;
    std::vector<QString> questions;
    std::vector<QString> confirmations;
    script.then(Press(QMessageBox::No, &questions));
    script.then(Press(QMessageBox::Yes, &questions));
    // Three scripted answers: No to the first question, Yes to the second, Ok to the confirmation.
    script.then(Press(QMessageBox::Ok, &confirmations));
    dialogtest::Child<QListWidget>(&chooser, "listWidget")
        ->setCurrentItem(Item(chooser, "Alpha Shells (alpha)"));
    // Answering No leaves the handler uncalled.
    dialogtest::Child<QPushButton>(&chooser, "uninstallButton")->click(); // No: nothing
    EXPECT_TRUE(removed.empty());
    dialogtest::Child<QPushButton>(&chooser, "uninstallButton")->click(); // Yes
    EXPECT_EQ(removed, std::vector<std::string>{"alpha"});
    // The question and the confirmation name the gallery.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].toStdString(),
              "The selected Gallery will be completely removed from the system. Do you want to continue?"
              "\n\nAlpha Shells (alpha)");
    ASSERT_EQ(confirmations.size(), 1u);
    EXPECT_EQ(confirmations[0].toStdString(), "Uninstall complete.\n\nAlpha Shells (alpha)");
    // After removal the alpha row is gone, leaving beta and delta.
    EXPECT_EQ(Item(chooser, "Alpha Shells (alpha)"), nullptr);
    EXPECT_EQ(dialogtest::Child<QListWidget>(&chooser, "listWidget")->count(), 2);
    EXPECT_TRUE(chooser.isVisible());

    // Without a handler: loaded, nothing done, the list as it was.
    chooser.m_uninstallHandler = nullptr;
    // Without a handler the question is still asked. Yes then removes nothing and shows no
    // message.
    script.then(Press(QMessageBox::Yes));
    dialogtest::Child<QListWidget>(&chooser, "listWidget")
        ->setCurrentItem(Item(chooser, "Delta Sands (delta)"));
    dialogtest::Child<QPushButton>(&chooser, "uninstallButton")->click();
    EXPECT_EQ(dialogtest::Child<QListWidget>(&chooser, "listWidget")->count(), 2);
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_TRUE(messages.empty());
}
