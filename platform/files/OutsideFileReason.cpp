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
    case OutsideFileError::NotReadableByUser:
        return QCoreApplication::translate(
            "OutsideFile", "it lies where another user can change it, and that user could not read it");
    case OutsideFileError::Unreadable:
        break;
    }
    return QCoreApplication::translate("OutsideFile", "it cannot be read");
}
