/*
 * Implements the command-line parameters and the parser that drives them. Parse skips element 0
 * and strips each argument's option prefix. It then hands the argument to the matching parameter:
 * free arguments go to the default parameter, value options take the next argument, switches get
 * an empty value, and "key:value" goes to the value parameter named by key. Anything else goes to
 * the error parameter under a pseudo name. After the scan, every parameter's pending error text is
 * forwarded to the error parameter as a generic error. Parameters write through pointers into
 * storage the caller owns.
 */
#include "installer/core/CmdLine.h"

namespace quorvane
{

namespace
{
CAtlString Quoted(const wchar_t* prefix, const CAtlString& name)
{
    // Example: prefix Unknown: and name foo give Unknown: "foo".
    return CAtlString(prefix) + L"\"" + name + L"\"";
}
} // namespace

// These pseudo names reach Apply as its name argument, so a parameter can tell a parser event from
// a typed option.
const wchar_t CCmdLineParser::kDefaultParam[] = L"__DEFAULT_PARAM";
const wchar_t CCmdLineParser::kParamNoValue[] = L"__PARAM_NO_VALUE";
const wchar_t CCmdLineParser::kUnknownParam[] = L"__UNKNOWN_PARAM";
const wchar_t CCmdLineParser::kGenericError[] = L"__GENERIC_ERROR";

bool CStringParameter::Apply(CAtlString, CAtlString value)
{
    *m_pTarget = value;
    return true;
}

bool CMultiValueParameter::Apply(CAtlString, CAtlString value)
{
    m_pTarget->push_back(value);
    return true;
}

bool CFlagParameter::Apply(CAtlString, CAtlString)
{
    *m_pTarget = true;
    return true;
}

CActionParameter::CActionParameter(CmdLineAction* chosenAction, bool* actionTaken, bool* interactive)
    : m_pActionTaken(actionTaken), m_pInteractive(interactive), m_pChosenAction(chosenAction)
{
}

void CActionParameter::SetAction(const CmdLineAction& action, bool interactive)
{
    m_action = action;
    m_interactive = interactive;
}

bool CActionParameter::Apply(CAtlString name, CAtlString)
{
    // The second action on an exclusive parameter only records the error and still returns true.
    // The error surfaces in Parse's report after the scan.
    if (m_exclusive && *m_pActionTaken)
    {
        m_error = Quoted(L"Illegal: ", name);
        return true;
    }
    *m_pChosenAction = m_action;
    *m_pActionTaken = true;
    *m_pInteractive = m_interactive;
    return true;
}

CErrorParameter::CErrorParameter(CmdLineAction* chosenAction, bool* errorTaken, bool* interactive,
                                 std::vector<CAtlString>* errors)
    : CActionParameter(chosenAction, errorTaken, interactive), CMultiValueParameter(errors)
{
    // Not exclusive, so a second parse error cannot produce an Illegal text of its own.
    SetExclusive(false);
}

bool CErrorParameter::Apply(CAtlString name, CAtlString value)
{
    const bool noValue = name == CCmdLineParser::kParamNoValue;
    // Only a missing value and a reported error choose the error action; an unknown option adds
    // its text alone.
    if (noValue || name == CCmdLineParser::kGenericError)
        CActionParameter::Apply(name, value);
    CAtlString text = value;
    if (noValue)
        text = Quoted(L"Missing value: ", value);
    else if (name == CCmdLineParser::kUnknownParam)
        text = Quoted(L"Unknown: ", value);
    // The multi-value Apply always returns true, so an unknown option on its own does not turn
    // Parse's result false.
    return CMultiValueParameter::Apply(name, text);
}

bool CValueActionParameter::Apply(CAtlString name, CAtlString value)
{
    // A parameter without a callback makes its Apply, and therefore Parse, fail.
    if (!m_callback)
        return false;
    // m_pTaken is a flag the caller provides. Once one Apply has set it, any later use of a
    // parameter reading that flag only records Illegal.
    if (*m_pTaken)
    {
        m_error = Quoted(L"Illegal: ", name);
        return true;
    }
    *m_pTaken = true;
    // The callback's verdict becomes the result of Apply.
    return m_callback(value);
}

void CCmdLineParser::Clear()
{
    m_valueParams.clear();
    m_switchParams.clear();
    // The parameters are not owned; only the pointers are dropped.
    m_pDefaultParam = nullptr;
    m_pErrorParam = nullptr;
}

bool CCmdLineParser::StripOptionPrefix(CAtlString& argument)
{
    const int length = argument.GetLength();
    if (length == 0)
        return false;
    const wchar_t first = argument.GetString()[0];
    if (first == L'-')
    {
        if (length == 1)
            return false; // a lone "-" is a free argument
        // Examples: "--source" and "-source" become "source", and a backslash form loses one
        // character. "---x" keeps one dash as "-x".
        argument = argument.Mid(argument.GetString()[1] == L'-' ? 2 : 1);
        return true;
    }
    if (first == L'\\')
    {
        argument = argument.Mid(1);
        return true;
    }
    return false;
}

bool CCmdLineParser::Parse(int argc, char** argv)
{
    std::vector<CAtlString> arguments;
    arguments.reserve(argc > 0 ? static_cast<size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(CAtlString(argv[i] ? argv[i] : ""));
    // With no arguments, a placeholder program entry is added, and the scan from index 1 finds
    // nothing.
    if (arguments.empty())
        arguments.emplace_back();
    return Parse(arguments);
}

bool CCmdLineParser::Parse(const std::vector<CAtlString>& arguments)
{
    bool ok = true;
    // Index 0 is the program itself.
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        CAtlString name = arguments[i];
        if (!StripOptionPrefix(name))
        {
            // Without a default parameter, a free argument stops the parse at once. Later
            // arguments are not scanned and no errors are reported.
            if (!m_pDefaultParam)
                return false;
            // The argument is handed over exactly as typed.
            ok = m_pDefaultParam->Apply(kDefaultParam, arguments[i]) && ok;
            continue;
        }
        auto value = m_valueParams.find(name);
        if (value != m_valueParams.end())
        {
            CAtlString next;
            if (i + 1 < arguments.size())
            {
                next = arguments[i + 1];
                CAtlString probe = next;
                // An argument that carries a prefix is not taken as a value. "-source -verbose"
                // reports a missing value for source, and -verbose is handled on the next pass.
                if (!StripOptionPrefix(probe))
                {
                    ok = value->second->Apply(name, next) && ok;
                    // Skips the consumed value.
                    ++i;
                    continue;
                }
            }
            // The error parameter is dereferenced without a check, so it must be set before any
            // missing value or unknown option can occur.
            m_pErrorParam->Apply(kParamNoValue, name);
            ok = false;
            continue;
        }
        auto sw = m_switchParams.find(name);
        if (sw != m_switchParams.end())
        {
            // Value options are looked up first, so a name registered in both maps acts as a value
            // option.
            ok = sw->second->Apply(name, CAtlString()) && ok;
            continue;
        }
        // Split at the first colon only after both exact lookups fail. "destination:/tmp" gives
        // key destination and value "/tmp"; "a:b:c" gives key a and value "b:c".
        const int colon = name.Find(L':');
        if (colon >= 0)
        {
            const CAtlString key = name.Left(colon);
            const CAtlString rest = name.Mid(colon + 1);
            auto keyed = m_valueParams.find(key);
            if (keyed != m_valueParams.end())
                ok = keyed->second->Apply(key, rest) && ok;
            else
                ok = m_pErrorParam->Apply(kUnknownParam, key) && ok;
            continue;
        }
        ok = m_pErrorParam->Apply(kUnknownParam, name) && ok;
    }
    // Any pending error text is forwarded to the error parameter and makes the result false.
    auto report = [&](ICmdLineParam* param)
    {
        const CAtlString text = param->GetError();
        if (!text.IsEmpty())
        {
            m_pErrorParam->Apply(kGenericError, text);
            ok = false;
        }
    };
    if (m_pDefaultParam)
        report(m_pDefaultParam);
    // Reports follow map order, sorted by option name rather than command-line order.
    for (auto& entry : m_valueParams)
        report(entry.second);
    for (auto& entry : m_switchParams)
        report(entry.second);
    return ok;
}

} // namespace quorvane
