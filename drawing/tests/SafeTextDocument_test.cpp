// The document for outside rich text: markup that names files, devices, FIFOs
// or style sheets loads nothing and never blocks the thread that lays it out;
// the program's own resources still show.
#include "drawing/SafeTextDocument.h"
#include "drawing/tests/MarkupAnswers.h"
#include "testing/OutsideMarkup.h"
#include "testing/OutsideTextProbe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace
{

QString TempPath(const char* name)
{
    return QDir::temp().filePath(QString::fromLatin1(name));
}

// Sets the text, lays it out and paints it (images are asked for at both
// steps), then lets the event loop run.
int LayOutPaintAndTick(QTextDocument& document, const QString& text)
{
    document.setHtml(text);
    document.setTextWidth(300);
    QImage canvas(300, 200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    document.drawContents(&painter);
    painter.end();
    return vxtest::CountEventLoopTicks();
}

// The length of the longest paragraph of a document.
int LongestBlock(const QTextDocument& document)
{
    int longest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        longest = std::max(longest, int(block.text().size()));
    return longest;
}

TEST(SafeTextDocument, OutsideMarkupLoadsNothing)
{
    vxtest::FifoProbe fifo(TempPath("licence.fifo").toStdString());
    ASSERT_TRUE(fifo.Made());
    for (const vxtest::OutsideText& outside : vxtest::OutsideTexts(fifo.QPath()))
    {
        SCOPED_TRACE(outside.name);
        CSafeTextDocument document;
        const long long before = vxtest::BytesReadSoFar();
        EXPECT_EQ(50, LayOutPaintAndTick(document, outside.text));
        EXPECT_LT(vxtest::BytesReadSoFar() - before, 1 << 20);
        EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("end")));
    }
    EXPECT_FALSE(fifo.Opened());
}

// The probe itself: Qt's own document opens the FIFO the markup names (the
// watcher lets it go at once), so the test above would see the fault.
TEST(SafeTextDocument, ProbeSeesQtsOwnDocumentOpenTheFifo)
{
    vxtest::FifoProbe fifo(TempPath("probe.fifo").toStdString());
    ASSERT_TRUE(fifo.Made());
    QTextDocument document;
    LayOutPaintAndTick(document, vxtest::OutsideTexts(fifo.QPath()).front().text);
    EXPECT_TRUE(fifo.Opened());
}

TEST(SafeTextDocument, AnswersOnlyTheProgramsOwnResources)
{
    const QString copy = TempPath("point.png");
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/safetext/point.png"), copy));

    CSafeTextDocument document;
    struct Case
    {
        QUrl name;
        int side; // the image's width: 4 for the resource, 1 for the refused point
    } const cases[] = {
        {QUrl(QStringLiteral(":/safetext/point.png")), 4},
        {QUrl(QStringLiteral("qrc:/safetext/point.png")), 4},
        {QUrl(QStringLiteral("qrc:///safetext/point.png")), 4},
        {QUrl::fromLocalFile(copy), 1},
        {QUrl(copy), 1},
        {QUrl(QStringLiteral("point.png")), 1},
        {QUrl(QStringLiteral("qrc://host/safetext/point.png")), 1},
        {QUrl(QStringLiteral(":/safetext/missing.png")), 1},
        {QUrl(QStringLiteral("data:image/png;base64,AAAA")), 1},
        {QUrl(QStringLiteral("http://127.0.0.1:9/point.png")), 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.toString().toStdString());
        const QVariant image = document.resource(QTextDocument::ImageResource, c.name);
        ASSERT_EQ(QMetaType::QPixmap, image.userType());
        EXPECT_EQ(c.side, image.value<QPixmap>().width());
    }

    document.setHtml(QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" "
                                    "href=\":/safetext/red.css\"></head><body><p>red</p></body></html>"));
    const QTextCharFormat format = document.begin().begin().fragment().charFormat();
    EXPECT_EQ(QColor(Qt::red), format.foreground().color());
    QFile::remove(copy);
}

