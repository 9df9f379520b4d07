/*
 * Gives four Windows-style system colour indices from the application palette, packed as
 * 0x00BBGGRR. Without a QGuiApplication the default QPalette is used, and any other index gives 0.
 */
#include "platform/ui/SystemColors.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>

DWORD GetSysColor(int index)
{
    QPalette::ColorRole role;
    switch (index)
    {
    case 5:
        role = QPalette::Base;
        break;
    case 7:
        role = QPalette::Text;
        break;
    case 12:
        role = QPalette::Window;
        break;
    case 15:
        role = QPalette::Button;
        break;
    default:
        return 0;
    }
    const QPalette palette = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                 ? QGuiApplication::palette()
                                 : QPalette();
    const QColor c = palette.color(role);
    // Red goes in the low byte: red 0x12, green 0x34 and blue 0x56 pack to 0x00563412.
    return static_cast<DWORD>(c.red()) | (static_cast<DWORD>(c.green()) << 8) |
           (static_cast<DWORD>(c.blue()) << 16);
}
