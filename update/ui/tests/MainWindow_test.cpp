// The main window headless over a fixture catalogue: rows, buttons, the
// record's settings, Retry and a row action; each state saved as a PNG
// under build/screenshots/ for a person to look at.
#include "update/ui/MainWindow.h"
#include "update/ui/ElidedLabel.h"

#include "platform/services/Proxy.h"
#include "platform/services/UrlOpener.h"
#include "testing/MessageBoxResponder.h"
#include "testing/Sandbox.h"
#include "testing/TabChain.h"
#include "update/core/ProductListController.h"
#include "update/core/RecordKeeper.h"
#include "update/core/tests/TableDownloader.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace update;

namespace
{

class MainWindowTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        share = sandbox.prefix() + "/share";
        vxtest::makeDirs(share);
        CVeltraDirectoryPath::SetTempDirectory(CAtlString(sandbox.tmp().c_str()));
        Write("products.xml",
              "<Catalogue Version=\"1.0.0.0\">"
              "<Product Name=\"Board Software\" BaseXml=\"Board\" DefaultUrl=\"https://www.example/b\"/>"
              "<Product Name=\"Recorder\" BaseXml=\"Recorder\"/>"
              "<Product Name=\"Nothing installed\" BaseXml=\"None\"/></Catalogue>");
        Write("Board.xml", Local("10.0.0.0", "board.xml"));
        Write("Board9.xml", Local("9.5.0.0", "board.xml"));
        Write("Recorder.xml", Local("2.0.0.0", "recorder.xml"));
        downloader = std::make_shared<updatetest::TableDownloader>();
        downloader->files["https://u.example/board.xml"] =
            "<U><Product UpdateVersion=\"10.1.0.0\" UpdateWebPage=\"https://www.example/board-10.1\"/></U>";
        controller = std::make_shared<CProductListController>(CAtlString(share.c_str()));
        controller->SetDownloader(downloader);
        controller->LoadProducts();
        controller->ReadInstalledVersions();
        controller->FetchLatestVersions();
        proxy = std::make_shared<ProxyHandlerBase>();
        record = std::make_shared<CRecordKeeper>();
        record->m_interval = 75;
        record->m_lastChecked = 2461000;
        record->m_newLastChecked = 2461000;
    }
    void TearDown() override
    {
        SetUrlOpener(nullptr);
        CVeltraDirectoryPath::SetTempDirectory(CVeltraDirectoryPath());
    }
    void Write(const std::string& name, const std::string& text)
    {
        FILE* f = fopen((share + "/" + name).c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    static std::string Local(const char* version, const char* remote)
    {
        return std::string("<U><Product CurrentVersion=\"") + version +
               "\" RemoteVersionFileURL=\"https://u.example\" RemoteVersionFile=\"" + remote + "\"/></U>";
    }
    std::unique_ptr<MainWindow> Window()
    {
        auto window = std::make_unique<MainWindow>();
        window->SetProductListController(controller);
        window->SetProxyHandler(proxy);
        window->SetRecordKeeper(record);
        window->SetToday([]() { return 2461030; });
        window->UpdateView();
        return window;
    }
    static void Save(QWidget* widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("VX_BINARY_DIR") + QStringLiteral("/screenshots");
        QDir().mkpath(folder);
        widget->resize(654, 342);
        widget->show();
        EXPECT_TRUE(widget->grab().save(folder + QLatin1Char('/') + name));
    }
    // Rows as "name|installed|latest|button text|enabled|visible".
    static std::vector<std::string> Rows(const MainWindow& window)
    {
        std::vector<std::string> rows;
        QTableWidget* table = window.findChild<QTableWidget*>(QStringLiteral("tableWidget"));
        for (int row = 0; row < table->rowCount(); ++row)
        {
            QPushButton* button = window.RowButton(row);
            rows.push_back((table->item(row, 0)->text() + "|" + table->item(row, 1)->text() + "|" +
                            table->item(row, 2)->text() + "|" + button->text() + "|" +
                            (button->isEnabled() ? "on" : "off") + "|" +
                            (button->isHidden() ? "hidden" : "shown"))
                               .toStdString());
        }
        return rows;
    }

    std::string share;
    std::shared_ptr<updatetest::TableDownloader> downloader;
    std::shared_ptr<CProductListController> controller;
    std::shared_ptr<ProxyHandlerBase> proxy;
    std::shared_ptr<CRecordKeeper> record;
};

} // namespace

