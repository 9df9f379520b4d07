/*
 * Shows the folder dialog in a loop. A cancel ends it with false, and a folder that passes the
 * write check ends it with true. Any other folder gets a warning and the dialog opens again.
 */
#include "installer/wizard/FolderChooser.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace quorvane
{

FolderChooser::FolderChooser()
    : m_picker(
          [](QWidget* parent, const QString& caption, const QString& start)
          { return QFileDialog::getExistingDirectory(parent, caption, start, QFileDialog::ShowDirsOnly); })
{
}

bool FolderChooser::Browse(const QString& caption, QWidget* parent)
{
    for (;;)
    {
        // The dialog opens at the previous answer, so a refused folder becomes the next starting
        // point.
        m_path = CAtlString(m_picker(parent, caption, QString(m_path)));
        if (m_path.IsEmpty())
            return false;
        if (CheckWritePermission(m_path))
            return true;
        QMessageBox::warning(
            nullptr, QCoreApplication::translate("QObject", "Quorvane"),
            QCoreApplication::translate("QObject", "You must have write permissions for this directory."),
            QMessageBox::Ok);
    }
}

} // namespace quorvane
