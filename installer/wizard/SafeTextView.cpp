#include "installer/wizard/SafeTextView.h"

#include "drawing/SafeTextDocument.h"

#include <QTextEdit>

namespace quorvane
{

CSafeTextDocument* InstallSafeDocument(QTextEdit* view)
{
    auto* document = new CSafeTextDocument(view);
    document->setDefaultFont(view->font());
    view->setDocument(document);
    return document;
}

void SetOutsideText(QTextEdit* view, const QString& text)
{
    if (Qt::mightBeRichText(text) && !CSafeTextDocument::IsBoundedMarkup(text))
        view->setPlainText(CSafeTextDocument::PlainTextOfMarkup(text));
    else
        view->setText(text);
}

} // namespace quorvane
