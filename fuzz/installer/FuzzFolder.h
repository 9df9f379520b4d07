// A private folder for the installer's fuzz targets, made once per process
// with mkdtemp; the files the targets write there and the folder go at exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline const std::string& FuzzFolder()
{
    // Never destroyed, so the exit handler below can still read it.
    static const std::string* const folder = []()
    {
        const char* base = std::getenv("TMPDIR");
        auto* path = new std::string(std::string(base && *base ? base : "/tmp") + "/installer-fuzz-XXXXXX");
        if (!mkdtemp(path->data()))
            std::abort();
        std::atexit(
            []()
            {
                for (const char* name : {"/configuration.xml", "/metadata.xml", "/written.xml"})
                    std::remove((FuzzFolder() + name).c_str());
                std::remove(FuzzFolder().c_str());
            });
        return path;
    }();
    return *folder;
}

inline void WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}
