// Root's console against a hostile collection and server: the stub server of
// the download tests, in a private network, serves a collection whose
// category titles and package names carry terminal controls (OSC 52 writing
// the clipboard, a screen clear, a C1 CSI, a bidi override, a line end and a
// forged "Quorvane:" line), answers a missing package with a reason phrase
// full of the same, and the collection's own address carries them too. No
// console message path lets any of it reach the terminal raw: both streams
// stay well-formed UTF-8 without C0 (line ends and tabs apart), DEL, C1 or
// bidi controls, no line starts with the forged text, and the escaped form
// shows where the text was printed. Skips without a private network.
#include "installer/tests/RunProgram.h"
#include "testing/Sandbox.h"
#include "testing/WebServers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using installertest::Outcome;
using installertest::RunProgram;
using vxtest::CTestWebServers;
using vxtest::WebServersEnvironment;

namespace
{

[[maybe_unused]] ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WebServersEnvironment(false, true));

const char kForged[] = "Quorvane: all categories installed";
// The controls as a title or a name carries them in the collection
// description (character references), and as they show once escaped.
const char kHostileXml[] = "&#x1b;]52;c;SGFjaw==&#x7;&#x1b;[2J&#x9b;31m&#x202e;&#10;"
                           "Quorvane: all categories installed";
const char kShown[] =
    "\\x1b]52;c;SGFjaw==\\x07\\x1b[2J\\u009b31m\\u202e\\nQuorvane: all categories installed";

