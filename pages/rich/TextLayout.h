// Laying rich text out through the hidden editor: each operation fills a new
// editor, lets Qt lay the document out and reads it back into a new content
// that the caller owns.
#pragma once

#include "pages/rich/RichTextRuns.h"

#include <QFontMetricsF>
#include <QRect>

class CHiddenTextEditor;
class IMarkupLayoutCheck;

// The content laid out again at the width (rounded half up), marked fixed.
CTextProperties* WrapParagraphs(const CTextProperties& content, float width);
// The attributes the format's mask selects applied to all text, laid out
// again.
CTextProperties* ApplyCharFormatToAll(const CTextProperties& content, const CTextCharFormat& format);
// The content laid out again in the rectangle, read back at the scale.
CTextProperties* LayoutParagraphsInRect(const CTextProperties& content, const QRect& rect, float scale);
// Plain text in one format laid out at the width (800 when 0), wrapped or not.
CTextProperties* LayoutPlainText(const CAtlString& text, const CTextCharFormat& format, int width, int height,
                                 bool wrap);
// HTML laid out at the width (800 when 0): as rich text when the markup
// child (check; null: the program's) laid it out within its limits, else as
// its plain text.
CTextProperties* LayoutHtml(const CAtlString& html, int width, IMarkupLayoutCheck* check = nullptr);

// Block alignment, the block's character format and a disc list for a bullet.
void ApplyParagraphFormat(CHiddenTextEditor& editor, int start, int end, int32_t justification, bool bullet);
int FindLineEnd(CHiddenTextEditor& editor, int position);
void ReadParagraphFormat(CHiddenTextEditor& editor, int position, int32_t& justification, bool& bullet);
bool IsRightToLeftChar(int code);
// Text a run measures by its glyph advances alone: Latin and common
// characters without tabs, line breaks, controls or soft hyphens.
bool IsPlainMeasureText(QStringView text);
// The width of a run's text measured in its font: the box the text needs
// on one line per line break, tabs expanded, trailing spaces counted.
qreal MeasureRunText(const QFontMetricsF& metrics, const QRectF& layout, const QString& text);
bool IsLineBreakChar(wchar_t c);
float TwipsToPixels(int twips);
float PixelsToTwips(int pixels);
