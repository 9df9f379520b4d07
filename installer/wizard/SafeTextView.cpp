#include "installer/wizard/SafeTextView.h"

#include "drawing/SafeTextDocument.h"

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
    return document;
}

int NarrowestTextWidth(const QTextEdit* view)
{
    const int frames = 2 * view->frameWidth();
    const int margins = 2 * int(view->document()->documentMargin());
    return std::max(1, view->minimumSizeHint().width() - frames - margins);
}

void SetOutsideText(QTextEdit* view, const QString& text)
{
    auto* document = qobject_cast<CSafeTextDocument*>(view->document());
    if (document == nullptr)
        document = InstallSafeDocument(view);
    document->SetOutsideText(text, NarrowestTextWidth(view));
    // As QTextEdit::setText leaves it: the cursor and the view at the start.
    view->moveCursor(QTextCursor::Start);
}

} // namespace quorvane
