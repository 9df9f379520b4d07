/*
 * Checks ReadZipEntryXml, which finds a named entry in a zip archive and parses it into a TinyXML
 * document, returning an HRESULT. Archives are built beforehand from byte strings by one python3
 * run, then each case compares the result code and, on success, the root element's name and text.
 * The cases cover how entry names are matched, empty, malformed or zero-containing entries,
 * archives that can't be read, and a size limit; failures with E_FAIL must leave the document
 * empty.
 */
#include "gallery/model/startup/PackageEntryXml.h"

#include "testing/Sandbox.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>
#include <string>
#include <tinyxml.h>
#include <utility>
#include <vector>

namespace
{

using Entries = std::vector<std::pair<std::string, std::string>>;
using Archives = std::vector<std::pair<std::string, Entries>>;

// Writes archives with Python's zipfile (one run for all): the entries of each
// in the given order, deflated, exactly the given bytes each.
void MakeArchives(const Archives& archives)
{
    // Arguments come in pairs: an empty name closes any open archive and opens a new one at the
    // next path, otherwise the pair is an entry name and a file whose bytes become that entry; z
    // and z.close() closes only when an archive is open.
    QStringList args{"-c", "import sys, zipfile\n"
                           "z = None\n"
                           "for i in range(1, len(sys.argv), 2):\n"
                           "    if sys.argv[i] == '':\n"
                           "        z and z.close()\n"
                           "        z = zipfile.ZipFile(sys.argv[i + 1], 'w', zipfile.ZIP_DEFLATED)\n"
                           "    else:\n"
                           "        z.writestr(sys.argv[i], open(sys.argv[i + 1], 'rb').read())\n"
                           "z and z.close()\n"};
    // Entry bytes pass through files because an argv string can't hold a zero byte; the running n
    // keeps every part file name unique across archives.
    vxtest::TempDir parts("entries");
    int n = 0;
    for (const auto& [path, entries] : archives)
    {
        args << QString() << QString::fromStdString(path);
        for (const auto& [name, bytes] : entries)
            args << QString::fromStdString(name)
                 << QString::fromStdString(parts.write("e" + std::to_string(n++), bytes));
    }
    QProcess python;
    python.start("python3", args);
    // Waits up to 120000 ms; a fatal failure here only returns from this helper, so the caller's
    // reads then fail as well.
    ASSERT_TRUE(python.waitForFinished(120000));
    ASSERT_EQ(0, python.exitCode()) << python.readAllStandardError().toStdString();
}

class PackageEntryXmlTest : public vxtest::SandboxTest
{
protected:
    // The space in the archive name exercises a path containing a space.
    std::string archive() const { return sandbox.root() + "/item package.zip"; }
    HRESULT Read(const CAtlString& name, TiXmlDocument& document) const
    {
        return ReadZipEntryXml(CVeltraFilePath(CAtlString(archive().c_str())), name, document);
    }
};

TEST_F(PackageEntryXmlTest, ReadsTheNamedEntry)
{
    // A null root skips the parse checks. Entry names match without regard to case, the first
    // match in archive order wins, and an entry inside a folder doesn't count. The zero-byte case
    // gives its length, 14, explicitly: 5 bytes of <lom>, a, the zero, b and 6 of </lom>.
    struct Case
    {
        const char* what;
        Entries entries;
        HRESULT result;
        const char* root; // root element's name when parsed
        const char* text; // its text (white space kept)
    } cases[] = {
        {"plain",
         {{"imsmanifest.xml", "<manifest/>"}, {"metadata.xml", "<lom> x </lom>"}},
         S_OK,
         "lom",
         " x "},
        {"stored upper case", {{"METADATA.XML", "<lom>upper</lom>"}}, S_OK, "lom", "upper"},
        {"two spellings: the first in the archive",
         {{"Metadata.xml", "<first>1</first>"}, {"metadata.xml", "<second>2</second>"}},
         S_OK,
         "first",
         "1"},
        {"ends with the root's closing bracket",
         {{"metadata.xml", "<?xml version=\"1.0\"?><lom>é</lom>"}},
         S_OK,
         "lom",
         "é"},
        {"empty entry", {{"metadata.xml", ""}}, E_INVALIDARG, nullptr, nullptr},
        {"not well-formed", {{"metadata.xml", "<lom><title></lom>"}}, E_INVALIDARG, nullptr, nullptr},
        {"zero byte inside",
         {{"metadata.xml", std::string("<lom>a\0b</lom>", 14)}},
         E_INVALIDARG,
         nullptr,
         nullptr},
        {"no such entry", {{"imsmanifest.xml", "<manifest/>"}}, E_FAIL, nullptr, nullptr},
        {"same name in a folder", {{"sub/metadata.xml", "<lom/>"}}, E_FAIL, nullptr, nullptr},
    };
    // One archive per case, named after its description.
    Archives archives;
    for (const Case& c : cases)
        archives.emplace_back(sandbox.root() + "/" + c.what + ".zip", c.entries);
    MakeArchives(archives);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TiXmlDocument document;
        const std::string path = sandbox.root() + "/" + c.what + ".zip";
        EXPECT_EQ(c.result, ReadZipEntryXml(CVeltraFilePath(CAtlString(path.c_str())),
                                            CAtlString(L"metadata.xml"), document));
        if (c.root)
        {
            ASSERT_TRUE(document.RootElement());
            EXPECT_STREQ(c.root, document.RootElement()->Value());
            EXPECT_STREQ(c.text, document.RootElement()->GetText());
        }
        // Only E_FAIL cases are checked for an untouched document.
        if (c.result == E_FAIL)
        {
            EXPECT_EQ(nullptr, document.FirstChild()) << "the document stays untouched";
        }
    }
}

TEST_F(PackageEntryXmlTest, ArchivesThatCannotBeReadFail)
{
    TiXmlDocument document;
    // Both a missing file and a file that isn't a zip archive give E_FAIL.
    EXPECT_EQ(E_FAIL, Read(CAtlString(L"metadata.xml"), document)) << "missing archive";
    vxtest::TempDir dir;
    std::string notZip = dir.write("x", "<lom/> is not an archive");
    EXPECT_EQ(E_FAIL, ReadZipEntryXml(CVeltraFilePath(CAtlString(notZip.c_str())),
                                      CAtlString(L"metadata.xml"), document));
    EXPECT_EQ(nullptr, document.FirstChild());
}

TEST_F(PackageEntryXmlTest, EntriesAreReadUpTo16MiB)
{
    const std::string open = "<lom>";
    const std::string close = "</lom>";
    // With L as kPackageEntryXmlLimit, 5 bytes of <lom>, L - 11 spaces and 6 bytes of </lom> make
    // exactly L bytes; over adds one space after <lom>, giving L + 1.
    std::string atLimit = open + std::string(kPackageEntryXmlLimit - open.size() - close.size(), ' ') + close;
    ASSERT_EQ(kPackageEntryXmlLimit, atLimit.size());
    std::string over = atLimit;
    over.insert(open.size(), 1, ' ');

    MakeArchives({{archive(), {{"metadata.xml", atLimit}, {"big.xml", over}}}});
    TiXmlDocument document;
    EXPECT_EQ(S_OK, Read(CAtlString(L"metadata.xml"), document));
    TiXmlDocument refused;
    // One byte over the limit is refused with E_FAIL and leaves its document empty.
    EXPECT_EQ(E_FAIL, Read(CAtlString(L"big.xml"), refused));
    EXPECT_EQ(nullptr, refused.FirstChild());
}

} // namespace
