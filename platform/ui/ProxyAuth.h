// The proxy dialog: edits host and port (and the credentials kept in
// memory), or asks the credentials for a proxy that requires them. Installed
// as the process's proxy prompt (IProxyPrompt in platform/services/Proxy.h)
// by InstallPlatformUi.
#pragma once

#include "platform/services/Proxy.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class ProxyAuth : public QDialog
{
    Q_OBJECT
public:
    // Builds the form in the editing mode.
    explicit ProxyAuth(QWidget* parent = nullptr);
    ~ProxyAuth() override;

    QString GetHost() const;
    void SetHost(const QString& host);
    // The port field as a decimal number; 0 when it holds no number.
    int GetPort() const;
    void SetPort(int port);
    QString GetUserName() const;
    void SetUserName(const QString& user);
    QString GetPassword() const;
    void SetPassword(const QString& password);

    // Switches to the credential request: host and port read-only, focus on
    // the user name.
    void SetCredentialMode();
    // The credential request after the proxy refused the last user name and
    // password: one line above the fields says so.
    void SetRefused();

    // The form's widgets (for the owner's and tests' inspection).
    struct Form
    {
        QLabel* hostLabel = nullptr;
        QLabel* userLabel = nullptr;
        QLabel* passwordLabel = nullptr;
        QLineEdit* hostEdit = nullptr;
        QLabel* colonLabel = nullptr;
        QLineEdit* portEdit = nullptr;
        QLineEdit* userEdit = nullptr;
        QLineEdit* passwordEdit = nullptr;
        QPushButton* okButton = nullptr;
        QPushButton* cancelButton = nullptr;
        QLabel* refusedLabel = nullptr; // hidden unless SetRefused
    };
    const Form& form() const { return *m_pForm; }

public slots:
    void accept() override;
    void reject() override;

private:
    void BuildForm();

    Form* m_pForm;
};

// The prompt over ProxyAuth: the editing form, and the credential request
// (host and port read-only). A credential request from another thread is
// shown on the GUI thread while that thread waits for the answer.
class CProxyDialogPrompt : public IProxyPrompt
{
public:
    bool EditProxy(QWidget* parent, CAtlString& host, int& port, CAtlString& user,
                   CAtlString& password) override;
    bool AskCredentials(const CAtlString& host, int port, CAtlString& user, CAtlString& password) override;
    bool AskCredentialsAgain(const CAtlString& host, int port, CAtlString& user,
                             CAtlString& password) override;

private:
    bool Ask(const CAtlString& host, int port, CAtlString& user, CAtlString& password, bool refused);
};
