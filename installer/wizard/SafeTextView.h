// A text view for a collection's rich text (the licence, the about text):
// its document is a CSafeTextDocument, so markup shows but loads nothing
// from outside the program.
#pragma once

class CSafeTextDocument;
class IMarkupLayoutCheck;
class QString;
class QTextEdit;

namespace quorvane
{

// The narrowest a view of a collection's text gets in its dialog: a width a
// reader meets, and the width its markup is checked at, so no narrower (and
// costlier) layout happens later.
inline constexpr int kMinimumTextViewWidth = 280;

// Gives view a CSafeTextDocument (owned by the view) in place of its own
// document and returns it, and keeps the view at least
// kMinimumTextViewWidth wide; its other settings stay as they were. Call it
// before the text is set.
CSafeTextDocument* InstallSafeDocument(QTextEdit* view);

// The width view shows its text at when it is as narrow as it gets: its
// minimum width less its frame, a vertical scroll bar and the document's
// margins.
int NarrowestTextWidth(const QTextEdit* view);

// Shows text from outside in view as QTextEdit::setText does (markup when
// it looks like markup), through its safe document (installed first when
// the view has none): markup is rebuilt (what it keeps, lengths and counts
// clamped) and laid out first by the markup child (check; null: the
// program's) under its limits at the view's narrowest text width; markup
// past the bounds or the limits is shown as its plain text, tags stripped,
// so the view never stalls laying it out; when the child decided nothing
// (it could not be started, or took too long), the one line that says why
// and what to do stands above the plain text. The cursor and the view are
// at the start after it.
//
// What the view then does with a text the child passed costs no more than
// the child measured: the view lays it out once, when it is shown, at the
// width it is read at (its document is held until then: a dialog being
// built resizes its views several times, and each size would lay the whole
// text out again), with the vertical scroll bar it will need already there
// (the child gave the text's height; a text whose height is not known gets
// it too, and loses it again when it is short: a second layout at the most),
// and paints what is on screen. Plain text is laid out the same way, a
// screen at a time.
void SetOutsideText(QTextEdit* view, const QString& text, IMarkupLayoutCheck* check = nullptr);

// Has text from outside laid out by the markup child (check; null: the
// program's) as SetOutsideText would show it in view, without showing it: a
// later SetOutsideText of the same text in a view like it (the same
// narrowest width and font) waits for nothing.
void CheckOutsideTextAhead(QTextEdit* view, const QString& text, IMarkupLayoutCheck* check = nullptr);

} // namespace quorvane
