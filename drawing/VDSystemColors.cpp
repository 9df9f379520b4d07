/*
 * Reads the palette's button role from QGuiApplication only when the running application is one,
 * otherwise from a default QPalette, then drops the colour's alpha.
 */
#include "drawing/VDSystemColors.h"

#include <QGuiApplication>
#include <QPalette>

VDColor VDButtonFaceColor()
{
    const QPalette palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::palette()
                                 : QPalette();
    const QColor c = palette.color(QPalette::Button);
    return VDColor::FromArgb(255, c.red(), c.green(), c.blue());
}