// Markup past the bounds is set as its plain text before Qt lays anything
// out, so even 40 nested tables finish at once; markup within them stays
// rich, its lengths and counts clamped (an image 4,194,304 pixels wide never
// finishes laying out as Qt reads it), when the child passes it. The rows the
// program's child decides alone are taken through it; the rows near its
// budget are taken through the document with a yes and a no handed in, so
// each path is met on every machine.
TEST(SafeTextDocument, OutsideMarkupPastTheBoundsIsLaidOutAsPlainText)
{
    const auto expectShown =
        [](const vxtest::OutsideMarkup& outside, IMarkupLayoutCheck* check, bool richShown)
    {
        CSafeTextDocument document;
        EXPECT_EQ(richShown, document.SetOutsideHtml(outside.text, 0, check));
        document.setTextWidth(300);
        EXPECT_GT(document.size().height(), 0);
        EXPECT_EQ(richShown, vxtest::ShowsBold(document));
        if (outside.cut && !richShown)
            EXPECT_TRUE(document.toPlainText().endsWith(QStringView(VDOutsideMarkup::PlainTextCutLine)));
        else
            EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("bold end")));
        if (!richShown)
        {
            EXPECT_EQ(document.rootFrame()->childFrames().size(), 0);
            EXPECT_LE(document.blockCount(), VDOutsideMarkup::MaximumPlainLines + 1);
            EXPECT_LE(LongestBlock(document), VDOutsideMarkup::MaximumPlainLineLength);
        }
    };
    for (const vxtest::OutsideMarkup& outside : vxtest::OutsideMarkups())
    {
        SCOPED_TRACE(outside.name);
        EXPECT_EQ(outside.rich, CSafeTextDocument::IsBoundedMarkup(outside.text));
        if (vxtest::ChildDecidesAlone(outside))
        {
            SCOPED_TRACE("the program's child");
            expectShown(outside, nullptr, vxtest::ShownRichByTheChild(outside));
        }
        if (vxtest::TakenBothWays(outside))
        {
            for (const bool yes : {true, false})
            {
                SCOPED_TRACE(yes ? "a yes handed in" : "a no handed in");
                vxtest::FixedMarkupAnswer answer(yes);
                expectShown(outside, &answer, yes);
                EXPECT_EQ(1, answer.asked);
            }
        }
    }
}

