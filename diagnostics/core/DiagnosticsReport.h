// The diagnostics report: an HTML "System Summary Log" of the machine, the
// installed board software and, when asked, the board service's own part,
// written through CReportWriter. It saves, shows and sends the report; what
// the sections hold, where the report goes by default, and how it is shown,
// archived and mailed come from the platform class (DiagnosticsReportLinux.h).
//
// The report is written into a temp file beside its target and renamed into
// place before the board service is asked to append its part. The waits for
// the service run the calling thread's events (no sleeping), and questions
// and messages go out through ReportFrontEnd, so the core never sees a
// widget.
//
// Thread: the GUI thread; one report object per process.
#pragma once

#include "diagnostics/core/DiagLimits.h"
#include "diagnostics/core/ReportWriter.h"
#include "platform/core/AtlString.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vxdiag
{

enum
{
    REPORT_HARDWARE = 1,
    REPORT_SOFTWARE = 2,
    REPORT_DIDIR_SOFTWARE = 4,
    REPORT_SERVICE = 8,
    REPORT_ALL = 15,
};

// The questions and messages of the report, answered on the GUI thread. A
// missing function answers "no" (ask gives false) and shows nothing.
struct ReportFrontEnd
{
    // (title, question, answer) -> false when cancelled.
    std::function<bool(const QString&, const QString&, QString*)> ask;
    std::function<void(const QString&, const QString&)> information;
    std::function<void(const QString&, const QString&)> warning;
};

class CDiagnosticsReport
{
public:
    CDiagnosticsReport();
    virtual ~CDiagnosticsReport();
    CDiagnosticsReport(const CDiagnosticsReport&) = delete;
    CDiagnosticsReport& operator=(const CDiagnosticsReport&) = delete;

    virtual bool GetHardwareSummary(std::vector<ReportRow>& rows);
    virtual bool GetSoftwareSummary(std::vector<ReportRow>& rows);
    virtual bool GetDidirSoftwareSummary(std::vector<ReportRow>& rows);
    virtual bool SendReportFile(const CAtlString& binFolder, const CAtlString& reportPath);
    virtual bool ViewReportFile(const CAtlString& reportPath);
    virtual CAtlString GetDefaultReportPath() = 0;
    virtual CAtlString GetDidirDirectory();
    virtual CAtlString GetBinDirectory();
    // The arguments go to the program as one argument; with wait, true when
    // it ended with 0 within the program time limit (killed when it overran).
    virtual bool RunCommand(const CAtlString& program, const CAtlString& arguments, bool wait) = 0;

    // The board service: message 187 with the report file's path, the board
    // count and each board's controller model (the shared SDK client).
    virtual void SendServiceReport(const QString& reportPath);
    virtual int GetDidirCount();
    virtual int GetControllerModel(int board);

    static CDiagnosticsReport* GetInstance();
    static void ReleaseInstance();

    bool SaveReport(const CAtlString& path, int sections);
    bool ViewReport(const CAtlString& path, int sections);
    bool SendReport(const CAtlString& binFolder, const CAtlString& path, int sections);
    // Writes the report to the writer's path (a null writer: the default
    // path). False, with a warning naming the file, when it cannot be written.
    bool GenerateReport(CReportWriter* writer, int sections);

    void SetFrontEnd(const ReportFrontEnd& frontEnd) { m_frontEnd = frontEnd; }
    const ReportFrontEnd& FrontEnd() const { return m_frontEnd; }

    // The pause between the five looks for the service's closing tag and the
    // limit of a waited program.
    void SetLimits(const DiagLimits& limits) { m_limits = limits; }
    const DiagLimits& Limits() const { return m_limits; }
    // The date line of the reports' heads (empty: the clock).
    void SetDateLineSource(std::function<QString()> source) { m_dateSource = std::move(source); }

protected:
    CAtlString m_strDidirDirectory;
    ReportFrontEnd m_frontEnd;
    DiagLimits m_limits;
    std::function<QString()> m_dateSource;

private:
    CAtlString pathOrDefault(const CAtlString& path);
    void takeSnapshots(const QString& reportPath);
};

} // namespace vxdiag
