// The command-line parameter library of the installer: the parsed record
// (CCmdLineContext), the parameter interface and its classes, and the parser
// that walks the arguments and hands every occurrence to its parameter.
//
// Syntax: an option is written after "-", "--" or a backslash; option names
// are case-sensitive; a value follows as the next argument or after ":". The
// parser never prints: errors become finished texts in the context's
// m_errors, which every action reports first (ReportParameterErrors).
// An empty argument and a lone "-" carry no option prefix and are free
// arguments.
#pragma once

#include "platform/core/AtlString.h"

#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quorvane
{

class CConfiguration;

// The parsed command line; one record held by the application factory and
// handed by const reference to every action.
struct CCmdLineContext
{
    CAtlString m_applicationPath;   // the program's own file (the relaunch starts it)
    CAtlString m_source;            // -source, as typed
    CAtlString m_destination;       // -destination, as typed
    CAtlString m_configurationPath; // absolute path of -configuration's value
    CAtlString m_locale;
    CAtlString m_proxy;
    CAtlString m_username;
    CAtlString m_password;
    std::vector<CAtlString> m_aliases;       // -c, in command-line order
    std::vector<CAtlString> m_errors;        // finished error texts
    std::vector<CAtlString> m_freeArguments; // arguments without option prefix
    bool m_remote = false;
    bool m_allowDownload = false;
    bool m_verbose = false;
    bool m_authorized = false;
    bool m_overrideProxy = false;
    QStringList m_arguments; // the arguments after the program name, unparsed

    QStringList GetArguments() const { return m_arguments; }
    void SetArguments(const QStringList& arguments) { m_arguments = arguments; }
};

// Every action: the int is the program's exit code.
using CmdLineAction = std::function<int(const CCmdLineContext&, std::shared_ptr<CConfiguration>)>;
using CmdLineValueCallback = std::function<bool(const CAtlString&)>;

class ICmdLineParam
{
public:
    virtual ~ICmdLineParam() = default;
    // One occurrence: the option name as typed (without prefix) or a pseudo
    // name, and the value (empty for a switch).
    virtual bool Apply(CAtlString name, CAtlString value) = 0;
    // The pending error text, empty when there is none.
    virtual CAtlString GetError() = 0;
};

class CStringParameter : public virtual ICmdLineParam
{
public:
    explicit CStringParameter(CAtlString* target) : m_pTarget(target) {}
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetError() override { return CAtlString(); }

private:
    CAtlString* m_pTarget;
};

// Stored exactly as typed: no check, no normalisation.
class CPathParameter : public CStringParameter
{
public:
    using CStringParameter::CStringParameter;
};

class CMultiValueParameter : public virtual ICmdLineParam
{
public:
    explicit CMultiValueParameter(std::vector<CAtlString>* target) : m_pTarget(target) {}
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetError() override { return CAtlString(); }

private:
    std::vector<CAtlString>* m_pTarget;
};

class CFlagParameter : public virtual ICmdLineParam
{
public:
    explicit CFlagParameter(bool* target) : m_pTarget(target) {}
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetError() override { return CAtlString(); }

private:
    bool* m_pTarget;
};

// Chooses its action when applied first; exclusive by default, so a later
// action leaves the text Illegal: "name".
class CActionParameter : public virtual ICmdLineParam
{
public:
    CActionParameter(CmdLineAction* chosenAction, bool* actionTaken, bool* interactive);
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetError() override { return m_error; }
    void SetAction(const CmdLineAction& action, bool interactive);
    void SetExclusive(bool exclusive) { m_exclusive = exclusive; }

private:
    bool* m_pActionTaken;
    bool* m_pInteractive;
    bool m_interactive = false;
    bool m_exclusive = true;
    CmdLineAction* m_pChosenAction;
    CmdLineAction m_action;
    CAtlString m_error;
};

// Receives every parse error as a finished text; a missing value and the
// errors collected after the scan also choose its action (Usage).
class CErrorParameter : public CActionParameter, public CMultiValueParameter
{
public:
    CErrorParameter(CmdLineAction* chosenAction, bool* errorTaken, bool* interactive,
                    std::vector<CAtlString>* errors);
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetError() override { return CAtlString(); }
};

// "configuration" and "guid": the first of them calls its callback at once.
class CValueActionParameter : public virtual ICmdLineParam
{
public:
    explicit CValueActionParameter(bool* taken) : m_pTaken(taken) {}
    bool Apply(CAtlString name, CAtlString value) override;
    CAtlString GetError() override { return m_error; }
    void SetCallback(const CmdLineValueCallback& callback) { m_callback = callback; }

private:
    CmdLineValueCallback m_callback;
    bool* m_pTaken;
    CAtlString m_error;
};

class CCmdLineParser
{
public:
    static const wchar_t kDefaultParam[]; // "__DEFAULT_PARAM"
    static const wchar_t kParamNoValue[]; // "__PARAM_NO_VALUE"
    static const wchar_t kUnknownParam[]; // "__UNKNOWN_PARAM"
    static const wchar_t kGenericError[]; // "__GENERIC_ERROR"

    void SetDefaultParam(ICmdLineParam* param) { m_pDefaultParam = param; }
    void SetErrorParam(ICmdLineParam* param) { m_pErrorParam = param; }
    void AddValueParam(const CAtlString& name, ICmdLineParam* param) { m_valueParams[name] = param; }
    void AddSwitchParam(const CAtlString& name, ICmdLineParam* param) { m_switchParams[name] = param; }
    void Clear();

    // Each argument decoded from UTF-8; element 0 (the program) is skipped.
    bool Parse(int argc, char** argv);
    bool Parse(const std::vector<CAtlString>& arguments);

    // Removes "-", "--" or a backslash in front; false (text unchanged) when
    // there is none. An empty text and a lone "-" have none.
    static bool StripOptionPrefix(CAtlString& argument);

private:
    ICmdLineParam* m_pDefaultParam = nullptr;
    ICmdLineParam* m_pErrorParam = nullptr;
    std::map<CAtlString, ICmdLineParam*> m_valueParams;
    std::map<CAtlString, ICmdLineParam*> m_switchParams;
};

} // namespace quorvane
