/*
 * Gives a label the look and behaviour of a link. The constructor sets an underline, blue text in
 * every colour group and strong focus. A mouse release and the Return, Enter or Space keys all end
 * in the same clicked() signal. Hovering changes the cursor only while the label is enabled, and
 * painting adds a style focus frame once the text is drawn.
 */
#include "diagnostics/ui/about/ClickableUrl.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace vxdiag
{

QClickableUrl::QClickableUrl(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette blue = palette();
    // Blue is set for the active, inactive and disabled groups, so the link keeps its colour when
    // the window loses activation or the label is disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        blue.setBrush(group, QPalette::WindowText, QBrush(Qt::blue, Qt::SolidPattern));
    setPalette(blue);
    setFocusPolicy(Qt::StrongFocus);
}

void QClickableUrl::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // The base handler runs first; clicked() follows on every release this widget receives,
    // whatever the button.
    emit clicked();
}

void QClickableUrl::keyPressEvent(QKeyEvent* event)
{
    switch (event->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Accepting stops the key from propagating to the parent widget, so these keys act only on
        // the link.
        event->accept();
        emit clicked();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void QClickableUrl::enterEvent(QEnterEvent* event)
{
    QLabel::enterEvent(event);
    // A disabled label keeps whatever cursor it already had, both here and on leave.
    if (isEnabled())
        setCursor(Qt::PointingHandCursor);
}

void QClickableUrl::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    if (isEnabled())
        setCursor(Qt::ArrowCursor);
}

void QClickableUrl::paintEvent(QPaintEvent* event)
{
    QLabel::paintEvent(event);
    // The focus frame is drawn over the label's contents rectangle by the current style, after the
    // text, so it sits on top.
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = contentsRect();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

} // namespace vxdiag
