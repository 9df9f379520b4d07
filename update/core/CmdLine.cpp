/*
 * Command-line parsing. Value, multi-value and flag parameters write into targets they point at.
 * Action parameters replace a shared run action; an exclusive one refuses a second selection and
 * keeps the refused name. The error parameter is both an action and a list of errors. The parser
 * checks UTF-8 first, then dispatches each argument and finally asks every parameter for a refused
 * action name.
 */
#include "update/core/CmdLine.h"

#include "platform/core/UniChar.h"

#include <cstring>
#include <string>

namespace update
{

namespace
{
// Whether the text is well-formed UTF-8 throughout.
bool IsUtf8Text(const char* text)
{
    const auto* at = reinterpret_cast<const UTF8*>(text);
    const UTF8* const end = at + std::strlen(text);
    while (at < end)
    {
        if (*at < 0x80)
        {
            ++at;
            continue;
        }
        // The lead byte gives the length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4. A stray
        // continuation byte such as 0x80, or 0xF8 and above, gives 0 and is refused.
        const int length = (*at & 0xE0) == 0xC0 ? 2 : (*at & 0xF0) == 0xE0 ? 3 : (*at & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || !IsLegalUtf8Sequence(at, end))
            return false;
        // 0xED is a three-byte lead; a second byte of 0xA0 or more encodes U+D800..U+DFFF.
        if (at[0] == 0xED && at[1] >= 0xA0) // an encoded surrogate
            return false;
        at += length;
    }
    return true;
}
} // namespace

bool CStringParameter::Apply(CAtlString, CAtlString value)
{
    *m_target = value;
    return true;
}

bool CMultiValueParameter::Apply(CAtlString, CAtlString value)
{
    m_target->push_back(value);
    return true;
}

bool CFlagParameter::Apply(CAtlString, CAtlString)
{
    *m_target = true;
    return true;
}

void CActionParameter::SetAction(CmdLineAction action, bool guiValue)
{
    m_action = std::move(action);
    m_guiValue = guiValue;
}

bool CActionParameter::Apply(CAtlString name, CAtlString)
{
    // A second exclusive selection fails, the earlier action stays in place, and the refused name
    // is kept.
    if (m_exclusive && *m_selected)
    {
        m_refusedName = name;
        return false;
    }
    *m_runTarget = m_action;
    *m_selected = true;
    *m_guiFlag = m_guiValue;
    return true;
}

CErrorParameter::CErrorParameter(CmdLineAction* runTarget, bool* selected, bool* guiFlag,
                                 std::vector<CAtlString>* errors)
    : CActionParameter(runTarget, selected, guiFlag), CMultiValueParameter(errors)
{
    // Not exclusive, so every error is accepted. Each one sets the error action again and appends
    // another entry to the list.
    SetExclusive(false);
}

bool CErrorParameter::Apply(CAtlString name, CAtlString value)
{
    // The action part cannot refuse here because the parameter is never exclusive, so its result
    // is not needed.
    CActionParameter::Apply(name, value);
    CMultiValueParameter::Apply(name, value);
    return true;
}

bool CCmdLineParser::StripParamPrefix(CAtlString& argument)
{
    const int length = argument.GetLength();
    // "--proxy" and "-proxy" both give "proxy". A lone "-" is too short, so it counts as
    // positional.
    if (length >= 2 && argument[0] == L'-')
    {
        argument = argument.Mid(argument[1] == L'-' ? 2 : 1);
        return true;
    }
    if (length >= 1 && argument[0] == L'\\')
    {
        argument = argument.Mid(1);
        return true;
    }
    return false;
}

bool CCmdLineParser::ReportError(const wchar_t* error, const CAtlString& option)
{
    // The error code goes in as the name and the offending option as the value; the result is
    // always false.
    if (m_error)
        m_error->Apply(CAtlString(error), option);
    return false;
}

bool CCmdLineParser::Parse(int argc, const char* const* argv)
{
    // An argument that is not UTF-8 would be cut at its first bad byte (a
    // password, a proxy address): the command line is refused instead, and
    // only the argument's position is reported, never its text.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && !IsUtf8Text(argv[i]))
            return ReportError(L"INVALID_UTF8", CAtlString(std::to_string(i).c_str()));
    // argv[0] is kept so indexes match argv; ParseArguments skips index 0.
    std::vector<CAtlString> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.emplace_back(argv[i] ? argv[i] : "");
    return ParseArguments(std::move(arguments));
}

bool CCmdLineParser::ParseArguments(std::vector<CAtlString> arguments)
{
    bool result = true;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        CAtlString name = arguments[i];
        if (!StripParamPrefix(name))
        {
            // Without a default parameter, a positional argument fails the parse and no error is
            // reported.
            if (!m_default)
                return false;
            if (!m_default->Apply(CAtlString(), arguments[i]))
                result = false;
            continue;
        }
        const auto value = m_values.find(name);
        if (value != m_values.end())
        {
            CAtlString next;
            if (i + 1 < arguments.size())
                next = arguments[i + 1];
            CAtlString probe = next;
            // A value must follow and carry no prefix. "-proxy -verbose" reports PARAM_NO_VALUE,
            // and so does "-proxy -5".
            if (i + 1 >= arguments.size() || StripParamPrefix(probe))
                return ReportError(L"PARAM_NO_VALUE", name);
            ++i;
            if (!value->second->Apply(name, next))
                result = false;
            continue;
        }
        const auto flag = m_switches.find(name);
        if (flag != m_switches.end())
        {
            if (!flag->second->Apply(name, CAtlString()))
                result = false;
            continue;
        }
        // "name:value" form, split at the first colon: "-proxy:host:8080" gives "proxy" and
        // "host:8080". Only value options accept it.
        const int colon = name.Find(L':');
        if (colon < 0)
            return ReportError(L"UNKNOWN_PARAM", name);
        const CAtlString before = name.Left(colon);
        const auto colonValue = m_values.find(before);
        if (colonValue == m_values.end())
            return ReportError(L"UNKNOWN_PARAM", before);
        if (!colonValue->second->Apply(before, name.Mid(colon + 1)))
            result = false;
    }

    // The order of the checks is the default parameter, then value options, then switches; the
    // first refused name ends the parse.
    std::vector<const ICmdLineParam*> asked;
    if (m_default)
        asked.push_back(m_default);
    for (const auto& entry : m_values)
        asked.push_back(entry.second);
    for (const auto& entry : m_switches)
        asked.push_back(entry.second);
    for (const ICmdLineParam* param : asked)
    {
        const CAtlString refused = param->GetActionName();
        if (!refused.IsEmpty())
            return ReportError(L"GENERIC_ERROR", refused);
    }
    // False when any Apply failed, even if no error was reported.
    return result;
}

} // namespace update
