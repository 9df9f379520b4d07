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

// Shows text from outside in view as QTextEdit::setText does (markup when
// it looks like markup), except that markup is first rebuilt by the safe
// document (what it keeps, lengths and counts clamped) and markup past its
// bounds is shown as its plain text, tags stripped, so the view never stalls
// laying it out.
void SetOutsideText(QTextEdit* view, const QString& text);

} // namespace quorvane
