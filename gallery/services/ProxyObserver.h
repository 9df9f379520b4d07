// The gallery code's view of the installer's proxy handler: every download of
// an installation asks it for the proxy and for credentials when the proxy
// demands them.
#pragma once

#include "platform/core/AtlString.h"

class IProxyObserver
{
public:
    virtual ~IProxyObserver() = default;
    // Copies out the stored proxy host, port, user name and password.
    virtual void GetProxySettings(CAtlString& host, int& port, CAtlString& user, CAtlString& password) = 0;
    // Answers a proxy authentication demand: true with the credentials to
    // use, false when refused.
    virtual bool GetProxyCredentials(const CAtlString& host, int port, CAtlString& user,
                                     CAtlString& password) = 0;
    // Stops further credential prompts.
    virtual void Cancel() = 0;
    // Hears transfer progress.
    virtual void OnDataReadProgress(int done, int total) = 0;
};
