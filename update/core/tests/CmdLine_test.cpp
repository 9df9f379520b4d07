// The command-line scan over an owner declared like the tool's factory:
// value options proxy, username, password; switches verbose, overrideproxy
// and the exclusive action silent; positional arguments select the normal
// action; errors select the error action without GUI.
#include "update/core/CmdLine.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace update;

namespace
{

enum Action
{
    None = 0,
    Normal = 1,
    Silent = 2,
    Error = 3
};

// Every parameter object is built from pointers into this same Owner (its context, run,
// actionSelected, gui), so what a scan sets is read back from these fields after Parse returns.
struct Owner
{
    bool gui = true;
    bool actionSelected = false;
    bool errorSelected = false;
    CCmdLineContext context;
    // With no arguments nothing replaces this and the result stays Normal; an action parameter
    // that is chosen writes its own action here through the pointer it was given.
    CmdLineAction run = [](const CCmdLineContext&) { return int(Normal); };
    CStringParameter proxy{&context.m_proxy};
    CStringParameter user{&context.m_userName};
    CStringParameter password{&context.m_password};
    // Silent and positional share actionSelected, which is how the table's conflicts arise:
    // "anything -silent" fails naming "silent", because the positional argument had already chosen
    // an action.
    CActionParameter silent{&run, &actionSelected, &gui};
    CActionParameter positional{&run, &actionSelected, &gui};
    // Receives the offending name, or the argument's 1-based position for bad UTF-8, in
    // context.m_errors; every error row clears gui.
    CErrorParameter error{&run, &errorSelected, &gui, &context.m_errors};
    CFlagParameter verbose{&context.m_verbose};
    CFlagParameter overrideProxy{&context.m_overrideProxy};
    CCmdLineParser parser;

    Owner()
    {
        parser.AddValueParam(L"proxy", &proxy);
        parser.AddValueParam(L"username", &user);
        parser.AddValueParam(L"password", &password);
        parser.AddSwitchParam(L"verbose", &verbose);
        parser.AddSwitchParam(L"overrideproxy", &overrideProxy);
        silent.SetAction([](const CCmdLineContext&) { return int(Silent); }, true);
        parser.AddSwitchParam(L"silent", &silent);
        error.SetAction([](const CCmdLineContext&) { return int(Error); }, false);
        parser.SetErrorParam(&error);
        positional.SetAction([](const CCmdLineContext&) { return int(Normal); }, true);
        // Gets each argument without a recognised option prefix: the rows treat "-", "--" and "\\"
        // as prefixes, but "/silent", a lone "-", "" and "a:b" as positional.
        parser.SetDefaultParam(&positional);
    }

    // Puts the program name in front as argv[0], as a real main would receive it; the c_str
    // pointers stay valid because args outlives the call.
    bool Parse(const std::vector<std::string>& args)
    {
        std::vector<const char*> argv{"VeltraProductUpdate"};
        for (const auto& a : args)
            argv.push_back(a.c_str());
        return parser.Parse(static_cast<int>(argv.size()), argv.data());
    }
};

struct Case
{
    std::vector<std::string> args;
    bool result;
    Action action;
    bool gui;
    const char* errorName; // the one offending name, or null for none
    const char* proxy;
};

// QString::toStdString yields UTF-8, so the result compares directly with the table's byte
// strings, including the multibyte rows.
std::string Narrow(const CAtlString& text)
{
    return QString(text).toStdString();
}

} // namespace

