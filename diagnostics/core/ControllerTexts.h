// The texts the firmware dialogs show: versions, checksums and serial
// numbers, and how a version answer's numbers become version components.
//
// Thread: any.
#pragma once

#include <QString>

#include <array>

namespace vxdiag
{

// "%1.%2.%3.%4".
QString VersionText(const std::array<int, 4>& components);
// "%1.%2" (the projector control panel's versions).
QString ShortVersionText(int first, int second);
// "0x" and the upper-case hexadecimal checksum, at least four digits.
QString ChecksumText(unsigned long checksum);
// The text up to its NUL, never beyond `length` bytes (a text without a
// NUL within its length ends there); empty for a null text or a length
// below 1. Bytes are read as Latin-1.
QString SerialText(const char* text, int length);

// The versions of a controller part, by the low four bits of an answer's
// kind: 2 application, 0 boot loader, 3 manufacturing; -1 for others.
enum FirmwareVersionKind
{
    kApplicationVersion = 0,
    kBootLoaderVersion = 1,
    kManufacturingVersion = 2,
};
int FirmwareVersionOf(unsigned char kind);

// The pen display master's version components of an answer: the
// application version takes its second component from bits 16 and up of
// the second number, the other two from bits 8 and up (arithmetic shifts).
std::array<int, 4> MasterVersionComponents(unsigned char kind, int first, int second);

// The four components of one version, filled two at a time: an answer
// whose kind has high bits 0 fills components 1 and 2, otherwise 3 and 4.
void StoreVersionPair(std::array<int, 4>& components, unsigned char kind, int first, int second);

} // namespace vxdiag