// Painted at 400 pixels.
QImage Painted(QTextDocument& document)
{
    document.setTextWidth(400);
    QImage canvas(400, std::min(2000, int(document.size().height()) + 1),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    document.drawContents(&painter);
    painter.end();
    return canvas;
}

// A licence as a text editor saves it and one written by hand look exactly
// as Qt shows them: what is kept is all they need.
TEST(SafeTextDocument, OrdinaryMarkupLooksAsQtShowsIt)
{
    QTextDocument edited;
    QTextCursor cursor(&edited);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setBottomMargin(12);
    QTextCharFormat heading;
    heading.setFontPointSize(16);
    heading.setFontWeight(QFont::Bold);
    heading.setForeground(QColor(0x20, 0x40, 0x80));
    cursor.insertBlock(centred, heading);
    cursor.insertText(QStringLiteral("Licence agreement"));
    QTextBlockFormat indented;
    indented.setIndent(1);
    indented.setTextIndent(12);
    indented.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.insertBlock(indented, QTextCharFormat());
    cursor.insertText(QStringLiteral("These   lesson pages are licensed to "));
    QTextCharFormat italic;
    italic.setFontItalic(true);
    italic.setFontLetterSpacing(110);
    cursor.insertText(QStringLiteral("your school"), italic);
    cursor.insertList(QTextListFormat::ListDecimal);
    cursor.insertText(QStringLiteral("You may copy them for your pupils."));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("You may not sell them."));
    cursor.insertBlock(QTextBlockFormat());
    QTextTableFormat grid;
    grid.setCellPadding(4);
    grid.setBorder(1);
    QTextTable* table = cursor.insertTable(2, 2, grid);
    table->mergeCells(0, 0, 1, 2);
    table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Contacts"));
    table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("Mail"));
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("mailto:licence@example.org"));
    link.setFontUnderline(true);
    table->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("licence@example.org"), link);

    const QString byHand = QStringLiteral(
        "<html><head><title>Licence</title><style type=\"text/css\">h1 { color: #204080; } "
        ".note { font-style: italic; margin-left: 2em; }</style></head><body>"
        "<h1 align=center>Licence agreement</h1>"
        "<p>This collection of <b>lesson pages</b> is licensed to <i>your school</i>.</p>"
        "<p class=\"note\">Read the whole text before you accept.</p>"
        "<ol start=2><li>You may copy the pages.</li><li>You may not sell them.</li></ol>"
        "<ul type=square><li><font color=red size=+1>Important:</font> keep this notice.</li></ul>"
        "<table border=1 cellpadding=4 cellspacing=0 width=80%><tr><th colspan=2>Contacts</th></tr>"
        "<tr><td width=30% bgcolor=#eeeeee>Mail</td><td><a href=\"mailto:licence@example.org\">"
        "licence@example.org</a></td></tr></table>"
        "<blockquote>Quoted <tt>terms</tt> &amp; conditions<br>on two lines</blockquote>"
        "<pre>  fixed   text</pre><hr width=50%>"
        "<p style=\"margin-top:12px; text-indent:20px; line-height:150%; letter-spacing:1px; "
        "font-family:'DejaVu Serif', serif; font-size:11pt\">The <span style=\"color:rgb(0,128,0); "
        "background-color:#ffff00; text-decoration:underline\">end</span>.</p></body></html>");

    // A licence Qt saved with a document font: the body's font holds over
    // the table and the text after it.
    QTextDocument fonted;
    fonted.setDefaultFont(QFont(QStringLiteral("DejaVu Serif"), 11));
    QTextCursor fontedCursor(&fonted);
    fontedCursor.insertText(QStringLiteral("Licence of the collection"));
    QTextTable* fontedTable = fontedCursor.insertTable(2, 2, grid);
    fontedTable->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Name"));
    fontedTable->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("a b"));
    fontedCursor.movePosition(QTextCursor::End);
    fontedCursor.insertText(QStringLiteral("The end of it"));

    // A word processor's export: classes, lengths in cm and pt, sizes in em
    // and percent, the font shorthand, hsl() colours, a style sheet hidden in
    // a comment (where Qt reads none of it) or not, left to right and right
    // to left.
    const QString exported = QStringLiteral(
        "<html%1><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\"><style>%2"
        " p.MsoNormal, li.MsoNormal { margin:0cm; margin-bottom:.0001pt; font-size:12.0pt; "
        "font-family:\"DejaVu Serif\", serif; }\n"
        " h1 { margin-top:12.0pt; margin-right:0cm; margin-bottom:3.0pt; font-size:1.5em; }\n"
        " p.MsoTitle { font: bold 16pt/20pt \"DejaVu Sans\", sans-serif; color: hsl(210, 60%, 30%); }\n"
        " span.Emphasis { font-style: italic; }\n"
        " @page WordSection1 { size:595.3pt 841.9pt; margin:2.0cm 2.0cm 2.0cm 2.0cm; }\n"
        " div.WordSection1 { page:WordSection1; }\n%3</style></head>"
        "<body lang=EN-GB style='tab-interval:36.0pt'><div class=WordSection1>"
        "<p class=MsoTitle>Licence agreement</p><h1>1. Grant</h1>"
        "<p class=MsoNormal style='margin-left:1.25cm;text-indent:-0.63cm'>a) You may copy the pages.</p>"
        "<p class=MsoNormal><span style='font-size:150%'>Larger</span> and "
        "<span class=Emphasis style='color:hsl(0,100%,40%)'>red</span> words.</p>"
        "<table class=MsoTableGrid border=1 cellspacing=0 cellpadding=0 style='border-collapse:collapse'>"
        "<tr><td width=200 style='width:5cm;padding:0cm 5.4pt'><p class=MsoNormal>Name</p></td>"
        "<td style='padding:0cm 5.4pt'><p class=MsoNormal>Value</p></td></tr></table>"
        "<p class=MsoNormal>&nbsp;</p></div></body></html>");

    // A table standing in a row after a cell: Qt nests it in that cell, and
    // the text after the outer table is a paragraph of its own.
    const QString tableInARow = QStringLiteral(
        "<table border=1><tr><td>a</td><table border=1><tr><td>inner</td></tr></table><td>b</td></tr></table>"
        "end");

    for (const QString& markup :
         {edited.toHtml(), byHand, fonted.toHtml(), tableInARow,
          exported.arg(QString(), QStringLiteral("\n<!--\n"), QStringLiteral("-->\n")),
          exported.arg(QString(), QString(), QString()),
          exported.arg(QStringLiteral(" dir=rtl"), QString(), QString())})
    {
        SCOPED_TRACE(markup.toStdString());
        QTextDocument qt;
        qt.setHtml(markup);
        CSafeTextDocument safe;
        ASSERT_TRUE(safe.SetOutsideHtml(markup));
        EXPECT_EQ(qt.toPlainText(), safe.toPlainText());
        EXPECT_TRUE(Painted(qt) == Painted(safe)) << CSafeTextDocument::BoundedMarkup(markup)->toStdString();
    }
}

