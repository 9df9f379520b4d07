// The button face comes from the running application's palette, opaque, in
// the order the drawing layer's colours use (0xAARRGGBB).
#include "drawing/VDSystemColors.h"

#include <QApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace
{
TEST(VDSystemColors, ButtonFaceFollowsTheApplicationPalette)
{
    const QPalette saved = QApplication::palette();
    for (const QColor& colour : {QColor(0x12, 0x34, 0x56), QColor(0xF0, 0xF0, 0xF0, 0x80)})
    {
        QPalette palette = saved;
        palette.setColor(QPalette::Button, colour);
        QApplication::setPalette(palette);
        EXPECT_EQ(VDButtonFaceColor().GetValue(), (0xFFu << 24) | (uint32_t(colour.red()) << 16) |
                                                      (uint32_t(colour.green()) << 8) |
                                                      uint32_t(colour.blue()));
    }
    QApplication::setPalette(saved);
}
} // namespace
