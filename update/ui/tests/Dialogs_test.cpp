// The questions the tool asks through the platform's dialogs, answered by a
// script and saved as PNGs under build/screenshots/: the self-update
// question (only OK goes on) and the connection options of the window.
#include "platform/files/Language.h"
#include "platform/services/Proxy.h"
#include "testing/ModalScript.h"
#include "platform/ui/PlatformUi.h"
#include "testing/Sandbox.h"
#include "update/core/ProductListController.h"
#include "update/core/RecordKeeper.h"
#include "update/core/WorkFlow.h"
#include "update/ui/MainWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using vxtest::ModalScript;
using namespace update;

namespace
{

void Save(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VX_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    EXPECT_TRUE(widget->grab().save(folder + QLatin1Char('/') + name));
}

// The window over an empty catalogue with a proxy at cache.example:3128.
std::unique_ptr<MainWindow> ShownWindow(vxtest::Sandbox& sandbox,
                                        const std::shared_ptr<ProxyHandlerBase>& proxy)
{
    auto controller =
        std::make_shared<CProductListController>(CAtlString((sandbox.root() + "/none").c_str()));
    controller->LoadProducts();
    proxy->SetProxyHost(L"cache.example");
    proxy->m_nPort = 3128;
    auto window = std::make_unique<MainWindow>();
    window->SetProductListController(controller);
    window->SetProxyHandler(proxy);
    window->SetRecordKeeper(std::make_shared<CRecordKeeper>());
    window->UpdateView();
    window->show();
    return window;
}

} // namespace

TEST(UpdateDialogs, SelfUpdateQuestionOnlyOkGoesOn)
{
    vxtest::Sandbox sandbox;
    InstallPlatformUi();
    const SelfUpdateUi ui = DefaultSelfUpdateUi();
    QString text;
    {
        ModalScript script;
        script.then(
            [&](QWidget* dialog)
            {
                auto* box = qobject_cast<QMessageBox*>(dialog);
                ASSERT_NE(box, nullptr);
                text = box->text();
                EXPECT_EQ(box->windowTitle(), "Veltra Product Update");
                Save(box, QStringLiteral("update_self_update_question.png"));
                ASSERT_EQ(box->buttons().size(), 1); // OK only
                box->buttons().first()->click();
            });
        EXPECT_TRUE(ui.askToUpdate());
        EXPECT_EQ(script.answered(), 1);
    }
    EXPECT_TRUE(text.startsWith("A new version of Veltra Product Update must be downloaded"));
    {
        ModalScript script;
        script.then([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
        EXPECT_FALSE(ui.askToUpdate()); // closed without OK
    }
}

TEST(UpdateDialogs, ConnectionOptionsFromTheWindow)
{
    vxtest::Sandbox sandbox;
    InstallPlatformUi();
    auto proxy = std::make_shared<ProxyHandlerBase>();
    const std::unique_ptr<MainWindow> window = ShownWindow(sandbox, proxy);
    ModalScript script;
    script.then(
        [](QWidget* dialog)
        {
            Save(dialog, QStringLiteral("update_proxy_dialog.png"));
            qobject_cast<QDialog*>(dialog)->reject();
        });
    window->findChild<QPushButton*>(QStringLiteral("proxyButton"))->click();
    EXPECT_EQ(script.answered(), 1);
    EXPECT_EQ(script.unexpected(), 0);
    EXPECT_EQ(QString(proxy->m_strHost), "cache.example"); // cancelled: unchanged
}

// In a German session the window's "Verbindungsoptionen" opens the German
// proxy options, and the proxy's password question is German too: both
// dialogs come from the platform's catalogue, which the tool loads with its
// own through the one loader.
TEST(UpdateDialogs, ProxyDialogsInGerman)
{
    vxtest::Sandbox sandbox;
    InstallPlatformUi();
    // The build tree's catalogues, beside the program, as the loader finds
    // them for a German user.
    ASSERT_FALSE(LoadProgramTranslation(QStringLiteral("VeltraProductUpdate"), {},
                                        QFileInfo(QStringLiteral(UPDATE_QM)).absolutePath(),
                                        QStringLiteral("de"))
                     .isEmpty());
    auto proxy = std::make_shared<ProxyHandlerBase>();
    const std::unique_ptr<MainWindow> window = ShownWindow(sandbox, proxy);
    auto* options = window->findChild<QPushButton*>(QStringLiteral("proxyButton"));
    EXPECT_EQ(options->text(), QStringLiteral("Verbindungsoptionen"));

    // Every label and button of a dialog, for a look at what is English.
    const auto texts = [](QWidget* dialog)
    {
        QStringList all{dialog->windowTitle()};
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                all << label->text();
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            all << button->text();
        return all;
    };
    QStringList shown;
    {
        ModalScript script;
        script.then(
            [&](QWidget* dialog)
            {
                shown = texts(dialog);
                Save(dialog, QStringLiteral("update_proxy_dialog_de.png"));
                qobject_cast<QDialog*>(dialog)->reject();
            });
        options->click();
        ASSERT_EQ(script.answered(), 1);
    }
    EXPECT_EQ(shown.value(0), QStringLiteral("Proxy-Authentifizierung"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Proxy-Host:"))) << shown.join('|').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Abbrechen"))) << shown.join('|').toStdString();

    ModalScript asked;
    asked.then(
        [&](QWidget* dialog)
        {
            shown = texts(dialog);
            // The user name is known: typing goes into the password.
            auto* focus = qobject_cast<QLineEdit*>(dialog->focusWidget());
            EXPECT_TRUE(focus && focus->echoMode() == QLineEdit::Password);
            Save(dialog, QStringLiteral("update_proxy_password_de.png"));
            qobject_cast<QDialog*>(dialog)->reject();
        });
    CAtlString host = L"cache.example", user = L"teacher", password;
    int port = 3128;
    EXPECT_FALSE(GetProxyPrompt()->AskCredentials(host, port, user, password));
    ASSERT_EQ(asked.answered(), 1);
    EXPECT_EQ(shown.value(0), QStringLiteral("Proxy-Authentifizierung erforderlich"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Passwort:"))) << shown.join('|').toStdString();
    // The refused demand as the status line ends it.
    EXPECT_EQ(QCoreApplication::translate("HttpTransfer", "the proxy's demand for credentials was refused"),
              QStringLiteral("die Anmeldedaten, die der Proxy verlangte, wurden verweigert"));
    LoadProgramTranslation(QStringLiteral("VeltraProductUpdate"), {}, QString(), QStringLiteral("en_CA"));
}
