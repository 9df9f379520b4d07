#include "installer/wizard/SafeTextView.h"

#include "drawing/SafeTextDocument.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>

namespace quorvane
{

CSafeTextDocument* InstallSafeDocument(QTextEdit* view)
{
    auto* document = new CSafeTextDocument(view);
    document->setDefaultFont(view->font());
    view->setDocument(document);
    view->setMinimumWidth(std::max(view->minimumWidth(), kMinimumTextViewWidth));
    return document;
}

int NarrowestTextWidth(const QTextEdit* view)
{
    const int narrowest = std::max(view->minimumWidth(), view->minimumSizeHint().width());
    const int frames = 2 * view->frameWidth();
    const int margins = 2 * int(view->document()->documentMargin());
    const int scrollBar = view->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
                              ? 0
                              : view->verticalScrollBar()->sizeHint().width();
    return std::max(1, narrowest - frames - scrollBar - margins);
}

namespace
{

// The font view's text is laid out in (its safe document's, else its own),
// the view kept at least kMinimumTextViewWidth wide first: the font and
// width a text is checked at, whether it is shown now or later.
QFont ReadingFont(QTextEdit* view)
{
    view->setMinimumWidth(std::max(view->minimumWidth(), kMinimumTextViewWidth));
    const auto* shown = qobject_cast<const CSafeTextDocument*>(view->document());
    return shown != nullptr ? shown->defaultFont() : view->font();
}

// Lays the view's held document out at the width the view has now, with the
// vertical scroll bar there first when the text will need it: a scroll bar
// that appears after the layout narrows the view and lays it all out again.
// A rich text whose height the child did not give gets the scroll bar too.
void LayOutInView(QTextEdit* view, CSafeTextDocument* document, bool rich)
{
    const int height = document->CheckedHeight();
    const bool tall = height >= 0 ? height > view->viewport()->height() : rich;
    const bool barFirst = tall && view->verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded &&
                          !view->verticalScrollBar()->isVisible();
    if (barFirst)
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    document->ReleaseLayout();
    if (barFirst)
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Lays the held document out when its view is shown (at once when it is on
// screen already), as long as the view still shows it. It goes with the
// document.
class CLayoutWhenShown : public QObject
{
public:
    CLayoutWhenShown(QTextEdit* view, CSafeTextDocument* document, bool rich)
        : QObject(document), m_view(view), m_document(document), m_rich(rich)
    {
        view->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_view && event->type() == QEvent::Show)
        {
            m_view->removeEventFilter(this);
            if (m_view->document() == m_document)
                LayOutInView(m_view, m_document, m_rich);
        }
        return false;
    }

private:
    QTextEdit* m_view;
    CSafeTextDocument* m_document;
    bool m_rich;
};

} // namespace

void SetOutsideText(QTextEdit* view, const QString& text, IMarkupLayoutCheck* check)
{
    auto* shown = qobject_cast<CSafeTextDocument*>(view->document());
    // Filled apart from the view, then handed to it: the view takes a new
    // document with its cursor and scroll position at the start, as
    // QTextEdit::setText leaves them. (Filling the shown document leaves the
    // view's cursor at the end of the text, and moving it back lays the whole
    // text out at once.) Its layout is held from the start: it is laid out
    // in the view, once.
    auto* document = new CSafeTextDocument(view);
    document->HoldLayout();
    document->setDefaultFont(ReadingFont(view));
    const bool rich = document->SetOutsideText(text, NarrowestTextWidth(view), check);
    // A text shown plain because the markup child decided nothing (it could
    // not be started, or took too long) has the line that says why above it.
    if (!rich && !document->ChildNotice().isEmpty())
        QTextCursor(document).insertText(document->ChildNotice() + QStringLiteral("\n\n"));
    view->setDocument(document);
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    // The view does not delete the document it showed, its own child.
    delete shown;
    if (view->isVisible())
        LayOutInView(view, document, rich);
    else
        new CLayoutWhenShown(view, document, rich);
}

void CheckOutsideTextAhead(QTextEdit* view, const QString& text, IMarkupLayoutCheck* check)
{
    const QFont font = ReadingFont(view);
    CSafeTextDocument::CheckOutsideTextAhead(text, NarrowestTextWidth(view), font, check);
}

} // namespace quorvane
