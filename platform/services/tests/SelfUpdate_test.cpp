/*
 * Drives the self-update protocol end to end in a sandbox. The protocol reads a local XML
 * description and fetches a remote one through an injected downloader. It compares versions, asks
 * the user, fetches the installer and checks its SHA-256 digest before starting it detached.
 * FakeDownloader serves local files by URL and logs every request. The installer is a shell script
 * that records its arguments. Each test writes the local and remote descriptions first, then calls
 * Run, which runs RunSelfUpdate inside the application loop and counts the UI callbacks.
 * InstallerArgs is used only after a started run, to read what the detached script recorded.
 */
#include "platform/services/SelfUpdate.h"
#include "testing/ArgsRecord.h"
#include "testing/Sandbox.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The conversion goes through QString so that expectations can compare plain std::string values.
std::string Str(const CAtlString& s)
{
    return QString(s).toStdString();
}

// Maps URLs to local files; every fetch hands out a fresh copy, as a real
// downloader hands out a new temp file. No network is ever touched.
class FakeDownloader : public IDownloader
{
public:
    explicit FakeDownloader(std::string folder) : m_folder(std::move(folder)) {}

    // Every URL is logged before lookup, so requests also shows failed attempts. An unknown URL or
    // an unreadable source gives an empty path, which the protocol sees as a failed download. Each
    // call must pass true and 0.
    CVeltraFilePath Download(const CAtlString& url, bool flag, int number) override
    {
        requests.push_back(Str(url));
        EXPECT_TRUE(flag);
        EXPECT_EQ(number, 0);
        auto it = files.find(Str(url));
        if (it == files.end())
            return CVeltraFilePath();
        auto content = vxtest::readFile(it->second);
        if (!content)
            return CVeltraFilePath();
        // The counter names copies PGRTemp1, PGRTemp2 and so on. Each fetch gets a new file, and
        // removing a copy never touches the served source.
        const std::string copy = m_folder + "/PGRTemp" + std::to_string(++m_count);
        std::ofstream(copy, std::ios::binary) << *content;
        return CVeltraFilePath(CAtlString(copy.c_str()));
    }

    // URL to local source path; tests fill and clear it directly between runs.
    std::map<std::string, std::string> files;
    std::vector<std::string> requests;

private:
    std::string m_folder;
    int m_count = 0;
};

// The remote description is requested as this folder plus "/remote.xml", and the installer as this
// folder plus "/setup.run" when no install URL is given.
const char kDescriptionFolder[] = "https://updates.example/tool";

class SelfUpdateTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        downloads = sandbox.root() + "/downloads";
        vxtest::makeDirs(downloads);
        vxtest::makeDirs(sandbox.prefix() + "/share");
        vxtest::makeDirs(sandbox.prefix() + "/bin");
        downloader = std::make_shared<FakeDownloader>(downloads);

        // The installer records its arguments, NUL-separated.
        installer = sandbox.root() + "/server/setup.run";
        record = sandbox.root() + "/installer-args";
        vxtest::makeDirs(sandbox.root() + "/server");
        std::ofstream(installer) << "#!/bin/sh\n" + vxtest::RecordArgsLine(record + ".part") + "mv '" +
                                        record + ".part' '" + record + "'\n";
        WriteLocal("1.0.0.0", kDescriptionFolder, "");
    }

    void WriteLocal(const std::string& version, const std::string& url, const std::string& extra)
    {
        // extra is inserted as raw attribute text, for example NoUpdates='true'.
        std::ofstream(sandbox.prefix() + "/share/Tool.xml")
            << "<Location><Product CurrentVersion='" << version << "' RemoteVersionFile='remote.xml' "
            << "RemoteVersionFileURL='" << url << "' " << extra << "/></Location>";
    }

    // The remote description served at the description folder.
    void ServeRemote(const std::string& attributes, const std::string& folder = kDescriptionFolder)
    {
        const std::string path = sandbox.root() + "/server/remote.xml";
        std::ofstream(path) << "<Updates><Product " << attributes << "/></Updates>";
        // The remote file sits in the server folder next to the installer. It is served under
        // folder + "/remote.xml", so a non-https folder maps to a URL the protocol must never
        // request.
        downloader->files[folder + "/remote.xml"] = path;
    }

    // QByteArray::toHex gives lower-case hex, so this is a well-formed 64-digit digest of the
    // script being served.
    std::string InstallerDigest() const
    {
        auto content = vxtest::readFile(installer);
        return QCryptographicHash::hash(QByteArray::fromStdString(*content), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    }

    std::string Offer(const std::string& digest, const std::string& argument = "--from-update",
                      const std::string& installUrl = "")
    {
        std::string attributes = "UpdateVersion='1.0.0.1' UpdateInstallFile='setup.run' "
                                 "UpdateWebPage='https://updates.example/news' UpdateArgument='" +
                                 argument + "'";
        if (!digest.empty())
            attributes += " UpdateInstallSHA256='" + digest + "'";
        if (!installUrl.empty())
            attributes += " UpdateInstallURL='" + installUrl + "'";
        return attributes;
    }

    // Runs the protocol inside the application's event loop; the loop's exit
    // code is that of the program (42: the protocol did not end it).
    SelfUpdateResult Run(int* exitCode = nullptr)
    {
        // A fresh CSelfUpdate is made for each run, pointed at the sandbox description. It shares
        // the one downloader, so requests accumulate across runs until a test clears them.
        CSelfUpdate update(L"Tool.xml");
        update.m_strLocalPath = CAtlString((sandbox.prefix() + "/share/Tool.xml").c_str());
        update.m_pDownloader = downloader;
        SelfUpdateUi ui;
        ui.askToUpdate = [this]()
        {
            ++asked;
            return answerOk;
        };
        ui.warnDownloadFailed = [this]() { ++warned; };
        ui.offerWebPage = [this](const CAtlString& page) { offeredPages.push_back(Str(page)); };
        // startDetached is replaced only when startFails is set; otherwise it stays as
        // SelfUpdateUi sets it, which in the started cases runs the script.
        if (startFails)
            ui.startDetached = [](const QString&, const QStringList&) { return false; };

        SelfUpdateResult result = SelfUpdateResult::NoUpdate;
        // The zero-delay timer runs the protocol only once exec has started the loop. Any result
        // but Started ends the loop with 42, so an exit code of 0 must come from the protocol
        // itself.
        QTimer::singleShot(0,
                           [&]()
                           {
                               result = RunSelfUpdate(update, ui);
                               if (result != SelfUpdateResult::Started)
                                   QCoreApplication::exit(42);
                           });
        const int code = QCoreApplication::exec();
        if (exitCode)
            *exitCode = code;
        // The downloaded path is copied before update goes out of scope, so tests can inspect or
        // check the removal of that file.
        downloadedFile = Str(update.m_strDownloadedFile);
        return result;
    }

    // The installer's recorded arguments, waiting (bounded) for the detached
    // process to write them.
    std::optional<std::vector<std::string>> InstallerArgs()
    {
        // The installer runs detached, so the record is polled every 10 ms for up to 10 s. nullopt
        // means it never appeared.
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000)
        {
            if (auto content = vxtest::readFile(record))
                return vxtest::SplitNul(*content);
            QThread::msleep(10);
        }
        return std::nullopt;
    }

    std::string downloads;
    std::string installer;
    std::string record;
    std::shared_ptr<FakeDownloader> downloader;
    // These settings and counters persist across runs within one test; tests reset them where
    // needed.
    bool answerOk = true;
    bool startFails = false;
    int asked = 0;
    int warned = 0;
    std::vector<std::string> offeredPages;
    std::string downloadedFile;
};

