/*
 * Checks CReportWriter's HTML output byte for byte: the header with its date line, captioned
 * tables with row striping and status colours, and the footer. It also checks that every text
 * written is escaped, that the closing html tag is found only near the end of a file read back,
 * and that a closed or failed writer refuses every write. Each test writes to a sandbox file and
 * compares what it reads back in full.
 */
#include "diagnostics/core/ReportWriter.h"

#include "testing/Sandbox.h"

#include <gtest/gtest.h>

using namespace vxdiag;

namespace
{

// Every table opens with these bytes, whether or not it has a caption; the caption text follows,
// then the closing font and caption tags.
const std::string kTableStart =
    "<table summary=\"\" width=\"100%\" border=\"1\" cellspacing=\"0\" align=\"center\">"
    "<caption align=\"top\"><font size=\"5\" color=\"blue\">";

// The attribute order must match the writer's exactly, since the tests compare whole files.
std::string Cell(const char* align, int width, const char* colour, int span, const std::string& text)
{
    return std::string("<td align=\"") + align + "\" width=\"" + std::to_string(width) + "%\" bgcolor=\"" +
           colour + "\" colspan=\"" + std::to_string(span) + "\">" + text + "</td>";
}

// Texts are taken as UTF-8, so non-ASCII input reaches the writer intact for the escaping test.
ReportRow Row(std::initializer_list<const char*> cells, int status = 0)
{
    ReportRow row;
    for (const char* c : cells)
        row.cells.push_back(CAtlString(QString::fromUtf8(c)));
    row.status = status;
    return row;
}

class ReportWriterTest : public vxtest::SandboxTest
{
protected:
    // A writer with a fixed date line.
    static void FixDate(CReportWriter& writer)
    {
        // A fixed date line keeps the header bytes the same on every run, which the golden
        // comparison needs.
        writer.SetDateLineSource(
            [] { return QStringLiteral("Status Summary Generated: Monday, March 09  2026"); });
    }

