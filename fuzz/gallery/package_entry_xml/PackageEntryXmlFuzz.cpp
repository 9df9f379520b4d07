// Fuzz target for the package entry XML reader: the input is a whole item
// package (archive bytes); its "metadata.xml" entry is read and parsed. The
// reader must answer one of its three results and leave the document
// untouched when it fails to extract.
#include "gallery/model/startup/PackageEntryXml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tinyxml.h>
#include <unistd.h>

namespace
{

// A private work folder below TMPDIR, made once per process.
const std::string& ArchivePath()
{
    static const std::string* path = []
    {
        const char* base = getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/entryfuzz.XXXXXX";
        if (!mkdtemp(tmpl.data()))
            abort();
        static std::string folder = tmpl;
        atexit(
            []
            {
                unlink((folder + "/package.zip").c_str());
                rmdir(folder.c_str());
            });
        return new std::string(tmpl + "/package.zip");
    }();
    return *path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = ArchivePath();
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        abort();
    if (size && fwrite(data, 1, size, f) != size)
        abort();
    fclose(f);

    TiXmlDocument document;
    const HRESULT hr =
        ReadZipEntryXml(CVeltraFilePath(CAtlString(path.c_str())), CAtlString(L"metadata.xml"), document);
    if (hr != S_OK && hr != E_FAIL && hr != E_INVALIDARG)
        abort();
    if (hr == E_FAIL && document.FirstChild())
        abort();
    if (hr == S_OK && document.Error())
        abort();
    return 0;
}
