// The report of this platform: processor and memory from /proc, the
// operating system, host, language and user, the installed board software
// and whether its programs run; the default report file in the user's temp
// folder; showing the report in a browser; and the send step: four
// questions, the system profile archive (built here, with the report, the
// service log and the camera snapshots of the report's folder) and the mail
// script, which gets its words as arguments and the body on its input.
//
// Thread: the GUI thread.
#pragma once

#include "diagnostics/core/DiagnosticsReport.h"

#include <QString>
#include <QStringList>

#include <map>

namespace vxdiag
{

class CDiagnosticsReportLinux : public CDiagnosticsReport
{
public:
    CDiagnosticsReportLinux();
    ~CDiagnosticsReportLinux() override;

    bool GetHardwareSummary(std::vector<ReportRow>& rows) override;
    bool GetSoftwareSummary(std::vector<ReportRow>& rows) override;
    bool GetDidirSoftwareSummary(std::vector<ReportRow>& rows) override;
    bool SendReportFile(const CAtlString& binFolder, const CAtlString& reportPath) override;
    bool ViewReportFile(const CAtlString& reportPath) override;
    CAtlString GetDefaultReportPath() override;
    CAtlString GetBinDirectory() override;
    bool RunCommand(const CAtlString& program, const CAtlString& arguments, bool wait) override;

    // Whether the board service is connected (the SDK's connection), and
    // whether a program of that window class is in the application table
    // and its channel server takes a connection.
    virtual bool IsServiceConnected();
    virtual bool IsToolAnswering(const wchar_t* windowClass);

    // "<temp folder>/VeltraSystemProfile_MM-DD-YYYY.zip" for today.
    QString ArchivePath();
    // Builds the archive: the report, the service log and every
    // "VistrelView*.png" of the report's folder under their bare names.
    bool BuildArchive(const QString& archive, const QString& reportPath, const QString& serviceLog);
    // The service log named by the machine settings, else the board
    // software's bin folder's VeltraDidirService.log.
    QString ServiceLogPath();
    // The mailbox the report goes to (a setting, kSupportMailbox by default).
    static QString SupportMailbox();
    // veltramail.pl's arguments for a report.
    static QStringList MailArguments(const QString& recipient, const QString& from, const QString& archive);

    const std::map<QString, QString>& CpuInfo() const { return m_cpuInfo; }
    const std::map<QString, QString>& MemInfo() const { return m_memInfo; }

private:
    void LoadProcInfo();

    std::map<QString, QString> m_cpuInfo;
    std::map<QString, QString> m_memInfo;
};

} // namespace vxdiag
