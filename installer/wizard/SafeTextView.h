// A text view for a collection's rich text (the licence, the about text):
// its document is a CSafeTextDocument, so markup shows but loads nothing
// from outside the program.
#pragma once

class CSafeTextDocument;
class QString;
class QTextEdit;

namespace quorvane
{

// Gives view a CSafeTextDocument (owned by the view) in place of its own
// document and returns it; the view's settings stay as they were. Call it
// before the text is set.
CSafeTextDocument* InstallSafeDocument(QTextEdit* view);

// The narrowest width view lets its text take: the width of its smallest
// size less its frame and the document's margins.
int NarrowestTextWidth(const QTextEdit* view);

// Shows text from outside in view as QTextEdit::setText does (markup when
// it looks like markup), through its safe document (installed first when
// the view has none): markup is rebuilt (what it keeps, lengths and counts
// clamped) and laid out first by the child under its limits at the view's
// narrowest width; markup past the bounds or the limits is shown as its
// plain text, tags stripped, so the view never stalls laying it out.
void SetOutsideText(QTextEdit* view, const QString& text);

} // namespace quorvane
