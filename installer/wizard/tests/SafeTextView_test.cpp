// A text view given the safe document: outside markup that names files,
// devices, FIFOs or style sheets loads nothing, in an editor and in a
// browser (whose own loader would read local files), and the view keeps
// running.
#include "installer/wizard/SafeTextView.h"
#include "drawing/SafeTextDocument.h"
#include "testing/OutsideTextProbe.h"

#include <QDir>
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

} // namespace
