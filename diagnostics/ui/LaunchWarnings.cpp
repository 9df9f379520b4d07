/*
 * Warns the user when a command cannot start: the tool is not an executable file in the tools
 * folder, the help page is missing, or help could not be launched, in which case the browsers
 * tried are listed. Each check returns false only after showing its warning on the given parent,
 * so callers just stop.
 */
#include "diagnostics/ui/LaunchWarnings.h"

#include "diagnostics/core/DiagUtils.h"
#include "diagnostics/core/DidirToolsLauncher.h"
#include "platform/app/DesktopHelpers.h"

#include <QFileInfo>
#include <QMessageBox>

namespace vxdiag
{

namespace
{
void warn(QWidget* parent, const QString& text)
{
    QMessageBox::warning(parent, LaunchWarnings::tr("VXDiagnostics"), text, QMessageBox::Ok);
}
} // namespace

QString LaunchWarnings::NoBrowserText()
{
    return tr("No web browser was found (%1).").arg(BrowserProgramsDesktopFirst().join(QStringLiteral(", ")));
}

bool LaunchWarnings::ToolIsThere(QWidget* parent, const char* program)
{
    CDidirToolsLauncher launcher;
    const QString path = QString(launcher.GetToolsFolder()) + QLatin1Char('/') + QLatin1String(program);
    const QFileInfo file(path);
    if (file.isFile() && file.isExecutable())
        return true;
    // The message gives the full path built from the tools folder and the program name, so the
    // user sees where it was looked for.
    warn(parent, tr("Cannot start %1.\nThe program %2 was not found.").arg(QLatin1String(program), path));
    return false;
}

bool LaunchWarnings::OpenHelp(QWidget* parent)
{
    const QString page = CVXDiagUtils::HelpPagePath();
    if (!QFileInfo(page).isFile())
    {
        warn(parent, tr("Cannot open Help.\nThe help page %1 was not found.").arg(page));
        return false;
    }
    if (CVXDiagUtils::LaunchHelp())
        return true;
    warn(parent, tr("Cannot open Help.") + QLatin1Char('\n') + NoBrowserText());
    return false;
}

} // namespace vxdiag
