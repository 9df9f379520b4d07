// The horizontal button box of the settings and controller dialogs, its
// standard buttons named for tests: okButton, cancelButton, applyButton,
// helpButton.
#pragma once

#include <QDialogButtonBox>
#include <QPushButton>

namespace vxdiag
{

inline void NameStandardButtons(QDialogButtonBox* box)
{
    const std::pair<QDialogButtonBox::StandardButton, const char*> names[] = {
        {QDialogButtonBox::Ok, "okButton"},
        {QDialogButtonBox::Cancel, "cancelButton"},
        {QDialogButtonBox::Apply, "applyButton"},
        {QDialogButtonBox::Help, "helpButton"},
    };
    for (const auto& [button, name] : names)
        if (QPushButton* made = box->button(button))
            made->setObjectName(QLatin1String(name));
}

inline QDialogButtonBox* NamedButtonBox(QWidget* parent, QDialogButtonBox::StandardButtons which)
{
    auto* box = new QDialogButtonBox(which, Qt::Horizontal, parent);
    NameStandardButtons(box);
    return box;
}

} // namespace vxdiag
