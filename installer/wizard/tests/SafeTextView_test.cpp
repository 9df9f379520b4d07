// A text view given the safe document: outside markup that names files,
// devices, FIFOs or style sheets loads nothing, in an editor and in a
// browser (whose own loader would read local files), and the view keeps
// running.
#include "installer/wizard/SafeTextView.h"
#include "drawing/SafeTextDocument.h"
#include "drawing/MarkupLayoutCheck.h"
#include "drawing/tests/MarkupAnswers.h"
#include "testing/OutsideMarkup.h"
#include "testing/OutsideTextProbe.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QTextCursor>
#include <QTextBrowser>
#include <QDialog>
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

// A dialog holding one licence view, built hidden as the consent screen is.
struct LicenceDialog
{
    LicenceDialog()
    {
        auto* layout = new QVBoxLayout(&dialog);
        view = new QTextEdit(&dialog);
        view->setReadOnly(true);
        layout->addWidget(view);
        InstallSafeDocument(view);
        dialog.resize(400, 300);
    }
    // Counts the layouts of the view's document from now on: its layout says
    // what it laid out after every layout.
    void CountLayouts()
    {
        QObject::connect(view->document()->documentLayout(), &QAbstractTextDocumentLayout::update,
                         [this] { ++layouts; });
    }
    void Show()
    {
        dialog.show();
        dialog.grab();
    }
    // The widest line of the first paragraph.
    qreal FirstParagraphWidth() const
    {
        const QTextLayout* first = view->document()->begin().layout();
        qreal widest = 0;
        for (int i = 0; i < first->lineCount(); ++i)
            widest = std::max(widest, first->lineAt(i).naturalTextWidth());
        return widest;
    }
    QDialog dialog;
    QTextEdit* view = nullptr;
    int layouts = 0;
};

