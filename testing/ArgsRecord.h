// Test helper: argument records that stand-in programs write as NUL-terminated
// words (printf '%s\0' "$a" for each argument).
#pragma once

#include "testing/Sandbox.h"

#include <string>
#include <vector>

namespace vxtest
{

inline std::vector<std::string> SplitNul(const std::string& text)
{
    std::vector<std::string> words;
    std::string current;
    for (char c : text)
    {
        if (c == '\0')
        {
            words.push_back(current);
            current.clear();
        }
        else
        {
            current += c;
        }
    }
    return words;
}

// The recorded words; empty when the record does not exist.
inline std::vector<std::string> ReadArgsRecord(const std::string& path)
{
    auto content = vxtest::readFile(path);
    return content ? SplitNul(*content) : std::vector<std::string>();
}

// A shell line that records the script's arguments in that file.
inline std::string RecordArgsLine(const std::string& path)
{
    return "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + path + "'\n";
}

} // namespace vxtest
