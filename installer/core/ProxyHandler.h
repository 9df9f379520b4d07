// The proxy store of one action made answerable to the gallery downloads:
// which proxy to use, and credentials when a proxy demands them (the stored
// ones once, then the prompt when prompting is allowed; the console actions
// leave it off). Download progress is ignored.
#pragma once

#include "gallery/install/ProxyObserver.h"
#include "platform/services/Proxy.h"

namespace quorvane
{

class ProxyHandler : public ProxyHandlerBase, public IProxyObserver
{
public:
    ProxyHandler() = default;
    ~ProxyHandler() override = default;

    void GetProxySettings(CAtlString& host, int& port, CAtlString& user, CAtlString& password) override
    {
        ProxyHandlerBase::GetProxySettings(host, port, user, password);
    }
    bool GetProxyCredentials(const CAtlString& host, int port, CAtlString& user,
                             CAtlString& password) override
    {
        return ProxyHandlerBase::GetProxyCredentials(host, port, user, password);
    }
    void Cancel() override { ProxyHandlerBase::Cancel(); }
    void OnDataReadProgress(int, int) override {}
};

} // namespace quorvane
