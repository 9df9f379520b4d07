/*
 * Keeps one HTTP proxy's host and port (saved in the shared settings store) and its user name and
 * password (held in memory only), and answers the proxy's demands for credentials. A process-wide
 * prompt, swapped and read under a mutex, supplies the dialogs; GetProxyPrompt hands out a shared
 * copy, so a prompt replaced during a dialog stays alive until that dialog returns.
 * GetProxyCredentials steps through m_bCredentialsOffered and m_bCancelled: the stored credentials
 * first, then a dialog, then refusal once cancelled, until ShowProxyDialog is accepted.
 */
#include "platform/services/Proxy.h"

#include "platform/files/InstallInformation.h"

#include <cwchar>
#include <mutex>

namespace
{

const wchar_t* const kRootIdentifier = kVeltraRegistryRootIdentifier;
const wchar_t kHostValue[] = L"HttpProxyHost";
const wchar_t kPortValue[] = L"HttpProxyPort";
constexpr int kDefaultPort = 8080;

std::mutex g_promptMutex;
std::shared_ptr<IProxyPrompt> g_prompt;

} // namespace

void SetProxyPrompt(std::shared_ptr<IProxyPrompt> prompt)
{
    std::lock_guard<std::mutex> lock(g_promptMutex);
    g_prompt = std::move(prompt);
}

std::shared_ptr<IProxyPrompt> GetProxyPrompt()
{
    std::lock_guard<std::mutex> lock(g_promptMutex);
    return g_prompt;
}

const wchar_t* const ProxyHandlerBase::SettingsKey =
    L"Software/Veltra Technologies Inc./Veltra Didir Software/ProxyInformation";

ProxyHandlerBase::ProxyHandlerBase()
    : m_nPort(kDefaultPort), m_bPromptAllowed(false), m_bCredentialsOffered(false), m_bCancelled(false)
{
}

ProxyHandlerBase::~ProxyHandlerBase() = default;

RegistryStore ProxyHandlerBase::SettingsStore()
{
    // Empty names: the default organisation's shared file, the one the
    // update tool reads and writes too.
    return RegistryStore{};
}

void ProxyHandlerBase::LoadProxySettings()
{
    // Both reads fill the same status; the defaults handed in are an empty host and kDefaultPort.
    int status = 0;
    m_strHost = RegistryReadString(SettingsStore(), RegistryRootUser, SettingsKey, kHostValue, CAtlString(),
                                   status, kRootIdentifier);
    m_nPort = RegistryReadInteger(SettingsStore(), RegistryRootUser, SettingsKey, kPortValue, kDefaultPort,
                                  status, kRootIdentifier);
}

bool ProxyHandlerBase::SaveProxySettings()
{
    const int hostStatus = RegistryWriteString(SettingsStore(), RegistryRootUser, SettingsKey, kHostValue,
                                               m_strHost, kRootIdentifier);
    const int portStatus = RegistryWriteInteger(SettingsStore(), RegistryRootUser, SettingsKey, kPortValue,
                                                m_nPort, kRootIdentifier);
    // Both writes are attempted even when the host write failed; true only when both return
    // RegistryStatusOK.
    return hostStatus == RegistryStatusOK && portStatus == RegistryStatusOK;
}

void ProxyHandlerBase::SetProxyHost(const CAtlString& host)
{
    m_strHost = host;
}

void ProxyHandlerBase::GetProxySettings(CAtlString& host, int& port, CAtlString& user,
                                        CAtlString& password) const
{
    host = m_strHost;
    port = m_nPort;
    user = m_strUser;
    password = m_strPassword;
}

bool ProxyHandlerBase::ShowProxyDialog(QWidget* parent)
{
    const std::shared_ptr<IProxyPrompt> prompt = GetProxyPrompt();
    // The dialog edits copies, so a cancelled dialog leaves the handler's values as they were.
    CAtlString host = m_strHost;
    int port = m_nPort;
    CAtlString user = m_strUser;
    CAtlString password = m_strPassword;
    if (!prompt || !prompt->EditProxy(parent, host, port, user, password))
        return false;

    // Accepting the dialog lifts a cancel set by Cancel or by an earlier refused credential
    // dialog, so credential requests are answered again.
    m_bCancelled = false;
    const CAtlString oldHost = m_strHost;
    const int oldPort = m_nPort;
    m_strHost = host;
    m_nPort = port;
    m_strUser = user;
    m_strPassword = password;
    // Only a changed host or port is saved; user name and password stay in memory.
    if (m_strHost.Compare(oldHost) != 0 || m_nPort != oldPort)
        SaveProxySettings();
    return true;
}

void ProxyHandlerBase::SetProxyFromCommandLine(const CAtlString& text)
{
    // Set first, so that every path without a valid port ends at 8080.
    m_nPort = kDefaultPort;
    // The last colon splits: "proxy:3128" gives host "proxy" and port 3128, "proxy:" or
    // "proxy:99999" give host "proxy" and port 8080, and text without a colon becomes the host
    // whole.
    const int colon = text.ReverseFind(L':');
    if (colon < 0)
    {
        SetProxyHost(text);
        return;
    }
    const CAtlString portText = text.Mid(colon + 1);
    // At most five digits keeps wcstol well inside long; the 1 to 65535 check then rejects 0 and
    // values such as 70000.
    bool digits = !portText.IsEmpty() && portText.GetLength() <= 5;
    for (int i = 0; digits && i < portText.GetLength(); ++i)
        digits = portText[i] >= L'0' && portText[i] <= L'9';
    const long port = digits ? wcstol(portText.GetString(), nullptr, 10) : 0;
    SetProxyHost(text.Left(colon));
    if (port >= 1 && port <= 65535)
        m_nPort = static_cast<int>(port);
}

bool ProxyHandlerBase::GetProxyCredentials(const CAtlString& host, int port, CAtlString& user,
                                           CAtlString& password)
{
    if (m_bCancelled)
        return false;
    // The first request hands over the stored credentials without a dialog; an empty stored user
    // name goes straight to prompting.
    if (!m_bCredentialsOffered && !m_strUser.IsEmpty())
    {
        m_bCredentialsOffered = true;
        user = m_strUser;
        password = m_strPassword;
        return true;
    }
    // Without prompting, a second request or an empty user name is refused, but m_bCancelled stays
    // false.
    if (!m_bPromptAllowed)
        return false;

    const std::shared_ptr<IProxyPrompt> prompt = GetProxyPrompt();
    CAtlString enteredUser = m_strUser;
    CAtlString enteredPassword = m_strPassword;
    // Credentials were given before and the proxy asks again: it refused them.
    const bool refused = m_bCredentialsOffered;
    // No installed prompt counts as Cancel; a cancel refuses every later request without asking.
    if (!prompt || !(refused ? prompt->AskCredentialsAgain(host, port, enteredUser, enteredPassword)
                             : prompt->AskCredentials(host, port, enteredUser, enteredPassword)))
    {
        m_bCancelled = true;
        return false;
    }
    // Entered values replace the stored ones, so GetProxySettings returns them too.
    m_strUser = enteredUser;
    m_strPassword = enteredPassword;
    m_bCredentialsOffered = true;
    user = m_strUser;
    password = m_strPassword;
    return true;
}

void ProxyHandlerBase::Cancel()
{
    m_bCancelled = true;
}
