/*
 * Tests for the Linux diagnostics report: saving the HTML report under section flags, what happens
 * with an unwritable or empty path, reading hardware and software rows from a /proc tree, tool
 * status rows driven by cached IPC channel ports, and the send step that archives files and runs a
 * mail script. TestReport plays the board service and the front end with plain fields: it records
 * the warnings and informations shown and answers questions from a queue. ReportTest gives each
 * test a sandbox path and a substring counter. SendTest builds a fake installation folder with
 * recording scripts; SendWhateverTheLogAndWhateverFails calls SetUp again for each case so that
 * every case starts from fresh scripts, log and report.
 */
#include "diagnostics/core/DiagnosticsReportLinux.h"

#include "DiagTestSupport.h"
#include "diagnostics/core/DidirToolsLauncher.h"
#include "ipc/IPCAppNumbers.h"
#include "testing/SecondUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vxdiag;

namespace
{

// The platform report with the board service and its boards played by the
// test: the service appends its part when asked (or stays silent).
class TestReport : public CDiagnosticsReportLinux
{
public:
    // When false, SendServiceReport still records the request but appends nothing, so a REPORT_ALL
    // file ends without the service part and without any footer.
    bool serviceAnswers = true;
    // GetDidirCount takes the highest key as the board count, so {{1, x}, {3, y}} counts 3 boards,
    // and board 2 reads model 0.
    std::map<int, int> models; // board -> controller model
    // Paths handed to SendServiceReport, in call order.
    std::vector<QString> serviceRequests;
    // Front-end message texts; the title argument is dropped.
    std::vector<QString> warnings, informations;

    explicit TestReport(const QString& procRoot = QString()) : CDiagnosticsReportLinux(procRoot)
    {
        SetLimits(DiagLimits{2000, 1, 60000});
        // A fixed date line keeps the report text independent of the clock.
        SetDateLineSource([] { return QStringLiteral("Status Summary Generated: today"); });
        ReportFrontEnd frontEnd;
        frontEnd.warning = [this](const QString&, const QString& text) { warnings.push_back(text); };
        frontEnd.information = [this](const QString&, const QString& text) { informations.push_back(text); };
        // Pops the queued answers in order; an empty queue returns false as a cancelled question
        // would. CancelledQuestionStopsBeforeTheArchive keeps two answers, so the third question
        // fails.
        frontEnd.ask = [this](const QString&, const QString&, QString* answer)
        {
            if (answers.empty())
                return false;
            *answer = answers.front();
            answers.erase(answers.begin());
            return true;
        };
        SetFrontEnd(frontEnd);
    }
    // Filled by tests after construction; the ask lambda only reads it when a question is asked.
    std::vector<QString> answers;