// The first character format of a word in a laid-out document.
QTextCharFormat FormatOf(const QTextDocument& document, const char* word)
{
    return document.find(QString::fromLatin1(word)).charFormat();
}

const QTextTable* FirstTable(const QTextDocument& document)
{
    const auto frames = document.rootFrame()->childFrames();
    return frames.isEmpty() ? nullptr : qobject_cast<const QTextTable*>(frames.first());
}

// Every length and count from outside that Qt turns into layout work or
// memory reaches it clamped.
TEST(SafeTextDocument, LengthsAndCountsFromOutsideAreClamped)
{
    using B = CSafeTextDocument;
    const auto block = [](const QTextDocument& d) { return d.find(QStringLiteral("x")).blockFormat(); };
    const auto image = [](const QTextDocument& d)
    {
        const QTextCharFormat format = d.begin().begin().fragment().charFormat(); // "c"
        auto fragment = d.begin().begin();
        ++fragment;
        return fragment.fragment().charFormat().toImageFormat();
    };
    const auto table = [](const QTextDocument& d) { return FirstTable(d); };
    struct Case
    {
        const char* markup;
        std::function<double(const QTextDocument&)> read;
        double expected;
    } const cases[] = {
        {"c<img width=4194304 height=4194304>x", [&](auto& d) { return image(d).width(); },
         B::MaximumBoxLength},
        {"c<img height=4194304>x", [&](auto& d) { return image(d).height(); }, B::MaximumBoxLength},
        {"<p style='margin-left:20000000px'>x", [&](auto& d) { return block(d).leftMargin(); },
         B::MaximumSpacing},
        {"<p style='margin:0 -20000000px'>x", [&](auto& d) { return block(d).rightMargin(); },
         -B::MaximumSpacing},
        // Lengths in em as at a 16-pixel font: 32em, as Qt reads it.
        {"<p style='margin-top:1000em'>x",
         [&](auto& d)
         {
             QTextDocument qt;
             qt.setHtml(QStringLiteral("<p style='margin-top:%1em'>x").arg(B::MaximumSpacing / 16));
             return block(d).topMargin() / block(qt).topMargin();
         },
         1},
        {"<p style='text-indent:20000000px'>x", [&](auto& d) { return block(d).textIndent(); },
         B::MaximumSpacing},
        {"<p style='-qt-block-indent:20000000'>x", [&](auto& d) { return block(d).indent(); },
         B::MaximumIndentSteps},
        {"<p style='line-height:20000000px'>x", [&](auto& d) { return block(d).lineHeight(); },
         B::MaximumLineHeight},
        {"<span style='font-size:20000000px'>x</span>",
         [](auto& d) { return FormatOf(d, "x").intProperty(QTextFormat::FontPixelSize); },
         B::MaximumFontSize},
        {"<span style='font-size:20000000pt'>x</span>",
         [](auto& d) { return FormatOf(d, "x").fontPointSize(); }, B::MaximumFontSize * 3 / 4},
        // Sizes in em multiply through nested elements: not taken at all.
        {"<span style='font-size:1000em'>x</span>",
         [](auto& d) { return double(FormatOf(d, "x").hasProperty(QTextFormat::FontPixelSize)); }, 0},
        {"<span style='letter-spacing:20000000px'>x</span>",
         [](auto& d) { return FormatOf(d, "x").fontLetterSpacing(); }, B::MaximumLetterSpacing},
        {"<span style='word-spacing:-20000000px'>x</span>",
         [](auto& d) { return FormatOf(d, "x").fontWordSpacing(); }, -B::MaximumLetterSpacing},
        {"<table cellpadding=20000000><tr><td>x", [&](auto& d) { return table(d)->format().cellPadding(); },
         B::MaximumSpacing},
        {"<table cellspacing=20000000><tr><td>x", [&](auto& d) { return table(d)->format().cellSpacing(); },
         B::MaximumSpacing},
        {"<table border=20000000><tr><td>x", [&](auto& d) { return table(d)->format().border(); },
         B::MaximumSpacing},
        {"<table width=20000000><tr><td>x", [&](auto& d) { return table(d)->format().width().rawValue(); },
         B::MaximumBoxLength},
        {"<table width=20000000%><tr><td>x", [&](auto& d) { return table(d)->format().width().rawValue(); },
         100},
        {"<table><tr><td colspan=1000000>x", [&](auto& d) { return table(d)->columns(); }, B::MaximumColumns},
        {"<table><tr><td "
         "rowspan=1000000>x<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y"
         "<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y"
         "<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y"
         "<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y"
         "<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y"
         "<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y"
         "<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>y<tr><td>"
         "y",
         [&](auto& d) { return table(d)->cellAt(0, 0).rowSpan(); }, B::MaximumColumns},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.markup);
        CSafeTextDocument document;
        ASSERT_TRUE(document.SetOutsideHtml(QString::fromLatin1(c.markup)));
        document.setTextWidth(300);
        document.size();
        EXPECT_EQ(c.expected, c.read(document));
    }

    // Cells past the bound in a row: their text joins the row's last cell.
    QString row = QStringLiteral("<table><tr>");
    for (int i = 0; i < 100; ++i)
        row += QStringLiteral("<td>c%1</td>").arg(i);
    CSafeTextDocument document;
    ASSERT_TRUE(document.SetOutsideHtml(row));
    ASSERT_NE(table(document), nullptr);
    EXPECT_EQ(B::MaximumColumns, table(document)->columns());
    const QTextTableCell last = table(document)->cellAt(document.find(QStringLiteral("c99")));
    EXPECT_EQ(B::MaximumColumns - 1, last.column());
    EXPECT_EQ(last.column(), table(document)->cellAt(document.find(QStringLiteral("c64"))).column());
}

