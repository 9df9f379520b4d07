/*
 * Parses a proxy given on the command line as a host or as host:port.
 */
#include "installer/core/ProxyHandler.h"

namespace quorvane
{

void ProxyHandler::SetProxyFromCommandLine(const CAtlString& text)
{
    // The port stays 8080 unless the text after the last colon is one to five digits between 1 and
    // 65535. For example, "proxy:99999" gives host "proxy" and port 8080.
    m_nPort = 8080;
    const int colon = text.ReverseFind(L':');
    if (colon < 0)
    {
        SetProxyHost(text);
        return;
    }
    const CAtlString portText = text.Mid(colon + 1);
    bool digits = !portText.IsEmpty() && portText.GetLength() <= 5;
    for (int i = 0; digits && i < portText.GetLength(); ++i)
        digits = portText[i] >= L'0' && portText[i] <= L'9';
    const long port = digits ? wcstol(portText.GetString(), nullptr, 10) : 0;
    SetProxyHost(text.Left(colon));
    if (port >= 1 && port <= 65535)
        m_nPort = static_cast<int>(port);
}

} // namespace quorvane
