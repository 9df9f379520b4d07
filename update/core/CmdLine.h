// The update tool's command-line parameters and their parser.
//
// Options start with "-", "--" or a backslash; everything else is
// positional. A value option takes the next argument (which must not look
// like an option) or the text after the first ":" of "-name:value". The
// scan stops at the first error and reports it to the error parameter under
// "PARAM_NO_VALUE" or "UNKNOWN_PARAM"; after the scan, a refused second
// exclusive action given by name is reported as "GENERIC_ERROR". An
// argument that is not well-formed UTF-8 stops everything before the scan:
// "INVALID_UTF8" with the argument's position (never its text). An empty
// argument and a lone "-" are positional. Nothing here prints anything.
#pragma once

#include "update/core/CmdLineContext.h"

#include <functional>
#include <map>
#include <vector>

namespace update
{

using CmdLineAction = std::function<int(const CCmdLineContext&)>;

class ICmdLineParam
{
public:
    virtual ~ICmdLineParam() = default;
    // One occurrence: the option name without prefix (empty for a
    // positional argument) and its value (empty for a switch).
    virtual bool Apply(CAtlString name, CAtlString value) = 0;
    // After the scan: the name of a refused selection, else empty.
    virtual CAtlString GetActionName() const = 0;
};

class CStringParameter : public virtual ICmdLineParam
{
public:
    explicit CStringParameter(CAtlString* target) : m_target(target) {}
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetActionName() const override { return CAtlString(); }

private:
    CAtlString* m_target;
};

class CMultiValueParameter : public virtual ICmdLineParam
{
public:
    explicit CMultiValueParameter(std::vector<CAtlString>* target) : m_target(target) {}
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetActionName() const override { return CAtlString(); }

private:
    std::vector<CAtlString>* m_target;
};

class CFlagParameter : public virtual ICmdLineParam
{
public:
    explicit CFlagParameter(bool* target) : m_target(target) {}
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetActionName() const override { return CAtlString(); }

private:
    bool* m_target;
};

// Selects an action: copies it into the owner's run slot, sets the owner's
// selection flag and writes its GUI value into the owner's GUI flag. An
// exclusive one refuses when an action was selected already and remembers
// the name it came under.
class CActionParameter : public virtual ICmdLineParam
{
public:
    CActionParameter(CmdLineAction* runTarget, bool* selected, bool* guiFlag)
        : m_selected(selected), m_guiFlag(guiFlag), m_runTarget(runTarget)
    {
    }
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetActionName() const override { return m_refusedName; }

    void SetAction(CmdLineAction action, bool guiValue);
    void SetExclusive(bool exclusive) { m_exclusive = exclusive; }

private:
    bool* m_selected;
    bool* m_guiFlag;
    bool m_guiValue = true;
    bool m_exclusive = true;
    CmdLineAction* m_runTarget;
    CmdLineAction m_action;
    CAtlString m_refusedName;
};

// Receives the error reports: always selects its action and collects the
// offending option names (the error's own name is not kept).
class CErrorParameter : public CActionParameter, public CMultiValueParameter
{
public:
    CErrorParameter(CmdLineAction* runTarget, bool* selected, bool* guiFlag, std::vector<CAtlString>* errors);
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetActionName() const override { return CAtlString(); }
};

// Holds the named parameters (never owns them) and walks the arguments.
class CCmdLineParser
{
public:
    void SetDefaultParam(ICmdLineParam* param) { m_default = param; }
    void SetErrorParam(ICmdLineParam* param) { m_error = param; }
    void AddValueParam(const CAtlString& name, ICmdLineParam* param) { m_values[name] = param; }
    void AddSwitchParam(const CAtlString& name, ICmdLineParam* param) { m_switches[name] = param; }

    // The arguments (the first, the program name, is skipped) decoded as
    // UTF-8.
    bool Parse(int argc, const char* const* argv);
    bool ParseArguments(std::vector<CAtlString> arguments);
    // Removes "--", "-" or a backslash in front; false (unchanged) when the
    // argument has none of them. A lone "-" counts as positional.
    static bool StripParamPrefix(CAtlString& argument);

private:
    bool ReportError(const wchar_t* error, const CAtlString& option);

    ICmdLineParam* m_default = nullptr;
    ICmdLineParam* m_error = nullptr;
    std::map<CAtlString, ICmdLineParam*> m_values;
    std::map<CAtlString, ICmdLineParam*> m_switches;
};

} // namespace update
