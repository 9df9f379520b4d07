// Fuzz target for the ZIP layer: opens the input as an archive, reads every
// entry's name and kind, extracts each into memory (capped) and into a private
// folder, and checks that nothing was written beside that folder.
#include "platform/archive/ZipArchive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

void RemoveTree(const std::string& path);

// A private work folder below TMPDIR, made once per process and removed at exit.
const std::string& WorkFolder()
{
    static const std::string* folder = []
    {
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zipfuzz.XXXXXX";
        if (!mkdtemp(tmpl.data()))
            abort();
        return new std::string(tmpl);
    }();
    static const bool cleanup = atexit([] { RemoveTree(*folder); }) == 0;
    (void)cleanup;
    return *folder;
}

void RemoveTree(const std::string& path)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode))
    {
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str()))
        {
            while (dirent* e = readdir(d))
                if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                    RemoveTree(path + "/" + e->d_name);
            closedir(d);
        }
        rmdir(path.c_str());
    }
    else
        unlink(path.c_str());
}

// Only "in.zip" and "out" may stand in the work folder.
void CheckNothingEscaped(const std::string& work)
{
    DIR* d = opendir(work.c_str());
    if (!d)
        abort();
    while (dirent* e = readdir(d))
    {
        const std::string name = e->d_name;
        if (name != "." && name != ".." && name != "in.zip" && name != "out")
        {
            fprintf(stderr, "extraction wrote %s outside its folder\n", name.c_str());
            abort();
        }
    }
    closedir(d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& work = WorkFolder();
    const std::string archivePath = work + "/in.zip";
    const std::string out = work + "/out";
    if (FILE* f = fopen(archivePath.c_str(), "wb"))
    {
        if (size > 0)
            fwrite(data, 1, size, f);
        fclose(f);
    }
    try
    {
        CZipArchive archive;
        archive.Open(archivePath, CZipArchive::zipOpenReadOnly);
        const unsigned count = archive.GetCount() < 64 ? archive.GetCount() : 64;
        for (unsigned i = 0; i < count; ++i)
        {
            try
            {
                const std::string name = archive.GetEntryName(i);
                CZipArchive::IsSafeEntryName(name);
                archive.IsDirectoryEntry(i);
                archive.IsSymlinkEntry(i);
                CZipMemFile mem;
                archive.ExtractFile(i, mem, true, 1 << 20);
            }
            catch (const CZipException&)
            {
            }
            try
            {
                archive.ExtractFile(i, out, true);
                archive.ExtractFile(i, out, false, "target.bin");
            }
            catch (const CZipException&)
            {
            }
        }
        archive.Close();
    }
    catch (const CZipException&)
    {
    }
    CheckNothingEscaped(work);
    RemoveTree(out);
    return 0;
}
