/*
 * Reads at most kOutsideTextMaxBytes through the outside-file reader, with the path in the local
 * file-name encoding, and decodes the bytes as UTF-8.
 */
#include "diagnostics/core/OutsideText.h"

#include "platform/files/OutsideFile.h"

#include <QFile>

namespace vxdiag
{

OutsideTextResult ReadOutsideText(const QString& path, QString* text)
{
    // Clearing first leaves the text empty on every result other than Read.
    text->clear();
    std::string bytes;
    switch (ReadOutsideFile(QFile::encodeName(path).toStdString(), size_t(kOutsideTextMaxBytes), bytes))
    {
    case OutsideFileError::None:
        *text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return OutsideTextResult::Read;
    case OutsideFileError::Missing:
        return OutsideTextResult::Missing;
    // Every error other than Missing maps to Unreadable.
    default:
        return OutsideTextResult::Unreadable;
    }
}

} // namespace vxdiag
