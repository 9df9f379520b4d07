// Byte vectors from hex text ("00 0a ff") for the golden-byte tables.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace ipctest
{

inline std::vector<unsigned char> Hex(const std::string& text)
{
    std::vector<unsigned char> bytes;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        bytes.push_back(static_cast<unsigned char>(std::stoul(byte, nullptr, 16)));
    return bytes;
}

} // namespace ipctest
