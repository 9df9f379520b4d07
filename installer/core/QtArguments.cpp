/*
 * Removes Qt's own GUI options from a command line so the remaining arguments can be parsed alone,
 * and returns them in argv form.
 */
#include "installer/core/QtArguments.h"

#include <cstring>

namespace quorvane
{

namespace
{
// Options of QGuiApplication and QApplication that take a value, as the next
// argument or after "=".
const char* const kValueOptions[] = {"platform",
                                     "platformpluginpath",
                                     "platformtheme",
                                     "plugin",
                                     "qwindowgeometry",
                                     "geometry",
                                     "qwindowtitle",
                                     "title",
                                     "qwindowicon",
                                     "icon",
                                     "session",
                                     "display",
                                     "name",
                                     "style",
                                     "stylesheet",
                                     "qmljsdebugger"};
// Options without a value.
const char* const kFlagOptions[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// The name after "-" or "--", or null when the argument is no such option.
const char* OptionName(const char* argument)
{
    if (!argument || argument[0] != '-' || argument[1] == '\0')
        return nullptr;
    // One or two dashes are accepted. "--" alone gives an empty name, which matches no option, so
    // that argument is kept.
    return argument[1] == '-' ? argument + 2 : argument + 1;
}
} // namespace

std::vector<char*> StripQtGuiOptions(int argc, char** argv)
{
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i)
    {
        // The program name in argv[0] is always kept.
        const char* name = i > 0 ? OptionName(argv[i]) : nullptr;
        bool taken = false;
        if (name)
        {
            for (const char* option : kFlagOptions)
                taken = taken || std::strcmp(name, option) == 0;
            for (const char* option : kValueOptions)
            {
                const size_t length = std::strlen(option);
                // A value option matches as a prefix followed by "=" or the end of the argument.
                // Thus "-platformpluginpath" is not taken by "platform", nor "-stylesheet" by
                // "style"; each is still matched by its own entry.
                if (std::strncmp(name, option, length) != 0)
                    continue;
                if (name[length] == '=')
                    taken = true;
                else if (name[length] == '\0')
                {
                    taken = true;
                    // A value option that is the last argument has nothing after it to drop.
                    if (i + 1 < argc)
                        ++i; // its value
                }
            }
        }
        if (!taken)
            kept.push_back(argv[i]);
    }
    // The trailing null mirrors argv's terminator, so the data can be passed as argv with size()
    // minus one as argc.
    kept.push_back(nullptr);
    return kept;
}

} // namespace quorvane
