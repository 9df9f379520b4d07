// Small builders the camera dialogs share: the read-only value field.
#pragma once

#include <QLineEdit>

namespace vxdiag
{

namespace camerawidgets
{

// A read-only field showing "0", at most `width` pixels wide (exactly that
// wide when `fixed`).
inline QLineEdit* ReadOnlyField(QWidget* parent, int width, bool fixed = false)
{
    auto* field = new QLineEdit(QStringLiteral("0"), parent);
    field->setReadOnly(true);
    if (fixed)
        field->setFixedWidth(width);
    else
        field->setMaximumWidth(width);
    return field;
}

} // namespace camerawidgets

} // namespace vxdiag
