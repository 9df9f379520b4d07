// A text view given the safe document: outside markup that names files,
// devices, FIFOs or style sheets loads nothing, in an editor and in a
// browser (whose own loader would read local files), and the view keeps
// running.
#include "installer/wizard/SafeTextView.h"
#include "drawing/SafeTextDocument.h"
#include "testing/OutsideTextProbe.h"

#include <QDir>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextBrowser>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvane;

namespace
{

// Shows the text in the view, paints it and lets the event loop run.
int ShowAndTick(QTextEdit& view, const QString& text)
{
    view.resize(300, 200);
    view.setHtml(text);
    view.show();
    view.grab();
    const int ticks = vxtest::CountEventLoopTicks();
    view.hide();
    return ticks;
}

TEST(SafeTextView, OutsideMarkupLoadsNothingInEitherView)
{
    vxtest::FifoProbe fifo(QDir::temp().filePath(QStringLiteral("licence.fifo")).toStdString());
    ASSERT_TRUE(fifo.Made());
    for (const bool browser : {false, true})
    {
        for (const vxtest::OutsideText& outside : vxtest::OutsideTexts(fifo.QPath()))
        {
            SCOPED_TRACE(std::string(outside.name) + (browser ? " in a browser" : " in an editor"));
            std::unique_ptr<QTextEdit> view(browser ? new QTextBrowser : new QTextEdit);
            const QFont font = view->font();
            CSafeTextDocument* document = InstallSafeDocument(view.get());
            EXPECT_EQ(document, view->document());
            EXPECT_EQ(font, document->defaultFont());
            const long long before = vxtest::BytesReadSoFar();
            EXPECT_EQ(50, ShowAndTick(*view, outside.text));
            EXPECT_LT(vxtest::BytesReadSoFar() - before, 1 << 20);
            EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("end")));
        }
    }
    EXPECT_FALSE(fifo.Opened());
}

// A collection's text, plain or rich and longer than the view, is shown as
// QTextEdit::setText leaves it: cursor and view at the start, the view's
// document still the safe one; the view keeps the minimum width its text
// was checked at.
TEST(SafeTextView, TextShownFromItsStartAtTheWidthChecked)
{
    const QString line = QStringLiteral("The licensee may use the pages of this collection in lessons.");
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        {"plain", (line + QLatin1Char('\n')).repeated(2000)},
        {"rich", (QStringLiteral("<p><b>") + line + QStringLiteral("</b></p>")).repeated(2000)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        QTextEdit view;
        view.resize(300, 200);
        view.show();
        view.verticalScrollBar()->setValue(0);
        SetOutsideText(&view, c.text);
        // Again, as a view shown with an earlier text and scrolled down.
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        view.moveCursor(QTextCursor::End);
        SetOutsideText(&view, c.text);
        view.grab();
        EXPECT_NE(qobject_cast<CSafeTextDocument*>(view.document()), nullptr);
        EXPECT_EQ(0, view.textCursor().position());
        EXPECT_EQ(0, view.verticalScrollBar()->value());
        EXPECT_GT(view.verticalScrollBar()->maximum(), 0);
        EXPECT_GE(view.minimumWidth(), kMinimumTextViewWidth);
        EXPECT_EQ(1, view.findChildren<CSafeTextDocument*>().size());
        EXPECT_TRUE(view.toPlainText().startsWith(QStringLiteral("The licensee")));
    }
}

} // namespace
