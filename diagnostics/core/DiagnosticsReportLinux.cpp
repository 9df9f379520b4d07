/*
 * Supplies the platform half of the diagnostics report. The constructor parses cpuinfo and meminfo
 * under the proc root into key/value maps that GetHardwareSummary reads. The software summary
 * reads the kernel version line on demand. The board software summary checks the SDK connection
 * and, for each tool window class, whether that tool's IPC port accepts a loopback connection.
 * SendReportFile asks four questions through the front end, builds a dated zip in the temp folder
 * through BuildArchive, then runs the mail script through runAndWait with the body on standard
 * input, reporting each outcome through the front end.
 */
#include "diagnostics/core/DiagnosticsReportLinux.h"

#include "diagnostics/core/DiagSettings.h"
#include "diagnostics/core/DidirToolsLauncher.h"
#include "diagnostics/core/ProcessTable.h"
#include "diagnostics/core/ProgramSettings.h"
#include "didir/client/VXSDKAdvanced.h"
#include "ipc/IPCAppNumbers.h"
#include "platform/app/DesktopHelpers.h"
#include "diagnostics/core/ServiceLogFollower.h"
#include "platform/app/RunAndWait.h"
#include "platform/archive/ZipArchive.h"
#include "platform/files/Language.h"
#include "platform/files/SystemPlaces.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxdiag
{

namespace
{

// The context lupdate gives the class's members.
QString tr(const char* text)
{
    return QCoreApplication::translate("vxdiag::CDiagnosticsReportLinux", text);
}

// The key under which ServiceLogPath looks up the LogFile value.
const wchar_t kMachineKey[] = L"Software\\Veltra Technologies Inc.\\Veltra Didir Software\\Machine";

// The whole text of a /proc file (or a stand-in's), read as a stream until a
// read returns nothing: /proc files report the size 0, so nothing may go by
// size or atEnd(). At most maxBytes are kept.
QByteArray readProcFile(const QString& path, qint64 maxBytes = 4 * 1024 * 1024)
{
    QFile file(path);
    // Unbuffered, so each read goes straight to the file; a file that cannot be opened gives an
    // empty array, which callers treat as no data.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    QByteArray text;
    char chunk[16 * 1024];
    while (text.size() < maxBytes)
    {
        // Each read is capped at what is left of maxBytes, so the result never exceeds it; with a
        // 64 KiB cap, at most four 16 KiB chunks are taken.
        const qint64 got = file.read(chunk, qMin<qint64>(sizeof chunk, maxBytes - text.size()));
        if (got <= 0)
            break;
        text.append(chunk, static_cast<int>(got));
    }
    return text;
}

void loadColonFile(const QString& path, std::map<QString, QString>& map)
{
    const QByteArray text = readProcFile(path);
    // Lines without a colon are skipped; keys and values are trimmed, so "model name<tab>: X" maps
    // model name to X.
    for (const QByteArray& bytes : text.split('\n'))
    {
        const QString line = QString::fromUtf8(bytes);
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        // A repeated key keeps its last value, so on a multi-processor cpuinfo, model name holds
        // the last processor's entry.
        map[line.left(colon).trimmed()] = line.mid(colon + 1).trimmed();
    }
}

QString valueOf(const std::map<QString, QString>& map, const char* key)
{
    const auto it = map.find(QString::fromUtf8(key));
    // A missing key gives an empty string, which becomes an empty cell.
    return it == map.end() ? QString() : it->second;
}

ReportRow row(const char* label, const QString& value)
{
    ReportRow r;
    r.cells = {CAtlString(label), CAtlString(value)};
    return r;
}

bool portAnswers(uint16_t port)
{
    // Close-on-exec keeps the check's socket from passing into programs started later.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

CDiagnosticsReportLinux::CDiagnosticsReportLinux(const QString& procRoot) : m_procRoot(procRoot)
{
    // Parsed once; later changes in /proc are not seen until a new object is made.
    LoadProcInfo();
}

CDiagnosticsReportLinux::~CDiagnosticsReportLinux() = default;

void CDiagnosticsReportLinux::LoadProcInfo()
{
    loadColonFile(diag::ProcPath(m_procRoot, QStringLiteral("cpuinfo")), m_cpuInfo);
    loadColonFile(diag::ProcPath(m_procRoot, QStringLiteral("meminfo")), m_memInfo);
}

CAtlString CDiagnosticsReportLinux::GetDefaultReportPath()
{
    // A fixed name in the user's temp folder, so each report overwrites the previous one.
    return CAtlString(QString::fromStdString(SystemUserTempFolder()) + QStringLiteral("/ReportLog.html"));
}

CAtlString CDiagnosticsReportLinux::GetBinDirectory()
{
    // The base returns the install directory itself, while this one returns its bin subfolder;
    // takeSnapshots looks for its program there.
    return CAtlString(QString(GetDidirDirectory()) + QStringLiteral("/bin"));
}

bool CDiagnosticsReportLinux::ViewReportFile(const CAtlString& reportPath)
{
    // True as soon as a browser opens the file; otherwise the warning lists the browsers it tried.
    if (OpenInBrowserDesktopFirst(reportPath))
        return true;
    if (m_frontEnd.warning)
        m_frontEnd.warning(
            tr("Diagnostics Report"),
            tr("Cannot show the report %1.\nNo web browser was found (%2).")
                .arg(QString(reportPath), BrowserProgramsDesktopFirst().join(QStringLiteral(", "))));
    return false;
}

// Runs a program, feeding it input, within the program time limit.
// why: the reason of a failure.
bool CDiagnosticsReportLinux::runAndWait(const QString& program, const QStringList& arguments,
                                         const QByteArray& input, QString* why)
{
    const ProgramRun run = RunAndWait(program, arguments, m_limits.programTimeLimitMs, input);
    QString reason;
    // The reasons are tested in order, so only the first that applies is given; a successful run
    // leaves the reason empty.
    if (!run.started)
        reason = tr("The program could not be started: %1").arg(run.startError);
    else if (!run.ended)
        reason = tr("The program did not end within %1 seconds and was stopped.")
                     .arg(m_limits.programTimeLimitMs / 1000.0);
    else if (run.crashed)
        reason = tr("The program crashed.");
    else if (!run.succeeded)
        reason = tr("The program ended with exit code %1.").arg(run.exitCode);
    if (why)
        *why = reason;
    return run.succeeded;
}

bool CDiagnosticsReportLinux::RunCommand(const CAtlString& program, const CAtlString& arguments, bool wait)
{
    // The whole argument text goes as a single argv entry, quotes included, and is not split at
    // spaces.
    const QStringList args{QString(arguments)};
    // Detached: true means only that the program started.
    if (!wait)
        return QProcess::startDetached(program, args);
    // A waited run gives no reason; only its success counts.
    return RunAndWait(program, args, m_limits.programTimeLimitMs).succeeded;
}

bool CDiagnosticsReportLinux::GetHardwareSummary(std::vector<ReportRow>& rows)
{
    // Memory values pass through as /proc writes them, unit included, such as 16318420 kB.
    rows.push_back(row("Processor Type:", valueOf(m_cpuInfo, "model name")));
    rows.push_back(row("Total Physical Memory:", valueOf(m_memInfo, "MemTotal")));
    rows.push_back(row("Total Free Memory:", valueOf(m_memInfo, "MemFree")));
    return true;
}

bool CDiagnosticsReportLinux::GetSoftwareSummary(std::vector<ReportRow>& rows)
{
    QString os = QStringLiteral("Unknown");
    // Only the text before the first newline is shown; an unreadable or empty file leaves Unknown.
    const QByteArray version = readProcFile(diag::ProcPath(m_procRoot, QStringLiteral("version")), 64 * 1024);
    if (!version.isEmpty())
        os = QString::fromUtf8(version.left(version.indexOf('\n')));
    rows.push_back(row("OS Name:", os));
    rows.push_back(row("System Name:", QSysInfo::machineHostName()));
    rows.push_back(
        row("Local Settings:", CVeltraLanguageSettingsCache::GetInstance(CAtlString())->GetLanguage()));
    // USER from the environment; an unset variable gives an empty cell.
    rows.push_back(row("User Name:", QString::fromLocal8Bit(qgetenv("USER"))));
    return true;
}

bool CDiagnosticsReportLinux::IsServiceConnected()
{
    CVXSDK2Advanced advanced(nullptr);
    return advanced.IsConnected();
}

bool CDiagnosticsReportLinux::IsToolAnswering(const wchar_t* windowClass)
{
    // Zero means no program of that class is in the application table.
    const uint32_t application = static_cast<uint32_t>(FindToolWindow(windowClass, nullptr));
    if (application == 0)
        return false;
    unsigned char id[ipc::IPCServerIdSize];
    ipc::FormatIPCServerId(application, id);
    const uint16_t port = ipc::ReadIPCServerPort(id);
    // A port of zero means no channel server is registered for that id; otherwise the loopback
    // connect decides.
    return port != 0 && portAnswers(port);
}

bool CDiagnosticsReportLinux::GetDidirSoftwareSummary(std::vector<ReportRow>& rows)
{
    // The service and tool rows say running or stopped, and the two server rows say On or Off.
    const QString running = QStringLiteral("running"), stopped = QStringLiteral("stopped");
    const QString on = QStringLiteral("On"), off = QStringLiteral("Off");
    rows.push_back(row("Version:", diag::ReadInstallInformation(kInstallInfoDidirVersion)));
    rows.push_back(row("Install Directory:", GetDidirDirectory()));
    rows.push_back(row("Veltra Didir Service:", IsServiceConnected() ? running : stopped));
    rows.push_back(row("Veltra Didir Tools:", IsToolAnswering(kDidirToolsWindowClass) ? running : stopped));
    rows.push_back(row("Veltra Didir TACTIVA:", IsToolAnswering(kTactivaWindowClass) ? running : stopped));
    rows.push_back(row("Tethra Server:", IsToolAnswering(kTethraWindowClass) ? on : off));
    rows.push_back(row("Borealis Server:", IsToolAnswering(kBorealisWindowClass) ? on : off));
    return true;
}

QString CDiagnosticsReportLinux::ArchivePath()
{
    // Month, day and year are zero-padded, so month 3 and day 7 give 03-07 before the four-digit
    // year.
    const QDate today = QDate::currentDate();
    return QString::fromStdString(SystemUserTempFolder()) +
           QStringLiteral("/VeltraSystemProfile_%1-%2-%3.zip")
               .arg(today.month(), 2, 10, QLatin1Char('0'))
               .arg(today.day(), 2, 10, QLatin1Char('0'))
               .arg(today.year(), 4, 10, QLatin1Char('0'));
}

QString CDiagnosticsReportLinux::ServiceLogPath()
{
    int status = 0;
    // Falls back to the bin folder's VeltraDidirService.log when the settings hold no LogFile
    // value.
    return RegistryReadString(
        diag::SettingsStore(), RegistryRootMachine, CAtlString(kMachineKey), CAtlString("LogFile"),
        CAtlString(QString(GetDidirDirectory()) + QStringLiteral("/bin/VeltraDidirService.log")), status,
        CAtlString(kVeltraRegistryRootIdentifier));
}

QString CDiagnosticsReportLinux::SupportMailbox()
{
    return CDiagProgramSettings::ReadSupportMailbox();
}

QStringList CDiagnosticsReportLinux::MailArguments(const QString& recipient, const QString& from,
                                                   const QString& archive)
{
    // Flag and value pairs; the subject is fixed.
    return {QStringLiteral("-t"), recipient,
            QStringLiteral("-f"), from,
            QStringLiteral("-s"), QStringLiteral("Diagnostics Report"),
            QStringLiteral("-z"), archive};
}

bool CDiagnosticsReportLinux::BuildArchive(const QString& archive, const QString& reportPath,
                                           const QString& serviceLog, QString* error, QString* leftOut)
{
    // Both outputs are cleared first, so a caller sees empty text on success; neither pointer may
    // be null.
    error->clear();
    leftOut->clear();
    const auto info = [](const QString& file)
    {
        CZipAddNewFileInfo add(QFile::encodeName(file).toStdString());
        // Stored under the bare file name, so the archive holds no folders.
        add.m_nameInZip = QFile::encodeName(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1)).toStdString();
        return add;
    };
    try
    {
        CZipArchive zip;
        zip.Open(QFile::encodeName(archive).toStdString(), CZipArchive::zipCreate);
        // A report that cannot be added ends the archive with an error.
        if (!zip.AddNewFile(info(reportPath)))
        {
            *error = tr("the report %1 cannot be read").arg(reportPath);
            return false;
        }
        // The service's log by the log view's rules: a regular file only,
        // its folders and name walked under the link rule, packed as large
        // as it was when added. A log that is not there is no fault.
        LogOpenError why = LogOpenError::None;
        // A missing log is no fault and leaves leftOut empty; any other open error is reported but
        // does not stop the archive.
        if (OpenServiceLogFile(serviceLog, &why).IsOpen())
        {
            CZipAddNewFileInfo log = info(serviceLog);
            log.m_outside = true;
            log.m_growing = true;
            // An add that fails after a good open is reported as unreadable.
            if (!zip.AddNewFile(log))
                why = LogOpenError::Unreadable;
        }
        if (why != LogOpenError::None && why != LogOpenError::Missing)
            *leftOut = tr("The board service's log %1 was left out of the archive: %2.")
                           .arg(serviceLog, LogOpenErrorText(why));
        const QString folder = reportPath.left(reportPath.lastIndexOf(QLatin1Char('/')));
        // Sorted by name, so VistrelView-1.png comes before VistrelView-2.png, and
        // VistrelView-10.png sorts before VistrelView-2.png.
        const QStringList shots =
            QDir(folder).entryList({QStringLiteral("VistrelView*.png")}, QDir::Files, QDir::Name);
        for (const QString& shot : shots)
            if (!zip.AddNewFile(info(folder + QLatin1Char('/') + shot)))
            {
                *error = tr("the picture %1 cannot be read").arg(folder + QLatin1Char('/') + shot);
                return false;
            }
        zip.Close();
    }
    catch (const std::exception& e)
    {
        *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    return true;
}

bool CDiagnosticsReportLinux::SendReportFile(const CAtlString& binFolder, const CAtlString& reportPath)
{
    // Only marked for translation here; tr(question) translates each one when it is asked, under
    // this class's context.
    static const char* const questions[] = {
        QT_TRANSLATE_NOOP("vxdiag::CDiagnosticsReportLinux",
                          "Please enter your email address, so that Veltra Technical "
                          "Services will be able to reply to your request."),
        QT_TRANSLATE_NOOP(
            "vxdiag::CDiagnosticsReportLinux",
            "Please enter the name of the technical support person you have been working with."),
        QT_TRANSLATE_NOOP("vxdiag::CDiagnosticsReportLinux", "Please enter your Vivivezaz call number."),
        QT_TRANSLATE_NOOP("vxdiag::CDiagnosticsReportLinux",
                          "Please enter the serial number of the VeltraDidir."),
    };
    QStringList answers;
    for (const char* question : questions)
    {
        QString answer;
        // A missing ask function, a cancel or an empty answer ends sending with false and no
        // message, before anything is built.
        if (!m_frontEnd.ask || !m_frontEnd.ask(tr("Diagnostics Report"), tr(question), &answer) ||
            answer.isEmpty())
            return false;
        answers << answer;
    }
    const QString body =
        QStringLiteral("Automated DiagnosticsReport email from: %1\nTechnical Services contact "
                       "name: %2\nVivivezaz call number: %3\nVeltraDidir serial number: %4\n")
            .arg(answers[0], answers[1], answers[2], answers[3]);

    // Nothing ends silently once the questions are answered: a failure names
    // the file or program and the reason.
    const QString archive = ArchivePath();
    QString error, leftOut;
    // The service log path is read from the settings on each send.
    if (!BuildArchive(archive, reportPath, ServiceLogPath(), &error, &leftOut))
    {
        if (m_frontEnd.warning)
            m_frontEnd.warning(tr("Failed to send diagnostics report"),
                               tr("Cannot build the archive %1:\r\n%2").arg(archive, error));
        return false;
    }
    // The left-out log gets a warning, but the mail still goes.
    if (!leftOut.isEmpty() && m_frontEnd.warning)
        m_frontEnd.warning(tr("Diagnostics Report"), leftOut);

    const QString script = QString(binFolder) + QStringLiteral("/veltramail.pl");
    const QStringList arguments = MailArguments(SupportMailbox(), answers[0], archive);
    QString why;
    // The body goes to the script's standard input as UTF-8.
    if (runAndWait(script, arguments, body.toUtf8(), &why))
    {
        if (m_frontEnd.information)
            m_frontEnd.information(tr("Diagnostics Report"), tr("Mail submitted successfully."));
        return true;
    }
    if (m_frontEnd.warning)
        m_frontEnd.warning(
            tr("Failed to send diagnostics report"),
            tr("Failed to run cmd:\r\n%1").arg((QStringList(script) + arguments).join(QLatin1Char(' '))) +
                QStringLiteral("\r\n") + why);
    return false;
}

} // namespace vxdiag
