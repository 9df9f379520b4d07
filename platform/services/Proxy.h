// The HTTP proxy of the downloaders: host and port kept in the settings (a
// key the product update tool shares), user name and password only in
// memory; the dialog that edits the proxy or asks for credentials is reached
// through IProxyPrompt.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/files/Registry.h"

#include <memory>

class QWidget;

// What the proxy handler asks the user; the dialogs are in the UI library
// (platform/ui/ProxyAuth.h), which installs them as the process's prompt.
class IProxyPrompt
{
public:
    virtual ~IProxyPrompt() = default;
    // Edits the proxy; the fields hold the current values and, on true (OK),
    // the entered ones.
    virtual bool EditProxy(QWidget* parent, CAtlString& host, int& port, CAtlString& user,
                           CAtlString& password) = 0;
    // Asks credentials for that proxy; on true (OK) user and password hold
    // the entered ones.
    virtual bool AskCredentials(const CAtlString& host, int port, CAtlString& user, CAtlString& password) = 0;
    // The same after the proxy refused the credentials it was given last;
    // a prompt that can say so overrides it.
    virtual bool AskCredentialsAgain(const CAtlString& host, int port, CAtlString& user, CAtlString& password)
    {
        return AskCredentials(host, port, user, password);
    }
};

// The prompt every handler uses; null (the default in a program without the
// UI library) answers every question with "Cancel".
void SetProxyPrompt(std::shared_ptr<IProxyPrompt> prompt);
std::shared_ptr<IProxyPrompt> GetProxyPrompt();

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
    // "-proxy" with "-overrideproxy": split at the last ":" into host and
    // port (1-65535); a text without a valid port gives port 8080.
    void SetProxyFromCommandLine(const CAtlString& text);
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