    // Appends the service part with an upper-case closing tag, so the lower-case "</body></html>"
    // check in SectionsFollowTheFlags matches only the report's own footer.
    void SendServiceReport(const QString& path) override
    {
        serviceRequests.push_back(path);
        if (!serviceAnswers)
            return;
        // Append mode puts the part after what the report wrote; if the file cannot be opened
        // nothing is added.
        QFile file(path);
        if (file.open(QIODevice::Append))
            file.write("<p>service part</p></body></HTML>\n");
    }
    int GetDidirCount() override { return models.empty() ? 0 : models.rbegin()->first; }
    // count() is checked first so that asking for an unknown board returns 0 without inserting it
    // into the map.
    int GetControllerModel(int board) override { return models.count(board) ? models[board] : 0; }
    // Always connected, which is what makes the service row read "running" in
    // ProcFiguresAndStatusRows.
    bool IsServiceConnected() override { return true; }
};

class ReportTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override {}
    void TearDown() override {}
    std::string reportPath() { return sandbox.tmp() + "/report.html"; }
    // A missing file reads as "<missing>", so the assertions fail on its content rather than on an
    // empty optional.
    std::string content() { return vxtest::readFile(reportPath()).value_or("<missing>"); }
    // Counts overlapping hits too, since each search resumes one character after the last hit:
    // "aa" occurs 3 times in "aaaa".
    static size_t count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(ReportTest, SectionsFollowTheFlags)
{
    // Per flag set: whether the service answers, the expected number of blue-headed tables,
    // whether the file ends with the report's own footer, and whether the service part is present.
    const struct
    {
        int flags;
        bool serviceAnswers;
        size_t tables;
        bool ownFooter;
        bool servicePart;
    } cases[] = {
        {REPORT_ALL, true, 3, false, true}, {REPORT_ALL, false, 3, false, false},
        {7, true, 3, true, false},          {REPORT_SOFTWARE, true, 1, true, false},
        {0, true, 0, true, false},
    };
    for (const auto& c : cases)
    {
        // A fresh report for each case, so recorded requests do not carry over.
        TestReport report;
        report.serviceAnswers = c.serviceAnswers;
        ASSERT_TRUE(report.SaveReport(CAtlString(QString::fromStdString(reportPath())), c.flags)) << c.flags;
        const std::string text = content();
        // rfind from position 0 is a starts-with check.
        EXPECT_EQ(text.rfind("<!DOCTYPE", 0), 0u);
        EXPECT_EQ(count(text, "color=\"blue\""), c.tables) << c.flags;
        // The size guard keeps compare from throwing out_of_range on files shorter than the
        // footer.
        EXPECT_EQ(text.size() >= 14 && text.compare(text.size() - 14, 14, "</body></html>") == 0,
                  c.ownFooter);
        EXPECT_EQ(text.find("service part") != std::string::npos, c.servicePart);
        EXPECT_EQ(report.serviceRequests.size(), size_t(c.flags & REPORT_SERVICE ? 1 : 0));
        if (!report.serviceRequests.empty())
            EXPECT_EQ(report.serviceRequests[0].toStdString(), reportPath()); // renamed into place first
        QDir dir(QString::fromStdString(sandbox.tmp()));
        EXPECT_EQ(dir.entryList({QStringLiteral("report.html.*")}, QDir::Files).size(),
                  0); // no temp file left
    }
}

// A report class without section operations writes head and footer only.
TEST_F(ReportTest, MissingSectionEndsTheReport)
{
    // Only the two required overrides: with REPORT_ALL, SaveReport returns false and the file
    // holds a single table followed by the footer.
    struct BareReport : CDiagnosticsReport
    {
        CAtlString GetDefaultReportPath() override { return CAtlString(""); }
        bool RunCommand(const CAtlString&, const CAtlString&, bool) override { return false; }
    } report;
    EXPECT_FALSE(report.SaveReport(CAtlString(QString::fromStdString(reportPath())), REPORT_ALL));
    const std::string text = content();
    EXPECT_EQ(count(text, "<table"), 1u);
    EXPECT_EQ(text.compare(text.size() - 14, 14, "</body></html>"), 0);
}

TEST_F(ReportTest, UnwritableFileGivesFalseAndAWarningNamingIt)
{
    TestReport report;
    // The parent folders do not exist, so the file cannot be created; exactly one warning must
    // name the path and the service must never be asked.
    const QString path = QString::fromStdString(sandbox.tmp() + "/missing/folder/r.html");
    EXPECT_FALSE(report.SaveReport(CAtlString(path), REPORT_ALL));
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_TRUE(report.warnings[0].contains(path));
    EXPECT_TRUE(report.serviceRequests.empty());
}

TEST_F(ReportTest, EmptyPathUsesTheDefaultReportFile)
{
    TestReport report;
    // An empty path makes SaveReport fall back to GetDefaultReportPath; flags 7 keep the service
    // out of it.
    ASSERT_TRUE(report.SaveReport(CAtlString(""), 7));
    const QString path = report.GetDefaultReportPath();
    EXPECT_TRUE(path.endsWith(QStringLiteral("/ReportLog.html")));
    EXPECT_TRUE(path.startsWith(QString::fromStdString(sandbox.tmp())));
    EXPECT_TRUE(QFile::exists(path));
}

// The program's own names stay as they are after a report.
TEST_F(ReportTest, ReportLeavesProcessNamesAlone)
{
    // The names are set before the report and compared only after the inner block has destroyed
    // the report object, so they must still match after its destructor runs.
    QCoreApplication::setOrganizationName(QStringLiteral("own-org"));
    RegistrySetDefaultStore(CAtlString("own-org"), CAtlString("own-app"));
    {
        TestReport report;
        ASSERT_TRUE(report.SaveReport(CAtlString(QString::fromStdString(reportPath())), 7));
    }
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("own-org"));
    EXPECT_EQ(QString(RegistryGetDefaultStore().organization), QStringLiteral("own-org"));
    EXPECT_EQ(QString(RegistryGetDefaultStore().application), QStringLiteral("own-app"));
    // Clears the default store so later tests do not inherit these names.
    RegistrySetDefaultStore(CAtlString(), CAtlString());
}

