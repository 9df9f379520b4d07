// The document for outside rich text: markup that names files, devices, FIFOs
// or style sheets loads nothing and never blocks the thread that lays it out;
// the program's own resources still show.
#include "drawing/SafeTextDocument.h"
#include "testing/OutsideMarkup.h"
#include "testing/OutsideTextProbe.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

#include <gtest/gtest.h>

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
// rich.
TEST(SafeTextDocument, OutsideMarkupPastTheBoundsIsLaidOutAsPlainText)
{
    for (const vxtest::OutsideMarkup& outside : vxtest::OutsideMarkups())
    {
        SCOPED_TRACE(outside.name);
        EXPECT_EQ(outside.rich, CSafeTextDocument::IsBoundedMarkup(outside.text));
        CSafeTextDocument document;
        EXPECT_EQ(outside.rich, document.SetOutsideHtml(outside.text));
        document.setTextWidth(300);
        EXPECT_GT(document.size().height(), 0);
        EXPECT_EQ(outside.rich, vxtest::ShowsBold(document));
        EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("bold end")));
        if (!outside.rich)
        {
            EXPECT_EQ(document.rootFrame()->childFrames().size(), 0);
        }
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
