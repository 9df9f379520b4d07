// Turns the update tool's command line into one action: options proxy,
// username, password (values), verbose, overrideproxy (flags), silent (the
// automatic check) and positional arguments (the interactive run); any error
// selects the parameter-error action without GUI. Built once in main before
// the application object, never copied or moved.
#pragma once

#include "update/core/CmdLine.h"
#include "update/core/WorkFlow.h"

namespace update
{

class CApplicationFactory
{
public:
    explicit CApplicationFactory(const CVeltraDirectoryPath& shareFolder = CVeltraDirectoryPath());
    virtual ~CApplicationFactory() = default;
    CApplicationFactory(const CApplicationFactory&) = delete;
    CApplicationFactory& operator=(const CApplicationFactory&) = delete;

    // Parses, then overwrites the bytes of a "-password" value in argv
    // (MaskSecretArguments). The start has already done so in the process's
    // own argument memory and hands in its private copy (SecretArguments.h).
    bool Parse(int argc, char** argv);
    int Run();

    CWorkFlow& WorkFlow() { return m_workFlow; }
    const CCmdLineContext& Context() const { return m_context; }

    bool m_guiEnabled = true;

private:
    bool m_actionSelected = false;
    bool m_errorSelected = false;
    CCmdLineContext m_context;
    CWorkFlow m_workFlow;
    CStringParameter m_proxyParam{&m_context.m_proxy};
    CStringParameter m_userNameParam{&m_context.m_userName};
    CStringParameter m_passwordParam{&m_context.m_password};
    CActionParameter m_silentParam{&m_run, &m_actionSelected, &m_guiEnabled};
    CActionParameter m_defaultParam{&m_run, &m_actionSelected, &m_guiEnabled};
    CErrorParameter m_errorParam{&m_run, &m_errorSelected, &m_guiEnabled, &m_context.m_errors};
    CFlagParameter m_verboseParam{&m_context.m_verbose};
    CFlagParameter m_overrideProxyParam{&m_context.m_overrideProxy};
    CCmdLineParser m_parser;
    CmdLineAction m_run;
};

} // namespace update