// What markup from outside keeps, as Qt will read it.
TEST(SafeTextDocument, MarkupIsRebuiltFromWhatIsKept)
{
    struct Case
    {
        const char* markup;
        const char* kept;
    } const cases[] = {
        {"<P ALIGN=center onclick=\"alert(1)\" style=\"color:red; background-image:url(/etc/x.png)\">a</P>",
         "<p align=\"center\" style=\"color:red;\">a</p>"},
        {"<unknown a=1>text</unknown><script>code</script><title>t</title><link rel=stylesheet href=a.css>",
         "text"},
        {"<style>@import url(a.css); p, .x  >  b { color: #f00 !important; font: 9pt serif } "
         "/* } */ q{margin:1px 2EM} li::marker { content: 'x' } a[href] { color: red }</style>",
         "<style>p, .x > b{color:#f00;font:9pt serif;}q{margin:1px 2em;}</style>"},
        {"<a href='x\"y&amp;z<'>l</a>", "<a href=\"x&quot;y&amp;z&lt;\">l</a>"},
        {"<img src=\":/p.png\" width=\"50%\" height=10px title=t>", "<img src=\":/p.png\" width=\"50%\">"},
        {"<font size=+9 color=\"#00f\" face=\"Serif, Sans\">x</font>",
         "<font size=\"+7\" color=\"#00f\" face=\"Serif, Sans\">x</font>"},
        {"<font face=\"a,b,c,d,e,f,g,h,i,j\">x</font>", "<font face=\"a,b,c,d,e,f,g,h\">x</font>"},
        {"<span style=\"margin: 1px+2px; color: red\">x</span>", "<span style=\"color:red;\">x</span>"},
        {"<td>a</td>", " a"},
        {"<table><td>x</table>", "<table><tr><td>x</td></tr></table>"},
        // What opens is closed, as Qt nests it; nothing closes across a table's edge.
        {"<ul><li>a<li>b<table><tr><td>c</li></td></table>",
         "<ul><li>a</li><li>b<table><tr><td>c</td></tr></table></li></ul>"},
        {"<table><tr>\n<table><tr><td>x", "<table><tr>\n </tr><tr><td>x</td></tr></table>"},
        // After a cell, Qt nests such a table in the table's last cell: it
        // stays where it stands, and its end closes it alone.
        {"<table><tr><td>a</td><table><tr><td>inner</td></tr></table><td>b</td></tr></table>end",
         "<table><tr><td>a</td><table><tr><td>inner</td></tr></table><td>b</td></tr></table>end"},
        {"<table><tr><td>a</tr><table><td>inner</table><tr><td>b</table>end",
         "<table><tr><td>a</td></tr><table><tr><td>inner</td></tr></table><tr><td>b</td></tr></table>end"},
        // Text in a table or a row before any cell of it (Qt would drop it)
        // gets a cell; a table in that cell is one.
        {"<table><tr>text<table><tr><td>x",
         "<table><tr><td>text<table><tr><td>x</td></tr></table></td></tr></table>"},
        {"<div><b><table></b>b end</div>", "<div><b></b><table><tr><td>b end</td></tr></table></div>"},
        // Lengths in cm, mm, in and pt clamped as their pixels, sizes in em
        // and percent as parts of the enclosing size, the font shorthand.
        {"<p style=\"margin-left:200cm; padding:-1mm; text-indent:100in; font-size:1000%; "
         "color:HSL(120, 100%, 25%)\"><span style=\"font-size:50em; font: italic 700 900px/9000px "
         "'A', b, c, d, e, f, g, h, i, j\">x</span></p>",
         "<p style=\"margin-left:13.55cm;padding:0mm;text-indent:5.33in;font-size:400%;color:HSL(120, 100%, "
         "25%);\"><span style=\"font-size:4em;font:italic 700 144px/512px 'A',b,c,d,e,f,g,h;\">x</span></p>"},
        {"<html dir=rtl style='color:red'><body><p>x</p></body></html><html dir=ltr>",
         "<html dir=\"rtl\"><body><p>x</p></body></html>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.markup);
        const std::optional<QString> kept = CSafeTextDocument::BoundedMarkup(QString::fromUtf8(c.markup));
        ASSERT_TRUE(kept);
        EXPECT_EQ(std::string(c.kept), kept->toStdString());
    }
}

TEST(SafeTextDocument, PlainTextOfMarkup)
{
    struct Case
    {
        const char* markup;
        const char* text;
    } const cases[] = {
        {"<p>One &amp; two</p>\n  <P class=x>three   four<br>five</p>", "One & two\nthree four\nfive"},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>after", "a b\nc\nafter"},
        {"<html><head><title>t</title><style>p { color: red }</style></head><body><!-- <p>not</p> -->"
         "<b>x</b> <i title=\"a > b\">y</i><script>z</script></body></html>",
         "x y"},
        {"&#65;&#x42;&unknown; &lt;tag&gt; &quot;q&quot;", "AB&unknown; <tag> \"q\""},
        {"no markup at all", "no markup at all"},
        {"<ul><li>one<li>two</ul><table><tr><td>open", "one\ntwo\nopen"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(QString::fromUtf8(c.text),
                  CSafeTextDocument::PlainTextOfMarkup(QString::fromUtf8(c.markup)));
    }
}

// Plain text from outside reaches Qt in paragraphs it lays out at once and
// no more of them than a window shows within about a second; real texts (a
// licence of 1 MiB as its reader gives it, Windows line ends) are shown as
// Qt shows them, long lines of tabs or mixed directions only broken where
// they could wrap.
// Page text shown plain keeps fewer lines and characters than a window
// (it is read back from its layout line by line); what fits stays as it is.
TEST(SafeTextDocument, PlainPageTextIsCutShorter)
{
    using namespace VDOutsideMarkup;
    const QString cut = QStringView(PlainTextCutLine).toString();
    struct Case
    {
        const char* name;
        QString text;
        QString kept; // empty: the text as it is
    } const cases[] = {
        {"a page's words", QStringLiteral("Rivers of Europe\nThe Danube flows east."), QString()},
        {"lines up to the bound", QStringLiteral("a\n").repeated(MaximumPageTextLines - 1) + u'a', QString()},
        {"one line past the bound", QStringLiteral("a\n").repeated(MaximumPageTextLines) + u'a',
         QStringLiteral("a\n").repeated(MaximumPageTextLines - 1) + u'a' + u'\n' + cut},
        {"characters past the bound", QString(MaximumPageTextLength + 1, u'x'),
         QString(MaximumPageTextLength, u'x') + u'\n' + cut},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlainPageText(c.text), c.kept.isEmpty() ? c.text : c.kept) << c.name;
}

TEST(SafeTextDocument, PlainTextFromOutsideIsBounded)
{
    using namespace VDOutsideMarkup;
    QString licence;
    const QString paragraph =
        QStringLiteral("\t%1. The licensee may use the pages of this collection in lessons,\n"
                       "copy them for the pupils of the school and show them on a board;\n"
                       "selling them, or the pictures in them, is not allowed.\n\n");
    for (int i = 1; licence.size() < int(MaximumOutsideTextBytes) - 4096; ++i)
        licence +=
            paragraph.arg(i) + (i % 100 == 0 ? QStringLiteral("word ").repeated(600) + u'\n' : QString());
    licence = licence.left(int(MaximumOutsideTextBytes)) +
              QStringLiteral("\n\nThe text is longer than 1 MiB and was cut here.");
    enum Shown
    {
        AsQtShowsIt, // the same text as Qt's own setPlainText gives
        LinesBroken, // the same but for white space become paragraph ends
        Cut          // cut, ending with the cut line
    };
    struct Case
    {
        const char* name;
        QString text;
        Shown shown;
    } const cases[] = {
        {"a licence of 1 MiB as its reader cuts it", licence, AsQtShowsIt},
        {"Windows line ends up to the bound", QStringLiteral("a\r\n").repeated(MaximumPlainLines - 1) + u'a',
         AsQtShowsIt},
        {"Windows line ends past the bound", QStringLiteral("a\r\n").repeated(MaximumPlainLines + 1), Cut},
        {"a 1 MB line of tabs", QStringLiteral("a\t").repeated(500000), LinesBroken},
        {"a 1.26 MB line of mixed directions", QStringLiteral("a \u05d0 ").repeated(252000), LinesBroken},
        {"a million empty lines", QString(1000000, u'\n'), Cut},
        {"paragraph separators past the bound", QStringLiteral("a\u2029").repeated(MaximumPlainLines), Cut},
        {"one word of 2 MiB", QString(2 << 20, u'x'), Cut},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CSafeTextDocument document;
        ASSERT_FALSE(document.SetOutsideText(c.text));
        const QString shown = document.toPlainText();
        EXPECT_LE(document.blockCount(), MaximumPlainLines + 1);
        EXPECT_LE(LongestBlock(document), MaximumPlainLineLength);
        EXPECT_LE(shown.size(), MaximumPlainTextLength + 1 + QStringView(PlainTextCutLine).size());
        EXPECT_EQ(c.shown == Cut, shown.endsWith(QStringView(PlainTextCutLine)));
        // A Windows line end is kept or cut whole, never between its CR and
        // its LF: the text is bounded as the same text with Unix line ends
        // (for these texts, whose length stays within its bound).
        QString unixText = c.text, bounded = BoundedPlainText(c.text);
        if (unixText.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).size() != c.text.size())
        {
            EXPECT_TRUE(bounded.replace(QStringLiteral("\r\n"), QStringLiteral("\n")) ==
                        BoundedPlainText(unixText));
        }
        QTextDocument qt;
        qt.setPlainText(c.text);
        const QString expected = qt.toPlainText();
        if (c.shown == AsQtShowsIt)
            EXPECT_EQ(expected, shown);
        if (c.shown == LinesBroken)
        {
            ASSERT_EQ(expected.size(), shown.size());
            for (qsizetype i = 0; i < shown.size(); ++i)
                if (shown[i] != expected[i])
                    ASSERT_TRUE(shown[i] == u'\n' && expected[i].isSpace()) << i;
            EXPECT_GT(document.blockCount(), int(shown.size() / MaximumPlainLineLength));
        }
    }
    // The licence looks as Qt shows it, laid out.
    QTextDocument qt;
    qt.setPlainText(licence);
    CSafeTextDocument safe;
    safe.SetOutsideText(licence);
    EXPECT_TRUE(Painted(qt) == Painted(safe));
}

// A word is what Qt will not break: break opportunities go into runs joined
// by no-break spaces or word joiners and into <nobr>, not into runs of
// ordinary words; combining marks past the bound in a row are dropped.
TEST(SafeTextDocument, WordsAreCountedAsQtBreaksThem)
{
    using B = CSafeTextDocument;
    const QString marks = QStringLiteral("a") + QString(100, QChar(0x0301));
    struct Case
    {
        const char* name;
        QString text;
        int breaks;     // zero-width spaces put in
        int characters; // of the text, in the rebuilt markup and in plain text
    } const cases[] = {
        {"one long word", QString(600, u'a'), 2, 600},
        {"words joined by no-break spaces", QStringLiteral("word\u00a0").repeated(120), 2, 600},
        {"words joined by word joiners", QStringLiteral("word\u2060").repeated(120), 2, 600},
        {"ordinary words", QStringLiteral("word ").repeated(120), 0, 600},
        {"a letter with 100 combining marks", marks, 0, 1 + B::MaximumCombiningMarks},
    };
    const auto count = [](const QString& text, QChar c) { return int(text.count(c)); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QString plain = B::WithBreakableWords(c.text);
        EXPECT_EQ(c.breaks, count(plain, QChar(0x200B)));
        EXPECT_EQ(c.characters, plain.size() - c.breaks);
        const std::optional<QString> rebuilt =
            B::BoundedMarkup(QStringLiteral("<p>") + c.text + QStringLiteral("</p>"));
        ASSERT_TRUE(rebuilt);
        EXPECT_EQ(c.breaks, count(*rebuilt, QChar(0x200B)));
        EXPECT_EQ(c.characters + 7, rebuilt->size() - c.breaks);
    }
    // Entities count as the character they stand for; inside <nobr> every
    // space joins.
    const std::optional<QString> entities = B::BoundedMarkup(QStringLiteral("&nbsp;").repeated(600));
    ASSERT_TRUE(entities);
    EXPECT_EQ(2, count(*entities, QChar(0x200B)));
    const std::optional<QString> nobr = B::BoundedMarkup(
        QStringLiteral("<nobr>") + QStringLiteral("word ").repeated(120) + QStringLiteral("</nobr>"));
    ASSERT_TRUE(nobr);
    EXPECT_EQ(2, count(*nobr, QChar(0x200B)));
    EXPECT_EQ(1 + B::MaximumCombiningMarks, B::PlainTextOfMarkup(marks).size());
    EXPECT_EQ(1 + B::MaximumCombiningMarks,
              B::PlainTextOfMarkup(QStringLiteral("a") + QStringLiteral("&#769;").repeated(100)).size());
}

// The program's own images are decoded once, and every refused name gets the
// same point: layout and painting ask again and again.
TEST(SafeTextDocument, DecodedImagesAreKept)
{
    CSafeTextDocument document;
    const auto image = [&document](const char* name) {
        return document.resource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(name)))
            .value<QPixmap>();
    };
    EXPECT_EQ(4, image(":/safetext/point.png").width());
    EXPECT_EQ(image(":/safetext/point.png").cacheKey(), image("qrc:/safetext/point.png").cacheKey());
    EXPECT_EQ(1, image("/etc/picture.png").width());
    EXPECT_EQ(image("/etc/picture.png").cacheKey(), image("other.png").cacheKey());
    EXPECT_EQ(image("other.png").cacheKey(), image(":/safetext/missing.png").cacheKey());
}

} // namespace

