/*
 * Builds the update tool's command line: each option object writes into m_context or, for actions,
 * into m_run, and the parser owns the dispatch. Run then calls whichever action parsing selected,
 * with the parsed context.
 */
#include "update/core/ApplicationFactory.h"

#include "platform/app/SecretArguments.h"

namespace update
{

CApplicationFactory::CApplicationFactory(const CVeltraDirectoryPath& shareFolder) : m_workFlow(shareFolder)
{
    CWorkFlow* flow = &m_workFlow;
    // Normal is the action when no parameter selects another. The lambdas hold a pointer into this
    // object, which cannot be copied.
    m_run = [flow](const CCmdLineContext& context) { return flow->Normal(context); };
    m_parser.AddValueParam(L"proxy", &m_proxyParam);
    m_parser.AddValueParam(L"username", &m_userNameParam);
    m_parser.AddValueParam(L"password", &m_passwordParam);
    m_parser.AddSwitchParam(L"verbose", &m_verboseParam);
    m_parser.AddSwitchParam(L"overrideproxy", &m_overrideProxyParam);
    m_silentParam.SetAction([flow](const CCmdLineContext& context) { return flow->Silent(context); }, true);
    m_parser.AddSwitchParam(L"silent", &m_silentParam);
    // A copy shares the workflow's objects.
    m_errorParam.SetAction([copy = m_workFlow](const CCmdLineContext& context) mutable
                           { return copy.ParameterError(context); },
                           false);
    m_parser.SetErrorParam(&m_errorParam);
    m_defaultParam.SetAction([flow](const CCmdLineContext& context) { return flow->Normal(context); }, true);
    m_parser.SetDefaultParam(&m_defaultParam);
}

bool CApplicationFactory::Parse(int argc, char** argv)
{
    const bool result = m_parser.Parse(argc, argv);
    // Masking comes after parsing because the parser first copies the password into the context;
    // masking earlier would store overwritten bytes.
    MaskSecretArguments(argc, argv);
    return result;
}

int CApplicationFactory::Run()
{
    return m_run(m_context);
}

} // namespace update
