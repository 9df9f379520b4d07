// The gallery code's view of the installer's proxy handler: which proxy the
// downloads go through, and who answers when that proxy asks for
// credentials. The installer's ProxyHandler implements it over
// ProxyHandlerBase; the installation's progress fan-out carries it to every
// download.
#pragma once

#include "platform/core/AtlString.h"

class IProxyObserver
{
public:
    virtual ~IProxyObserver() = default;
    // Copies out the stored proxy host (empty: no proxy), port, user name and
    // password.
    virtual void GetProxySettings(CAtlString& host, int& port, CAtlString& user, CAtlString& password) = 0;
    // Answers a proxy's demand for credentials: true with the ones to use in
    // user and password, false when refused. Called on the download's thread.
    virtual bool GetProxyCredentials(const CAtlString& host, int port, CAtlString& user,
                                     CAtlString& password) = 0;
    // Stops further credential prompts.
    virtual void Cancel() = 0;
    // Bytes received so far and bytes expected (0 when unknown).
    virtual void OnDataReadProgress(int done, int total) = 0;
};