// A view built hidden lays a rich text the child passed out once, when it is
// shown, at the width it has then: nothing while its dialog is built
// (every size it passes through would lay the whole text out), and with the
// scroll bar the text needs there first (a scroll bar that comes after the
// layout lays it all out again). A text whose height is not known gets the
// scroll bar too, and loses it again when it is short: two layouts.
TEST(SafeTextView, AViewBuiltHiddenLaysItsTextOutOnceWhenShown)
{
    const QString paragraph =
        QStringLiteral("<p>The licensee may use the pages of this collection in lessons, "
                       "<b>bold</b> words and all.</p>");
    const struct
    {
        const char* name;
        int paragraphs;
        int height; // the child's, -1: not known
        int layouts;
        bool bar;
    } cases[] = {
        {"tall, its height known", 400, 100000, 1, true},
        {"short, its height known", 1, 40, 1, false},
        {"tall, its height not known", 400, -1, 1, true},
        {"short, its height not known", 1, -1, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LicenceDialog licence;
        vxtest::FixedMarkupAnswer yes(true, c.height);
        SetOutsideText(licence.view, paragraph.repeated(c.paragraphs), &yes);
        licence.CountLayouts();
        QCoreApplication::processEvents();
        EXPECT_EQ(0, licence.layouts);
        EXPECT_EQ(0, licence.view->document()->begin().layout()->lineCount());
        licence.Show();
        EXPECT_EQ(c.layouts, licence.layouts);
        EXPECT_EQ(c.bar, licence.view->verticalScrollBar()->isVisible());
        EXPECT_TRUE(vxtest::ShowsBold(*licence.view->document()));
        // Laid out at the width the view shows it at.
        const qreal textWidth =
            licence.view->viewport()->width() - 2 * licence.view->document()->documentMargin();
        EXPECT_LE(licence.FirstParagraphWidth(), textWidth);
        EXPECT_GT(licence.FirstParagraphWidth(), textWidth - 60);
        // Shown again, or set while on screen: laid out at once.
        SetOutsideText(licence.view, paragraph.repeated(c.paragraphs), &yes);
        EXPECT_GT(licence.view->document()->begin().layout()->lineCount(), 0);
    }
}

// A long text, plain or rich, reaches the view's first paint with only what
// is on screen laid out; the rest follows, a step at a time, while the
// window goes on.
TEST(SafeTextView, ALongTextIsLaidOutAScreenAtATime)
{
    const QString line = QStringLiteral("The licensee may use the pages of this collection in lessons.");
    const struct
    {
        const char* name;
        QString text;
    } cases[] = {
        {"plain", (line + QLatin1Char('\n')).repeated(20000)},
        {"rich", QStringLiteral("<p><b>bold</b></p>") +
                     (QStringLiteral("<p>") + line + QStringLiteral("</p>")).repeated(20000)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LicenceDialog licence;
        vxtest::FixedMarkupAnswer yes(true);
        SetOutsideText(licence.view, c.text, &yes);
        licence.Show();
        const QTextDocument& shown = *licence.view->document();
        EXPECT_GT(shown.begin().layout()->lineCount(), 0);
        EXPECT_EQ(0, shown.lastBlock().layout()->lineCount());
        EXPECT_EQ(50, vxtest::CountEventLoopTicks());
        for (int i = 0; i < 1000 && shown.lastBlock().layout()->lineCount() == 0; ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_GT(shown.lastBlock().layout()->lineCount(), 0);
    }
}

// Markup near the child's budget reaches the licence view both ways, with a
// yes and a no handed in in place of the child: rich after a yes (the view
// then lays it out itself), its plain text after a no; the view keeps
// running either way.
TEST(SafeTextView, MarkupNearTheBudgetIsShownEitherWayAsTheChildAnswers)
{
    for (const vxtest::OutsideMarkup& outside : vxtest::OutsideMarkups())
    {
        if (outside.child != vxtest::ChildAnswer::NearTheBudget || !outside.rich)
            continue;
        for (const bool laidOut : {true, false})
        {
            SCOPED_TRACE(std::string(outside.name) + (laidOut ? ", a yes" : ", a no"));
            LicenceDialog licence;
            vxtest::FixedMarkupAnswer answer(laidOut);
            SetOutsideText(licence.view, outside.text, &answer);
            licence.Show();
            EXPECT_EQ(50, vxtest::CountEventLoopTicks());
            EXPECT_EQ(laidOut, vxtest::ShowsBold(*licence.view->document()));
            if (outside.cut && !laidOut)
                EXPECT_TRUE(
                    licence.view->toPlainText().endsWith(QStringView(VDOutsideMarkup::PlainTextCutLine)));
            else
                EXPECT_TRUE(licence.view->toPlainText().contains(QStringLiteral("bold end")));
        }
    }
}

} // namespace

// A text shown plain because the markup child decided nothing (it could not
// be started, or took too long) has the one line that says why above it, as
// plain text; a text the child refused, or laid out, has none.
TEST(SafeTextView, APlainTextSaysWhyTheChildDecidedNothing)
{
    const QString line = QStringLiteral(
        "Markup layout child /opt/<b>vx</b>/bin/VeltraMarkupLayout is not started. Other users may "
        "write /opt/<b>vx</b>/bin: remove the write bit for group and others.");
    const QString markup = QStringLiteral("<p>The licensee may use <b>bold</b> content.</p>");
    const struct
    {
        const char* name;
        vxtest::FixedMarkupAnswer check;
        bool said;
    } cases[] = {
        {"the child decided nothing", vxtest::FixedMarkupAnswer(false, -1, line), true},
        {"the child refused the text", vxtest::AnswersNo(), false},
        {"the child laid it out", vxtest::AnswersYes(), false},
    };
    for (auto c : cases)
    {
        SCOPED_TRACE(c.name);
        QTextEdit view;
        SetOutsideText(&view, markup, &c.check);
        const QString shown = view.toPlainText();
        EXPECT_EQ(c.said, shown.startsWith(line + QStringLiteral("\n\n"))) << shown.toStdString();
        EXPECT_EQ(c.said, shown.contains(QStringLiteral("not started")));
        EXPECT_TRUE(shown.contains(QStringLiteral("bold content"))) << shown.toStdString();
        EXPECT_EQ(0, view.textCursor().position());
    }
}
