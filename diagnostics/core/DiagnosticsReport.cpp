/*
 * Builds the HTML system summary report and drives its save, view and send paths. SaveReport,
 * ViewReport and SendReport each normalize the path, then call GenerateReport, which writes the
 * header, the chosen summary tables, and the footer unless the board service is to append its own
 * part. The base summary, send and view hooks all answer false, so the platform object that
 * GetInstance creates must supply them. One process-wide object lives behind GetInstance until
 * ReleaseInstance deletes it.
 */
#include "diagnostics/core/DiagnosticsReport.h"

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/DiagnosticsReportLinux.h"
#include "didir/client/VXDidirSettings.h"
#include "didir/client/VXSDK2.h"
#include "didir/client/VXSDKDiagnostics.h"
#include "platform/xml/FileOutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace vxdiag
{

namespace
{

CDiagnosticsReport*& instance()
{
    // A function-local static, so the pointer exists before its first use; GetInstance and
    // ReleaseInstance both change it through the returned reference.
    static CDiagnosticsReport* report = nullptr;
    return report;
}

// Runs the thread's events for ms milliseconds.
void waitWithEvents(int ms)
{
    // A local loop quit by a single-shot timer keeps this thread's timers and signals serviced for
    // the whole wait.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The context lupdate gives the class's members.
QString tr(const char* text)
{
    return QCoreApplication::translate("vxdiag::CDiagnosticsReport", text);
}

} // namespace

CDiagnosticsReport::CDiagnosticsReport()
    : m_strDidirDirectory(diag::ReadInstallInformation(kInstallInfoDidirDirectory))
{
}

CDiagnosticsReport::~CDiagnosticsReport() = default;

// The base answers false for every section, so GenerateReport stops at the first chosen table
// unless a subclass overrides it.
bool CDiagnosticsReport::GetHardwareSummary(std::vector<ReportRow>&)
{
    return false;
}

bool CDiagnosticsReport::GetSoftwareSummary(std::vector<ReportRow>&)
{
    return false;
}

bool CDiagnosticsReport::GetDidirSoftwareSummary(std::vector<ReportRow>&)
{
    return false;
}

// False here; the platform class asks the questions, builds the archive and mails it.
bool CDiagnosticsReport::SendReportFile(const CAtlString&, const CAtlString&)
{
    return false;
}

bool CDiagnosticsReport::ViewReportFile(const CAtlString&)
{
    return false;
}

CAtlString CDiagnosticsReport::GetDidirDirectory()
{
    return m_strDidirDirectory;
}

CAtlString CDiagnosticsReport::GetBinDirectory()
{
    return GetDidirDirectory();
}

void CDiagnosticsReport::SendServiceReport(const QString& reportPath)
{
    // Each call makes a short-lived diagnostics client with no parent and hands it the report path
    // as a wide string.
    CVXSDK2Diag diag(nullptr);
    diag.SendReportFolder(CAtlString(reportPath).GetString());
}

int CDiagnosticsReport::GetDidirCount()
{
    // A fresh SDK client per call; GetControllerModel does the same, so each board query in
    // takeSnapshots opens its own client.
    CVXSDK2 sdk(false);
    return sdk.GetDidirCount();
}

int CDiagnosticsReport::GetControllerModel(int board)
{
    CVXSDK2 sdk(false);
    CVXSDK2DidirSettings settings(&sdk);
    return settings.GetControllerModel(board);
}

CDiagnosticsReport* CDiagnosticsReport::GetInstance()
{
    // Creates the platform object on the first call and returns the same pointer on later calls.
    if (!instance())
        instance() = new CDiagnosticsReportLinux();
    return instance();
}

void CDiagnosticsReport::ReleaseInstance()
{
    // Deleting a null pointer does nothing, so a second ReleaseInstance is harmless; the reset
    // lets the next GetInstance build a new object.
    delete instance();
    instance() = nullptr;
}

CAtlString CDiagnosticsReport::pathOrDefault(const CAtlString& path)
{
    // Backslashes become forward slashes and one trailing slash is dropped unless the path is just
    // "/"; empty text takes GetDefaultReportPath.
    QString text = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text.isEmpty() ? GetDefaultReportPath() : CAtlString(text);
}

bool CDiagnosticsReport::SaveReport(const CAtlString& path, int sections)
{
    // The writer only names the target here; GenerateReport opens and writes it.
    CReportWriter writer(pathOrDefault(path));
    return GenerateReport(&writer, sections);
}

bool CDiagnosticsReport::ViewReport(const CAtlString& path, int sections)
{
    CReportWriter writer(pathOrDefault(path));
    if (!GenerateReport(&writer, sections))
        return false;
    // Shows the writer's normalized path, not the caller's raw text.
    return ViewReportFile(writer.GetFilePath());
}

bool CDiagnosticsReport::SendReport(const CAtlString& binFolder, const CAtlString& path, int sections)
{
    CReportWriter writer(pathOrDefault(path));
    if (!GenerateReport(&writer, sections))
        return false;
    // Snapshots are written into the report's folder before sending, so the archive step finds
    // them next to the report.
    takeSnapshots(writer.GetFilePath());
    return SendReportFile(binFolder, writer.GetFilePath());
}

void CDiagnosticsReport::takeSnapshots(const QString& reportPath)
{
    // The report's folder, found by the last forward slash, which pathOrDefault provides for paths
    // that pass through it.
    const QString folder = reportPath.left(reportPath.lastIndexOf(QLatin1Char('/')));
    const int count = GetDidirCount();
    const QString program = QString(GetBinDirectory()) + QStringLiteral("/VistrelView");
    // Boards are numbered from 1 through the count; a count of zero or less takes no snapshots.
    for (int board = 1; board <= count; ++board)
    {
        const int model = GetControllerModel(board);
        // Only these two controller models get a picture; all other boards are skipped.
        if (model != 142 && model != 139)
            continue;
        const QString snapshot = folder + QStringLiteral("/VistrelView-%1.png").arg(board);
        // Board number first, then the quoted output path: board 2 gives 2
        // "<folder>/VistrelView-2.png" -autosave, passed as one argument string.
        const QString arguments = QStringLiteral("%1 \"%2\" -autosave").arg(board).arg(snapshot);
        // Waited, so each picture is written before the next board and before the archive is
        // built.
        RunCommand(CAtlString(program), CAtlString(arguments), true);
    }
}

bool CDiagnosticsReport::GenerateReport(CReportWriter* writer, int sections)
{
    // Owns a writer only when the caller passed none; it is freed on every return.
    std::unique_ptr<CReportWriter> owned;
    if (!writer)
    {
        owned.reset(new CReportWriter(GetDefaultReportPath()));
        writer = owned.get();
    }
    // An empty date source leaves the writer on its clock.
    if (m_dateSource)
        writer->SetDateLineSource(m_dateSource);
    const QString target = writer->GetFilePath();
    // Written into a new file beside the target and renamed over it once
    // complete, so a failed write never leaves half a report in its place.
    bool r = false;
    // Set inside the callback; true only when every chosen table succeeded and the service part
    // was asked for, which means the footer was left off for the service to append.
    bool servicePart = false;
    const bool replaced = ReplaceFileOutsideGalleryWith(
        CVeltraFilePath(CAtlString(target)),
        [&](int fd)
        {
            if (!writer->OpenDescriptor(fd))
                return false;
            r = writer->WriteHeader(CAtlString("System Summary Log"),
                                    CAtlString("Veltra Didir Software System Summary Log"));
            std::vector<ReportRow> rows;
            const struct
            {
                int flag;
                bool (CDiagnosticsReport::*gather)(std::vector<ReportRow>&);
                const char* caption;
            } tables[] = {
                {REPORT_HARDWARE, &CDiagnosticsReport::GetHardwareSummary, "System Hardware Summary"},
                {REPORT_SOFTWARE, &CDiagnosticsReport::GetSoftwareSummary, "System Software Summary"},
                {REPORT_DIDIR_SOFTWARE, &CDiagnosticsReport::GetDidirSoftwareSummary,
                 "Veltra Didir Software"},
            };
            for (const auto& table : tables)
            {
                // Once a table fails, the remaining tables are skipped and r stays false.
                if (!r || !(sections & table.flag))
                    continue;
                // The row vector is reused and cleared after each table, so rows never carry into
                // the next table.
                r = (this->*table.gather)(rows) && writer->WriteTable(rows, CAtlString(table.caption));
                rows.clear();
            }
            servicePart = r && (sections & REPORT_SERVICE);
            if (!servicePart)
                writer->WriteFooter();
            // The callback's result decides whether the replacement happens, while r is kept
            // apart, so a failed table with a good close still replaces the file and the method
            // returns false.
            return writer->Close();
        });
    if (!replaced)
    {
        // Only a failed file write warns; a failed table returns false without a message.
        if (m_frontEnd.warning)
            m_frontEnd.warning(tr("Diagnostics Report"), tr("Cannot write the report file %1.").arg(target));
        return false;
    }
    if (servicePart)
    {
        SendServiceReport(target);
        // Looks up to five times for the closing HTML tag, pausing serviceWaitMs between looks
        // with events running; the result is r either way.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            const bool done = writer->Open(eReportRead) && writer->HasHtmlEnd();
            // Closed on every pass, even when Open failed, so the next Open starts fresh.
            writer->Close();
            if (done)
                break;
            waitWithEvents(m_limits.serviceWaitMs);
        }
    }
    return r;
}

} // namespace vxdiag
