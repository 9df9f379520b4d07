/*
 * Implements the shared helpers: conversions between Qt and ATL strings, big-endian readers over
 * answer bytes, and program control. Finding and ending processes go through the process table,
 * and each program start uses a fresh tool launcher. Only KillProgram uses the object's limits and
 * proc folder; the other methods are static or build their own launcher.
 */
#include "diagnostics/core/DiagUtils.h"

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/DidirToolsLauncher.h"
#include "diagnostics/core/ProcessTable.h"
#include "platform/app/DesktopHelpers.h"
#include "platform/services/UrlOpener.h"

#include <QUrl>

#include <cstring>

namespace vxdiag
{

QString CVXDiagUtils::ToQString(const CAtlString& text)
{
    return text;
}

CAtlString CVXDiagUtils::ToAtlString(const QString& text)
{
    return CAtlString(text);
}

QString CVXDiagUtils::ToQString(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

unsigned CVXDiagUtils::ReadUInt16BE(const unsigned char* bytes)
{
    // Example: bytes 01 02 give 258.
    return bytes[0] * 256u + bytes[1];
}

quint32 CVXDiagUtils::ReadUInt32BE(const unsigned char* bytes)
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) |
           quint32(bytes[3]);
}

float CVXDiagUtils::ReadFloatBE(const unsigned char* bytes)
{
    const quint32 bits = ReadUInt32BE(bytes);
    float value;
    // memcpy reinterprets the 32 bits as a float without a pointer cast.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

CAtlString CVXDiagUtils::GetDidirDirectory()
{
    QString folder = diag::ReadInstallInformation(kInstallInfoDidirDirectory);
    if (folder.startsWith(QLatin1String("file://")))
        folder.remove(0, 7);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return CAtlString(folder);
}

int CVXDiagUtils::LaunchProgram(CAtlString program, CAtlString arguments)
{
    CDidirToolsLauncher launcher;
    return launcher.StartProgram(program, arguments, 1);
}

bool CVXDiagUtils::IsProgramRunning(const CAtlString& name, const CAtlString& title)
{
    (void)title;
    // The count includes the calling process, so a single match means only the caller is running.
    return CountRunningProcesses(name) > 1;
}

int CVXDiagUtils::GetProcessId(const CAtlString& name, const QString& procRoot)
{
    return diag::FindProcessByCommandName(name, procRoot);
}

QString CVXDiagUtils::HelpPagePath()
{
    return QString(GetDidirDirectory()) + QLatin1String("Help/Diagnostics/VXDiag.htm");
}

bool CVXDiagUtils::LaunchHelp()
{
    return OpenUrlInBrowser(QUrl::fromLocalFile(HelpPagePath()));
}

bool CVXDiagUtils::KillProgram(const CAtlString& name)
{
    const int pid = GetProcessId(name, m_procRoot);
    // A pid of 0 means no process matched, so nothing is signalled.
    if (pid <= 0)
        return false;
    diag::EndProcess(pid, m_limits.killGraceMs);
    return true;
}

QString CVXDiagUtils::OrientModeText(int mode, bool noOrientAfterCalibrate)
{
    // The flag takes effect only for mode 7: (7, true) gives "7 -NoOrientAfterCalibrate", while
    // (5, true) gives "5".
    if (noOrientAfterCalibrate && mode == 7)
        return QStringLiteral("%1 -NoOrientAfterCalibrate").arg(mode);
    return QString::number(mode);
}

int CVXDiagUtils::RunOrient(int mode, int board, bool noOrientAfterCalibrate)
{
    CDidirToolsLauncher launcher;
    return launcher.LaunchOrient(CAtlString(OrientModeText(mode, noOrientAfterCalibrate)),
                                 CAtlString(QString::number(board)));
}

int CVXDiagUtils::RunVistrelTracker(int board)
{
    CDidirToolsLauncher launcher;
    // Board 2 gives the argument text "2 0", and the view tool gets the same form.
    return launcher.LaunchVistrelTracker(CAtlString(QStringLiteral("%1 0").arg(board)));
}

int CVXDiagUtils::RunVistrelView(int board)
{
    CDidirToolsLauncher launcher;
    return launcher.LaunchVistrelView(CAtlString(QStringLiteral("%1 0").arg(board)));
}

} // namespace vxdiag
