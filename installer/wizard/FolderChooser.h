// The folder chooser: the desktop's folder dialog in a loop that refuses,
// with a warning, every folder the installer cannot write to, until the
// user picks a writable one or gives up. GUI thread only.
#pragma once

#include "installer/core/PathSelector.h"

#include <QString>

#include <functional>

class QWidget;

namespace quorvane
{

class FolderChooser : public PathSelector
{
public:
    // The folder the user picked, empty when cancelled.
    using FolderPicker =
        std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;

    FolderChooser();

    // True with the path holding a writable folder; false (path empty) when
    // the user cancelled.
    bool Browse(const QString& caption, QWidget* parent);

    // Seam for tests; the desktop's folder dialog by default.
    void SetFolderPicker(FolderPicker picker) { m_picker = std::move(picker); }

private:
    FolderPicker m_picker;
};

} // namespace quorvane
