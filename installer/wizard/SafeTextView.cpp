#include "installer/wizard/SafeTextView.h"

#include "drawing/SafeTextDocument.h"

#include <QTextEdit>

#include <optional>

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
    if (!Qt::mightBeRichText(text))
        view->setPlainText(CSafeTextDocument::WithBreakableWords(text));
    else if (const std::optional<QString> kept = CSafeTextDocument::BoundedMarkup(text))
        view->setHtml(*kept);
    else
        view->setPlainText(CSafeTextDocument::PlainTextOfMarkup(text));
}

} // namespace quorvane
