// Test support: runs a Python check script (the system interpreter when
// there is one: a version manager's shim starts slowly) and hands back what
// it printed.
#pragma once

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace servicestest
{

inline std::string Quote(const std::string& text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The script's standard output; exitCode (when given) receives its status.
inline std::string RunPython(const std::string& script, const std::vector<std::string>& args,
                             int* exitCode = nullptr)
{
    std::string command = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    command += " -c " + Quote(script);
    for (const std::string& a : args)
        command += " " + Quote(a);
    FILE* p = popen(command.c_str(), "r");
    std::string output;
    if (!p)
    {
        if (exitCode)
            *exitCode = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        output.append(buffer, n);
    const int status = pclose(p);
    if (exitCode)
        *exitCode = status;
    return output;
}

} // namespace servicestest
