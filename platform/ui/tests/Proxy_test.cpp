/*
 * Tests the proxy handler's settings and the ProxyAuth dialog, with each modal dialog answered by
 * a ModalScript step. The cases check that only host and port reach the user's settings file, and
 * that an accepted editing dialog saves only actual changes. They also check how stored
 * credentials, prompting and cancelling decide whether a credential dialog appears, as well as the
 * dialog's fixed geometry, port range and read-only look.
 */
#include "platform/ui/ProxyAuth.h"
#include "testing/ModalScript.h"
#include "testing/Sandbox.h"
#include "testing/TabChain.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <QLabel>

#include <gtest/gtest.h>

#include <string>

using vxtest::ModalScript;

namespace
{

std::string Str(const CAtlString& s)
{
    return QString(s).toStdString();
}

// EXPECT records a failure on a widget of another type but still returns, giving null so the
// caller can ASSERT on it.
ProxyAuth* AsProxyAuth(QWidget* w)
{
    auto* dialog = qobject_cast<ProxyAuth*>(w);
    EXPECT_NE(dialog, nullptr);
    return dialog;
}

class ProxyTest : public vxtest::SandboxTest
{
protected:
    // Reads the settings file of the user root; a missing file reads as empty text.
    std::string SettingsText() const
    {
        const std::string file = Str(RegistryStoreFile(ProxyHandlerBase::SettingsStore(), RegistryRootUser));
        return vxtest::readFile(file).value_or("");
    }
};

TEST_F(ProxyTest, LoadsDefaultsAndSavesHostAndPortOnly)
{
    ProxyHandlerBase handler;
    handler.LoadProxySettings();
    EXPECT_TRUE(handler.m_strHost.IsEmpty());
    // With no settings stored, the host is empty and the port is 8080.
    EXPECT_EQ(handler.m_nPort, 8080);

    handler.SetProxyHost(L"proxy.local");
    handler.m_nPort = 3128;
    handler.m_strUser = L"alice";
    handler.m_strPassword = L"s3cret-pw";
    EXPECT_TRUE(handler.SaveProxySettings());

    // Same shared file and keys the update tool reads; no credentials in it.
    const std::string file = Str(RegistryStoreFile(ProxyHandlerBase::SettingsStore(), RegistryRootUser));
    // The file lies under the sandbox's config home.
    EXPECT_EQ(file, sandbox.configHome() + "/veltrasoft.conf");
    const std::string text = SettingsText();
    EXPECT_NE(text.find("HttpProxyHost=proxy.local"), std::string::npos) << text;
    EXPECT_NE(text.find("HttpProxyPort=3128"), std::string::npos) << text;
    EXPECT_EQ(text.find("alice"), std::string::npos);
    EXPECT_EQ(text.find("s3cret-pw"), std::string::npos);

    // A new handler loads only host and port, which shows that the credentials set above were
    // never stored.
    ProxyHandlerBase reloaded;
    reloaded.LoadProxySettings();
    CAtlString host, user, password;
    int port = 0;
    reloaded.GetProxySettings(host, port, user, password);
    EXPECT_EQ(Str(host), "proxy.local");
    EXPECT_EQ(port, 3128);
    EXPECT_TRUE(user.IsEmpty());
    EXPECT_TRUE(password.IsEmpty());
}

TEST_F(ProxyTest, EditingDialogSavesHostOrPortChanges)
{
    struct Case
    {
        const char* what;
        QString host;
        QString port;
        bool accept;
        bool saved;
    } cases[] = {
        {"cancelled", "other", "1", false, false},
        {"unchanged", "proxy.local", "3128", true, false},
        {"host changed", "other.local", "3128", true, true},
        {"port alone changed", "proxy.local", "8000", true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets its own config home, named after its index in cases (config-0, config-1
        // and so on), so one case's save never shows up in the next case's reload.
        sandbox.setEnv("XDG_CONFIG_HOME", sandbox.root() + "/config-" + std::to_string(&c - cases));
        ProxyHandlerBase handler;
        handler.SetProxyHost(L"proxy.local");
        handler.m_nPort = 3128;
        // The handler starts cancelled, so an accepted dialog must clear the flag and a cancelled
        // one must leave it set.
        handler.m_bCancelled = true;

        ModalScript script;
        script.then(
            [&](QWidget* w)
            {
                ProxyAuth* dialog = AsProxyAuth(w);
                ASSERT_TRUE(dialog);
                EXPECT_EQ(dialog->windowTitle(), "Proxy Authentication");
                EXPECT_EQ(dialog->GetHost(), "proxy.local");
                EXPECT_EQ(dialog->GetPort(), 3128);
                EXPECT_FALSE(dialog->form().hostEdit->isReadOnly());
                dialog->SetHost(c.host);
                // The port is written into the field directly rather than through SetPort, as
                // typing would.
                dialog->form().portEdit->setText(c.port);
                dialog->SetUserName("bob");
                dialog->SetPassword("pw");
                if (c.accept)
                    dialog->form().okButton->click();
                else
                    dialog->form().cancelButton->click();
            });
        QWidget parent;
        // The stack widget becomes the editing dialog's parent; the call returns whether the
        // dialog was accepted.
        EXPECT_EQ(handler.ShowProxyDialog(&parent), c.accept);
        EXPECT_EQ(script.answered(), 1);
        EXPECT_EQ(handler.m_bCancelled, !c.accept);
        EXPECT_EQ(Str(handler.m_strHost), c.accept ? c.host.toStdString() : "proxy.local");
        EXPECT_EQ(Str(handler.m_strUser), c.accept ? "bob" : "");

        ProxyHandlerBase stored;
        stored.LoadProxySettings();
        // The "unchanged" case is accepted but not saved, so the reload sees the defaults: an
        // empty host and port 8080. For "port alone changed", "8000".toInt() gives 8000.
        EXPECT_EQ(Str(stored.m_strHost), c.saved ? c.host.toStdString() : "");
        EXPECT_EQ(stored.m_nPort, c.saved ? c.port.toInt() : 8080);
        EXPECT_EQ(SettingsText().find("bob"), std::string::npos);
    }
}

TEST_F(ProxyTest, StoredCredentialsOfferedOnceThenTheDialog)
{
    ProxyHandlerBase handler;
    handler.SetProxyHost(L"proxy.local");
    handler.m_strUser = L"alice";
    handler.m_strPassword = L"first";
    CAtlString user, password;

    ModalScript script;
    // The stored pair is handed out the first time without any dialog.
    EXPECT_TRUE(handler.GetProxyCredentials(L"proxy.local", 3128, user, password));
    EXPECT_EQ(Str(user), "alice");
    EXPECT_EQ(Str(password), "first");
    EXPECT_EQ(script.answered() + script.unexpected(), 0);

    // Offered already, prompting not allowed: refused without a dialog.
    EXPECT_FALSE(handler.GetProxyCredentials(L"proxy.local", 3128, user, password));

    handler.m_bPromptAllowed = true;
    script.then(
        [](QWidget* w)
        {
            ProxyAuth* dialog = AsProxyAuth(w);
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->windowTitle(), "Proxy Authentication Required");
            EXPECT_EQ(dialog->GetHost(), "proxy.local");
            EXPECT_EQ(dialog->form().portEdit->text(), "3128");
            EXPECT_EQ(dialog->GetUserName(), "alice");
            EXPECT_EQ(dialog->GetPassword(), "first");
            EXPECT_TRUE(dialog->form().hostEdit->isReadOnly());
            EXPECT_TRUE(dialog->form().portEdit->isReadOnly());
            EXPECT_FALSE(dialog->form().userEdit->isReadOnly());
            // The stored credentials were refused: the dialog says so.
            const auto* refused = dialog->findChild<QLabel*>("refusedLabel");
            ASSERT_TRUE(refused);
            EXPECT_TRUE(refused->isVisibleTo(dialog));
            EXPECT_EQ(refused->text(), "The proxy refused the user name and password. Please try again.");
            EXPECT_EQ(vxtest::TabChainProblem(dialog).toStdString(), "");
            dialog->SetUserName("alice2");
            dialog->SetPassword("second");
            dialog->accept();
        });
    // The dialog answers again with the stored values prefilled and the refusal line shown. The
    // answer replaces the handler's password in memory.
    EXPECT_TRUE(handler.GetProxyCredentials(L"proxy.local", 3128, user, password));
    EXPECT_EQ(Str(user), "alice2");
    EXPECT_EQ(Str(password), "second");
    EXPECT_EQ(Str(handler.m_strPassword), "second");
    // Entered credentials never reach the settings.
    EXPECT_EQ(SettingsText().find("second"), std::string::npos);
    EXPECT_EQ(script.answered(), 1);
}

TEST_F(ProxyTest, EmptyStoredUserAsksAtOnceAndCancelIsSticky)
{
    ProxyHandlerBase handler;
    handler.m_bPromptAllowed = true;
    CAtlString user, password;
    ModalScript script;
    script.then([](QWidget* w) { AsProxyAuth(w)->reject(); });
    // With no stored user, the first request opens the dialog at once; the reject marks the
    // handler cancelled.
    EXPECT_FALSE(handler.GetProxyCredentials(L"p", 1, user, password));
    EXPECT_TRUE(handler.m_bCancelled);
    EXPECT_EQ(script.answered(), 1);

    // Refused at once from now on, without a dialog.
    EXPECT_FALSE(handler.GetProxyCredentials(L"p", 1, user, password));
    EXPECT_EQ(script.unexpected(), 0);

    // Until the editing dialog is accepted.
    script.then([](QWidget* w) { AsProxyAuth(w)->accept(); });
    // A null parent is allowed for the editing dialog; accepting it clears the cancel flag.
    EXPECT_TRUE(handler.ShowProxyDialog(nullptr));
    EXPECT_FALSE(handler.m_bCancelled);
    script.then(
        [](QWidget* w)
        {
            // The first question: nothing was refused yet.
            EXPECT_FALSE(w->findChild<QLabel*>("refusedLabel")->isVisibleTo(w));
            AsProxyAuth(w)->SetUserName("u");
            AsProxyAuth(w)->accept();
        });
    EXPECT_TRUE(handler.GetProxyCredentials(L"p", 1, user, password));
    EXPECT_EQ(Str(user), "u");

    // Cancel sets the handler back to refusing without a dialog.
    handler.Cancel();
    EXPECT_FALSE(handler.GetProxyCredentials(L"p", 1, user, password));
}

TEST_F(ProxyTest, DialogFormAndPortRange)
{
    ProxyAuth dialog;
    // The height is fixed at 175, and the width may range from 298 to 500.
    EXPECT_EQ(dialog.minimumSize(), QSize(298, 175));
    EXPECT_EQ(dialog.maximumSize(), QSize(500, 175));
    EXPECT_EQ(dialog.size(), QSize(340, 175));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_FALSE(dialog.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(dialog.form().passwordEdit->echoMode(), QLineEdit::Password);
    EXPECT_LE(dialog.form().portEdit->maximumWidth(), 50);

    const QValidator* validator = dialog.form().portEdit->validator();
    ASSERT_NE(validator, nullptr);
    struct Case
    {
        QString text;
        bool acceptable;
    } cases[] = {{"1", true}, {"8080", true}, {"65534", true}, {"0", false}, {"65535", false}, {"x", false}};
    for (const Case& c : cases)
    {
        QString text = c.text;
        int pos = 0;
        // validate may change its text and position arguments, so each case uses its own copies.
        EXPECT_EQ(validator->validate(text, pos) == QValidator::Acceptable, c.acceptable)
            << c.text.toStdString();
    }
    dialog.form().portEdit->setText("abc");
    EXPECT_EQ(dialog.GetPort(), 0);

    // Credential mode gives the read-only host the Window colour as its background in both groups.
    dialog.SetCredentialMode();
    const QPalette palette = dialog.form().hostEdit->palette();
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Base),
              palette.color(QPalette::Active, QPalette::Window));
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Base),
              palette.color(QPalette::Inactive, QPalette::Window));
}

} // namespace