// Each row gets a fresh Owner, so no flag, value or chosen action carries from one row to the
// next.
TEST(CmdLine, ScanTable)
{
    // Names match with case ("-Proxy" is unknown), only the first ":" ends the name ("host:8080"
    // stays whole), a value that starts with an option prefix counts as missing while "-" is
    // taken, and a repeated value option keeps the last value.
    const Case cases[] = {
        {{}, true, Normal, true, nullptr, ""},
        {{"-verbose"}, true, Normal, true, nullptr, ""},
        {{"-silent"}, true, Silent, true, nullptr, ""},
        {{"--silent"}, true, Silent, true, nullptr, ""},
        {{"\\silent"}, true, Silent, true, nullptr, ""},
        {{"/silent"}, true, Normal, true, nullptr, ""}, // positional
        {{"-silent", "-silent"}, false, Error, false, "silent", ""},
        {{"anything", "-silent"}, false, Error, false, "silent", ""},
        {{"-silent", "anything"}, false, Silent, true, nullptr, ""},
        {{"first", "second"}, false, Normal, true, nullptr, ""},
        {{"-silent", "-bogus"}, false, Error, false, "bogus", ""},
        {{"-help"}, false, Error, false, "help", ""},
        {{"-?"}, false, Error, false, "?", ""},
        {{"--"}, false, Error, false, "", ""},
        {{"-Proxy", "x"}, false, Error, false, "Proxy", ""},
        {{"-verbose:yes"}, false, Error, false, "verbose", ""},
        {{"-proxy:host:8080"}, true, Normal, true, nullptr, "host:8080"},
        {{"-proxy:"}, true, Normal, true, nullptr, ""},
        {{"-proxy", "a", "-proxy", "b"}, true, Normal, true, nullptr, "b"},
        {{"-proxy"}, false, Error, false, "proxy", ""},
        {{"-proxy", "-username"}, false, Error, false, "proxy", ""},
        {{"-proxy", "\\x"}, false, Error, false, "proxy", ""},
        // The scan stops at the first error: the later unknown option is
        // never reported and the later value never taken.
        {{"-bogus", "-other", "-proxy", "late"}, false, Error, false, "bogus", ""},
        {{"-proxy", "kept", "-bogus"}, false, Error, false, "bogus", "kept"},
        // A lone "-" and an empty argument are positional.
        {{"-"}, true, Normal, true, nullptr, ""},
        {{""}, true, Normal, true, nullptr, ""},
        {{"a:b"}, true, Normal, true, nullptr, ""},
        {{"-proxy", "-"}, true, Normal, true, nullptr, "-"},
        // An argument that is not UTF-8 is never cut at its bad byte: the
        // whole line is refused, naming the argument's position only.
        {{"-password", "p\xe4ss"}, false, Error, false, "2", ""},
        {{"-password:p\xe4ss"}, false, Error, false, "1", ""},
        {{"-proxy", "host", "-silent", "\xc3"}, false, Error, false, "4", ""},
        {{"-proxy", "h\xc3\xa4st"}, true, Normal, true, nullptr, "h\xc3\xa4st"},
        {{"-proxy", "\xed\xa0\x80"}, false, Error, false, "2", ""}, // an encoded surrogate
        {{"-proxy", "\xc0\xaf"}, false, Error, false, "2", ""},     // an overlong "/"
        {{"-proxy", "\xf0\x9f\x98\x80"}, true, Normal, true, nullptr, "\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases)
    {
        std::string line;
        for (const auto& a : c.args)
            line += "[" + a + "]";
        SCOPED_TRACE(line);
        Owner owner;
        EXPECT_EQ(owner.Parse(c.args), c.result);
        // Run is checked even when Parse fails: "-silent anything" returns false yet keeps Silent
        // and reports no error.
        EXPECT_EQ(owner.run(owner.context), c.action);
        EXPECT_EQ(owner.gui, c.gui);
        if (c.errorName)
        {
            // Exactly one error is expected, since the scan stops at the first one.
            ASSERT_EQ(owner.context.m_errors.size(), 1u);
            EXPECT_EQ(Narrow(owner.context.m_errors[0]), c.errorName);
        }
        else
        {
            EXPECT_TRUE(owner.context.m_errors.empty());
        }
        EXPECT_EQ(Narrow(owner.context.m_proxy), c.proxy);
    }
}

TEST(CmdLine, FlagsAndValuesLand)
{
    Owner owner;
    // A repeated switch is accepted, and "-password:s:e cret" splits only at its first colon,
    // keeping "s:e cret" whole.
    EXPECT_TRUE(
        owner.Parse({"-overrideproxy", "-username", "ann", "-password:s:e cret", "-verbose", "-verbose"}));
    EXPECT_TRUE(owner.context.m_overrideProxy);
    EXPECT_TRUE(owner.context.m_verbose);
    EXPECT_EQ(Narrow(owner.context.m_userName), "ann");
    EXPECT_EQ(Narrow(owner.context.m_password), "s:e cret");
    EXPECT_EQ(owner.run(owner.context), Normal);
}

TEST(CmdLine, Utf8ArgumentsAreDecoded)
{
    Owner owner;
    EXPECT_TRUE(owner.Parse({"-proxy", "h\xc3\xb6st"}));
    // Compared as QString, so the test checks the decoded text rather than the raw bytes.
    EXPECT_EQ(QString(owner.context.m_proxy), QString::fromUtf8("h\xc3\xb6st"));
}
