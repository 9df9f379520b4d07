/*
 * Fills the command table from a line of comma-separated hex bytes, reading it according to the
 * controller model.
 */
#include "diagnostics/core/SendCommandParser.h"

#include <QStringList>

namespace vxdiag
{

int parseCmd(QString& line, unsigned char model, CControllerCommandTable& table)
{
    if (line.isEmpty())
        return 0;
    line = line.simplified();
    const QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
    const int count = int(fields.size());
    const bool raw = model >= kFirstRawBlockModel;
    // With model 100, 8 fields give 2 commands, while 6 fields or more than 200 give -1; raw
    // blocks allow up to 255 fields.
    if (raw ? count > kRawBlockMaximum : (count % 4 != 0 || count > kCommandTableSize * 4))
        return -1;
    for (int i = 0; i < count; ++i)
    {
        QString field = fields.at(i);
        if (field.startsWith(QLatin1Char('.')))
            field.remove(0, 1);
        else if (field.size() >= 2 && field.at(0) == QLatin1Char('0') &&
                 (field.at(1) == QLatin1Char('x') || field.at(1) == QLatin1Char('X')))
            field.remove(0, 2);
        bool ok = false;
        const unsigned long value = field.toULong(&ok, 16);
        // Returns at the first bad field, so the table entries before it are already written; an
        // empty field, as in 1,,2, fails the conversion.
        if (!ok || value > 0xFF)
            return -1;
        if (raw)
            table.rawBytes[i] = static_cast<unsigned char>(value);
        else
            table.commands[i / 4][i % 4] = static_cast<unsigned char>(value);
    }
    return raw ? count : count / 4;
}

} // namespace vxdiag
