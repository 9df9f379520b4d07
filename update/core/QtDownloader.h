// One transfer of the update tool over the shared HTTP transfer
// (platform/services/HttpTransfer.h): synchronous on the calling thread,
// whose events keep running meanwhile; the proxy's demand for credentials
// goes to the connection information's hook on that thread.
#pragma once

#include "update/core/ConnectionInfo.h"

namespace update
{

class QtDownloader
{
public:
    // 0 when localPath holds the whole body of a 200 answer; E_FAIL or
    // E_ABORT (credentials refused) otherwise, and localPath is then gone
    // (an empty body counts as a failure).
    long Download(const CAtlString& url, const CAtlString& localPath, ConnectionInfo& info);
};

} // namespace update
