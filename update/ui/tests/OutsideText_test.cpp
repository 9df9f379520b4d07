// Texts of a catalogue, a product description and a server that name files
// in their markup (an image that is a FIFO, /dev/zero, a style sheet), in the
// main window's rows and status line: the window keeps running, nothing is
// read, and each text shows as written.
#include "update/ui/MainWindow.h"

#include "platform/services/Proxy.h"
#include "testing/OutsideTextProbe.h"
#include "testing/Sandbox.h"
#include "update/core/ProductListController.h"
#include "update/core/RecordKeeper.h"
#include "update/core/tests/TableDownloader.h"

#include <QLabel>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace update;

namespace
{

// Fixture shared by every case below: SetUp prepares the FIFO probe and the share folder, and
// TearDown then checks that nothing the texts name was opened or read.
class OutsideTextTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        // Stops the test when the FIFO could not be made, since the later check that it was never
        // opened would prove nothing without it.
        ASSERT_TRUE(fifo.Made());
        share = sandbox.prefix() + "/share";
        vxtest::makeDirs(share);
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(sandbox.tmp().c_str()));
    }
    void TearDown() override
    {
        CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath());
        EXPECT_FALSE(fifo.Opened()) << "the FIFO named in a text was opened";
        // 8 << 20 is 8,388,608 bytes, so reading /dev/zero or another large named file pushes the
        // count since readBefore past this bound.
        EXPECT_LT(vxtest::BytesReadSoFar() - readBefore, 8 << 20) << "a named file was read";
    }
    void Write(const std::string& name, const std::string& text)
    {
        // "wb" truncates, so each loop case replaces the catalogue and description written by the
        // one before.
        FILE* f = fopen((share + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    vxtest::FifoProbe fifo{sandbox.root() + "/picture.fifo"};
    // Initialized when the fixture is constructed, before SetUp runs, so TearDown's difference
    // covers all reading during the test.
    long long readBefore = vxtest::BytesReadSoFar();
    std::string share;
};

} // namespace

TEST_F(OutsideTextTest, RowsAndStatusShowTheTextAsWritten)
{
    for (const vxtest::OutsideText& outside : vxtest::OutsideTexts(fifo.QPath()))
    {
        SCOPED_TRACE(outside.name);
        // Escaped to sit inside a double-quoted XML attribute; once parsed it reads back as the
        // text itself, so the name, installed and latest columns are each expected to equal it.
        const std::string attribute = outside.text.toHtmlEscaped().toStdString();
        Write("products.xml", "<Catalogue Version=\"1.0.0.0\"><Product Name=\"" + attribute +
                                  "\" BaseXml=\"Board\"/></Catalogue>");
        Write("Board.xml",
              "<U><Product CurrentVersion=\"" + attribute +
                  "\" RemoteVersionFileURL=\"https://u.example\" RemoteVersionFile=\"b.xml\"/></U>");
        auto downloader = std::make_shared<updatetest::TableDownloader>();
        downloader->files["https://u.example/b.xml"] =
            "<U><Product UpdateVersion=\"" + attribute + "\" UpdateWebPage=\"https://www.example/\"/></U>";
        auto controller = std::make_shared<CProductListController>(CAtlString(share.c_str()));
        controller->SetDownloader(downloader);
        controller->LoadProducts();
        controller->ReadInstalledVersions();
        controller->FetchLatestVersions();

        // A new window, proxy and record keeper for each case, so no state from one text carries
        // into the next.
        MainWindow window;
        window.SetProductListController(controller);
        window.SetProxyHandler(std::make_shared<ProxyHandlerBase>());
        window.SetRecordKeeper(std::make_shared<CRecordKeeper>());
        window.UpdateView();
        window.OnConnectionError(outside.text);
        window.resize(654, 342);
        window.show();
        window.grab();
        EXPECT_EQ(50, vxtest::CountEventLoopTicks());

        QTableWidget* table = window.Table();
        ASSERT_EQ(1, table->rowCount());
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(outside.text, table->item(0, column)->text()) << column;
        auto* status = window.findChild<QLabel*>(QStringLiteral("statusLabel"));
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(outside.text, status->text());
        // Plain text format makes the label show any markup as characters instead of rendering it.
        EXPECT_EQ(Qt::PlainText, status->textFormat());
        // Its tooltip, shown, is the same words and loads nothing.
        EXPECT_EQ(outside.text, QTextDocumentFragment::fromHtml(status->toolTip()).toPlainText());
        // The tooltip is really shown and the event loop run, so any loading it would start
        // happens before TearDown's FIFO and byte checks.
        QToolTip::showText(status->mapToGlobal(QPoint(1, 1)), status->toolTip(), status);
        vxtest::CountEventLoopTicks();
        QToolTip::hideText();
    }
}