TEST_F(MainWindowTest, RowsSettingsAndScreenshot)
{
    auto window = Window();
    std::vector<std::string> rows = Rows(*window);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Board Software|10.0.0.0|10.1.0.0|Update|on|shown",
                        "Board Software|9.5.0.0|N/A|Current|off|hidden",
                        "Recorder|2.0.0.0|N/A|Current|off|hidden",
                    }));
    // The recorder's description is not served: the check says so.
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(),
              QStringLiteral("The check failed: the latest version of Recorder could not be read"));
    // The interval is shown within 0-60 and written back; the date shown is
    // the loaded day.
    EXPECT_EQ(window->findChild<QSpinBox*>(QStringLiteral("spinBox"))->value(), 60);
    EXPECT_EQ(record->m_interval, 60);
    EXPECT_FALSE(window->findChild<QLabel*>(QStringLiteral("labelDate"))->text().isEmpty());
    window->findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(false);
    EXPECT_FALSE(record->m_checkUpdates);
    EXPECT_TRUE(window->findChild<QSpinBox*>(QStringLiteral("spinBox"))->isEnabled());
    Save(window.get(), QStringLiteral("update_main_window.png"));
}

TEST_F(MainWindowTest, RowButtonRunsTheProductsActionAndRetryRefills)
{
    auto window = Window();
    std::vector<QUrl> opened;
    SetUrlOpener(
        [&](const QUrl& url)
        {
            opened.push_back(url);
            return true;
        });
    QTableWidget* table = window->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    for (int row = 0; row < table->rowCount(); ++row)
        if (window->RowButton(row)->isEnabled())
            window->RowButton(row)->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), "https://www.example/board-10.1");

    // Retry offline: the table is rebuilt with "N/A" and no buttons, the
    // check says it failed, the date to be saved stays, Retry is enabled
    // again.
    downloader->files.clear();
    window->findChild<QPushButton*>(QStringLiteral("retryButton"))->click();
    EXPECT_EQ(record->m_newLastChecked, 2461000);
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("retryButton"))->isEnabled());
    for (const std::string& row : Rows(*window))
    {
        EXPECT_NE(row.find("|N/A|"), std::string::npos) << row;
        EXPECT_NE(row.find("|hidden"), std::string::npos) << row;
    }
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(),
              QStringLiteral("The check failed: the latest version of Board Software could not be read"));

    // A successful retry stamps today for saving; the date shown stays.
    downloader->files["https://u.example/board.xml"] = "<U><Product UpdateVersion=\"10.0.0.0\"/></U>";
    const QString shown = window->findChild<QLabel*>(QStringLiteral("labelDate"))->text();
    window->findChild<QPushButton*>(QStringLiteral("retryButton"))->click();
    EXPECT_EQ(record->m_newLastChecked, 2461030);
    EXPECT_EQ(record->m_lastChecked, 2461000);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("labelDate"))->text(), shown);
}

TEST_F(MainWindowTest, EmptyCatalogueAndClose)
{
    controller = std::make_shared<CProductListController>(CAtlString((sandbox.root() + "/none").c_str()));
    controller->LoadProducts();
    record->m_lastChecked = 0;
    auto window = Window();
    EXPECT_EQ(window->findChild<QTableWidget*>(QStringLiteral("tableWidget"))->rowCount(), 0);
    EXPECT_EQ(
        window->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(),
        QStringLiteral("No products found in %1").arg(QString::fromStdString(sandbox.root() + "/none")));
    EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("labelDate"))->text().isEmpty());
    window->show();
    window->close();
    EXPECT_EQ(window->result(), QDialog::Rejected);
}