    std::string path = sandbox.tmp() + "/ReportLog.html";
    // A missing file reads as "<missing>", so it can never match the empty text expected after a
    // truncating open.
    std::string content() { return vxtest::readFile(path).value_or("<missing>"); }
};

TEST_F(ReportWriterTest, HeadTablesAndFooterGoldenBytes)
{
    CReportWriter writer(CAtlString(QString::fromStdString(path)));
    FixDate(writer);
    ASSERT_TRUE(writer.Open(eReportWrite));
    ASSERT_TRUE(writer.WriteHeader(CAtlString("Report"), CAtlString("")));
    // Two cells get 50% each. An empty text becomes "&nbsp;". A one-cell row in a two-column table
    // spans both at 100% and is centred. Rows alternate white and grey by index.
    ASSERT_TRUE(writer.WriteTable(
        {Row({"Processor Type:", "x86"}), Row({"Memory:", "4 kB"}), Row({"OS:", ""}), Row({"wide"})},
        CAtlString("System Hardware Summary")));
    ASSERT_TRUE(writer.WriteTable({}, CAtlString("Empty")));
    // The widest row sets the column count: three cells get 33% each, and a one-cell row spans all
    // three at 99% (3 × 33). The empty row gives a bare tr. Status 2 is green and 3 and 4 are red,
    // while 1 and -1 show white and 5 keeps the stripe.
    ASSERT_TRUE(writer.WriteTable({Row({}), Row({"a", "b", "c"}, 5), Row({"full"}, 1), Row({"ok"}, 2),
                                   Row({"bad"}, 3), Row({"bad"}, 4), Row({"odd"}, -1)},
                                  CAtlString("")));
    ASSERT_TRUE(writer.WriteFooter());
    writer.Close();

    const std::string white = "#FFFFFF", grey = "#F0F0F0";
    // The empty second header argument becomes "&nbsp;" in the red caption, and the fixed date
    // line sits in a green cell.
    std::string expected =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"><html><head><meta "
        "http-equiv=\"content-type\" "
        "content=\"text/html; charset=UTF-8\"><title>Report</title></head><body text=\"#000000\"><table "
        "summary=\"\" "
        "width=\"100%\" border=\"1\" cellspacing=\"0\" align=\"center\"><caption align=\"top\"><font "
        "size=\"5\" "
        "color=\"red\">&nbsp;</font></caption><tr><td align=\"center\" bgcolor=\"#80FF80\"><i>Status Summary "
        "Generated: Monday, March 09  2026</i></td></tr></table><br>";
    expected += kTableStart + "System Hardware Summary</font></caption>";
    expected += "<tr>" + Cell("left", 50, "#FFFFFF", 1, "Processor Type:") +
                Cell("left", 50, "#FFFFFF", 1, "x86") + "</tr>";
    expected +=
        "<tr>" + Cell("left", 50, "#F0F0F0", 1, "Memory:") + Cell("left", 50, "#F0F0F0", 1, "4 kB") + "</tr>";
    expected +=
        "<tr>" + Cell("left", 50, "#FFFFFF", 1, "OS:") + Cell("left", 50, "#FFFFFF", 1, "&nbsp;") + "</tr>";
    expected += "<tr>" + Cell("center", 100, "#F0F0F0", 2, "wide") + "</tr>";
    expected += "</table><br>";
    expected += kTableStart + "Empty</font></caption></table><br>";
    expected += kTableStart + "</font></caption>";
    expected += "<tr></tr>";
    expected += "<tr>" + Cell("left", 33, "#F0F0F0", 1, "a") + Cell("left", 33, "#F0F0F0", 1, "b") +
                Cell("left", 33, "#F0F0F0", 1, "c") + "</tr>";
    expected += "<tr>" + Cell("center", 99, "#FFFFFF", 3, "full") + "</tr>";
    expected += "<tr>" + Cell("center", 99, "#80FF80", 3, "ok") + "</tr>";
    expected += "<tr>" + Cell("center", 99, "#FF0000", 3, "bad") + "</tr>";
    expected += "<tr>" + Cell("center", 99, "#FF0000", 3, "bad") + "</tr>";
    expected += "<tr>" + Cell("center", 99, "#FFFFFF", 3, "odd") + "</tr>";
    // The footer adds only the closing body and html tags after the last table's break.
    expected += "</table><br></body></html>";
    EXPECT_EQ(content(), expected);
}

// Host, user, board and registry texts reach a browser: markup in them is
// escaped, non-ASCII text is UTF-8, "&nbsp;" stays for empty texts only.
TEST_F(ReportWriterTest, TextsAreEscaped)
{
    CReportWriter writer(CAtlString(QString::fromStdString(path)));
    FixDate(writer);
    ASSERT_TRUE(writer.Open(eReportWrite));
    ASSERT_TRUE(writer.WriteHeader(CAtlString("<script>"), CAtlString("a & \"b\"")));
    // "%1" must come out unchanged, and the é must appear as its two UTF-8 bytes.
    ASSERT_TRUE(writer.WriteTable({Row({"<b>user</b>", "R\u00e9gion & %1"})}, CAtlString("x<y")));
    writer.Close();
    const std::string text = content();
    EXPECT_NE(text.find("<title>&lt;script&gt;</title>"), std::string::npos);
    EXPECT_NE(text.find("color=\"red\">a &amp; &quot;b&quot;</font>"), std::string::npos);
    EXPECT_NE(text.find("color=\"blue\">x&lt;y</font>"), std::string::npos);
    EXPECT_NE(text.find(">&lt;b&gt;user&lt;/b&gt;</td>"), std::string::npos);
    EXPECT_NE(text.find(">R\xc3\xa9gion &amp; %1</td>"), std::string::npos);
    // No raw "<script>" anywhere shows that the title was written only in escaped form.
    EXPECT_EQ(text.find("<script>"), std::string::npos);
}

TEST_F(ReportWriterTest, HtmlEndOnlyWithinTheLast100Bytes)
{
    // "<html></html>" plus 93 spaces is 106 bytes, so "</html>" starts exactly 100 bytes from the
    // end and is found; with 94 spaces it starts 101 bytes from the end and is not. The uppercase
    // case shows that the match ignores case.
    const struct
    {
        std::string content;
        bool end;
    } cases[] = {
        {"<html></HTML>", true},
        {"<html></html>" + std::string(93, ' '), true},
        {"<html></html>" + std::string(94, ' '), false},
        {"<html><body>", false},
        {"", false},
    };
    for (const auto& c : cases)
    {
        // Each case gets its own folder, so no file carries over between cases.
        vxtest::TempDir dir;
        const std::string file = dir.write("r.html", c.content);
        CReportWriter writer(CAtlString(QString::fromStdString(file)));
        FixDate(writer);
        ASSERT_TRUE(writer.Open(eReportRead));
        EXPECT_EQ(writer.HasHtmlEnd(), c.end) << c.content.size();
    }
}

TEST_F(ReportWriterTest, ClosedWriterWritesNothing)
{
    CReportWriter writer(CAtlString(QString::fromStdString(path)));
    FixDate(writer);
    // 7 is none of the modes, so Open fails and the writer stays closed.
    EXPECT_FALSE(writer.Open(7));
    EXPECT_FALSE(writer.IsOpen());
    ASSERT_TRUE(writer.Open(eReportWrite));
    ASSERT_TRUE(writer.Write(CAtlString("kept")));
    writer.Close();
    EXPECT_FALSE(writer.Write(CAtlString("x")));
    EXPECT_FALSE(writer.WriteHeader(CAtlString("t"), CAtlString("c")));
    EXPECT_FALSE(writer.WriteTable({Row({"a"})}, CAtlString("c")));
    EXPECT_FALSE(writer.WriteFooter());
    EXPECT_FALSE(writer.HasHtmlEnd());
    // Only the text written while open reached the file.
    EXPECT_EQ(content(), "kept");

    // Append mode and write mode both add at the end; write mode truncates first.
    ASSERT_TRUE(writer.Open(eReportAppend));
    ASSERT_TRUE(writer.Write(CAtlString("+more")));
    EXPECT_EQ(content(), "kept+more");
    // Reopening in write mode empties the file before anything is written.
    ASSERT_TRUE(writer.Open(eReportWrite));
    EXPECT_EQ(content(), "");
    // Setting a new path leaves the writer closed, and a path in a missing folder cannot be
    // opened.
    writer.SetFilePath(CAtlString(QString::fromStdString(sandbox.tmp() + "/none/x.html")));
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_FALSE(writer.Open(eReportWrite));
}

} // namespace
