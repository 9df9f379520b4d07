// A process that links the UI library but has no QApplication, as a console
// path: nothing is installed before main, and the dialogs installed all the
// same decline as "Cancel" instead of building a widget (which would end the
// process).
#include "platform/core/ErrorText.h"
#include "platform/services/Proxy.h"
#include "platform/ui/PasswordDialog.h"
#include "platform/ui/PlatformUi.h"
#include "platform/ui/ProxyAuth.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace
{
TEST(PlatformUiConsolePath, NothingInstalledBeforeMainAndDialogsDeclineWithoutQApplication)
{
    EXPECT_EQ(GetProxyPrompt(), nullptr);
    // Without any presenter the default button answers: IDOK for MB_OK.
    EXPECT_EQ(MessageBoxWithCaption(L"text", L"caption", MB_OK), IDOK);

    int argc = 1;
    char name[] = "console";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    InstallPlatformUi();
    ASSERT_NE(GetProxyPrompt(), nullptr);
    EXPECT_FALSE(HasWidgetApplication());

    CAtlString host = L"proxy.example", user = L"u", password = L"p";
    int port = 3128;
    EXPECT_FALSE(GetProxyPrompt()->AskCredentials(host, port, user, password));
    EXPECT_FALSE(GetProxyPrompt()->EditProxy(nullptr, host, port, user, password));
    EXPECT_EQ(host, CAtlString(L"proxy.example"));
    EXPECT_EQ(port, 3128);

    QString userName = "u", secret;
    EXPECT_FALSE(CPasswordDialog::GetUserPassword(nullptr, userName, secret, true));
    const AuthenticationUi ui = MakeDialogAuthenticationUi(nullptr);
    EXPECT_FALSE(ui.askPassword(userName, secret, QStringLiteral("to test")));
    ui.warnWrongPassword();
    ui.tellNotGranted();
    ui.setBusy(true);
    ui.setBusy(false);
    // The box presenter declines too: the default button answers.
    EXPECT_EQ(MessageBoxWithCaption(L"text", L"caption", MB_OK), IDOK);
    SetProxyPrompt(nullptr);
}
} // namespace