TEST_F(ReportTest, ProcFiguresAndStatusRows)
{
    vxtest::TempDir proc("proc");
    // Two processor blocks: the row must hold the second model name, with its angle brackets kept
    // as plain text.
    proc.write("cpuinfo",
               "processor\t: 0\nmodel name\t: First CPU\n\nprocessor\t: 1\nmodel name\t: Second <CPU>\n");
    // Only MemTotal and MemFree become rows (16314300 kB and 1024 kB); the line without a colon
    // must be ignored.
    proc.write("meminfo", "MemTotal:       16314300 kB\nMemFree:  1024 kB\nnonsense line\n");
    proc.write("version", "Linux version 6.1.0 (x)\n");
    // The report reads cpuinfo, meminfo and version from this folder instead of /proc.
    TestReport report(QString::fromStdString(proc.path()));
    // Nothing under this folder is running, so the tool rows read their stopped and off texts.
    diagtest::SetDidirDirectory("/opt/didir");

    std::vector<ReportRow> rows;
    ASSERT_TRUE(report.GetHardwareSummary(rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(QString(rows[0].cells[1]), QStringLiteral("Second <CPU>"));
    EXPECT_EQ(QString(rows[1].cells[1]), QStringLiteral("16314300 kB"));
    EXPECT_EQ(QString(rows[2].cells[1]), QStringLiteral("1024 kB"));

    rows.clear();
    ASSERT_TRUE(report.GetDidirSoftwareSummary(rows));
    // Rows 0 and 1 are not checked here; row 2 is the service, rows 3 and 4 use running/stopped,
    // and rows 5 and 6 use On/Off.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(QString(rows[2].cells[1]), QStringLiteral("running")); // the service follows the connection
    for (size_t i = 3; i < 5; ++i)
        EXPECT_EQ(QString(rows[i].cells[1]), QStringLiteral("stopped")) << i; // nothing answers
    for (size_t i = 5; i < 7; ++i)
        EXPECT_EQ(QString(rows[i].cells[1]), QStringLiteral("Off")) << i;
}

// The machine's own /proc: its files report the size 0 and are read as a
// stream, so the processor, both memory figures and the system line are
// there.
TEST_F(ReportTest, RealProcGivesProcessorMemoryAndSystem)
{
    TestReport report;
    std::vector<ReportRow> rows;
    ASSERT_TRUE(report.GetHardwareSummary(rows));
    ASSERT_EQ(rows.size(), 3u);
    for (const ReportRow& r : rows)
        EXPECT_FALSE(QString(r.cells[1]).isEmpty()) << QString(r.cells[0]).toStdString();
    // The memory total keeps its unit.
    EXPECT_TRUE(QString(rows[1].cells[1]).endsWith(QStringLiteral(" kB")));

    rows.clear();
    ASSERT_TRUE(report.GetSoftwareSummary(rows));
    ASSERT_FALSE(rows.empty());
    EXPECT_TRUE(QString(rows[0].cells[1]).startsWith(QStringLiteral("Linux version ")))
        << QString(rows[0].cells[1]).toStdString();
    // The version row is a single line with no trailing newline.
    EXPECT_FALSE(QString(rows[0].cells[1]).contains(QLatin1Char('\n')));
}

// A listening socket on loopback (closed with the object).
class Listener
{
public:
    // The address is zero-initialised, so bind takes port 0 and the kernel chooses a free port,
    // which getsockname then reads back. If any step fails m_port stays 0, which the test asserts
    // against.
    Listener()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(m_fd, 4) == 0 && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~Listener() { Close(); }
    // Sets m_fd to -1 after closing, so a second call and the destructor do nothing. After Close
    // the cached port no longer answers.
    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Looks up the class's application number, formats the server id for it, and stores the port under
// that id. Calling it with port 0 after each tool keeps that tool's port from affecting the next
// tool.
void CachePort(const wchar_t* windowClass, uint16_t port)
{
    unsigned char id[ipc::IPCServerIdSize];
    ipc::FormatIPCServerId(ipc::FindIPCApplication(windowClass), id);
    ipc::WriteIPCServerPort(id, port);
}

// A tool row reads running only while its class is in the application table
// and the channel server cached for it answers; a cached port nobody listens
// on, or a class the table lacks, reads stopped.
TEST_F(ReportTest, ToolRowsFollowTheirChannelServer)
{
    // Row index and running text of each tool: rows 3 and 4 say running/stopped, rows 5 and 6
    // On/Off.
    const struct
    {
        const wchar_t* windowClass;
        size_t row;
        const char* on;
    } tools[] = {{kDidirToolsWindowClass, 3, "running"},
                 {kTactivaWindowClass, 4, "running"},
                 {kTethraWindowClass, 5, "On"},
                 {kBorealisWindowClass, 6, "On"}};
    TestReport report;
    for (const auto& tool : tools)
    {
        const std::string name = QString::fromWCharArray(tool.windowClass).toStdString();
        // A class missing from the table gets no server; its row must not show the running text.
        if (ipc::FindIPCApplication(tool.windowClass) == 0)
        {
            std::vector<ReportRow> rows;
            report.GetDidirSoftwareSummary(rows);
            EXPECT_NE(QString(rows[tool.row].cells[1]), QString::fromLatin1(tool.on))
                << name << " not in the table";
            continue;
        }
        Listener server;
        ASSERT_NE(server.Port(), 0);
        CachePort(tool.windowClass, server.Port());
        std::vector<ReportRow> rows;
        report.GetDidirSoftwareSummary(rows);
        // Off texts for rows 3 to 6, indexed by row - 3. With row 4 under test, row 3 must read
        // "stopped" and rows 5 and 6 "Off".
        const char* off[] = {"stopped", "stopped", "Off", "Off"};
        for (size_t row = 3; row < 7; ++row)
            EXPECT_EQ(QString(rows[row].cells[1]),
                      QString::fromLatin1(row == tool.row ? tool.on : off[row - 3]))
                << name << " row " << row;
        // The port stays cached but nobody listens on it, so the row must drop its running text.
        server.Close();
        rows.clear();
        report.GetDidirSoftwareSummary(rows);
        EXPECT_NE(QString(rows[tool.row].cells[1]), QString::fromLatin1(tool.on)) << name << " closed";
        CachePort(tool.windowClass, 0);
    }
}

// The send step: snapshots, archive, and the mail script, which gets every
// answer as one argument or on its input, whatever the answer holds.
class SendTest : public ReportTest
{
protected:
    // The installation folder holds a mail script that records its arguments, copies its input to
    // mail.stdin and exits with the number in mail.exit (0 unless a test changes it).
    void SetUp() override
    {
        ReportTest::SetUp();
        vxtest::makeDirs(bin.path() + "/bin");
        diagtest::WriteScript(bin, "bin/veltramail.pl",
                              vxtest::RecordArgsLine(bin.file("mail.args")) + "cat > '" +
                                  bin.file("mail.stdin") + "'\nexit $(cat '" + bin.file("mail.exit") +
                                  "')\n");
        bin.write("mail.exit", "0\n");
        // The camera view writes the snapshot named in its one argument text.
        diagtest::WriteScript(bin, "bin/VistrelView",
                              "p=$(printf '%s' \"$1\" | sed 's/^[0-9]* \"\\(.*\\)\" -autosave$/\\1/')\n"
                              "printf 'png' > \"$p\"\n");
        // The service log that goes into the archive.
        bin.write("bin/VeltraDidirService.log", "service log\n");
        diagtest::SetDidirDirectory(bin.path());
        vxtest::makeDirs(sandbox.tmp() + "/reports");
        report = std::make_unique<TestReport>(); // reads the installation folder
        // Four boards with distinct models; the archive test expects snapshots only from boards 1
        // and 3.
        report->models = {{1, 139}, {2, 140}, {3, 142}, {4, 143}};
        // Answers full of shell metacharacters; their order matches the mail input: sender,
        // contact name, call number, serial number.
        report->answers = {QStringLiteral("x\"; touch p; \""), QStringLiteral("$(id)"),
                           QStringLiteral("`id` 12"), QStringLiteral("SN 'a' & b")};
    }
    bool send()
    {
        // The tools folder is the fake installation's bin folder, which holds the mail and camera
        // scripts.
        return report->SendReport(CAtlString(QString::fromStdString(bin.path() + "/bin")),
                                  CAtlString(QString::fromStdString(path)), REPORT_ALL);
    }
    QStringList archiveEntries(const QString& archive)
    {
        QProcess unzip;
        // unzip -Z1 prints one entry name per line; the names are sorted so the comparisons ignore
        // archive order. A missing archive gives an empty list.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
        unzip.waitForFinished();
        QStringList entries =
            QString::fromUtf8(unzip.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        entries.sort();
        return entries;
    }

    // Declared before path and report, so bin exists when SetUp runs.
    vxtest::TempDir bin{"didirinst"};
    std::string path = sandbox.tmp() + "/reports/ReportLog.html";
    std::unique_ptr<TestReport> report;
};

TEST_F(SendTest, ArchiveAndMailWithAnswersVerbatim)
{
    ASSERT_TRUE(send());
    EXPECT_EQ(report->informations, std::vector<QString>{QStringLiteral("Mail submitted successfully.")});
    EXPECT_TRUE(report->warnings.empty());

    const QString archive = report->ArchivePath();
    EXPECT_EQ(archiveEntries(archive), QStringList({"ReportLog.html", "VeltraDidirService.log",
                                                    "VistrelView-1.png", "VistrelView-3.png"}));
    // The first answer is the -f value, passed unchanged as a single argument; -z names the
    // archive.
    const std::vector<std::string> expected = {"-t", diag::kSupportMailbox, "-f", "x\"; touch p; \"",
                                               "-s", "Diagnostics Report",  "-z", archive.toStdString()};
    EXPECT_EQ(vxtest::ReadArgsRecord(bin.file("mail.args")), expected);
    EXPECT_EQ(
        vxtest::readFile(bin.file("mail.stdin")).value_or(""),
        "Automated DiagnosticsReport email from: x\"; touch p; \"\nTechnical Services contact name: $(id)\n"
        "Vivivezaz call number: `id` 12\nVeltraDidir serial number: SN 'a' & b\n");
    // Neither the working folder nor bin holds a file p, so the answer was never run through a
    // shell.
    EXPECT_FALSE(QFile::exists(QStringLiteral("p")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(bin.file("bin/p"))));
}

TEST_F(SendTest, FailingMailShowsTheArgumentList)
{
    // A non-zero exit turns into a warning that begins with the failed command and lists its
    // arguments.
    bin.write("mail.exit", "3\n");
    EXPECT_FALSE(send());
    EXPECT_TRUE(report->informations.empty());
    ASSERT_EQ(report->warnings.size(), 1u);
    EXPECT_TRUE(report->warnings[0].startsWith(QStringLiteral("Failed to run cmd:\r\n")));
    EXPECT_TRUE(report->warnings[0].contains(QStringLiteral("veltramail.pl -t ")));
    EXPECT_TRUE(report->warnings[0].contains(QStringLiteral("-z ") + report->ArchivePath()));
}

TEST_F(SendTest, CancelledQuestionStopsBeforeTheArchive)
{
    // Keeps the first two answers; the third question returns false, so no archive is built, no
    // mail is sent and no message is shown.
    report->answers.resize(2);
    EXPECT_FALSE(send());
    EXPECT_FALSE(QFile::exists(report->ArchivePath()));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(bin.file("mail.args"))));
    EXPECT_TRUE(report->warnings.empty());
    EXPECT_TRUE(report->informations.empty());
}

TEST_F(SendTest, MailScriptThatHangsIsKilledAndFails)
{
    // The mail script now sleeps far beyond the lowered limit below.
    diagtest::WriteScript(bin, "bin/veltramail.pl", "exec sleep 300\n");
    // Only the third limit changes from the constructor's 60000; the send must still fail with
    // exactly one warning.
    report->SetLimits(DiagLimits{2000, 1, 200});
    EXPECT_FALSE(send());
    EXPECT_EQ(report->warnings.size(), 1u);
}

} // namespace

// What the service's log is when the report is sent, and what fails on the
// way: the archive holds what could be read, and every failure after the
// questions says which file or program and why.
TEST_F(SendTest, SendWhateverTheLogAndWhateverFails)
{
    const std::string log = bin.file("bin/VeltraDidirService.log");
    const std::string secret = bin.file("secret");
    const QStringList withoutLog = {"ReportLog.html", "VistrelView-1.png", "VistrelView-3.png"};
    // sent: SendReport's result; mailed: whether mail.args was written; rootOnly cases run only
    // when the effective user is root.
    const struct Case
    {
        const char* name;
        bool rootOnly;
        std::function<bool()> prepare;
        bool sent;           // the send succeeded
        bool mailed;         // the mail program ran
        QStringList entries; // of the archive (empty: none made)
        QString warning;     // a part the last warning holds ("": no warning)
    } cases[] = {
        {"no service log", false, [&] { return ::unlink(log.c_str()) == 0; }, true, true, withoutLog,
         QString()},
        {"the log is a FIFO", false,
         [&] { return ::unlink(log.c_str()) == 0 && ::mkfifo(log.c_str(), 0600) == 0; }, true, true,
         withoutLog, QString::fromStdString(log) + QStringLiteral(" was left out of the archive")},
        {"another user's link to a root-only file, as root", true,
         [&]
         {
             bin.write("secret", "root only\n");
             // The log becomes a link, owned by the second user, to a file only root can read. The
             // archive must leave it out and must not hold its text.
             return ::chmod(secret.c_str(), 0600) == 0 && ::unlink(log.c_str()) == 0 &&
                    ::symlink(secret.c_str(), log.c_str()) == 0 && vxtest::GiveToSecondUser(log);
         },
         true, true, withoutLog, QStringLiteral("a link another user owns")},
        {"the archive cannot be made", false,
         [&] { return QDir().mkpath(report->ArchivePath() + QStringLiteral("/in-the-way")); }, false, false,
         QStringList(), QStringLiteral("Cannot build the archive ") + report->ArchivePath()},
        {"the mail program is missing", false,
         [&] { return ::unlink(bin.file("bin/veltramail.pl").c_str()) == 0; }, false, false,
         withoutLog + QStringList("VeltraDidirService.log"), QStringLiteral("could not be started")},
        {"the mail program fails", false,
         [&]
         {
             bin.write("mail.exit", "3\n");
             return true;
         },
         false, true, withoutLog + QStringList("VeltraDidirService.log"),
         QStringLiteral("ended with exit code 3")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.rootOnly && ::geteuid() != 0)
            continue;
        ::unlink(log.c_str());
        ::unlink(bin.file("mail.args").c_str());
        SetUp();
        ASSERT_TRUE(c.prepare());
        EXPECT_EQ(send(), c.sent);
        QStringList entries = c.entries;
        entries.sort();
        // An empty list stands for "no archive", so the listing is skipped.
        if (!entries.isEmpty())
            EXPECT_EQ(archiveEntries(report->ArchivePath()), entries);
        EXPECT_EQ(QFile::exists(QString::fromStdString(bin.file("mail.args"))), c.mailed);
        if (c.warning.isEmpty())
        {
            EXPECT_TRUE(report->warnings.empty()) << report->warnings.front().toStdString();
        }
        else
        {
            ASSERT_FALSE(report->warnings.empty());
            EXPECT_TRUE(report->warnings.back().contains(c.warning)) << report->warnings.back().toStdString();
        }
        // Exactly one information, the success message, when the send succeeds, and none
        // otherwise.
        EXPECT_EQ(report->informations.size(), c.sent ? 1u : 0u);
        if (c.rootOnly)
        {
            const auto archived = vxtest::readFile(report->ArchivePath().toStdString()).value_or("");
            EXPECT_EQ(archived.find("root only"), std::string::npos);
        }
        // The archive path may be a folder (from the archive case) or a file; both are removed so
        // the next case starts without it.
        QDir(report->ArchivePath()).removeRecursively();
        QFile::remove(report->ArchivePath());
    }
}

// Send as root with the log's folder swapped: the log lies in logroot/logs,
// logroot a user's, and the user puts a link to a root-only folder holding
// a service.log in logs' place. The archive leaves the log out and names
// it; a link root owns is followed.
TEST_F(SendTest, LogFolderSwappedForALinkAsRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const auto give = vxtest::GiveToSecondUser;
    // A 0700 folder holding a service.log with text that must only reach the archive through a
    // link root owns.
    const std::string rootOnly = sandbox.tmp() + "/rootonly";
    ASSERT_TRUE(vxtest::makeDirs(rootOnly));
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
    bin.write("report.html", "<html>report</html>");
    {
        QFile secret(QString::fromStdString(rootOnly + "/service.log"));
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("root only\n");
    }
    const struct
    {
        const char* name;
        bool swapped, usersLink;
        // The expected log text in the archive: the user's own log as it is, nothing through the
        // user's link, and the root-only text through root's own link.
        const char* packed; // the log's text in the archive (nullptr: left out)
    } cases[] = {
        {"as it is", false, false, "user log\n"},
        {"swapped for the user's link", true, true, nullptr},
        {"swapped for root's own link", true, false, "root only\n"},
    };
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A separate logroot for each round, so renames and links from earlier rounds do not
        // collide.
        const std::string logroot = sandbox.tmp() + "/logroot" + std::to_string(++round);
        ASSERT_TRUE(vxtest::makeDirs(logroot + "/logs"));
        {
            QFile log(QString::fromStdString(logroot + "/logs/service.log"));
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
            log.write("user log\n");
        }
        ASSERT_TRUE(give(logroot) && give(logroot + "/logs") && give(logroot + "/logs/service.log"));
        if (c.swapped)
        {
            // Moves the user's logs folder aside and puts a link to the root-only folder in its
            // place, so the same log path now leads to root's file.
            ASSERT_EQ(::rename((logroot + "/logs").c_str(), (logroot + "/logs.old").c_str()), 0);
            ASSERT_EQ(::symlink(rootOnly.c_str(), (logroot + "/logs").c_str()), 0);
            if (c.usersLink)
            {
                ASSERT_TRUE(give(logroot + "/logs"));
            }
        }
        const QString archive =
            QString::fromStdString(sandbox.tmp() + "/send" + std::to_string(round) + ".zip");
        const QString logPath = QString::fromStdString(logroot + "/logs/service.log");
        QString error, leftOut;
        // BuildArchive is called directly with the report and log paths; leftOut gathers the files
        // it skipped.
        ASSERT_TRUE(report->BuildArchive(archive, QString::fromStdString(bin.file("report.html")), logPath,
                                         &error, &leftOut))
            << error.toStdString();
        QProcess unzip;
        // unzip -p prints the entry's text; a missing entry prints nothing, which matches the ""
        // expected for nullptr.
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("service.log")});
        ASSERT_TRUE(unzip.waitForFinished());
        EXPECT_EQ(unzip.readAllStandardOutput().toStdString(), c.packed ? c.packed : "");
        EXPECT_EQ(leftOut.contains(logPath), c.packed == nullptr) << leftOut.toStdString();
    }
}
