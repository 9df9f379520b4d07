// The HTTP proxy of the downloaders: host and port kept in the settings (a
// key the product update tool shares), user name and password only in
// memory, and the dialog that edits the proxy or asks for credentials.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/Registry.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class ProxyHandlerBase
{
public:
    ProxyHandlerBase();
    virtual ~ProxyHandlerBase();

    // Reads host ("HttpProxyHost", default empty) and port ("HttpProxyPort",
    // default 8080) from the user's shared settings store.
    void LoadProxySettings();
    // Writes host and port there (never user name or password); true when
    // both were written.
    bool SaveProxySettings();
    void SetProxyHost(const CAtlString& host);
    void GetProxySettings(CAtlString& host, int& port, CAtlString& user, CAtlString& password) const;

    // Edits the proxy with the dialog; true when the user pressed OK. A
    // changed host or port is saved.
    bool ShowProxyDialog(QWidget* parent);
    // Answers a proxy-authentication request: the stored credentials once,
    // then (when prompting is allowed) the credential dialog. After a
    // cancelled dialog every request is refused until ShowProxyDialog is
    // accepted.
    bool GetProxyCredentials(const CAtlString& host, int port, CAtlString& user, CAtlString& password);
    // No further credentials are given.
    void Cancel();

    // The settings store, key and value names shared with the update tool:
    // organisation-wide file of the default organisation, user scope.
    static RegistryStore SettingsStore();
    static const wchar_t* const SettingsKey;

    CAtlString m_strHost;
    int m_nPort;
    CAtlString m_strUser;
    CAtlString m_strPassword;
    bool m_bPromptAllowed;
    bool m_bCredentialsOffered;
    bool m_bCancelled;
};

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
    };
    const Form& form() const { return *m_pForm; }

public slots:
    void accept() override;
    void reject() override;

private:
    void BuildForm();

    Form* m_pForm;
};
