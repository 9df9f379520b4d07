#include "installer/wizard/SafeTextView.h"

#include "drawing/SafeTextDocument.h"

#include <QScrollBar>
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

} // namespace

void SetOutsideText(QTextEdit* view, const QString& text)
{
    auto* shown = qobject_cast<CSafeTextDocument*>(view->document());
    // Filled apart from the view, then handed to it: the view takes a new
    // document with its cursor and scroll position at the start, as
    // QTextEdit::setText leaves them. (Filling the shown document leaves the
    // view's cursor at the end of the text, and moving it back lays the whole
    // text out at once.)
    auto* document = new CSafeTextDocument(view);
    document->setDefaultFont(ReadingFont(view));
    document->SetOutsideText(text, NarrowestTextWidth(view));
    view->setDocument(document);
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    // The view does not delete the document it showed, its own child.
    delete shown;
}

void CheckOutsideTextAhead(QTextEdit* view, const QString& text)
{
    const QFont font = ReadingFont(view);
    CSafeTextDocument::CheckOutsideTextAhead(text, NarrowestTextWidth(view), font);
}

} // namespace quorvane
