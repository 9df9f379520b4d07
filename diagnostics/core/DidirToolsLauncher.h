// Starts the product line's programs and the board service from the board
// software's tools folder, skipping a start while the program runs, and
// looks up a tool's application number by its window class.
//
// A program is started detached with an argument list: the path is one
// argument, the argument text is split at blanks (the callers build it from
// numbers and fixed flags only). No shell is involved, so no name or path can
// turn into a command. The running test looks for the full path in the
// command lines of the user's processes (/proc/<pid>/cmdline).
//
// Thread: the calling thread (the GUI thread); each call stands alone.
#pragma once

#include "platform/core/AtlString.h"

#include <QString>
#include <QStringList>

namespace vxdiag
{

// The window classes the platform report asks about.
inline constexpr wchar_t kServiceWindowClass[] = L"FALCON88";
inline constexpr wchar_t kDidirToolsWindowClass[] = L"VeltraDidirToolsUniqueClass";
inline constexpr wchar_t kTactivaWindowClass[] = L"Tactiva10";
inline constexpr wchar_t kTethraWindowClass[] = L"MobileDeviceManagerClass";
inline constexpr wchar_t kBorealisWindowClass[] = L"BorealisClass";

// The program files of the tool table, relative to the tools folder.
inline constexpr char kVistrelViewProgram[] = "VistrelView";
inline constexpr char kVistrelTrackerProgram[] = "VistrelTracker";
inline constexpr char kOrientProgram[] = "Orient";
inline constexpr char kServiceProgram[] = "VeltraDidirService";

// The folder used when neither the installation record nor the own program
// folder names one.
inline constexpr char kDefaultToolsFolder[] = "/usr/local/Veltra Technologies Inc/Veltra Didir Software";

class CDidirToolsLauncher
{
public:
    CDidirToolsLauncher();
    virtual ~CDidirToolsLauncher();

    // The installation record's folder + "/bin", else the own program folder,
    // else kDefaultToolsFolder; never with a trailing "/".
    CAtlString GetToolsFolder();
    // tools folder + "/" + program, started by StartProgram.
    int LaunchTool(const CAtlString& program, const CAtlString& arguments, int showCommand);
    // -1 for an empty path; otherwise 0, whether the program was started, was
    // found running or could not be started. A path holding "Screen Capture"
    // is started without the running test.
    int StartProgram(CAtlString path, CAtlString arguments, int showCommand);
    bool FileExists(const CAtlString& path);

    // Whether the full path shows in a command line of the user's processes
    // (a path beginning with "//" is searched with one "/" less).
    static bool IsRunning(const QString& path, const QString& procRoot = QString());
    // The argument list a start hands over: the text split at blanks.
    static QStringList SplitArguments(const QString& arguments);

    // The tool table.
    int LaunchVistrelView(const CAtlString& arguments);
    int LaunchVistrelTracker(const CAtlString& arguments);
    int LaunchOrient(CAtlString mode, CAtlString board);
    int StartService();

private:
    CAtlString m_keyPath;
};

// The application number of a window class on the application channel; 0 for
// a class the application table does not hold (so a report row built on it
// reads "stopped"). The title is not used.
int FindToolWindow(const wchar_t* windowClass, const wchar_t* windowTitle);

} // namespace vxdiag
