/*
 * Checks CVersionString and CUpdateXmlReader against tables of texts and expected results: each
 * row is read, then its validity, shown text, stored fields or order are compared. Versions are
 * built through V and printed through Str, so every expectation is a plain std::string. The reader
 * tests run in a sandbox, where TestReader takes its local and remote descriptions from files the
 * fixture writes. The test-marker test creates, links, replaces and removes the marker file in the
 * sandbox's tmp folder in that order, each step starting once the previous marker is gone.
 */
#include "platform/services/Version.h"
#include "testing/Sandbox.h"

#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace
{

// Converts through QString, so the text arrives as a std::string that EXPECT_EQ can compare and
// print when a row fails.
std::string Str(const CAtlString& s)
{
    return QString(s).toStdString();
}

// Every table row goes through here, so each case is read exactly as a CAtlString given to the
// constructor.
CVersionString V(const char* text)
{
    return CVersionString(CAtlString(text));
}

TEST(VersionStringTest, ReadingTable)
{
    struct Case
    {
        const char* text;
        bool valid;
        const char* shown; // GetString
    } cases[] = {
        {"1.2.3.4", true, "1.2.3.4"},
        {"08.09.0.0", true, "8.9.0.0"},
        {"01.2.3.4", true, "1.2.3.4"},
        {"010.0.0.0", true, "10.0.0.0"},
        {"1.2.3.4.5", true, "1.2.3.4"},
        {"a.b.c.d", true, "0.0.0.0"},
        {"0x1F.0.0.0", true, "0.0.0.0"},
        {"1.2.3", false, "1.2.3"},
        {"1.2..4", false, "1.2..4"},
        {".2.3.4", false, ".2.3.4"},
        {"abc", false, "abc"},
        {"", false, ""},
        {"123456", false, "123456"},
        // packed: 7; 8 to 11 (10 and 11 too long in front); 12 and more (15+)
        {"1020304", true, "1.2.3.4"},
        {"10203004", true, "1.2.30.4"},
        {"120203004", true, "12.2.30.4"},
        {"1234567890", false, "1234567890"},
        {"12345678901", false, "12345678901"},
        {"00100200030004", true, "1.2.3.4"},
        {"123456789012", true, "1.234.5678.9012"},
        {"123456789012345", false, "123456789012345"},
    };
    for (const Case& c : cases)
    {
        const CVersionString v = V(c.text);
        EXPECT_EQ(v.m_bValid, c.valid) << c.text;
        EXPECT_EQ(Str(v.GetString()), c.shown) << c.text;
        // m_strGiven keeps the text exactly as given, valid or not, empty included.
        EXPECT_EQ(Str(v.m_strGiven), c.text);
    }
}

TEST(VersionStringTest, OrderingTable)
{
    // Each pair is checked in both directions, so a comparison that answers both a<b and b<a, or
    // neither for an unequal pair, fails a row.
    struct Case
    {
        const char* a;
        const char* b;
        int order; // -1 a < b, 0 equal, 1 a > b
    } cases[] = {
        {"1.2.3.4", "1.2.3.10", -1}, {"1.10.0.0", "1.9.0.0", 1},  {"1.2.3.4", "01.02.03.04", 0},
        {"1020304", "1.2.3.4", 0},   {"1.2.3", "0.0.0.0", -1}, // invalid is older than any valid
        {"abc", "abd", -1},                                    // two invalid: their texts
        {"abc", "abc", 0},           {"abc", "ABC", 1},        // case-sensitive
        {"1.2.3", "1.2.3.x", -1},    {"-1.0.0.0", "0.0.0.0", -1},
    };
    for (const Case& c : cases)
    {
        const CVersionString a = V(c.a), b = V(c.b);
        EXPECT_EQ(a < b, c.order < 0) << c.a << " < " << c.b;
        EXPECT_EQ(a > b, c.order > 0) << c.a << " > " << c.b;
        EXPECT_EQ(a == b, c.order == 0) << c.a << " == " << c.b;
        EXPECT_EQ(b<a, c.order> 0) << c.b << " < " << c.a;
        EXPECT_EQ(b > a, c.order < 0) << c.b << " > " << c.a;
    }
}

// Fields beyond an int are clamped, never wrapped: they stay above (or
// below) every field an int can hold.
TEST(VersionStringTest, HugeFieldsAreClampedNotWrapped)
{
    struct Case
    {
        const char* a;
        const char* b;
        int order;
        const char* shownA;
    } cases[] = {
        {"4294967297.0.0.0", "1.0.0.0", 1, "2147483647.0.0.0"},
        {"2147483648.0.0.0", "2147483647.0.0.0", 0, "2147483647.0.0.0"},
        {"1.99999999999999999999999.0.0", "1.2147483646.0.0", 1, "1.2147483647.0.0"},
        {"1.0.0.18446744073709551617", "1.0.0.2", 1, "1.0.0.2147483647"},
        {"99999999999999999999.1.0.0", "99999999999999999999.0.0.0", 1, "2147483647.1.0.0"},
        {"-4294967297.0.0.0", "-1.0.0.0", -1, "-2147483648.0.0.0"},
    };
    for (const auto& c : cases)
    {
        const CVersionString a = V(c.a), b = V(c.b);
        // A clamped field keeps the version valid; clamping does not reject the text.
        EXPECT_TRUE(a.m_bValid) << c.a;
        EXPECT_EQ(Str(a.GetString()), c.shownA) << c.a;
        EXPECT_EQ(a < b, c.order < 0) << c.a << " < " << c.b;
        EXPECT_EQ(a > b, c.order > 0) << c.a << " > " << c.b;
        EXPECT_EQ(a == b, c.order == 0) << c.a << " == " << c.b;
    }
}

TEST(VersionStringTest, AssignmentReReads)
{
    CVersionString v = V("1.2.3.4");
    v = CAtlString("xyz");
    EXPECT_FALSE(v.m_bValid);
    EXPECT_EQ(Str(v.GetString()), "xyz");
    // Assigning a narrow CAtlStringA reads the text as well, making the version valid again.
    v = CAtlStringA("2.0.0.1");
    EXPECT_TRUE(v.m_bValid);
    EXPECT_EQ(Str(v.GetString()), "2.0.0.1");
    // A too-short text keeps the numbers but is not valid.
    v.SetString(CAtlString("77"));
    EXPECT_FALSE(v.m_bValid);
    EXPECT_EQ(v.m_nPart1, 2);
}

// A reader whose remote description is a text the test gives.
class TestReader : public CUpdateXmlReader
{
public:
    // Overridden so that Load and LoadDownloaded read files the test wrote. With remotePath left
    // empty, LoadDownloaded returns false, as the nothing case checks.
    CAtlString GetLocalPath() const override { return localPath; }
    CAtlString DownloadRemote() override { return remotePath; }
    CAtlString localPath;
    CAtlString remotePath;
};

class UpdateXmlReaderTest : public vxtest::SandboxTest
{
protected:
    // std::ofstream truncates, so writing the same name again replaces the file; each loop row
    // rewrites local.xml.
    std::string Write(const std::string& name, const std::string& text)
    {
        const std::string path = sandbox.tmp() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
};

TEST_F(UpdateXmlReaderTest, LocalDescription)
{
    // Per the rows, Load needs CurrentVersion, RemoteVersionFile and a non-empty URL on a Product
    // directly under the root. NoUpdates counts only as lowercase "true" and is read even when
    // Load fails. A slash is added to a non-empty URL that lacks one ("u" gives "u/"), while an
    // empty URL stays empty.
    struct Case
    {
        const char* product;
        bool loads;
        bool noUpdates;
        const char* url;
    } cases[] = {
        {"<Product CurrentVersion='1.0.0.0' RemoteVersionFile='r.xml' RemoteVersionFileURL='https://h/d'/>",
         true, false, "https://h/d/"},
        {"<Product CurrentVersion='1.0.0.0' RemoteVersionFile='r.xml' RemoteVersionFileURL='https://h/d/' "
         "NoUpdates='True'/>",
         true, false, "https://h/d/"},
        {"<Product CurrentVersion='1.0.0.0' RemoteVersionFile='r.xml' RemoteVersionFileURL='u' "
         "NoUpdates='true'/>",
         true, true, "u/"},
        {"<Product RemoteVersionFile='r.xml' RemoteVersionFileURL='u' NoUpdates='true'/>", false, true, "u/"},
        {"<Product CurrentVersion='1.0.0.0' RemoteVersionFile='r.xml' RemoteVersionFileURL=''/>", false,
         false, ""},
        {"<Product CurrentVersion='1.0.0.0' RemoteVersionFileURL='u'/>", false, false, "u/"},
        {"<Other><Product CurrentVersion='1.0.0.0' RemoteVersionFile='r' RemoteVersionFileURL='u'/></Other>",
         false, false, ""},
    };
    for (const Case& c : cases)
    {
        TestReader reader;
        // Each row wraps its Product in a Location root and overwrites the same local.xml.
        reader.localPath =
            CAtlString(Write("local.xml", std::string("<Location>") + c.product + "</Location>").c_str());
        EXPECT_EQ(reader.Load(), c.loads) << c.product;
        // m_bLocalLoaded follows Load's result in every row.
        EXPECT_EQ(reader.m_bLocalLoaded, c.loads);
        EXPECT_EQ(reader.m_bNoUpdates, c.noUpdates) << c.product;
        EXPECT_EQ(Str(reader.m_strRemoteFileUrl), c.url) << c.product;
    }

    // A missing file and a file that is not XML both make Load return false.
    TestReader missing;
    missing.localPath = CAtlString((sandbox.tmp() + "/none.xml").c_str());
    EXPECT_FALSE(missing.Load());
    TestReader notXml;
    notXml.localPath = CAtlString(Write("bad.xml", "not xml at all").c_str());
    EXPECT_FALSE(notXml.Load());
}

TEST_F(UpdateXmlReaderTest, RemoteDescriptionIsReadAndDeleted)
{
    TestReader reader;
    reader.localPath =
        CAtlString(Write("local.xml", "<L><Product CurrentVersion='1.0.0.0' RemoteVersionFile='r.xml' "
                                      "RemoteVersionFileURL='https://h/d'/></L>")
                       .c_str());
    ASSERT_TRUE(reader.Load());
    const std::string remote =
        Write("remote.xml", "<?xml version='1.0' encoding='UTF-8'?><R><Product UpdateVersion='1.0.0.1' "
                            "UpdateInstallFile='setup.run' UpdateInstallSize='1234' "
                            "UpdateWebPage='https://h/news' UpdateArgument='-q \xc3\xa9' "
                            "UpdateInstallSHA256='AB'/></R>");
    reader.remotePath = CAtlString(remote.c_str());
    // LoadDownloaded reads the file DownloadRemote names and then deletes it; the next check finds
    // it gone.
    ASSERT_TRUE(reader.LoadDownloaded());
    EXPECT_FALSE(vxtest::readFile(remote)); // deleted once read
    EXPECT_TRUE(reader.m_bRemoteLoaded);
    EXPECT_EQ(Str(reader.m_offeredVersion.GetString()), "1.0.0.1");
    EXPECT_EQ(Str(reader.m_strInstallUrl), "https://h/d/"); // the description's folder
    EXPECT_EQ(Str(reader.m_strInstallFile), "setup.run");
    EXPECT_EQ(Str(reader.m_strInstallSize), "1234");
    EXPECT_EQ(Str(reader.m_strWebPage), "https://h/news");
    // Non-ASCII UTF-8 bytes in an attribute come back unchanged through the reader and the QString
    // conversion.
    EXPECT_EQ(Str(reader.m_strArgument), "-q \xc3\xa9");
    EXPECT_EQ(Str(reader.m_strInstallSHA256), "AB");
    EXPECT_TRUE(reader.IsNewerVersionAvailable());

    // This reader never ran Load, so its current version is empty. With UpdateInstallURL given,
    // the install URL is that attribute plus a slash rather than the description's folder.
    TestReader other;
    other.remotePath = CAtlString(
        Write("r2.xml", "<R><Product UpdateInstallURL='https://x/y' UpdateVersion='bad'/></R>").c_str());
    ASSERT_TRUE(other.LoadDownloaded());
    EXPECT_EQ(Str(other.m_strInstallUrl), "https://x/y/");
    // Both versions invalid: compared as texts ("" < "bad").
    EXPECT_TRUE(other.IsNewerVersionAvailable());

    // Both calls fail: the first with no remote path, the second with Product not directly under
    // the root.
    TestReader nothing;
    EXPECT_FALSE(nothing.LoadDownloaded());
    nothing.remotePath =
        CAtlString(Write("r3.xml", "<R><X><Product UpdateVersion='2.0.0.0'/></X></R>").c_str());
    EXPECT_FALSE(nothing.LoadDownloaded());
}

TEST_F(UpdateXmlReaderTest, TestMarkerChoosesTestProductOnlyWhenTrustworthy)
{
    const std::string both =
        "<R><Product UpdateVersion='1.0.0.0'/><TestProduct UpdateVersion='9.0.0.0'/></R>";
    const std::string onlyProduct = "<R><Product UpdateVersion='1.0.0.0'/></R>";
    // Each call writes the remote description anew and returns the offered version.
    // LoadDownloaded's result is ignored; only which element was chosen matters.
    auto offered = [&](const std::string& text)
    {
        TestReader reader;
        reader.remotePath = CAtlString(Write("remote.xml", text).c_str());
        reader.LoadDownloaded();
        return Str(reader.m_offeredVersion.GetString());
    };
    const std::string marker = Str(CUpdateXmlReader::GetTestMarkerPath());
    EXPECT_EQ(marker, sandbox.tmp() + "/testmark.dat");

    // Without a marker, Product is offered even though TestProduct is present.
    EXPECT_EQ(offered(both), "1.0.0.0");

    std::ofstream(marker) << "";
    EXPECT_EQ(offered(both), "9.0.0.0");
    EXPECT_EQ(offered(onlyProduct), "1.0.0.0");

    // A link to a file is not a marker.
    ASSERT_EQ(::unlink(marker.c_str()), 0);
    const std::string target = Write("target", "");
    // The link points at an empty regular file, so only the link itself separates this case from
    // the one above.
    ASSERT_EQ(::symlink(target.c_str(), marker.c_str()), 0);
    EXPECT_EQ(offered(both), "1.0.0.0");
    ::unlink(marker.c_str());

    // Nor is a folder, nor another user's file.
    ::mkdir(marker.c_str(), 0700);
    // Checked directly; the folder is removed before the next step so a marker file can be created
    // at the same path.
    EXPECT_FALSE(CUpdateXmlReader::IsTestMarkerPresent());
    ::rmdir(marker.c_str());
    // Only root may give the file away with chown, so the other-owner case runs only as root; the
    // file then belongs to uid 65534 rather than the user running the test.
    if (geteuid() == 0)
    {
        std::ofstream(marker) << "";
        ASSERT_EQ(::chown(marker.c_str(), 65534, 65534), 0);
        EXPECT_EQ(offered(both), "1.0.0.0");
    }
}

} // namespace
