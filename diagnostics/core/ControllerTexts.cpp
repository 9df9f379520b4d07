/*
 * Formats firmware versions, checksums and serial numbers as display texts, and maps the kind byte
 * and numbers of a version answer onto four version components.
 */
#include "diagnostics/core/ControllerTexts.h"

#include <cstring>

namespace vxdiag
{

QString VersionText(const std::array<int, 4>& components)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(components[0])
        .arg(components[1])
        .arg(components[2])
        .arg(components[3]);
}

QString ShortVersionText(int first, int second)
{
    return QStringLiteral("%1.%2").arg(first).arg(second);
}

QString ChecksumText(unsigned long checksum)
{
    // Example: 0x2af becomes "0x02AF", and longer values keep all their digits.
    return QStringLiteral("0x") + QString::number(checksum, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString SerialText(const char* text, int length)
{
    if (!text || length < 1)
        return QString();
    // The NUL search stops at length, so an unterminated 8-byte buffer gives all 8 characters.
    const void* end = std::memchr(text, 0, size_t(length));
    const int size = end ? int(static_cast<const char*>(end) - text) : length;
    return QString::fromLatin1(text, size);
}

int FirmwareVersionOf(unsigned char kind)
{
    switch (kind & 0x0F)
    {
    case 2:
        return kApplicationVersion;
    case 0:
        return kBootLoaderVersion;
    case 3:
        return kManufacturingVersion;
    default:
        return -1;
    }
}

std::array<int, 4> MasterVersionComponents(unsigned char kind, int first, int second)
{
    const int shift = FirmwareVersionOf(kind) == kApplicationVersion ? 16 : 8;
    // Example: the application kind with second 0x00030005 gives {first, 3, 5, 0}; other kinds
    // shift by 8, so 0x0305 gives 3 and 5.
    return {first, second >> shift, second & 0x0F, 0};
}

void StoreVersionPair(std::array<int, 4>& components, unsigned char kind, int first, int second)
{
    const size_t at = (kind & 0xF0) == 0 ? 0 : 2;
    components[at] = first;
    components[at + 1] = second;
}

} // namespace vxdiag
