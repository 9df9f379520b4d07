#include "platform/files/OutsideFileReason.h"

#include <QCoreApplication>

QString OutsideFileReason(OutsideFileError error)
{
    // One case for each value, no default: a value added to the opener is
    // named by the compiler until it has its text here.
    switch (error)
    {
    case OutsideFileError::None:
        return QString();
    case OutsideFileError::Missing:
        return QCoreApplication::translate("OutsideFile", "it does not exist");
    case OutsideFileError::NotRegular:
        return QCoreApplication::translate("OutsideFile", "it is not a regular file");
    case OutsideFileError::Link:
        return QCoreApplication::translate("OutsideFile",
                                           "it is reached through a link that is not followed");
    case OutsideFileError::OtherNames:
        return QCoreApplication::translate(
            "OutsideFile", "it has other names (hard links) and is not read with root rights");
    case OutsideFileError::Unreadable:
        break;
    }
    return QCoreApplication::translate("OutsideFile", "it cannot be read");
}