// With the built German translation installed, the window's own texts (the
// table header and the row buttons, under the window's class) and the
// form's texts (under the form's name) are German.
TEST_F(MainWindowTest, GermanTranslationCoversCodeAndFormTexts)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(UPDATE_QM))) << UPDATE_QM;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    // The check again, so that its reason is given in German too.
    controller->LoadProducts();
    controller->ReadInstalledVersions();
    controller->FetchLatestVersions();
    auto window = Window();
    QTableWidget* table = window->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), QStringLiteral("Produkt"));
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Installierte Version"));
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Neueste Version"));
    std::vector<std::string> rows = Rows(*window);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "Board Software|10.0.0.0|10.1.0.0|Aktualisieren|on|shown",
                        "Board Software|9.5.0.0|k. A.|Aktuell|off|hidden",
                        "Recorder|2.0.0.0|k. A.|Aktuell|off|hidden",
                    }));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("statusLabel"))->text(),
              QStringLiteral("Die Prüfung ist fehlgeschlagen: die neueste Version von Recorder konnte nicht "
                             "gelesen werden"));
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("retryButton"))->text(),
              QStringLiteral("Erneut versuchen"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Veltra Produktaktualisierung"));
    // No German header or date is cut.
    for (int column = 1; column < 3; ++column)
        EXPECT_GT(table->horizontalHeader()->sectionSize(column),
                  table->horizontalHeader()->fontMetrics().horizontalAdvance(
                      table->horizontalHeaderItem(column)->text()))
            << column;
    auto* date = window->findChild<QLabel*>(QStringLiteral("labelDate"));
    Save(window.get(), QStringLiteral("update_main_window_de.png"));
    // The German status line is one line, elided in the middle where the
    // window is too narrow, the whole of it in the tooltip: it neither
    // wraps into the table's height nor widens the window.
    auto* status = window->findChild<ElidedLabel*>(QStringLiteral("statusLabel"));
    ASSERT_NE(status, nullptr);
    EXPECT_LT(status->height(), 2 * status->fontMetrics().height());
    EXPECT_EQ(QTextDocumentFragment::fromHtml(status->toolTip()).toPlainText(), status->text());
    EXPECT_LE(status->fontMetrics().horizontalAdvance(status->ShownText()), status->contentsRect().width());
    EXPECT_EQ(window->width(), 654);
    EXPECT_GE(date->width(), date->fontMetrics().horizontalAdvance(date->text()))
        << date->text().toStdString();
    QCoreApplication::removeTranslator(&translator);
}

// By keyboard alone: Tab reaches every enabled control (the row buttons
// included) and leaves the table; Space on the focused Update button runs
// the row's action, which warns when no browser can be opened.
TEST_F(MainWindowTest, KeyboardReachesRowButtonsAndClose)
{
    auto window = Window();
    EXPECT_EQ(vxtest::TabChainProblem(window.get()), QString());

    QPushButton* update = nullptr;
    for (int row = 0; row < window->Table()->rowCount(); ++row)
        if (window->RowButton(row)->isEnabled())
            update = window->RowButton(row);
    ASSERT_NE(update, nullptr);
    // Tab from the table lands on the row's button.
    window->Table()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->Table(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), update);

    const struct
    {
        const char* name;
        bool browser;
        int warnings;
    } cases[] = {{"browser", true, 0}, {"no browser", false, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<QUrl> opened;
        SetUrlOpener(
            [&](const QUrl& url)
            {
                opened.push_back(url);
                return c.browser;
            });
        vxtest::ScopedMessageBoxResponder boxes(IDOK);
        update->setFocus(Qt::TabFocusReason);
        QTest::keyClick(update, Qt::Key_Space);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].toString(), "https://www.example/board-10.1");
        ASSERT_EQ(boxes.count(), c.warnings);
        if (c.warnings)
            EXPECT_NE(
                QString(boxes.calls()[0].text).indexOf(QStringLiteral("https://www.example/board-10.1")), -1);
    }
}

// By keyboard alone: Space on a row's Update runs its action and leaves the
// focus on that button (the row buttons are disabled while it runs), so a
// second Space runs it again and never reaches the automatic-check box;
// after Retry the rebuilt table holds the focus on a current cell.
TEST_F(MainWindowTest, KeyboardFocusStaysOnTheRowAndReturnsToTheTableAfterRetry)
{
    int opened = 0;
    SetUrlOpener(
        [&](const QUrl&)
        {
            ++opened;
            return true;
        });
    record->m_checkUpdates = true;
    auto window = Window();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* box = window->findChild<QCheckBox*>(QStringLiteral("checkBox"));
    ASSERT_TRUE(box->isChecked());

    window->Table()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* update = QApplication::focusWidget();
    ASSERT_NE(update, nullptr);
    ASSERT_EQ(qobject_cast<QPushButton*>(update)->text(), QStringLiteral("Update"));
    for (int press = 1; press <= 2; ++press)
    {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(opened, press);
        EXPECT_EQ(QApplication::focusWidget(), update);
    }
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(record->m_checkUpdates);

    auto* retry = window->findChild<QPushButton*>(QStringLiteral("retryButton"));
    retry->setFocus(Qt::TabFocusReason);
    QTest::keyClick(retry, Qt::Key_Space);
    EXPECT_EQ(QApplication::focusWidget(), window->Table());
    EXPECT_TRUE(window->Table()->currentIndex().isValid());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(record->m_checkUpdates);
}