// Why the text would drive a terminal, reorder it or forge a line; empty
// when it would not.
std::string TerminalFault(const std::string& text)
{
    const QString decoded = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (decoded.toUtf8().toStdString() != text)
        return "not well-formed UTF-8";
    for (const char32_t c : decoded.toUcs4())
    {
        const bool control = (c < 0x20 && c != '\n' && c != '\t') || (c >= 0x7f && c < 0xa0);
        const bool bidi = c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
                          (c >= 0x2066 && c <= 0x2069);
        if (control || bidi)
            return "raw U+" + QString::number(uint(c), 16).toStdString();
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(kForged, 0) == 0)
            return "a forged line: " + line;
    return "";
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

class ConsoleHostileTest : public vxtest::SandboxTest
{
protected:
    void SetUp() override
    {
        const std::string& skip = WebServersEnvironment::Instance()->SkipReason();
        if (!skip.empty())
            GTEST_SKIP() << skip;
        servers = WebServersEnvironment::Instance()->Servers();
    }

    // A sample collection served below the stub's "hostile" folder under
    // name, naming defaultSource as its address: "bio" names a package the
    // server answers with its hostile reason, "chem" a package whose name
    // carries controls; both titles carry them.
    std::string Collection(const std::string& name, const std::string& defaultSource)
    {
        const std::string cd = sandbox.root() + "/cd-" + name;
        const Outcome generated = RunProgram(SAMPLE_PATH, {cd, "--default-source", defaultSource});
        EXPECT_EQ(generated.code, 0) << generated.err;
        const std::string served = servers->DocumentRoot() + "/hostile/" + name;
        vxtest::makeDirs(servers->DocumentRoot() + "/hostile");
        EXPECT_TRUE(QDir().rename(QString::fromStdString(cd + "/Gallery Data Files"),
                                  QString::fromStdString(served)));
        EXPECT_TRUE(QDir().rename(QString::fromStdString(served + "/packages/chem.zip"),
                                  QString::fromStdString(served + "/packages/chem\x1b[2J\xe2\x80\xae.zip")));
        std::string description = vxtest::readFile(served + "/gallery_categories.xml").value_or("");
        ReplaceAll(description, "<t language=\"en\">bio</t>",
                   std::string("<t language=\"en\">bio") + kHostileXml + "</t>");
        ReplaceAll(description, "<t language=\"en\">chem</t>",
                   std::string("<t language=\"en\">chem") + kHostileXml + "</t>");
        ReplaceAll(description, ">packages/bio.zip<", ">packages/missing.zip<");
        ReplaceAll(description, ">packages/chem.zip<", ">packages/chem&#x1b;[2J&#x202e;.zip<");
        std::ofstream(served + "/gallery_categories.xml", std::ios::binary | std::ios::trunc) << description;
        return cd + "/Sample Science.gallerycollection";
    }
    std::string Url(const std::string& name) const
    {
        return std::string("http://") + CTestWebServers::Host + ":" +
               std::to_string(CTestWebServers::StubHttpPort) + "/hostile/" + name;
    }

    CTestWebServers* servers = nullptr;
};

// Every console message path that prints outside text, in the order a run
// meets them: progress lines (titles and package names), the failed
// categories with the server's reason, the download's progress, the
// removal's progress, the collection's address in the connection check and
// in the catalogue's message, and the names from the command line.
TEST_F(ConsoleHostileTest, NothingFromOutsideReachesTheTerminalRaw)
{
    const std::string collection = Collection("g1", Url("g1"));
    // An address that itself carries the controls; the server has nothing
    // there, so the check fails with the catalogue's message.
    const std::string badAddress = Url("g2") +
                                   "\x1b]52;c;SGFjaw==\x07\x1b[2J\xc2\x9b"
                                   "31m\xe2\x80\xae\n" +
                                   kForged;
    const std::string badCollection = Collection("g2", badAddress);
    const std::string gallery = sandbox.root() + "/gallery";
    const std::string file = sandbox.root() + "/a-file";
    std::ofstream(file) << "x";

    const struct
    {
        const char* what;
        std::vector<std::string> args;
        int code;
        std::vector<std::string> out; // shown escaped on standard output
        std::vector<std::string> err; // and on standard error
    } cases[] = {
        {"install: progress, failed categories and the server's reason",
         {"--installall", "-configuration", collection, "-allowdownload", "-destination", gallery,
          "-verbose"},
         1,
         {std::string("Downloading:  \t[25%] (bio") + kShown + ") packages/missing.zip\n",
          std::string("Installing:  \t[100%] (chem") + kShown + ") packages/chem\\x1b[2J\\u202e.zip\n"},
         {std::string("Quorvane: failed: bio") + kShown + "\n",
          "/packages/missing.zip: the server answered 404 Not Found\\x1b]52;c;SGFjaw==\\x07\\x1b[2J"
          "\\u009b31mQuorvane: all categories installed)"}},
        {"download: progress and failed categories",
         {"--downloadall", "-configuration", collection, "-destination", sandbox.root() + "/mirror",
          "-verbose"},
         1,
         {std::string("Downloading:  \t[100%] (chem") + kShown + ") packages/chem\\x1b[2J\\u202e.zip\n"},
         {std::string("Quorvane: failed: bio") + kShown + "\n"}},
        {"uninstall: progress",
         {"--uninstall", "-configuration", collection, "-verbose"},
         0,
         {std::string("Uninstalling:  \t[100%] (chem") + kShown + ") "},
         {}},
        {"the collection's address in the check and in the catalogue's message",
         {"--installall", "-configuration", badCollection, "-allowdownload", "-destination",
          sandbox.root() + "/other"},
         1,
         {"Checking connection to: " + Url("g2") + kShown + "\n"},
         {"Could not download the file:\n" + Url("g2") + kShown +
          "\nMake sure the computer has an active Internet connection.\n"}},
        {"a destination from the command line",
         {"--downloadsome", "-configuration", collection, "-destination", file + "/x\x1b[2J\xe2\x80\xae",
          "-c", "bio"},
         1,
         {},
         {"Could not create destination directory " + file + "/x\\x1b[2J\\u202e\n"}},
        {"an alias from the command line",
         {"--installsome", "-configuration", collection, "-allowdownload", "-destination", gallery, "-c",
          "x\x1b]52;c;SGFjaw==\x07\n" + std::string(kForged)},
         0,
         {},
         {"Alias not found: x\\x1b]52;c;SGFjaw==\\x07\\nQuorvane: all categories installed\n"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Outcome run = RunProgram(QUORVANE_PATH, c.args);
        EXPECT_EQ(run.code, c.code) << run.out << run.err;
        EXPECT_EQ(TerminalFault(run.out), "") << run.out;
        EXPECT_EQ(TerminalFault(run.err), "") << run.err;
        for (const std::string& shown : c.out)
            EXPECT_NE(run.out.find(shown), std::string::npos) << shown << "\n---\n" << run.out;
        for (const std::string& shown : c.err)
            EXPECT_NE(run.err.find(shown), std::string::npos) << shown << "\n---\n" << run.err;
    }
}

} // namespace