TEST_F(SelfUpdateTest, LocalPathIsShareBesideTheProgramFolder)
{
    // The file goes into share beside the parent of the program folder. A trailing slash is
    // ignored, "/bin" gives "/share/Tool.xml", and the relative "bin" has no parent, leaving only
    // the file name.
    struct Case
    {
        const char* appDir;
        const char* path;
    } cases[] = {
        {"/opt/prefix/bin", "/opt/prefix/share/Tool.xml"},
        {"/opt/prefix/bin/", "/opt/prefix/share/Tool.xml"},
        {"/bin", "/share/Tool.xml"},
        {"bin", "Tool.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(CSelfUpdate::MakeLocalPath(CAtlString(c.appDir), L"Tool.xml")), c.path) << c.appDir;

    CSelfUpdate update(L"Tool.xml");
    EXPECT_EQ(
        Str(update.GetLocalPath()),
        Str(CSelfUpdate::MakeLocalPath(CAtlString(QCoreApplication::applicationDirPath()), L"Tool.xml")));
    EXPECT_FALSE(update.m_bDownloaded);
    // No downloader is assigned here, so neither loading nor downloading can succeed.
    EXPECT_FALSE(update.LoadDownloaded()); // no downloader: nothing fetched
    EXPECT_FALSE(update.DownloadUpdate());
}

TEST_F(SelfUpdateTest, NoUpdatesMakesNoRequestAtAll)
{
    // NoUpdates='true' stops the protocol before any request, even though a valid newer offer is
    // being served.
    WriteLocal("1.0.0.0", kDescriptionFolder, "NoUpdates='true'");
    ServeRemote(Offer(InstallerDigest()));
    EXPECT_EQ(Run(), SelfUpdateResult::NoUpdate);
    EXPECT_TRUE(downloader->requests.empty());
    EXPECT_EQ(asked, 0);
}

TEST_F(SelfUpdateTest, NoNewerVersionOrNoDescriptionMeansNoUpdate)
{
    // The remote version equals the local one, so only the description is fetched and the user is
    // never asked.
    ServeRemote("UpdateVersion='1.0.0.0' UpdateInstallFile='setup.run'");
    EXPECT_EQ(Run(), SelfUpdateResult::NoUpdate);
    EXPECT_EQ(downloader->requests,
              std::vector<std::string>{std::string(kDescriptionFolder) + "/remote.xml"});
    EXPECT_EQ(asked, 0);

    downloader->files.clear(); // remote description not found
    EXPECT_EQ(Run(), SelfUpdateResult::NoUpdate);

    ::unlink((sandbox.prefix() + "/share/Tool.xml").c_str());
    downloader->requests.clear();
    EXPECT_EQ(Run(), SelfUpdateResult::NoUpdate);
    EXPECT_TRUE(downloader->requests.empty());
}

TEST_F(SelfUpdateTest, VerifiedUpdateStartsInstallerWithItsOneArgumentAndExitsZero)
{
    // An empty UpdateArgument still gives the installer exactly one argument, the empty string.
    for (const std::string argument : {"--from-update", ""})
    {
        SCOPED_TRACE(argument);
        ::unlink(record.c_str());
        downloader->requests.clear();
        ServeRemote(Offer(InstallerDigest(), argument));
        downloader->files["https://updates.example/tool/setup.run"] = installer;

        int exitCode = -1;
        EXPECT_EQ(Run(&exitCode), SelfUpdateResult::Started);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(asked, 1);
        asked = 0;
        EXPECT_EQ(downloader->requests, (std::vector<std::string>{"https://updates.example/tool/remote.xml",
                                                                  "https://updates.example/tool/setup.run"}));
        auto args = InstallerArgs();
        ASSERT_TRUE(args);
        EXPECT_EQ(*args, std::vector<std::string>{argument});
        struct stat info;
        ASSERT_EQ(::stat(downloadedFile.c_str(), &info), 0);
        // The downloaded installer must be executable by its owner only: mode 0700.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_TRUE(offeredPages.empty());
    }
}

TEST_F(SelfUpdateTest, UnverifiableUpdateIsNeverStarted)
{
    const std::string digest = InstallerDigest();
    std::string wrong = digest;
    // Flipping the first digit ('0' becomes '1', anything else becomes '0') keeps the digest well
    // formed but wrong.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    struct Case
    {
        const char* what;
        std::string localUrl;
        std::string offer;
        bool installerFetched;
    } cases[] = {
        {"digest missing", kDescriptionFolder, Offer(""), false},
        {"digest malformed", kDescriptionFolder, Offer("abc"), false},
        {"digest wrong", kDescriptionFolder, Offer(wrong), true},
        {"installer over http", kDescriptionFolder, Offer(digest, "x", "http://updates.example/tool"), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        downloader->requests.clear();
        downloader->files.clear();
        offeredPages.clear();
        WriteLocal("1.0.0.0", c.localUrl, "");
        ServeRemote(c.offer, c.localUrl);
        downloader->files["https://updates.example/tool/setup.run"] = installer;
        // The http mapping exists so that a request for the http installer would appear in
        // requests.
        downloader->files["http://updates.example/tool/setup.run"] = installer;

        EXPECT_EQ(Run(), SelfUpdateResult::NotVerified);
        EXPECT_EQ(offeredPages, std::vector<std::string>{"https://updates.example/news"});
        EXPECT_EQ(downloader->requests.size(), c.installerFetched ? 2u : 1u);
        if (c.installerFetched)
        {
            EXPECT_FALSE(vxtest::readFile(downloadedFile)); // the unverified file is gone
        }
    }
    // The pause gives any installer that had started time to write its record.
    QThread::msleep(50);
    EXPECT_FALSE(vxtest::readFile(record)); // never started
}

// A remote description that is not fetched over https is not fetched at all:
// nothing it says (version, web page) reaches the user.
TEST_F(SelfUpdateTest, NothingIsFetchedBeforeTheSchemeIsChecked)
{
    // Upper-case HTTP, other schemes, a bare host and the malformed "https:/" must all be refused
    // before anything is requested.
    for (const char* url :
         {"http://updates.example/tool", "HTTP://updates.example/tool", "ftp://updates.example/tool",
          "file:///srv/tool", "updates.example/tool", "https:/updates.example/tool"})
    {
        SCOPED_TRACE(url);
        downloader->requests.clear();
        offeredPages.clear();
        WriteLocal("1.0.0.0", url, "");
        ServeRemote(Offer(InstallerDigest()), url);
        EXPECT_EQ(Run(), SelfUpdateResult::NoUpdate);
        EXPECT_TRUE(downloader->requests.empty());
        EXPECT_EQ(asked, 0);
        EXPECT_TRUE(offeredPages.empty());
    }
    // The installer fetch checks its scheme itself too.
    CSelfUpdate update(L"Tool.xml");
    update.m_pDownloader = downloader;
    // The install URL is set directly, so DownloadUpdate's own scheme check is tested apart from
    // the description check.
    update.m_strInstallUrl = L"http://updates.example/tool/";
    update.m_strInstallFile = L"setup.run";
    downloader->files["http://updates.example/tool/setup.run"] = installer;
    downloader->requests.clear();
    EXPECT_FALSE(update.DownloadUpdate());
    EXPECT_TRUE(downloader->requests.empty());
}

// The digest is 64 ASCII hex digits: digits of other scripts do not count.
TEST(SelfUpdateDigestTest, OnlyAsciiHexDigitsMakeADigest)
{
    // Each case changes the last character or the whole string of this 64-digit digest, or
    // shortens it to 63.
    const QString good = QString(64, QLatin1Char('a'));
    struct Case
    {
        const char* what;
        QString digest;
        bool accepted;
    } cases[] = {
        {"lower-case hex", good, true},
        {"upper-case hex", QString(64, QLatin1Char('F')), true},
        {"Arabic-Indic digit", good.left(63) + QChar(0x0663), false},
        {"fullwidth digit", good.left(63) + QChar(0xFF13), false},
        {"fullwidth letter", good.left(63) + QChar(0xFF41), false},
        {"Devanagari digit", QString(64, QChar(0x0967)), false},
        {"superscript two", good.left(63) + QChar(0x00B2), false},
        {"letter g", good.left(63) + QLatin1Char('g'), false},
        {"63 digits", good.left(63), false},
    };
    for (const auto& c : cases)
    {
        CSelfUpdate update(L"Tool.xml");
        // Both URLs are https so that the digest alone decides the outcome.
        update.m_strRemoteFileUrl = L"https://updates.example/tool";
        update.m_strInstallUrl = L"https://updates.example/tool/";
        update.m_strInstallSHA256 = CAtlString(c.digest);
        EXPECT_EQ(update.CanVerifyUpdate(), c.accepted) << c.what;
    }
}

TEST_F(SelfUpdateTest, DeclinedFailedDownloadAndFailedStart)
{
    ServeRemote(Offer(InstallerDigest()));
    answerOk = false;
    // Declining stops after the single description request.
    EXPECT_EQ(Run(), SelfUpdateResult::Declined);
    EXPECT_EQ(downloader->requests.size(), 1u);

    answerOk = true;
    // With the installer not served, the download fails, the user is warned once and no downloaded
    // path is kept.
    EXPECT_EQ(Run(), SelfUpdateResult::DownloadFailed); // installer not served
    EXPECT_EQ(warned, 1);
    EXPECT_TRUE(downloadedFile.empty());

    downloader->files["https://updates.example/tool/setup.run"] = installer;
    startFails = true;
    // A failed start warns the user again, taking the shared counter to 2.
    EXPECT_EQ(Run(), SelfUpdateResult::StartFailed);
    EXPECT_EQ(warned, 2);
}

TEST_F(SelfUpdateTest, DescriptionUrlEndingInBackslashAndInstallFolder)
{
    // The trailing backslash becomes a slash in the request. The remote version matches, so the
    // run stops there.
    WriteLocal("1.0.0.0", "https://updates.example/tool\\", "");
    ServeRemote("UpdateVersion='1.0.0.0'");
    EXPECT_EQ(Run(), SelfUpdateResult::NoUpdate);
    EXPECT_EQ(downloader->requests, std::vector<std::string>{"https://updates.example/tool/remote.xml"});
}

TEST(UpdateWebPageTest, OnlyWebSchemesAreOpened)
{
    // None of these pages may be opened: an empty string, local paths, non-web schemes and an http
    // URL with no host.
    for (const wchar_t* page : {L"", L"file:///etc/passwd", L"/usr/bin/xterm", L"javascript:alert(1)",
                                L"mailto:someone@example.com", L"http://"})
        EXPECT_FALSE(OpenUpdateWebPage(page)) << QString(CAtlString(page)).toStdString();
}

} // namespace
