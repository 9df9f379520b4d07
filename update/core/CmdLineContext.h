// The update tool's parsed command line, handed to every action.
#pragma once

#include "platform/core/AtlString.h"

#include <vector>

namespace update
{

struct CCmdLineContext
{
    CAtlString m_proxy;
    CAtlString m_userName;
    // Never printed or logged.
    CAtlString m_password;
    // The offending option name of the parse error (at most one: the scan
    // stops at the first error).
    std::vector<CAtlString> m_errors;
    bool m_verbose = false;
    bool m_overrideProxy = false;
};

} // namespace update
