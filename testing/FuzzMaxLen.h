// For fuzz targets whose inputs go wrong only when long (deeply nested
// documents need hundreds of kilobytes): libFuzzer's own default length
// allows a few thousand bytes. A target calls this from
// LLVMFuzzerInitialize; a -max_len given on the command line still wins.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

inline int VxFuzzDefaultMaxLen(int* argc, char*** argv, size_t maxLen)
{
    for (int i = 1; i < *argc; ++i)
        if (strncmp((*argv)[i], "-max_len=", 9) == 0)
            return 0;
    // libFuzzer reads the flags after this call; the new vector lives as
    // long as the process.
    static std::vector<char*> args;
    static std::string flag;
    flag = "-max_len=" + std::to_string(maxLen);
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + 1, &flag[0]);
    args.push_back(nullptr);
    *argc = int(args.size() - 1);
    *argv = args.data();
    return 0;
}
