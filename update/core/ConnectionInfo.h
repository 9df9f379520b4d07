// The connection information of one transfer: proxy and credentials (the
// transfer writes back the credentials it ended with) and three hooks.
#pragma once

#include "platform/core/AtlString.h"
#include "platform/services/HttpTransfer.h"

#include <cstdint>
#include <functional>

namespace update
{

class ConnectionInfo
{
public:
    enum : int
    {
        ProxyDirect = 0,
        ProxyHttp = 2,
    };
    using ProxyAuthHook =
        std::function<bool(const CAtlString& host, int port, CAtlString& user, CAtlString& password)>;
    using ConnectionFailedHook = std::function<void(const CAtlString& why)>;
    using ProgressHook = std::function<void(int64_t received, int64_t total)>;

    virtual ~ConnectionInfo() = default;

    CAtlString m_userName;
    CAtlString m_password;
    CAtlString m_proxyHost;
    int m_proxyPort = 0;
    int m_proxyMode = ProxyDirect;
    ProxyAuthHook m_proxyAuthHook;
    ConnectionFailedHook m_connectionFailedHook;
    ProgressHook m_progressHook;
    // A transfer that stays quiet longer than this is given up.
    int m_inactivityLimitMs = 20000;
    // The clock the inactivity limit and the deadlines are measured by
    // (CHttpTransfer::SetClock); empty: the monotonic system clock.
    CHttpTransfer::Clock m_clock;
    // The most bytes the body may have (negative: no bound); beyond it, or
    // announced beyond it, the transfer is given up.
    int64_t m_maximumBytes = -1;
    // The longest one transfer may take in all; past it the transfer is
    // given up whatever its rate. Negative: worked out from the size the
    // answer announces or the maximum (CHttpTransfer::SetDeadline).
    int64_t m_deadlineMs = -1;
    // The deadline of a file that is read whole (the catalogue, a
    // description, the category list).
    int64_t m_descriptionDeadlineMs = kFetchedXmlDeadlineMs;
};

} // namespace update
