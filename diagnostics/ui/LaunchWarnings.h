// Says what is missing when a command cannot start its tool, open its help
// page or find a browser: each call shows a warning on the parent window
// that names the program or file that was not found (or the browsers that
// were tried), in the manner of "Cannot open Help.".
//
// Thread: the GUI thread.
#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

namespace vxdiag
{

class LaunchWarnings
{
    Q_DECLARE_TR_FUNCTIONS(LaunchWarnings)

public:
    // True when the program is an executable file in the tools folder;
    // otherwise a warning names the path that was looked for.
    static bool ToolIsThere(QWidget* parent, const char* program);
    // Opens the program's help page; when the page does not exist or no
    // browser could be started, a warning says which. True when opened.
    static bool OpenHelp(QWidget* parent);
    // "No web browser was found (<the programs tried>)."
    static QString NoBrowserText();
};

} // namespace vxdiag
