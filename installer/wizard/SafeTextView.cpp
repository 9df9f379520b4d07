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

} // namespace quorvane
