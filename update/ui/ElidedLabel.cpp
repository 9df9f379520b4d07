/*
 * Draws the label itself: at each paint the whole text() is elided in the middle to the contents
 * width, so resizing changes only what is shown.
 */
#include "update/ui/ElidedLabel.h"

#include <QPainter>

namespace update
{

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
}

QString ElidedLabel::ShownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Single-line flag keeps any newline in the text from breaking the row.
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, ShownText());
}

} // namespace update
