// The small services the diagnostics window and its dialogs share: string
// conversions, big-endian readers for controller answers, the board
// software's folder, finding and ending programs by name, starting the
// orientation and camera tools for a board, and the help page.
//
// Programs are found through /proc (ProcessTable.h) and started with
// argument lists (DidirToolsLauncher.h); no shell is run.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/core/DiagLimits.h"
#include "platform/core/AtlString.h"

#include <QString>

namespace vxdiag
{

class CVXDiagUtils
{
public:
    // procRoot: the folder read as /proc ("" the real one).
    explicit CVXDiagUtils(const DiagLimits& limits = DiagLimits(), const QString& procRoot = QString())
        : m_limits(limits), m_procRoot(procRoot)
    {
    }
    virtual ~CVXDiagUtils() = default;

    static QString ToQString(const CAtlString& text);
    static CAtlString ToAtlString(const QString& text);
    static QString ToQString(const wchar_t* text);

    static unsigned ReadUInt16BE(const unsigned char* bytes);
    static quint32 ReadUInt32BE(const unsigned char* bytes);
    static float ReadFloatBE(const unsigned char* bytes);

    // "Didir Directory" of the installation record without a leading
    // "file://", ending in "/" ("/" when missing).
    static CAtlString GetDidirDirectory();
    static bool IsServiceMenuHidden() { return false; }
    static int LaunchProgram(CAtlString program, CAtlString arguments);
    // True when more than one of the user's processes has the name's
    // command name (the caller itself is one of them).
    static bool IsProgramRunning(const CAtlString& name, const CAtlString& title);
    // The last listed of the user's processes whose command name is the
    // name's 15-byte cut; 0 when none.
    static int GetProcessId(const CAtlString& name, const QString& procRoot = QString());
    // The program's help page: <board software folder>Help/Diagnostics/VXDiag.htm.
    static QString HelpPagePath();
    static bool LaunchHelp();

    // Ends the process GetProcessId finds: SIGTERM, SIGKILL after the kill
    // grace of the limits. True when one was found.
    bool KillProgram(const CAtlString& name);
    int RunOrient(int mode, int board, bool noOrientAfterCalibrate);
    int RunVistrelTracker(int board);
    int RunVistrelView(int board);

    // The argument texts RunOrient hands to the orientation tool.
    static QString OrientModeText(int mode, bool noOrientAfterCalibrate);

private:
    DiagLimits m_limits;
    QString m_procRoot;
};

} // namespace vxdiag