// A held document lays nothing out, whatever its width and text become, and
// is laid out once when released, at the width set last.
TEST(SafeTextDocument, AHeldDocumentIsLaidOutOnceWhenReleased)
{
    CSafeTextDocument document;
    document.HoldLayout();
    ASSERT_TRUE(document.LayoutHeld());
    // The layout says what it laid out after every layout.
    int laidOut = 0;
    QObject::connect(document.documentLayout(), &QAbstractTextDocumentLayout::update,
                     [&laidOut] { ++laidOut; });
    document.setHtml(QStringLiteral("<p>") + QStringLiteral("words in one long paragraph ").repeated(200) +
                     QStringLiteral("</p><p>more</p>"));
    for (const int width : {100, 600, 300})
        document.setTextWidth(width);
    document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 14));
    EXPECT_EQ(0, laidOut);
    EXPECT_EQ(0, document.begin().layout()->lineCount());

    document.ReleaseLayout();
    EXPECT_FALSE(document.LayoutHeld());
    EXPECT_EQ(1, laidOut);
    const QTextLayout* first = document.begin().layout();
    ASSERT_GT(first->lineCount(), 1);
    EXPECT_LE(first->lineAt(0).naturalTextWidth(), 300 - 2 * document.documentMargin());
    EXPECT_GT(first->lineAt(0).naturalTextWidth(), 200);

    // Released, it is laid out as any document is.
    document.setTextWidth(500);
    EXPECT_EQ(2, laidOut);
    document.ReleaseLayout();
    EXPECT_EQ(2, laidOut);
}
